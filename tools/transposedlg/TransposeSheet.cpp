/*
 * Runs the Transpose sheet: two linked pages and a painted preview of a staff. On the Type page
 * one scroll bar serves as clef chooser or key chooser, and its current range tells the getters
 * which of the two it holds. A change of mode stores the choice of the mode being left, restores
 * that of the new one, sets the bar up again, and then refreshes labels, thumbnail and enabling.
 * The pages point at each other: the Type page sets the part choice on the Limits page, which asks
 * for the mode to decide whether a voice may be chosen. Values live in members, so they can be set
 * before a window exists and read after it is gone.
 */
#include "tools/transposedlg/TransposeSheet.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "tools/transpose/TransposeKeyContext.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr const char* kMusicFace = "Velkan11";
constexpr int kKeyCount = 15;  // keys -7..7

const std::array<const char*, kKeyCount> kMajorNames = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                        "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
const std::array<const char*, kKeyCount> kMinorNames = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D", "A",
                                                        "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// Shifts a key to an index into the name tables: -7 gives 0, 0 gives 7 and 7 gives 14. The clamp
// keeps other keys inside the 15 entries.
int KeyIndex(int key) { return std::clamp(key, -7, 7) + 7; }
int NormalClef(int kind) { return kind >= 1 && kind <= 9 ? kind : 1; }

// Steps above the bottom line of each accidental of a key signature, in the order they are
// written, by the clef's kind.
struct KeyRow {
    std::array<int, 7> sharps;
    std::array<int, 7> flats;
};
// The octave clefs share the rows of their plain clefs: 8 and 9 use the bass row, 6 and 7 fall to
// the treble row. Two sharps in treble land on steps 8 and 5, the top line and the third space.
const KeyRow& KeyRowOf(int clef)
{
    static const KeyRow treble{{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}};
    static const KeyRow bass{{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}};
    static const KeyRow soprano{{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}};
    static const KeyRow alto{{7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}};
    static const KeyRow tenor{{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}};
    switch (clef) {
    case 2:
    case 8:
    case 9: return bass;
    case 3: return soprano;
    case 4: return alto;
    case 5: return tenor;
    default: return treble;
    }
}

}  // namespace

// ---- the thumbnail ----

BEGIN_MESSAGE_MAP(CThumbKey, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CThumbKey::OnEraseBkgnd(CDC*) { return TRUE; }

// CPaintDC validates the update region, without which WM_PAINT would keep coming. Draw fills the
// whole client area, which is why OnEraseBkgnd can skip the erasing.
void CThumbKey::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Draw(dc, client);
}

void CThumbKey::DrawStaff(CDC& dc, const CRect& client, int& left, int& top)
{
    dc.FillSolidRect(client.left, client.top, client.Width(), client.Height(), ::GetSysColor(COLOR_WINDOW));
    left = client.left + 2;
    const int right = client.right - 2;
    // Puts the middle line at half height: a client area from 0 to 100 gives a top of 30 and lines
    // at 30, 40, 50, 60 and 70.
    top = (client.top + client.bottom) / 2 - 2 * kLineGap;
    for (int line = 0; line < 5; ++line) {
        dc.MoveTo(left, top + line * kLineGap);
        dc.LineTo(right, top + line * kLineGap);
    }
}

// The offsets run from the top staff line to the top of the character cell, so they fit only the
// font height and line gap in use. Kinds 3, 4 and 5 share one glyph, raised by one line gap each
// time.
void CThumbKey::DrawClef(CDC& dc, int left, int top, int kind)
{
    const char* glyph = "o";
    int dy = -8;
    switch (kind) {
    case 2:
    case 8:
    case 9:
        glyph = "p";
        dy = -28;
        break;
    case 3: glyph = "q"; break;
    case 4:
        glyph = "q";
        dy = -18;
        break;
    case 5:
        glyph = "q";
        dy = -28;
        break;
    default: break;
    }
    dc.TextOut(left + 2, top + dy, glyph);
    // The octave mark of the octave clefs.
    static constexpr int kMarks[4][2] = {{2, -30}, {22, 28}, {2, -14}, {18, 23}};
    // Kind 6 takes the first row of marks and kind 9 the last; kind 7, for example, draws its mark
    // at left + 22, top + 28.
    if (kind >= 6 && kind <= 9) dc.TextOut(left + kMarks[kind - 6][0], top + kMarks[kind - 6][1], ".");
}

