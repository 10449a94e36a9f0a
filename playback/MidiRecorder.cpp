/*
 * Turns the MIDI messages that the engine queues during a recording into notes and events in the
 * song's tracks. Start picks the transaction that carries the edits, Drain pulls records from the
 * circular buffer and hands each channel message to Process, and End closes the transaction and
 * tells the document. Process finds the target track by key, the bar by time and the instrument
 * through a cache, then inserts the event; a note is written only when its key is released. Step
 * mode shares this path but takes its place from the player's score position, wraps each note in
 * its own undo action and moves the position on. The target, split key and voice lists run in
 * parallel and must keep equal lengths.
 */
#include "playback/MidiRecorder.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "score/model/Staff.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <bit>

namespace {

// Not owned here. It may be null, so each use tests it first, and recording then runs without the
// keypad or the drum kit window.
IRecorderInputWindows* g_inputWindows = nullptr;

constexpr int kRecorderViewRebuild = 0;
constexpr int kRecorderStatusStop = 0xFC;
constexpr int kRecorderVoices = 4;
constexpr int kRecorderChannels = 16;
constexpr int kRecorderDrumChannel = 9;
constexpr int kRecorderNoPort = 255;

// Step values of the keypad commands 310..322: numerator, denominator.
constexpr int kRecorderStepValues[][2] = {{2, 3}, {2, 6}, {2, 12}, {3, 1}, {3, 2}, {3, 4}, {4, 1},
                                  {2, 1}, {1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}};

// Flat index into the tables of sixteen channels by 128 numbers, used for held keys and for
// controllers. Channel 9 with key 36 gives 9 * 128 + 36 = 1188; the masks keep the result within
// 0-2047.
int RecorderSlotIndex(int channel, int number) { return (channel & 0x0F) * 128 + (number & 0x7F); }

// The instrument of the track's latest program change at or before the place on that channel and port.
CMidiInstrument* FindProgramInstrument(const CMidiTrack& track, int place, int channel, int port)
{
    // The walk goes backwards, bar by bar and from the last event of each bar, so the first match
    // is the latest one. Program changes for another channel or port are passed over and do not
    // end the search.
    for (CMidiMeasure* measure = track.GetMeasureAt(place, false); measure; measure = measure->GetPrev()) {
        const int start = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
        for (int i = measure->GetEventCount() - 1; i >= 0; --i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            if ((event->GetStatus() & 0xF0) != MIDI_PROGRAM_CHANGE || static_cast<LONGLONG>(start) + event->GetPlayedPosition() > place)
                continue;
            CMidiInstrument* instrument = event->GetInstrument();
            if (instrument && instrument->GetChannel() == channel && instrument->GetPort() == port) return instrument;
        }
    }
    return nullptr;
}

}  // namespace

void SetRecorderInputWindows(IRecorderInputWindows* windows) { g_inputWindows = windows; }
IRecorderInputWindows* GetRecorderInputWindows() { return g_inputWindows; }

CMidiRecorder::CMidiRecorder(CMidiPlayer* player) : m_player(player) { m_buffer = EngineAllocCircularBuffer(kBufferCapacity); }

// End clears m_active, so the windows are closed here only when a take is still running at
// destruction.
CMidiRecorder::~CMidiRecorder()
{
    if (m_active && m_mode == MIDI_RECORD_STEP && g_inputWindows) g_inputWindows->CloseStepKeypad(*this);
    if (m_active && m_mode == MIDI_RECORD_DRUM_KIT && g_inputWindows) g_inputWindows->DisableDrumKit();
    if (m_buffer) EngineFreeCircularBuffer(m_buffer);
}

// Also the second chance for an allocation that gave null in the constructor.
void CMidiRecorder::ClearBuffer()
{
    if (!m_buffer) m_buffer = EngineAllocCircularBuffer(kBufferCapacity);
    else EngineClearCircularBuffer(m_buffer);
}

