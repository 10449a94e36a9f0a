/*
 * Keeps the playback settings of MIDI instruments (program, channel, port, volume, pan,
 * transposition, mute), takes them from score templates, users or track events, and sends them to
 * outputs. A list owns its instruments, and every instrument points back to it to reach the song,
 * the port manager, the outputs and the one solo shared by all. Stored sentinels stand for "use
 * the bound staff's template" and are resolved by the getters. For playback from a tick,
 * RefreshFromEvents works out what the events leave on each channel, and SendStates then transmits
 * it. Changes of order and channels wait behind a changed mark until ApplyChanges runs with no
 * instrument registered at the port manager. Edits that must be undoable go through a transaction.
 */
#include "midi/model/MidiInstrument.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentOperations.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace {
int Clamp127(int value) { return std::clamp(value, 0, 127); }
// Both links start null and are plain pointers: nothing here owns or deletes what they refer to,
// so whoever sets them keeps the target alive or sets null again.
IMidiPortManager* g_portManager = nullptr;
MidiOutputsProvider g_outputs = nullptr;
}  // namespace

void SetMidiPortManagerLink(IMidiPortManager* manager) { g_portManager = manager; }
IMidiPortManager* GetMidiPortManagerLink() { return g_portManager; }

void SetMidiOutputsProvider(MidiOutputsProvider provider) { g_outputs = provider; }
// The provider is asked at each call, so the outputs may change between calls; without a provider
// the result is null, which callers have to check.
IMidiOutputs* GetMidiOutputs() { return g_outputs ? g_outputs() : nullptr; }

// Instrument ---------------------------------------------------------------------------------------

CMidiInstrument::~CMidiInstrument()
{
    // The list keeps the solo as a raw pointer, which would dangle after this. When the list
    // itself is being destroyed it has already cleared m_list, and this step is skipped.
    if (m_list && m_list->GetSolo() == this) m_list->SetSolo(nullptr);
    // The staff voice that plays through this instrument lets go of it (its next use makes a new
    // one); unbound first, so that the staff does not unbind it again.
    if (CStaff* staff = m_staff) {
        // Saved first, because m_voice is reset to -1 before the staff is told which voice slot to
        // release.
        const int voice = m_voice;
        m_staff = nullptr;
        m_voice = -1;
        staff->LinkVoiceInstrument(nullptr, voice);
    }
}

// While bound, the staff's template decides and the instrument's own flag is ignored; the own flag
// counts again once the staff is gone.
bool CMidiInstrument::IsPercussion() const { return m_staff ? m_template.percussion : m_percussion; }

// A value equal to the bound staff's template is stored as the sentinel, so the instrument goes on
// following the template. With a template of -12, setting -12 stores the sentinel, while setting 0
// stores 0 and stays 0 if the template changes. The port manager is given the resolved value, not
// the sentinel.
void CMidiInstrument::SetTransposition(int halftones)
{
    if (m_staff && halftones == m_template.transposition) m_transposition = VOICE_TEMPLATE_TRANSPOSITION;
    else m_transposition = halftones;
    if (IMidiPortManager* manager = GetPortManager()) manager->SetTransposition(GetTransposition(), this);
}

// The by-user mark makes RefreshFromEvents keep this value when it is called with
// keepUserSettings; UpdateVolumeFromTrack clears the mark again. SetPan works the same way.
void CMidiInstrument::SetVolume(int volume)
{
    m_volume = Clamp127(volume);
    m_volumeByUser = true;
}

void CMidiInstrument::SetPan(int pan)
{
    m_pan = Clamp127(pan);
    m_panByUser = true;
}

// A solo overrides the mute flags: everything off the solo's channel and port is silent, and an
// instrument on them sounds even if its own flag is set. The flag itself is left alone and counts
// again when the solo ends.
bool CMidiInstrument::IsMuted() const
{
    const CMidiInstrument* solo = m_list ? m_list->GetSolo() : nullptr;
    if (solo) return !SameChannelAndPort(solo);
    return m_muted;
}

// Instruments that share a port and channel cannot be silenced apart, so the flag is written to
// all of them. Without a list just this instrument changes.
void CMidiInstrument::SetMute(bool mute)
{
    m_muted = mute;
    if (!m_list) return;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        CMidiInstrument* other = m_list->GetAt(i);
        if (other->m_channel == m_channel && other->m_port == m_port) other->m_muted = mute;
    }
}

// Compares channel and port rather than identity, so every instrument that shares them with the
// solo reports itself as solo.
bool CMidiInstrument::IsSolo() const
{
    const CMidiInstrument* solo = m_list ? m_list->GetSolo() : nullptr;
    return solo && solo->m_channel == m_channel && solo->m_port == m_port;
}

// Switching off works from any instrument on the solo's channel and port; from an instrument
// elsewhere it leaves the present solo in place.
void CMidiInstrument::SetSolo(bool solo)
{
    if (!m_list) return;
    if (solo) m_list->SetSolo(this);
    else if (IsSolo()) m_list->SetSolo(nullptr);
}

void CMidiInstrument::BindToStaff(CStaff* staff, int voice)
{
    if (m_staff == staff && m_voice == voice) return;
    m_staff = staff;
    m_voice = voice;
    // The staff points its voice slot here (CStaff::LinkVoiceInstrument) and hands in its
    // template values (SetStaffTemplate).
}

