/*
 * Holds a song's parts in order and keeps their indexes, styles, division and default tempo in
 * step as parts come, go or are rebuilt from a score. Part changes go through insertion and
 * removal here, which renumber the parts and send hints to the document's views. Tick and measure
 * positions are worked out by the first part, so its bars stand for the whole song. Attaching a
 * score empties the song first and then lets the conversion fill it. The player is made on first
 * demand and stopped before edits that insert parts or change the document or score. Ids come from
 * the document's counter.
 */
#include "midi/model/Midi.h"

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyles.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/model/System.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {

// One snap command and its grid as a fraction of a note value. At division 480, {22405, 5, 2, 3}
// takes code 5 = 240 ticks, so the grid is 2 x 240 / 3 = 160, an eighth triplet.
struct SnapEntry {
    int command;
    int noteValue;
    int numerator;
    int denominator;
};

// Snap commands: grid = numerator x note-value ticks / denominator.
constexpr SnapEntry kSnaps[] = {
    {22402, 2, 1, 1}, {22403, 3, 1, 1}, {22404, 5, 1, 1}, {22405, 5, 2, 3}, {22406, 4, 1, 1},
    {22407, 6, 1, 1}, {22408, 6, 2, 3}, {22409, 7, 1, 1}, {22410, 7, 2, 3},
};
// Handled apart from the table: it gives a grid of one tick, so each tick is a grid point.
constexpr int kSnapNothing = 22401;

}  // namespace

// Multiplies in 64 bits before dividing, so that short spans are not rounded away early. Both
// divisions truncate: 480 ticks at division 480 and 500000 microseconds give 500 ms. A division
// below 1 counts as 1, which rules out a division by zero.
LONGLONG TicksToMillisecondsAtTempo(int division, LONGLONG ticks, int microsecondsPerQuarter)
{
    if (division < 1) division = 1;
    return ticks * microsecondsPerQuarter / division / 1000;
}

CMidi::CMidi() : m_styles(std::make_unique<CMidiStylesGroup>())
{
    // Both sides of each port start at the highest value a WORD can hold.
    std::fill(std::begin(m_left), std::end(m_left), static_cast<WORD>(0xFFFF));
    std::fill(std::begin(m_right), std::end(m_right), static_cast<WORD>(0xFFFF));
    // A score read for this song brings its MIDI elements.
    RegisterMidiChunkKinds();
}

namespace {
// Shared by all songs. While it is null GetPlayer returns null, and the start methods answer
// false.
MidiPlayerFactory g_playerFactory = nullptr;
}  // namespace

void SetMidiPlayerFactory(MidiPlayerFactory factory) { g_playerFactory = factory; }

CMidi::~CMidi()
{
    // The player goes first, so it hears of the song's end while the parts still exist. The parts
    // follow one by one through RemovePart, which keeps the views informed.
    ReleasePlayer();
    while (!m_parts.empty()) RemovePart(m_parts.front().get(), true);
    // Reached only when the song itself owns the tempo, not a measure. The link back to the song
    // is cut before the tempo is destroyed.
    if (m_ownDefaultTempo) m_ownDefaultTempo->SetDefaultOf(nullptr);
    m_ownDefaultTempo.reset();
    m_defaultTempo = nullptr;
}

// Makes the player on first use and keeps it. Code that merely stops or queries playback tests
// m_player instead, so that it does not create one.
IMidiPlayer* CMidi::GetPlayer()
{
    if (!m_player && g_playerFactory) m_player = g_playerFactory(*this);
    return m_player.get();
}

void CMidi::ReleasePlayer()
{
    if (!m_player) return;
    // The member is emptied before the notice goes out, so a call back into StopForEdit or
    // StopPlayback finds no player and returns. The player is destroyed when this local goes out
    // of scope.
    std::unique_ptr<IMidiPlayer> player = std::move(m_player);
    player->OnSongDeleted();
}

void CMidi::StopForEdit()
{
    // A recording goes on through an edit (its tracks come and go by the player's notices).
    if (m_player && m_player->IsPlaying() && !m_player->IsRecording() && !m_player->IsTakingInput())
        m_player->StopPlayback();
}

