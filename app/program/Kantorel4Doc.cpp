/*
 * Creates, opens, copies, saves and closes a document that holds a score, a song, or a score with
 * a song derived from it. Creation picks its mode from the application's flags and opening picks
 * by file extension; both first make a fresh instrument list, then fill the score or song.
 * CreateSongForScore attaches a song to a finished score, so playback works from the song. Staves
 * and events point into the instrument list, so score and song have to go before it. While a
 * document fills, m_bReady is down, and during a score load m_bBusy is up. Hints go out to the
 * score views, MIDI views and consoles from here.
 */
#include "app/program/Kantorel4Doc.h"


#include "app/program/DocTemplates.h"
#include "app/program/Jukebox.h"
#include "app/program/Frames.h"
#include "app/program/Kantorel4App.h"
#include "app/program/MainFrame.h"
#include "app/program/ScopeHelpers.h"
#include "app/program/Views.h"
#include "app/settings/Catalogue.h"
#include "app/settings/NewScoreSettings.h"
#include "app/settings/PropertyIds.h"
#include "app/settings/SystemTemplates.h"
#include "console/MidiConsole.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiObjectFinder.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/views/MidiNewView.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/WaitCursor.h"
#include "playback/MidiPlayer.h"
#include "playback/PlayHints.h"
#include "res/strings/StringIds.h"
#include "score/model/KeySpeller.h"
#include "score/elements/NoteChunk.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/legacy/LegacyScoreReader.h"
#include "score/stream/QsnStream.h"
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "ui/palettebar/PaletteManager.h"
#include "ui/scoredlg/NewEmfDlg.h"
#include "undo/core/OperationTransaction.h"

#include "platform/core/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNCREATE(CKantorel4Doc, CDocument)

namespace {

// The system's reason why a score file could not be read whole: missing, no regular file (a folder,
// a FIFO), too large, or what opening it answered.
CString WhyNotReadable(const CString& path)
{
    // Called only after a read has already failed, so it looks at the file again and reports the
    // first obstacle it finds, from the cheapest check to the actual open.
    const std::string native = ToNativePath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return std::strerror(errno);
    // Tested before the open, because a folder can be opened read-only without an error and would
    // then end as the general I/O answer below.
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > QSN_MAX_FILE_SIZE) return std::strerror(EFBIG);
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since the stat, where a
    // plain read-only open waits for a writer.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is read at once, since a later library call may overwrite it.
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    // The file is there, regular, within the size limit and can be opened, so only the general I/O
    // error is left to report.
    return std::strerror(EIO);
}


// The application's settings, where the document records its last file and folder.
IPropertiesOwner* AppSettings() { return GetKantorelApp(); }

// Keeps the slash: "scores/a.qsn" has it at index 6, so Left(7) gives "scores/". A bare file name
// gives an empty string.
CString FolderWithSeparator(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

// The paper the templates are laid out on (Letter).
constexpr int kTemplatePaper = 4;

// Puts a flag back on every exit.
// The application's wait cursor while a new score is built.
struct WaitCursor {
    WaitCursor() { AfxBeginWaitCursor(); }
    ~WaitCursor() { AfxEndWaitCursor(); }
    // A copy would end the wait cursor a second time for one begin, so copying is ruled out.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A page image linked to a part did not load.
bool ScoreHasFailedImage(const CScore& score) { return !score.AreAllPageImagesLoaded(); }

}  // namespace

CKantorel4Doc::CKantorel4Doc()
{
    m_history.SetDocument(this);
    const CKantorel4App* app = GetKantorelApp();
    // Without an application object the schema is built with no font faces instead of failing.
    BuildDocumentPropertySchema(*this, app ? app->GetFontFaces() : std::vector<CString>{});
    InitConversionTables();
}

CKantorel4Doc::~CKantorel4Doc()
{
    // The console goes with the document whose song it shows.
    if (MidiConsoleShows(GetSong()))
        CloseMidiConsole();
    // The song's events point at the instruments and the score at the song: score, song,
    // transaction, instruments. The recovery file goes with the autosave member after them.
    m_score.reset();
    // These resets are needed: left alone, members are destroyed in reverse order of declaration,
    // which would delete m_instruments before m_song and m_score, while both still point at its
    // instruments.
    m_song.reset();
    m_transaction.reset();
    m_instruments.reset();
}

// Changes the flag and the history's saved point together. SetModifiedByHistory is the counterpart
// that sets m_bModified alone and leaves the saved point where it is.
void CKantorel4Doc::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
    if (bModified)
        m_history.ForgetSaved();
    else
        m_history.MarkSaved();
}

