/*
 * Holds the editable columns of an event list: each parameter carries one value of an event, turns
 * it into text or list items and reads it back. An edit sets the value through Parse or
 * SelectItem; Apply then hands a changed value to the event inside a transaction and calls Reload,
 * so the parameter shows what the event really holds. Numbers are the base for bounded values, and
 * those for the lists of pitches, channels, programs and signatures. Times and durations switch
 * between plain ticks and measure:beat:tick, depending on a setting. Text and hex bytes have
 * parameters of their own.
 */
#include "midi/model/events/MidiParam.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "library/data/InstrumentNames.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Wnd.h"
#include "res/strings/StringIds.h"
#include "score/elements/Chunk.h"
#include "score/model/Measure.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Hands an edited column to its event as one action; false when the event cannot take it.
bool ApplyToEvent(COperationTransaction& transaction, CMidiTrackEvent& event, const CMidiParam& param)
{
    // Text and byte parameters are refused here, as are numeric columns other than time and
    // channel.
    const auto* numeric = dynamic_cast<const CMidiNumericParam*>(&param);
    if (!numeric) return false;
    const int value = numeric->GetValue();
    switch (param.GetColumn()) {
    case MIDI_COLUMN_TIME:
        if (!event.GetMeasure()) return false;
        transaction.Begin(IDS_UNDO_CHANGE_NOTE_START_TIME);
        event.ChangeTime(transaction, value);
        transaction.End();
        return true;
    case MIDI_COLUMN_CHANNEL:
        if (!event.IsChannelEvent()) return false;
        // An event made from a score element changes the element's voice; voices wrap at 4.
        if (auto* channelEvent = dynamic_cast<CMidiEvent*>(&event); channelEvent && dynamic_cast<CChunk*>(event.GetScoreObject())) {
            CMidiMeasure* measure = event.GetMeasure();
            // The score measure is looked up before the voice changes, and its voices are put in
            // order within the same transaction, so both belong to one undo step.
            auto* scoreMeasure = measure ? dynamic_cast<CMeasure*>(measure->GetScoreMeasure()) : nullptr;
            transaction.Begin(IDS_UNDO_CHANGE_VOICE);
            // In C++ the remainder of a negative number is negative, so 4 is added before the
            // second remainder: 5 gives voice 1 and -1 gives voice 3.
            channelEvent->ChangeVoice(transaction, ((value % 4) + 4) % 4);
            if (scoreMeasure) scoreMeasure->ReorderVoicesHere(&transaction);
            transaction.End();
            return true;
        }
        // Channels wrap: 16 is channel 0 again.
        transaction.Begin(IDS_UNDO_CHANGE_MIDI_CHANNEL);
        // Wraps the same way over 16 channels: 17 becomes 1 and -1 becomes 15.
        transaction.Add(std::make_unique<COpMidiEventChanChg>(&event, ((value % 16) + 16) % 16));
        transaction.End();
        return true;
    default: return false;
    }
}

// Ticks in the measure that holds the event, or 0 when there is no measure or system. Callers that
// divide by it have to check for 0.
int MeasureStep(const CMidiTrackEvent* event)
{
    const CMidiSystem* system = event && event->GetMeasure() ? event->GetMeasure()->GetSystem() : nullptr;
    return system ? system->GetLength() : 0;
}

int BeatStep(const CMidiTrackEvent* event)
{
    const CMidiSystem* system = event && event->GetMeasure() ? event->GetMeasure()->GetSystem() : nullptr;
    return system ? system->GetBeatTicks() : 0;
}

}  // namespace

bool CMidiTrackEvent::ApplyParam(COperationTransaction& transaction, const CMidiParam& param) { return ApplyToEvent(transaction, *this, param); }

namespace {
IMidiParamEditorFactory* g_editorFactory = nullptr;
}

// The pointer is kept but not owned, so the factory must live as long as it is set. With null, no
// editors are created.
void SetMidiParamEditorFactory(IMidiParamEditorFactory* factory) { g_editorFactory = factory; }

std::unique_ptr<CWnd> CMidiParam::CreateEditor(const RECT& rect, CWnd* parent, UINT id)
{
    if (!g_editorFactory)
        return nullptr;
    return g_editorFactory->CreateEditor(*this, rect, parent, id);
}