bool CMidi::StartPlayback()
{
    IMidiPlayer* player = GetPlayer();
    return player && player->StartPlayback();
}

bool CMidi::StartShuttlePlayback()
{
    IMidiPlayer* player = GetPlayer();
    return player && player->StartShuttlePlayback();
}

void CMidi::StopPlayback()
{
    if (!m_player) return;
    m_player->StopPlayback();
    // A held sustain pedal would keep the last notes sounding after the stop.
    if (CMidiInstrumentList* list = GetInstrumentList()) list->ReleaseSustain();
}

void CMidi::SetDocument(IMidiDocument* document)
{
    StopForEdit();
    // Set before the parts are removed, so the removal hints, and the id of a default tempo made
    // on the way, already go through the new document.
    m_document = document;
    RemoveAllParts();
    m_division = kDefaultDivision;
}

CScore* CMidi::GetScore() const { return dynamic_cast<CScore*>(GetScoreObject()); }

COperationTransaction* CMidi::GetTransaction() const { return m_document ? m_document->GetTransaction() : nullptr; }

DWORD* CMidi::GetIdCounter() const { return m_document ? m_document->GetIdCounter() : nullptr; }

// Raises the counter first and returns the new value: a counter at 41 gives 42. Without a document
// the id is 0, so 0 does not identify an object.
LONG CMidi::NewObjectId()
{
    DWORD* counter = GetIdCounter();
    if (!counter) return 0;
    return static_cast<LONG>(++*counter);
}

void CMidi::UpdateMidiViews(int code, const CMidiHint* hint) const
{
    if (m_document) m_document->UpdateMidiViews(code, hint);
}

// Parts -------------------------------------------------------------------------------------------

CMidiPart* CMidi::GetPart(int index) const
{
    return index >= 0 && index < GetPartCount() ? m_parts[static_cast<size_t>(index)].get() : nullptr;
}

// Compares addresses only and does not dereference the argument, so null or a part of another song
// simply gives -1.
int CMidi::GetPartIndex(const CMidiPart* part) const
{
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (m_parts[i].get() == part) return static_cast<int>(i);
    return -1;
}

CMidiPart* CMidi::FindPartById(LONG id) const
{
    for (const auto& part : m_parts)
        if (part->GetId() == id) return part.get();
    return nullptr;
}

// Null starts the walk at the first part. A part that is not in the song ends it with null and
// does not start it over.
CMidiPart* CMidi::GetNextPart(const CMidiPart* part) const
{
    if (!part) return GetPart(0);
    const int index = GetPartIndex(part);
    return index < 0 ? nullptr : GetPart(index + 1);
}

CMidiPart* CMidi::GetPrevPart(const CMidiPart* part) const
{
    if (!part) return GetPart(GetPartCount() - 1);
    const int index = GetPartIndex(part);
    return index < 0 ? nullptr : GetPart(index - 1);
}

// Must run after each change to the list, from the first index that moved. Track numbers are
// handed on from the front part whatever the starting index, since they do not follow from the
// part index alone.
void CMidi::RenumberParts(int from)
{
    for (int i = from < 0 ? 0 : from; i < GetPartCount(); ++i) m_parts[static_cast<size_t>(i)]->SetIndex(i);
    if (!m_parts.empty()) m_parts.front()->RenumberTrackNumbers();
}

CMidiPart* CMidi::CreatePart(int index)
{
    auto part = std::make_unique<CMidiPart>(NewObjectId(), this);
    CMidiPart* raw = part.get();
    if (!InsertPart(index, std::move(part))) return nullptr;
    // Done only once the part is in the song and has its index; the insert hint has already gone
    // out by then.
    raw->ResetTracks();
    return raw;
}

