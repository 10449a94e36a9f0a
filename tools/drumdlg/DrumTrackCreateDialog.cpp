/*
 * Turns the dialog's fields into a measure range and the captured range into a saved pattern.
 * OnInitDialog fills both lists; from then on, changes of begin, length or track go through
 * UpdateRanges, which pulls the two numbers into the measures of the chosen source. OnOK checks
 * the name, clamps the range again, lets the static CapturePattern fill a CDrumData and closes the
 * dialog only once that is saved. The track list keeps raw track pointers as item data, so the
 * song's tracks must stay in place while the dialog is open. The fields count measures from 1,
 * CapturePattern from 0.
 */
#include "tools/drumdlg/DrumTrackCreateDialog.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNAMIC(CDrumTrackCreateDialog, CDialog)

BEGIN_MESSAGE_MAP(CDrumTrackCreateDialog, CDialog)
    ON_CONTROL(EN_CHANGE, CDrumTrackCreateDialog::kBegin, OnRangeChanged)
    ON_CONTROL(EN_CHANGE, CDrumTrackCreateDialog::kLength, OnRangeChanged)
    ON_CONTROL(CBN_SELCHANGE, CDrumTrackCreateDialog::kTrack, OnRangeChanged)
END_MESSAGE_MAP()

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi* song, CWnd* pParentWnd) : CDialog(IDD, pParentWnd), m_pSong(song) {}

bool CDrumTrackCreateDialog::CapturePattern(CMidi* song, CMidiTrack* track, int begin, int length, CDrumData& pattern)
{
    if (!song)
        return false;
    // Without a track the first part only supplies the measure grid; the notes then come from the
    // whole song.
    CMidiPart* part = track ? track->GetPart() : song->GetPart(0);
    if (!part || part->GetSystemCount() == 0)
        return false;
    const int count = part->GetSystemCount();
    // With 10 systems, begin 8 and length 5, the walk covers systems 8 and 9, because the last
    // index is cut from 12 to 9. The length itself stays 5 for RaiseLength below.
    begin = std::clamp(begin, 0, count - 1);
    length = std::max(length, 1);
    CMidiSystem* first = part->GetSystemByIndex(begin);
    CMidiSystem* last = part->GetSystemByIndex(std::min(begin + length - 1, count - 1));
    const int startTick = first->GetStartTick();
    const int endTick = last->GetEndTick();
    const int base = first->GetIndex();
    pattern.SetBeats(static_cast<WORD>(std::clamp(first->GetNumerator(), 1, 0xFFFF)));

    std::unique_ptr<IMidiIterator> walk;
    if (track)
        walk = std::make_unique<CMidiTrackIterator>(true, track, nullptr, false);
    else
        walk = std::make_unique<CMidiFlatIterator>(true, song, false);
    walk->Seek(0, startTick);
    while (walk->Next()) {
        // The casts hold only because the same test of track chose the iterator's type above; both
        // places must change together.
        const tagMidiPosition& at = track ? static_cast<CMidiTrackIterator&>(*walk).GetPosition()
                                          : static_cast<CMidiFlatIterator&>(*walk).GetPosition();
        CMidiTrackEvent* event = at.event;
        if (!event)
            continue;  // a jump marker
        const int tick = event->GetAbsoluteTime();
        // The end tick is exclusive: a note exactly on the bar line after the range ends the walk.
        // Stopping here instead of skipping relies on the walk delivering rising ticks.
        if (tick >= endTick)
            break;
        auto* note = dynamic_cast<CMidiNote*>(event);
        // A tied note's later pieces are passed over, since its first piece already brings the
        // full length.
        if (!note || note->GetPreviousPiece() || tick < startTick)
            continue;
        const CMidiInstrument* instrument = note->GetInstrument();
        if (!instrument || !instrument->IsPercussion())
            continue;
        // When all tracks are walked, a note can belong to another part. Its measure is then
        // looked up by tick in the part that gives the range, so that index, start and length come
        // from one grid.
        CMidiSystem* system = note->GetMeasure() ? note->GetMeasure()->GetSystem() : nullptr;
        if (!system || system->GetPart() != part)
            system = part->GetSystemAt(tick, false);
        if (!system)
            continue;
        CDrumEvent drum;
        // Measures count from the start of the range: with base 4, a note in system 6 lands in
        // measure 2.
        drum.measure = static_cast<WORD>(std::clamp(system->GetIndex() - base, 0, 0xFFFF));
        drum.key = static_cast<BYTE>(std::clamp(note->GetKey(), 0, 127));
        drum.velocity = static_cast<BYTE>(std::clamp(note->GetVelocity(), 0, 127));
        drum.SetTiming(tick - system->GetStartTick(), note->GetFullLength(0), system->GetLength(), system->GetNumerator());
        pattern.AddEvent(drum);
    }
    pattern.RaiseLength(length);
    // True says only that the range could be walked, not that it held percussion; OnOK asks
    // HasEvents for that.
    return true;
}