CMidi* CMidiRecorder::Song() const { return m_player ? m_player->GetSong() : nullptr; }

// ---- targets --------------------------------------------------------------------------------------

void CMidiRecorder::SetSingleTarget(CMidiTrack* track)
{
    m_targets.assign(1, track);
    m_splitKeys.assign(1, MIDI_RECORD_NO_SPLIT);
    m_voices.assign(1, DefaultVoice(track));
}

// Entries beyond the shorter list are dropped: three tracks with two split keys give two targets.
// The value stored in m_voices is a staff voice for a track with a staff and a MIDI channel for a
// track without one.
void CMidiRecorder::SetTargets(const std::vector<CMidiTrack*>& tracks, const std::vector<int>& splitKeys)
{
    const size_t n = std::min(tracks.size(), splitKeys.size());
    m_targets.assign(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(n));
    m_splitKeys.assign(splitKeys.begin(), splitKeys.begin() + static_cast<std::ptrdiff_t>(n));
    m_voices.clear();
    for (CMidiTrack* track : m_targets) m_voices.push_back(track && track->GetStaff() ? DefaultVoice(track) : DefaultChannel());
}

// The value is a voice or a channel, depending on whether the track has a staff. It is stored
// unchecked; InstrumentFor clamps it when it looks up the instrument.
void CMidiRecorder::SetTrackChannel(CMidiTrack* track, int value)
{
    for (size_t i = 0; i < m_targets.size(); ++i)
        if (m_targets[i] == track) m_voices[i] = value;
}

// Prefers the first voice whose MIDI instrument is not in use yet. Voices without a MIDI
// instrument are skipped, and voice 0 is the answer when none qualifies.
int CMidiRecorder::DefaultVoice(CMidiTrack* track) const
{
    CStaff* staff = track ? track->GetStaff() : nullptr;
    if (!staff) return 0;
    for (int voice = 0; voice < kRecorderVoices; ++voice) {
        const auto* instrument = dynamic_cast<const CMidiInstrument*>(staff->GetVoiceInstrument(voice));
        if (instrument && instrument->GetUseCount() == 0) return voice;
    }
    return 0;
}

// The lowest channel that no instrument of the song occupies, leaving out the drum channel (index
// 9). Songs with a score get 0, as their tracks are addressed by voice.
int CMidiRecorder::DefaultChannel() const
{
    CMidi* song = Song();
    if (!song || song->GetScore()) return 0;
    CMidiInstrumentList* list = song->GetInstrumentList();
    for (int channel = 0; channel < kRecorderChannels; ++channel)
        if (channel != kRecorderDrumChannel && (!list || !list->FindByChannel(channel))) return channel;
    return 0;
}

// The lead-in as a negative tick count, measured in bars of the part's first time signature, or
// 4/4 without one. Two bars of 3/4 at a division of 480 give 480 * 3 * 4 / 4 = 1440 ticks each, so
// -2880.
int CMidiRecorder::GetLeadInOffset(int mode) const
{
    const int measures = GetLeadInMeasures(mode);
    CMidi* song = Song();
    CMidiTrack* first = m_targets.empty() ? nullptr : m_targets.front();
    CMidiPart* part = first ? first->GetPart() : nullptr;
    if (measures <= 0 || !song || !part) return 0;
    const CMidiSystem* bar = part->GetFirstSystem();
    const LONGLONG numerator = bar ? bar->GetNumerator() : 4;
    const LONGLONG denominator = bar && bar->GetDenominator() > 0 ? bar->GetDenominator() : 4;
    const LONGLONG length = static_cast<LONGLONG>(song->GetDivision()) * numerator * 4 / denominator;
    return ClampToInt(-measures * length);
}

// Gives 255 outside drum kit mode, without a port manager and when no output port is available;
// GetDrumKitChannel relies on that value to give 255 as well.
int CMidiRecorder::GetDrumKitPort() const
{
    const IMidiPortManager* ports = GetMidiPortManagerLink();
    if (m_mode != MIDI_RECORD_DRUM_KIT || !ports) return kRecorderNoPort;
    const int port = ports->GetFirstOutputPort();
    return port >= 0 ? port : kRecorderNoPort;
}

