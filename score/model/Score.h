// CScore: the root of the score model. It owns the parts and the score-wide settings saved with the
// score (title, composer, default tempo, instrument templates, text styles, drum-track settings,
// output-port volumes, the layout flag), and it is the entry for loading and saving score files.
#pragma once

#include "library/data/InstrumentTemplates.h"
#include "library/data/TextStyles.h"
#include "res/strings/StringIds.h"
#include "render/layout/ScreenItem.h"
#include "score/model/PageFormat.h"
#include "score/model/Part.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObject.h"
#include "tools/drum/DrumTrackSettings.h"

#include <map>
#include <memory>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;
class CProgressWorker;
class COperationTransaction;
class IScoreSong;
class CNewScoreSettings;
class CSystemTemplates;
class CSystemTypeLayout;

// The value after a change counter: one more, but never 0 (0xFFFFFFFF is followed by 1).
constexpr DWORD NextChangeCounter(DWORD counter) { return counter == 0xFFFFFFFFu ? 1 : counter + 1; }

class CScore;
// The reader of score files below version 512, which a library above the score registers. It
// reads from the stream's position after the file header: the score's own fields into the score,
// every object it makes into the list (their links by id, as the tag factory's objects), the
// part ids in file order into partIds. False for damaged data (the list frees what it holds).
using LegacyScoreReaderFn = bool (*)(CScore& score, CQsnReadStream& reader, CScoreObjectOwners& loaded,
                                     std::vector<DWORD>& partIds);
void RegisterLegacyScoreReader(LegacyScoreReaderFn reader);
LegacyScoreReaderFn GetLegacyScoreReader();

class CScore : public CScoreObject {
public:
    static constexpr int kPorts = 32;

    CScore();
    ~CScore() override;

    // Document and links
    void SetDocument(IScoreModelDocument* document) { m_document = document; }
    IScoreModelDocument* GetDocument() const { return m_document; }
    DWORD* GetIdCounter() const;
    IPropertiesOwner* GetDocProperties() const;
    IScoreSong* GetMidi() const;
    void AttachMidi(CMidiSyncObject* midi, bool link);
    void PushPortVolumes(IScoreSong* midi) const;
    WORD GetPortVolumeLeft(int port) const { return port >= 0 && port < kPorts ? m_portLeft[port] : 0; }
    WORD GetPortVolumeRight(int port) const { return port >= 0 && port < kPorts ? m_portRight[port] : 0; }

    // Settings
    void GetDefaultTempo(int& beatUnit, int& dots, int& bpm) const;
    int GetQuarterTempo() const;
    void SetDefaultTempo(int beatUnit, int dots, int bpm);
    void ChangeDefaultTempo(COperationTransaction& transaction, int beatUnit, int dots, int bpm);
    BOOL GetParam(int index) const;
    void SetParam(int index, int value);
    void ChangeParam(COperationTransaction& transaction, int index, int value);
    const CString& GetTitle() const { return m_title; }
    const CString& GetComposer() const { return m_composer; }
    void SetTitle(const CString& title) { m_title = title; }
    void SetComposer(const CString& composer) { m_composer = composer; }
    int GetPageMode() const { return m_pageMode; }
    // The score's own page format: constructed with its defaults, not saved, and a clone keeps
    // the defaults (the parts carry the formats that pagination uses).
    CPageFormat& GetPageFormat() { return m_pageFormat; }
    const CPageFormat& GetPageFormat() const { return m_pageFormat; }
    DWORD GetChangeCounter() const { return m_changeCounter; }
    void RaiseChangeCounter();