// The stored program wins; the sentinel falls back to the bound staff's template, or to program 0
// when there is no staff.
int CMidiInstrument::GetProgram() const
{
    if (m_program != VOICE_TEMPLATE_PROGRAM) return m_program;
    return m_staff ? m_template.program : 0;
}

// The current program is a temporary override of the instrument's own one, as left by program
// changes in the track; the sentinel means there is no override.
int CMidiInstrument::GetCurrentProgram() const { return m_currentProgram != VOICE_TEMPLATE_PROGRAM ? m_currentProgram : GetProgram(); }

// Any value outside 0 to 127 removes the override. After -1, for example, the port manager is
// given the instrument's own program.
void CMidiInstrument::SetCurrentProgram(int program)
{
    m_currentProgram = program < 0 || program > 127 ? VOICE_TEMPLATE_PROGRAM : static_cast<BYTE>(program);
    if (IMidiPortManager* manager = GetPortManager()) manager->SetProgram(GetCurrentProgram(), this);
}

// Takes over values read from a channel slot without telling the port manager and without setting
// the by-user marks, unlike SetVolume, SetPan and SetCurrentProgram. The transposition follows the
// same template rule as in SetTransposition.
void CMidiInstrument::ReadChannelSlot(int program, int volume, int pan, int transposition)
{
    m_currentProgram = program < 0 || program > 127 ? VOICE_TEMPLATE_PROGRAM : static_cast<BYTE>(program);
    m_volume = Clamp127(volume);
    m_pan = Clamp127(pan);
    if (m_staff && transposition == m_template.transposition) m_transposition = VOICE_TEMPLATE_TRANSPOSITION;
    else m_transposition = transposition;
}

int CMidiInstrument::GetTransposition() const
{
    if (m_transposition != VOICE_TEMPLATE_TRANSPOSITION) return m_transposition;
    return m_staff ? m_template.transposition : 0;
}

CString CMidiInstrument::GetName() const
{
    // A bound instrument shows its staff's name once staves carry names here.
    return m_name;
}

CMidi* CMidiInstrument::GetMidi() const { return m_list ? m_list->GetMidi() : nullptr; }

// Walks back from the tick over events of this controller until one belongs to this instrument,
// since a track may hold events of several. The search starts before tick + 1 so that an event at
// the tick itself counts: for tick 480 it looks before 481. INT_MAX is turned away first because
// adding 1 would overflow.
int CMidiInstrument::LastControllerMsb(const CMidiTrack* track, int tick, int controller, int fallback) const
{
    if (!track || tick == INT_MAX) return fallback;
    CMidiTrackEvent* event = track->FindEventBefore(tick + 1, MIDI_CONTROL_CHANGE, controller);
    while (event && event->GetInstrument() != this) event = track->FindPrevEvent(event, MIDI_CONTROL_CHANGE, controller);
    const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
    return control ? control->GetMsb() : fallback;
}

// Controller 10 is pan. The value now comes from the track, or from the default when the track has
// none, so the by-user mark is dropped.
void CMidiInstrument::UpdatePanFromTrack(const CMidiTrack* track, int tick)
{
    m_pan = LastControllerMsb(track, tick, 10, VOICE_DEFAULT_PAN);
    m_panByUser = false;
    if (IMidiPortManager* manager = GetPortManager()) manager->SetPan(m_pan, this);
}

void CMidiInstrument::UpdateVolumeFromTrack(const CMidiTrack* track, int tick)
{
    m_volume = LastControllerMsb(track, tick, 7, VOICE_DEFAULT_VOLUME);
    m_volumeByUser = false;
    if (IMidiPortManager* manager = GetPortManager()) manager->SetVolume(m_volume, this);
}

// Starts from the instrument's own program and looks back for its latest program change at or
// before the tick. The first one found ends the search, and an automatic one leaves the reset made
// at the start.
void CMidiInstrument::UpdateProgramFromTrack(const CMidiTrack* track, int tick)
{
    m_currentProgram = VOICE_TEMPLATE_PROGRAM;
    if (!track || tick == INT_MAX) return;
    for (CMidiTrackEvent* event = track->FindEventBefore(tick + 1, MIDI_PROGRAM_CHANGE, 0); event;
         event = track->FindPrevEvent(event, MIDI_PROGRAM_CHANGE, 0)) {
        const auto* change = dynamic_cast<const CMidiProgramChange*>(event);
        if (!change || change->GetInstrument() != this) continue;
        // An automatic change stands for the instrument's own program.
        if (!change->IsAutomatic()) SetCurrentProgram(change->GetProgram() & 0x7F);
        return;
    }
}

// Works on every track that uses this instrument: an event of the controller at exactly this tick
// gets the new value, otherwise a new event is inserted there. All tracks share one Begin/End
// pair, so the change forms one undo step.
void CMidiInstrument::ChangeController(COperationTransaction& transaction, int tick, int controller, int value)
{
    CMidi* song = GetMidi();
    if (!song) return;
    transaction.Begin(IDS_UNDO_CHANGE_CONTROLLER_VALUE);
    for (CMidiTrack* track = song->GetFirstTrack(); track; track = song->GetNextTrack(track)) {
        if (track->GetEventUses(this) <= 0) continue;
        // Only events at the tick itself: a later event of this instrument keeps its own value.
        CMidiTrackEvent* event = track->FindEventAt(tick, MIDI_CONTROL_CHANGE, controller);
        // Several events of this controller may share the tick, some of them from other
        // instruments; the search ends as soon as the next one lies at another tick.
        while (event && event->GetInstrument() != this) {
            event = track->FindNextEvent(event, MIDI_CONTROL_CHANGE, controller);
            if (event && event->GetAbsoluteTime() != tick) event = nullptr;
        }
        if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
            control->ChangeValue(transaction, controller, value);
            continue;
        }
        // A track without a measure at this tick is passed over and gets no event.
        CMidiMeasure* measure = track->GetMeasureAt(tick, false);
        if (!measure) continue;
        // The insertion takes a position within the system, not an absolute tick: tick 2000 in a
        // system that starts at 1920 gives position 80.
        const int start = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
        InsertControlChangeEvent(transaction, measure, this, tick - start, controller, value);
    }
    transaction.End();
}

