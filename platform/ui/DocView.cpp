#include "platform/ui/DocView.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/sys/Profile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/NewTypeDialog.h"
#include "platform/ui/UiInternal.h"

#include <algorithm>
#include <cstring>

namespace {

std::unique_ptr<CDocManager>& DocManagerSlot()
{
    static std::unique_ptr<CDocManager> manager;
    return manager;
}

// The file part of a path.
CString FileTitleOf(const CString& path)
{
    int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString ExtensionOf(const CString& path)
{
    CString name = FileTitleOf(path);
    int dot = name.ReverseFind('.');
    return dot >= 0 ? name.Mid(dot) : CString();
}

// A framework text with "%s" replaced by arg.
CString FormatText(UINT id, const CString& arg)
{
    CString text = LoadStringText(id);
    text.Replace("%s", arg);
    return text;
}

}  // namespace

CString SaveFailedText(const CString& path)
{
    CString text = FormatText(AFX_IDP_FAILED_TO_SAVE_DOC, path);
    if (const int error = LastSaveError(); error != 0) {
        text += "\n";
        text += std::strerror(error);
    }
    return text;
}

CDocManager* AfxGetDocManager() { return DocManagerSlot().get(); }

void AfxSetDocManager(std::unique_ptr<CDocManager> manager) { DocManagerSlot() = std::move(manager); }

void AfxAddToRecentFileList(LPCSTR lpszPathName)
{
    if (CDocManager* m = AfxGetDocManager()) {
        m->RecentFiles().Add(lpszPathName);
        m->RecentFiles().WriteList();
    }
}

// ---- CDocument ----

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views still open lose their document (they are being torn down with it).
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
}

void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName ? lpszPathName : "";
    SetTitle(FileTitleOf(m_strPathName));
    if (bAddToMRU && !m_strPathName.IsEmpty())
        AfxAddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::OnChangedViewList()
{
    // The last view gone: the document goes too (unless it is being closed already).
    if (m_views.empty() && m_bAutoDelete && !m_bClosing) {
        OnCloseDocument();
        return;  // this is gone
    }
    UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}

std::vector<CFrameWnd*> CDocument::GetFrames() const
{
    std::vector<CFrameWnd*> frames;
    for (CView* v : m_views) {
        CFrameWnd* f = v->GetParentFrame();
        if (f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    }
    return frames;
}

void CDocument::UpdateFrameCounts()
{
    std::vector<CFrameWnd*> frames = GetFrames();
    int n = 0;
    for (CFrameWnd* f : frames)
        f->m_nWindow = frames.size() > 1 ? ++n : 0;
    for (CFrameWnd* f : frames)
        f->OnUpdateFrameTitle(TRUE);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR)
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    for (CFrameWnd* f : GetFrames())
        if (::IsWindow(f->m_hWnd))
            f->DestroyWindow();
    DeleteContents();
    std::unique_ptr<CDocument> self;
    if (m_bAutoDelete && m_pDocTemplate)
        self = m_pDocTemplate->RemoveDocument(this);
    else
        m_bClosing = false;
    // self (this) goes here: nothing after it.
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : FileTitleOf(m_strPathName);
    switch (AfxMessageBox(FormatText(AFX_IDP_ASK_TO_SAVE, name), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    for (CFrameWnd* f : GetFrames())
        if (f != pFrame)
            return TRUE;  // another frame keeps the document open
    return SaveModified();
}

BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        newName = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        CDocManager* manager = AfxGetDocManager();
        CCommonDialogService::FilePrompt prompt;
        if (manager) {
            if (!manager->DoPromptFileName(newName, AFX_IDS_SAVEFILE, FALSE, m_pDocTemplate))
                return FALSE;
        } else {
            prompt.open = false;
            prompt.title = LoadStringText(AFX_IDS_SAVEFILE);
            prompt.fileName = newName;
            std::optional<CString> answer = CCommonDialogService::Instance().PromptFileName(prompt);
            if (!answer)
                return FALSE;
            newName = *answer;
        }
    }
    ClearSaveError();
    if (!OnSaveDocument(newName)) {
        AfxMessageBox(SaveFailedText(newName), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strPathName)); }

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CView ----

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_MESSAGE(WM_INITIALUPDATE, HandleInitialUpdate)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_COMMAND_EX(ID_NEXT_PANE, OnNextPaneCmd)
    ON_COMMAND_EX(ID_PREV_PANE, OnNextPaneCmd)
    ON_UPDATE_COMMAND_UI(ID_NEXT_PANE, OnUpdateNextPaneMenu)
    ON_UPDATE_COMMAND_UI(ID_PREV_PANE, OnUpdateNextPaneMenu)
END_MESSAGE_MAP()

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, p))
            return f;
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView";
    return CWnd::PreCreateWindow(cs);
}

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    auto* context = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this)
        f->SetActiveView(nullptr, FALSE);
    Default();
}

