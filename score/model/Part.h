// CPart: one independent piece of a score (a full score or an extracted part) with its own grid of
// bars by staves, its own pages and page formats, its name, its first-page header settings and
// its scanned page images. The score root owns its parts; a part owns its grid and its pages.
//
// The part-wide edits and the page passes are virtual so that the editing and layout code that
// fills them, and tests, can stand in; the part itself answers them for a grid of bars, barlines
// and jumps (staves, measures and elements join the grid later, see CSystemManager).
#pragma once

#include "image/pages/PageImage.h"
#include "platform/core/Geometry.h"
#include "platform/gdi/GdiObjects.h"
#include "score/model/PageFormat.h"
#include "score/model/ScoreObject.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CScore;
class IPropertiesOwner;
class CScorePage;
class CPageLine;
class CScoreDrawer;
class IDrawController;
class CQsnWriteStream;
class COperationTransaction;
class CPartBracketing;
class CProgressWorker;
class CDC;
class CSystemManager;
class CBarlineChunk;
class CSystem;
class CStaff;
class CNewScoreSettings;
class CSystemTypeLayout;


class CPlayOrder;

class CPart : public CScoreObject {
public:
    // First-page reserves that the show flags cause, in score units.
    static constexpr int kTitleReserve = 4572;
    static constexpr int kComposerReserve = 3048;
    // File versions that added fields to the part's record.
    static constexpr WORD kVersionHeaderOffsets = 523;

    explicit CPart(DWORD id);
    ~CPart() override;
    static std::unique_ptr<CScoreObject> Create(DWORD tag, DWORD id);

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CScore* GetScore() const { return m_score; }
    // The document settings of the score the part belongs to; null without one.
    IPropertiesOwner* GetDocProperties() const;
    void SetScore(CScore* score) { m_score = score; }

    // Called on every loaded part before it takes its slot in the score: sizes an empty grid from
    // the staff and bar ids of the record.
    virtual void PrepareForLoad(CScore* score);
    // Called once links are resolved: checks and repairs the grid (CSystemManager::FinishLoad);
    // objects it drops go to `discarded`. False: the file is corrupted.
    virtual bool FinishLinks(CScoreObjectOwners& discarded);
    // A part with no staff and no bar.
    void InitEmpty(CScore* score);
    // Append a staff or bar id to the record's lists (readers of other record shapes).
    void AddStaffId(DWORD id);
    void AddSystemId(DWORD id);

    CSystemManager* GetGrid() const { return m_grid.get(); }
    // Fills the order with the part's bars as a performance plays them (repeats and jumps unfolded).
    void BuildPlayOrder(CPlayOrder& order);
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    // n: 0 show title, 1 show composer (0 or 1), 2 title offset, 3 composer offset; others 0.
    int GetParam(int n) const;
    void SetParam(int n, int value);
    CPageFormatList& GetPageFormats() { return m_pageFormats; }
    const CPageFormatList& GetPageFormats() const { return m_pageFormats; }
    void BumpChangeCounter();

    CBarlineChunk* FindBarlineById(DWORD id) const;
    CSystem* FindSystemById(DWORD id) const;

    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void AfterLoad() override;
    void CollectObjects(CScoreObjectList& list) override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override;
    // Writes the part's record and then the records of everything it holds.
    virtual void Save(CQsnWriteStream& writer, bool markedOnly);
    // Lays the part out onto its pages in the score's page mode.
    virtual void Paginate(int pageMode);
    virtual void RecalcTimes();
    virtual void RelinkKeysAndClefs();

    // A new part's first content: one staff and one bar holding one measure between a start and an
    // end barline, with these ids.
    virtual void Init(CScore* score, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                      DWORD endBarlineId);
    // A copy of the part and everything it holds, for another score.
    virtual std::unique_ptr<CPart> Clone(CScore* newScore) const;
    // Reads a part that Save wrote (its record, then its staves' and bars' records) from the
    // reader: the part record with the id (0: the first part record), linked, checked and
    // repaired as a load does, numbered, with its after-load steps run for the score, which it is
    // not given. The objects keep the ids of the records. Null when the records do not make a
    // whole part (the reader's data may be damaged).
    static std::unique_ptr<CPart> ReadSavedPart(CQsnReadStream& reader, CScore* score, DWORD id);
    // Empties the part through the transaction, records its removal and ends the action.
    virtual void Delete(COperationTransaction& transaction);
    // Scales the part's sizes by percent, recording through the transaction.
    virtual void Scale(COperationTransaction& transaction, int percent);
    // Sets up a new part from a new-score setup: name and header flags, lines x bars per line
    // bars, one shown staff per layout row (instrument template and bracket flags of the row), a
    // time signature, the staves' sizes, clefs and keys, the page formats, and the bars per line;
    // a piano layout of two staves gets pans 114 and 14.
    void ApplyScoreSetup(CScore& score, COperationTransaction& transaction, const CPageFormat& format,
                         const CNewScoreSettings& settings, const CSystemTypeLayout& layout,
                         const CPageFormatList& formats);
    // Every staff's measures take the sizes of its layout row; with clefs and keys every staff gets
    // a clef and a key signature at its first measure from the settings' tables.
    void ApplyStaffSetup(COperationTransaction& transaction, const CNewScoreSettings& settings,
                         const CSystemTypeLayout& layout, bool clefsAndKeys);
    // Every bar's times and arrangement, widened where crowded ("Format score").
    void FormatBars(COperationTransaction& transaction);