// Copies the stored values as they are, sentinels included, so an inherited program or
// transposition resolves against this instrument's own staff. Name, volume, pan, mute and the
// binding are not touched. Compare Clone, which resolves them.
void CMidiInstrument::CopySettings(const CMidiInstrument& other)
{
    m_program = other.m_program;
    m_channel = other.m_channel;
    m_port = other.m_port;
    m_transposition = other.m_transposition;
    m_locked = other.m_locked;
    m_percussion = other.m_percussion;
}

// A null instrument counts as a match, so a caller that needs a real one has to check for it
// first.
bool CMidiInstrument::SameChannelAndPort(const CMidiInstrument* other) const
{
    return !other || (other->m_channel == m_channel && other->m_port == m_port);
}

// The copy keeps the number and the voice but is joined to no list and no staff. Program,
// percussion and transposition are therefore resolved through the getters: a sentinel copied as it
// is would read as 0 in an instrument without a staff.
std::unique_ptr<CMidiInstrument> CMidiInstrument::Clone() const
{
    auto copy = std::make_unique<CMidiInstrument>(GetId());
    copy->m_voice = m_voice;
    copy->m_program = static_cast<BYTE>(GetProgram());
    copy->m_port = m_port;
    copy->m_channel = m_channel;
    copy->m_locked = m_locked;
    copy->m_percussion = IsPercussion();
    copy->m_name = GetName();
    copy->m_transposition = GetTransposition();
    return copy;
}

IMidiPortManager* CMidiInstrument::GetPortManager() const { return m_list ? m_list->GetPortManager() : nullptr; }

IMidiOutputs* CMidiInstrument::GetOutputs() const { return m_list ? m_list->GetOutputs() : nullptr; }

// Does nothing without outputs. The status byte joins the message kind with the low four bits of
// the channel, so channel 9 gives 0xB9.
void CMidiInstrument::SendController(int controller, int value) const
{
    IMidiOutputs* outputs = GetOutputs();
    if (!outputs) return;
    outputs->SendToOutputs(PackShortMessage(static_cast<DWORD>(m_port), MIDI_CONTROL_CHANGE | (m_channel & 0x0Fu), static_cast<DWORD>(controller),
                                            static_cast<DWORD>(value)));
}

// Uses IsMuted rather than the stored flag, so an instrument silenced by another one's solo is
// reported as muted too.
int CMidiInstrument::GetEngineFlags() const
{
    return static_cast<int>((IsMuted() ? ENGINE_STATE_MUTED : 0) | (m_panByUser ? ENGINE_STATE_PAN_BY_USER : 0) |
                            (m_volumeByUser ? ENGINE_STATE_VOLUME_BY_USER : 0));
}

// Brings the instrument's channel at the outputs to the state held here. The order of the messages
// matters, so keep it when adding one.
void CMidiInstrument::SendState() const
{
    IMidiOutputs* outputs = GetOutputs();
    if (!outputs) return;
    // Controller 121 resets the channel's controllers. It has to go first, as it would otherwise
    // undo values sent below, such as a held sustain pedal.
    SendController(121, 0);
    // The bank goes before the program change: a synthesizer takes it at the program change.
    if (m_currentBank >= 0) {
        // The bank is a 14-bit number split into two 7-bit halves: bank 130 sends 1 on controller
        // 0 and 2 on controller 32. A negative bank means that none is known, and nothing is sent.
        SendController(0, (m_currentBank >> 7) & 0x7F);
        SendController(32, m_currentBank & 0x7F);
    }
    outputs->SendToOutputs(
        PackShortMessage(static_cast<DWORD>(m_port), MIDI_PROGRAM_CHANGE | (m_channel & 0x0Fu), static_cast<DWORD>(GetCurrentProgram()), 0));
    outputs->SendToOutputs(
        PackInstrumentCommand(ENGINE_CMD_TRANSPOSE, static_cast<uint32_t>(m_port), m_channel, static_cast<uint32_t>(GetTransposition())));
    SendController(10, m_pan);
    SendController(7, m_volume);
    // Controllers up to 31 carry 14-bit values and are sent as a coarse and a fine message.
    // Controller 1 with the value 8200 sends 64 on controller 1, then 8 on controller 33. The
    // coarse part goes first, because a receiver clears the fine part when it gets one; that is
    // also why a fine part of 0 can be left out.
    for (const auto& [controller, value] : m_currentControllers) {
        if (controller > 31) {
            SendController(controller, value & 0x7F);
            continue;
        }
        SendController(controller, (value >> 7) & 0x7F);
        if ((value & 0x7F) != 0) SendController(controller + 32, value & 0x7F);
    }
    SendFlags();
}

