/*
 * Runs the modal settings dialog, whose controls are built at run time from a property tree of
 * pages, groups and items. The windows of all pages are created once when the dialog starts, and
 * changing the page only shows and hides them. Each item carries an edit copy, m_edit, which
 * DoDataExchange moves to and from the item's main control, while value displays are refreshed
 * from it separately. Apply reads the controls, commits the edit copies, saves the tree to the
 * registry and then calls the installed handler. Clicks, spins and sliders find their item through
 * a map from control id to item.
 */
#include "app/dialogs/PropertiesDlg.h"

#include "app/dialogs/SelectPdfPrinterDlg.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One handler for the whole program; while it is null, Apply skips the call.
PropertiesAppliedHandler g_appliedHandler = nullptr;

constexpr BYTE kSwissFamily = 0x20;
// After a command of an item in this id range, SendItemCommand sets the PDF driver choice back to
// its committed value.
constexpr int kFirstInstallerCommandItem = 8339;
constexpr int kLastInstallerCommandItem = 8341;
constexpr double kCentimetresPerInch = 2.54;

// Callers cast an item that passes this test to CPropertyItem_string, so a type letter may be
// added here only if its class derives from that one.
bool IsStringItem(const CPropertyItem& item) { return item.GetType() == 's' || item.GetType() == 'p'; }