bool CMidiParam::ReadEditor(CWnd* editor)
{
    // With no editor there is nothing to read, and that does not count as failure.
    if (!editor || !g_editorFactory)
        return true;
    return g_editorFactory->ReadEditor(*this, *editor);
}

// Does nothing without an event or when the value equals its reference.
bool CMidiParam::Apply(COperationTransaction& transaction)
{
    if (!m_event || !IsChanged()) return false;
    const bool applied = m_event->ApplyParam(transaction, *this);
    // Reloads whether or not the event took the value, so a refused edit does not stay visible as
    // if it had worked. The event is read again here, so it must outlive ApplyParam.
    Reload();
    return applied;
}

// Numbers ------------------------------------------------------------------------------------------

long CMidiNumericParam::LeadingNumber(const CString& text, bool* cleanEnd)
{
    const char* begin = text.GetString();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // have for letters beyond ASCII.
    if (cleanEnd) *cleanEnd = *end == '\0' || std::isspace(static_cast<unsigned char>(*end));
    return value;
}

CString CMidiNumericParam::GetText() const
{
    CString text;
    text.Format("%d", m_value);
    return text;
}

bool CMidiNumericParam::IsValid(const CString& text) const
{
    const char* begin = text.GetString();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    // A result of 0 may mean a typed 0 or no number at all, so it counts only if the whole text
    // was used: "0" passes and "abc" does not. A nonzero number may have text behind it.
    return value != 0 || *end == '\0';
}

bool CMidiNumericParam::Parse(const CString& text)
{
    bool cleanEnd = false;
    const long value = LeadingNumber(text, &cleanEnd);
    if (value == 0 && !cleanEnd) return false;
    // strtol stops at its own limit when there are too many digits, and the clamp brings the
    // result into int range: 3000000000 ends as 2147483647.
    SetValue(static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX)));
    return true;
}

CMidiNumericBoundParam::CMidiNumericBoundParam(int column, CMidiTrackEvent* event, int value, int minimum, int maximum, int percentSetting)
    : CMidiNumericParam(column, event, value), m_minimum(minimum), m_maximum(maximum), m_percentSetting(percentSetting)
{
}

// A setting id of 0 means that the parameter has no percent form. Otherwise percent is in use
// while the setting's value is 0.
bool CMidiNumericBoundParam::IsPercentMode() const { return m_percentSetting != 0 && AppGetHiddenInt(m_percentSetting) == 0; }

// Out-of-range values are pulled to the nearest bound, not rejected: with bounds 0 and 127, 200
// becomes 127.
void CMidiNumericBoundParam::SetValue(int value) { CMidiNumericParam::SetValue(std::clamp(value, m_minimum, m_maximum)); }

CString CMidiNumericBoundParam::GetText() const
{
    // Equal bounds would mean a division by zero below, so the plain number is shown instead.
    if (!IsPercentMode() || m_maximum == m_minimum) return CMidiNumericParam::GetText();
    CString text;
    // Adding 0.5 before the cast rounds to the nearest percent: 100 in a range of 0 to 127 is 78.7
    // and shows as 79 %.
    text.Format("%d %%", static_cast<int>((GetValue() - m_minimum) * 100.0 / (m_maximum - m_minimum) + 0.5));
    return text;
}

bool CMidiNumericBoundParam::Parse(const CString& text)
{
    if (IsPercentMode()) {
        // The limits keep the product below small: with a range of 127 it stays within 12,700,000.
        // Text without a number counts as 0 percent and so gives the minimum.
        const long percent = std::clamp<long>(LeadingNumber(text, nullptr), -100000, 100000);
        // The division cuts off the fraction: 79 percent of 0 to 127 is 100.33 and gives 100.
        // Percentages beyond 0 to 100 end at a bound in SetValue.
        SetValue(static_cast<int>(m_minimum + (static_cast<long>(m_maximum) - m_minimum) * percent / 100));
        return true;
    }
    return CMidiNumericParam::Parse(text);
}