// Owning the pointer is not enough: a score that names another document, or none, counts as
// absent, so SetDocument has to follow each creation.
bool CKantorel4Doc::HasScore() const { return m_score && m_score->GetDocument() == this; }

bool CKantorel4Doc::HasMidi() const { return m_song && m_song->GetDocument() == this; }

// The application's structure change makes every document busy at once, not only the one being
// changed.
bool CKantorel4Doc::IsBusy() const
{
    const CKantorel4App* app = GetKantorelApp();
    return m_bBusy || (app && app->m_bStructureChangeRunning);
}

bool CKantorel4Doc::IsSongPlaying() const { return m_song && m_song->IsPlaying(); }

// The caller owns the device context and gets null when there is no view or the first view has no
// window yet, so the result has to be tested before use.
std::unique_ptr<CDC> CKantorel4Doc::GetFirstViewDC()
{
    if (m_views.empty() || !m_views.front() || !::IsWindow(m_views.front()->m_hWnd))
        return nullptr;
    return std::make_unique<CClientDC>(m_views.front());
}

const IScoreObjectFinder* CKantorel4Doc::GetScoreFinder() { return GetScoreModelFinder(); }

const IMidiObjectFinder* CKantorel4Doc::GetMidiFinder()
{
    // One finder serves all documents; it is const and is created on the first call.
    static const CMidiObjectFinder finder;
    return &finder;
}

// The targets are plain pointers to views the document does not own, so clearing them deletes
// nothing. Arming a target has to come after this call, as in NewMidiDocument.
void CKantorel4Doc::ClearRecordingState()
{
    m_pRecordTarget = nullptr;
    m_pSecondRecordTarget = nullptr;
    m_nSplitKey = 0;
    m_bDrumKitRecording = false;
    m_bStepTimeRecording = false;
    m_bNewTrackRecording = false;
}

// False means that nothing was set, because there is no instrument list or it has no percussion
// instrument.
bool CKantorel4Doc::SetPercussionPanVolume(int pan, int volume)
{
    CMidiInstrument* percussion = m_instruments ? m_instruments->GetPercussionInstrument() : nullptr;
    if (!percussion)
        return false;
    percussion->SetPan(pan);
    percussion->SetVolume(volume);
    return true;
}

IVoiceInstrumentList* CKantorel4Doc::GetVoiceInstrumentList() { return m_instruments.get(); }

void CKantorel4Doc::NewInstrumentList()
{
    // In the destructor's order: the score's staves and the song's events point at the instruments.
    m_score.reset();
    m_song.reset();
    m_instruments = std::make_unique<CMidiInstrumentList>(this);
}

// Needs m_score and m_instruments in place. It replaces any song the document had and drops the
// recording state that belonged to it.
void CKantorel4Doc::CreateSongForScore()
{
    RegisterMidiChunkKinds();
    m_song = std::make_unique<CMidi>();
    m_song->SetDocument(this);
    m_song->SetInstrumentList(m_instruments.get());
    // The song mirrors the score: attaching builds it, and later edits keep it current.
    m_song->SetConversion(&CScoreMidiConversion::Instance());
    // Comes last of the song's setup: attaching already builds the song, so the document, the
    // instrument list and the conversion must be set by now.
    m_song->AttachScore(m_score.get());
    ClearRecordingState();
}