void CView::PostNcDestroy()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd*, UINT, UINT)
{
    auto result = static_cast<int>(Default());  // the frames above activate first
    if (CFrameWnd* f = GetParentFrame())
        f->SetActiveView(this);
    return result;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (bActivate && pActivateView == this && ::IsWindow(m_hWnd))
        SetFocus();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CDocTemplate ----

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    AfxLoadString(nIDResource, m_strDocStrings);
    if (m_menuShared.LoadMenu(nIDResource))
        m_hMenuShared = m_menuShared.m_hMenu;
    m_hAccelTable = LoadAccelerators(nIDResource);
}

CDocTemplate::~CDocTemplate() { CloseAllDocuments(TRUE); }

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    int start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        int nl = m_strDocStrings.Find('\n', start);
        if (nl < 0)
            return FALSE;
        start = nl + 1;
    }
    int end = m_strDocStrings.Find('\n', start);
    rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !rString.IsEmpty();
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    CString path = lpszPathName ? lpszPathName : "";
    for (const auto& doc : m_docList)
        if (!doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0) {
            rpDocMatch = doc.get();
            return yesAlreadyOpen;
        }
    CString exts;
    if (GetDocString(exts, DocStringIndex::filterExt)) {
        CString ext = ExtensionOf(path);
        int pos = 0;
        for (CString one = exts.Tokenize(";", pos); !one.IsEmpty(); one = exts.Tokenize(";", pos)) {
            one.Trim();
            if (one.GetLength() > 0 && one[0] == '*')
                one = one.Mid(1);
            if (!ext.IsEmpty() && one.CompareNoCase(ext) == 0)
                return yesAttemptNative;
        }
    }
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    std::unique_ptr<CObject> object = m_pDocClass->Create();
    auto* doc = DYNAMIC_DOWNCAST(CDocument, object.get());
    if (!doc)
        return nullptr;
    object.release();
    AddDocument(std::unique_ptr<CDocument>(doc));
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    std::unique_ptr<CObject> object = m_pFrameClass->Create();
    auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, object.get());
    if (!frame)
        return nullptr;
    object.release();  // a frame window deletes itself when destroyed
    ui::CreationWatch watch(frame);
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        if (!watch.MadeWindow())
            delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::AddDocument(std::unique_ptr<CDocument> pDoc)
{
    pDoc->m_pDocTemplate = this;
    m_docList.push_back(std::move(pDoc));
}

std::unique_ptr<CDocument> CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    for (auto it = m_docList.begin(); it != m_docList.end(); ++it)
        if (it->get() == pDoc) {
            std::unique_ptr<CDocument> doc = std::move(*it);
            m_docList.erase(it);
            return doc;
        }
    return nullptr;
}

std::vector<CDocument*> CDocTemplate::GetDocuments() const
{
    std::vector<CDocument*> docs;
    for (const auto& d : m_docList)
        docs.push_back(d.get());
    return docs;
}

BOOL CDocTemplate::SaveAllModified()
{
    for (CDocument* d : GetDocuments())
        if (!d->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    for (CDocument* d : GetDocuments())
        d->OnCloseDocument();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    auto isOpen = [this](CDocument* d) {
        return std::any_of(m_docList.begin(), m_docList.end(), [d](const auto& p) { return p.get() == d; });
    };
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
        RemoveDocument(doc);
        return nullptr;
    }
    bool ok = false;
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument() != FALSE;
        if (ok)
            ++m_nUntitledCount;
    } else {
        ok = doc->OnOpenDocument(lpszPathName) != FALSE;
        if (ok)
            doc->SetPathName(lpszPathName);
    }
    if (!ok) {
        frame->DestroyWindow();  // its view goes, and with the last view the document
        if (isOpen(doc))
            RemoveDocument(doc);
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, DocStringIndex::docName))
        name = LoadStringText(AFX_IDS_UNTITLED);
    CString title;
    title.Format("%s%u", name.GetString(), m_nUntitledCount + 1);
    pDocument->SetTitle(title);
}

// ---- recent files ----

CRecentFileList::CRecentFileList(int nSize, LPCSTR section, LPCSTR entryFormat)
    : m_nSize(std::clamp(nSize, 1, 16)), m_section(section), m_entryFormat(entryFormat)
{
}

void CRecentFileList::Add(LPCSTR lpszPathName)
{
    CString path = lpszPathName ? lpszPathName : "";
    if (path.IsEmpty())
        return;
    std::erase_if(m_files, [&](const CString& f) { return f.CompareNoCase(path) == 0; });
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_nSize)
        m_files.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetSize())
        m_files.erase(m_files.begin() + nIndex);
}

