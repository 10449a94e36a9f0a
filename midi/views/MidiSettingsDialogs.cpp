/*
 * Runs the two modal settings dialogs and hands their results back without changing the song. The
 * constructors load values from the song and bar; each derived OnInitDialog fills its own lists
 * first, then the shared one fills the signature lists and shows the tempo. On OK the exchange
 * replaces the signature values with list indexes, which ReadResults copies out. ShowTempo keeps
 * the edit, the scroll bar and m_nTempo equal, and m_bShowing keeps text set by the dialog from
 * being handled as typing.
 */
#include "midi/views/MidiSettingsDialogs.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "library/data/InstrumentTemplates.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DocView.h"
#include "score/model/Score.h"

#include <algorithm>
#include <cctype>

namespace {

// The starting range of the scroll bar, not a limit on the tempo: ShowTempo widens it, so a tempo
// of 320 makes it 20 to 320.
constexpr int kTempoMin = 20;
constexpr int kTempoMax = 300;
// Posted by the bar dialog to select the tempo text once the focus has settled.
constexpr UINT WM_SELECT_TEMPO_TEXT = WM_USER + 131;

// The position is the key number plus 7: key -1 is entry 6, "1 flat", and key 2 is entry 9, "2
// sharps". The order must not change, since GetKey subtracts 7 from the index.
const char* const kKeyTexts[] = {"7 flats",  "6 flats",  "5 flats",  "4 flats",  "3 flats",
                                 "2 flats",  "1 flat",   "key of C", "1 sharp",  "2 sharps",
                                 "3 sharps", "4 sharps", "5 sharps", "6 sharps", "7 sharps"};
// These are read back as text, not by index, so their order carries no meaning.
const char* const kTimeBaseTexts[] = {"48", "72", "96", "120", "144", "168", "192", "216", "240", "360", "384", "480"};
// The index is itself the instrument set number that is loaded and returned, so entries must keep
// their places.
const char* const kInstrumentSetTexts[] = {"General Midi", "MT - 32", "Numeric", ""};

// Gives 0 for a null event or one that is not a tempo; callers take 0 as no tempo found.
int TempoOf(const CMidiTrackEvent* event)
{
    const auto* tempo = dynamic_cast<const CMidiTempo*>(event);
    return tempo ? tempo->GetBpm() : 0;
}

// The key index and mode of a bar: its first key signature, else C major.
void KeyOf(const CMidiSystem& bar, int& keyIndex, int& mode)
{
    const CMidiMetaKeySignature* key = bar.GetFirstKeySignatureEvent();
    keyIndex = 7 + (key ? key->GetKey() : 0);
    mode = key ? key->GetMode() : 0;
}

// The decimal value of a whole number text of digits only; 0 when it is not one or too large.
int WholeNumber(const CString& text)
{
    const char* s = text.GetString();
    if (!*s)
        return 0;
    long long value = 0;
    for (; *s; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return 0;
        value = value * 10 + (*s - '0');
        // Checking after each digit keeps the value at 327679 or less, so a long run of digits
        // cannot overflow.
        if (value > MIDI_MAX_TIME_BASE)
            return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

// ---- the shared tempo field ----

BEGIN_MESSAGE_MAP(CMidiTempoDialog, CDialog)
    ON_WM_HSCROLL()
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_SETTINGS_TEMPO, OnTempoFocus)
    ON_CONTROL(EN_CHANGE, IDC_MIDI_SETTINGS_TEMPO, OnTempoChange)
    ON_CONTROL(EN_KILLFOCUS, IDC_MIDI_SETTINGS_TEMPO, OnTempoKillFocus)
END_MESSAGE_MAP()

void CMidiTempoDialog::ReadResults(SMidiBarSettings& values) const
{
    // These are meaningful only after OK, when the members hold indexes: a 4/4 bar gives numerator
    // index 3 and denominator index 2.
    values.bpm = m_nTempo;
    values.numeratorIndex = m_nNumerator;
    values.denominatorIndex = m_nDenominator;
    values.keyIndex = m_nKeyIndex;
    values.minor = m_nMode;
}

void CMidiTempoDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MIDI_SETTINGS_TEMPO, m_tempoEdit);
    DDX_Control(pDX, IDC_MIDI_SETTINGS_TEMPO_BAR, m_tempoBar);
    DDX_Control(pDX, IDC_MIDI_SETTINGS_NUMERATOR, m_numerators);
    DDX_Control(pDX, IDC_MIDI_SETTINGS_DENOMINATOR, m_denominators);
    DDX_Control(pDX, IDC_MIDI_SETTINGS_KEY, m_keys);
    // The index can select an entry only if the key list is already filled, which is why the
    // derived dialogs add the key texts before calling the shared OnInitDialog.
    DDX_CBIndex(pDX, IDC_MIDI_SETTINGS_KEY, m_nKeyIndex);
    DDX_Radio(pDX, IDC_MIDI_SETTINGS_MAJOR, m_nMode);
    // The signature lists are filled after the first exchange; only OK reads them.
    if (pDX->m_bSaveAndValidate) {
        // From here on the members change meaning from value to index: a numerator of 4 comes back
        // as 3, and GetNumerator adds the 1 again.
        DDX_CBIndex(pDX, IDC_MIDI_SETTINGS_NUMERATOR, m_nNumerator);
        DDX_CBIndex(pDX, IDC_MIDI_SETTINGS_DENOMINATOR, m_nDenominator);
        DDX_Text(pDX, IDC_MIDI_SETTINGS_TEMPO, m_nTempo);
    }
}

