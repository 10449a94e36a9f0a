// The score view's print command (with the document's print bracket when the music is centred on
// the page), its PDF command (the configured PDF printer, the file named in a save dialog) and the
// start-up timer that waits for the document and offers crash recovery.
#include "view/ScoreView.h"
#include "view/ScoreViewCommands.h"

#include "app/dialogs/PdfExportSettingsDlg.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WinThread.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/model/PageFormat.h"
#include "score/model/Score.h"
#include "view/ScoreViewDocument.h"

namespace {

TaskWindowCloser g_taskWindowCloser = nullptr;

// The path with the extension of its file name replaced by ".pdf" (added when it has none).
CString PdfPathFor(const CString& path)
{
    const int dot = path.ReverseFind('.');
    const bool hasExt = dot > path.ReverseFind('/') && dot > path.ReverseFind('\\');
    return (hasExt ? path.Left(dot) : path) + ".pdf";
}

bool FirstPageIsLandscape(const CScore* score)
{
    const CScorePage* first = score && score->GetPageCount() > 0 ? score->GetPage(0) : nullptr;
    return first && first->GetFormat().GetOrientation() == ORIENTATION_LANDSCAPE;
}

}  // namespace

void SetTaskWindowCloser(TaskWindowCloser closer) { g_taskWindowCloser = closer; }

int CKantorel4View::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CScrollZoomView::OnCreate(lpcs) == -1)
        return -1;
    SetTimer(TIMER_SCORE_STARTUP, kScoreStartupPeriod);
    return 0;
}

bool CKantorel4View::OnStartupTimer()
{
    if (g_taskWindowCloser)
        g_taskWindowCloser();
    IScoreViewDocument* doc = GetViewDocument();
    if (doc && !doc->IsReady())
        return false;
    KillTimer(TIMER_SCORE_STARTUP);
    if (IsScanPane())
        return false;
    if (doc && doc->IsFromRecovery()) {
        doc->ClearFromRecovery();
        doc->PostRecoveryOffer();
    }
    return true;
}

void CKantorel4View::OnPrintCommand()
{
    if (IsScanPane()) {
        if (CKantorel4View* other = GetSiblingPane(); other && other != this)
            other->OnPrintCommand();
        return;
    }
    IScoreViewDocument* doc = GetViewDocument();
    const bool centred = doc && AppGetBool(PROP_CENTER_MUSIC_ON_PAGE);
    if (centred)
        doc->BeginPrintBracket(*this);
    OnFilePrint();
    if (centred)
        doc->EndPrintBracket();
}

void CKantorel4View::OnPdfCommand()
{
    // The configuration dialog shows while no usable PDF printer is chosen.
    if (!EnsurePdfExportConfigured(this))
        return;
    CString proposed;
    if (m_pDocument)
        proposed = PdfPathFor(m_pDocument->GetPathName().IsEmpty() ? m_pDocument->GetTitle() : m_pDocument->GetPathName());
    const CString filter = LoadStringText(AFX_IDS_PDF_FILTER);
    CFileDialog dlg(FALSE, "pdf", proposed.IsEmpty() ? nullptr : proposed.GetString(),
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strPdfOutput = dlg.GetPathName();
    m_bPrintingToPdf = true;
    OnPrintCommand();
    m_bPrintingToPdf = false;
    m_strPdfOutput.Empty();
}

void CKantorel4View::ApplyPrinterOrientationDefault()
{
    const bool landscape = FirstPageIsLandscape(GetScore());
    CWinApp* app = AfxGetApp();
    PRINTDLG pd;
    if (!app || !app->GetPrinterDeviceDefaults(&pd) || !app->m_hDevMode)
        return;
    if (auto* settings = static_cast<DEVMODE*>(GlobalLock(app->m_hDevMode))) {
        settings->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        GlobalUnlock(app->m_hDevMode);
    }
}

bool CKantorel4View::PreparePdfPrinting(CPrintInfo* pInfo)
{
    DEVMODE settings;
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevMode) {
        if (const auto* defaults = static_cast<const DEVMODE*>(GlobalLock(app->m_hDevMode))) {
            settings = *defaults;
            GlobalUnlock(app->m_hDevMode);
        }
    } else {
        settings.dmOrientation = FirstPageIsLandscape(GetScore()) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    }
    HDC dc = CreatePdfExportDC(&settings);
    if (!dc) {
        AfxMessageBox(IDS_PDF_CONVERT_ERROR, MB_OK);
        return false;
    }
    if (printing::WritesFile(dc) && !m_strPdfOutput.IsEmpty())
        printing::SetOutput(dc, m_strPdfOutput);
    // The print info deletes the DC with the job.
    pInfo->m_pPD->m_pd.hDC = dc;
    pInfo->m_bDirect = TRUE;
    return true;
}