// A value label's text: the format with "%d" replaced by the position and "%%" by a percent sign
// (the formats of the schema hold nothing else).
CString FormatSliderValue(const CString& format, int value)
{
    CString text;
    CString number;
    number.Format("%d", value);
    // With value 75, "%d%%" becomes "75%": the first pair adds the number, the second a single
    // percent sign. A "%" at the end or before another character is copied as it stands. The text
    // is scanned by hand, so it never serves as a format string for Format.
    for (int i = 0; i < format.GetLength(); ++i) {
        if (format[i] == '%' && i + 1 < format.GetLength()) {
            if (format[i + 1] == 'd') {
                text += number;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

// True for labels that OnDrawItem paints: filled ones, and value displays of items of type '2'.
// Both the SS_OWNERDRAW style at creation and the repaint in UpdateDisplays depend on this test,
// so the two always agree on which labels are owner-drawn.
bool OwnerDrawnLabel(const CPropertyItem& item, const CPropertyControl& c)
{
    if (c.m_kind != PROPCTRL_LABEL)
        return false;
    return c.m_filled || ((c.m_controlId & PROPERTY_VALUE_DISPLAY_ID_OFFSET) && item.GetType() == '2');
}

}  // namespace

void SetPropertiesAppliedHandler(PropertiesAppliedHandler handler) { g_appliedHandler = handler; }

void InstallPropertiesDialog() { SetPropertiesDialogRunner(&RunPropertiesDialog); }

// The dialog works directly on the caller's tree and keeps plain pointers to it, so the tree must
// outlive the call. The members are set before DoModal because OnInitDialog builds the controls
// from them.
int RunPropertiesDialog(CPropertyTree& tree, CWnd* commandTarget, bool restoreReadsRegistry, int initialPage)
{
    CDialogPropertiesManager dlg(restoreReadsRegistry, initialPage, commandTarget);
    dlg.m_pTree = &tree;
    dlg.m_pCommandTarget = commandTarget;
    dlg.m_pItems = &tree.m_items;
    dlg.m_strCaption = tree.m_title;
    return static_cast<int>(dlg.DoModal());
}

// ---- the units rule ----

void CDPMExceptionalBehavior::Init() { Run(false); }
// Init only records the current selection, whereas this call also converts the calibration text.
void CDPMExceptionalBehavior::OnUnitsChanged() { Run(true); }

// Keeps the zoom calibration text in step with the units combo box. Going from selection 0 to 1
// multiplies by 2.54, so "2.00" becomes "5.08"; going back divides and gives "2.00" again. The
// result is rounded to two decimals. Without a units combo box nothing happens.
void CDPMExceptionalBehavior::Run(bool convert)
{
    auto* units = dynamic_cast<CComboBox*>(m_pDialog->GetDlgItem(PROP_PAGE_UNITS));
    if (!units)
        return;
    const int selection = units->GetCurSel();
    // Choosing the same entry again must not convert a second time.
    if (convert && selection != m_nLastUnits) {
        if (CWnd* calibration = m_pDialog->GetDlgItem(PROP_ZOOM_CALIBRATION)) {
            CString text;
            calibration->GetWindowText(text);
            double value = std::atof(text.GetString());
            if (m_nLastUnits == 0 && selection == 1)
                value *= kCentimetresPerInch;
            else if (m_nLastUnits == 1 && selection == 0)
                value /= kCentimetresPerInch;
            text.Format("%.2lf", value);
            calibration->SetWindowText(text);
        }
    }
    // Recorded even when nothing was converted, so that the next change is measured from the
    // selection really shown.
    m_nLastUnits = selection;
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CDialogPropertiesManager, CDialog)

BEGIN_MESSAGE_MAP(CDialogPropertiesManager, CDialog)
    ON_CONTROL(LBN_SELCHANGE, CDialogPropertiesManager::kPageList, OnPageChange)
    ON_NOTIFY_RANGE(UDN_DELTAPOS, 0, 0xFFFF, OnSpinDelta)
    ON_CONTROL_RANGE(0, 0, 0xFFFF, OnCommandId)
    ON_CONTROL(CBN_SELCHANGE, PROP_PAGE_UNITS, OnUnitsChange)
    ON_WM_PAINT()
    ON_WM_HSCROLL()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CDialogPropertiesManager::CDialogPropertiesManager(bool restoreReadsRegistry, int initialPage, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd), m_bRestoreReadsRegistry(restoreReadsRegistry), m_nInitialPage(initialPage), m_exceptional(this)
{
    // Track gives this font to each control created at run time. A positive lfHeight asks for a
    // cell height of 12, not a character height.
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = kSwissFamily;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", "MS SANS SERIF");
    m_controlFont.CreateFontIndirect(&lf);
}

CDialogPropertiesManager::~CDialogPropertiesManager() { DestroyControls(); }

BOOL CDialogPropertiesManager::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pageList.SubclassDlgItem(kPageList, this);
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    // Without a tree the dialog still opens, but with no generated controls; the other methods
    // test for this too.
    if (!m_pTree)
        return TRUE;
    CreateControls();
    FillPageList();
    auto* list = (m_pageList.GetSafeHwnd() ? const_cast<CListBox*>(&m_pageList) : nullptr);
    if (list) {
        list->SetCurSel(0);
        if (m_nInitialPage > 0) {
            // The initial page is given as the string id of its label, not as a row number. Its
            // text is compared with the list entries, and when none matches, the first page stays
            // selected.
            const CString wanted = LoadStringText(static_cast<UINT>(m_nInitialPage));
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                if (!wanted.IsEmpty() && text == wanted) {
                    list->SetCurSel(i);
                    break;
                }
            }
        }
    }
    ShowPage(GetCurrentPage());
    UpdateDisplays();
    // Items have no windows before CreateControls, and the exchange skips items without windows,
    // so the values can be loaded into the controls only from here on.
    UpdateData(FALSE);
    // Must follow UpdateData: it records the units selection that the exchange has just set.
    // Recorded earlier, a stale selection would make the first change of units convert wrongly.
    m_exceptional.Init();
    return TRUE;
}

// Takes ownership of a window that has already been created. m_windows owns the object, while the
// given list and the returned pointer only refer to it. The window stays hidden until ShowPage
// reveals its page.
CWnd* CDialogPropertiesManager::Track(std::vector<CWnd*>& list, std::unique_ptr<CWnd> window)
{
    CWnd* w = window.get();
    w->SetFont(&m_controlFont, FALSE);
    w->ShowWindow(SW_HIDE);
    list.push_back(w);
    m_windows.push_back(std::move(window));
    return w;
}

void CDialogPropertiesManager::CreateControls()
{
    CRect listRect, titleRect;
    if (CWnd* list = GetDlgItem(kPageList))
        list->GetWindowRect(&listRect);
    if (CWnd* title = GetDlgItem(kTitleBar))
        title->GetWindowRect(&titleRect);
    // Group rectangles in the tree are relative to the page area, which lies right of the page
    // list and below the title bar. With a list 120 wide and a title 30 high, a group at (0, 0)
    // lands at (143, 45).
    const int dx = listRect.Width() + 23;
    const int dy = titleRect.Height() + 15;
    for (auto& [pageIndex, page] : m_pTree->m_pages) {
        for (auto& [number, group] : page->m_groups) {
            CRect box = group->m_rect;
            box.OffsetRect(dx, dy);
            auto groupBox = std::make_unique<CButton>();
            // If the group box cannot be created, its items are skipped as well and take no part
            // in the data exchange.
            if (!groupBox->Create(LoadStringText(group->m_labelId), WS_CHILD | BS_GROUPBOX, box, this, kGroupBoxId))
                continue;
            Track(m_groupBoxes[group.get()], std::move(groupBox));
            // Item rectangles count from a point inside the group box, leaving room for its frame
            // and caption.
            const CPoint origin(box.left + 9, box.top + 20);
            for (auto& [id, item] : group->m_items)
                CreateItemControls(*item, origin);
        }
    }
}

// Creates the windows of one item. A companion window, such as a button or spin beside an edit or
// the value label of a slider, gets the id of its main control plus one; OnCommandId, OnSpinDelta
// and RefreshSliderLabel rely on that offset.
void CDialogPropertiesManager::CreateItemControls(CPropertyItem& item, const CPoint& origin)
{
    std::vector<CWnd*>& list = m_itemWindows[&item];
    for (const auto& control : item.m_controls) {
        const CPropertyControl& c = *control;
        CRect r = c.m_rect;
        r.OffsetRect(origin);
        const UINT id = static_cast<UINT>(c.m_controlId);
        const CString text = c.m_texts.empty() ? CString() : c.m_texts.front();
        // Id 0 and the group box id do not identify a single control, so they stay out of the map.
        // For a repeated id, emplace keeps the first entry.
        if (c.m_controlId != 0 && c.m_controlId != kGroupBoxId)
            m_controlsById.emplace(c.m_controlId, std::make_pair(&item, &c));
        switch (c.m_kind) {
        case PROPCTRL_LABEL: {
            auto w = std::make_unique<CStatic>();
            const DWORD type = OwnerDrawnLabel(item, c) ? SS_OWNERDRAW : SS_LEFT;
            if (w->Create(c.m_filled ? CString() : text, WS_CHILD | WS_TABSTOP | type, r, this, id))
                Track(list, std::move(w));
            break;
        }
        case PROPCTRL_BUTTON:
        case PROPCTRL_CHECKBOX:
        case PROPCTRL_RADIO: {
            DWORD style = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
            if (c.m_kind == PROPCTRL_CHECKBOX)
                style = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
            else if (c.m_kind == PROPCTRL_RADIO)
                style = WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON | (c.m_radioValue == 0 ? WS_GROUP : 0);
            auto w = std::make_unique<CButton>();
            if (w->Create(text, style, r, this, id))
                Track(list, std::move(w));
            break;
        }
        case PROPCTRL_EDIT: {
            auto w = std::make_unique<CEdit>();
            if (!w->Create(WS_CHILD | ES_AUTOHSCROLL, r, this, id))
                break;
            w->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
            CEdit* edit = w.get();
            Track(list, std::move(w));
            if (c.m_variant == PROPEDIT_BUTTON) {
                CRect b = c.m_secondRect;
                b.OffsetRect(origin);
                auto button = std::make_unique<CButton>();
                if (button->Create(text, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, b, this, id + 1))
                    Track(list, std::move(button));
            } else if (c.m_variant == PROPEDIT_SPIN) {
                auto spin = std::make_unique<CSpinButtonCtrl>();
                // A rectangle of no width at the edit's right edge is enough, because
                // UDS_ALIGNRIGHT places the spin against its buddy once SetBuddy is called.
                const CRect at(r.right, r.top, r.right, r.bottom);
                // UDS_SETBUDDYINT is not among the styles, so the spin does not write the number
                // into the edit itself; OnSpinDelta does.
                if (spin->Create(WS_CHILD | WS_BORDER | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, at, this, id + 1)) {
                    spin->SetBuddy(edit);
                    spin->SetRange32(c.m_minimum, c.m_maximum);
                    Track(list, std::move(spin));
                }
            }
            break;
        }
        case PROPCTRL_COMBO: {
            auto w = std::make_unique<CComboBox>();
            const DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS | (c.m_sorted ? CBS_SORT : 0);
            if (!w->Create(style, r, this, id))
                break;
            // Entries are added in the order of the tree; with CBS_SORT the combo box arranges
            // them by text instead.
            for (const CString& entry : c.m_texts)
                w->AddString(entry);
            Track(list, std::move(w));
            break;
        }
        case PROPCTRL_SLIDER: {
            auto w = std::make_unique<CSliderCtrl>();
            if (!w->Create(WS_CHILD | WS_TABSTOP | TBS_NOTICKS, r, this, id))
                break;
            w->SetRange(c.m_minimum, c.m_maximum);
            Track(list, std::move(w));
            if (c.m_variant == PROPSLIDER_VALUE_LABEL) {
                CRect v = c.m_secondRect;
                v.OffsetRect(origin);
                auto label = std::make_unique<CStatic>();
                if (label->Create("", WS_CHILD | WS_TABSTOP | SS_LEFT, v, this, id + 1))
                    Track(list, std::move(label));
            }
            break;
        }
        default:
            break;
        }
    }
}

void CDialogPropertiesManager::FillPageList()
{
    auto* list = (m_pageList.GetSafeHwnd() ? const_cast<CListBox*>(&m_pageList) : nullptr);
    if (!list)
        return;
    // InsertString places the row exactly where asked, even in a sorted list box, where AddString
    // would not. Row n must stay the nth page of the map, since PageAt counts that way.
    for (auto& [index, page] : m_pTree->m_pages)
        list->InsertString(list->GetCount(), LoadStringText(page->m_labelId));
}

// The index is a row of the page list, not a key of the map: with keys 1, 4 and 7, row 1 is the
// page under key 4. A negative or too large index gives null.
CPropertySchemaPage* CDialogPropertiesManager::PageAt(int index) const
{
    if (!m_pTree || index < 0)
        return nullptr;
    int i = 0;
    for (auto& [pageIndex, page] : m_pTree->m_pages)
        if (i++ == index)
            return page.get();
    return nullptr;
}

// Answers -1 when there is no list or no selection; ShowPage then finds no page and hides all of
// them.
int CDialogPropertiesManager::GetCurrentPage() const
{
    auto* list = (m_pageList.GetSafeHwnd() ? const_cast<CListBox*>(&m_pageList) : nullptr);
    return list ? list->GetCurSel() : -1;
}

void CDialogPropertiesManager::ShowPage(int index)
{
    if (!m_pTree)
        return;
    const CPropertySchemaPage* shown = PageAt(index);
    // Visits the hidden pages too, so the result does not depend on which page was shown before.
    for (auto& [pageIndex, page] : m_pTree->m_pages) {
        const int show = page.get() == shown ? SW_SHOW : SW_HIDE;
        for (auto& [number, group] : page->m_groups) {
            for (CWnd* box : GroupBoxesOf(group.get()))
                box->ShowWindow(show);
            for (auto& [id, item] : group->m_items)
                for (CWnd* w : WindowsOf(item))
                    w->ShowWindow(show);
        }
    }
}

// An item without windows gets a shared empty list, so callers can loop without a test. The
// reference and its pointers hold only until DestroyControls.
const std::vector<CWnd*>& CDialogPropertiesManager::WindowsOf(const CPropertyItem* item) const
{
    static const std::vector<CWnd*> none;
    auto it = m_itemWindows.find(item);
    return it == m_itemWindows.end() ? none : it->second;
}

const std::vector<CWnd*>& CDialogPropertiesManager::GroupBoxesOf(const CPropertySchemaGroup* group) const
{
    static const std::vector<CWnd*> none;
    auto it = m_groupBoxes.find(group);
    return it == m_groupBoxes.end() ? none : it->second;
}

// Finds the item and, if asked, the control description behind an id. On failure the output
// parameter is left untouched, so callers set it to null first.
CPropertyItem* CDialogPropertiesManager::ItemOfControl(int id, const CPropertyControl** control) const
{
    auto it = m_controlsById.find(id);
    if (it == m_controlsById.end())
        return nullptr;
    if (control)
        *control = it->second.second;
    return const_cast<CPropertyItem*>(it->second.first);
}

void CDialogPropertiesManager::DestroyControls()
{
    // Windows may already have gone with the dialog, hence the handle test. Those remaining are
    // destroyed before their objects are freed, and the maps of plain pointers are emptied along
    // with them.
    for (auto& w : m_windows)
        if (w->GetSafeHwnd())
            w->DestroyWindow();
    m_windows.clear();
    m_itemWindows.clear();
    m_groupBoxes.clear();
    m_controlsById.clear();
}

// ---- value displays and painting ----

void CDialogPropertiesManager::UpdateDisplays()
{
    if (!m_pTree)
        return;
    for (const auto& [id, item] : m_pTree->m_items) {
        for (const auto& c : item->m_controls) {
            // Value displays are marked by a bit in their control id; other controls get their
            // content through DoDataExchange.
            if (!(c->m_controlId & PROPERTY_VALUE_DISPLAY_ID_OFFSET) || c->m_controlId == kGroupBoxId)
                continue;
            CWnd* w = nullptr;
            for (CWnd* candidate : WindowsOf(item.get()))
                if (candidate->GetDlgCtrlID() == c->m_controlId)
                    w = candidate;
            if (!w)
                continue;
            if (c->m_kind == PROPCTRL_LABEL && !c->m_filled && IsStringItem(*item)) {
                // Shows the edit copy, so a choice that has not been applied yet is already
                // visible.
                const CString& text = static_cast<const CPropertyItem_string&>(*item).m_edit;
                CString shown;
                w->GetWindowText(shown);
                // This also runs from OnPaint, so unchanged text is not set again and causes no
                // needless repaint.
                if (shown != text)
                    w->SetWindowText(text);
            } else if (OwnerDrawnLabel(*item, *c)) {
                w->Invalidate();
            }
        }
    }
}

void CDialogPropertiesManager::OnPaint()
{
    // The paint DC has to exist even though nothing is drawn with it: it validates the update
    // region, without which Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    UpdateDisplays();
    if (CWnd* title = GetDlgItem(kTitleBar))
        title->Invalidate();
}

// Paints the title bar with the name of the selected page, and the owner-drawn labels: a filled
// label in its fixed colour, a colour item as a framed swatch of its edit copy. Ids that belong to
// no item are ignored.
void CDialogPropertiesManager::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect r(lpDrawItemStruct->rcItem);
    CBrush black(RGB(0, 0, 0));
    if (nIDCtl == kTitleBar) {
        dc->FillSolidRect(&r, kTitleColour);
        dc->FrameRect(&r, &black);
        CString name;
        auto* list = (m_pageList.GetSafeHwnd() ? const_cast<CListBox*>(&m_pageList) : nullptr);
        if (list && list->GetCurSel() >= 0)
            list->GetText(list->GetCurSel(), name);
        CFont* old = dc->SelectObject(GetFont() ? GetFont() : &m_controlFont);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->SetBkColor(kTitleColour);
        dc->TextOut(r.left + 9, r.top + 8, name);
        // The device context is only lent for this message, so its former font goes back before
        // returning.
        dc->SelectObject(old);
        return;
    }
    const CPropertyControl* c = nullptr;
    CPropertyItem* item = ItemOfControl(nIDCtl, &c);
    if (!item || !c)
        return;
    if (c->m_filled) {
        dc->FillSolidRect(&r, c->m_fillColour);
    } else if (item->GetType() == '2') {
        dc->FillSolidRect(&r, static_cast<COLORREF>(static_cast<CPropertyItem_dword&>(*item).m_edit));
        dc->FrameRect(&r, &black);
    }
}