BOOL CMidiTempoDialog::OnInitDialog()
{
    // The tempo goes in through ShowTempo; the first exchange leaves the edit alone.
    const int tempo = m_nTempo;
    m_bShowing = true;
    CDialog::OnInitDialog();
    m_bShowing = false;
    m_numerators.ResetContent();
    // Stays -1 when the bar's value is not in the list, such as a numerator of 33, and then
    // nothing is selected.
    int selected = -1;
    for (unsigned n = 1; n <= 32; ++n) {
        CString text;
        text.Format("%u", n);
        const int index = m_numerators.AddString(text);
        if (static_cast<int>(n) == m_nNumerator)
            selected = index;
    }
    m_numerators.SetCurSel(selected);
    m_denominators.ResetContent();
    selected = -1;
    // Powers of two put each denominator at the index of its exponent: 8 is at index 3, and
    // GetDenominator turns it back with 1 << 3.
    for (int d = 1; d <= 64; d *= 2) {
        CString text;
        text.Format("%d", d);
        const int index = m_denominators.AddString(text);
        if (d == m_nDenominator)
            selected = index;
    }
    m_denominators.SetCurSel(selected);
    // The usual range must be set before ShowTempo, which widens it for a tempo outside; setting
    // it afterwards would undo that.
    m_tempoBar.SetScrollRange(kTempoMin, kTempoMax);
    ShowTempo(tempo);
    return TRUE;
}

void CMidiTempoDialog::ShowTempo(int tempo)
{
    // A tempo of 0, as loaded when no tempo event was found, is shown as 1.
    if (tempo <= 0)
        tempo = 1;
    int low = 0;
    int high = 0;
    m_tempoBar.GetScrollRange(&low, &high);
    // The range is widened before the position is set, because a scroll bar holds its position
    // within its range. A tempo of 12 turns 20 to 300 into 12 to 300.
    if (tempo < low || tempo > high)
        m_tempoBar.SetScrollRange(std::min(low, tempo), std::max(high, tempo));
    m_tempoBar.SetScrollPos(tempo);
    m_nTempo = tempo;
    CString text;
    text.Format("%d", tempo);
    m_bShowing = true;
    m_tempoEdit.SetWindowText(text);
    m_bShowing = false;
    // With the buffer empty, a later refused entry cannot be undone past the tempo shown here.
    m_tempoEdit.EmptyUndoBuffer();
}

// A scroll bar control does not move its own thumb, so the new tempo is worked out from the old
// position and ShowTempo moves the thumb.
void CMidiTempoDialog::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!pScrollBar || pScrollBar->GetSafeHwnd() != m_tempoBar.GetSafeHwnd())
        return;
    int low = 0;
    int high = 0;
    m_tempoBar.GetScrollRange(&low, &high);
    int tempo = m_tempoBar.GetScrollPos();
    switch (nSBCode) {
    case SB_LINELEFT: tempo -= 1; break;
    case SB_LINERIGHT: tempo += 1; break;
    case SB_PAGELEFT: tempo -= 10; break;
    case SB_PAGERIGHT: tempo += 10; break;
    // nPos holds a position only for the two thumb codes.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: tempo = static_cast<int>(nPos); break;
    case SB_LEFT: tempo = low; break;
    case SB_RIGHT: tempo = high; break;
    // Other codes, such as the one ending a scroll, leave the tempo as it is.
    default: return;
    }
    // Limited to the bar's present range, so scrolling does not widen it: a page right from 295
    // stops at 300.
    ShowTempo(std::clamp(tempo, low, high));
}