int CMidiRecorder::GetDrumKitChannel() const
{
    const IMidiPortManager* ports = GetMidiPortManagerLink();
    const int port = GetDrumKitPort();
    if (port == kRecorderNoPort || !ports) return kRecorderNoPort;
    // The first drum channel of the port wins; a port that has none falls back to index 9.
    for (int channel = 0; channel < kRecorderChannels; ++channel)
        if (ports->IsDrumChannel(port, channel)) return channel;
    return kRecorderDrumChannel;
}

// The step value is a fraction of a quarter note: 2/3 at a division of 480 is 320 ticks. The
// division truncates, and 0 means there is no song or no valid value.
int CMidiRecorder::GetStepTicks() const
{
    CMidi* song = Song();
    if (!song || m_stepNumerator < 1 || m_stepDenominator < 1) return 0;
    return ClampToInt(static_cast<LONGLONG>(song->GetDivision()) * m_stepNumerator / m_stepDenominator);
}

// ---- a take ---------------------------------------------------------------------------------------

void CMidiRecorder::Start(int mode)
{
    EngineSetPending_WM_INPUTEVENT(m_buffer, 0);
    // The mode has to be set before the windows open, because they receive this recorder and
    // GetDrumKitPort answers 255 in any other mode.
    m_mode = mode;
    m_active = true;
    if (mode == MIDI_RECORD_DRUM_KIT && g_inputWindows) g_inputWindows->EnableDrumKit(*this);
    if (mode == MIDI_RECORD_STEP) {
        m_stepNumerator = m_stepDenominator = 1;
        // Starting with the flag set makes the release of the first note add a full step value to
        // its length.
        m_noteSinceMove = true;
        if (m_player) m_player->ClearRangeEnd();
        m_stepOpen = false;
        if (g_inputWindows) g_inputWindows->OpenStepKeypad(*this);
    }
    m_stepsTaken = 0;
    ClearCaches();
    const CMidiPortManager* ports = FindMidiPortManager();
    const size_t devices = ports ? ports->GetInputs().size() : 0;
    // One slot per input device known now, for each channel. Without a port manager the rows start
    // empty and InstrumentFor enlarges them on demand.
    for (auto& cache : m_instruments) cache.assign(devices, nullptr);

    CMidi* song = Song();
    // The private transaction was given a raw pointer to the step history, so it is released
    // first, here and in End.
    m_ownTransaction.reset();
    m_stepHistory.reset();
    COperationTransaction* documentTransaction = song ? song->GetTransaction() : nullptr;
    if (song && song->GetScore()) {
        // The take goes straight into the song; the document re-notates it into the score.
        if (mode == MIDI_RECORD_STEP) m_stepHistory = std::make_unique<COperationHistory>();
        m_ownTransaction = std::make_unique<COperationTransaction>(documentTransaction ? documentTransaction->GetDocument() : nullptr,
                                                                   m_stepHistory.get(), song->GetIdCounter());
        m_transaction = m_ownTransaction.get();
    } else if (documentTransaction) {
        m_transaction = documentTransaction;
    } else {
        // A song without a document changes directly.
        m_ownTransaction = std::make_unique<COperationTransaction>(nullptr, nullptr, song ? song->GetIdCounter() : nullptr);
        m_transaction = m_ownTransaction.get();
    }
    // These two modes record the whole take as one action. Step mode opens nothing here: BeginStep
    // does so when a step first changes the song.
    if (mode == MIDI_RECORD_MIDI) m_transaction->Begin(MIDI_RECORD_LABEL_MIDI);
    else if (mode == MIDI_RECORD_DRUM_KIT) m_transaction->Begin(MIDI_RECORD_LABEL_DRUM_KIT);
}