void CMidiInstrument::SendFlags() const
{
    if (IMidiOutputs* outputs = GetOutputs())
        outputs->SendCommandWord(
            PackInstrumentCommand(ENGINE_CMD_INSTRUMENT_STATE, static_cast<uint32_t>(m_port), m_channel, static_cast<uint32_t>(GetEngineFlags())), 0);
}

// Controller 123 is the channel mode message "all notes off"; it reaches the whole channel,
// including notes of other instruments that share it.
void CMidiInstrument::SendAllNotesOff() const { SendController(123, 0); }

void CMidiInstrument::SendSustainOff() const { SendController(64, 0); }

void CMidiInstrument::SendVolume() const { SendController(7, m_volume); }

void CMidiInstrument::SendPan() const { SendController(10, m_pan); }

void CMidiInstrument::SendProgram() const
{
    if (IMidiOutputs* outputs = GetOutputs())
        outputs->SendToOutputs(
            PackShortMessage(static_cast<DWORD>(m_port), MIDI_PROGRAM_CHANGE | (m_channel & 0x0Fu), static_cast<DWORD>(GetCurrentProgram()), 0));
}

void CMidiInstrument::SendTransposition() const
{
    if (IMidiOutputs* outputs = GetOutputs())
        outputs->SendToOutputs(
            PackInstrumentCommand(ENGINE_CMD_TRANSPOSE, static_cast<uint32_t>(m_port), m_channel, static_cast<uint32_t>(GetTransposition())));
}

COLORREF CMidiInstrument::GetColor() const
{
    // An instrument without a colour of its own takes one by its voice or channel. The cast to
    // unsigned keeps the index inside the table even for a negative number: -1 becomes 4294967295,
    // and the remainder by 16 is 15.
    static constexpr COLORREF kTable[16] = {
        RGB(40, 90, 170),  RGB(190, 40, 40),  RGB(30, 140, 60),  RGB(200, 130, 20), RGB(120, 60, 170), RGB(20, 150, 160),
        RGB(170, 60, 120), RGB(110, 110, 40), RGB(60, 60, 60),   RGB(230, 200, 60), RGB(90, 170, 230), RGB(230, 120, 120),
        RGB(120, 200, 120), RGB(160, 110, 80), RGB(200, 160, 220), RGB(140, 140, 140)};
    if (m_hasColor) return m_color;
    return kTable[static_cast<unsigned>(GetVoiceOrChannel()) % 16];
}

// Sort order of the list: instruments bound to a staff come before unbound ones, which go by port
// and then channel. Equal instruments precede each other in neither direction, as a sort needs.
bool InstrumentPrecedes(const CMidiInstrument* a, const CMidiInstrument* b)
{
    const bool boundA = a->GetBoundStaff() != nullptr;
    const bool boundB = b->GetBoundStaff() != nullptr;
    if (boundA != boundB) return boundA;
    if (boundA) {
        // By score part, then staff, then voice.
        const CStaff* staffA = a->GetBoundStaff();
        const CStaff* staffB = b->GetBoundStaff();
        // A staff without a part counts as -1 and so sorts ahead of the staves that have one.
        const int partA = staffA->GetPart() ? staffA->GetPart()->GetIndex() : -1;
        const int partB = staffB->GetPart() ? staffB->GetPart()->GetIndex() : -1;
        if (partA != partB) return partA < partB;
        if (staffA->GetIndex() != staffB->GetIndex()) return staffA->GetIndex() < staffB->GetIndex();
        return a->GetBoundVoice() < b->GetBoundVoice();
    }
    if (a->GetPort() != b->GetPort()) return a->GetPort() < b->GetPort();
    return a->GetChannel() < b->GetChannel();
}

// List ---------------------------------------------------------------------------------------------

CMidiInstrumentList::~CMidiInstrumentList()
{
    // The instruments are detached before the vector destroys them, so that their destructors do
    // not reach back into a list that is itself being torn down.
    m_solo = nullptr;
    for (auto& instrument : m_instruments) instrument->m_list = nullptr;
}

CMidiInstrument* CMidiInstrumentList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_instruments[static_cast<size_t>(index)].get() : nullptr;
}

// The document's counter is raised first and then returned: a counter at 41 becomes 42 and gives
// 42. In the fallback an empty list gives 1, and unnumbered instruments (-1) do not lower the
// result.
LONG CMidiInstrumentList::NewNumber()
{
    DWORD* counter = m_document ? m_document->GetIdCounter() : nullptr;
    if (counter) return static_cast<LONG>(++*counter);
    // Without a document the list numbers on from its highest number.
    LONG highest = 0;
    for (const auto& instrument : m_instruments) highest = std::max(highest, instrument->GetId());
    return highest + 1;
}

int CMidiInstrumentList::GetInstrumentSet() const
{
    CScore* score = m_song ? m_song->GetScore() : nullptr;
    return score ? score->GetInstrumentTemplates().GetInstrumentSet() : 0;
}

CMidiInstrument* CMidiInstrumentList::CreateInstrument()
{
    return AddInstrument(std::make_unique<CMidiInstrument>(NewNumber()));
}

// Made at the first request and remembered after that. PurgeUnused spares it; if Remove takes it
// out, the next request makes a new one.
CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument()
{
    if (m_percussion) return m_percussion;
    m_percussion = CreateInstrument();
    m_percussion->SetName(LoadStringText(IDS_MIDI_PERCUSSION));
    m_percussion->SetPercussion(true);
    m_percussion->SetProgram(0);
    m_percussion->SetTransposition(0);
    return m_percussion;
}