bool CMidi::InsertPart(int index, std::unique_ptr<CMidiPart> part)
{
    if (!part) return false;
    StopForEdit();
    // An index out of range, negative ones included, means append: with three parts, both -1 and 7
    // become 3.
    if (index < 0 || index > GetPartCount()) index = GetPartCount();
    CMidiPart* raw = part.get();
    raw->SetSong(this);
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts(index);
    // The part and its tracks take the song's styles; its measures apply them when they regenerate.
    raw->GetStyles().CopyFrom(*m_styles);
    for (int t = 0; t < raw->GetTrackCount(); ++t) raw->GetTrack(t)->CopyStyles(*m_styles);
    // Sent last, so that views see the part with its index, song and styles in place.
    const CMidiPartInsertHint hint(raw);
    UpdateMidiViews(hint.GetCode(), &hint);
    return true;
}

// Returns the part only when it was found and destroy is false. Null therefore means either
// destroyed or not in this song.
std::unique_ptr<CMidiPart> CMidi::RemovePart(CMidiPart* part, bool destroy)
{
    const int index = GetPartIndex(part);
    if (index < 0) return nullptr;
    const LONG id = part->GetId();
    {
        // First notice: the part still stands in the list with its old index, so views can look it
        // up and let go of it.
        const CMidiPartRemoveHint hint(MIDI_HINT_PART_REMOVING, part, id);
        UpdateMidiViews(hint.GetCode(), &hint);
    }
    // Keeps the part alive past the second notice, which still carries its pointer although the
    // list no longer holds it.
    std::unique_ptr<CMidiPart> taken = std::move(m_parts[static_cast<size_t>(index)]);
    m_parts.erase(m_parts.begin() + index);
    RenumberParts(index);
    {
        const CMidiPartRemoveHint hint(MIDI_HINT_PART_REMOVED, part, id);
        UpdateMidiViews(hint.GetCode(), &hint);
    }
    if (destroy) return nullptr;
    return taken;
}

void CMidi::RemoveAllParts()
{
    while (!m_parts.empty()) RemovePart(m_parts.front().get(), true);
    // Leaves the song with a default tempo even when it has no parts.
    UpdateDefaultTempo();
}

CMidiTrack* CMidi::GetFirstTrack() const
{
    const CMidiPart* part = GetPart(0);
    return part ? part->GetFirstTrack() : nullptr;
}

// Walks across part borders: after a part's last track comes the first track of the next part.
// Null, or a track without a part, starts at the song's first track.
CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* track) const
{
    const CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part) return GetFirstTrack();
    if (CMidiTrack* next = part->GetTrack(track->GetIndex() + 1)) return next;
    const CMidiPart* nextPart = GetNextPart(part);
    return nextPart ? nextPart->GetFirstTrack() : nullptr;
}

// The mirror of GetNextTrack: null, or a track without a part, starts at the last track of the
// last part.
CMidiTrack* CMidi::GetPrevTrack(const CMidiTrack* track) const
{
    const CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part) {
        const CMidiPart* last = GetPart(GetPartCount() - 1);
        return last ? last->GetTrack(last->GetTrackCount() - 1) : nullptr;
    }
    if (track->GetIndex() > 0) return part->GetTrack(track->GetIndex() - 1);
    const CMidiPart* prevPart = GetPrevPart(part);
    return prevPart ? prevPart->GetTrack(prevPart->GetTrackCount() - 1) : nullptr;
}

void CMidi::FlushMeasureUpdates(bool withGroups)
{
    for (const auto& part : m_parts) part->FlushUpdates(withGroups);
}

// Time --------------------------------------------------------------------------------------------

bool CMidi::SetDivision(int division)
{
    if (division < 1) return false;
    // The parts need the old division to rescale, so it is kept before the member is overwritten.
    const int old = m_division;
    m_division = division;
    for (const auto& part : m_parts) part->RebaseDivision(old, division);
    return true;
}