void CMidiNumericBoundParam::Reload()
{
    // Notes read their key and velocity again; other values come with their events' columns.
    if (const auto* note = dynamic_cast<const CMidiNote*>(GetEvent())) {
        if (GetColumn() == MIDI_COLUMN_PITCH) SetValue(note->GetKey());
        else if (GetColumn() == MIDI_COLUMN_VALUE) SetValue(GetTimeMode() == 1 ? note->GetNotatedVelocity() : note->GetVelocity());
    }
    // The present value becomes the new reference, for events that are not notes too, so it no
    // longer counts as an edit.
    SetReference(GetValue());
}

// List positions count from the minimum, so a range starting at 1 has value 4 at index 3. A value
// outside the list gives -1, meaning no selection.
int CMidiNumericBoundParam::GetSelectedItem() const
{
    const int index = GetValue() - m_minimum;
    return index >= 0 && index < GetItemCount() ? index : -1;
}

bool CMidiNumericBoundParam::SelectItem(int index)
{
    if (index < 0 || index >= GetItemCount()) return false;
    SetValue(m_minimum + index);
    return true;
}

// Lists ---------------------------------------------------------------------------------------------

namespace {

CString ItemNumber(const char* format, int value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// Events without a key return the fallback; CMidiPitchParam passes its own value there and so
// keeps it on reload.
int KeyOf(const CMidiTrackEvent* event, int fallback)
{
    if (const auto* note = dynamic_cast<const CMidiNote*>(event)) return note->GetKey();
    if (const auto* pressure = dynamic_cast<const CMidiKeyPressure*>(event)) return pressure->GetKey();
    return fallback;
}

// A program change names its program itself; other events show that of their instrument, or 0
// without one.
int ProgramOf(const CMidiTrackEvent* event)
{
    if (const auto* change = dynamic_cast<const CMidiProgramChange*>(event)) return change->GetProgram();
    const CMidiInstrument* instrument = event ? event->GetInstrument() : nullptr;
    return instrument ? instrument->GetProgram() : 0;
}

// A track with a score staff shows voices instead of channels, which changes the range and the
// colours in CMidiChannelParam.
bool InVoiceMode(const CMidiTrackEvent* event)
{
    const CMidiTrack* track = event ? event->GetTrack() : nullptr;
    return track && track->GetScoreStaff();
}

void KeySignatureOf(const CMidiTrackEvent* event, int& key, int& minor)
{
    const auto* signature = dynamic_cast<const CMidiMetaKeySignature*>(event);
    key = signature ? signature->GetKey() : 0;
    minor = signature ? signature->GetMode() : 0;
}

void TimeSignatureOf(const CMidiTrackEvent* event, int& numerator, int& denominator)
{
    int clocks = 0;
    int thirtySeconds = 0;
    // Events without a time signature read as 4/4, so the numerator and denominator columns still
    // have a valid value.
    numerator = denominator = 4;
    if (const auto* signature = dynamic_cast<const CMidiTimeSignature*>(event)) signature->GetValues(numerator, denominator, clocks, thirtySeconds);
}

}  // namespace

// The list runs from high to low: index 0 is key 127, shown as G-10, and index 67 is key 60, shown
// as C-5.
CString CMidiPitchParam::GetItemText(int index) const { return index >= 0 && index < 128 ? FormatPitchName(127 - index) : CString(); }

bool CMidiPitchParam::SelectItem(int index)
{
    if (index < 0 || index >= 128) return false;
    // Mirrors the order used by GetItemText; the two have to change together, or a click would
    // pick another key than the one shown.
    SetValue(127 - index);
    return true;
}

void CMidiPitchParam::Reload() { Reset(KeyOf(GetEvent(), GetValue())); }

// Values run from 0 to 3 for voices and from 0 to 15 for channels. InVoiceMode is asked twice
// because the base class is built before m_voiceMode has a value.
CMidiChannelParam::CMidiChannelParam(CMidiTrackEvent* event)
    : CMidiNumericBoundParam(MIDI_COLUMN_CHANNEL, event, 0, 0, InVoiceMode(event) ? 3 : 15), m_voiceMode(InVoiceMode(event))
{
    CMidiChannelParam::Reload();
}

// Shown counting from 1 while values count from 0, so channel 0 appears as 1.
CString CMidiChannelParam::GetItemText(int index) const { return index >= 0 && index < GetItemCount() ? ItemNumber(" %2u", index + 1) : CString(); }

int CMidiChannelParam::GetItemColorSetting(int index) const
{
    if (index < 0 || index >= GetItemCount()) return 0;
    // The colour settings are reached by adding the index, so their ids must follow one another
    // without gaps: 4 for voices and 16 for channels.
    return (m_voiceMode ? PROP_COLOR_VOICE_FIRST : PROP_MIDI_CHANNEL_COLOR_FIRST) + index;
}

void CMidiChannelParam::Reload() { Reset(GetEvent() ? GetEvent()->GetChannel() : 0); }

CMidiInstrumentParam::CMidiInstrumentParam(CMidiTrackEvent* event) : CMidiNumericBoundParam(MIDI_COLUMN_VALUE, event, ProgramOf(event), 0, 127) {}

CString CMidiInstrumentParam::GetItemText(int index) const
{
    if (index < 0 || index >= 128) return CString();
    const CMidi* song = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    const CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    // Names depend on the song's instrument set; without a song or list, set 0 is used.
    return GetInstrumentName(index, list ? list->GetInstrumentSet() : 0);
}

void CMidiInstrumentParam::Reload() { Reset(ProgramOf(GetEvent())); }

// Values run from -7 to 7, which makes 15 list items: index 0 stands for -7, index 7 for 0 and
// index 9 for 2.
CMidiKeySignatureParam::CMidiKeySignatureParam(CMidiTrackEvent* event) : CMidiNumericBoundParam(MIDI_COLUMN_VALUE, event, 0, -7, 7) { CMidiKeySignatureParam::Reload(); }

CString CMidiKeySignatureParam::GetText() const { return FormatKeySignature(GetValue()); }

CString CMidiKeySignatureParam::GetItemText(int index) const { return index >= 0 && index < 15 ? FormatKeySignature(index - 7) : CString(); }

void CMidiKeySignatureParam::Reload()
{
    int key = 0;
    int minor = 0;
    KeySignatureOf(GetEvent(), key, minor);
    Reset(key);
}

// Second value of the same key signature event, and therefore one column further than the key. 0
// is major and 1 is minor.
CMidiTonalityParam::CMidiTonalityParam(CMidiTrackEvent* event) : CMidiNumericBoundParam(MIDI_COLUMN_VALUE + 1, event, 0, 0, 1) { CMidiTonalityParam::Reload(); }

CString CMidiTonalityParam::GetText() const { return GetItemText(GetValue()); }

CString CMidiTonalityParam::GetItemText(int index) const
{
    if (index < 0 || index > 1) return CString();
    return LoadStringText(index == 1 ? IDS_MIDI_MINOR : IDS_MIDI_MAJOR);
}

void CMidiTonalityParam::Reload()
{
    int key = 0;
    int minor = 0;
    KeySignatureOf(GetEvent(), key, minor);
    // KeySignatureOf yields both values; this column keeps the mode and CMidiKeySignatureParam
    // keeps the key.
    Reset(minor);
}

CMidiMetrumNumerator::CMidiMetrumNumerator(CMidiTrackEvent* event) : CMidiNumericBoundParam(MIDI_COLUMN_VALUE, event, 1, 1, 32) { CMidiMetrumNumerator::Reload(); }

CString CMidiMetrumNumerator::GetItemText(int index) const { return index >= 0 && index < 32 ? ItemNumber("%d", index + 1) : CString(); }

void CMidiMetrumNumerator::Reload()
{
    int numerator = 0;
    int denominator = 0;
    TimeSignatureOf(GetEvent(), numerator, denominator);
    Reset(numerator);
}

// The bounds allow 1 to 64, but the list offers just the seven powers of two in that range, so the
// item methods here replace the counting from the minimum.
CMidiMetrumDenominator::CMidiMetrumDenominator(CMidiTrackEvent* event) : CMidiNumericBoundParam(MIDI_COLUMN_VALUE + 1, event, 1, 1, 64) { CMidiMetrumDenominator::Reload(); }

CString CMidiMetrumDenominator::GetItemText(int index) const { return index >= 0 && index < 7 ? ItemNumber("%d", 1 << index) : CString(); }

// Searches for the power of two that matches: 8 is found at index 3, while 6 matches nothing and
// gives -1.
int CMidiMetrumDenominator::GetSelectedItem() const
{
    for (int index = 0; index < 7; ++index)
        if (1 << index == GetValue()) return index;
    return -1;
}

bool CMidiMetrumDenominator::SelectItem(int index)
{
    if (index < 0 || index >= 7) return false;
    SetValue(1 << index);
    return true;
}

void CMidiMetrumDenominator::Reload()
{
    int numerator = 0;
    int denominator = 0;
    TimeSignatureOf(GetEvent(), numerator, denominator);
    Reset(denominator);
}

// Times --------------------------------------------------------------------------------------------

bool CMidiTimeParam::TicksMode() { return AppGetInt(MIDI_SETTING_TIME_AS_TICKS) == 1; }

CMidiTimeParam::CMidiTimeParam(int column, CMidiTrackEvent* event) : CMidiNumericParam(column, event, 0) { CMidiTimeParam::Reload(); }

// Time mode 1 reads the notated time and other modes the played one. Without an event the time is
// 0.
void CMidiTimeParam::Reload()
{
    const CMidiTrackEvent* event = GetEvent();
    SetValue(event ? (GetTimeMode() == 1 ? event->GetAbsoluteNotatedTime() : event->GetAbsoluteTime()) : 0);
    SetReference(GetValue());
}

// The colon is allowed only where positions are typed as measure:beat:tick.
CString CMidiTimeParam::GetAllowedChars() const { return TicksMode() ? "0123456789" : "0123456789:"; }

CString CMidiTimeParam::GetText() const
{
    const CMidi* song = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    // Comes before the check for ticks, so an event outside a song shows no time in either form.
    if (!song) return CString();
    if (TicksMode()) return CMidiNumericParam::GetText();
    return song->FormatTime(GetValue());
}

namespace {
// "%d:%d:%d" with defaults 1, 1, 0 (measure and beat counted from 1).
void ScanPosition(const CString& text, int defaultMeasure, int defaultBeat, int& measure, int& beat, int& tick)
{
    measure = defaultMeasure;
    beat = defaultBeat;
    tick = 0;
    // sscanf leaves the values it cannot read as they were, so the defaults set above fill in for
    // missing parts: "3" gives 3:1:0 and "3:2" gives 3:2:0.
    std::sscanf(text.GetString(), "%d:%d:%d", &measure, &beat, &tick);
}
}  // namespace

bool CMidiTimeParam::IsValid(const CString& text) const
{
    if (TicksMode()) return CMidiNumericParam::IsValid(text);
    int measure, beat, tick;
    ScanPosition(text, 1, 1, measure, beat, tick);
    return measure >= 1 && beat >= 1 && tick >= 0;
}

bool CMidiTimeParam::Parse(const CString& text)
{
    const CMidi* song = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    if (!song) return false;
    if (TicksMode()) return CMidiNumericParam::Parse(text);
    // Checked before anything is stored, so bad text leaves the old value in place.
    if (!IsValid(text)) return false;
    int measure, beat, tick;
    ScanPosition(text, 1, 1, measure, beat, tick);
    // Typed measures and beats count from 1 but the song counts from 0: "2:3:0" is passed on as
    // measure 1, beat 2, tick 0.
    SetValue(song->PositionToTicks(measure - 1, beat - 1, tick));
    return true;
}

CMidiDurationParam::CMidiDurationParam(CMidiTrackEvent* note) : CMidiTimeParam(MIDI_COLUMN_DURATION, note) { CMidiDurationParam::Reload(); }

void CMidiDurationParam::Reload()
{
    const auto* note = dynamic_cast<const CMidiNote*>(GetEvent());
    // Takes the length of the whole chain of pieces, so a split note shows the same duration on
    // whichever piece it is asked. Events that are not notes show 0.
    SetValue(note ? note->GetFullLength(GetTimeMode()) : 0);
    SetReference(GetValue());
}

CString CMidiDurationParam::GetText() const
{
    CString text;
    if (TicksMode()) {
        text.Format("%d", GetValue());
        return text;
    }
    // Measures of the event's system, then beats and ticks (later signatures count as this one).
    const int measureStep = MeasureStep(GetEvent());
    const int beatStep = BeatStep(GetEvent());
    // Both steps are divisors below, and they are 0 for an event without a measure or system.
    if (measureStep <= 0 || beatStep <= 0) return CString();
    const int rest = GetValue() % measureStep;
    // With 1920 ticks to the measure and 480 to the beat, 2500 ticks leave a rest of 580 and show
    // as 1:1:0100.
    text.Format("%d:%d:%04d", GetValue() / measureStep, rest / beatStep, rest % beatStep);
    return text;
}

bool CMidiDurationParam::IsValid(const CString& text) const
{
    if (TicksMode()) return CMidiNumericParam::IsValid(text);
    int measures, beats, ticks;
    ScanPosition(text, 1, 1, measures, beats, ticks);
    // Here the parts are amounts and not positions, so 0 measures and 0 beats are allowed, unlike
    // in CMidiTimeParam.
    return measures >= 0 && beats >= 0 && ticks >= 0;
}

bool CMidiDurationParam::Parse(const CString& text)
{
    if (TicksMode()) return CMidiNumericParam::Parse(text);
    if (!IsValid(text)) return false;
    int measures, beats, ticks;
    ScanPosition(text, 1, 1, measures, beats, ticks);
    // Reverses GetText: 1:1:0100 gives 1920 + 480 + 100 = 2500. The sum is made in long long
    // because large typed numbers would overflow an int, and it is capped before it is stored.
    const long long total = static_cast<long long>(measures) * MeasureStep(GetEvent()) + static_cast<long long>(beats) * BeatStep(GetEvent()) + ticks;
    SetValue(static_cast<int>(std::min<long long>(total, INT32_MAX)));
    return true;
}

// Text and data ------------------------------------------------------------------------------------

CMidiStringParam::CMidiStringParam(int column, CMidiTrackEvent* event, const CString& text, int maximumLength)
    : CMidiParam(column, event), m_value(text), m_reference(text), m_maximumLength(maximumLength)
{
}

bool CMidiStringParam::Parse(const CString& text)
{
    // A negative maximum means no limit. Longer text is cut and not refused: with a maximum of 5,
    // "Allegro" becomes "Alleg".
    m_value = m_maximumLength >= 0 && text.GetLength() > m_maximumLength ? text.Left(m_maximumLength) : text;
    return true;
}

// The bytes are copied into m_value before they are moved into m_reference. That depends on
// m_value being declared first, since members are initialised in declaration order.
CMidiHexDataParam::CMidiHexDataParam(int column, CMidiTrackEvent* event, std::vector<BYTE> bytes)
    : CMidiParam(column, event), m_value(bytes), m_reference(std::move(bytes))
{
}

// Writes two capital hex digits and a space for each byte, the last one included: 240 and 10
// become "F0 0A ". IsValid accepts that trailing space.
CString HexDataText(const std::vector<BYTE>& bytes)
{
    CString text;
    for (BYTE b : bytes) text.AppendFormat("%02X ", b);
    return text;
}

CString CMidiHexDataParam::GetText() const { return HexDataText(m_value); }

// Accepts spaces and runs of one or two digits, with capital letters only: "F0 7" passes, "F07"
// and "f0" do not. Empty text is valid and stands for no bytes.
bool CMidiHexDataParam::IsValid(const CString& text) const
{
    const std::string s = text.GetString();
    int run = 0;
    for (char c : s) {
        if (c == ' ') {
            run = 0;
            continue;
        }
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        if (++run > 2) return false;
    }
    return true;
}

bool CMidiHexDataParam::Parse(const CString& text)
{
    // Has to come before the clear, so that refused text leaves the old bytes as they were.
    if (!IsValid(text)) return false;
    m_value.clear();
    const std::string s = text.GetString();
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        // Each run between spaces becomes one byte, and a single digit is enough: "F0 7" gives
        // 0xF0 and 0x07.
        m_value.push_back(static_cast<BYTE>(std::strtoul(s.substr(start, i - start).c_str(), nullptr, 16) & 0xFF));
    }
    return true;
}
