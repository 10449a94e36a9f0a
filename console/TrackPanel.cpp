/*
 * Shows a scrollable panel with one row of mixer controls for each instrument that a song's tracks
 * use, and keeps those rows in step with the song. The panel measures a pattern row from its
 * dialog template, removes it, and builds the strips from those measurements, giving each strip
 * its own block of control IDs. A notification from a control is traced back by ID to its strip
 * and column; the strip changes the instrument or track, sends MIDI if the song is playing, and
 * then refreshes the affected strips. Those refreshes walk a global linked list of strips, so they
 * also reach strips in other panels. Scrolling shifts the child windows and the stored row
 * rectangles together, because the background bands are computed from the rectangles.
 */
#include "console/TrackPanel.h"

#include "app/settings/PropertiesOwner.h"
#include "console/MidiConsole.h"
#include "library/data/InstrumentNames.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/MessageBox.h"
#include "playback/MidiPortManager.h"
#include "playback/PortComboBox.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "ui/colordlg/KRColorDlg.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

using namespace strip_columns;

namespace {

constexpr int kColourModeSetting = 160;
constexpr int kPartColourMode = 2;

// Head of a doubly linked list of the existing strips. The constructor and destructor of the strip
// maintain it, and the refresh functions below depend on it to find strips without knowing the
// panels.
CTrPlStrip* g_firstStrip = nullptr;
// Set while OnSize updates the scroll bars. Showing or hiding a bar changes the client area and
// sends another WM_SIZE, which would otherwise re-enter the update.
bool g_sizing = false;

}  // namespace

// Turns a scroll code into a new value, starting from the current value a. Line steps move by 1
// and page steps by up to 10, stopping at 0 and 127: 5 paged left gives 0, 120 paged right gives
// 127. Thumb positions are returned unclamped, so the bar's own range has to be 0 to 127. Other
// codes, such as SB_ENDSCROLL, return a unchanged.
int ScrollCodeToMidiValue(int a, UINT code, int position)
{
    switch (code) {
    case SB_LINELEFT:
        return a > 0 ? a - 1 : a;
    case SB_LINERIGHT:
        return a < 127 ? a + 1 : a;
    case SB_PAGELEFT:
        return a > 0 ? a - std::min(a, 10) : a;
    case SB_PAGERIGHT:
        return a <= 126 ? a + std::min(127 - a, 10) : a;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return position;
    case SB_LEFT:
        return 0;
    case SB_RIGHT:
        return 127;
    default:
        return a;
    }
}

// Picks the instruments that get a row for this track: those bound to its staff and those used by
// at least one of its events. The result is empty if the track has no song or the song has no
// instrument list. The pointers are borrowed from that list.
std::vector<CMidiInstrument*> ConsoleTrackInstruments(CMidiTrack& track)
{
    std::vector<CMidiInstrument*> out;
    CMidi* song = track.GetMidi();
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    if (!list)
        return out;
    CStaff* staff = track.GetStaff();
    for (int i = 0; i < list->GetCount(); ++i) {
        CMidiInstrument* instrument = list->GetAt(i);
        // The staff test comes first because an unbound instrument has a null staff, which would
        // otherwise match a track that has no staff.
        const bool bound = staff && instrument->GetBoundStaff() == staff;
        if (bound || track.GetEventUses(instrument) > 0)
            out.push_back(instrument);
    }
    // The stable sort keeps instruments that rank equal in list order, so rows do not swap places
    // between two builds of the panel.
    std::stable_sort(out.begin(), out.end(), InstrumentPrecedes);
    return out;
}

// Refreshes a range of columns in the strips of every panel. A null instrument matches all strips;
// otherwise the match is by channel and port and not by pointer, so rows of different tracks that
// play through the same channel change together.
void RefreshTrPlStrips(const CMidiInstrument* instrument, int first, int last)
{
    for (CTrPlStrip* s = g_firstStrip; s; s = s->Next())
        if (!instrument || instrument->SameChannelAndPort(s->GetInstrument()))
            s->Refresh(first, last);
}

// Same matching as above, limited to the rows of one track.
void RefreshTrPlStripsOfTrack(const CMidiTrack* track, const CMidiInstrument* instrument, int first, int last)
{
    for (CTrPlStrip* s = g_firstStrip; s; s = s->Next())
        if (s->GetTrack() == track && (!instrument || instrument->SameChannelAndPort(s->GetInstrument())))
            s->Refresh(first, last);
}

// ---- the strip --------------------------------------------------------------------------------

CTrPlStrip::CTrPlStrip()
{
    // New strips go in at the front, so a walk of the list meets the newest strip first. Screen
    // order comes from the panel's vector, not from this list.
    m_pNext = g_firstStrip;
    if (g_firstStrip)
        g_firstStrip->m_pPrev = this;
    g_firstStrip = this;
}