    CInstrumentTemplateList& GetInstrumentTemplates() { return m_templates; }
    CETextStyleMgr& GetTextStyles() { return m_textStyles; }
    const CETextStyleMgr& GetTextStyles() const { return m_textStyles; }
    void SetTextStyles(const CETextStyleMgr& styles) { m_textStyles = styles; }
    CDrumTrackSettings& GetDrumTrackSettings() { return m_drumTrack; }
    void SetInstrumentTemplates(const CInstrumentTemplateList& list) { m_templates = list; }
    void CopyStylesAndTemplates(const CScore& other);
    int SetDrumTrackSettings(const CDrumTrackSettings* settings, CPart* part);
    CPart* GetDrumTrackPart() const { return m_drumTrackPart; }

    // Parts
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CPart* GetPart(int index) const;
    CPart* FindPart(DWORD id) const;
    int IndexOfPart(const CPart* part) const;
    void RenumberParts();
    void AddPart(std::unique_ptr<CPart> part);
    void RemovePartAt(int index);
    // Inserts a new part at index as one undoable action; answers the new part (null when no part
    // class is registered for the score file's 'part' records).
    CPart* InsertPart(COperationTransaction& transaction, int index);
    // A new part with these ids, made by the registered part class and placed at index.
    bool InsertPartAt(int index, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                      DWORD endBarlineId);
    void DeletePart(CPart* part, COperationTransaction& transaction);
    // A new part at the index built from a new-score setup (one action "Insert part"); recorded
    // with a history, made directly without one. Answers the part (null when none could be made).
    CPart* CreatePart(COperationTransaction& transaction, int index, const CPageFormatList& formats,
                      const CNewScoreSettings& settings, const CSystemTypeLayout& layout, const CPageFormat& format);
    // Fills this new, empty score: a predefined system type loads its template score from the
    // program folder's "Templates" and takes the page formats; the custom type builds one part from
    // the layout. Title, composer and default tempo come from the settings. False when no template
    // applies or the template file does not load.
    bool CreateFromTemplate(IScoreModelDocument* document, const CPageFormat& format, CNewScoreSettings settings,
                            const CSystemTypeLayout& layout, const CPageFormatList& formats,
                            const CSystemTemplates& templates);
    // A new score for the document holding copies of one part (or of every part when null).
    std::unique_ptr<CScore> Clone(IScoreModelDocument* document, const CPart* part) const;
    // Gives every part the list's four default formats, layout mode, paper type and orientation
    // (each part keeps its recognised pages) through CPart::ChangePageFormats; one progress step
    // per part.
    void ApplyPageFormats(COperationTransaction& transaction, const CPageFormatList& formats, bool relayout,
                          CProgressWorker* worker);
    // Font heights of the styles from the sixth on, and every part, scaled by percent.
    void Scale(COperationTransaction& transaction, int percent);
    // Merges this score's text styles into the target's, recording the change in the transaction;
    // map := this score's style index -> the target's.
    void MergeTextStylesInto(CScore& target, COperationTransaction& transaction, std::map<int, int>& map) const;

    // Recalculation
    int Recalc(CPart* part = nullptr);
    void SetPageMode(int mode);
    void RecalcTimes();
    void RelinkKeysAndClefs();
    // After a document opened the score: every staff's track-name element follows its name (an
    // ossia staff loses its element), without undo.
    void UpdateTrackNameElements();
    void RemoveUselessClefs(COperationTransaction& transaction, CProgressWorker* worker);
    void NumberMeasures();
    // Every bar hands its time-signature lock (off while the document plays every bar as written)
    // to its MIDI system.
    void SyncTimeSignatureLocks();
    void UnhighlightAll();
    void CollectObjects(CScoreObjectList& list) override;
    void MeasureTexts(CDC& dc);
    // MeasureTexts with the device context of the document's first view; nothing without one.
    void MeasureTextsOnFirstView();