void CThumbKey::DrawKeySignature(CDC& dc, int left, int top, int clef, int key)
{
    key = std::clamp(key, -7, 7);
    // The accidentals start further right after the wider clef glyphs, so that the two do not
    // overlap.
    int x = left + 32;
    if (clef >= 3 && clef <= 5)
        x = left + 36;
    else if (clef == 2 || clef == 8 || clef == 9)
        x = left + 38;
    const KeyRow& row = KeyRowOf(clef);
    const bool sharps = key > 0;
    // The sign picks the row and the size the number of entries: -3 in treble draws flats at steps
    // 4, 7 and 3. Key 0 skips the loop.
    const int count = sharps ? key : -key;
    for (int i = 0; i < count; ++i) {
        // One step is 5 pixels, half a line gap: step 8 is drawn at top - 40 and step 4 at top -
        // 20. The 40 is the glyph's own offset within its cell.
        const int steps = sharps ? row.sharps[static_cast<size_t>(i)] : row.flats[static_cast<size_t>(i)];
        // Steps above the bottom line; the top line is eight steps above it.
        dc.TextOut(x, top - 40 + 5 * (8 - steps), sharps ? "r" : "t");
        x += sharps ? 12 : 10;
    }
}

void CThumbKey::Draw(CDC& dc, const CRect& client) const
{
    // Leaves before any font is made, since a shift by semitones has no clef or key to show.
    if (m_mode == TRANSPOSE_MODE_PITCH) {
        dc.FillSolidRect(client.left, client.top, client.Width(), client.Height(), ::GetSysColor(COLOR_BTNFACE));
        return;
    }
    int left = 0;
    int top = 0;
    DrawStaff(dc, client, left, top);
    CFont font;
    font.CreateFont(kFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, kMusicFace);
    CFont* oldFont = dc.SelectObject(&font);
    // Without a transparent background each glyph's cell would blot out the staff lines behind it.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF chosen = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF gray = ::GetSysColor(COLOR_GRAYTEXT);
    const bool clefMode = m_mode == TRANSPOSE_MODE_CLEF;
    dc.SetTextColor(clefMode ? chosen : gray);
    DrawClef(dc, left, top, m_clef);
    dc.SetTextColor(clefMode ? gray : chosen);
    DrawKeySignature(dc, left, top, m_clef, m_key);
    dc.SetBkMode(oldMode);
    // The old font must go back before the local CFont is destroyed, because a GDI object should
    // not be deleted while selected into a device context.
    dc.SelectObject(oldFont);
}

// ---- the Type page ----

IMPLEMENT_DYNAMIC(CTransposeTypePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTransposeTypePage, CPropertyPage)
    ON_WM_VSCROLL()
    ON_CONTROL_RANGE(BN_CLICKED, CTransposeTypePage::kClefMode, CTransposeTypePage::kPitchMode, OnModeClicked)
    ON_BN_CLICKED(CTransposeTypePage::kMoveNotes, OnMovementClicked)
    ON_BN_CLICKED(CTransposeTypePage::kClosest, OnMovementClicked)
    ON_BN_CLICKED(CTransposeTypePage::kUp, OnMovementClicked)
    ON_BN_CLICKED(CTransposeTypePage::kDown, OnMovementClicked)
    ON_BN_CLICKED(CTransposeTypePage::kTransposeSymbols, OnOptionClicked)
END_MESSAGE_MAP()

CTransposeTypePage::CTransposeTypePage() : CPropertyPage(IDD) {}

