/*
 * Implements three owner-drawn pickers: a colour drop-down, a colour list box and a drop-down of
 * MIDI controllers with velocity and tempo on top. None of them lets the window keep strings. The
 * colour pickers hand it pointers to heap entries they own, which the shared draw and measure
 * helpers cast back, so an entry must outlive its list item. The controller chooser stores plain
 * number codes instead and loads the matching text from the string resources when an item is
 * drawn.
 */
#include "midi/views/MidiPickers.h"

#include "platform/gdi/GdiObjects.h"
#include "view/ScrollZoomView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CColorCombo, CComboBox)
IMPLEMENT_DYNAMIC(CColorListBox, CListBox)
IMPLEMENT_DYNAMIC(CGrCtControllerCmb, CComboBox)

namespace {

// Font request values of the choosers' own fonts.
constexpr BYTE kOutCharacterPrecision = 2;
constexpr BYTE kClipCharacterPrecision = 1;
constexpr BYTE kProofQuality = 2;
constexpr LONG kLightWeight = 300;
// The controller texts are strings 33000 + controller; velocity and tempo have their own.
constexpr UINT kControllerTextBase = 33000;
// These two ids follow straight after the controller texts, whose last one is 33000 + 127 = 33127.
constexpr UINT kVelocityText = 33128;
constexpr UINT kTempoText = 33129;

// A positive height asks for the whole character cell, not just the glyphs, so passing a row's
// height gives text that fits the row.
LOGFONT ArialOfHeight(int height, LONG weight, BYTE charSet, BYTE outPrecision, BYTE clipPrecision)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = kProofQuality;
    std::strcpy(lf.lfFaceName, "Arial");
    return lf;
}

// Draws one colour entry as both colour controls do: background, swatch, text.
void DrawColorEntry(const DRAWITEMSTRUCT& dis, const SColorEntry& entry, bool highlighted, bool ownFont, CFont* controlFont)
{
    CDC* dc = CDC::FromHandle(dis.hDC);
    if (!dc)
        return;
    const COLORREF back = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    CRect item(dis.rcItem);

    CBrush backBrush(back);
    // Kept so that the swatch can be outlined with the DC's own pen after the background was
    // filled without one.
    CPen* previousPen = dc->GetCurrentPen();
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    CBrush* oldBrush = dc->SelectObject(&backBrush);
    // A rectangle drawn without a pen leaves its right and bottom edges: one pixel more covers the item.
    dc->Rectangle(item.left, item.top, item.right + 1, item.bottom + 1);

    CRect swatch = item;
    // The swatch is a square inset by 2 pixels: in an item 100 wide and 16 high it runs from 2 to
    // 14 both ways, and the text starts at 15.
    swatch.DeflateRect(2, 2);
    swatch.right = swatch.left + swatch.Height();
    CBrush swatchBrush(entry.colour);
    // The returned brush is dropped on purpose: oldBrush already holds the one to restore at the
    // end.
    dc->SelectObject(&swatchBrush);
    if (previousPen)
        dc->SelectObject(previousPen);
    dc->Rectangle(&swatch);

    CRect text(swatch.right + 1, item.top, item.right, item.bottom);
    CFont ownTextFont;
    CFont* oldFont = nullptr;
    // The entry's own font is as high as the row; otherwise the control's font is used, and
    // without either the DC keeps the font it came with.
    if (ownFont) {
        const LOGFONT lf = ArialOfHeight(text.Height(), FW_NORMAL, ANSI_CHARSET, 0, 0);
        ownTextFont.CreateFontIndirect(&lf);
        oldFont = dc->SelectObject(&ownTextFont);
    } else if (controlFont) {
        oldFont = dc->SelectObject(controlFont);
    }
    const COLORREF oldText = dc->SetTextColor(fore);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(entry.text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);

    // The brushes and the font are locals that are deleted on return, so the DC must have its
    // former objects back before then.
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    if (oldPen)
        dc->SelectObject(oldPen);
}

// The entry's size in the control's font: its height the font's character height, its width the
// text's width plus the swatch (the height) and 3 pixels.
void MeasureColorEntry(CWnd& control, MEASUREITEMSTRUCT& mis, const SColorEntry* entry)
{
    // Without a font the sizes stay as they arrived in the structure.
    CFont* font = control.GetFont();
    if (!font)
        return;
    LOGFONT lf{};
    font->GetLogFont(&lf);
    // A LOGFONT height is negative when it means character height and positive for cell height;
    // the sign is dropped. With -13 and a text 40 pixels wide the item becomes 13 high and 40 + 13
    // + 3 = 56 wide.
    const int height = std::abs(static_cast<int>(lf.lfHeight));
    mis.itemHeight = static_cast<UINT>(height);
    if (!entry)
        return;
    CClientDC dc(&control);
    CFont* old = dc.SelectObject(font);
    const CSize extent = entry->text.IsEmpty() ? CSize(0, 0) : dc.GetTextExtent(entry->text);
    dc.SelectObject(old);
    mis.itemWidth = static_cast<UINT>(extent.cx + height + 3);
}