    // Pages: the pages of every part in part order, each knowing its index here.
    void RebuildPageList();
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CScorePage* GetPage(int index) const;
    int IndexOfPage(const CScorePage* page) const;
    void RefreshPageLayouts();
    void DrawPages(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip);
    // Every page of every part registers its page and staff frames with the drawing context, which
    // then settles the staff space of texts. Defined with the drawing glue of the page layout.
    void LayoutAll(CScoreDrawer& drawer);
    // Every line of every page builds its screen items and link points again (the records handed
    // out before are released). Defined with the drawing glue of the page layout.
    void RebuildScreenItems();
    // Hidden elements get screen items only while the view shows hidden symbols; the view sets
    // this and relays out.
    void SetShowHiddenSymbols(bool show) { m_showHiddenSymbols = show; }
    bool IsShowingHiddenSymbols() const { return m_showHiddenSymbols; }
    // The pooled layout records, owned for the score's lifetime.
    CScreenItemPool& GetScreenItemPool() { return m_screenItems; }
    CLinkPointPool& GetLinkPointPool() { return m_linkPoints; }
    CCurveItemPool& GetVelocityItemPool() { return m_velocityItems; }
    CCurveItemPool& GetTempoItemPool() { return m_tempoItems; }
    CStaffHandlePool& GetStaffHandlePool() { return m_staffHandles; }

    // Scanned page images of the parts; caches holds one bitmap cache per part.
    void DrawPageImages(CScoreDrawer& drawer, const CRect* clip, std::vector<CPageBitmapCache>& caches);
    void PreparePageImageCache(std::vector<CPageBitmapCache>& caches);
    void ListPageImages(std::vector<CPageImageInfo>& list) const;
    // pageInFile counts from 1; nothing happens for a part index out of range.
    void SetPageImage(int partIndex, int page, const std::string& path, int pageInFile);
    bool HasPageImages() const;
    bool AreAllPageImagesLoaded() const;

    // Score-wide edits: every part in order runs the same edit. Those with a label open their own
    // action; the others record into the caller's open action. Boolean answers: any part changed.
    bool CompressVelocities(COperationTransaction& transaction, double factor);
    bool ResetVelocities(COperationTransaction& transaction);
    bool CleanUpTempoMarks(COperationTransaction& transaction);
    bool CompressTempos(COperationTransaction& transaction, double factor);
    void ChangeHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    void ChangeCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    void ChangeSlurDurations(COperationTransaction& transaction, int value1, int value2);
    void ChangeTrillValues(COperationTransaction& transaction, int value);
    void ChangeAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end);
    void ChangeDynamicSymbols(COperationTransaction& transaction, int value1, int value2);
    void ChangeTempoSymbols(COperationTransaction& transaction, int value1, int value2);
    void ChangeArpeggioPlayLengths(COperationTransaction& transaction, int value);
    void ChangeStemParams(COperationTransaction& transaction, int param, int value, bool stems, bool rests);
    void ChangeTupletData(COperationTransaction& transaction, int value1, int value2, const CString& label);
    // Part by part, the elements of the tag (only the selected ones when selectedOnly is not 0)
    // take the lowest height found among them; true when any part had one.
    bool AlignSymbols(COperationTransaction& transaction, int tag, int selectedOnly);
    bool ApplyAutoBeams(COperationTransaction& transaction);
    // Every bar holding a wholly selected measure is fitted anew; true when any was.
    bool ApplyAutoSpacing(COperationTransaction& transaction);
    void DetachTextStyle(COperationTransaction& transaction, int style);
    void ApplyTextStyleToAll(COperationTransaction& transaction, int style);
    void DeleteSelection(COperationTransaction& transaction);
    void UpdateVoicePlacements();

    // Loading and saving
    bool Load(IScoreModelDocument* document, CQsnReadStream& reader);
    bool LoadObjects(CProgressWorker& worker);
    // The part of a load after the records are read: parts take their slots by the ids, links are
    // resolved, what no part reaches is freed, and the loaded objects are finished. A legacy load
    // also places the note heads before the after-load step and removes useless clefs after
    // pruning.
    // notes: what the reading noted of each object of the list (LoadNote), or null to note it here.
    using LoadNotes = std::vector<uint64_t, CHugePageAllocator<uint64_t>>;
    bool LinkLoadedObjects(CProgressWorker& worker, CScoreObjectOwners& loaded, const std::vector<DWORD>& partIds,
                           bool legacy, LoadNotes* notes = nullptr);
    void Save(CQsnWriteStream& writer, bool markedOnly);
    // Reads the score record's fields from the reader's position, bounded by the end of the data.
    void ReadBody(CQsnReadStream& reader);
    void WriteBody(CQsnWriteStream& writer) const;

    // Values given to every element of a kind (the property dialogs' "apply to all"): spanning elements.
    // Each runs the element's own change operation on every element of the kind in every part,
    // inside one step with the dialog's label. Hairpins and crescendo words of kinds other than 1
    // and 2, and tempo-change lines of kinds other than 3, 4 and 9, change nothing.
    void SetAllHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    void SetAllCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    void SetAllAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end);
    // value: the lengthening percentage; on: false when slurs do not lengthen their notes.
    void SetAllSlurExtensions(COperationTransaction& transaction, int value, bool on);
    // Dynamic marks and tempo words of the kind, in every measure.
    void SetAllDynamicVolumes(COperationTransaction& transaction, int kind, int velocity);
    void SetAllTempoSymbolTempos(COperationTransaction& transaction, int kind, int bpm);
    // (apply to all, spanning: end)

    // Values given to every element of a kind: measure elements, stems and rests.
    // Trill speed (masked to 0..63) on every trill, in the action "Trill properties".
    void SetAllTrillValues(COperationTransaction& transaction, int value);
    // Play length on every arpeggio piece; recorded into the caller's action.
    void SetAllArpeggioLengths(COperationTransaction& transaction, int length);
    // A parameter of every stem (stems) and every rest (rests); recorded into the caller's action.
    void SetAllDurationParams(COperationTransaction& transaction, int param, int value, bool stems, bool rests);
    // The label of every tuplet of the division and value; recorded into the caller's action.
    void SetAllTupletLabels(COperationTransaction& transaction, int division, int value, const CString& label);
    // (apply to all, measure elements: end)