// ---- data exchange ----

void CDialogPropertiesManager::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    if (!m_pTree)
        return;
    // One pass serves both directions: true reads the controls into the edit copies, false loads
    // the controls from them. The committed values are not touched here.
    const bool save = pDX->m_bSaveAndValidate != FALSE;
    for (auto& [id, itemPtr] : m_pTree->m_items) {
        CPropertyItem& item = *itemPtr;
        if (item.m_mainControlKind == 0)
            continue;
        // The main control is the window that carries the item's own id; companion windows differ
        // by their id.
        CWnd* main = nullptr;
        for (CWnd* w : WindowsOf(&item))
            if (w->GetDlgCtrlID() == id)
                main = w;
        if (!main)
            continue;
        const char type = item.GetType();
        const bool intLike = type == 'b' || type == 'i';
        // Stays null for double, string and command items, so each branch below tests the type
        // before using it.
        int* editInt = nullptr;
        if (type == 'b')
            editInt = &static_cast<CPropertyItem_bool&>(item).m_edit;
        else if (type == 'i' || type == '2')
            editInt = &static_cast<CPropertyItem_int&>(item).m_edit;
        switch (item.m_mainControlKind) {
        case PROPCTRL_CHECKBOX:
            if (intLike)
                DDX_Check(pDX, id, *editInt);
            break;
        case PROPCTRL_RADIO:
            if (intLike)
                DDX_Radio(pDX, id, *editInt);
            break;
        case PROPCTRL_EDIT:
            if (type == 'd') {
                DDX_Text(pDX, id, static_cast<CPropertyItem_double&>(item).m_edit);
            } else if (type == 'i') {
                DDX_Text(pDX, id, *editInt);
                // OnSpinDelta starts from the position the spin reports, so a loaded value must
                // reach the spin as well as the edit text.
                if (!save) {
                    for (CWnd* w : WindowsOf(&item))
                        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(w); spin && spin->GetDlgCtrlID() == id + 1 && spin->GetPos32() != *editInt)
                            spin->SetPos32(*editInt);
                }
            } else if (IsStringItem(item)) {
                DDX_Text(pDX, id, static_cast<CPropertyItem_string&>(item).m_edit);
            }
            break;
        case PROPCTRL_COMBO: {
            auto* combo = dynamic_cast<CComboBox*>(main);
            if (!combo)
                break;
            // An int item stores the position of the entry in the list, whereas a string item
            // stores its text.
            if (type == 'i') {
                if (save)
                    *editInt = combo->GetCurSel();
                else
                    combo->SetCurSel(*editInt);
            } else if (IsStringItem(item)) {
                CString& edit = static_cast<CPropertyItem_string&>(item).m_edit;
                if (save) {
                    // With nothing selected the earlier string is kept. A stored string that is
                    // missing from the list shows as no selection when loaded, and so survives a
                    // later save unless the user picks an entry.
                    if (combo->GetCurSel() >= 0)
                        combo->GetLBText(combo->GetCurSel(), edit);
                } else {
                    int found = -1;
                    for (int i = 0; i < combo->GetCount() && found < 0; ++i) {
                        CString entry;
                        combo->GetLBText(i, entry);
                        if (entry == edit)
                            found = i;
                    }
                    combo->SetCurSel(found);
                }
            }
            break;
        }
        case PROPCTRL_SLIDER:
            if (type == 'i') {
                DDX_Slider(pDX, id, *editInt);
                // Setting the slider from code does not go through OnHScroll, so the value label
                // is refreshed here.
                if (!save) {
                    const CPropertyControl* c = nullptr;
                    if (ItemOfControl(id, &c) == &item && c)
                        RefreshSliderLabel(item, *c);
                }
            }
            break;
        default:
            break;
        }
    }
}