void CMidiRecorder::End()
{
    if (!m_active) return;
    CMidi* song = Song();
    // An open action takes the purge; outside one the purge would be an action of its own.
    if (m_transaction && m_transaction->IsActionOpen())
        if (CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr) list->PurgeUnused(*m_transaction);
    // Worked out before m_stepOpen is cleared below. In step mode there is something to close only
    // while a step is open, whereas the other modes have had their action open since Start.
    const bool closes = m_transaction && (m_mode != MIDI_RECORD_STEP || m_stepOpen);
    // A take in the document's own transaction (a song without a score) is still open while the
    // document post-processes it: the quantising joins the take's action, one undo step under the
    // take's label. A score's take went through a private transaction, so the document's
    // re-notation is its one action either way.
    const bool joined = closes && !m_ownTransaction && m_transaction->IsActionOpen();
    m_stepOpen = false;
    if (m_mode == MIDI_RECORD_DRUM_KIT && g_inputWindows) g_inputWindows->DisableDrumKit();
    if (m_mode == MIDI_RECORD_STEP && g_inputWindows) g_inputWindows->CloseStepKeypad(*this);
    ClearCaches();
    ClearBuffer();
    // Cleared before the document is called, so that a nested End returns at once.
    m_active = false;
    IMidiDocument* document = song ? song->GetDocument() : nullptr;
    if (joined && document) document->OnRecordingEnded();
    if (closes) {
        m_transaction->End();
        ++m_stepsTaken;
    }
    // The borrowed pointer is dropped before its possible owner is released, and a document that
    // did not join the action hears of the end only after both are gone.
    m_transaction = nullptr;
    m_ownTransaction.reset();
    m_stepHistory.reset();
    if (!joined && document) document->OnRecordingEnded();
}

void CMidiRecorder::Drain()
{
    if (!m_player || !m_player->IsRecording()) return;
    tagEngineRecord record;
    // m_active is tested again for each record because handling one may end the take, and End
    // empties the buffer.
    while (m_active && EngineGetEvent(m_buffer, &record)) {
        const DWORD message = record.forward;
        if ((message & 0xFF) == kRecorderStatusStop) {
            // The stop ends the take: nothing after it belongs to this recording.
            if (CMidiPlayback* window = GetMidiPlayback(false); window && window->GetPlayer() == m_player) window->Stop();
            break;
        }
        // Record time is shifted by the player's offset, and whatever lands before tick 0 is
        // dropped: time 100 with an offset of -960 gives -860 and is not recorded.
        const LONGLONG tick = static_cast<LONGLONG>(record.time) + m_player->GetOffset();
        if (tick >= 0) Process(ClampToInt(tick), message);
    }
    // The views are refreshed once per drain, not once per message.
    Refresh();
    EngineSetPending_WM_INPUTEVENT(m_buffer, 0);
}

// Split keys are inclusive upper bounds and the first one that reaches the key wins, so they have
// to ascend. With 59 and 127, key 59 goes to target 0 and key 60 to target 1. A key above them all
// goes to the last target; with no targets the result is -1.
int CMidiRecorder::TargetIndexFor(int key) const
{
    const int count = static_cast<int>(m_targets.size());
    if (count >= 2) {
        for (int i = 0; i < count; ++i)
            if (m_splitKeys[static_cast<size_t>(i)] >= key) return i;
    }
    return count - 1;
}