// The modes are tested in a fixed order and the first match wins. A FALSE from any of them refuses
// the document, even if a score was already made for it.
BOOL CKantorel4Doc::OnNewDocument()
{
    // Not ready while it fills; the flag comes back however this ends.
    const CRestoreByte<bool> notReady(m_bReady, false);
    if (!CDocument::OnNewDocument())
        return FALSE;
    NewInstrumentList();
    // The transaction is given the addresses of the history and the id counter, both members of
    // this document, so it must not outlive the document.
    m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);

    CKantorel4App* app = GetKantorelApp();
    const DWORD flags = app ? app->m_dwFlags : 0;
    BOOL result = FALSE;
    if (flags & APPFLAG_FROM_SCORE_STRUCTURE) {
        // Cleared before the build starts, so a failed build does not send the next new document
        // down this branch again.
        app->m_dwFlags &= ~APPFLAG_FROM_SCORE_STRUCTURE;
        m_score = std::make_unique<CScore>();
        m_score->SetDocument(this);
        const WaitCursor wait;
        CScoreStructure4* build = CScoreStructure4::GetCurrent();
        result = build && build->Apply(this) != 0;
        if (result) {
            // Texts are measured as the new document's view shows them before the layout runs.
            m_score->MeasureTextsOnFirstView();
            m_score->Recalc();
            m_score->Recalc();
        }
    } else if (flags & APPFLAG_FROM_MIDI_CONVERSION) {
        app->m_dwFlags &= ~APPFLAG_FROM_MIDI_CONVERSION;
        m_score = std::make_unique<CScore>();
        m_score->SetDocument(this);
        const WaitCursor wait;
        CMidiToScoreJob* job = CMidiToScoreJob::GetPending();
        // An early return is fine here: the flag is already cleared, and the wait cursor and
        // m_bReady are put back by their destructors.
        if (!job || !job->Run(*m_score))
            return FALSE;
        m_score->Recalc();
        m_score->Recalc();
        // A negative stored value counts as zero: -1 becomes 1, while 3 becomes 4.
        app->SetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER, std::max(app->GetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), 0) + 1);
        result = TRUE;
    } else if (flags & APPFLAG_FROM_RECOVERY) {
        // This returns directly, so none of the steps after the branches run for this document;
        // the recovered one is a separate document with its own open path.
        return NewFromRecoveryFile();
    } else if (flags & APPFLAG_NEW_MIDI) {
        // With the MIDI input flag the document also opens a piano roll and makes it the recording
        // target.
        result = NewMidiDocument((flags & APPFLAG_MIDI_INPUT) != 0);
    } else if (flags & APPFLAG_DRUM_TEMPLATE && !(flags & APPFLAG_DRUM_PATTERN)) {
        // With both drum flags set the pattern wins: this test fails, the next one matches, and
        // NewDrumPatternDocument clears both flags.
        app->m_dwFlags &= ~APPFLAG_DRUM_TEMPLATE;
        result = NewScore(true);
    } else if (flags & APPFLAG_DRUM_PATTERN) {
        result = NewDrumPatternDocument();
    } else {
        result = NewScore(false);
    }
    // Score modes arrive here without a song and get one derived from the finished score; the MIDI
    // modes have a song and no score and pass by.
    if (result && HasScore() && !m_song)
        CreateSongForScore();
    GetPaletteManager().SaveOrRestorePositions(false);
    if (HasScore()) {
        // Measured on the screen, as the main window shows text.
        CWnd* main = GetMainWindow();
        if (main && ::IsWindow(main->m_hWnd)) {
            CClientDC dc(main);
            m_score->MeasureTexts(dc);
        } else {
            m_score->MeasureTextsOnFirstView();
        }
    }
    return result;
}