// Rewrites the label beside a slider from the slider's present position. The control's first text
// is the format; without one, or without a label variant, nothing happens.
void CDialogPropertiesManager::RefreshSliderLabel(const CPropertyItem& item, const CPropertyControl& control)
{
    if (control.m_variant != PROPSLIDER_VALUE_LABEL || control.m_texts.empty())
        return;
    CSliderCtrl* slider = nullptr;
    CWnd* label = nullptr;
    for (CWnd* w : WindowsOf(&item)) {
        if (w->GetDlgCtrlID() == control.m_controlId)
            slider = dynamic_cast<CSliderCtrl*>(w);
        else if (w->GetDlgCtrlID() == control.m_controlId + 1)
            label = w;
    }
    if (slider && label)
        label->SetWindowText(FormatSliderValue(control.m_texts.front(), slider->GetPos()));
}

// ---- commands ----

void CDialogPropertiesManager::OnOK()
{
    // When the exchange rejects an entry, Apply returns false and the dialog stays open.
    if (Apply())
        EndDialog(IDOK);
}

void CDialogPropertiesManager::OnCancel() { EndDialog(IDCANCEL); }

bool CDialogPropertiesManager::Apply()
{
    if (!m_pTree)
        return true;
    UpdateDisplays();
    // Nothing is committed or saved unless the whole exchange succeeds.
    if (!UpdateData(TRUE))
        return false;
    // Has to be asked before the commit, after which the edit copies no longer differ from the
    // values.
    const bool changed = m_pTree->HasEditChanges();
    m_pTree->CommitOrRevertAll(true);
    m_pTree->SaveAllToRegistry();
    // Called on each successful apply, with the flag telling whether something changed; by then
    // the tree is committed and saved.
    if (g_appliedHandler)
        g_appliedHandler(*m_pTree, changed);
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->Invalidate();
    return true;
}