CMidiInstrument* CMidiRecorder::InstrumentFor(int target, int channel, int device, int place, CMidiMeasure*)
{
    CMidi* song = Song();
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    if (!list) return nullptr;
    if (m_mode == MIDI_RECORD_DRUM_KIT) return list->GetPercussionInstrument();
    std::vector<CMidiInstrument*>& cache = m_instruments[static_cast<size_t>(channel)];
    // A device added since the start reads a slot of its own.
    if (static_cast<size_t>(device) >= cache.size()) cache.resize(static_cast<size_t>(device) + 1, nullptr);
    // A reference into the cache, so the assignments below also fill it. It is taken after the
    // resize, which could move the elements. A null result is not remembered as an answer: the
    // next message searches again.
    CMidiInstrument*& slot = cache[static_cast<size_t>(device)];
    if (slot) return slot;
    CMidiTrack* track = m_targets[static_cast<size_t>(target)];
    const int voice = m_voices[static_cast<size_t>(target)];
    if (CStaff* staff = track->GetStaff()) {
        slot = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(std::clamp(voice, 0, kRecorderVoices - 1)));
        return slot;
    }
    const IMidiPortManager* ports = list->GetPortManager();
    const int port = std::max(ports ? ports->GetFirstOutputPort() : 0, 0);
    const int targetChannel = std::clamp(voice, 0, kRecorderChannels - 1);
    // A track without a staff reuses the instrument of its latest matching program change. A new
    // one is inserted only when there is none, and in step mode the step is opened first so that
    // taking it back removes the instrument too.
    slot = FindProgramInstrument(*track, place, targetChannel, port);
    if (!slot) {
        if (m_mode == MIDI_RECORD_STEP) BeginStep();
        slot = InsertMidiInstrument(*m_transaction, *list, 0, port, targetChannel, false, false);
        if (slot) slot->SetTransposition(0);
    }
    return slot;
}

// Repeated calls within a step do nothing, so each place that is about to change the song can call
// it without knowing whether an earlier one did.
void CMidiRecorder::BeginStep()
{
    if (m_stepOpen || !m_transaction) return;
    m_transaction->Begin(MIDI_RECORD_LABEL_STEP);
    m_stepOpen = true;
}

// Does nothing outside step mode, where m_stepOpen stays false, so Process can call it after any
// note.
void CMidiRecorder::EndStep()
{
    if (!m_stepOpen) return;
    m_transaction->End();
    m_stepOpen = false;
    ++m_stepsTaken;
}

int CMidiRecorder::CountHeldNotes() const
{
    int count = 0;
    for (const auto& held : m_held) count += static_cast<int>(held.size());
    return count;
}