const SColorEntry* EntryOf(const DRAWITEMSTRUCT& dis)
{
    // An item id of -1 means there is no item, as in a closed box without a selection, so its data
    // must not be read as an entry.
    if (static_cast<int>(dis.itemID) < 0)
        return nullptr;
    return reinterpret_cast<const SColorEntry*>(dis.itemData);
}

// Either flag is enough, so a focused row that is not selected counts as highlighted too.
bool IsHighlightedState(UINT state) { return (state & (ODS_SELECTED | ODS_FOCUS)) != 0; }

}  // namespace

// ---- CColorCombo ----

namespace {

// Adds an entry to an owner-drawn list without strings: the item's data points at the entry,
// which the list keeps.
template <class List>
int AddColorEntry(List& list, std::vector<std::unique_ptr<SColorEntry>>& entries, COLORREF colour, const CString& text)
{
    // Allocated singly so that its address stays the same while the vector grows; the list holds
    // that address.
    auto entry = std::make_unique<SColorEntry>();
    entry->colour = colour;
    entry->text = text;
    const int index = list.AddString(reinterpret_cast<LPCSTR>(entry.get()));
    // A negative index is the control's error code; the entry is then freed on return and nothing
    // is stored.
    if (index < 0)
        return index;
    list.SetItemData(index, reinterpret_cast<DWORD_PTR>(entry.get()));
    entries.push_back(std::move(entry));
    return index;
}

}  // namespace

CColorCombo::CColorCombo() = default;
CColorCombo::~CColorCombo() = default;

BOOL CColorCombo::PreCreateWindow(CREATESTRUCT& cs)
{
    // With CBS_HASSTRINGS the control would copy the entry pointer as text. The low two bits are
    // the combo type, cleared before the drop-down list type is set. A control subclassed from a
    // dialog template does not pass through here and needs these styles in the template.
    cs.style &= ~(CBS_HASSTRINGS | CBS_OWNERDRAWVARIABLE | 3u);
    cs.style |= CBS_OWNERDRAWFIXED | CBS_DROPDOWNLIST;
    return CComboBox::PreCreateWindow(cs);
}

int CColorCombo::AddColorItem(COLORREF colour, const CString& text) { return AddColorEntry(*this, m_entries, colour, text); }

void CColorCombo::ResetEntries()
{
    // The items go first, because they point into the entries freed next.
    if (GetSafeHwnd())
        ResetContent();
    m_entries.clear();
}

int CColorCombo::GetFrameHeight() const
{
    CRect client;
    GetClientRect(&client);
    // Item -1 is the closed field, so a client height of 24 with a field of 18 gives 6.
    return client.Height() - GetItemHeight(-1);
}

void CColorCombo::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const SColorEntry* entry = dis ? EntryOf(*dis) : nullptr;
    if (!entry)
        return;
    // The closed box shows its entry in the window colours.
    const bool highlighted = IsHighlightedState(dis->itemState) && GetDroppedState();
    DrawColorEntry(*dis, *entry, highlighted, m_textFont, GetFont());
}

void CColorCombo::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis)
        MeasureColorEntry(*this, *mis, reinterpret_cast<const SColorEntry*>(mis->itemData));
}

// ---- CColorListBox ----

BEGIN_MESSAGE_MAP(CColorListBox, CListBox)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorListBox::CColorListBox() = default;
CColorListBox::~CColorListBox() = default;

BOOL CColorListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~(LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE);
    cs.style |= LBS_OWNERDRAWFIXED;
    return CListBox::PreCreateWindow(cs);
}

int CColorListBox::AddColorItem(COLORREF colour, const CString& text) { return AddColorEntry(*this, m_entries, colour, text); }

void CColorListBox::OnDestroy()
{
    // The entries go with the window rather than with the C++ object, so a window made later from
    // the same object starts with no old ones.
    m_entries.clear();
    CListBox::OnDestroy();
}

void CColorListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const SColorEntry* entry = dis ? EntryOf(*dis) : nullptr;
    if (entry)
        DrawColorEntry(*dis, *entry, IsHighlightedState(dis->itemState), m_textFont, GetFont());
}

void CColorListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis)
        MeasureColorEntry(*this, *mis, reinterpret_cast<const SColorEntry*>(mis->itemData));
}

// ---- CGrCtControllerCmb ----

BEGIN_MESSAGE_MAP(CGrCtControllerCmb, CComboBox)
    ON_WM_CREATE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CGrCtControllerCmb::CGrCtControllerCmb() : m_cursor(LoadCursor(nullptr, IDC_ARROW)) {}