CMidiTrack* CDrumTrackCreateDialog::SelectedTrack() const
{
    if (!m_trackList.GetSafeHwnd())
        return nullptr;
    const int selected = m_trackList.GetCurSel();
    // The entry for all tracks carries item data 0, so it gives null just as a missing selection
    // does, and both mean the whole song to the callers.
    return selected < 0 ? nullptr : reinterpret_cast<CMidiTrack*>(m_trackList.GetItemData(selected));
}

int CDrumTrackCreateDialog::GetSourceMeasureCount() const
{
    if (!m_pSong)
        return 0;
    if (CMidiTrack* track = SelectedTrack()) {
        CMidiPart* part = track->GetPart();
        CMidiSystem* last = part ? part->GetLastSystem() : nullptr;
        return last ? last->GetIndex() + 1 : 0;
    }
    return m_pSong->GetMeasureCount();
}

void CDrumTrackCreateDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTrack, m_trackList);
    DDX_Control(pDX, kStyle, m_styleList);
    DDX_Control(pDX, kBeginSpin, m_beginSpin);
    DDX_Control(pDX, kLengthSpin, m_lengthSpin);
    DDX_Text(pDX, kName, m_name);
    DDX_CBIndex(pDX, kTrack, m_trackIndex);
    DDX_Text(pDX, kBegin, m_begin);
    DDX_Text(pDX, kLength, m_length);
}

BOOL CDrumTrackCreateDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_pSong)
        return TRUE;
    CComboBox* tracks = &m_trackList;
    CComboBox* styles = &m_styleList;
    {
        for (int p = 0; p < m_pSong->GetPartCount(); ++p) {
            CMidiPart* part = m_pSong->GetPart(p);
            for (int t = 0; part && t < part->GetTrackCount(); ++t) {
                CMidiTrack* track = part->GetTrack(t);
                // The row that AddString returns is used for the item data, as a sorting list may
                // place the text elsewhere than at t.
                const int at = tracks->AddString(track->GetDisplayName(false));
                tracks->SetItemData(at, reinterpret_cast<DWORD_PTR>(track));
            }
        }
        const int all = tracks->AddString(LoadStringText(IDS_DRUM_CAPTURE_ALL_TRACKS));
        tracks->SetItemData(all, 0);
        tracks->SetCurSel(all);
    }
    {
        for (int s = 0; s < CDrumData::kStyleCount; ++s) {
            const int at = styles->AddString(CDrumData::GetStyleName(s));
            styles->SetItemData(at, static_cast<DWORD_PTR>(s));
        }
        // The initial style is found by its item data, because the row number need not equal the
        // style number.
        for (int i = 0; i < styles->GetCount(); ++i)
            if (static_cast<int>(styles->GetItemData(i)) == m_style)
                styles->SetCurSel(i);
    }
    UpdateRanges();
    // Raised last: the change notifications that arrive while the fields are being set up must not
    // start UpdateRanges.
    m_ready = true;
    return TRUE;
}

void CDrumTrackCreateDialog::OnRangeChanged()
{
    if (m_ready)
        UpdateRanges();
}