// The undoable form of SetDivision. An unchanged division succeeds without opening a transaction.
bool CMidi::ChangeDivision(COperationTransaction& transaction, int division)
{
    if (division < 1) return false;
    if (division == m_division) return true;
    transaction.Begin(IDS_UNDO_CHANGE_FILE_SETTINGS);
    if (!GetScore()) {
        // Each part keeps room for its old tick extent at the new division.
        for (const auto& part : m_parts) {
            // Counts the ticks of the old extent that the existing systems will not cover at the
            // new division. A part of 1920 ticks whose systems shrink to 960 leaves 960; systems
            // that grow leave a negative rest and nothing is added.
            LONGLONG left = part->GetEndTick();
            LONGLONG lastLength = 0;
            for (int s = 0; s < part->GetSystemCount(); ++s) {
                lastLength = part->GetSystemByIndex(s)->GetLengthAtDivision(division);
                left -= lastLength;
            }
            // Each added system is taken to be as long as the last one at the new division, so a
            // rest of 960 with a last length of 960 adds one. A part without systems has length 0
            // and is skipped, which also keeps the loop from running forever.
            while (left > 0 && lastLength > 0) {
                if (!part->EnsureSystemAt(transaction, part->GetEndTick(), false)) break;
                left -= lastLength;
            }
        }
    }
    // The operation carries both the old and the new division. It is added after the extra
    // systems, which are placed by end ticks of the old division.
    transaction.Add(std::make_unique<COpMidiDivisionChg>(m_division, division));
    transaction.End();
    return true;
}

int CMidi::GetEndTick() const
{
    int end = 0;
    for (const auto& part : m_parts) end = std::max(end, part->GetEndTick());
    return end;
}

// Places the end of the longest part in the bars of the first one and counts a begun measure as
// whole: an end at measure 4, beat 0, remainder 0 gives 4, with a remainder of 1 it gives 5.
int CMidi::GetMeasureCount() const
{
    if (m_parts.empty()) return 0;
    int measure = 0, beat = 0, remainder = 0;
    m_parts.front()->TicksToPosition(GetEndTick(), measure, beat, remainder);
    return beat != 0 || remainder != 0 ? measure + 1 : measure;
}

void CMidi::TicksToPosition(int tick, int& measure, int& beat, int& remainder) const
{
    measure = beat = remainder = 0;
    if (!m_parts.empty()) m_parts.front()->TicksToPosition(tick, measure, beat, remainder);
}

int CMidi::PositionToTicks(int measure, int beat, int tick) const
{
    return m_parts.empty() ? 0 : m_parts.front()->PositionToTicks(measure, beat, tick);
}

CString CMidi::FormatTime(int tick) const { return m_parts.empty() ? CString() : m_parts.front()->FormatTime(tick); }

int CMidi::ParseTime(const CString& text) const { return m_parts.empty() ? 0 : m_parts.front()->ParseTime(text); }

// Code 2 is a whole note and each step up halves it: at division 480, code 4 gives 1920 >> 2 =
// 480. Code 1 is a double whole.
int CMidi::NoteValueToTicks(int code) const
{
    const LONGLONG whole = static_cast<LONGLONG>(m_division) * 4;
    if (code == 1) return static_cast<int>(whole * 2);
    // Codes below 1 keep doubling, by at most 8 shifts, and the result is capped at the largest
    // int.
    if (code < 1) return static_cast<int>(std::min<LONGLONG>(whole << std::min(2 - code, 8), 0x7FFFFFFF));
    // Keeps the shift count well inside the 64-bit width; such note values are far below one tick
    // anyway.
    if (code - 2 >= 40) return 0;
    return static_cast<int>(whole >> (code - 2));
}

// Applies the default tempo to the whole span, so tempo changes inside the song do not count here.
LONGLONG CMidi::TicksToMilliseconds(LONGLONG ticks) const
{
    const int microseconds = m_defaultTempo ? m_defaultTempo->GetMicroseconds() : CMidiTempo::kDefaultMicroseconds;
    return TicksToMillisecondsAtTempo(m_division, ticks, microseconds);
}

CMidiTrackEvent* CMidi::FindTempoEventAt(int tick) const
{
    const CMidiTrack* track = GetFirstTrack();
    return track ? track->FindEventBefore(tick, MIDI_META, MIDI_META_TEMPO) : nullptr;
}