// The list becomes the owner and the returned pointer is just a reference to the instrument.
// Handing in one that is already listed adds no second entry.
CMidiInstrument* CMidiInstrumentList::AddInstrument(std::unique_ptr<CMidiInstrument> instrument)
{
    if (!instrument) return nullptr;
    CMidiInstrument* raw = instrument.get();
    // A listed instrument names this list (the search is skipped for one that does not).
    if (raw->m_list == this && Contains(raw)) {
        (void)instrument.release();  // already owned here
        return raw;
    }
    raw->m_list = this;
    // An id of -1 means unnumbered. The number is drawn before the instrument joins the vector, so
    // the fallback in NewNumber looks at the others alone.
    if (raw->GetId() == -1) raw->SetId(NewNumber());
    m_instruments.push_back(std::move(instrument));
    return raw;
}

// Accepts any kind of voice instrument. One that is already a CMidiInstrument moves into the list
// itself, its ownership passed on by release. For any other kind a new instrument takes over the
// values and the one handed in is destroyed on return, so callers must go on with the returned
// pointer. An unnumbered one is passed on as -1 and gets its number in AddInstrument.
IVoiceInstrument* CMidiInstrumentList::Add(std::unique_ptr<IVoiceInstrument> instrument)
{
    if (!instrument) return nullptr;
    if (auto* midi = dynamic_cast<CMidiInstrument*>(instrument.get())) {
        (void)instrument.release();
        return AddInstrument(std::unique_ptr<CMidiInstrument>(midi));
    }
    // A staff's own stand-in: a listed instrument with its values takes its place.
    auto listed = std::make_unique<CMidiInstrument>(instrument->GetNumber() == VOICE_UNNUMBERED ? -1 : instrument->GetNumber());
    listed->m_port = instrument->GetPort();
    listed->m_channel = instrument->GetChannel();
    listed->m_locked = instrument->IsLocked();
    listed->m_percussion = instrument->IsPercussion();
    listed->m_transposition = instrument->GetOwnTransposition();
    listed->m_program = instrument->GetOwnProgram();
    listed->m_volume = instrument->GetVolume();
    listed->m_volumeByUser = instrument->IsVolumeByUser();
    listed->m_pan = instrument->GetPan();
    listed->m_panByUser = instrument->IsPanByUser();
    listed->m_muted = instrument->IsMuted();
    // Sets the instrument's side of the binding alone; the staff's voice slot still has to be
    // pointed at the returned instrument.
    listed->m_staff = instrument->GetBoundStaff();
    listed->m_voice = instrument->GetBoundVoice();
    const bool solo = instrument->IsSolo();
    CMidiInstrument* raw = AddInstrument(std::move(listed));
    // This can be done only after the instrument is listed, because SetSolo refuses one that the
    // list does not contain.
    if (solo) SetSolo(raw);
    return raw;
}

// Compares addresses and does not read through the argument.
bool CMidiInstrumentList::Contains(const IVoiceInstrument* instrument) const
{
    return instrument && std::any_of(m_instruments.begin(), m_instruments.end(), [&](const auto& i) {
               return static_cast<const IVoiceInstrument*>(i.get()) == instrument;
           });
}

// Refuses an instrument that is not listed or that events or notes still use. On success the
// instrument is destroyed, and its destructor also frees the staff voice bound to it, so the
// caller's pointer is dead afterwards.
bool CMidiInstrumentList::Remove(CMidiInstrument* instrument)
{
    auto it = std::find_if(m_instruments.begin(), m_instruments.end(), [&](const auto& i) { return i.get() == instrument; });
    if (it == m_instruments.end()) return false;
    if (instrument->GetUseCount() > 0 || instrument->GetNoteUseCount() > 0) return false;
    // The list's own raw pointers are cleared before the erase so that neither is left pointing at
    // a destroyed instrument.
    if (m_solo == instrument) m_solo = nullptr;
    if (m_percussion == instrument) m_percussion = nullptr;
    m_instruments.erase(it);
    return true;
}

CMidiInstrument* CMidiInstrumentList::FindByNumber(LONG number) const
{
    for (const auto& instrument : m_instruments)
        if (instrument->GetId() == number) return instrument.get();
    return nullptr;
}

// Pending changes are applied first, because they can reorder the list and assign other channels.
// If that is refused, the search goes on with the channels as they are. The port is not compared:
// the first instrument on the channel is the answer.
CMidiInstrument* CMidiInstrumentList::FindByChannel(int channel)
{
    ApplyChanges();
    for (const auto& instrument : m_instruments)
        if (instrument->GetChannel() == channel) return instrument.get();
    return nullptr;
}

// An instrument already on the channel is returned whatever its program or percussion setting;
// those two arguments matter only for a newly made one. The staff branch looks up and creates
// nothing.
CMidiInstrument* CMidiInstrumentList::FindOrCreate(COperationTransaction& transaction, CMidiTrack* track, int channel, int program, bool percussion)
{
    if (track && track->GetScoreStaff()) {
        // A staff track plays through its staff's voice instruments: the channel is the voice. A
        // voice that no list holds yet (the staff's own until the document registers it) gives null.
        CStaff* staff = track->GetStaff();
        return staff ? dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(std::clamp(channel, 0, CStaff::kVoices - 1))) : nullptr;
    }
    const int clamped = std::clamp(channel, 0, 15);
    if (CMidiInstrument* found = FindByChannel(clamped)) return found;
    IMidiPortManager* manager = GetPortManager();
    // Without a port manager, or when it names no port with a negative number, the new instrument
    // goes to port 0.
    const int port = manager ? std::max(0, manager->GetFirstOutputPort()) : 0;
    CMidiInstrument* made = InsertMidiInstrument(transaction, *this, program, port, clamped, percussion, true);
    if (made) made->SetTransposition(0);
    return made;
}