private:
    void DestroyParts();
    // Runs edit on every part; with a label, inside an action of its own.
    template <typename Edit> void ForEachPart(COperationTransaction& transaction, UINT label, Edit edit);
    template <typename Edit> bool AnyPart(COperationTransaction& transaction, UINT label, Edit edit);

    IScoreModelDocument* m_document = nullptr;
    CQsnReadStream* m_loadReader = nullptr;  // the reader of the load in progress
    // The byte count of the file last loaded or saved whole: a save makes room for about that
    // much at once.
    size_t m_fileSizeHint = 0;
    CInstrumentTemplateList m_templates;
    CETextStyleMgr m_textStyles;
    WORD m_portLeft[kPorts];
    WORD m_portRight[kPorts];
    CDrumTrackSettings m_drumTrack;
    CPart* m_drumTrackPart = nullptr;
    DWORD m_drumTrackPartId = 0;
    // The pools come before the parts, so that the parts' pages return their records to live pools.
    bool m_showHiddenSymbols = false;
    CScreenItemPool m_screenItems;
    CLinkPointPool m_linkPoints;
    CCurveItemPool m_velocityItems;
    CCurveItemPool m_tempoItems;
    CStaffHandlePool m_staffHandles;
    std::vector<std::unique_ptr<CPart>> m_parts;
    std::vector<CScorePage*> m_pages;  // not owned: every part owns its pages
    CPageFormat m_pageFormat;
    DWORD m_changeCounter = 1;
    int m_pageMode = 1;
    int m_beatUnit = 4;
    int m_dots = 0;
    int m_bpm = 120;
    CString m_title;
    CString m_composer;
    BYTE m_layoutFlag = 0;
};

// An int setting of the score's document; the fallback without a score or a document.
int ScoreDocInt(const CScore* score, int id, int fallback);