// m_defaultTempo points at the tempo wherever it lives; m_ownDefaultTempo owns it only while it
// sits in no measure. With a score the tempo belongs in the first measure of the first track, so
// this has to run again when that measure may have changed.
void CMidi::UpdateDefaultTempo()
{
    const CScore* score = GetScore();
    if (!m_defaultTempo) {
        auto tempo = std::make_unique<CMidiTempo>(NewObjectId());
        tempo->SetBpm(score ? score->GetQuarterTempo() : 120);
        tempo->SetDefaultOf(this);
        m_defaultTempo = tempo.get();
        m_ownDefaultTempo = std::move(tempo);
    }
    if (!score) return;
    const CMidiTrack* track = GetFirstTrack();
    CMidiMeasure* first = track ? track->GetFirstMeasure() : nullptr;
    CMidiMeasure* current = m_defaultTempo->GetMeasure();
    // The tempo sits in a measure that is no longer the first. Detaching returns ownership to the
    // song, which keeps the tempo alive until it is placed again.
    if (current && current != first) {
        std::unique_ptr<CMidiTrackEvent> taken = m_defaultTempo->DetachFromMeasure();
        m_ownDefaultTempo.reset(static_cast<CMidiTempo*>(taken.release()));
    }
    m_defaultTempo->SetPositions(0, 0);
    // Without a first measure the song stays the owner.
    if (!first) return;
    // A tempo already in the right measure is passed by raw pointer, as the measure owns it.
    // Otherwise the ownership moves into the measure and m_ownDefaultTempo becomes empty.
    if (m_defaultTempo->GetMeasure() == first) first->InsertEvent(m_defaultTempo, nullptr);
    else first->AddEvent(std::move(m_ownDefaultTempo));
}

void CMidi::ForgetDefaultTempo(const CMidiTempo* tempo)
{
    if (tempo != m_defaultTempo) return;
    m_defaultTempo = nullptr;
    // Gives up the pointer without deleting, since the caller is dealing with the tempo's
    // lifetime; a reset here would destroy the object.
    if (m_ownDefaultTempo.get() == tempo) (void)m_ownDefaultTempo.release();
}

// View state --------------------------------------------------------------------------------------

void CMidi::SetSnapCommand(int command)
{
    m_snapCommand = command;
    if (command == kSnapNothing) {
        m_snapGrid = 1;
        return;
    }
    for (const SnapEntry& entry : kSnaps) {
        if (entry.command == command) {
            // Worked out with the division at the time of the call. Multiplying before dividing
            // keeps the triplet grids exact where the ticks allow it.
            m_snapGrid = entry.numerator * NoteValueToTicks(entry.noteValue) / entry.denominator;
            return;
        }
    }
    // A command outside the table gets the grid of note code 9, a 128th: 15 ticks at division 480.
    m_snapGrid = NoteValueToTicks(9);
}

void CMidi::SetTransposition(int halftones) { m_transposition = std::clamp(halftones, -24, 24); }

// The two measures may come in either order; the getters sort and clamp them when asked.
void CMidi::SetPlayRange(int first, int last, bool wholeSong, bool loop)
{
    m_playFirst = first;
    m_playLast = last;
    m_wholeSong = wholeSong;
    m_loop = loop;
}

// With five measures and a range set from 7 to 3, the start is measure 3. A song with parts but no
// measures answers -1, unless the whole song is chosen.
int CMidi::GetPlayRangeStart() const
{
    if (m_wholeSong || m_parts.empty()) return 0;
    const int count = GetMeasureCount();
    if (count == 0) return -1;
    const int measure = std::clamp(std::min(m_playFirst, m_playLast), 0, count - 1);
    return PositionToTicks(measure, 0, 0);
}

int CMidi::GetPlayRangeEnd() const
{
    if (m_wholeSong) return GetEndTick() + 1;
    if (m_parts.empty()) return 0;
    const int count = GetMeasureCount();
    if (count == 0) return -1;
    const int measure = std::clamp(std::max(m_playFirst, m_playLast), 0, count - 1);
    // The start of the measure after the last one, so the last measure is covered in full: a range
    // from 7 to 3 in five measures ends at the start of measure 5.
    return PositionToTicks(measure + 1, 0, 0);
}

CMidiRangeSelectionObject* CMidi::GetChild(int index) const { return GetPart(index); }

void CMidi::MarkRange(int start, int end, int channelMask)
{
    // A range that begins at or past the end of the song is cleared to -1, and the children are
    // then marked with that cleared range.
    if (start < GetEndTick()) SetRange(start, end);
    else SetRange(-1, -1);
    Mark();
    MarkChildren(GetRangeStart(), GetRangeEnd(), channelMask);
}