// Only the flats kind makes the count negative: three flats give -3, and a count of 3 with another
// kind gives 3.
int CTransposeTypePage::KeyOfMeasure(const CMeasure* measure)
{
    const CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
    if (!key) return 0;
    const int count = std::clamp(key->GetCount(), 0, 7);
    return key->GetKind() == CKeySignatureChunk::kFlats ? -count : count;
}

int CTransposeTypePage::ClefOfMeasure(const CMeasure* measure)
{
    const CClefChunk* clef = measure ? measure->GetStartClef() : nullptr;
    return clef ? NormalClef(clef->GetKind()) : 1;
}

void CTransposeTypePage::InitFromMeasure(const CMeasure* measure) { SetStart(KeyOfMeasure(measure), ClefOfMeasure(measure)); }

// Besides choosing the pair, this keeps it as the start values. OnModeChanged shows the start key
// in the clef mode and the start clef in the key mode.
void CTransposeTypePage::SetStart(int key, int clef)
{
    m_startKey = std::clamp(key, -7, 7);
    m_startClef = NormalClef(clef);
    SetKey(m_startKey);
    SetClef(m_startClef);
}

// Null until both the page and the subclassed scroll bar have windows, which sends the callers
// back to the kept members. The cast lets the const getters share this with the methods that move
// the bar.
CScrollBar* CTransposeTypePage::Chooser() const
{
    return GetSafeHwnd() && m_chooser.GetSafeHwnd() ? const_cast<CScrollBar*>(&m_chooser) : nullptr;
}

// A lower limit of -7 means the bar holds a key, stored negated: position -3 is three sharps. With
// the clef range of 1..9 the position is no key, so the kept one answers.
int CTransposeTypePage::GetKey() const
{
    if (const CScrollBar* bar = Chooser()) {
        int low = 0, high = 0;
        bar->GetScrollRange(&low, &high);
        if (low == -7) return -bar->GetScrollPos();
    }
    return m_key;
}

// The member is set first because SetupChooser copies it into the bar, and the two refreshes then
// read it back through GetKey.
void CTransposeTypePage::SetKey(int key)
{
    m_key = std::clamp(key, -7, 7);
    SetupChooser();
    RefreshThumb();
    UpdateKeyLabels();
}

int CTransposeTypePage::GetClef() const
{
    if (const CScrollBar* bar = Chooser()) {
        int low = 0, high = 0;
        bar->GetScrollRange(&low, &high);
        if (low == 1) return bar->GetScrollPos();
    }
    return m_clef;
}

void CTransposeTypePage::SetClef(int clef)
{
    m_clef = NormalClef(clef);
    SetupChooser();
    RefreshThumb();
}

// Relies on the three radio buttons having consecutive ids in mode order. Without a window or a
// checked button the kept mode answers.
int CTransposeTypePage::GetMode() const
{
    if (GetSafeHwnd())
        for (int mode = 0; mode < 3; ++mode)
            if (IsDlgButtonChecked(kClefMode + mode)) return mode;
    return m_mode;
}

// Moves only the radio buttons; the chooser's range and the enabling are set separately, as
// OnInitDialog does.
void CTransposeTypePage::SetMode(int mode)
{
    m_mode = std::clamp(mode, 0, 2);
    if (GetSafeHwnd()) CheckRadioButton(kClefMode, kPitchMode, kClefMode + m_mode);
}

int CTransposeTypePage::GetMoveMode()
{
    if (!GetSafeHwnd()) return m_movement;
    if (!IsDlgButtonChecked(kMoveNotes)) return 0;
    if (IsDlgButtonChecked(kUp)) return 1;
    if (IsDlgButtonChecked(kDown)) return -1;
    // Gives the answer 2 a visible button, so that the controls agree with what the caller
    // receives.
    if (!IsDlgButtonChecked(kClosest)) CheckDlgButton(kClosest, BST_CHECKED);
    return 2;
}