// Destroys the strip's windows and then unlinks it, so that later refreshes no longer reach it. A
// control that was not created, or is already gone, has no window handle and is skipped.
CTrPlStrip::~CTrPlStrip()
{
    for (CWnd* w : m_controls)
        if (w && w->m_hWnd)
            w->DestroyWindow();
    // These three windows are not recorded in m_controls, so the loop above does not reach them.
    for (CWnd* w : {static_cast<CWnd*>(&m_volumeHolder), static_cast<CWnd*>(&m_panHolder), static_cast<CWnd*>(&m_portList)})
        if (w->m_hWnd)
            w->DestroyWindow();
    // The head moves only when this strip is the first one; otherwise the previous strip is linked
    // past it.
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else if (g_firstStrip == this)
        g_firstStrip = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

CTrPlStrip* CTrPlStrip::First() { return g_firstStrip; }

CMidi* CTrPlStrip::GetSong() const { return m_pTrack ? m_pTrack->GetMidi() : nullptr; }

// The answer decides which name control a strip gets and whether its lock box is visible.
bool CTrPlStrip::HasScore() const
{
    CMidi* song = GetSong();
    return song && song->GetScore();
}

// Shrinks a cell to the largest centred square, then moves it so that its middle lies on the
// middle of the row. A cell 30 wide and 20 high loses 5 on the left and 5 on the right. It reads
// m_rcRow, so Create has to set the row first.
CRect CTrPlStrip::Square(const CRect& cell) const
{
    CRect r = cell;
    if (r.Width() > r.Height()) {
        const int d = (r.Width() - r.Height()) / 2;
        r.left += d;
        r.right = r.left + r.Height();
    } else if (r.Height() > r.Width()) {
        const int d = (r.Height() - r.Width()) / 2;
        r.top += d;
        r.bottom = r.top + r.Width();
    }
    const int centre = (m_rcRow.top + m_rcRow.bottom) / 2;
    r.OffsetRect(0, centre - (r.top + r.bottom) / 2);
    return r;
}

// Builds the controls for one row. A control sits at the column's x offset from the left of the
// row and gets baseId plus the column's offset as its ID, which lets the panel map notifications
// back. m_controls gets an entry only where a control was really created, and Refresh skips
// columns without one.
bool CTrPlStrip::Create(const CRect& row, int baseId, CTrPlDlg* parent, CMidiTrack* track, CMidiInstrument* instrument,
                        const tagStripColumn* columns, int count)
{
    CFont* font = parent->GetFont();
    const int centre = (row.top + row.bottom) / 2;
    for (int k = 0; k < kCount; ++k)
        m_columns[k] = tagStripColumn{k, 0, 0, 0};
    // These members have to be set before the loop: HasScore reads the track, Square reads the
    // row, and FillInstrumentList reads the instrument.
    m_pTrack = track;
    m_pInstrument = instrument;
    m_rcRow = row;
    m_pParent = parent;
    m_nBaseId = baseId;
    const int h = row.Height();
    // Control heights as fractions of the row, the second rounded to the nearest pixel. A row 20
    // high gives 16 for combo boxes and 18 for sliders.
    const int h45 = 4 * h / 5;
    const int h78 = (7 * h + 4) / 8;
    const CString name = track ? track->GetName() : CString();
    const bool score = HasScore();
    // Keeps the left and right edges of the cell and replaces its vertical extent with the given
    // height around the middle of the row.
    auto centred = [centre](CRect cell, int height) {
        cell.top = centre - height / 2;
        cell.bottom = cell.top + height;
        return cell;
    };
    bool ok = false;
    CString text;
    for (int c = 0; c < count && c < kCount; ++c) {
        const tagStripColumn& col = columns[c];
        const CRect cell(row.left + col.x, row.top, row.left + col.x + col.width, row.bottom);
        const CRect square = Square(cell);
        const UINT id = static_cast<UINT>(baseId + col.idOffset);
        CWnd* made = nullptr;
        switch (col.kind) {
        case kColNumber:
            ok = m_number.Create("", WS_CHILD | WS_VISIBLE | SS_RIGHT, cell + CPoint(0, 2), parent, id);
            made = &m_number;
            break;
        case kColColour:
            ok = m_colour.Create(-1, 0, cell, parent, id);
            made = &m_colour;
            break;
        case kColNameLabel:
            // Created without WS_VISIBLE. Its text still matters: it holds the last refreshed
            // name, which OnNameEdited compares with the typed one.
            ok = m_nameLabel.Create(name, WS_CHILD | SS_LEFT, cell + CPoint(0, 2), parent, id);
            made = &m_nameLabel;
            break;
        // A row has either this plain edit, when the song has no score, or the part name box, when
        // it has one. The column that does not apply is left without a control.
        case kColNameEdit:
            if (score)
                continue;
            ok = m_nameEdit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, cell, parent, id);
            if (ok)
                m_nameEdit.SetWindowText(name);
            made = &m_nameEdit;
            break;
        case kColPartName:
            if (!score)
                continue;
            ok = CreatePartNameBox(centred(cell, h45), parent, id);
            made = &m_partName;
            break;
        case kColChannel:
            ok = m_channel.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_TABSTOP, centred(cell, h45), parent, id);
            if (ok) {
                m_channel.SetItemHeight(-1, static_cast<UINT>(h45));
                m_channel.SetItemHeight(0, static_cast<UINT>(h45));
                // The entries read 1 to 16 while their indexes run from 0 to 15, so the
                // instrument's zero-based channel serves directly as the selection.
                for (int ch = 1; ch <= 16; ++ch) {
                    text.Format("%2d", ch);
                    m_channel.AddString(text);
                }
                m_channel.SetCurSel(instrument ? instrument->GetChannel() : 0);
            }
            made = &m_channel;
            break;
        case kColPort: {
            const CRect r = centred(cell, h45);
            // A hidden companion to the visible port combo. Its item data holds the port numbers,
            // which OnCommand looks up by selection index, so both lists must keep the same order.
            // The added 0x4000 keeps the two controls from sharing an ID.
            ok = m_portList.Create(CBS_DROPDOWNLIST | WS_CHILD, r, parent, id + 0x4000);
            if (ok) {
                CMidiPortManager& manager = GetMidiPortManager();
                FillPortComboBox(manager, manager.GetOutputMask(), m_portList, kPortLabelLetter, false);
                ok = m_port.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, parent, id);
                if (ok) {
                    m_port.SetItemHeight(-1, static_cast<UINT>(h45));
                    m_port.SetItemHeight(0, static_cast<UINT>(h45));
                    m_port.CopyFrom(&m_portList);
                }
            }
            made = &m_port;
            break;
        }
        case kColLock:
            // The box is created even without a score, but then stays hidden and gets no bitmaps.
            ok = m_lock.Create("", WS_CHILD | (score ? WS_VISIBLE : 0), square, parent, id);
            if (ok && score) {
                m_lock.SetBitmaps(20815, 20814);
                m_lock.SetMaskBitmap(20813);
                m_lock.SetChecked(instrument && instrument->IsLocked());
            }
            made = &m_lock;
            break;
        case kColProgram:
            ok = m_program.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_TABSTOP, centred(cell, h45), parent, id);
            if (ok) {
                m_program.SetTextAlignment(SS_LEFT);
                m_program.SetItemHeight(-1, static_cast<UINT>(h45));
                m_program.SetItemHeight(0, static_cast<UINT>(h45));
                m_pInstrument = instrument;
                // The names go in first, so that the program number can be used as the selection
                // index right after.
                FillInstrumentList();
                if (instrument)
                    m_program.SetCurSel(instrument->GetProgram());
            }
            made = &m_program;
            break;
        case kColMute:
        case kColSolo: {
            CVZCheckBox& box = col.kind == kColMute ? m_mute : m_solo;
            ok = box.Create("", WS_CHILD | WS_VISIBLE, square, parent, id);
            if (ok) {
                box.SetBitmaps(20815, 20814);
                box.SetMaskBitmap(20813);
            }
            made = &box;
            break;
        }
        case kColVolume:
        case kColPan: {
            // The holder is the ordinary scroll bar window that carries the control ID. The custom
            // bar attaches to it, and it is the custom bar that the strip records and later moves.
            CScrollBar& holder = col.kind == kColVolume ? m_volumeHolder : m_panHolder;
            CVZScrollBar& bar = col.kind == kColVolume ? m_volume : m_pan;
            ok = holder.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, centred(cell, h78), parent, id) && bar.Attach(&holder);
            if (ok) {
                CRect inside;
                bar.GetClientRect(&inside);
                bar.SetBitmaps(761, 763, inside.left + 3, inside.top, inside.right - 3, inside.bottom, 762, 764);
                // ScrollCodeToMidiValue passes thumb positions through unchecked, so this range is
                // what keeps them within 0 to 127.
                bar.SetRange(0, 127, FALSE);
                if (instrument)
                    bar.SetPos(col.kind == kColVolume ? instrument->GetVolume() : instrument->GetPan(), FALSE);
            }
            made = &bar;
            break;
        }
        case kColVolumeValue:
        case kColPanValue: {
            CStatic& label = col.kind == kColVolumeValue ? m_volumeValue : m_panValue;
            ok = label.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, cell + CPoint(0, 2), parent, id);
            made = &label;
            break;
        }
        case kColTranspose:
            ok = m_transpose.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_TABSTOP, centred(cell, h45), parent, id);
            if (ok) {
                m_transpose.SetItemHeight(-1, static_cast<UINT>(h45));
                m_transpose.SetItemHeight(0, static_cast<UINT>(h45));
                // Lists the transpositions from 24 at the top down to -24, with 0 at index 24. The
                // signed value travels in the unsigned item data by sign extension, so readers
                // have to cast it back to signed char.
                for (int t = 24; t >= -24; --t) {
                    text.Format("%d", t);
                    const int i = m_transpose.AddString(text);
                    m_transpose.SetItemData(i, static_cast<DWORD_PTR>(static_cast<LONG_PTR>(t)));
                }
            }
            made = &m_transpose;
            break;
        default:
            continue;
        }
        if (ok && made) {
            if (font)
                made->SetFont(font, FALSE);
            // Indexed by the kind of column and not by its place in the array passed in, because
            // Refresh and OnCommand address controls by kind.
            m_controls[col.kind] = made;
            m_columns[col.kind] = tagStripColumn{col.kind, col.idOffset, col.x, col.width};
        }
    }
    // Fills in what creation left open: the row number, the port, mute, solo and transposition
    // states, and the volume and pan figures.
    Refresh(0, kCount - 1);
    return ok;
}