// Score side --------------------------------------------------------------------------------------

WORD CMidi::GetPortVolumeLeft(int port) const { return port >= 0 && port < kPorts ? m_left[port] : 0; }

WORD CMidi::GetPortVolumeRight(int port) const { return port >= 0 && port < kPorts ? m_right[port] : 0; }

void CMidi::SetPortVolumeLeft(WORD volume, int port)
{
    if (port >= 0 && port < kPorts) m_left[port] = volume;
}

void CMidi::SetPortVolumeRight(WORD volume, int port)
{
    if (port >= 0 && port < kPorts) m_right[port] = volume;
}

bool CMidi::SetDefaultTempoBpm(int quarterBpm)
{
    if (!m_defaultTempo) return false;
    m_defaultTempo->SetBpm(quarterBpm);
    return true;
}

void CMidi::AttachScore(CScore* score)
{
    StopForEdit();
    // Attaching the same score again must not rebuild, as that would throw away the present parts.
    if (score && GetScoreObject() == score) return;
    // The former score must not keep pointing at the song.
    Unlink();
    if (!score) return;
    SetScoreObject(score);
    // The score belongs to the song's document: adopting it clears the parts and the division.
    RemoveAllParts();
    m_division = kDefaultDivision;
    score->PushPortVolumes(this);
    // A failed build leaves the song without parts but still linked to the score. Without a
    // conversion the song simply stays empty.
    if (m_conversion && !m_conversion->BuildMidiFromScore(*this, *score)) RemoveAllParts();
    // The instruments are locked when the playback host is the native sounds player (playback).
}

namespace {
CMidiPart* MidiPartOf(CPart* part) { return part ? dynamic_cast<CMidiPart*>(part->GetMidiObject()) : nullptr; }

// Reads the first event of the controller in the part's drum track. On false, value is left
// untouched, so callers can preset a default.
bool DrumTrackController(CPart* part, int controller, int& value)
{
    const CMidiPart* midiPart = MidiPartOf(part);
    const CMidiTrack* drums = midiPart ? midiPart->GetDrumTrack() : nullptr;
    if (!drums) return false;
    const auto* event = dynamic_cast<const CMidiControlEvent*>(drums->FindNextEvent(nullptr, MIDI_CONTROL_CHANGE, controller));
    if (!event) return false;
    // The event holds a 14-bit value; its upper seven bits are the plain controller value, so 8192
    // gives 64.
    value = (event->GetValue() >> 7) & 0x7F;
    return true;
}
}  // namespace

bool CMidi::GetDrumTrackPan(CPart* part, int& pan) const { return DrumTrackController(part, 10, pan); }

bool CMidi::GetDrumTrackVolume(CPart* part, int& volume) const { return DrumTrackController(part, 7, volume); }

// At most one part keeps an automatic drum track: the others lose theirs first. Null, or a part of
// another song, thus removes them all and gives -1. The index returned counts within the part.
int CMidi::SetDrumTrackPart(CMidiSyncObject* midiPart)
{
    auto* target = dynamic_cast<CMidiPart*>(midiPart);
    for (const auto& part : m_parts)
        if (part.get() != target) part->RemoveAutoDrumTrack();
    if (!target || GetPartIndex(target) < 0) return -1;
    return target->GetAutoDrumTrack()->GetIndex();
}

void CMidi::InsertPart(int index, CMidiSyncObject* midiPart)
{
    // A MIDI part that belongs to no song joins this one, which owns it from now on.
    auto* part = dynamic_cast<CMidiPart*>(midiPart);
    if (!part || GetPartIndex(part) >= 0) return;
    // A part that another song still lists is refused, because two owners would each delete it. A
    // part that merely names another song without being in its list is taken over.
    if (part->GetSong() && part->GetSong() != this && part->GetSong()->GetPartIndex(part) >= 0) return;
    InsertPart(index, std::unique_ptr<CMidiPart>(part));
}

void CMidi::RemovePart(CMidiSyncObject* midiPart) { RemovePart(dynamic_cast<CMidiPart*>(midiPart), true); }