namespace {
CString EntryName(const CString& format, int n)
{
    CString entry = format;
    CString number;
    number.Format("%d", n);
    entry.Replace("%d", number);
    return entry;
}
}  // namespace

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 0; i < m_nSize; ++i) {
        CString path = GetProfileString(m_section, EntryName(m_entryFormat, i + 1), "");
        if (!path.IsEmpty())
            m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    for (int i = 0; i < m_nSize; ++i) {
        CString entry = EntryName(m_entryFormat, i + 1);
        WriteProfileString(m_section, entry, i < GetSize() ? static_cast<LPCSTR>(m_files[static_cast<size_t>(i)]) : nullptr);
    }
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) const
{
    CMenu* menu = pCmdUI->m_pMenu;
    if (!menu) {
        pCmdUI->Enable(!m_files.empty());
        return;
    }
    for (int i = 1; i < m_nSize; ++i)
        menu->DeleteMenu(ID_FILE_MRU_FILE1 + static_cast<UINT>(i), MF_BYCOMMAND);
    if (m_files.empty()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        CString text;
        text.Format("&%d %s", static_cast<int>(i + 1), FileTitleOf(m_files[i]).GetString());
        UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        if (i == 0)
            menu->ModifyMenu(ID_FILE_MRU_FILE1, MF_BYCOMMAND | MF_STRING, id, text);
        else
            menu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, id, text);
    }
    pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    pCmdUI->Enable(TRUE);
}

// ---- file prompts ----

CCommonDialogService& CCommonDialogService::Instance()
{
    static CCommonDialogService service;
    return service;
}

std::optional<CString> CCommonDialogService::PromptFileName(const FilePrompt& prompt)
{
    m_prompts.push_back(prompt);
    if (m_presenter)
        return m_presenter(prompt);
    if (m_answers.empty())
        return std::nullopt;
    std::optional<CString> answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void CCommonDialogService::PushFileAnswer(std::optional<CString> path) { m_answers.push_back(std::move(path)); }

void CCommonDialogService::Clear()
{
    m_answers.clear();
    m_prompts.clear();
}

// ---- CDocManager ----

BEGIN_MESSAGE_MAP(CDocManager, CCmdTarget)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CDocManager::CDocManager() { m_recent.ReadList(); }

CDocManager::~CDocManager()
{
    CloseAllDocuments(TRUE);
}

void CDocManager::AddDocTemplate(std::unique_ptr<CDocTemplate> pTemplate) { m_templates.push_back(std::move(pTemplate)); }

size_t CDocManager::GetOpenDocumentCount() const
{
    size_t n = 0;
    for (const auto& t : m_templates)
        n += t->GetDocuments().size();
    return n;
}

void CDocManager::OnFileNew()
{
    // Templates without a file-new name make no new documents of their own; with several left
    // the user picks one.
    std::vector<CDocTemplate*> offered;
    for (const auto& t : m_templates) {
        CString name;
        if (t->GetDocString(name, DocStringIndex::fileNewName) && !name.IsEmpty())
            offered.push_back(t.get());
    }
    if (offered.empty() && !m_templates.empty())
        offered.push_back(m_templates.front().get());
    CDocTemplate* chosen = offered.size() == 1 ? offered.front() : nullptr;
    if (offered.size() > 1)
        chosen = CNewTypeDlg(offered).Choose();
    if (chosen)
        chosen->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen()
{
    CString name;
    if (DoPromptFileName(name, AFX_IDS_OPENFILE, TRUE, nullptr))
        OpenDocumentFile(name);
}

CDocument* CDocManager::OpenDocumentFile(LPCSTR lpszFileName, BOOL)
{
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (const auto& t : m_templates) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(lpszFileName, match);
        if (c > bestMatch) {
            bestMatch = c;
            best = t.get();
            open = match;
        }
    }
    if (bestMatch == CDocTemplate::yesAlreadyOpen && open) {
        // Show the document that is open already.
        if (!open->GetViews().empty())
            if (CFrameWnd* f = open->GetViews().front()->GetParentFrame())
                f->ActivateFrame();
        return open;
    }
    return best ? best->OpenDocumentFile(lpszFileName) : nullptr;
}

BOOL CDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    CCommonDialogService::FilePrompt prompt;
    prompt.open = bOpenFileDialog != FALSE;
    prompt.title = LoadStringText(nIDSTitle);
    prompt.fileName = fileName;
    CDocTemplate* t = pTemplate ? pTemplate : (m_templates.empty() ? nullptr : m_templates.front().get());
    CString filterName;
    CString filterExt;
    if (t && t->GetDocString(filterName, DocStringIndex::filterName) && t->GetDocString(filterExt, DocStringIndex::filterExt))
        prompt.filter = filterName + "|*" + filterExt + "|";
    prompt.filter += LoadStringText(AFX_IDS_ALLFILTER) + "|*.*||";
    std::optional<CString> answer = CCommonDialogService::Instance().PromptFileName(prompt);
    if (!answer)
        return FALSE;
    fileName = *answer;
    return TRUE;
}

BOOL CDocManager::SaveAllModified()
{
    for (const auto& t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    for (const auto& t : m_templates)
        for (CDocument* d : t->GetDocuments())
            d->OnCloseDocument();
    (void)bEndSession;
}

BOOL CDocManager::OnOpenRecentFile(UINT nID)
{
    int index = static_cast<int>(nID - ID_FILE_MRU_FIRST);
    if (index < 0 || index >= m_recent.GetSize())
        return FALSE;
    CString path = m_recent[index];
    if (!OpenDocumentFile(path)) {
        m_recent.Remove(index);
        m_recent.WriteList();
    }
    return TRUE;
}

void CDocManager::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) { m_recent.UpdateMenu(pCmdUI); }