// Copies the current state of the track and instrument into the controls of the given column
// range. The range is clamped to the existing columns and columns without a control are skipped,
// so callers may pass a wide range. Since ranges are used, callers depend on the order of the
// column constants.
bool CTrPlStrip::Refresh(int first, int last)
{
    CMidiInstrument* inst = m_pInstrument;
    CString text;
    for (int k = std::max(0, first); k <= std::min(last, kCount - 1); ++k) {
        if (!m_controls[k])
            continue;
        switch (k) {
        case kColNumber: {
            CMidiPart* part = m_pTrack ? m_pTrack->GetPart() : nullptr;
            if (!part)
                break;
            CMidi* song = part->GetSong();
            const int number = part->GetTrackIndex(m_pTrack);
            // With more than two parts the part's position comes first, counted from 1: part index
            // 1 and track index 3 show as 2:3. Otherwise the track index stands alone.
            if (song && song->GetPartCount() > 2)
                text.Format("%d:%d", part->GetIndex() + 1, number);
            else
                text.Format("%d", number);
            m_number.SetWindowText(text);
            break;
        }
        case kColColour:
            if (inst) {
                m_colour.SetColor(inst->GetColor());
                m_colour.SetNumber(inst->GetVoiceOrChannel());
                m_colour.Invalidate();
            }
            break;
        case kColNameLabel:
            m_nameLabel.SetWindowText(m_pTrack ? m_pTrack->GetName() : CString());
            break;
        case kColNameEdit:
            if (!HasScore())
                m_nameEdit.SetWindowText(m_pTrack ? m_pTrack->GetName() : CString());
            break;
        case kColPartName:
            if (HasScore() && m_pTrack) {
                // The list is rebuilt before the selection is made, since the names to select from
                // may have changed.
                FillPartNameList();
                SelectPartName();
            }
            break;
        case kColChannel:
            if (inst)
                m_channel.SetCurSel(inst->GetChannel());
            break;
        case kColPort:
            if (inst) {
                // The hidden list is searched by port number, then passed to the visible combo. If
                // no entry has the instrument's port, the selection of the hidden list stays as it
                // was.
                for (int i = 0; i < m_portList.GetCount(); ++i)
                    if (static_cast<int>(m_portList.GetItemData(i)) == inst->GetPort())
                        m_portList.SetCurSel(i);
                m_port.CopyFrom(&m_portList);
            }
            break;
        case kColLock:
            if (inst && m_lock.GetChecked() != (inst->IsLocked() ? 1 : 0))
                m_lock.SetChecked(inst->IsLocked());
            break;
        case kColProgram:
            if (inst)
                m_program.SetCurSel(inst->GetProgram());
            break;
        case kColMute:
            if (inst && m_mute.GetChecked() != (inst->IsMuted() ? 1 : 0))
                m_mute.SetChecked(inst->IsMuted());
            break;
        case kColSolo:
            if (inst && m_solo.GetChecked() != (inst->IsSolo() ? 1 : 0))
                m_solo.SetChecked(inst->IsSolo());
            break;
        case kColVolume:
            if (inst)
                m_volume.SetPos(inst->GetVolume());
            break;
        case kColVolumeValue:
            if (inst) {
                text.Format("%d", inst->GetVolume());
                m_volumeValue.SetWindowText(text);
            }
            break;
        case kColPan:
            if (inst)
                m_pan.SetPos(inst->GetPan());
            break;
        case kColPanValue:
            if (inst) {
                // Pan is stored as 0 to 127 but shown around a centre of zero: 0 reads -64, 64
                // reads 0 and 127 reads 63.
                text.Format("%d", inst->GetPan() - 64);
                m_panValue.SetWindowText(text);
            }
            break;
        case kColTranspose:
            if (inst)
                for (int i = 0; i < m_transpose.GetCount(); ++i)
                    if (static_cast<signed char>(m_transpose.GetItemData(i)) == static_cast<signed char>(inst->GetTransposition()))
                        m_transpose.SetCurSel(i);
            break;
        default:
            break;
        }
    }
    return true;
}