// Opens the recovery file as a second document through the application and turns that one into an
// untitled, modified document. The return value is FALSE on success too, so the caller cannot tell
// success from failure by it.
BOOL CKantorel4Doc::NewFromRecoveryFile()
{
    CKantorel4App* app = GetKantorelApp();
    // The opened document carries the from-recovery flag, so the flag is cleared after the open.
    CDocument* opened = app->OpenDocumentFile(app->m_strPendingFile);
    app->m_dwFlags &= ~APPFLAG_FROM_RECOVERY;
    auto* doc = dynamic_cast<CKantorel4Doc*>(opened);
    // Covers both a failed open and a document of another class; the recovery offer is posted
    // again so the file can still be retrieved.
    if (!doc) {
        PostRecoveryOffer();
        return FALSE;
    }
    // Untitled and modified; its own recovery copy is written before the retrieved file goes.
    // The recovery file is no recent file of the user's.
    if (CDocManager* manager = AfxGetDocManager()) {
        CRecentFileList& recent = manager->RecentFiles();
        // Runs backwards because Remove shifts the later entries down: after removing entry 2, old
        // entry 3 sits at 2 and has already been checked.
        for (int i = recent.GetSize() - 1; i >= 0; --i)
            if (recent[i] == app->m_strPendingFile)
                recent.Remove(i);
    }
    doc->m_strPathName.Empty();
    if (auto* multi = dynamic_cast<CMultiDocTemplate*>(doc->GetDocTemplate())) {
        multi->SetDefaultTitle(doc);
        ++multi->m_nUntitledCount;
    }
    doc->UpdateFrameCounts();
    // Also makes the history forget its saved point, so undoing back to the start cannot make the
    // recovered document look saved.
    doc->SetModifiedFlag(TRUE);
    doc->m_autosave.Save();
    return FALSE;  // this empty document is discarded; the opened one stays
}

// Builds a song with one part, one track numbered 1 and one system when there is no song yet. Both
// this method and NewDrumPatternDocument look the track up again by that number.
BOOL CKantorel4Doc::NewMidiDocument(bool pianoRoll)
{
    CKantorel4App* app = GetKantorelApp();
    if (!m_song) {
        RegisterMidiChunkKinds();
        m_song = std::make_unique<CMidi>();
        m_song->SetDocument(this);
        m_song->SetInstrumentList(m_instruments.get());
        if (CMidiPart* part = m_song->CreatePart(0)) {
            part->InsertTrack(1, std::make_unique<CMidiTrack>(m_song->NewObjectId(), part, false));
            part->AppendSystem(true);
        }
    }
    // Must precede the arming below, or it would wipe the piano roll just set as the target.
    ClearRecordingState();
    CMidiPart* part = m_song->GetPart(0);
    CMidiTrack* track = part ? part->GetTrack(1) : nullptr;
    if (pianoRoll && track) {
        // OpenMidiView can return null, for instance without a piano roll template; the document
        // is then still created, with no recording target.
        m_pRecordTarget = OpenMidiView(0, part, track);
        m_pSecondRecordTarget = nullptr;
        m_bDrumKitRecording = false;
    }
    if (app) {
        RefreshConsoles(13);
        app->m_dwFlags &= ~(APPFLAG_NEW_MIDI | APPFLAG_MIDI_INPUT);
    }
    return TRUE;
}

BOOL CKantorel4Doc::NewDrumPatternDocument()
{
    CKantorel4App* app = GetKantorelApp();
    const BOOL made = NewMidiDocument(false);
    app->m_dwFlags &= ~(APPFLAG_NEW_MIDI | APPFLAG_DRUM_PATTERN | APPFLAG_DRUM_TEMPLATE);
    if (!made)
        return FALSE;
    // The document's own m_drumData is what fills the measures below and what GetDrumData hands
    // out afterwards.
    m_drumData = app->m_drumPattern;
    CMidiPart* part = m_song->GetPart(0);
    CMidiTrack* track = part ? part->GetTrack(1) : nullptr;
    if (!track)
        return TRUE;
    // A pattern of length 0 still gets one bar.
    const int bars = std::max<int>(m_drumData.GetLength(), 1);
    // Adds only the missing systems: with one present and a length of 4, three are appended. The
    // break ends the loop when appending fails, as the count would otherwise never reach the goal.
    while (part->GetSystemCount() < bars)
        if (!part->AppendSystem(true))
            break;
    // A pattern that gives no positive beat count falls back to 4; one with 3 beats keeps 3.
    const int beats = m_drumData.GetBeats() > 0 ? m_drumData.GetBeats() : 4;
    // Walks the measures the track really has, so it stays in range even if appending stopped
    // early. Each bar gets its time signature before its measure is filled.
    for (int i = 0; i < track->GetMeasureCount(); ++i) {
        CMidiMeasure* measure = track->GetMeasureByIndex(i);
        if (CMidiSystem* bar = measure ? measure->GetSystem() : nullptr)
            bar->ApplyTimeSignature(beats, 4, 120, 8);
        if (measure)
            measure->FillFromDrumPattern(&m_drumData);
    }
    return TRUE;
}