void CMidiRecorder::Process(int tick, DWORD message)
{
    if (!m_active || !m_transaction || m_targets.empty()) return;
    // The bytes from low to high are status, first data byte, second data byte and input device.
    // 0x02403C90 is a note-on on channel 0, key 60, velocity 64, from device 2.
    const int status = static_cast<int>(message & 0xFF);
    const int kind = status & 0xF0;
    const int key = std::clamp(static_cast<int>(message >> 8 & 0xFF), 0, 127);
    const int value = static_cast<int>(message >> 16 & 0xFF);
    const int device = static_cast<int>(message >> 24 & 0xFF);
    const int channel = status & 0x0F;
    // Only channel messages (0x80-0xEF) are recorded, and outside MIDI mode only notes among them.
    if (status < 0x80 || status >= 0xF0) return;
    if (m_mode != MIDI_RECORD_MIDI && kind != MIDI_NOTE_ON && kind != MIDI_NOTE_OFF) return;
    // Raises m_processing for the rest of the call and lowers it on every way out, including the
    // early returns below.
    struct ProcessingScope {
        bool& flag;
        explicit ProcessingScope(bool& f) : flag(f) { flag = true; }
        ~ProcessingScope() { flag = false; }
    } scope(m_processing);

    const int target = TargetIndexFor(key);
    CMidiTrack* track = target >= 0 ? m_targets[static_cast<size_t>(target)] : nullptr;
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part) return;
    const int place = m_mode == MIDI_RECORD_STEP ? m_player->GetScorePosition() : m_player->PerformanceToScore(part->GetIndex(), tick);
    if (place < 0) return;
    CMidiSystem* system = part->GetSystemAt(place, false);
    // A bar's end tick already belongs to the next bar. When no bar covers the place, or the bar
    // has no measure for this track, the song is extended, in step mode inside the open step.
    if (!system || system->GetEndTick() <= place || !system->GetTrackMeasure(track)) {
        if (m_mode == MIDI_RECORD_STEP) BeginStep();
        system = part->EnsureSystemAt(*m_transaction, place, false);
    }
    CMidiMeasure* measure = system ? system->GetTrackMeasure(track) : nullptr;
    if (!measure) return;
    const int offset = place - system->GetStartTick();

    CMidiInstrument* instrument = InstrumentFor(target, channel, device, place, measure);
    if (!instrument) return;
    const int voice = m_voices[static_cast<size_t>(target)];

    switch (kind) {
    case MIDI_KEY_PRESSURE:
        InsertKeyPressureEvent(*m_transaction, measure, instrument, offset, value, key);
        break;
    case MIDI_CONTROL_CHANGE: {
        const int controller = key;
        // Controllers 32-63 carry the fine half of 0-31. Controller 7 with value 100 is stored as
        // 12800; controller 39 with value 5 at the same place then sets that event's low part to 5
        // and adds no event. The slot is emptied afterwards, so a further fine value is not merged
        // into the same event.
        if (controller >= 32 && controller < 64) {
            CoarseSlot& coarse = m_lastCoarse[static_cast<size_t>(RecorderSlotIndex(channel, controller - 32))];
            if (coarse.event && coarse.place == place && SlotHolds(coarse)) {
                coarse.event->SetLsb(value);
                coarse = {};
                break;
            }
        }
        // Controllers 0-31 hold 14 bits (the coarse value in the upper seven); the others hold seven.
        const int stored = controller < 32 ? value * 128 : value;
        CMidiControlEvent* event = InsertControlChangeEvent(*m_transaction, measure, instrument, offset, controller, stored);
        const int slotController = controller >= 32 && controller < 64 ? controller - 32 : controller;
        // The track is stored only along with an event. SlotHolds rejects a slot without a track,
        // and OnTrackRemoved finds the slots to clear by it.
        m_lastCoarse[static_cast<size_t>(RecorderSlotIndex(channel, slotController))] = {event, event ? track : nullptr, place};
        break;
    }
    case MIDI_PROGRAM_CHANGE:
        ChangeInstrumentProgram(*m_transaction, *instrument, key);
        // A staff has its instrument from the voice, so the changed instrument is enough there;
        // other tracks also need the event in the measure.
        if (!track->GetStaff()) InsertProgramChangeEvent(*m_transaction, measure, instrument, offset, false, key);
        break;
    case MIDI_CHANNEL_PRESSURE:
        InsertChannelPressureEvent(*m_transaction, measure, instrument, offset, key);
        break;
    case MIDI_PITCH_BEND:
        // The second data byte is the upper half: 64 and 0 give 64 * 128 + 0 = 8192, the centre
        // position.
        InsertPitchBendEvent(*m_transaction, measure, instrument, offset, value * 128 + key);
        break;
    case MIDI_NOTE_ON:
        if (value > 0) {
            // Nothing is inserted yet, as the length is unknown until the release. Each key keeps
            // a stack, so pressing it again before a release adds an entry and a release ends the
            // latest one. Velocity 0 counts as a release.
            m_held[static_cast<size_t>(RecorderSlotIndex(channel, key))].push_back({place, value});
            m_noteSinceMove = true;
            break;
        }
        [[fallthrough]];
    case MIDI_NOTE_OFF: {
        std::vector<HeldNote>& held = m_held[static_cast<size_t>(RecorderSlotIndex(channel, key))];
        if (held.empty()) break;
        const HeldNote note = held.back();
        LONGLONG length = static_cast<LONGLONG>(place) - note.tick;
        bool othersHeld = false;
        // In step mode a release at the place of the press gets the step value as its length: 960
        // to 960 with a step of 480 gives 480. If the position was moved to 1920 while the key was
        // held and no new note followed, the span of 960 stands as it is.
        if (m_mode == MIDI_RECORD_STEP && (m_noteSinceMove || place == note.tick || length <= 0)) {
            length += GetStepTicks();
            // The released note is still counted here, hence the comparison with 1. In a chord the
            // position therefore moves on only with the last key released.
            othersHeld = CountHeldNotes() > 1;
        }
        if (length > 0) {
            if (m_mode == MIDI_RECORD_STEP) BeginStep();
            // The note belongs to the bar of its press, which may lie before the bar of the
            // release found above.
            CMidiMeasure* start = track->GetMeasureAt(note.tick, false);
            const int startTick = start && start->GetSystem() ? start->GetSystem()->GetStartTick() : 0;
            CMidiNote* inserted =
                start ? InsertNote(*m_transaction, start, instrument, note.tick - startTick, ClampToInt(length), key, note.velocity) : nullptr;
            // A note that crosses bar lines is a chain of pieces, and each piece needs the voice.
            for (CMidiNote* piece = inserted; piece; piece = piece->GetContinuation()) piece->SetVoice(voice);
            EndStep();
        }
        held.pop_back();
        if (m_mode == MIDI_RECORD_STEP && !othersHeld) MoveTo(ClampToInt(note.tick + std::max<LONGLONG>(length, 0)));
        break;
    }
    default:
        break;
    }
    if (CMidi* song = Song()) song->ApplyInstrumentChanges();
}