// Needs a tree; OnCommandId tests for one before calling.
void CDialogPropertiesManager::RestoreDefault()
{
    m_pTree->RestoreDefaults();
    // The registry is read after the defaults are set, so that what it supplies replaces them.
    if (m_bRestoreReadsRegistry)
        m_pTree->LoadAllFromRegistry(true);
    UpdateDisplays();
    UpdateDisplays();
    UpdateData(FALSE);
    Invalidate();
}

// The message map sends notification code 0, which is BN_CLICKED, here for the whole id range, so
// the dialog's own buttons have to be sorted out from the generated controls by hand.
void CDialogPropertiesManager::OnCommandId(UINT nID)
{
    const int id = static_cast<int>(nID);
    switch (id) {
    case IDOK: OnOK(); return;
    case IDCANCEL: OnCancel(); return;
    case kApply: Apply(); return;
    case kRestoreDefault:
        if (m_pTree)
            RestoreDefault();
        return;
    default: break;
    }
    if (!m_pTree)
        return;
    const CPropertyControl* c = nullptr;
    // Only a push button that carries the item's own id triggers the item's action.
    if (CPropertyItem* item = ItemOfControl(id, &c); item && c && c->m_kind == PROPCTRL_BUTTON && item->GetId() == id)
        PushButtonClicked(*item);
    // The action may have run another dialog or sent a command that closed this one, so the window
    // is tested before it is touched again.
    if (!GetSafeHwnd())
        return;
    // The second lookup covers companion windows, whose id is one above that of their item.
    if (m_pTree->FindItem(id) || m_pTree->FindItem(id - 1)) {
        UpdateDisplays();
        Invalidate();
    }
}