// Rebuilds the 128 program names and keeps the selected index. The names come from the first bank
// of the instrument's port, from its drum set for a percussion instrument and from its instrument
// set otherwise.
void CTrPlStrip::FillInstrumentList()
{
    // Read before ResetContent, which clears the selection; -1 means nothing was selected and
    // nothing is restored.
    const int selection = m_program.GetCurSel();
    m_program.ResetContent();
    int melodic = 0;
    // This value and the zero above are the name sets used when there is no instrument, when its
    // port is not known, or when the port has no banks.
    int drums = 6;
    if (m_pInstrument)
        if (const tagMidiPort* port = GetMidiPortManager().GetPort(m_pInstrument->GetPort()); port && !port->banks.empty()) {
            melodic = port->banks[0].instrumentSet;
            drums = port->banks[0].drumSet;
        }
    const bool percussion = m_pInstrument && m_pInstrument->IsPercussion();
    for (int p = 0; p < 128; ++p)
        m_program.AddString(percussion ? GetDrumName(p, drums) : GetInstrumentName(p, melodic));
    if (selection != -1)
        m_program.SetCurSel(selection);
}

// Stores the band brush and passes it on to the sliders and combos, which paint their own
// background. The brush is borrowed from the panel and has to exist as long as the strip may
// paint. A null brush leaves the colour at zero, which is black.
void CTrPlStrip::SetBrush(CBrush* brush)
{
    m_pBrush = brush;
    LOGBRUSH lb{};
    if (brush)
        brush->GetLogBrush(&lb);
    const COLORREF colour = lb.lbColor;
    m_volume.SetBackground(brush, colour);
    m_pan.SetBackground(brush, colour);
    for (CVZComboBox* box : {&m_channel, &m_port, &m_program, &m_transpose})
        box->SetBackgroundBrush(brush);
}

// Recording affects only the transposition combo, which is disabled while it lasts. The handle
// test covers a strip whose combo was not created.
void CTrPlStrip::SetRecording(bool recording)
{
    if (m_transpose.m_hWnd)
        m_transpose.EnableWindow(!recording);
}

void CTrPlStrip::UpdateViews() const
{
    CMidi* song = GetSong();
    if (IMidiDocument* doc = song ? song->GetDocument() : nullptr)
        doc->UpdateAllViewsWithHint(0, nullptr);
}

// Another track's row can play through the same channel and port, so a change to this instrument
// is shown there too.
void CTrPlStrip::RefreshRouting(int first, int last) { RefreshTrPlStrips(m_pInstrument, first, last); }

// Handles a notification for one column. The code and position matter to the sliders, while the
// other columns mostly read the new state from the control itself. The apply flag reaches only
// volume and pan.
void CTrPlStrip::OnCommand(int column, UINT code, int position, bool apply)
{
    CMidiInstrument* inst = m_pInstrument;
    // The handlers called below use m_pInstrument and in part do not test it again, so a strip
    // without an instrument has to stop here.
    if (!inst)
        return;
    switch (column) {
    case kColColour:
        OnColourClick();
        break;
    case kColNameEdit:
        // The name is taken when the edit loses the focus, so typing a name gives one change and
        // not one per key.
        if (code == EN_KILLFOCUS)
            OnNameEdited();
        break;
    case kColPartName:
        if (code == CBN_KILLFOCUS || code == CBN_SELENDOK)
            OnPartNameEdited();
        else if (code == CBN_EDITCHANGE)
            OnPartNameTyped();
        break;
    case kColChannel: {
        const int channel = m_channel.GetCurSel();
        // The notification code is not looked at here, and a combo also reports focus changes and
        // dropping down. Comparing with the current channel filters those out.
        if (channel >= 0 && channel != inst->GetChannel())
            RoutingChange(inst->GetPort(), channel);
        break;
    }
    case kColPort: {
        const int sel = m_port.GetCurSel();
        // The visible combo supplies the index and the hidden list the port number stored at that
        // index. With no selection the port becomes -1 and no change is made.
        m_portList.SetCurSel(sel);
        const int port = sel >= 0 ? static_cast<int>(m_portList.GetItemData(sel) & 0xFF) : -1;
        if (sel >= 0 && port != inst->GetPort())
            RoutingChange(port, inst->GetChannel());
        break;
    }
    case kColLock: {
        const bool locked = m_lock.GetChecked() != 0;
        inst->SetLocked(locked);
        // Unlocking reaches beyond this row: it also clears the song-wide lock and that of the
        // console, so the lock column is refreshed in every strip. Locking touches this instrument
        // only.
        if (!locked && GetSong()) {
            GetSong()->SetAllInstrumentsLocked(false);
            ClearMidiConsoleLock();
            RefreshTrPlStrips(nullptr, kColLock, kColLock);
        }
        break;
    }
    case kColProgram:
        ChangeProgram(m_program.GetCurSel());
        break;
    case kColMute:
        OnMute();
        break;
    case kColSolo:
        OnSolo();
        break;
    case kColVolume:
    case kColPan:
        OnValue(column, code, position, apply);
        break;
    case kColTranspose:
        if (code == CBN_SELCHANGE) {
            const int sel = m_transpose.GetCurSel();
            if (sel < 0)
                break;
            inst->SetTransposition(static_cast<signed char>(m_transpose.GetItemData(sel)));
            // Sounding notes end (their note-offs would miss the new keys); nothing else is reset.
            if (GetSong() && GetSong()->IsPlaying()) {
                inst->SendAllNotesOff();
                inst->SendTransposition();
            }
            RefreshRouting(kColTranspose, kColTranspose);
        }
        break;
    default:
        break;
    }
}

// Moves the instrument to another port or channel. If the port manager refuses, the combos already
// show the user's choice, so they are set back from the unchanged instrument.
void CTrPlStrip::RoutingChange(int port, int channel)
{
    CMidiInstrument* inst = m_pInstrument;
    // Remembered before the move, because a new channel can turn a melodic instrument into
    // percussion or back, and the program list then needs the other set of names.
    const bool percussion = inst->IsPercussion();
    if (!GetMidiPortManager().MoveInstrument(inst, port, channel)) {
        Refresh(kColChannel, kColPort);
        return;
    }
    UpdateViews();
    RefreshTrPlStripsOfTrack(m_pTrack, inst, kColNameLabel, kColTranspose);
    if (percussion != inst->IsPercussion())
        FillInstrumentList();
    // Solo concerns the other rows as well, so moving a soloed instrument refreshes mute and solo
    // in every strip.
    if (inst->IsSolo())
        RefreshTrPlStrips(nullptr, kColMute, kColSolo);
}