// Null ends the solo. An unlisted instrument is refused and leaves the present solo as it was.
bool CMidiInstrumentList::SetSolo(CMidiInstrument* instrument)
{
    if (instrument && !Contains(instrument)) return false;
    m_solo = instrument;
    return true;
}

// Makes the next ApplyChanges sort the list and assign channels again, even if no single
// instrument was changed.
void CMidiInstrumentList::MarkAllChanged()
{
    for (auto& instrument : m_instruments) instrument->m_changed = true;
}

// Sorts the list and assigns channels if anything is marked as changed. It returns false while an
// instrument is registered with the port manager; the marks then stay set, so a later call does
// the work. Without a document, or with nothing marked, it returns true and changes nothing.
bool CMidiInstrumentList::ApplyChanges()
{
    if (!m_document) return true;
    IMidiPortManager* manager = GetPortManager();
    if (manager && std::any_of(m_instruments.begin(), m_instruments.end(), [&](const auto& i) { return manager->IsRegistered(i.get()); }))
        return false;
    bool any = false;
    for (auto& instrument : m_instruments) {
        // Every mark is cleared in this pass, so the test for changes must not stop at the first
        // one found.
        any = any || instrument->m_changed;
        instrument->m_changed = false;
    }
    if (!any) return true;
    StableInsertionSort(m_instruments, [](const auto& i) { return i.get(); }, InstrumentPrecedes);
    // Without a port manager nothing holds an instrument and there is nothing to assign.
    return manager ? manager->AssignChannels(m_song) : true;
}

void CMidiInstrumentList::SendStates() const
{
    for (const auto& instrument : m_instruments)
        if (instrument->GetUseCount() > 0) instrument->SendState();
}

// Goes to all instruments, not just those in use as in SendStates, so that a pedal held by one
// that has since lost its events is lifted too.
void CMidiInstrumentList::ReleaseSustain() const
{
    for (const auto& instrument : m_instruments) instrument->SendSustainOff();
}

namespace {

// Controllers whose last value a channel keeps for the notes after it: the coarse controllers
// other than bank, data entry, volume and pan, and the pedals, sound and effect controllers.
// Data increments, parameter numbers and channel mode messages act once and are not kept.
bool KeepsChannelValue(int controller)
{
    // Controllers 32 to 63 are left out because they are the fine halves of 0 to 31, whose own
    // slots hold the combined value.
    return (controller >= 1 && controller <= 31 && controller != 6 && controller != 7 && controller != 10) ||
           (controller >= 64 && controller <= 95);
}

// What the events leave on one port and channel at a tick; each slot with the absolute tick of
// the event that set it (-1: none yet).
struct ChannelEvents {
    struct Slot {
        int tick = -1;
        int value = 0;
    };
    const CMidiProgramChange* program = nullptr;
    int programTick = -1;
    // The instrument of the channel's earliest event: the channel plays it until a program change.
    const CMidiInstrument* first = nullptr;
    // The highest possible tick, so that the channel's first event takes the place whatever its
    // time.
    int firstTick = INT_MAX;
    Slot bankCoarse;  // controller 0, with its fine part
    Slot bankFine;    // a controller 32 of its own
    bool bankLater = false;
    // Indexed by controller number. The entries for 0 and 32 stay unset, as bank selects go to the
    // two bank slots.
    Slot controllers[128];
};

void Take(ChannelEvents::Slot& slot, int tick, int value)
{
    // Equal ticks: the later event in play order (or the later track) is the last one.
    if (tick < slot.tick) return;
    slot.tick = tick;
    slot.value = value;
}

}  // namespace