// Acts by item type: a colour item opens the colour picker, the PDF printer item opens the printer
// selection, and a command item sends its command. The first two change only edit copies, which
// Apply commits later.
void CDialogPropertiesManager::PushButtonClicked(CPropertyItem& item)
{
    if (item.GetType() == '2') {
        auto& colour = static_cast<CPropertyItem_dword&>(item);
        CColorDialog dlg(static_cast<COLORREF>(colour.m_edit), CC_RGBINIT | CC_FULLOPEN, this);
        if (dlg.DoModal() == IDOK)
            colour.m_edit = static_cast<int>(dlg.GetColor());
    } else if (IsStringItem(item) && item.GetId() == PROP_PDF_OTHER_PRINTER) {
        CSelectPDFPrinterDlg dlg(this);
        dlg.m_strPrinterName = static_cast<CPropertyItem_string&>(item).m_edit;
        if (dlg.DoModal() == IDOK && !dlg.m_strPrinterName.IsEmpty()) {
            static_cast<CPropertyItem_string&>(item).m_edit = dlg.m_strPrinterName;
            // Picking a printer by name also switches the driver choice to 4, kPdfDriverOther, the
            // one setting under which CreatePdfExportDC uses that name.
            if (CPropertyItem* driver = m_pTree->FindItem(PROP_PDF_DRIVER, 'i'))
                static_cast<CPropertyItem_int*>(driver)->m_edit = 4;
            UpdateData(FALSE);
        }
    } else if (item.GetType() == 'c') {
        SendItemCommand(item);
    }
}