// Records the new program through the song's transaction, if there is one, and then brings the
// instrument in line. A negative program, which is what an empty combo selection gives, is
// ignored.
void CTrPlStrip::ChangeProgram(int program)
{
    CMidi* song = GetSong();
    if (!song || program < 0 || !m_pInstrument)
        return;
    if (COperationTransaction* transaction = song->GetTransaction())
        ChangeInstrumentProgram(*transaction, *m_pInstrument, program);
    // During playback the new program goes out at once, after the sounding notes are ended. When
    // stopped, the instrument takes its program from the track again, so it reflects what was
    // recorded there.
    if (song->IsPlaying()) {
        m_pInstrument->SetCurrentProgram(program);
        m_pInstrument->SendAllNotesOff();
        m_pInstrument->SendProgram();
    } else {
        m_pInstrument->UpdateProgramFromTrack(m_pTrack, 0);
    }
    RefreshRouting(kColChannel, kColProgram);
    UpdateViews();
}

// Applies the mute box and ends any solo. The effect of the solo is turned into ordinary mutes
// first: with A soloed among A, B and C, unmuting B leaves A and B sounding and C muted.
void CTrPlStrip::OnMute()
{
    CMidiInstrument* inst = m_pInstrument;
    const bool muted = m_mute.GetChecked() != 0;
    inst->SetMute(muted);
    CMidiInstrumentList* list = inst->GetList();
    if (list) {
        // Read before the solo is cleared on the next line, since the loop below needs to know
        // which channel was soloed.
        CMidiInstrument* solo = list->GetSolo();
        list->SetSolo(nullptr);
        if (solo) {
            for (int i = 0; i < list->GetCount(); ++i) {
                CMidiInstrument* each = list->GetAt(i);
                // Instruments that are not in use keep their mute state, except for the one that
                // was clicked.
                if (each->GetUseCount() <= 0 && each != inst)
                    continue;
                each->SetMute(!each->SameChannelAndPort(solo));
            }
            // The loop may have overwritten the state the user just chose, so it is set again.
            inst->SetMute(muted);
        }
        if (GetSong() && GetSong()->IsPlaying()) {
            for (int i = 0; i < list->GetCount(); ++i) {
                CMidiInstrument* each = list->GetAt(i);
                if (each->GetUseCount() > 0 && each->IsMuted()) {
                    each->SendAllNotesOff();
                    each->SendFlags();
                }
            }
            // Unmuted: only the mute word changes.
            if (!inst->IsMuted())
                inst->SendFlags();
        }
    }
    RefreshTrPlStrips(nullptr, kColMute, kColSolo);
}

// Applies the solo box, then during playback sends the resulting state to the instruments in use.
// Muted ones first have their sounding notes ended, so that none keeps ringing.
void CTrPlStrip::OnSolo()
{
    CMidiInstrument* inst = m_pInstrument;
    const bool soloed = m_solo.GetChecked() != 0;
    inst->SetSolo(soloed);
    CMidiInstrumentList* list = inst->GetList();
    if (list && GetSong() && GetSong()->IsPlaying()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CMidiInstrument* each = list->GetAt(i);
            if (each->GetUseCount() <= 0)
                continue;
            if (each->IsMuted()) {
                each->SendAllNotesOff();
                each->SendFlags();
            } else if (!soloed) {
                each->SendFlags();
            }
        }
        if (!inst->IsMuted())
            inst->SendFlags();
    }
    RefreshTrPlStrips(nullptr, kColMute, kColSolo);
}

// Moves a slider and its figure, then applies the value in one of two ways. During playback the
// value is set and sent at once without a transaction. When stopped, it is recorded as a
// controller change, but not for each intermediate step. OnCommand has already checked that there
// is an instrument.
void CTrPlStrip::OnValue(int column, UINT code, int position, bool apply)
{
    CMidiInstrument* inst = m_pInstrument;
    const bool volume = column == kColVolume;
    CVZScrollBar& bar = volume ? m_volume : m_pan;
    CStatic& label = volume ? m_volumeValue : m_panValue;
    const int v = ScrollCodeToMidiValue(volume ? inst->GetVolume() : inst->GetPan(), code, position);
    // Read before SetPos below. At SB_ENDSCROLL the bar's own position counts, because while
    // stopped a drag or page click moves the bar without changing the instrument.
    const int current = bar.GetPos();
    const int shown = (code == SB_THUMBTRACK || code == SB_PAGELEFT || code == SB_PAGERIGHT || code == SB_LEFT ||
                       code == SB_RIGHT || code == SB_THUMBPOSITION)
                          ? v
                          : (code == SB_ENDSCROLL ? current : v);
    bar.SetPos(shown);
    CString text;
    text.Format("%d", volume ? shown : shown - 64);
    label.SetWindowText(text);
    if (!apply)
        return;
    CMidi* song = GetSong();
    const int first = volume ? kColVolume : kColPan;
    const int last = volume ? kColVolumeValue : kColPanValue;
    if (song && song->IsPlaying()) {
        // Only the moved value goes out: a reset or a program change here would cancel a held
        // pedal or bend in the middle of the song.
        if (volume) {
            inst->SetVolume(shown);
            inst->SendVolume();
        } else {
            inst->SetPan(shown);
            inst->SendPan();
        }
        RefreshRouting(first, last);
        return;
    }
    // Page clicks and thumb tracking only move the display when stopped. With volume 100, one page
    // click left shows 90 and returns here; the SB_ENDSCROLL that follows finds the bar at 90 and
    // records it.
    if (code != SB_LINELEFT && code != SB_LINERIGHT && code != SB_THUMBPOSITION && code != SB_ENDSCROLL)
        return;
    COperationTransaction* transaction = song ? song->GetTransaction() : nullptr;
    if (!transaction)
        return;
    if (code == SB_ENDSCROLL && shown == (volume ? inst->GetVolume() : inst->GetPan()))
        return;  // a thumb release after its position was recorded
    // Controllers 7 and 10 are volume and pan in the MIDI standard. The value is shifted into the
    // upper seven bits of a 14-bit number, so 100 is passed as 12800.
    inst->ChangeController(*transaction, 0, volume ? 7 : 10, (shown & 0x7F) << 7);
    if (volume) {
        inst->SetVolume(shown);
        inst->SendVolume();
    } else {
        inst->SetPan(shown);
        inst->SendPan();
    }
    RefreshRouting(first, last);
    UpdateViews();
}