    // Part-wide edits that the score hands to every part, recorded through the transaction. The
    // answers say whether anything changed.
    virtual bool CompressVelocities(COperationTransaction& transaction, double factor);
    virtual bool ResetVelocities(COperationTransaction& transaction);
    virtual bool CleanUpTempoMarks(COperationTransaction& transaction);
    virtual bool CompressTempos(COperationTransaction& transaction, double factor);
    virtual void ChangeHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    virtual void ChangeCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end);
    virtual void ChangeSlurDurations(COperationTransaction& transaction, int value1, int value2);
    virtual void ChangeTrillValues(COperationTransaction& transaction, int value);
    virtual void ChangeAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end);
    virtual void ChangeDynamicSymbols(COperationTransaction& transaction, int value1, int value2);
    virtual void ChangeTempoSymbols(COperationTransaction& transaction, int value1, int value2);
    virtual void DeleteSelection(COperationTransaction& transaction);
    // Removes the clefs that change nothing, one staff after the other.
    virtual void NormaliseStaves(COperationTransaction& transaction, CProgressWorker* worker);

    // Part-wide edits of PartEdits.cpp. The selection edits deselect afterwards (flipping only
    // when a stem flipped, which it answers).
    bool FlipSelectedStems(COperationTransaction& transaction);
    void BeamSelection(COperationTransaction& transaction);
    void SplitVoices(COperationTransaction& transaction);
    void SetDefaultVoices(COperationTransaction& transaction);
    void DeselectAll();
    // Every measure of every staff: two selected voices swap placements ("Swap stems"), the
    // selected stems toggle their half-beam direction ("Half-beam direction"); both deselect.
    // The selected stems lose their articulations; the selected stems and rests move by dx steps
    // and dy staves.
    void SwapStems(COperationTransaction& transaction);
    void FlipHalfBeams(COperationTransaction& transaction);
    void DeleteSelectedArticulations(COperationTransaction& transaction);
    void MoveSelection(COperationTransaction& transaction, int dx, int dy);
    // "Vertical alignment" of the selected vertical events (CSystemManager::AlignVertically), then
    // deselects.
    void AlignVertically(COperationTransaction& transaction);
    // Every bar's measures take the key of the bar's first visible measure.
    void UnifyBarKeySignatures(COperationTransaction& transaction);
    // Only the first bar keeps a time signature: every later one goes, and when the first bar has
    // none (so bars would be left without), a common-time signature begins there. Time signature
    // steps are not recorded yet: with a history nothing changes.
    void UnifyTimeSignatures(COperationTransaction& transaction);
    // "Unify Score": equal key signatures after each other go; every staff gets one key signature
    // (clef) at its start, taken from its first visible measure.
    void RemoveRedundantKeySignatures(COperationTransaction& transaction, CProgressWorker* worker);
    void UnifyKeySignatures(COperationTransaction& transaction);
    void UnifyClefs(COperationTransaction& transaction);
    // Every other bar takes the bar's spacing, and its measures (where the model's is visible)
    // the model's layout parameters 0 to 3.
    void CopyBarSpacing(COperationTransaction& transaction, const CSystem* model);
    // Every bar's spacing and every measure's spaces above and below (staff space kept).
    void SetSpacing(COperationTransaction& transaction, int barSpacing, int param0, int param1);
    void SetMeasureParam2(COperationTransaction& transaction, int value);
    // Bar 0 gets the first indent, the others 0; every bar's line indent 0.
    void ResetLineIndents(COperationTransaction& transaction, int firstIndent);
    // n bars (at least 1) on each page line from the line of bar firstLine on, the line's width
    // shared equally; re-paginated after each line.
    void SetSystemsPerLine(COperationTransaction& transaction, int firstLine, int lastLine, int n);
    // count page lines of n bars each (n at least 1) appended at the end: each line's first bar is
    // laid out alone at a width no line holds, its laid-out width shared by the line's n bars. The
    // new bars take the former last bar's parameters (all but the space above).
    void AddEmptyLines(COperationTransaction& transaction, int count, int n);
    // Every bar with a multi-rest count of 2 to kMaxExpandedRests becomes that many bars of
    // whole-bar rests with count 0; larger counts stay as they are.
    static constexpr int kMaxExpandedRests = 999;
    void ExpandMultiRests(COperationTransaction& transaction);
    // Voice j of staff i goes from every bar where masks[i * 4 + j] is 0 (the first 100 staves);
    // then the part is laid out again.
    void DeleteVoices(COperationTransaction& transaction, const std::array<int, 400>& masks);
    // A new staff of the kind at the index in one action "Create staff", with hidden measures in
    // every bar; it joins the bracket groups of the model staff (null: none). Answers the staff.
    CStaff* InsertStaff(COperationTransaction& transaction, int index, int kind, const CStaff* model);
    // Makes the begin and end marks of the staves' bracket groups consistent again.
    void RefreshBracketing(COperationTransaction& transaction);
    // Hands the staves' group flags to the editor; when it answers true, the changed flags are
    // applied in one action "Change bracketing". Answers whether they were applied.
    bool EditBracketing(COperationTransaction& transaction, const std::function<bool(CPartBracketing&)>& editor);
    // Lays the part out again (through the score when it has one).
    void Repaginate();

    // Edits that walk the part's bar grid: every vertical event, stem, rest, tuplet or text of it.
    virtual void ChangeArpeggioPlayLengths(COperationTransaction& transaction, int value);
    virtual void ChangeStemParams(COperationTransaction& transaction, int param, int value, bool stems,
                                  bool rests);
    virtual void ChangeTupletData(COperationTransaction& transaction, int value1, int value2,
                                  const CString& label);
    // "Align symbols" of the elements of the tag (the selected ones when selectedOnly is not 0).
    virtual bool AlignSymbols(COperationTransaction& transaction, int tag, int selectedOnly);
    virtual bool ApplyAutoBeams(COperationTransaction& transaction);
    // "Apply auto space": the bars holding a wholly selected measure are fitted anew.
    virtual bool ApplyAutoSpacing(COperationTransaction& transaction);
    virtual void DetachTextStyle(COperationTransaction& transaction, int style);
    virtual void ApplyTextStyleToAll(COperationTransaction& transaction, int style);
    virtual void UpdateVoicePlacements();
    virtual void NumberMeasures();
    virtual void SyncTimeSignatureLocks();
    virtual void UnhighlightAll();
    // Measures the texts of every bar with the device context of a view.
    virtual void MeasureTexts(CDC& dc);

    // Pages (owned by the part) and their drawing.
    virtual int GetPageCount() const;
    virtual void AppendPagesTo(std::vector<CScorePage*>& pages) const;
    // The part's own page; null out of range.
    CScorePage* GetPage(int index) const;
    virtual void DrawPages(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip);

    // Scanned page images linked to the part's pages.
    virtual void DrawPageImages(CScoreDrawer& drawer, const CRect* clip, CPageBitmapCache& cache);
    virtual void ResetPageImageCache(CPageBitmapCache& cache);
    virtual void ListPageImages(std::vector<CPageImageInfo>& list) const;
    // pageInFile counts from 1.
    virtual void SetPageImage(int page, const std::string& path, int pageInFile, const CString& extra);
    // The image of page slot `slot`: its path and page (from 0); false when the slot is empty.
    bool GetPageImageSource(int slot, std::string& path, int& page) const { return m_pageImages.GetSource(slot, path, page); }
    virtual bool HasPageImages() const;
    virtual bool AreAllPageImagesLoaded() const;

    // The score's page mode that lays the whole part out as one line on one page.
    static constexpr int kPageModeOneLine = 3;
    // The page line of the last pagination that holds the bar; null when none does.
    const CPageLine* FindPageLineOfSystem(const CSystem* bar) const;
    // The width a page line has for its bars: the music area of its page (0 without a page).
    int GetPageLineWidth(const CPageLine& line) const;

    // Replaces the page formats (COpPartPageTemplates with a history, directly without one). With
    // keepProportions the bars of every page line keep their shares of the line's new width.
    virtual void ChangePageFormats(COperationTransaction& transaction, const CPageFormatList& formats,
                                   bool keepProportions, CProgressWorker* progress);

    // Replaces the pages (their lines go with them).
    void SetPages(std::vector<std::unique_ptr<CScorePage>> pages);

private:
    int m_index = -1;
    CScore* m_score = nullptr;
    std::unique_ptr<CSystemManager> m_grid;
    std::vector<std::unique_ptr<CScorePage>> m_pages;   // destroyed before the grid their lines show
    CString m_name;
    bool m_showTitle = false;
    bool m_showComposer = false;
    // While set, Paginate makes only the lines and pages; m_layoutPending remembers that the
    // segments and line layouts of such a pass are still to be made.
    bool m_linesOnly = false;
    bool m_layoutPending = false;
    // The part of a lines-only pass made again (CSystemManager::PaginationRange): while not -1,
    // the lines that the widths of the bars from m_widthsChangedFrom on cannot change stay, and
    // the walk stops once the bars up to m_paginateThrough are placed.
    int m_widthsChangedFrom = -1;
    int m_paginateThrough = -1;
    int m_titleOffset = 0;
    int m_composerOffset = 0;
    CPageFormatList m_pageFormats;
    CPageImageList m_pageImages;
};