// Reads the controls first, so that the later reload does not discard what the user has entered;
// if that fails, the command is not sent. Without a command target the main window receives it.
void CDialogPropertiesManager::SendItemCommand(CPropertyItem& item)
{
    if (!UpdateData(TRUE))
        return;
    CWnd* target = m_pCommandTarget ? m_pCommandTarget : AfxGetMainWnd();
    if (target && target->GetSafeHwnd())
        target->SendMessage(WM_COMMAND, static_cast<CPropertyItem_command&>(item).m_command);
    // SendMessage returns only after the command has been handled, and its handler may have closed
    // this dialog.
    if (!GetSafeHwnd())
        return;
    if (item.GetId() >= kFirstInstallerCommandItem && item.GetId() <= kLastInstallerCommandItem) {
        if (CPropertyItem* driver = m_pTree->FindItem(PROP_PDF_DRIVER, 'i')) {
            auto* d = static_cast<CPropertyItem_int*>(driver);
            // Reads the committed value after the command has run, so a driver set by the
            // command's handler would show up here, while an unapplied choice is dropped.
            d->m_edit = d->m_value;
        }
        UpdateData(FALSE);
        ShowPage(GetCurrentPage());
    }
}

void CDialogPropertiesManager::OnPageChange()
{
    ShowPage(GetCurrentPage());
    // Repainting the dialog makes OnPaint invalidate the title bar, which then draws the new
    // page's name.
    Invalidate();
}

