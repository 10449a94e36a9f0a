// Documents and views: CDocument (the data, its modified flag, its title and path), CView (a
// window showing a document), CDocTemplate / CMultiDocTemplate (which classes make a document, its
// frame and its view, the menu and accelerators of its frames, the document string), and
// CDocManager (the templates, the file commands, the recent-file list in the profile).
//
// Ownership: a template owns its open documents; the application's document manager owns the
// templates. Frames and views are windows that delete themselves when destroyed (PostNcDestroy);
// a document keeps plain pointers to its views and is closed by the framework when asked.
#pragma once

#include "platform/ui/Menu.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Commands id..idLast to BOOL fn(UINT id); FALSE lets the command go on.
#ifndef ON_COMMAND_EX_RANGE
#define ON_COMMAND_EX_RANGE(id, idLast, fn) \
    KANTOREL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, return p_->fn(c_.nID) != FALSE;)
#endif

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CMultiDocTemplate;
class CPrintInfo;

// What a new frame is to make: its view class, the document it shows, the template.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// "The document PATH could not be saved.", followed on a line of its own by the system's reason for
// the failed step of the save, when it gave one (see LastSaveError).
CString SaveFailedText(const CString& path);

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path, the title (the file name) and, with bAddToMRU, the recent-file list.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Views.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }
    // The frames showing the document, in the order of their views.
    std::vector<CFrameWnd*> GetFrames() const;
    // After a view was removed: with no view left an auto-deleting document closes (this is gone
    // then), else the frames are renumbered.
    virtual void OnChangedViewList();
    // Calls OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    // Numbers the frames of the document (":1", ":2" when there are several) and retitles them.
    virtual void UpdateFrameCounts();

    // The life of a document. The defaults clear the contents and the modified flag; a document
    // that reads or writes a file overrides OnOpenDocument and OnSaveDocument.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    // Destroys the frames of the document, then the document.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}

    // Asks "save the changes?" when modified: Yes saves (FALSE when that fails), No goes on,
    // Cancel answers FALSE.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Save under the path, or (no path, or bReplace) ask for one first.
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The framework's commands of a document.
    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    // The template's; set when it adds the document.
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bAutoDelete = TRUE;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
    bool m_bClosing = false;
    DECLARE_MESSAGE_MAP()
};

// Sent to a view made after its frame's first update (a splitter's new pane): OnInitialUpdate.
constexpr UINT WM_INITIALUPDATE = 0x0364;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

    // Printing (PrintFlow.cpp). The print command runs, in order: OnPreparePrinting (the default
    // calls DoPreparePrinting), OnBeginPrinting, then for each page OnPrepareDC and OnPrint
    // between StartPage and EndPage, then OnEndPrinting. The print preview draws its pages
    // through the same OnPrepareDC and OnPrint.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    // The printer DC of the job: from the print dialog, or with the default settings and no
    // dialog when pInfo->m_bDirect or m_bPreview is set. FALSE when cancelled or without a printer.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Before painting and before each printed page; with an unknown page count only page 1 prints.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // One page; the default draws OnDraw.
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // A print job with (FALSE) or without (TRUE) the print dialog; TRUE when every page was
    // printed and the job completed. A failed job shows a message; a cancelled one shows nothing.
    // Neither leaves a file.
    BOOL PrintJob(BOOL bDirect);
    // The commands ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and ID_FILE_PRINT_PREVIEW; views map them.
    void OnFilePrint() { PrintJob(FALSE); }
    void OnFilePrintDirect() { PrintJob(TRUE); }
    void OnFilePrintPreview();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    // In a splitter's pane, the splitter's bar of the pane's column or row (Splitter.cpp).
    CScrollBar* GetScrollBarCtrl(int nBar) const override;