// Lets the user pick a colour for the instrument. This works only with a score, a bound staff and
// the part colour mode, which is read from the low two bits of the setting; otherwise a message is
// shown and nothing changes.
void CTrPlStrip::OnColourClick()
{
    CMidiInstrument* inst = m_pInstrument;
    const bool partColour = (AppGetInt(kColourModeSetting) & 3) == kPartColourMode;
    if (!HasScore() || !inst->GetBoundStaff() || !partColour) {
        CString text;
        text.LoadString(IDS_VOICE_COLOR_MODE);
        CMessageBoxService::Instance().Show(text, CString(), MB_OK | MB_ICONERROR);
        return;
    }
    const COLORREF start = inst->GetColor();
    CKRColorDlg dlg(start, 0, m_pParent);
    if (dlg.DoModal() != IDOK || (dlg.GetColor() & 0xFFFFFF) == start)
        return;
    inst->SetColor(dlg.GetColor());
    UpdateViews();
    RefreshTrPlStrips(nullptr, kColColour, kColColour);
}

// Commits the typed name. The hidden label still holds the previous name, so losing the focus
// without an edit makes no undo step.
void CTrPlStrip::OnNameEdited()
{
    CString typed;
    CString shown;
    m_nameEdit.GetWindowText(typed);
    m_nameLabel.GetWindowText(shown);
    CMidi* song = GetSong();
    COperationTransaction* transaction = song ? song->GetTransaction() : nullptr;
    if (typed == shown || !transaction || !m_pTrack)
        return;
    // Begin and End enclose the rename, so it can be undone as one step.
    transaction->Begin(IDS_UNDO_CHANGE_STAFF_NAME);
    m_pTrack->ChangeName(*transaction, typed);
    transaction->End();
    // Goes to every strip because several rows can belong to the same track. It also updates the
    // hidden label that the next comparison reads.
    RefreshTrPlStrips(nullptr, kColNameLabel, kColPartName);
    UpdateViews();
}

// ---- the panel --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTrPlDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CTrPlDlg::CTrPlDlg(CMidi* song, CWnd* parent) : CDialog(kPanelTemplate, parent), m_pSong(song) {}

// If OnDestroy has already run, the vector is empty and the brushes hold no object, so this second
// call has nothing left to do.
CTrPlDlg::~CTrPlDlg() { DestroyStrips(); }

// The strips go first because each may hold a pointer to one of the two band brushes.
void CTrPlDlg::DestroyStrips()
{
    m_strips.clear();
    m_bands[0].DeleteObject();
    m_bands[1].DeleteObject();
}

void CTrPlDlg::SetRecordingDuringPlayback(bool recording)
{
    if ((recording ? 1 : 0) == m_bRecording)
        return;
    m_bRecording = recording ? 1 : 0;
    if (!m_pSong || recording)
        return;
    for (auto& s : m_strips)
        s->SetRecording(false);
}

// Uses the controls in the template as a pattern for one row: they are measured, destroyed, and
// then recreated once for each instrument of each track. Afterwards the window is sized to hold
// the rows and the scroll bars are set.
BOOL CTrPlDlg::OnInitDialog()
{
    m_bands[0].DeleteObject();
    m_bands[1].DeleteObject();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    m_bands[0].CreateSolidBrush(AdjustColor(face, 10));
    m_bands[1].CreateSolidBrush(AdjustColor(face, -5));
    CDialog::OnInitDialog();

    int x0 = 0;
    int lastBottom = 0;
    for (int k = 0; k < kCount; ++k) {
        // A column whose control is absent from the template keeps a zero offset and width.
        m_columns[k] = tagStripColumn{k, k, 0, 0};
        CWnd* w = GetDlgItem(static_cast<int>(kFirstId) + k);
        if (!w)
            continue;
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        // The first control gives the row its left, top and bottom; the last one, further down,
        // supplies the right edge.
        if (k == 0) {
            m_rcFirstRow = r;
            x0 = r.left;
        }
        m_columns[k].x = r.left - x0;
        m_columns[k].width = r.Width();
        if (k == kCount - 1) {
            m_rcFirstRow.right = r.right;
        }
        lastBottom = r.bottom;
        // The pattern control has to go, because the first strip takes over the same IDs and the
        // same place.
        w->DestroyWindow();
    }
    // The distance from one row to the next is the bottom edge of the last pattern control plus a
    // fraction of it. With a bottom of 30 and a fraction of one sixth the pitch is 35.
    m_nPitch = lastBottom + lastBottom * m_nSpacingNum / m_nSpacingDen;

    CRect row = m_rcFirstRow;
    UINT id = kFirstId;
    if (m_pSong)
        for (int p = 0; p < m_pSong->GetPartCount(); ++p) {
            CMidiPart* part = m_pSong->GetPart(p);
            for (int t = 0; part && t < part->GetTrackCount(); ++t) {
                CMidiTrack* track = part->GetTrack(t);
                if (!track)
                    continue;
                for (CMidiInstrument* instrument : ConsoleTrackInstruments(*track)) {
                    auto strip = std::make_unique<CTrPlStrip>();
                    // The strip is stored whatever Create returns, so its index in the vector
                    // stays in step with its block of kCount IDs. StripOfId relies on that.
                    strip->Create(row, static_cast<int>(id), this, track, instrument, m_columns, kCount);
                    m_strips.push_back(std::move(strip));
                    row.OffsetRect(0, m_nPitch);
                    id += kCount;
                }
            }
        }
    // One past the last ID in use; StripOfId rejects IDs from here on.
    m_nEndId = id;
    // The row rectangle has already moved one pitch beyond the last strip, so it is taken back by
    // one. With a first row from 10 to 30, a pitch of 35 and three strips, the last row ends at
    // 100, and the content is 110 high with the top margin repeated below.
    const int lastRowBottom = m_strips.empty() ? m_rcFirstRow.top : row.bottom - m_nPitch;
    m_rcContent = CRect(0, 0, m_rcFirstRow.right, lastRowBottom + m_rcFirstRow.top);

    // Tall enough to show every row.
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    CPoint next(0, row.top);
    ClientToScreen(&next);
    CRect clientOnScreen = client;
    ClientToScreen(&clientOnScreen);
    // The client area should end where the next row would begin; the difference in brackets adds
    // the window frame below the client area.
    const int bottom = next.y + (window.bottom - clientOnScreen.bottom);
    CWnd* parent = GetParent();
    // The maximum keeps the height from going negative. The rectangle is then converted because
    // MoveWindow expects a child's position in its parent's coordinates.
    CRect inParent(window.left, window.top, window.right, std::max(window.top, bottom));
    if (parent)
        parent->ScreenToClient(&inParent);
    MoveWindow(inParent.left, inParent.top, inParent.Width(), inParent.Height(), FALSE);
    UpdateBars();
    // FALSE tells the dialog manager not to set the focus itself.
    return FALSE;
}