// The drum template needs no dialog. Otherwise the dialog supplies the settings, and cancelling it
// returns FALSE, so no document comes of it.
BOOL CKantorel4Doc::NewScore(bool drumTemplate)
{
    if (drumTemplate) {
        CPageFormatList formats;
        CNewScoreSettings settings;
        CPageFormat format;
        const CSystemTemplates templates;
        settings.m_systemType = templates.FindByName("IDR_ST_SYSTEM_DRUM");
        if (!CreateScoreFromSettings(formats, settings, format))
            return FALSE;
    } else {
        CNewEmfDlg dlg(AfxGetMainWnd());
        if (dlg.DoModal() != IDOK)
            return FALSE;
        if (!CreateScoreFromSettings(dlg.m_pageFormats, dlg.m_settings, dlg.m_pageFormat, dlg.m_layout))
            return FALSE;
    }
    FinishNewScore();
    return TRUE;
}

void CKantorel4Doc::FinishNewScore()
{
    // Defaults first, then what the preferences hold.
    RestoreAllDefaults();
    ReloadAllFromRegistry();
    GetPaletteManager().SetToolMode(0x30BF58, 0x800000);
    GetPaletteManager().SetToolMode(0x30BF58, 0x400000);
}

BOOL CKantorel4Doc::CreateScoreFromSettings(const CPageFormatList& formats, const CNewScoreSettings& settings,
                                            const CPageFormat& format)
{
    const CSystemTemplates templates;
    CSystemTypeLayout layout;
    // Callers without a dialog get the staff layout from the template of their system type, then
    // share the path of the other overload.
    layout.LoadTemplate(templates, settings.m_systemType, kTemplatePaper);
    return CreateScoreFromSettings(formats, settings, format, layout);
}

BOOL CKantorel4Doc::CreateScoreFromSettings(const CPageFormatList& formats, const CNewScoreSettings& settings,
                                            const CPageFormat& format, const CSystemTypeLayout& layout)
{
    // The template may bring MIDI elements in its measures, just like an opened score, so their
    // kinds are registered before it loads.
    RegisterMidiChunkKinds();
    m_score = std::make_unique<CScore>();
    m_score->SetDocument(this);
    const CSystemTemplates templates;
    // A template file loads like an opened score: the views wait meanwhile.
    const CRestoreByte<bool> busy(m_bBusy, true);
    return m_score->CreateFromTemplate(this, format, settings, layout, formats, templates);
}

// The source must be a different document: NewInstrumentList drops this document's score and song
// before the source's score is cloned.
BOOL CKantorel4Doc::InitAsCopyOf(CKantorel4Doc& source, const CPart* part)
{
    // Not ready while it fills; the flag comes back however this ends.
    const CRestoreByte<bool> notReady(m_bReady, false);
    if (!source.m_score)
        return FALSE;
    NewInstrumentList();
    m_score = source.m_score->Clone(this, part);
    if (!m_score)
        return FALSE;
    // The properties travel through a stream in memory: the source writes them as it would to a
    // file and this document reads them back.
    CQsnWriteStream properties;
    source.WriteToStream(properties);
    CQsnReadStream reader(properties, this);
    ReadFromStream(reader);
    CreateSongForScore();
    m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);
    return CDocument::OnNewDocument();
}

