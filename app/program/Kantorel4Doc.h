// The one document class behind the score template and the MIDI templates. It owns the score,
// the undo history and its recorder, the object-id counter and the document's settings, and
// stands for the document towards the score model and the undo core.
#pragma once

#include "app/program/AutosaveFile.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/MidiObject.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/ui/DocView.h"
#include "score/model/ScoreModelDocument.h"
#include "tools/drum/DrumData.h"
#include "undo/core/OperationHistory.h"
#include "view/ScoreViewDocument.h"

#include <memory>
#include <vector>

class CMidi;
class CMidiInstrumentList;
class CMidiPart;
class CMidiTrack;
class CMidiView;
class CNewScoreSettings;
class CSystemTypeLayout;
class CPageFormat;
class CPageFormatList;
class CPart;
class CScore;
class COperationTransaction;

// Commands whose texts belong to the dialogs and views that handle them elsewhere.
constexpr UINT ID_DOC_DRUM_TRACK_SETTINGS = 22466;
constexpr UINT ID_DOC_TOGGLE_SHUTTLE = 32924;

class CKantorel4Doc : public CDocument,
                      public IPropertiesOwner,
                      public IScoreModelDocument,
                      public IScoreViewDocument,
                      public IUndoDocument,
                      public IMidiDocument,
                      public IMidiViewDocument {
    DECLARE_DYNCREATE(CKantorel4Doc)
public:
    CKantorel4Doc();
    ~CKantorel4Doc() override;

    BOOL IsModified() override { return m_bModified; }
    // Cleared at new, open and save: the history's saved point moves to the current state. Set
    // from outside the history: undo can no longer bring the saved state back.
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    void SetModifiedByHistory(BOOL bModified) override { m_bModified = bModified; }
    void OnChangedViewList() override;
    // A new document in the mode the application flags ask for (the first of 0x2000, 0x2,
    // 0x10000, 0x20000, 0x100000, 0x200000, else a new score); each mode clears its own flags.
    BOOL OnNewDocument() override;
    // A score file (".qsn") or a MIDI file (".mid", ".midi", ".rmi", in any case) into a song-only
    // document; other extensions (".nif", ".qsn.bak", ...) are refused with a message naming the
    // file.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Stops the transport and lets go of the playback console's view.
    void OnCloseDocument() override;
    // Writes the score; a failure shows the framework's failed-save message with the path and
    // keeps the file on disk, the path and the modified flag.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;

    // The score exists and belongs to this document.
    bool HasScore() const override;
    // Writes the score to the path; the document's path, title and modified flag stay. False
    // without a score or when the file cannot be written whole.
    bool SaveCopy(const CString& path);
    CAutosaveFile& GetAutosaveFile() { return m_autosave; }
    bool HasMidi() const;
    bool IsBusy() const override;
    bool IsSongPlaying() const override;
    bool* GetBusyFlag() override { return &m_bBusy; }
    bool IsReady() const override { return m_bReady; }
    bool IsFromRecovery() const override { return m_bFromRecovery; }
    void ClearFromRecovery() override { m_bFromRecovery = false; }
    void PostRecoveryOffer() override { ::PostRecoveryOffer(); }
    bool BeginPrintBracket(CView& view) override { return BeginPrintLayout(&view) != FALSE; }
    void EndPrintBracket() override { EndPrintLayout(); }
    CScore* GetScorePtr() const override { return m_score.get(); }
    COperationTransaction* GetTransaction() override { return m_transaction.get(); }
    COperationHistory& GetHistory() { return m_history; }
    CMidi* GetMidi() const { return m_song.get(); }
    CMidiInstrumentList* GetInstrumentList() const { return m_instruments.get(); }
    CDrumData& GetDrumData() { return m_drumData; }

    // A new score for this document built from the three values (CScore::CreateFromTemplate);
    // the score stays with the document even when that fails.
    BOOL CreateScoreFromSettings(const CPageFormatList& formats, const CNewScoreSettings& settings,
                                 const CPageFormat& format);
    // The same with the staff layout given (the new-score dialog's).
    BOOL CreateScoreFromSettings(const CPageFormatList& formats, const CNewScoreSettings& settings,
                                 const CPageFormat& format, const CSystemTypeLayout& layout);
    // Fills this new document with a copy of the source's score (one part, or all when null) and
    // the source's document properties.
    BOOL InitAsCopyOf(CKantorel4Doc& source, const CPart* part);
    // A new view of kind 0 piano roll, 1 event list, 2 overview, 3 karaoke in a frame of its own;
    // null without the template or when the frame cannot be made.
    CView* OpenMidiView(int kind, CMidiPart* part, CMidiTrack* track) override;
    // " : suffix" after the title of the child frame holding the view (empty suffix: nothing).
    void SetMidiFrameTitle(CView* view, const CString& suffix) override;
    // IMidiViewDocument: the song while the document has one, the undo recorder and history, and
    // the delivery of hints with their records.
    CMidi* GetMidiSong() const override { return HasMidi() ? m_song.get() : nullptr; }
    COperationTransaction* GetMidiTransaction() override { return m_transaction.get(); }
    COperationHistory* GetMidiHistory() override { return &m_history; }
    void DeliverMidiHint(CView* sender, int code, const CMidiHint* hint) override;
    void DeliverHintToAllViews(CView* sender, int code, const CMidiHint* hint) override;
    void OnMidiViewActivated() override;
    bool IsJukeboxPlaying() const override;
    // Hands (sender, code) to every MIDI view but the sender and to the console showing the song.
    void UpdateMidiViews(CView* sender, int code);
    // The message of a MIDI file that failed to read: the reader's text (string 313 when it has
    // none) and " at position <hex offset>".
    static CString MidiOpenErrorText(const CString& readerText, size_t position);
    // Clears the recording state: both targets null, split key 0, the three modes off.
    void ClearRecordingState();

    // IScoreModelDocument / IUndoDocument.
    DWORD* GetIdCounter() override { return &m_idCounter; }
    IUndoDocument* GetUndoDocument() override { return this; }
    IPropertiesOwner* GetDocProperties() override { return this; }
    CPaletteState* GetPaletteState() override { return &m_palette; }
    // Pan and volume of the percussion instrument of the song's instrument list.
    bool SetPercussionPanVolume(int pan, int volume) override;
    // The song's instrument list, which the staves' voice instruments join.
    IVoiceInstrumentList* GetVoiceInstrumentList() override;
    bool HasView() override { return !m_views.empty(); }
    std::unique_ptr<CDC> GetFirstViewDC() override;
    CScore* GetScore() override { return m_score.get(); }
    CMidi* GetSong() override { return m_song.get(); }
    const IScoreObjectFinder* GetScoreFinder() override;
    const IMidiObjectFinder* GetMidiFinder() override;
    void TickAutosave() override { m_autosave.Tick(); }
    // IMidiDocument.
    void UpdateMidiViews(int code, const CMidiHint* hint) override;
    // A play highlight reaches the score views' highlight and the MIDI views; other codes go to
    // every view.
    void UpdateAllViewsWithHint(int code, const CMidiHint* hint) override;
    void RefreshConsoles(int code) override;
    bool HasRecordingView() const override { return m_pRecordTarget != nullptr; }
    bool StepPlayer(int bars) override;

    bool m_bBusy = false;
    bool m_bReady = true;
    bool m_bFromRecovery = false;

    // Recording state.
    CView* m_pRecordTarget = nullptr;
    CView* m_pSecondRecordTarget = nullptr;
    int m_nSplitKey = 0;
    bool m_bDrumKitRecording = false;
    bool m_bStepTimeRecording = false;
    bool m_bNewTrackRecording = false;

    // Document commands.
    void OnModifyVoices();
    void OnSetPlayRange();
    void OnMidiViewDialog();
    void OnPianoRoll();
    void OnEventList();
    void OnOverview();
    void OnKaraokeView();
    void OnUpdateModifyVoices(CCmdUI* pCmdUI);
    void OnUpdateTransport(CCmdUI* pCmdUI);
    void OnUpdateSetPlayRange(CCmdUI* pCmdUI);
    void OnUpdateChooser(CCmdUI* pCmdUI);

    // Transport and recording (without the engine they are disabled and do nothing).
    bool CanRecordMidi() const;
    bool HasRecordTarget() const { return m_pRecordTarget != nullptr; }
    // The MIDI views arm themselves as recording targets through these.
    CView* GetRecordTarget(int slot) const override { return slot == 0 ? m_pRecordTarget : slot == 1 ? m_pSecondRecordTarget : nullptr; }
    bool IsDrumKitTarget() const override { return m_bDrumKitRecording; }
    void SetRecordTargets(CView* first, CView* second, bool drumKit) override;
    bool CanRecordMidiInput() const override { return HasMidi() && CanRecordMidi(); }
    bool CanRecordDrumKit() override;
    bool StartPlayback();
    // Ends the recording, quantises what was recorded into one action and disarms.
    void FinishRecording();
    // Arms the recorder with the tracks and starts the take in the mode.
    void StartTake(int mode, const std::vector<CMidiTrack*>& tracks, const std::vector<int>& splitKeys);
    // The recorder ended a take: it is quantised (and re-notated into a score) as one action.
    void OnRecordingEnded() override;
    // Makes the song's swing and randomizer styles match the document properties.
    void ApplyPlaybackStyles();
    void OnPlayPause();
    void OnStop();
    void OnRewind();
    void OnRecord();
    void OnRecordNewTrack();
    void OnRecordDrumKit();
    void OnStepTime();
    void OnSwing();
    void OnRandomizer();
    void OnSetDefaultTempo();
    void OnUpdatePlayback(CCmdUI* pCmdUI);
    void OnUpdateRecord(CCmdUI* pCmdUI);
    void OnUpdateRecordNewTrack(CCmdUI* pCmdUI);
    void OnUpdateRecordDrumKit(CCmdUI* pCmdUI);
    void OnUpdateStepTime(CCmdUI* pCmdUI);
    void OnUpdateSwing(CCmdUI* pCmdUI);
    void OnUpdateRandomizer(CCmdUI* pCmdUI);
    void OnUpdateSetDefaultTempo(CCmdUI* pCmdUI);

    // The playback console (Show/Hide: closes it when it shows this song, else shows it for this
    // song), the score view of a song, the conversion of the song into a new score, the recording
    // options, the metronome and drum track dialogs.
    void OnShowConsole();
    void OnQsnView();
    void OnMidiToScore();
    void OnExternalTimer();
    void OnSynchroStart();
    void OnMetronome();
    void OnMetronomeSettings();
    void OnCreateDrumPattern();
    void OnUpdatePlaybackConsole(CCmdUI* pCmdUI);
    void OnUpdateMidiToScore(CCmdUI* pCmdUI);
    void OnUpdateRecordingOption(CCmdUI* pCmdUI);
    void OnUpdateCreateDrumPattern(CCmdUI* pCmdUI);
    // After the MIDI devices dialog: every instrument is sent again; the song's instruments are
    // locked while the VST player is the output.
    void OnMidiDevicesChanged();
    // The playback console closed: a song without a score of its own is offered for conversion.
    void OnConsoleClosed();
    // The score view's bracket around page layout editing in the print preview: the view (or the
    // first score view that shows no scanned pages) edits modelessly; at the end the actions that
    // were undone meanwhile are dropped when the history moved. FALSE without a score view.
    BOOL BeginPrintLayout(CView* view = nullptr);
    void EndPrintLayout();
    // The percussion instruments of the song are used.
    bool UsesPercussion() const;
    // The first score view that shows no scanned pages; null when there is none.
    CView* FirstScoreView() const;

private:
    // Opens a piano roll on the track and returns it (null without a track or a view).
    CView* OpenRecordView(CMidiTrack* track);
    // Places the two record targets' frames: the second on top, the first below, half each.
    void StackRecordFrames();
    // The mini console and the playback console refresh with code 13.
    void RefreshRecordingConsoles();
    // Runs the view chooser preset to the kind and opens its choice.
    void ChooseAndOpenMidiView(int kind);
    // The playback console's hidden view among the document's views, or null.
    CView* FindConsoleView() const;
    DECLARE_MESSAGE_MAP()

    // The modes of OnNewDocument.
    BOOL NewFromRecoveryFile();
    BOOL NewMidiDocument(bool pianoRoll);
    BOOL NewDrumPatternDocument();
    BOOL NewScore(bool drumTemplate);
    void FinishNewScore();
    void CreateSongForScore();
    // A new, empty instrument list for a new, opened or copied document; the score and song the
    // document held (whose staves and events point at the old list's instruments) go first.
    void NewInstrumentList();
    BOOL OpenMidiFile(const CString& path);

    CDrumData m_drumData;
    std::unique_ptr<CScore> m_score;
    std::unique_ptr<CMidi> m_song;
    std::unique_ptr<CMidiInstrumentList> m_instruments;
    COperationHistory m_history;
    DWORD m_idCounter = 0;
    std::unique_ptr<COperationTransaction> m_transaction;
    CPaletteState m_palette;
    // The history's current action when page layout editing began.
    const CMultiOperation* m_pPrintLayoutAction = nullptr;
    LONG m_nPrintLayoutIndex = -1;
    bool m_bInPrintLayout = false;
    CAutosaveFile m_autosave {this};
};