// Reaches the strips of this panel only, unlike the free refresh functions, which go through the
// strips of all panels.
void CTrPlDlg::RefreshAll(int first, int last)
{
    for (auto& s : m_strips)
        s->Refresh(first, last);
}

// Splits a control ID into strip and column: an offset of 2 * kCount + 3 is column 3 of the third
// strip. The lower bound is tested before subtracting because the IDs are unsigned and would wrap
// around.
CTrPlStrip* CTrPlDlg::StripOfId(UINT id, int* column) const
{
    if (id < m_nFirstId || id >= m_nEndId)
        return nullptr;
    const UINT offset = id - m_nFirstId;
    if (column)
        *column = static_cast<int>(offset % kCount);
    const size_t index = offset / kCount;
    return index < m_strips.size() ? m_strips[index].get() : nullptr;
}

BOOL CTrPlDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    int column = 0;
    // MFC also sends messages through here to ask whether a handler exists, with pHandlerInfo set,
    // or to update the state of a command. Neither is a user action, so neither may reach a strip.
    if (!pHandlerInfo && nCode != CN_UPDATE_COMMAND_UI)
        if (CTrPlStrip* strip = StripOfId(nID, &column))
            strip->OnCommand(column, static_cast<UINT>(nCode), 0, true);
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Divides the client area into horizontal bands of alternating brushes, with consecutive strips of
// the same track sharing a band. It also hands each strip the brush of its band, so that the
// controls match the background behind them.
std::vector<CTrPlDlg::Band> CTrPlDlg::ComputeBands(int width, int height)
{
    std::vector<Band> out;
    CRect band;
    bool open = false;
    const CMidiTrack* current = nullptr;
    int i = 0;
    int lastGap = 5;
    int previousBottom = 0;
    for (auto& s : m_strips) {
        const CRect row = s->Row();
        if (open && s->GetTrack() == current) {
            band.bottom = std::max(band.bottom, row.bottom);
        } else {
            if (open) {
                // The border lies two thirds of the way from the end of one band to the top of the
                // next row. For 30 and 45 it falls at 40, and the gap of 10 is remembered for the
                // last band.
                const int bottom = (band.bottom + 2 * row.top) / 3;
                lastGap = bottom - band.bottom;
                band.bottom = bottom;
                out.push_back({i, CRect(0, band.top, width, band.bottom)});
                previousBottom = band.bottom;
                i ^= 1;
            }
            band = row;
            // The first band starts at the top of the client area and later ones where the
            // previous band ended, so no strip of background stays unpainted between them.
            band.top = out.empty() ? 0 : previousBottom;
            open = true;
            current = s->GetTrack();
        }
        s->SetBrush(&m_bands[i]);
    }
    int bottom = 0;
    if (open) {
        // No row follows the last band, so it is extended by the previous gap, or by the initial 5
        // if there was just one band.
        band.bottom += lastGap;
        out.push_back({i, CRect(0, band.top, width, band.bottom)});
        bottom = band.bottom;
    }
    // Fills what remains below the rows with the other brush. The maximum keeps the rectangle from
    // turning upside down when the rows reach past the client area. Without strips this band
    // covers the whole client area.
    out.push_back({i ^ 1, CRect(0, bottom, width, std::max(bottom, height))});
    return out;
}

// The bands cover the client area, so returning TRUE tells Windows that no further erasing is
// needed. Computing them here also gives the strips the brushes that OnCtlColor uses.
BOOL CTrPlDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    for (const Band& b : ComputeBands(client.Width(), client.Height()))
        dc->FillRect(&b.rect, &m_bands[b.brush]);
    return TRUE;
}

HBRUSH CTrPlDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    const UINT id = wnd ? static_cast<UINT>(wnd->GetDlgCtrlID()) : 0;
    int column = 0;
    CTrPlStrip* strip = StripOfId(id, &column);
    // The colour cell, controls outside the strips, and strips that have no brush yet keep the
    // default colours.
    if (!strip || column == kColColour || !strip->GetBrush())
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    LOGBRUSH lb{};
    strip->GetBrush()->GetLogBrush(&lb);
    dc->SetBkColor(lb.lbColor);
    if (column == kColVolumeValue || column == kColPanValue)
        dc->SetTextColor(m_valueText);
    return strip->GetBrush();
}

// Moves the content by at most the requested distance and returns the distance really moved.
// Positive values move it right or down, and never past the origin: with the top at -50, a request
// for 70 gives 50. Negative values stop when the far edge meets the client edge, and become 0 if
// the content fits.
CSize CTrPlDlg::ScrollContent(int dx, int dy)
{
    CRect client;
    GetClientRect(&client);
    if (dx > 0)
        dx = std::min(dx, -m_rcContent.left);
    if (dx < 0 && m_rcContent.Width() > client.Width())
        dx = std::max(dx, client.right - m_rcContent.right);
    else if (dx < 0)
        dx = 0;
    if (dy > 0)
        dy = std::min(dy, -m_rcContent.top);
    if (dy < 0 && m_rcContent.Height() > client.Height())
        dy = std::max(dy, client.bottom - m_rcContent.bottom);
    else if (dy < 0)
        dy = 0;
    if (dx || dy) {
        // ScrollWindow moves the child windows, but not the rectangles kept by the strips and the
        // panel. They have to be shifted by the same amount, or the bands and later limits would
        // no longer match the controls.
        ScrollWindow(dx, dy);
        for (auto& s : m_strips)
            s->Row().OffsetRect(dx, dy);
        m_rcFirstRow.OffsetRect(dx, dy);
        m_rcContent.OffsetRect(dx, dy);
        Invalidate();
    }
    return CSize(dx, dy);
}

void CTrPlDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // A message with a bar comes from a volume or pan slider in a strip. Without one it comes from
    // the panel's own scroll bar, handled below.
    if (bar && bar->GetSafeHwnd()) {
        int column = 0;
        if (CTrPlStrip* strip = StripOfId(static_cast<UINT>(bar->GetDlgCtrlID()), &column))
            strip->OnCommand(column, code, static_cast<int>(pos), true);
        return;
    }
    CRect client;
    GetClientRect(&client);
    int dx = 0;
    switch (code) {
    case SB_LINELEFT:
        dx = 10;
        break;
    case SB_LINERIGHT:
        dx = -10;
        break;
    case SB_PAGELEFT:
        dx = 100;
        break;
    case SB_PAGERIGHT:
        dx = -100;
        break;
    case SB_LEFT:
        dx = -m_rcContent.left;
        break;
    case SB_RIGHT:
        dx = client.right - m_rcContent.right - client.left;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The distance from the current offset to the thumb, cut to whole steps of 10. With the
        // content's left at -30 and the thumb at 58, the difference of 28 gives a move of -20.
        dx = -((static_cast<int>(pos) + m_rcContent.left) / 10) * 10;
        break;
    default:
        CDialog::OnHScroll(code, pos, bar);
        return;
    }
    const CSize moved = ScrollContent(dx, 0);
    UpdateBars();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(static_cast<short>(moved.cx))), 0);
}

// One line is one row and one page is five rows, while the thumb moves to its exact position: with
// the top at -70 and the thumb at 105, the content moves by -35.
void CTrPlDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    CRect client;
    GetClientRect(&client);
    int dy = 0;
    switch (code) {
    case SB_LINEUP:
        dy = m_nPitch;
        break;
    case SB_LINEDOWN:
        dy = -m_nPitch;
        break;
    case SB_PAGEUP:
        dy = 5 * m_nPitch;
        break;
    case SB_PAGEDOWN:
        dy = -5 * m_nPitch;
        break;
    case SB_TOP:
        dy = -m_rcContent.top;
        break;
    case SB_BOTTOM:
        dy = client.bottom - m_rcContent.bottom - client.top;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        dy = -(static_cast<int>(pos) + m_rcContent.top);
        break;
    default:
        CDialog::OnVScroll(code, pos, bar);
        return;
    }
    ScrollContent(0, dy);
    UpdateBars();
}

// Sets both scroll ranges to the part of the content that does not fit. The page size stays zero,
// so the maximum itself can be reached as a position.
void CTrPlDlg::UpdateBars()
{
    CRect client;
    GetClientRect(&client);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    si.nMin = 0;
    si.nMax = std::max(0, m_rcContent.Height() - client.Height());
    si.nPos = -m_rcContent.top;
    SetScrollInfo(SB_VERT, &si, TRUE);
    // The content now fits but is still scrolled up. With an empty range there would be no bar to
    // bring it back, so it is returned to the top here.
    if (si.nMax == 0 && m_rcContent.top < 0) {
        ScrollContent(0, -m_rcContent.top);
        si.nPos = 0;
        SetScrollInfo(SB_VERT, &si, TRUE);
    }
    si.nMax = std::max(0, m_rcContent.Width() - client.Width());
    si.nPos = -m_rcContent.left;
    SetScrollInfo(SB_HORZ, &si, TRUE);
}

void CTrPlDlg::OnSize(UINT, int, int)
{
    if (g_sizing || !m_hWnd)
        return;
    g_sizing = true;
    UpdateBars();
    g_sizing = false;
}

// The strips go while the panel window still exists, ahead of the base class handling.
void CTrPlDlg::OnDestroy()
{
    DestroyStrips();
    CDialog::OnDestroy();
}

BOOL CTrPlDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_ESCAPE) {
            CMidiConsole* console = CMidiConsole::GetCurrent();
            // The command goes out only if the current console shows this panel's song. Escape is
            // consumed in either case, so the base dialog does not treat it as a cancel.
            if (console && console->GetSong() == m_pSong && m_pSong)
                if (CDocument* doc = console->GetSongDocument())
                    doc->OnCmdMsg(console_ids::kCmdShowConsole, CN_COMMAND, nullptr, nullptr);
            return TRUE;
        }
        if (msg->wParam == VK_SPACE) {
            // An edit inside a strip's control counts as that control.
            int column = -1;
            // Climbs from the focused window until an ID belongs to a strip or the panel is
            // reached. In the second case the column stays -1 and the space bar controls playback.
            for (CWnd* w = CWnd::FromHandle(msg->hwnd); w && w != this && column < 0; w = w->GetParent())
                if (!StripOfId(static_cast<UINT>(w->GetDlgCtrlID()), &column))
                    column = -1;
            // In the two name fields a space is text and has to reach the control.
            if (column == kColNameEdit || column == kColPartName)
                return CDialog::PreTranslateMessage(msg);
            if (m_pSong)
                if (auto* doc = dynamic_cast<CDocument*>(m_pSong->GetDocument()))
                    doc->OnCmdMsg(console_ids::kCmdPlayPause, CN_COMMAND, nullptr, nullptr);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// Starts dragging the parent window by the panel's background. The capture keeps mouse messages
// coming when the pointer leaves the panel.
void CTrPlDlg::OnLButtonDown(UINT, CPoint point)
{
    m_bDragging = 1;
    m_dragStart = point;
    SetCapture();
}

void CTrPlDlg::OnMouseMove(UINT, CPoint point)
{
    if (!m_bDragging)
        return;
    CWnd* console = GetParent();
    if (!console)
        return;
    CRect r;
    console->GetWindowRect(&r);
    // The panel moves along with its parent, so after each move the pointer is back at the start
    // point in client coordinates. The difference is therefore just the latest step and must not
    // be added up.
    const CSize d = point - m_dragStart;
    if (d.cx || d.cy)
        console->MoveWindow(r.left + d.cx, r.top + d.cy, r.Width(), r.Height(), TRUE);
}

void CTrPlDlg::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_bDragging)
        return;
    // Applies the last movement while the drag flag is still set, since OnMouseMove does nothing
    // without it.
    OnMouseMove(flags, point);
    m_bDragging = 0;
    ReleaseCapture();
}

// Shows the hand over the colour cells, which respond to a click, provided a hand cursor is
// available. Other places keep the default cursor.
BOOL CTrPlDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    int column = -1;
    if (wnd && StripOfId(static_cast<UINT>(wnd->GetDlgCtrlID()), &column) && column == kColColour && m_hHand) {
        ::SetCursor(m_hHand);
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}