// Fills the document by extension. A MIDI file leaves through OpenMidiFile with a song only; a
// score file is read whole, loaded, and then gets its song. Each failure returns FALSE.
BOOL CKantorel4Doc::OnOpenDocument(LPCSTR lpszPathName)
{
    // Not ready while it fills; the flag comes back however this ends.
    const CRestoreByte<bool> notReady(m_bReady, false);

    const CString path(lpszPathName ? lpszPathName : "");
    if (!CDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    // Only a score view is the frame's current score view.
    if (!m_views.empty())
        if (auto* view = dynamic_cast<CKantorel4View*>(m_views.front()))
            if (auto* main = dynamic_cast<CMainFrame*>(GetMainWindow()))
                main->m_pCurrentView = view;
    NewInstrumentList();
    CKantorel4App* app = GetKantorelApp();
    // The flag is only read here; NewFromRecoveryFile clears it once this open has returned.
    if (app && (app->m_dwFlags & APPFLAG_FROM_RECOVERY))
        m_bFromRecovery = true;

    const int dot = path.ReverseFind('.');
    // The dot counts only after the last slash: "/a.b/song" has its dot at 2 and its slash at 4,
    // so the extension is empty and the file is refused. "x.qsn.bak" gives "bak", and "Song.MID"
    // gives "mid" after lowering.
    CString ext = dot > path.ReverseFind('/') ? path.Mid(dot + 1) : CString();
    ext.MakeLower();
    if (ext == "mid" || ext == "midi" || ext == "rmi")
        return OpenMidiFile(path);
    if (ext != "qsn") {
        // ".nif", ".qsn.bak" and every other type: say so, naming the file.
        AfxMessageBox(FormatStringId(IDS_FILE_TYPE_REFUSED, path), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The MIDI elements of the measures load with the score.
    RegisterMidiChunkKinds();
    m_score = std::make_unique<CScore>();
    m_score->SetDocument(this);
    m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);
    CQsnReadStream reader(path, this);
    if (!reader.ReadFile()) {
        AfxMessageBox(FormatStringId(AFX_IDP_FAILED_TO_OPEN_DOC, path) + "\n" + WhyNotReadable(path), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    RegisterLegacyScoreReaderOnce();   // old-format files open through it
    {
        // The views show "Please Wait..." instead of the score while it loads on the worker thread.
        const CRestoreByte<bool> busy(m_bBusy, true);
        if (!m_score->Load(this, reader))
            return FALSE;
    }
    m_score->UpdateTrackNameElements();
    if (IPropertiesOwner* settings = AppSettings())
        settings->SetHiddenString(kHiddenLastFile, path);
    // A missing page image only warns and the score still opens. While the jukebox opens files the
    // warning is left out, as a message box would hold up the open until someone answers it.
    if (ScoreHasFailedImage(*m_score) && !(app && (app->m_dwFlags & APPFLAG_JUKEBOX_OPENING)))
        AfxMessageBox(IDS_INVALID_IMAGE_ASSOCIATIONS, MB_OK | MB_ICONWARNING);
    CreateSongForScore();
    m_score->RecalcTimes();
    // Relies on CreateSongForScore having just made m_song, and follows RecalcTimes so that the
    // times are recalculated before the pending measure updates are flushed.
    m_song->FlushMeasureUpdates(true);
    if (IPropertiesOwner* settings = AppSettings())
        settings->SetHiddenString(kHiddenScoreFolder, FolderWithSeparator(path));
    ClearRecordingState();
    return TRUE;
}

// Falls back to the general text when the reader has none, then appends the position. The position
// is narrowed to unsigned because a size_t can be wider than the format's argument.
CString CKantorel4Doc::MidiOpenErrorText(const CString& readerText, size_t position)
{
    CString text = readerText.IsEmpty() ? LoadStringText(IDS_MIDI_OPEN_ERROR) : readerText;
    CString where;
    where.Format(LoadStringText(IDS_MIDI_ERROR_POSITION).GetString(), static_cast<unsigned>(position));
    return text + where;
}

BOOL CKantorel4Doc::OpenMidiFile(const CString& path)
{
    RegisterMidiChunkKinds();
    CMidiFileReader reader(path);
    m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);
    // The song is stored and linked to the document and instruments before reading, since the
    // reader fills it in place. It stays with the document on failure, but FALSE refuses the open.
    m_song = std::make_unique<CMidi>();
    m_song->SetDocument(this);
    m_song->SetInstrumentList(m_instruments.get());
    if (!reader.ReadFile(*m_song)) {
        CMessageBoxService::Instance().Show(MidiOpenErrorText(reader.GetErrorText(), reader.GetPosition()),
                                            LoadStringText(IDS_MIDI_FILE_CAPTION), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // A song opened in a window shows the console for it.
    if (!m_views.empty() && !MidiConsoleShows(GetSong()))
        ToggleMidiConsole(GetSong());
    ClearRecordingState();
    return TRUE;
}

void CKantorel4Doc::OnCloseDocument()
{
    // Rewind: a recording ends, playback stops, the play cursor goes and the views hear of it.
    OnStop();
    if (m_song) {
        m_song->SetPlayCursor(-1);
        UpdateMidiViews(nullptr, 12);
    }
    if (CView* console = FindConsoleView()) {
        // Removed without closing: the close follows.
        const BOOL autoDelete = m_bAutoDelete;
        // Removing a view runs OnChangedViewList, and losing the last view would close an
        // auto-deleting document while this method is still running. The old value is put back
        // afterwards, not simply TRUE.
        m_bAutoDelete = FALSE;
        RemoveView(console);
        m_bAutoDelete = autoDelete;
    }
    CDocument::OnCloseDocument();
}

void CKantorel4Doc::OnChangedViewList()
{
    // The console's view alone does not hold the document open.
    if (m_views.size() == 1)
        if (CView* console = FindConsoleView(); console && console == m_views.front()) {
            // Removal comes back into OnChangedViewList with an empty list, which goes to the base
            // class and may delete this document. Nothing may touch a member after this call.
            RemoveView(console);  // the document closes with its last view
            return;
        }
    CDocument::OnChangedViewList();
}

CView* CKantorel4Doc::OpenMidiView(int kind, CMidiPart* part, CMidiTrack* track)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return nullptr;
    CDocTemplate* const templates[] = {app->m_pPianoRollTemplate, app->m_pEventListTemplate, app->m_pOverviewTemplate,
                                       app->m_pKaraokeTemplate};
    // The kind is the index into the table above: 2 gives the overview, while -1 or 4 gives null.
    CDocTemplate* t = kind >= 0 && kind < 4 ? templates[kind] : nullptr;
    if (!t)
        return nullptr;
    CFrameWnd* frame = t->CreateNewFrame(this, nullptr);
    if (!frame)
        return nullptr;
    t->InitialUpdateFrame(frame, this, TRUE);
    CView* active = frame->GetActiveView();
    if (!dynamic_cast<CMidiView*>(active))
        return nullptr;
    // Runs after the frame's initial update, once the view is known to be a MIDI view.
    SetupMidiView(active, part, track);
    return active;
}

void CKantorel4Doc::SetMidiFrameTitle(CView* view, const CString& suffix)
{
    auto* frame = view ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
    if (!frame)
        return;
    // "Bass" becomes " : Bass"; an empty suffix clears an earlier one, leaving no stray separator.
    frame->SetTitleSuffix(suffix.IsEmpty() ? CString() : CString(" : ") + suffix);
    frame->OnUpdateFrameTitle(TRUE);
}

// The other overload takes the code first. UpdateMidiViews(nullptr, 12) lands here, because
// nullptr does not convert to int.
void CKantorel4Doc::UpdateMidiViews(CView* sender, int code) { DeliverMidiHint(sender, code, nullptr); }

void CKantorel4Doc::OnMidiViewActivated() { SetFrameLayoutForView(30, false); }

bool CKantorel4Doc::IsJukeboxPlaying() const
{
    // The leading :: picks the global function; without it the method would call itself without
    // end.
    return ::IsJukeboxPlaying();
}

void CKantorel4Doc::DeliverHintToAllViews(CView* sender, int code, const CMidiHint* hint)
{
    // Works on a copy of the list, since a view's handler may add or remove views and so
    // invalidate an iteration over m_views.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view == sender)
            continue;
        if (auto* midiView = dynamic_cast<CMidiView*>(view))
            midiView->Refresh(sender, code, hint);
        else
            view->OnUpdate(sender, code, nullptr);
    }
}

// Score views are passed over. The consoles are reached only while the playback console shows this
// song, so code 13 sent this way does not refresh the mini console otherwise; RefreshConsoles
// called directly does.
void CKantorel4Doc::DeliverMidiHint(CView* sender, int code, const CMidiHint* hint)
{
    const std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (auto* midiView = dynamic_cast<CMidiView*>(view); midiView && view != sender)
            midiView->Refresh(sender, code, hint);
    if (MidiConsoleShows(GetSong()))
        RefreshConsoles(code);
}

void CKantorel4Doc::UpdateMidiViews(int code, const CMidiHint* hint) { DeliverMidiHint(nullptr, code, hint); }

void CKantorel4Doc::UpdateAllViewsWithHint(int code, const CMidiHint* hint)
{
    // Both the code and the record's type must fit. A highlight code with no record, or with
    // another type of record, takes the ordinary route below.
    const auto* highlight = code == MIDI_HINT_PLAY_HIGHLIGHT ? dynamic_cast<const CPlayHighlight*>(hint) : nullptr;
    if (!highlight) {
        if (hint)
            DeliverHintToAllViews(nullptr, code, hint);
        else
            UpdateAllViews(nullptr, code);
        return;
    }
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (auto* scoreView = dynamic_cast<CKantorel4View*>(view))
            scoreView->OnPlayHighlight(highlight->GetScoreNote(), highlight->IsOn());
        else if (auto* midiView = dynamic_cast<CMidiView*>(view))
            midiView->Refresh(nullptr, code, hint);
    }
}

void CKantorel4Doc::RefreshConsoles(int code)
{
    if (MidiConsoleShows(GetSong())) {
        // The player's time hint of every period moves the console's position.
        if (code == MIDI_HINT_PLAY_TIME)
            UpdateMidiConsolePosition(GetSong());
        // A time hint does both: it moves the position and then still gets the general update.
        UpdateMidiConsole(this, code);
    }
    // Code 13 refreshes the main frame's mini console from the active document's song.
    if (code != kMiniConsoleHint)
        return;
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->RefreshMiniConsole();
}

CView* CKantorel4Doc::FindConsoleView() const
{
    for (CView* view : m_views)
        if (dynamic_cast<CMidiConsoleViewProxy*>(view))
            return view;
    return nullptr;
}

// Moves a running playback only. False means nothing moved: no song or player, playback stopped,
// or a recording in progress.
bool CKantorel4Doc::StepPlayer(int bars)
{
    CMidiPlayer* player = m_song ? dynamic_cast<CMidiPlayer*>(m_song->FindPlayer()) : nullptr;
    if (!player || !player->IsPlaying() || player->IsRecording())
        return false;
    player->MoveByBars(bars);
    return true;
}

// Writes as OnSaveDocument does but shows no message and skips SetPathName and SetModifiedFlag, so
// the document still counts as unsaved. WriteFile is reached only when no record failed.
bool CKantorel4Doc::SaveCopy(const CString& path)
{
    if (!m_score)
        return false;
    CQsnWriteStream writer(path);
    writer.StreamToFile();
    m_score->Save(writer, false);
    return writer.GetFailedTag() == 0 && writer.WriteFile();
}

BOOL CKantorel4Doc::OnSaveDocument(LPCSTR lpszPathName)
{
    if (!HasScore())
        return FALSE;
    const CString path(lpszPathName ? lpszPathName : "");
    CQsnWriteStream writer(path);
    writer.StreamToFile();
    m_score->Save(writer, false);
    if (writer.GetFailedTag() != 0) {
        // A record that does not fit its length is refused whole; the old file stays.
        CString element;
        const DWORD tag = writer.GetFailedTag();
        // The tag is shown as four characters, highest byte first: 0x41424344 prints as 'ABCD'.
        element.Format("'%c%c%c%c' (id %u)", static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag), static_cast<unsigned>(writer.GetFailedId()));
        AfxMessageBox(FormatStringId(IDS_SAVE_RECORD_TOO_LONG, element), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!writer.WriteFile())
        return FALSE;  // the caller shows the framework's failed-save message with the path
    // Path and modified flag change only once the file is written, so a failed save leaves the
    // document modified under its old name. Clearing the flag also marks the history's current
    // state as the saved one.
    SetPathName(path);
    SetModifiedFlag(FALSE);
    if (IPropertiesOwner* settings = AppSettings())
        settings->SetHiddenString(kHiddenScoreFolder, FolderWithSeparator(path));
    return TRUE;
}