void CDialogPropertiesManager::OnUnitsChange() { m_exceptional.OnUnitsChanged(); }

void CDialogPropertiesManager::OnSpinDelta(UINT id, NMHDR* pNotify, LRESULT* pResult)
{
    *pResult = 0;
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(id)));
    // The handler is mapped for the whole id range, so notifications from other kinds of control
    // end here.
    if (!spin)
        return;
    const auto* change = reinterpret_cast<NMUPDOWN*>(pNotify);
    int lower = 0, upper = 0;
    spin->GetRange32(lower, upper);
    // The notification arrives before the spin moves, so the new position is worked out and
    // clamped here: in a range of 0 to 10, position 10 with a step of 1 stays 10. Taking min and
    // max first allows for a range given in reverse, which std::clamp does not accept.
    const int position = std::clamp(change->iPos + change->iDelta, std::min(lower, upper), std::max(lower, upper));
    CString text;
    text.Format("%d", position);
    if (CWnd* buddy = GetDlgItem(static_cast<int>(id) - 1))
        buddy->SetWindowText(text);
    // Passes on the id of the edit, so the displays are refreshed as after a click on the item.
    OnCommandId(id - 1);
}

void CDialogPropertiesManager::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    // For a slider the framework hands over the slider window through the CScrollBar pointer, so
    // it is used only as a plain CWnd. The pointer is null when the dialog's own scroll bar sent
    // the message.
    auto* w = reinterpret_cast<CWnd*>(pScrollBar);
    if (w) {
        const CPropertyControl* c = nullptr;
        const CPropertyItem* item = ItemOfControl(w->GetDlgCtrlID(), &c);
        if (item && c && c->m_kind == PROPCTRL_SLIDER && c->m_variant == PROPSLIDER_VALUE_LABEL && !c->m_texts.empty()) {
            RefreshSliderLabel(*item, *c);
            return;
        }
    }
    // Sliders without a value label and other senders keep the standard handling.
    Default();
}