BOOL CGrCtControllerCmb::CreateChooser(CScrView* owner, int width, int bandHeight)
{
    // The owner answers the item size while the window is made.
    m_owner = owner;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_OWNERDRAWFIXED | CBS_DROPDOWNLIST;
    // A drop-down's creation height includes its list: a band of 20 pixels gives 360.
    if (!Create(style, CRect(0, 0, width, 18 * bandHeight), owner, ID_MIDI_CONTROLLER_CHOOSER)) {
        m_owner = nullptr;
        return FALSE;
    }
    // The field of a current system's combo box draws 2 pixels more frame than the older ones.
    SetItemHeight(-1, static_cast<UINT>(std::max(1, bandHeight - 5)));
    return TRUE;
}

void CGrCtControllerCmb::Fit(int width, int bandHeight)
{
    if (!GetSafeHwnd())
        return;
    SetItemHeight(-1, static_cast<UINT>(std::max(1, bandHeight - 3)));
    CRect r;
    // The window rectangle is in screen coordinates, while MoveWindow expects the parent's for a
    // child.
    GetWindowRect(&r);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    // The width parameter acts as the right edge in the parent: with the box at x = 2 and a width
    // of 80 it becomes 78 wide.
    MoveWindow(r.left, r.top, width - r.left, r.Height());
}

int CGrCtControllerCmb::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 makes the creation fail, which CreateChooser reports as FALSE.
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    ResetContent();
    AddString(reinterpret_cast<LPCSTR>(MIDI_CHOOSER_VELOCITY));
    AddString(reinterpret_cast<LPCSTR>(MIDI_CHOOSER_TEMPO));
    // The list is unsorted, so a controller sits at its number plus one: controller 7 has index 8.
    // Controller 0 is left out, as code 0 stands for no text when drawing.
    for (DWORD_PTR controller = 1; controller <= 127; ++controller)
        AddString(reinterpret_cast<LPCSTR>(controller));
    return 0;
}

BOOL CGrCtControllerCmb::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(m_cursor);
    // Handling the message here without the base class keeps the parent view from being asked, so
    // its own cursor does not show over the chooser.
    return TRUE;
}

// Controller 7 loads string 33007. An unknown code leaves the id at 0 and yields an empty text.
CString CGrCtControllerCmb::GetItemText(DWORD_PTR code)
{
    UINT id = 0;
    if (code == MIDI_CHOOSER_VELOCITY)
        id = kVelocityText;
    else if (code == MIDI_CHOOSER_TEMPO)
        id = kTempoText;
    else if (code >= 1 && code <= 127)
        id = kControllerTextBase + static_cast<UINT>(code);
    CString text;
    if (id)
        text.LoadString(id);
    return text;
}

void CGrCtControllerCmb::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (!mis)
        return;
    if (m_owner) {
        mis->itemWidth = static_cast<UINT>(std::max(0, m_owner->GetLeftBand()));
        // Multiplying before dividing keeps the integer result close: a band of 21 gives 63 / 4 =
        // 15.
        mis->itemHeight = static_cast<UINT>(std::max(0, m_owner->GetTopBand() * 3 / 4));
    } else {
        mis->itemWidth = 64;
        mis->itemHeight = 12;
    }
}

void CGrCtControllerCmb::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    const bool highlighted = IsHighlightedState(dis->itemState) && GetDroppedState();
    CRect item(dis->rcItem);
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    // The pen is white like the brush, so the border is inverted together with the inside when
    // highlighted.
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&white);
    // Inverted, the white rectangle shows black with white text.
    const int oldRop = dc->SetROP2(highlighted ? R2_NOTCOPYPEN : R2_COPYPEN);
    dc->Rectangle(&item);

    const DWORD_PTR code = dis->itemData;
    // With code 0 just the background is drawn.
    if (code >= 1) {
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        // The drawing mode set above does not act on text, so the highlighted text colour is
        // chosen explicitly.
        const COLORREF oldText = dc->SetTextColor(highlighted ? RGB(255, 255, 255) : RGB(0, 0, 0));
        // The smaller side sets the font height, so a very narrow chooser also gets smaller text.
        const LOGFONT lf = ArialOfHeight(std::min(item.Height(), item.Width()), kLightWeight, DEFAULT_CHARSET,
                                         kOutCharacterPrecision, kClipCharacterPrecision);
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* oldFont = dc->SelectObject(&font);
        CGdiObject* nullPen = dc->SelectStockObject(NULL_PEN);
        CRect text = item;
        text.left += 5;
        // Without the single-line flag the vertical-centre flag centres nothing: the text starts at the top.
        dc->DrawText(GetItemText(code), &text, DT_VCENTER);
        if (nullPen)
            dc->SelectObject(nullPen);
        dc->SelectObject(oldFont);
        dc->SetTextColor(oldText);
        dc->SetBkMode(oldMode);
    }
    // The white pen is a local too and must leave the DC before it is destroyed.
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    dc->SetROP2(oldRop);
}