void CMidi::BuildPart(CPart* part)
{
    const CSystemManager* grid = part ? part->GetGrid() : nullptr;
    // A part that already has a MIDI partner is left alone, so a repeated call does not make a
    // second one.
    if (!grid || part->GetMidiObject()) return;
    if (m_conversion && m_conversion->BuildScorePart(*this, *part)) return;
    // The grid of the MIDI part: one track per main staff and one system per bar, each carrying
    // its partner's id; the events of the staff measures come from the score-to-MIDI builder.
    auto made = std::make_unique<CMidiPart>(static_cast<LONG>(part->GetId()), this);
    CMidiPart* midiPart = made.get();
    // Linked before the insertion, so the views' insert hint already shows a part with its score
    // partner.
    midiPart->SetScoreObject(part);
    if (!InsertPart(part->GetIndex(), std::move(made))) return;
    midiPart->ResetTracks();
    // Staves come before bars, so the tracks exist when the systems are added.
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (CStaff* staff = grid->GetStaff(s)) midiPart->OnStaffAdded(*staff);
    for (int j = 0; j < grid->GetSystemCount(); ++j)
        if (CSystem* bar = grid->GetSystem(j)) midiPart->OnBarAdded(*bar);
    // The new part may have become the first, in which case the default tempo has to move into its
    // first measure.
    UpdateDefaultTempo();
}

// Instruments --------------------------------------------------------------------------------------

void CMidi::SetInstrumentList(CMidiInstrumentList* list)
{
    m_instruments = list;
    if (list) list->SetMidi(this);
}

void CMidi::SetAllInstrumentsLocked(bool locked)
{
    // Remembered even without an instrument list. With one, only instruments that notes use are
    // changed.
    m_instrumentsLocked = locked;
    if (!m_instruments) return;
    for (int i = 0; i < m_instruments->GetCount(); ++i)
        if (CMidiInstrument* instrument = m_instruments->GetAt(i); instrument && instrument->GetNoteUseCount() > 0)
            instrument->SetLocked(locked);
}

CMidiInstrument* CMidi::CreateInstrumentForChannel(int channel)
{
    if (!m_instruments) return nullptr;
    CMidiInstrument* instrument = m_instruments->CreateInstrument();
    // The port manager's first selected output port, whose device tells the drum channels; without
    // a port manager port 0 with the drum channel at index 9.
    const int clamped = std::clamp(channel, 0, 15);
    const IMidiPortManager* manager = m_instruments->GetPortManager();
    // A negative answer from the port manager falls back to port 0.
    const int port = manager ? std::max(0, manager->GetFirstOutputPort()) : 0;
    instrument->SetPort(port);
    instrument->SetChannel(static_cast<BYTE>(clamped));
    instrument->SetLocked(true);
    instrument->SetPercussion(manager ? manager->IsDrumChannel(port, clamped) : clamped == 9);
    instrument->SetProgram(0);
    instrument->SetTransposition(0);
    return instrument;
}

void CMidi::ApplyInstrumentChanges()
{
    if (m_instruments) m_instruments->ApplyChanges();
}

// Takes effect once: after the first call m_arranged blocks further ones, whichever way they ask
// to distribute.
void CMidi::DistributeMasterTracks(bool byChannel)
{
    if (m_arranged) return;
    for (const auto& part : m_parts) part->DistributeMasterTrack(byChannel);
    m_arranged = true;
}

// Playback styles --------------------------------------------------------------------------------

void CMidi::AddStyle(CMidiStyle* style)
{
    if (!style) return;
    // The song's reference keeps the style alive while the parts take theirs.
    m_styles->AddStyle(style);
    for (const auto& part : m_parts) part->AddStyle(style);
}

// The reverse order of AddStyle: the parts let go first, while the song's reference still holds
// the style.
void CMidi::RemoveStyle(int kind)
{
    for (const auto& part : m_parts) part->RemoveStyle(kind);
    m_styles->RemoveStyle(kind);
}

void CMidi::RefreshStyles()
{
    for (const auto& part : m_parts) part->RefreshStyles();
}
