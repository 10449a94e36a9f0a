// The text style dialogs: the score's styles edited in one modal dialog ("Text style", template
// 208) with a preview, the name of a new style (template 209) and the picker of the text style
// library (template 341). EditScoreTextStyles makes the accepted edit one undoable action.
#pragma once

#include "library/data/TextStyles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <vector>

class COperationTransaction;
class CScore;

// The preview: the text from the top-left corner on white, in the font and colour of a style.
class CTextCtrl : public CStatic {
public:
    void SetStyles(const CETextStyleMgr* styles, int index, const CString& text);
    int GetStyleIndex() const { return m_index; }

    // The preview on a surface of this size.
    void Draw(CDC& dc, int width, int height) const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    const CETextStyleMgr* m_styles = nullptr;
    int m_index = 0;
    CString m_text;
};

// The name of a new style; the text typed stays for the next showing.
class CTextStylesNewDlg : public CDialog {
    DECLARE_DYNAMIC(CTextStylesNewDlg)
public:
    static constexpr UINT IDD = 209;
    static constexpr int kName = 1152;

    explicit CTextStylesNewDlg(CWnd* pParentWnd = nullptr);

    CString m_strName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Picks styles of the library (OK) or removes them from it; removals are put back, at the end of
// the library, when the dialog is cancelled.
class CTextStylesLibDialog : public CDialog {
    DECLARE_DYNAMIC(CTextStylesLibDialog)
public:
    static constexpr UINT IDD = 341;
    static constexpr int kList = 2034;
    static constexpr int kRemove = 2012;

    CTextStylesLibDialog(CETextStyleMgr& library, CWnd* pParentWnd = nullptr);

    // The styles chosen with OK, in library order.
    const CETextStyleMgr& GetChosen() const { return m_chosen; }
    const CETextStyleMgr& GetRemoved() const { return m_removed; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnRemove();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    // Calls visit(index) for each library style, in index order, whose list item is selected; the
    // walk stops at the first style without an item. visit answers the next index to look at.
    template <class Visit> void WalkSelected(Visit visit);

    CETextStyleMgr& m_library;
    CETextStyleMgr m_chosen;
    CETextStyleMgr m_removed;
    CListBox m_list;
};

class CTextStylesDlg : public CDialog {
    DECLARE_DYNAMIC(CTextStylesDlg)
public:
    static constexpr UINT IDD = 208;
    static constexpr int kList = 1120;
    static constexpr int kAdd = 1024;
    static constexpr int kModify = 1025;
    static constexpr int kDelete = 1026;
    static constexpr int kSave = 2012;
    static constexpr int kLoad = 2016;
    static constexpr int kPreview = 1076;
    // The font dialog's flags: screen fonts, effects (underline, strikeout, colour), TrueType only.
    static constexpr DWORD kFontDialogFlags = 0x00000001 | 0x00000100 | 0x00040000;

    // Works on a copy of the styles; OK writes the edit back into them.
    CTextStylesDlg(CETextStyleMgr& styles, const CString& previewText, int currentStyle, CWnd* pParentWnd = nullptr);

    // After OK: the current style's index in the caller's table.
    int GetChosenStyle() const { return m_chosen; }
    // The caller's indexes of the styles there at the start that were deleted, in order.
    const std::vector<int>& GetDeletedStyles() const { return m_deleted; }
    const CETextStyleMgr& GetWorkingStyles() const { return m_working; }
    int GetCurrentStyle() const { return m_current; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelChangeStyle();
    void OnAddStyle();
    void OnModifyStyle();
    void OnDeleteStyle();
    void OnSaveStyle();
    void OnLoadStyles();
    DECLARE_MESSAGE_MAP()

private:
    bool ChooseFont(LOGFONT& font, COLORREF& color);
    void EnableStyleButtons();
    int ListPositionOf(int index) const;
    int AddListItem(int index);

    CETextStyleMgr& m_target;
    CETextStyleMgr m_working;
    // For each working style there at the start, its index in the caller's table.
    std::vector<int> m_indexMap;
    int m_lastInitial = -1;
    std::vector<int> m_deleted;
    int m_current = 0;
    int m_itemCount = 0;
    CString m_previewText;
    int m_chosen = -1;
    CListBox m_list;
    CTextCtrl m_preview;
};

// Runs the text style dialog on a copy of the score's styles with Default current. On OK, as one
// action "Change text styles": the texts of every deleted style go to Default, the score's table
// becomes the edited copy and the selected texts take the chosen style. Answers the chosen style,
// or -1 after Cancel.
int EditScoreTextStyles(CScore& score, COperationTransaction& transaction, CWnd* pParentWnd = nullptr);