// Compares addresses without reading the event, since the remembered event may have been deleted
// after it was stored.
bool CMidiRecorder::SlotHolds(const CoarseSlot& slot)
{
    if (!slot.track) return false;
    const CMidiMeasure* measure = slot.track->GetMeasureAt(slot.place, false);
    if (!measure) return false;
    for (int i = 0; i < measure->GetEventCount(); ++i)
        if (measure->GetEvent(i) == slot.event) return true;
    return false;
}

// ---- step commands ----------------------------------------------------------------------------------

void CMidiRecorder::MoveTo(int scoreTick)
{
    if (m_player) m_player->SeekTo(std::max(scoreTick, 0));
}

void CMidiRecorder::TakeBack()
{
    bool undone = false;
    // An open step is cancelled and leaves m_stepsTaken alone, because EndStep counts a step only
    // when it closes.
    if (m_stepOpen) {
        m_transaction->Cancel();
        m_stepOpen = false;
        undone = true;
    } else if (m_stepsTaken > 0) {
        COperationHistory* history = m_stepHistory ? m_stepHistory.get() : (m_transaction ? m_transaction->GetHistory() : nullptr);
        // Without a history of its own, only a step of this take is taken back from the song's.
        if (history && (m_stepHistory || history->GetUndoLabelId() == MIDI_RECORD_LABEL_STEP)) {
            if (m_stepNumerator > 0 && m_stepDenominator > 0 && m_player) MoveTo(m_player->GetScorePosition() - GetStepTicks());
            history->Undo();
            --m_stepsTaken;
            undone = true;
        }
    }
    // Instruments the step made (open or taken) are gone with it.
    if (undone)
        for (auto& cache : m_instruments) std::fill(cache.begin(), cache.end(), nullptr);
    Refresh();
}