// Rebuilds pan, volume, program, bank and kept controllers of every instrument in use as they
// stand at the tick. State belongs to a port and channel, not to an instrument, so instruments
// that share a channel are given the same events. A tick of INT_MAX reads no events and leaves the
// defaults. With keepUserSettings, volume and pan set by the user survive.
void CMidiInstrumentList::RefreshFromEvents(int tick, bool keepUserSettings)
{
    std::map<std::pair<int, int>, ChannelEvents> channels;
    // Channels are entered up front for instruments in use; events on any other channel find no
    // entry below and are skipped.
    for (const auto& instrument : m_instruments)
        if (instrument->GetUseCount() > 0) channels.try_emplace({instrument->m_port, instrument->m_channel});
    // One walk through every track's events in play order: the last event of each kind at or
    // before the tick sets its slot; bank selects after it only tell that the channel has banks.
    if (m_song && tick != INT_MAX) {
        for (const CMidiTrack* track = m_song->GetFirstTrack(); track; track = m_song->GetNextTrack(track)) {
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasureByIndex(m);
                const int start = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const CMidiTrackEvent* event = measure->GetEvent(i);
                    if (!event || !event->IsChannelEvent()) continue;
                    const CMidiInstrument* owner = event->GetInstrument();
                    if (!owner || owner->m_list != this) continue;
                    const auto found = channels.find({owner->m_port, owner->m_channel});
                    if (found == channels.end()) continue;
                    ChannelEvents& channel = found->second;
                    // Event positions count from the start of their system, so the system's start
                    // tick is added to compare them across measures.
                    const int at = start + event->GetPlayedPosition();
                    // This also considers events after the tick, since the channel's first player
                    // is wanted even when nothing has sounded yet. On equal ticks the event met
                    // first stays.
                    if (at < channel.firstTick) {
                        channel.firstTick = at;
                        channel.first = owner;
                    }
                    const auto* control = event->GetStatus() == MIDI_CONTROL_CHANGE ? dynamic_cast<const CMidiControlEvent*>(event) : nullptr;
                    if (at > tick) {
                        if (control && control->IsBankSelect()) channel.bankLater = true;
                        continue;
                    }
                    if (const auto* change = event->GetStatus() == MIDI_PROGRAM_CHANGE ? dynamic_cast<const CMidiProgramChange*>(event) : nullptr) {
                        // As in Take, an equal tick lets the later event win.
                        if (at >= channel.programTick) {
                            channel.programTick = at;
                            channel.program = change;
                        }
                    } else if (control) {
                        const int controller = control->GetController();
                        if (controller == 0) Take(channel.bankCoarse, at, control->GetValue());
                        else if (controller == 32) Take(channel.bankFine, at, control->GetValue() & 0x7F);
                        else if (controller >= 0 && controller < 128) Take(channel.controllers[controller], at, control->GetValue());
                    }
                }
            }
        }
    }
    for (const auto& owned : m_instruments) {
        CMidiInstrument* instrument = owned.get();
        if (instrument->GetUseCount() <= 0) continue;
        // The entry is sure to exist, as the first loop made one for every instrument in use.
        const ChannelEvents& channel = channels[{instrument->m_port, instrument->m_channel}];
        IMidiPortManager* manager = GetPortManager();
        const bool registered = manager && manager->IsRegistered(instrument);
        // Pan and volume: the coarse part of the channel's last controller 10 and 7.
        const ChannelEvents::Slot& pan = channel.controllers[10];
        if (!keepUserSettings || !instrument->m_panByUser) {
            // The slot holds a 14-bit value and only its upper seven bits are used: 8192 gives 64.
            instrument->m_pan = pan.tick >= 0 ? (pan.value >> 7) & 0x7F : VOICE_DEFAULT_PAN;
            instrument->m_panByUser = false;
            if (registered) manager->SetPan(instrument->m_pan, instrument);
        }
        const ChannelEvents::Slot& volume = channel.controllers[7];
        if (!keepUserSettings || !instrument->m_volumeByUser) {
            instrument->m_volume = volume.tick >= 0 ? (volume.value >> 7) & 0x7F : VOICE_DEFAULT_VOLUME;
            instrument->m_volumeByUser = false;
            if (registered) manager->SetVolume(instrument->m_volume, instrument);
        }
        // Program: the channel's last program change; without one, the program of the instrument
        // that plays there first. An automatic change, or none, of the instrument itself leaves
        // its own program (255).
        const CMidiInstrument* owner = channel.program ? channel.program->GetInstrument() : channel.first;
        // If instrument A has an automatic change to program 40 as the channel's last one, A
        // stores the sentinel and plays its own program, while B on the same channel stores 40.
        const bool own = owner == instrument && (!channel.program || channel.program->IsAutomatic());
        const int program = channel.program ? channel.program->GetProgram() & 0x7F : (owner ? owner->GetProgram() : instrument->GetProgram());
        instrument->m_currentProgram = own ? VOICE_TEMPLATE_PROGRAM : static_cast<BYTE>(program);
        if (registered) manager->SetProgram(instrument->GetCurrentProgram(), instrument);
        // Bank: the last controller 0 with its fine part, or a later controller 32 alone; a channel
        // whose banks all come later starts on bank 0.
        int bank = -1;
        if (channel.bankCoarse.tick >= 0) bank = channel.bankCoarse.value & 0x3FFF;
        // A controller 32 at or after the last controller 0 replaces the low seven bits. Bank 256
        // followed by a fine part of 5 gives 261; with no controller 0 at all the result is 5. One
        // that came before the last controller 0 has no effect.
        if (channel.bankFine.tick >= 0 && channel.bankFine.tick >= channel.bankCoarse.tick) bank = (std::max(bank, 0) & 0x3F80) | channel.bankFine.value;
        // With -1 SendState would send no bank, and a later bank played before a jump back could
        // stay in force; 0 makes it send one.
        if (bank < 0 && channel.bankLater) bank = 0;
        instrument->m_currentBank = bank;
        instrument->m_currentControllers.clear();
        for (int controller = 0; controller < 128; ++controller)
            if (KeepsChannelValue(controller) && channel.controllers[controller].tick >= 0)
                instrument->m_currentControllers.emplace_back(controller, channel.controllers[controller].value);
    }
}

void CMidiInstrumentList::PurgeUnused(COperationTransaction& transaction)
{
    transaction.Begin(0);
    // Collected first, because deleting changes the vector that the loop walks.
    std::vector<CMidiInstrument*> unused;
    for (const auto& instrument : m_instruments)
        if (instrument->GetUseCount() == 0 && instrument.get() != m_percussion) unused.push_back(instrument.get());
    for (CMidiInstrument* instrument : unused) DeleteInstrumentWithUndo(transaction, *instrument);
    transaction.End();
}

// Instrument edits under undo --------------------------------------------------------------------