void CDrumTrackCreateDialog::UpdateRanges()
{
    // Read leniently: a field being typed may be empty for a moment, which keeps the last value
    // rather than interrupting the typing with a message.
    BOOL read = FALSE;
    const UINT begin = GetDlgItemInt(kBegin, &read, FALSE);
    if (read)
        m_begin = begin;
    const UINT length = GetDlgItemInt(kLength, &read, FALSE);
    if (read)
        m_length = length;
    const UINT count = static_cast<UINT>(std::max(GetSourceMeasureCount(), 0));
    if (m_begin > count)
        m_begin = count;
    if (m_length == 0)
        m_length = 1;
    // With 12 measures, begin 10 and length 5, the sum 15 is too large and the length becomes 12 -
    // 10 + 1 = 3. An empty source ends with begin 0 and length 1.
    if (m_begin + m_length > count)
        m_length = count >= m_begin ? count - m_begin + 1 : 1;
    m_beginSpin.SetRange32(1, static_cast<int>(std::max<UINT>(count, 1)));
    m_lengthSpin.SetRange32(1, static_cast<int>(std::max<UINT>(count >= m_begin ? count - m_begin + 1 : 1, 1)));
    // Written back only where the text differs: rewriting an edit that is being typed in would
    // move its caret (and notify again).
    const bool wasReady = m_ready;
    // Keeps the writes below from calling this method again through OnRangeChanged. The former
    // value is put back rather than true, because OnInitDialog calls here before the dialog is
    // ready.
    m_ready = false;
    const auto show = [this](int id, UINT value) {
        BOOL ok = FALSE;
        // An unreadable field counts as different, so an emptied one gets its last value back.
        if (GetDlgItemInt(id, &ok, FALSE) != value || !ok)
            SetDlgItemInt(id, value, FALSE);
    };
    show(kBegin, m_begin);
    show(kLength, m_length);
    m_ready = wasReady;
}

void CDrumTrackCreateDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    CString name = m_name;
    name.Trim();
    if (name.IsEmpty()) {
        AfxMessageBox(IDS_DRUM_CAPTURE_NO_NAME, MB_OK | MB_ICONERROR);
        return;
    }
    if (!CDrumData::IsValidName(name)) {
        AfxMessageBox(IDS_DRUM_CAPTURE_BAD_NAME, MB_OK | MB_ICONERROR);
        return;
    }
    CDrumData pattern;
    pattern.SetName(name);
    if (pattern.FileExists() && AfxMessageBox(IDS_DRUM_CAPTURE_EXISTS, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The range within the source's measures, counted from 1.
    const int count = GetSourceMeasureCount();
    if (count <= 0) {
        AfxMessageBox(IDS_DRUM_CAPTURE_NO_EVENTS, MB_OK | MB_ICONERROR);
        return;
    }
    // Begin goes first because the limit for the length depends on it: once begin is at most
    // count, that limit is at least 1 and the second clamp has a valid range.
    m_begin = std::clamp<UINT>(m_begin, 1, static_cast<UINT>(count));
    m_length = std::clamp<UINT>(m_length, 1, static_cast<UINT>(count) - m_begin + 1);
    if (m_styleList.GetCurSel() >= 0)
        m_style = static_cast<int>(m_styleList.GetItemData(m_styleList.GetCurSel()));
    pattern.SetStyle(static_cast<BYTE>(std::clamp(m_style, 0, CDrumData::kStyleCount - 1)));
    // The result can be ignored: a refused capture adds no events and is caught by the next test.
    CapturePattern(m_pSong, SelectedTrack(), static_cast<int>(m_begin) - 1, static_cast<int>(m_length), pattern);
    if (!pattern.HasEvents()) {
        AfxMessageBox(IDS_DRUM_CAPTURE_NO_EVENTS, MB_OK | MB_ICONERROR);
        return;
    }
    if (!pattern.Save()) {
        AfxMessageBox(IDS_DRUM_CAPTURE_SAVE_FAILED, MB_OK | MB_ICONERROR);
        return;
    }
    m_name = name;
    EndDialog(IDOK);
}