protected:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnPaint();
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    // ID_NEXT_PANE and ID_PREV_PANE in a splitter's pane (Splitter.cpp).
    BOOL OnNextPaneCmd(UINT nID);
    void OnUpdateNextPaneMenu(CCmdUI* pCmdUI);
    LRESULT HandleInitialUpdate(WPARAM, LPARAM)
    {
        OnInitialUpdate();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The parts of a document string, separated by '\n'.
enum class DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };
    using DocStringIndex = ::DocStringIndex;

    // nIDResource names the document string (string table) and the menu and accelerators of the
    // template's frames (resource set).
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    // One '\n' field of the document string; FALSE (and empty) when missing.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
    // Sets the document string itself (instead of loading it by id).
    void SetDocString(const CString& docString) { m_strDocStrings = docString; }
    // How well a path suits the template: already open (that document in rpDocMatch), extension
    // match, or a foreign guess.
    virtual Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch);

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    // A new untitled document (null path) or the document of a file, in a new frame.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    virtual void AddDocument(std::unique_ptr<CDocument> pDoc);
    // Gives up the document (the caller owns it then).
    virtual std::unique_ptr<CDocument> RemoveDocument(CDocument* pDoc);
    std::vector<CDocument*> GetDocuments() const;
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);

    UINT GetResourceID() const { return m_nIDResource; }
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;

protected:
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
    CMenu m_menuShared;
    std::vector<std::unique_ptr<CDocument>> m_docList;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    // "<docName><n>", n counting the untitled documents the template made ("Score1", "Score2").
    void SetDefaultTitle(CDocument* pDocument) override;
    UINT m_nUntitledCount = 0;
};

// Recent files, kept in the profile section "Recent File List" as "File1", "File2", ...
class CRecentFileList {
public:
    explicit CRecentFileList(int nSize = 4, LPCSTR section = "Recent File List", LPCSTR entryFormat = "File%d");
    // Puts the path first (once; the oldest falls off).
    void Add(LPCSTR lpszPathName);
    void Remove(int nIndex);
    int GetSize() const { return static_cast<int>(m_files.size()); }
    const CString& operator[](int nIndex) const { return m_files[static_cast<size_t>(nIndex)]; }
    void ReadList();
    void WriteList() const;
    // Shows the files as the items ID_FILE_MRU_FILE1.. of a menu, in place of the first one.
    void UpdateMenu(CCmdUI* pCmdUI) const;

private:
    int m_nSize;
    CString m_section;
    CString m_entryFormat;
    std::vector<CString> m_files;
};

// The file prompts of the common dialogs. Without a display the prompts answer from a scripted
// queue (tests push paths, or nothing for Cancel); every prompt is recorded.
class CCommonDialogService {
public:
    struct FilePrompt {
        bool open = true;
        CString title;
        CString fileName;  // the name offered
        CString filter;
        DWORD filterIndex = 0;  // the filter shown first (from 1; 0: the first)
        CString initialFolder;  // the folder shown first; empty: the usual one
    };
    using Presenter = std::function<std::optional<CString>(const FilePrompt&)>;

    static CCommonDialogService& Instance();
    // The chosen path, or nothing when the user cancels (and when no answer is scripted).
    std::optional<CString> PromptFileName(const FilePrompt& prompt);
    void PushFileAnswer(std::optional<CString> path);
    void Clear();
    const std::vector<FilePrompt>& Prompts() const { return m_prompts; }
    void SetPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

private:
    std::deque<std::optional<CString>> m_answers;
    std::vector<FilePrompt> m_prompts;
    Presenter m_presenter;
};

// The templates of the application and the framework's file commands.
class CDocManager : public CCmdTarget {
public:
    CDocManager();
    ~CDocManager() override;

    void AddDocTemplate(std::unique_ptr<CDocTemplate> pTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& GetTemplates() const { return m_templates; }
    size_t GetOpenDocumentCount() const;

    // New: with one template, a new document of it; with several, of the one the user picks.
    void OnFileNew();
    // Open: asks for a path, then opens it.
    void OnFileOpen();
    // The document of the path: the open one activated, or a new one from the best template.
    CDocument* OpenDocumentFile(LPCSTR lpszFileName, BOOL bAddToMRU = TRUE);
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);

    CRecentFileList& RecentFiles() { return m_recent; }

    // The recent-file commands.
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    CRecentFileList m_recent;
    DECLARE_MESSAGE_MAP()
};

// The application's document manager (made with the first template); null before.
CDocManager* AfxGetDocManager();
void AfxSetDocManager(std::unique_ptr<CDocManager> manager);
// The recent-file list of the application, for SetPathName and the MRU commands.
void AfxAddToRecentFileList(LPCSTR lpszPathName);