void CTransposeTypePage::SetMoveMode(int movement)
{
    m_movement = movement;
    if (!GetSafeHwnd()) return;
    // The check box carries the zero case alone. With a movement of 0 the three direction buttons
    // keep their state, ready for when the box is checked again.
    CheckDlgButton(kMoveNotes, movement != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (movement != 0) {
        CheckDlgButton(kClosest, movement == 2 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kUp, movement == 1 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kDown, movement == -1 ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Key -3 has index 4, which is "Eb" here and "C" in the minor table, its relative minor. The word
// for the mode comes from the string table.
CString CTransposeTypePage::MajorName(int key)
{
    return CString(kMajorNames[static_cast<size_t>(KeyIndex(key))]) + LoadStringText(IDS_TRANSPOSE_MAJOR);
}

CString CTransposeTypePage::MinorName(int key)
{
    return CString(kMinorNames[static_cast<size_t>(KeyIndex(key))]) + LoadStringText(IDS_TRANSPOSE_MINOR);
}

void CTransposeTypePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kSemitones, m_semitones);
    DDX_Check(pDX, kEnharmonic, m_enharmonic);
    DDX_Text(pDX, kOctaves, m_octaves);
    DDX_Check(pDX, kMoveRests, m_moveRests);
    DDX_Check(pDX, kAdjustStems, m_adjustStems);
    DDX_Check(pDX, kTransposeSymbols, m_transposeSymbols);
    DDX_Check(pDX, kAskNewChord, m_askNewChord);
    DDX_CBIndex(pDX, kStrategy, m_strategy);
    // Mode, movement, key and clef have no DDX entry above, so they are fetched through the
    // getters. A key or clef the bar does not currently hold comes back unchanged from its member.
    if (pDX->m_bSaveAndValidate) {
        // The kept values follow the controls, for the time after the window is gone.
        m_mode = GetMode();
        m_movement = GetMoveMode();
        m_key = GetKey();
        m_clef = GetClef();
    }
}

BOOL CTransposeTypePage::OnInitDialog()
{
    // The strategy list must be filled before the base OnInitDialog, whose data exchange selects
    // the entry at m_strategy.
    SendDlgItemMessage(kStrategy, CB_RESETCONTENT, 0, 0);
    for (const char* name : {"Keep Line-Space", "Link Accidentals to Key"})
        SendDlgItemMessage(kStrategy, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    CPropertyPage::OnInitDialog();
    m_thumb.SubclassDlgItem(kThumb, this);
    // Chooser() returns null until this is done, so SetupChooser has to come later.
    m_chooser.SubclassDlgItem(kChooser, this);
    SetMoveMode(m_movement);
    SetMode(m_mode);
    SetupChooser();
    SendDlgItemMessage(kSemitonesSpin, UDM_SETRANGE32, static_cast<WPARAM>(-12), 12);
    SendDlgItemMessage(kOctavesSpin, UDM_SETRANGE32, static_cast<WPARAM>(-2), 2);
    UpdateKeyLabels();
    RefreshThumb();
    EnableControls();
    // Seeds the remembered choices, so the first change of mode has a key and a clef to restore.
    m_keyForKeyMode = m_key;
    m_clefForClefMode = m_clef;
    // The Limits page may have no window yet; SetPartChoice then just stores the value. A cursor
    // on staff index 2 gives part choice 3 in the clef mode, while the other modes start with all
    // parts. The names must already be set, as the choice is clamped to their number.
    if (m_rangePage) {
        m_partForClefMode = m_rangePage->GetCursorPart();
        m_rangePage->SetPartChoice(m_mode == TRANSPOSE_MODE_CLEF ? m_partForClefMode : 0);
    }
    return TRUE;
}

void CTransposeTypePage::SetupChooser()
{
    CScrollBar* bar = Chooser();
    if (!bar) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // A scroll bar stops at maximum - page + 1, so a page of 1 keeps the last position reachable:
    // 9 - 1 + 1 = 9.
    info.nPage = 1;
    if (m_mode == TRANSPOSE_MODE_CLEF) {
        info.nMin = 1;
        info.nMax = 9;
        info.nPos = m_clef;
    } else if (m_mode == TRANSPOSE_MODE_KEY) {
        // Sharps at the top.
        info.nMin = -7;
        info.nMax = 7;
        info.nPos = -m_key;
    } else {
        // The pitch mode leaves the bar with its earlier range, from which GetKey and GetClef go
        // on answering.
        return;
    }
    bar->SetScrollInfo(&info, TRUE);
}

void CTransposeTypePage::UpdateKeyLabels()
{
    if (!GetSafeHwnd()) return;
    const int key = GetKey();
    SetDlgItemText(kMajorName, MajorName(key));
    SetDlgItemText(kMinorName, MinorName(key));
}

// The state is stored even without a window, so Thumb() can be examined at any time; only the
// repaint needs one.
void CTransposeTypePage::RefreshThumb()
{
    m_thumb.SetState(GetMode(), GetClef(), GetKey());
    if (m_thumb.GetSafeHwnd()) m_thumb.Invalidate();
}

void CTransposeTypePage::EnableControls()
{
    if (!GetSafeHwnd()) return;
    const int mode = GetMode();
    const auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    for (int id : {kMajorName, kMinorName, kChooser})
        enable(id, mode != TRANSPOSE_MODE_PITCH);
    for (int id : {kOctaves, kOctavesSpin})
        enable(id, mode == TRANSPOSE_MODE_CLEF);
    enable(kMoveNotes, mode == TRANSPOSE_MODE_KEY);
    // The direction buttons need both the key mode and a checked "Move notes" box, so this runs
    // again after a click on either.
    const bool moving = mode == TRANSPOSE_MODE_KEY && IsDlgButtonChecked(kMoveNotes);
    for (int id : {kClosest, kUp, kDown})
        enable(id, moving);
    for (int id : {kSemitones, kSemitonesSpin, kEnharmonic})
        enable(id, mode == TRANSPOSE_MODE_PITCH);
    enable(kAskNewChord, IsDlgButtonChecked(kTransposeSymbols) != 0);
}

void CTransposeTypePage::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CScrollBar* bar = Chooser();
    // Up-down controls also send WM_VSCROLL to their parent, so messages from the semitone and
    // octave spins are turned away here.
    if (!bar || (pScrollBar && pScrollBar->GetSafeHwnd() != bar->GetSafeHwnd())) return;
    int low = 0, high = 0;
    bar->GetScrollRange(&low, &high);
    // Page clicks jump between three stops: -7, 0 and 7 for keys, 1, 5 and 9 for clefs. Paging up
    // from position 3 gives 0, and then -7, which is seven sharps.
    const int middle = (low + high) / 2;
    int pos = bar->GetScrollPos();
    switch (nSBCode) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos = pos > middle ? middle : low; break;
    case SB_PAGEDOWN: pos = pos < middle ? middle : high; break;
    // The position travels in 16 bits: keys above the middle arrive negative.
    case SB_THUMBTRACK: pos = static_cast<int16_t>(nPos); break;
    // Other codes change nothing; a finished drag has already been followed through its tracking
    // messages.
    default: return;
    }
    // The clamp stops line steps at the ends. The bar must move before GetKey or GetClef below,
    // since they read its position.
    bar->SetScrollPos(std::clamp(pos, low, high));
    if (low == -7)
        m_key = GetKey();
    else if (low == 1)
        m_clef = GetClef();
    UpdateKeyLabels();
    RefreshThumb();
}

void CTransposeTypePage::OnModeClicked(UINT id)
{
    const int mode = static_cast<int>(id) - kClefMode;
    CheckRadioButton(kClefMode, kPitchMode, static_cast<int>(id));
    // m_mode still holds the old mode here, so a second click on the same button does not disturb
    // the remembered choices.
    if (mode != m_mode) OnModeChanged(mode);
}

void CTransposeTypePage::OnModeChanged(int mode)
{
    // The old mode's choice has to be read while m_mode and the bar's range still belong to it.
    // The pitch mode has nothing to remember.
    if (m_mode == TRANSPOSE_MODE_CLEF) {
        m_clefForClefMode = GetClef();
        if (m_rangePage) m_partForClefMode = m_rangePage->GetPartChoice();
    } else if (m_mode == TRANSPOSE_MODE_KEY) {
        m_keyForKeyMode = GetKey();
        if (m_rangePage) m_partForKeyMode = m_rangePage->GetPartChoice();
    }
    m_mode = mode;
    if (m_rangePage)
        m_rangePage->SetPartChoice(mode == TRANSPOSE_MODE_CLEF  ? m_partForClefMode
                                   : mode == TRANSPOSE_MODE_KEY ? m_partForKeyMode
                                                                : 0);
    // The mode's own value is restored and the other returns to the start. With start key 2 and -3
    // chosen in the key mode, the clef mode shows 2 in gray, and going back brings -3 again.
    if (mode == TRANSPOSE_MODE_CLEF) {
        m_key = m_startKey;
        m_clef = m_clefForClefMode;
    } else if (mode == TRANSPOSE_MODE_KEY) {
        m_clef = m_startClef;
        m_key = m_keyForKeyMode;
    }
    // The bar takes its new range first, because the labels and the thumbnail read the key and
    // clef through it.
    SetupChooser();
    UpdateKeyLabels();
    RefreshThumb();
    EnableControls();
    // The Limits page offers voices only in the pitch mode, so its enabling depends on this
    // change.
    if (m_rangePage) m_rangePage->Refresh();
}

void CTransposeTypePage::OnMovementClicked()
{
    m_movement = GetMoveMode();
    EnableControls();
}

void CTransposeTypePage::OnOptionClicked() { EnableControls(); }

// ---- the Limits page ----

IMPLEMENT_DYNAMIC(CTransposeRangePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTransposeRangePage, CPropertyPage)
    ON_BN_CLICKED(CTransposeRangePage::kEntireScore, OnRangeClicked)
    ON_BN_CLICKED(CTransposeRangePage::kSelectedArea, OnRangeClicked)
    ON_BN_CLICKED(CTransposeRangePage::kMeasures, OnRangeClicked)
    ON_CONTROL(CBN_SELCHANGE, CTransposeRangePage::kPart, OnPartChanged)
END_MESSAGE_MAP()

CTransposeRangePage::CTransposeRangePage() : CPropertyPage(IDD) {}

// To be called before the page's window is created, as the part list is filled just once, in
// OnInitDialog. A last bar below the first is raised to it, so the range holds at least one bar.
void CTransposeRangePage::SetPart(int firstBar, int lastBar, std::vector<CString> staffNames, int cursorStaff,
                                  bool hasSelection)
{
    m_firstBar = firstBar;
    m_lastBar = std::max(lastBar, firstBar);
    m_staffNames = std::move(staffNames);
    m_cursorStaff = cursorStaff;
    m_hasSelection = hasSelection;
}

int CTransposeRangePage::GetPartChoice() const
{
    if (GetSafeHwnd() && GetDlgItem(kPart)) {
        const auto sel = static_cast<int>(SendDlgItemMessage(kPart, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL answers -1 when nothing is selected, and the kept choice then stands.
        if (sel >= 0) return sel;
    }
    return m_partChoice;
}

void CTransposeRangePage::SetPartChoice(int choice)
{
    // Entry 0 is "All Parts", so the highest choice equals the number of staves: four names allow
    // 0..4.
    m_partChoice = std::clamp(choice, 0, static_cast<int>(m_staffNames.size()));
    if (GetSafeHwnd()) {
        SendDlgItemMessage(kPart, CB_SETCURSEL, static_cast<WPARAM>(m_partChoice), 0);
        EnableControls();
    }
}

void CTransposeRangePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, kEntireScore, m_range);
    DDX_Text(pDX, kFrom, m_from);
    DDV_MinMaxInt(pDX, m_from, m_firstBar, m_lastBar);
    DDX_Text(pDX, kThrough, m_through);
    // Depends on m_from having been read just before: with 5 as the first bar and 20 as the last
    // in the part, this field accepts 5..20.
    DDV_MinMaxInt(pDX, m_through, m_from, m_lastBar);
    DDX_CBIndex(pDX, kPart, m_partChoice);
    DDX_CBIndex(pDX, kVoice, m_voiceChoice);
}

BOOL CTransposeRangePage::OnInitDialog()
{
    const auto add = [this](int combo, const char* text) {
        SendDlgItemMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    // Both lists are filled before the base OnInitDialog, whose data exchange selects by index.
    // The "All" entry comes first, so that index 0 means no restriction.
    SendDlgItemMessage(kPart, CB_RESETCONTENT, 0, 0);
    add(kPart, "All Parts");
    for (const CString& name : m_staffNames)
        add(kPart, name.GetString());
    SendDlgItemMessage(kVoice, CB_RESETCONTENT, 0, 0);
    for (const char* name : {"All Voices", "Voice 1", "Voice 2", "Voice 3", "Voice 4"})
        add(kVoice, name);
    CPropertyPage::OnInitDialog();
    for (int id : {kFromSpin, kThroughSpin})
        SendDlgItemMessage(id, UDM_SETRANGE32, static_cast<WPARAM>(m_firstBar), m_lastBar);
    EnableControls();
    return TRUE;
}

void CTransposeRangePage::ReadChoices()
{
    // The range buttons have consecutive ids in the order of the Range enum. If none is checked,
    // the earlier range stays.
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kEntireScore + i)) m_range = i;
    m_partChoice = GetPartChoice();
    const auto voice = static_cast<int>(SendDlgItemMessage(kVoice, CB_GETCURSEL, 0, 0));
    if (voice >= 0) m_voiceChoice = voice;
}