// Empty text passes, so the field can be cleared before typing a new number. "0" and "00" fail,
// while "012" passes.
bool CMidiTempoDialog::TempoTextValid(const CString& text)
{
    bool zerosOnly = true;
    for (const char* s = text.GetString(); *s; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return false;
        if (*s != '0')
            zerosOnly = false;
    }
    return text.IsEmpty() || !zerosOnly;
}

void CMidiTempoDialog::RefuseTempoText()
{
    // Undo sends EN_CHANGE; the flag stops OnTempoChange from checking the restored text and
    // refusing again.
    m_bShowing = true;
    if (m_tempoEdit.CanUndo())
        m_tempoEdit.Undo();
    m_bShowing = false;
    MessageBeep(MB_ICONERROR);
    m_tempoEdit.SetSel(0, -1);
}

void CMidiTempoDialog::OnTempoFocus() { m_tempoEdit.SetSel(0, -1); }

// Only checks the text: the scroll bar and m_nTempo follow when the edit loses the focus.
void CMidiTempoDialog::OnTempoChange()
{
    if (m_bShowing || !m_tempoEdit.GetSafeHwnd())
        return;
    CString text;
    m_tempoEdit.GetWindowText(text);
    if (!TempoTextValid(text)) {
        RefuseTempoText();
        // The refusal may have put back earlier text, and the undo decision below must be made on
        // what the edit now holds.
        m_tempoEdit.GetWindowText(text);
    }
    if (EmptiesUndoAfterChange(text))
        m_tempoEdit.EmptyUndoBuffer();
}

void CMidiTempoDialog::OnTempoKillFocus()
{
    if (!m_tempoEdit.GetSafeHwnd())
        return;
    CString text;
    m_tempoEdit.GetWindowText(text);
    if (text.IsEmpty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        RefuseTempoText();
        // The bar dialog puts the last shown tempo back; the file dialog leaves the edit as the
        // refusal left it.
        if (ShowsTempoAfterRefusal())
            ShowTempo(m_nTempo);
        return;
    }
    // This is where typed text reaches the bar: "350" also widens its range to 350.
    ShowTempo(std::atoi(text.GetString()));
}

// ---- file settings ----

CMidiFileDialog::CMidiFileDialog(CMidiPart* part, CWnd* parent)
    : CMidiTempoDialog(IDD_MIDI_FILE_SETTINGS, parent), m_pPart(part)
{
    // A null part is allowed and leaves the tempo and instrument set at their defaults.
    CMidi* song = part ? part->GetSong() : nullptr;
    if (song) {
        m_nTempo = TempoOf(song->GetDefaultTempo());
        m_strTimeBase.Format("%d", song->GetDivision());
        if (CScore* score = song->GetScore())
            m_nInstrumentSet = score->GetInstrumentTemplates().GetInstrumentSet();
    }
    if (CMidiSystem* bar = part ? part->GetFirstSystem() : nullptr) {
        m_nNumerator = bar->GetNumerator();
        m_nDenominator = bar->GetDenominator();
        KeyOf(*bar, m_nKeyIndex, m_nMode);
    } else {
        // Without a first bar, -1 leaves both signature lists, the key and the mode unselected.
        m_nNumerator = m_nDenominator = m_nKeyIndex = m_nMode = -1;
    }
}

BOOL CMidiFileDialog::OnInitDialog()
{
    // The controls are attached early so their lists are full when the first exchange selects the
    // key and instrument set by index.
    CDataExchange controls(this, FALSE);
    DDX_Control(&controls, IDC_MIDI_SETTINGS_KEY, m_keys);
    DDX_Control(&controls, IDC_MIDI_SETTINGS_TIME_BASE, m_timeBases);
    DDX_Control(&controls, IDC_MIDI_SETTINGS_INSTRUMENT_SET, m_instrumentSets);
    for (const char* text : kKeyTexts)
        m_keys.AddString(text);
    for (const char* text : kTimeBaseTexts)
        m_timeBases.AddString(text);
    for (const char* text : kInstrumentSetTexts)
        m_instrumentSets.AddString(text);
    return CMidiTempoDialog::OnInitDialog();
}