void CMidiRecorder::OnStepCommand(int id)
{
    if (!m_active || m_mode != MIDI_RECORD_STEP || !m_player || !m_player->GetCurrentBar()) return;
    if (id >= MIDI_STEP_FIRST_VALUE && id <= MIDI_STEP_LAST_VALUE) {
        // The command's distance from the first value is the table row: row 6 is 4/1, four quarter
        // notes, or 1920 ticks at a division of 480.
        m_stepNumerator = kRecorderStepValues[id - MIDI_STEP_FIRST_VALUE][0];
        m_stepDenominator = kRecorderStepValues[id - MIDI_STEP_FIRST_VALUE][1];
        return;
    }
    if (id == MIDI_STEP_TAKE_BACK) {
        TakeBack();
        return;
    }
    const CMidiSystem* bar = m_player->GetCurrentBar();
    const LONGLONG b = m_player->GetScorePosition();
    const LONGLONG a = m_player->GetBarsPastEnd();
    // A bar or beat of no length counts as one tick.
    const LONGLONG c = std::max(1, bar->GetLength());
    const LONGLONG d = std::max(1, bar->GetBeatTicks());
    const LONGLONG s = bar->GetStartTick();
    const LONGLONG n = std::max(1, bar->GetNumerator());
    // The beat index within the bar, where a counts the bars the position lies past the end of the
    // song, each as long as the last bar. With a bar starting at 1920, beats of 480, position 2500
    // and a = 0, f is 580 / 480 = 1.
    const LONGLONG f = (b - a * c - s) / d;
    const CMidiSystem* previous = bar->GetPrev();
    const CMidiSystem* next = bar->GetNext();
    LONGLONG to = b;
    switch (id) {
    case MIDI_STEP_PREVIOUS_BEAT:
        // Tries the beat before in the same bar, then the last beat of the preceding bar past the
        // end, then the last beat of the previous real bar, and finally tick 0. In the example
        // above the result is 1920.
        if (f > 0) to = s + a * c + (f - 1) * d;
        else if (a > 0) to = s + (a - 1) * c + (n - 1) * d;
        else if (previous) to = previous->GetStartTick() + static_cast<LONGLONG>(std::max(1, previous->GetNumerator()) - 1) * std::max(1, previous->GetBeatTicks());
        else to = 0;
        break;
    case MIDI_STEP_NEXT_BEAT:
        // After the last beat the move goes to the next real bar, or, when there is none, on into
        // bars past the end. In the example above the result is 1920 + 2 * 480 = 2880.
        if (f + 1 < n) to = s + a * c + (f + 1) * d;
        else if (a == 0 && next) to = next->GetStartTick();
        else to = s + (a + 1) * c;
        break;
    case MIDI_STEP_PREVIOUS_BAR:
        if (a > 0) to = s + (a - 1) * c;
        else to = previous ? previous->GetStartTick() : 0;
        break;
    case MIDI_STEP_NEXT_BAR:
        to = a == 0 && next ? next->GetStartTick() : s + (a + 1) * c;
        break;
    default:
        return;
    }
    if (to != b) {
        // Tells Process that held keys were stretched by this move, so their release uses the span
        // covered and adds no step value.
        m_noteSinceMove = false;
        MoveTo(ClampToInt(to));
    }
}

// Drops each reference to the track from the targets and the controller slots. The index stays put
// after an erase because the next entry has moved into its place.
void CMidiRecorder::OnTrackRemoved(CMidiTrack* track)
{
    for (size_t i = 0; i < m_targets.size();) {
        if (m_targets[i] == track) {
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
            m_splitKeys.erase(m_splitKeys.begin() + static_cast<std::ptrdiff_t>(i));
            m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (CoarseSlot& slot : m_lastCoarse)
        if (slot.track == track) slot = {};
    // A take without targets has nowhere to record, so it is stopped, provided the playback window
    // still runs this recorder's player.
    if (m_active && m_targets.empty())
        if (CMidiPlayback* window = GetMidiPlayback(false); window && window->GetPlayer() == m_player) window->Stop();
}

// Leaves the instrument rows empty, so Start sizes them again afterwards. Keys still held are
// forgotten, and their later release inserts nothing.
void CMidiRecorder::ClearCaches()
{
    for (auto& cache : m_instruments) cache.clear();
    for (auto& held : m_held) held.clear();
    m_lastCoarse.fill({});
}

void CMidiRecorder::Refresh()
{
    CMidi* song = Song();
    if (IMidiDocument* document = song ? song->GetDocument() : nullptr) document->UpdateAllViewsWithHint(kRecorderViewRebuild, nullptr);
}