CMidiInstrument* InsertMidiInstrument(COperationTransaction& transaction, CMidiInstrumentList& list, int program, int port, int channel, bool percussion, bool locked)
{
    // The number is drawn before the atom is added, since it is what finds the new instrument in
    // the list afterwards. The result is null if no instrument with that number is there.
    const LONG number = static_cast<LONG>(transaction.NewObjectId());
    transaction.Begin(IDS_UNDO_INSERT_INSTRUMENT);
    transaction.Add(std::make_unique<COpMidiInstrumentIns>(number, program, port, channel, locked, percussion));
    transaction.End();
    return list.FindByNumber(number);
}

void ChangeInstrumentProgram(COperationTransaction& transaction, CMidiInstrument& instrument, int program)
{
    // An unchanged program leaves no undo step. The comparison uses the resolved program, so
    // choosing the value inherited from the template counts as unchanged.
    if (program == instrument.GetProgram()) return;
    transaction.Begin(IDS_UNDO_CHANGE_INSTRUMENT);
    if (CStaff* staff = instrument.GetBoundStaff()) {
        // A bound instrument's program is its staff's voice instrument's.
        staff->ChangeVoiceInstrument(&transaction, instrument.GetBoundVoice(), program);
    } else {
        transaction.Add(std::make_unique<COpMidiInstrumentChg>(&instrument, program));
    }
    transaction.End();
}

void DeleteInstrumentWithUndo(COperationTransaction& transaction, CMidiInstrument& instrument)
{
    transaction.Begin(IDS_UNDO_DELETE_INSTRUMENT);
    transaction.Add(std::make_unique<COpMidiInstrumentDel>(&instrument));
    transaction.End();
}

// Scales the marked notes of one track, or of the whole part when the track is null. It returns
// false with nothing edited for a missing part, a track of another part or a length that does not
// fit; factors of 1 return true at once.
bool CMidiInstrumentList::ScaleMarkedVelocitiesAndDurations(COperationTransaction& transaction, CMidiPart* part, CMidiTrack* track,
                                                            double velocityFactor, double durationFactor)
{
    if (!part || (track && track->GetPart() != part)) return false;
    if (velocityFactor == 1.0 && durationFactor == 1.0) return true;
    std::vector<CMidiNote*> notes;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        const CMidiTrack* each = part->GetTrack(t);
        if (track && each != track) continue;
        for (int m = 0; m < each->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = each->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                // Continuation pieces are skipped: the length read below is that of the whole
                // note, so counting them would scale it more than once.
                if (note && note->IsMarked() && !note->GetPreviousPiece()) notes.push_back(note);
            }
        }
    }
    // Every new length is checked before the first edit, so a refusal leaves the notes as they are.
    constexpr double kTickLimit = 2147483647.0;
    // Runs parallel to notes: the length at an index belongs to the note at the same index.
    std::vector<int> lengths;
    lengths.reserve(notes.size());
    for (const CMidiNote* note : notes) {
        const double scaled = std::round(static_cast<double>(note->GetFullLength(0)) * durationFactor);
        // Written as a negated comparison so that a result that is not a number is refused as
        // well.
        if (!(scaled <= kTickLimit)) return false;
        // A note keeps at least one tick: 480 scaled by 0.5 gives 240, while 1 scaled by 0.25
        // rounds to 0 and becomes 1.
        lengths.push_back(scaled < 1.0 ? 1 : static_cast<int>(scaled));
    }
    for (size_t n = 0; n < notes.size(); ++n) {
        CMidiNote* note = notes[n];
        if (velocityFactor != 1.0) {
            const double v = std::round(static_cast<double>(note->GetVelocity()) * velocityFactor);
            // The velocity stays within 1 to 127, so 100 scaled by 1.5 gives 127. It does not
            // reach 0, because a note-on with velocity 0 means note-off.
            note->ChangeVelocity(transaction, v < 1.0 ? 1 : (v > 127.0 ? 127 : static_cast<int>(v)));
        }
        // A length that rounds back to its present value is left alone, which avoids an edit
        // without effect.
        if (durationFactor != 1.0 && lengths[n] != note->GetFullLength(0)) note->ChangeLength(transaction, lengths[n]);
    }
    return true;
}

// Scales every note of the part, marked or not. Unlike the marked variant it limits lengths that
// are too large instead of refusing, and a missing part counts as nothing to do.
bool CMidiInstrumentList::ScaleVelocitiesAndDurations(COperationTransaction& transaction, CMidiPart* part, double velocityFactor, double durationFactor)
{
    if (!part || (velocityFactor == 1.0 && durationFactor == 1.0)) return true;
    // First pieces only: a note's length covers its continuations, which the length edit rebuilds.
    std::vector<CMidiNote*> notes;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                if (note && !note->GetPreviousPiece()) notes.push_back(note);
            }
        }
    }
    // The edits start only after all notes are collected, because a length edit rebuilds pieces in
    // the measures that the walk above goes through.
    for (CMidiNote* note : notes) {
        if (velocityFactor != 1.0) {
            const int velocity = std::clamp(static_cast<int>(std::lround(note->GetVelocity() * velocityFactor)), 1, 127);
            note->ChangeVelocity(transaction, velocity);
        }
        if (durationFactor != 1.0) {
            const double scaled = std::round(note->GetFullLength(0) * durationFactor);
            // Lengths are held between 1 and 1000000000 ticks, and the upper limit is tested
            // before the cast, which could not represent a much larger value.
            note->ChangeLength(transaction, scaled < 1.0 ? 1 : (scaled > 1e9 ? 1000000000 : static_cast<int>(scaled)));
        }
    }
    return true;
}