void CMidiFileDialog::DoDataExchange(CDataExchange* pDX)
{
    CMidiTempoDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_MIDI_SETTINGS_INSTRUMENT_SET, m_nInstrumentSet);
    DDX_Text(pDX, IDC_MIDI_SETTINGS_TIME_BASE, m_strTimeBase);
    if (pDX->m_bSaveAndValidate) {
        // The song's division holds a whole number from 1 to the largest a MIDI file stores.
        m_strTimeBase.Trim();
        // Text such as "12.5" or "40000" becomes 0, which the range check below rejects, so the
        // dialog stays open.
        m_nTimeBase = WholeNumber(m_strTimeBase);
        DDV_MinMaxInt(pDX, m_nTimeBase, 1, MIDI_MAX_TIME_BASE);
    }
}

// ---- bar settings ----

BEGIN_MESSAGE_MAP(CMidiSystemDialog, CMidiTempoDialog)
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_SETTINGS_TEMPO, OnTempoFocusLater)
    ON_MESSAGE(WM_SELECT_TEMPO_TEXT, OnSelectTempoText)
END_MESSAGE_MAP()

CMidiSystemDialog::CMidiSystemDialog(CMidiSystem* bar, CWnd* parent) : CMidiTempoDialog(IDD_MIDI_SYSTEM_SETTINGS, parent)
{
    if (!bar)
        return;
    m_nNumerator = bar->GetNumerator();
    m_nDenominator = bar->GetDenominator();
    KeyOf(*bar, m_nKeyIndex, m_nMode);
    if (CMidi* song = bar->GetMidi()) {
        // Looks one tick past the bar's start, at 1921 for a bar starting at 1920. If that finds
        // no tempo event, the song's default tempo is used.
        m_nTempo = TempoOf(song->FindTempoEventAt(bar->GetStartTick() + 1));
        if (m_nTempo == 0)
            m_nTempo = TempoOf(song->GetDefaultTempo());
    }
}

BOOL CMidiSystemDialog::OnInitDialog()
{
    CDataExchange controls(this, FALSE);
    DDX_Control(&controls, IDC_MIDI_SETTINGS_KEY, m_keys);
    // Only entry 7 is worded differently from the file dialog. KeyOf gives index 7 both for a bar
    // without a key signature and for a signature with key 0.
    for (int i = 0; i < 15; ++i)
        m_keys.AddString(i == 7 ? "No Key Signature" : kKeyTexts[i]);
    return CMidiTempoDialog::OnInitDialog();
}

// This dialog's own map entry takes the focus message before the shared one, so OnTempoFocus does
// not run here. Posting delays the selection until the click or key that moved the focus has been
// handled.
void CMidiSystemDialog::OnTempoFocusLater()
{
    if (m_hWnd)
        PostMessage(WM_SELECT_TEMPO_TEXT);
}

LRESULT CMidiSystemDialog::OnSelectTempoText(WPARAM, LPARAM)
{
    // The message is posted, so the edit may be gone by the time it arrives.
    if (m_tempoEdit.GetSafeHwnd() && ::IsWindow(m_tempoEdit.GetSafeHwnd()))
        m_tempoEdit.SetSel(0, -1);
    return 0;
}

// ---- the factories ----

bool RunMidiFileDialog(CMidiPart& part, CView* view, SMidiBarSettings& values)
{
    // On cancel, values is left untouched. After OK the results are read from the dialog object,
    // whose members outlive its window.
    CMidiFileDialog dlg(&part, view);
    if (dlg.DoModal() != IDOK)
        return false;
    dlg.ReadResults(values);
    values.division = dlg.GetTimeBase();
    values.identification = dlg.GetInstrumentSet();
    return true;
}

bool RunMidiSystemDialog(CMidiSystem& bar, CView* view, SMidiBarSettings& values)
{
    CMidiSystemDialog dlg(&bar, view);
    if (dlg.DoModal() != IDOK)
        return false;
    // Fills only the shared fields; division and identification keep what the caller put there.
    dlg.ReadResults(values);
    return true;
}
