#include "app/program/Kantorel4Doc.h"

#include "app/program/Kantorel4App.h"
#include "app/program/MainFrame.h"
#include "app/program/Views.h"
#include "app/settings/Catalogue.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/legacy/LegacyScoreReader.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

IMPLEMENT_DYNCREATE(CKantorel4Doc, CDocument)

namespace {

// The application's settings, where the document records its last file and folder.
IPropertiesOwner* AppSettings() { return GetKantorelApp(); }

CString FolderWithSeparator(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

}  // namespace

CKantorel4Doc::CKantorel4Doc()
{
    m_history.SetDocument(this);
    const CKantorel4App* app = GetKantorelApp();
    BuildDocumentPropertySchema(*this, app ? app->GetFontFaces() : std::vector<CString>{});
}

CKantorel4Doc::~CKantorel4Doc()
{
    m_score.reset();
    m_transaction.reset();
}

bool CKantorel4Doc::HasScore() const { return m_score && m_score->GetDocument() == this; }

bool CKantorel4Doc::IsBusy() const
{
    const CKantorel4App* app = GetKantorelApp();
    return m_bBusy || (app && app->m_bStructureChangeRunning);
}

std::unique_ptr<CDC> CKantorel4Doc::GetFirstViewDC()
{
    if (m_views.empty() || !m_views.front() || !::IsWindow(m_views.front()->m_hWnd))
        return nullptr;
    return std::make_unique<CClientDC>(m_views.front());
}

const IScoreObjectFinder* CKantorel4Doc::GetScoreFinder() { return GetScoreModelFinder(); }

BOOL CKantorel4Doc::OnNewDocument()
{
    const bool ready = m_bReady;
    m_bReady = false;
    BOOL ok = CDocument::OnNewDocument();
    if (ok) {
        m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);
        // A new score comes with the new-score dialog; until then the document starts empty.
        m_score = std::make_unique<CScore>();
        m_score->SetDocument(this);
    }
    m_bReady = ready;
    return ok;
}

BOOL CKantorel4Doc::OnOpenDocument(LPCSTR lpszPathName)
{
    const bool ready = m_bReady;
    m_bReady = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore {m_bReady, ready};

    const CString path(lpszPathName ? lpszPathName : "");
    if (!CDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    // Only a score view is the frame's current score view.
    if (!m_views.empty())
        if (auto* view = dynamic_cast<CKantorel4View*>(m_views.front()))
            if (auto* main = dynamic_cast<CMainFrame*>(GetMainWindow()))
                main->m_pCurrentView = view;
    CKantorel4App* app = GetKantorelApp();
    if (app && (app->m_dwFlags & APPFLAG_FROM_RECOVERY))
        m_bFromRecovery = true;

    const int dot = path.ReverseFind('.');
    CString ext = dot > path.ReverseFind('/') ? path.Mid(dot + 1) : CString();
    ext.MakeLower();
    if (ext == "mid" || ext == "midi" || ext == "rmi") {
        // MIDI files need the MIDI model's reader, which is not part of this program yet.
        AfxMessageBox(LoadStringText(IDS_MIDI_OPEN_ERROR), MB_OK | MB_ICONERROR);
        return FALSE;
    }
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
        AfxMessageBox(FormatStringId(AFX_IDP_FAILED_TO_OPEN_DOC, path), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    RegisterLegacyScoreReaderOnce();   // old-format files open through it
    if (!m_score->Load(this, reader))
        return FALSE;
    m_score->UpdateTrackNameElements();
    if (IPropertiesOwner* settings = AppSettings()) {
        settings->SetHiddenString(kHiddenLastFile, path);
        settings->SetHiddenString(kHiddenScoreFolder, FolderWithSeparator(path));
    }
    return TRUE;
}

BOOL CKantorel4Doc::OnSaveDocument(LPCSTR lpszPathName)
{
    if (!HasScore())
        return FALSE;
    const CString path(lpszPathName ? lpszPathName : "");
    CQsnWriteStream writer(path);
    m_score->Save(writer, false);
    if (writer.GetFailedTag() != 0) {
        // A record that does not fit its length is refused whole; the old file stays.
        CString element;
        const DWORD tag = writer.GetFailedTag();
        element.Format("'%c%c%c%c' (id %u)", static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag), static_cast<unsigned>(writer.GetFailedId()));
        AfxMessageBox(FormatStringId(IDS_SAVE_RECORD_TOO_LONG, element), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!writer.WriteFile())
        return FALSE;  // the caller shows the framework's failed-save message with the path
    SetPathName(path);
    SetModifiedFlag(FALSE);
    if (IPropertiesOwner* settings = AppSettings())
        settings->SetHiddenString(kHiddenScoreFolder, FolderWithSeparator(path));
    return TRUE;
}