// Works from the stored range and part, so after a click ReadChoices has to run first.
void CTransposeRangePage::EnableControls()
{
    if (!GetSafeHwnd()) return;
    const auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    for (int id : {kFrom, kFromSpin, kThrough, kThroughSpin})
        enable(id, m_range == RANGE_MEASURES);
    enable(kSelectedArea, m_hasSelection);
    enable(kPart, m_range != RANGE_SELECTION);
    const bool pitch = m_typePage && m_typePage->GetMode() == TRANSPOSE_MODE_PITCH;
    const bool voices = pitch && m_partChoice != 0;
    // An unavailable voice choice is reset, not just disabled, so an earlier one cannot linger
    // unseen: with voice 2 of one staff chosen, switching to "All Parts" returns it to 0.
    if (!voices) {
        m_voiceChoice = 0;
        SendDlgItemMessage(kVoice, CB_SETCURSEL, 0, 0);
    }
    enable(kVoice, voices);
}

void CTransposeRangePage::Refresh()
{
    if (!GetSafeHwnd()) return;
    ReadChoices();
    EnableControls();
}

void CTransposeRangePage::OnRangeClicked() { Refresh(); }

void CTransposeRangePage::OnPartChanged() { Refresh(); }

// ---- the sheet ----

CTransposeSheet::CTransposeSheet(CWnd* pParentWnd) : CPropertySheet(IDS_TRANSPOSE_TITLE, pParentWnd)
{
    // The pages are linked before either has a window, because the Type page uses the Limits page
    // as soon as its dialog is initialised. Both are members of the sheet, so the pointers hold
    // for its lifetime.
    m_type.SetRangePage(&m_limits);
    m_limits.SetTypePage(&m_type);
    AddPage(&m_type);
    AddPage(&m_limits);
}
