/*
 * Holds one part of a song as a grid: systems are the columns in time, tracks are the rows, and a
 * measure sits where the two meet. Inserting or removing a row or column first stops the song,
 * then renumbers the stored indexes and relinks the measures, so that a system's slots and its
 * measures' back pointers agree. On that grid the code finds or appends the system for a tick,
 * splits multi-measure rests around a region, and converts between ticks and measure, beat and
 * remainder. Structural changes of tracks are announced to the player and the views. Playback
 * styles and instrument reassignment run over the same tracks.
 */
#include "midi/model/MidiPart.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiStyles.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/PlayOrder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace {
// The program keeps the time display among its hidden settings (commands 22416 and 22417); a
// settings tree that holds it as a plain int is read too.
bool PlainTicks() { return AppGetHiddenInt(PROP_MIDI_TIME_DISPLAY) == 1 || AppGetInt(PROP_MIDI_TIME_DISPLAY) == 1; }

// More systems than any song holds: a tick that far away (a broken file's time) is refused rather
// than filled with millions of systems.
constexpr LONGLONG kMaxAppendedSystems = 100000;

// Counts the gap in lengths of the last system. With a length of 1920, a tick 192,000,000 past the
// end gives exactly 100000 and is still accepted; one length more is refused. An empty part or a
// last system without length answers false, and the append loops catch the missing length
// themselves.
bool TooFar(const CMidiPart& part, int tick)
{
    const CMidiSystem* last = part.GetLastSystem();
    if (!last || last->GetLength() <= 0) return false;
    return (static_cast<LONGLONG>(tick) - part.GetEndTick()) / last->GetLength() > kMaxAppendedSystems;
}
}  // namespace

CMidiPart::CMidiPart(LONG id, CMidi* song) : CMidiRangeSelectionObject(id), m_song(song), m_styles(std::make_unique<CMidiStylesGroup>()) {}

CMidiPart::~CMidiPart()
{
    // The pointer is not an owner; it is cleared before the track it names goes with the list.
    m_drumTrack = nullptr;
    // Tracks first: their measures clear the system slots while the systems still exist.
    while (!m_tracks.empty()) m_tracks.pop_back();
    m_systems.clear();
}

CPart* CMidiPart::GetScorePart() const { return dynamic_cast<CPart*>(GetScoreObject()); }

CString CMidiPart::GetName() const
{
    // A linked score part has the say over the name; the part's own name counts only without one.
    if (const CPart* part = GetScorePart()) return part->GetName();
    return m_name;
}

CString CMidiPart::GetDisplayName(bool shortForm) const
{
    const CString name = GetName();
    // Indexes start at 0 while the number shown starts at 1.
    const unsigned number = static_cast<unsigned>(m_index + 1);
    CString text;
    if (shortForm) {
        if (name.IsEmpty()) text.Format(LoadStringText(IDS_MIDI_TRACK_SHORT).GetString(), number);
        else text.Format(LoadStringText(IDS_MIDI_TRACK_SHORT_NAMED).GetString(), number, name.GetString());
    } else {
        if (name.IsEmpty()) text.Format(LoadStringText(IDS_MIDI_PART_LONG).GetString(), number);
        else text.Format(LoadStringText(IDS_MIDI_PART_LONG_NAMED).GetString(), number, name.GetString());
    }
    return text;
}

void CMidiPart::StopSongForEdit()
{
    if (m_song) m_song->StopForEdit();
}

// Without a song there is no counter, so objects made then get the id 0.
LONG CMidiPart::NewObjectId() { return m_song ? m_song->NewObjectId() : 0; }

void CMidiPart::SendHint(const CMidiHint& hint) const
{
    if (m_song) m_song->UpdateMidiViews(hint.GetCode(), &hint);
}

// Systems -----------------------------------------------------------------------------------------

CMidiSystem* CMidiPart::GetSystemByIndex(int index) const
{
    return index >= 0 && index < GetSystemCount() ? m_systems[static_cast<size_t>(index)].get() : nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* system) const
{
    if (!system || system->GetPart() != this) return -1;
    const int index = system->GetIndex();
    // The stored index is checked against the list instead of searching it. A system taken out
    // carries -1, for which GetSystemByIndex gives null, so it comes back as -1.
    return GetSystemByIndex(index) == system ? index : -1;
}

CMidiSystem* CMidiPart::FindSystemById(LONG id) const
{
    for (const auto& system : m_systems)
        if (system->GetId() == id) return system.get();
    return nullptr;
}

std::unique_ptr<CPlayOrder> CMidiPart::CreatePlayOrder() const
{
    CPart* part = GetScorePart();
    if (!part) return nullptr;
    auto order = std::make_unique<CPlayOrder>();
    const CSystemManager* grid = part->GetGrid();
    const int count = grid ? grid->GetSystemCount() : 0;
    // Only the first unbroken run of bars with a whole-measure selection is played: with bars 2, 3
    // and 5 selected the order holds 2 and 3. With no such bar, or no grid, the score part builds
    // its full order.
    int first = 0;
    while (first < count && !grid->GetSystem(first)->HasWholeMeasureSelected()) ++first;
    if (first == count) {
        part->BuildPlayOrder(*order);
        return order;
    }
    for (int i = first; i < count && grid->GetSystem(i)->HasWholeMeasureSelected(); ++i)
        order->Append(tagPlayOrderEntry {i, grid->GetSystem(i), 0});
    return order;
}

// With systems starting at 0, 1920 and 3840, tick 1920 gives the second one, but the first when
// strict, which treats the tick as the end of what comes before. A tick ahead of the first system
// still gives the first, so null means an empty part.
CMidiSystem* CMidiPart::GetSystemAt(int tick, bool strict) const
{
    if (m_systems.empty()) return nullptr;
    // Start ticks never decrease along the list: the first system starting after the tick (at or
    // after it when strict) follows the answer.
    const auto after = std::upper_bound(m_systems.begin(), m_systems.end(), tick, [strict](int t, const auto& system) {
        return strict ? system->GetStartTick() >= t : system->GetStartTick() > t;
    });
    if (after == m_systems.begin()) return m_systems.front().get();
    return std::prev(after)->get();
}

// Same answer as GetSystemAt, reached by walking from a nearby system, which is cheap when ticks
// are asked for in order. A null hint or one that is not in this part falls back to the search.
CMidiSystem* CMidiPart::FindSystemFrom(CMidiSystem* hint, int tick, bool strict) const
{
    if (!hint || GetSystemIndex(hint) < 0) return GetSystemAt(tick, strict);
    const auto startsBy = [tick, strict](const CMidiSystem* system) {
        return strict ? system->GetStartTick() < tick : system->GetStartTick() <= tick;
    };
    CMidiSystem* system = hint;
    // Back while the system starts past the tick, then forward while the next one starts by it.
    while (!startsBy(system) && system->GetPrev()) system = system->GetPrev();
    while (system->GetNext() && startsBy(system->GetNext())) system = system->GetNext();
    return system;
}

int CMidiPart::GetEndTick() const
{
    const CMidiSystem* last = GetLastSystem();
    // The sum is made in 64 bits and saturated; a part that has used up the int range therefore
    // stops growing, which the append loops rely on to end.
    return last ? ClampToInt(static_cast<LONGLONG>(last->GetStartTick()) + last->GetLength()) : 0;
}

// Adds up the measures of the systems before this one. With systems of 1, 4 and 1 measures, the
// third starts at 5, counted from 0. A system that is not in the part gives -1, while an empty
// part gives 0.
int CMidiPart::GetFirstMeasureNumber(const CMidiSystem* system) const
{
    if (m_systems.empty()) return 0;
    const int index = GetSystemIndex(system);
    if (index < 0) return -1;
    int number = 0;
    for (int i = 0; i < index; ++i) number += m_systems[static_cast<size_t>(i)]->GetMeasureCount();
    return number;
}

int CMidiPart::GetBarCount() const { return m_systems.empty() ? 0 : GetFirstMeasureNumber(GetLastSystem()) + 1; }

void CMidiPart::RenumberSystems(int from)
{
    for (int i = from < 0 ? 0 : from; i < GetSystemCount(); ++i) m_systems[static_cast<size_t>(i)]->SetIndex(i);
}

CMidiSystem* CMidiPart::InsertSystem(LONG id, int index, bool allTracks)
{
    return InsertSystemFor(id, index, allTracks, nullptr);
}

CMidiSystem* CMidiPart::InsertSystemFor(LONG id, int index, bool allTracks, const CMidiTrack* skip)
{
    StopSongForEdit();
    // An index out of range, -1 included, appends.
    if (index < 0 || index > GetSystemCount()) index = GetSystemCount();
    auto owned = std::make_unique<CMidiSystem>(id, this);
    CMidiSystem* system = owned.get();
    m_systems.insert(m_systems.begin() + index, std::move(owned));
    RenumberSystems(index);
    system->UpdateStartTicks();
    for (const auto& track : m_tracks) {
        // InsertTrack passes the track it is linking here: that track already has a measure for
        // this system, and a second one would shift its order.
        if (track.get() == skip) continue;
        // With allTracks false, only tracks of a score-linked part that have no staff get a
        // measure; nothing in the score would supply one for them.
        if (!allTracks && !(IsScoreLinked() && !track->GetScoreStaff())) continue;
        // The track's measure of the system before this one decides where the new one goes.
        int at = 0;
        // The system's index cannot be used as the position, since a track may lack measures in
        // earlier systems. The nearest earlier system that holds a measure of the track decides,
        // and with none the measure goes first.
        for (const CMidiSystem* prev = system->GetPrev(); prev; prev = prev->GetPrev()) {
            if (const CMidiMeasure* m = prev->GetTrackMeasure(track.get())) {
                at = m->GetPositionInTrack() + 1;
                break;
            }
        }
        track->InsertMeasure(at, std::make_unique<CMidiMeasure>(NewObjectId()), system);
    }
    return system;
}

CMidiSystem* CMidiPart::AppendSystem(bool allTracks) { return InsertSystem(NewObjectId(), -1, allTracks); }

// Takes the system out and hands its ownership to the caller; null means it was not in this part.
// With allTracks false, the only measures removed are those of a score-linked part that have no
// score measure.
std::unique_ptr<CMidiSystem> CMidiPart::RemoveSystem(CMidiSystem* system, bool allTracks)
{
    const int index = GetSystemIndex(system);
    if (index < 0) return nullptr;
    StopSongForEdit();
    for (const auto& track : m_tracks) {
        CMidiMeasure* measure = system->GetTrackMeasure(track.get());
        if (!measure) continue;
        if (allTracks || (IsScoreLinked() && !measure->GetScoreMeasure())) track->RemoveMeasure(measure, false, true);
    }
    // Measures that stay (score measures the score removes itself) lose the system.
    for (int t = 0; t < system->GetSlotCount(); ++t)
        if (CMidiMeasure* left = system->GetTrackMeasureAt(t)) left->m_system = nullptr;
    std::unique_ptr<CMidiSystem> taken = std::move(m_systems[static_cast<size_t>(index)]);
    m_systems.erase(m_systems.begin() + index);
    RenumberSystems(index);
    // Only the systems from the gap onward move in time; the earlier ones keep their starts.
    if (CMidiSystem* next = GetSystemByIndex(index)) next->UpdateStartTicks();
    taken->SetIndex(-1);
    return taken;
}

// Appends one system per pass until the tick is covered, then returns the one that holds it. With
// a part ending at 1920, tick 1920 appends another system, while strict accepts the last one
// because its end counts as inside. Null means the tick is too far away or the part could not
// grow.
CMidiSystem* CMidiPart::GetOrAppendSystemAt(int tick, bool strict)
{
    for (;;) {
        CMidiSystem* system = GetSystemAt(tick, strict);
        if (system && static_cast<LONGLONG>(system->GetEndTick()) + (strict ? 1 : 0) > tick) return system;
        // A system that adds no ticks (no length, or the tick range exhausted) would loop forever.
        if (TooFar(*this, tick)) return nullptr;
        const int endBefore = GetEndTick();
        CMidiSystem* added = AppendSystem(true);
        // The first system of an empty part is judged by its length alone; later ones must also
        // move the end tick. One that fails is removed again so that no empty system is left
        // behind.
        if (!added || (GetSystemCount() > 1 && GetEndTick() <= endBefore) || added->GetLength() <= 0) {
            if (added) RemoveSystem(added, true);
            return nullptr;
        }
    }
}

// The counterpart of GetOrAppendSystemAt for edits inside a transaction: systems are added through
// InsertMidiSystem, so the caller must have the transaction at hand.
CMidiSystem* CMidiPart::EnsureSystemAt(COperationTransaction& transaction, int tick, bool strict)
{
    for (;;) {
        CMidiSystem* system = GetSystemAt(tick, strict);
        if (system && static_cast<LONGLONG>(system->GetEndTick()) + (strict ? 1 : 0) > tick) return system;
        // A score-linked part appends bars through the score (label 44012) once the grid inserts
        // them; InsertMidiSystem answers null for it until then.
        if (TooFar(*this, tick)) return nullptr;
        const int endBefore = GetEndTick();
        const int countBefore = GetSystemCount();
        CMidiSystem* added = InsertMidiSystem(transaction, this, -1);
        if (!added) return nullptr;
        if ((countBefore > 0 && GetEndTick() <= endBefore) || added->GetLength() <= 0) return nullptr;
    }
}

// Makes the region from tick to tick plus length consist of single-measure bars and returns the
// first of them, appending systems where the part is too short. A negative length counts as 0.
// Null comes back only when no system can be had at the start tick.
CMidiSystem* CMidiPart::SplitMultiRests(COperationTransaction& transaction, int tick, int length)
{
    CMidiSystem* p = EnsureSystemAt(transaction, tick, false);
    if (!p) return nullptr;
    CMidiSystem* first = p;
    const LONGLONG last = static_cast<LONGLONG>(tick) + (length > 0 ? length : 0);
    for (;;) {
        CSystem* bar = p->GetScoreSystem();
        const bool multiRest = bar && bar->GetMultiRest() > 0;
        // A region that ends exactly on a system's end tick goes on into the next system, so the
        // closing tick also lies in a prepared bar.
        if (!(last >= p->GetEndTick() || multiRest)) break;
        if (multiRest) {
            // The measures before the region stay one rest bar, the region's measures become
            // bars of their own, the measures after it another rest bar.
            const LONGLONG d = p->GetMeasureTicks();
            // Count, e and f are worked out before ChangeMultiRest alters the bar. For a rest of 8
            // measures of 1920 ticks from tick 0 and a region from 3840 to 9600, 2 measures lie
            // before and 3 after, which leaves 3 single bars.
            const int count = p->GetMeasureCount();
            const LONGLONG before = d > 0 ? std::max<LONGLONG>(0, static_cast<LONGLONG>(tick) - p->GetStartTick()) / d : 0;
            const LONGLONG after = d > 0 ? std::max<LONGLONG>(0, p->GetEndTick() - last) / d : 0;
            // The limits leave at least one measure for the region. Since the divisions round
            // down, a measure the region only partly covers belongs to the region.
            const int e = static_cast<int>(std::min<LONGLONG>(before, count - 1));
            const int f = static_cast<int>(std::min<LONGLONG>(after, count - 1 - e));
            if (e > 0) {
                bar->ChangeMultiRest(transaction, e);
                CMidiSystem* split = InsertMidiSystem(transaction, this, p->GetIndex() + 1);
                if (!split) break;
                // The region now starts in the split-off bar, so the answer must move from the
                // shortened rest before it to that bar.
                if (p == first) first = split;
                p = split;
            } else {
                bar->ChangeMultiRest(transaction, 0);
            }
            // The measures of the region between: one bar each, so that none is lost.
            for (int m = count - e - f; m > 1; --m)
                if (!InsertMidiSystem(transaction, this, p->GetIndex() + 1)) break;
            if (f > 0) {
                // The trailing rest goes behind the region's bars, three places after p in the
                // example. Having measures left over means that the region ended within this rest,
                // so the walk is done.
                CMidiSystem* rest = InsertMidiSystem(transaction, this, p->GetIndex() + count - e - f);
                if (rest && rest->GetScoreSystem()) rest->GetScoreSystem()->ChangeMultiRest(transaction, f);
                break;
            }
            // The region's first bar is a single measure now (a rest that stays ends the walk).
            if (p->GetScoreSystem() && p->GetScoreSystem()->GetMultiRest() > 0) break;
            continue;
        }
        CMidiSystem* next = p->GetNext();
        if (!next) {
            next = InsertMidiSystem(transaction, this, p->GetIndex() + 1);
            // A system without length would not bring the end any nearer and the walk would not
            // finish.
            if (!next || next->GetLength() <= 0) break;
        }
        p = next;
    }
    return first;
}

// Tracks ------------------------------------------------------------------------------------------

int CMidiPart::GetTrackCount(bool excludeMaster) const
{
    const int count = static_cast<int>(m_tracks.size());
    // Leaving out the master means one track fewer; an empty list stays at 0 rather than going to
    // -1.
    return excludeMaster && count > 0 ? count - 1 : count;
}

CMidiTrack* CMidiPart::GetTrack(int index) const
{
    return index >= 0 && index < GetTrackCount() ? m_tracks[static_cast<size_t>(index)].get() : nullptr;
}

// Works like GetSystemIndex: the stored index is trusted only when that place in the list really
// holds the track.
int CMidiPart::GetTrackIndex(const CMidiTrack* track) const
{
    if (!track || track->GetPart() != this) return -1;
    const int index = track->GetIndex();
    return GetTrack(index) == track ? index : -1;
}

CMidiTrack* CMidiPart::FindTrackById(LONG id) const
{
    for (const auto& track : m_tracks)
        if (track->GetId() == id) return track.get();
    return nullptr;
}

void CMidiPart::RenumberTracks(int from)
{
    for (int i = from < 0 ? 0 : from; i < GetTrackCount(); ++i) m_tracks[static_cast<size_t>(i)]->SetIndex(i);
}

// Track numbers run on through the whole song, so a change in one part shifts the parts after it.
// Parts with 3 and 2 tracks start at 0 and 3, and a third one at 5.
void CMidiPart::RenumberTrackNumbers()
{
    if (!m_song) return;
    int number = 0;
    for (int i = 0; i < m_song->GetPartCount(); ++i) {
        CMidiPart* part = m_song->GetPart(i);
        part->m_firstTrackNumber = number;
        number += part->GetTrackCount();
    }
}

// Takes ownership of the track and links its measures to the systems by position: measure 0 to
// system 0 and so on. The returned pointer is for use only, the part owns the object; null comes
// back only for a null track.
CMidiTrack* CMidiPart::InsertTrack(int index, std::unique_ptr<CMidiTrack> track)
{
    if (!track) return nullptr;
    StopSongForEdit();
    if (index < 0 || index > GetTrackCount()) index = GetTrackCount();
    CMidiTrack* raw = track.get();
    raw->m_part = this;
    m_tracks.insert(m_tracks.begin() + index, std::move(track));
    RenumberTracks(index);
    RenumberTrackNumbers();
    for (int s = 0; s < GetSystemCount(); ++s) {
        CMidiSystem* system = m_systems[static_cast<size_t>(s)].get();
        // Each system gets a slot for the new track, even when the track has no measure there, so
        // that slot numbers and track indexes stay the same.
        system->InsertTrackSlot(index);
        if (CMidiMeasure* measure = raw->GetMeasureByIndex(s)) {
            system->SetTrackMeasure(index, measure);
            measure->m_system = system;
        }
    }
    // A track longer than the part brings systems of its own. Each pass appends one and ties the
    // measure of that index to it, so the loop ends when the counts meet.
    while (raw->GetMeasureCount() > GetSystemCount()) {
        const int s = GetSystemCount();
        CMidiSystem* system = InsertSystemFor(NewObjectId(), -1, false, raw);
        CMidiMeasure* measure = raw->GetMeasureByIndex(s);
        system->SetTrackMeasure(index, measure);
        measure->m_system = system;
    }
    // The track takes the part's styles; a recording goes on with it.
    raw->CopyStyles(*m_styles);
    if (IMidiPlayer* player = m_song ? m_song->FindPlayer() : nullptr) player->OnTrackInserted(raw);
    // The views hear of the track last, when its slots, measures and styles are in place.
    SendHint(CMidiTrackInsertHint(raw));
    return raw;
}

CMidiTrack* CMidiPart::AppendTrack(std::unique_ptr<CMidiTrack> track) { return InsertTrack(GetTrackCount(), std::move(track)); }

// Hands the track to the caller, or destroys it when destroy is set. Null is therefore also the
// answer after a successful removal with destroy, not only for a track of another part.
std::unique_ptr<CMidiTrack> CMidiPart::RemoveTrack(CMidiTrack* track, bool destroy)
{
    StopSongForEdit();
    const int index = GetTrackIndex(track);
    if (index < 0) return nullptr;
    // The views are told twice: before the removal, while the track can still be looked up in the
    // part, and after it, with the same id. The object lives until the return, so the pointer in
    // the second hint is still valid.
    const LONG id = track->GetId();
    SendHint(CMidiTrackRemoveHint(MIDI_HINT_TRACK_REMOVING, track, id));
    // The player lets go of the track while it is still in place.
    if (IMidiPlayer* player = m_song ? m_song->FindPlayer() : nullptr) player->OnTrackRemoved(track);
    if (m_drumTrack == track) m_drumTrack = nullptr;
    std::unique_ptr<CMidiTrack> taken = std::move(m_tracks[static_cast<size_t>(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    RenumberTracks(index);
    RenumberTrackNumbers();
    for (const auto& system : m_systems) system->RemoveTrackSlot(index);
    // The track leaves the grid: its measures keep no system of this part, which may change or
    // go while the track is out (an insertion sets them again).
    for (int i = 0; i < track->GetMeasureCount(); ++i) {
        CMidiMeasure* measure = track->GetMeasureByIndex(i);
        // The part's queue must not keep a measure that leaves with its track and may be destroyed
        // right after.
        m_queue.Remove(measure);
        measure->m_system = nullptr;
    }
    track->SetIndex(-1);
    track->m_part = nullptr;
    SendHint(CMidiTrackRemoveHint(MIDI_HINT_TRACK_REMOVED, track, id));
    if (destroy) return nullptr;
    return taken;
}

bool CMidiPart::CanRemoveTrack(const CMidiTrack* track) const
{
    if (GetTrackIndex(track) < 0) return false;
    if (!IsScoreLinked()) return !track->IsMaster();
    // A score-linked track goes with its staff: allowed while the score part keeps another main
    // staff; never the automatic drum track.
    if (track == m_drumTrack || track->IsMaster()) return false;
    const CPart* part = GetScorePart();
    const CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid) return false;
    int mainStaves = 0;
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (const CStaff* staff = grid->GetStaff(s); staff && staff->GetKind() == CStaff::KIND_MAIN) ++mainStaves;
    return mainStaves > 1;
}

// Starts over with one fresh track and no systems. The old tracks go without remove hints, so
// callers must not count on the views hearing of each one.
void CMidiPart::ResetTracks()
{
    StopSongForEdit();
    m_drumTrack = nullptr;
    while (!m_tracks.empty()) m_tracks.pop_back();
    m_systems.clear();
    InsertTrack(0, std::make_unique<CMidiTrack>(NewObjectId(), this, true));
}

// Makes the drum track on first use and returns the same one afterwards, until RemoveTrack or
// ResetTracks clears it.
CMidiTrack* CMidiPart::GetAutoDrumTrack()
{
    if (m_drumTrack) return m_drumTrack;
    auto track = std::make_unique<CMidiTrack>(NewObjectId(), this, false);
    track->SetName(LoadStringText(IDS_MIDI_AUTO_DRUM_TRACK));
    // One empty measure per system is made ahead, without a system; InsertTrack then ties them by
    // position and has no reason to append systems.
    for (int s = 0; s < GetSystemCount(); ++s) track->AppendMeasure(std::make_unique<CMidiMeasure>(NewObjectId()), nullptr);
    m_drumTrack = AppendTrack(std::move(track));
    // Filled from the score's drum patterns.
    m_drumTrack->RefreshDrumTrack(GetSystemByIndex(0));
    return m_drumTrack;
}

void CMidiPart::RemoveAutoDrumTrack()
{
    // RemoveTrack also clears m_drumTrack, so the next GetAutoDrumTrack builds a new one.
    if (m_drumTrack) RemoveTrack(m_drumTrack, true);
}

CMidiRangeSelectionObject* CMidiPart::GetChild(int index) const { return GetTrack(index); }

void CMidiPart::MarkRange(int start, int end, int channelMask)
{
    // A start at or beyond the part's end is stored as the open range -1, -1. The tracks receive
    // the stored range, not the arguments, so part and children agree.
    if (start < GetEndTick()) SetRange(start, end);
    else SetRange(-1, -1);
    Mark();
    MarkChildren(GetRangeStart(), GetRangeEnd(), channelMask);
}

bool CMidiPart::HasMarked() const
{
    if (IsMarked()) return true;
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t->HasMarked(); });
}

// Time --------------------------------------------------------------------------------------------

void CMidiPart::TicksToPosition(int tick, int& measure, int& beat, int& remainder) const
{
    measure = beat = remainder = 0;
    const CMidiSystem* system = GetFirstSystem();
    if (!system) return;
    LONGLONG number = 0;
    // Measure and beat count from 0 here. With 4/4 bars of 1920 ticks, a single bar followed by a
    // four-measure rest, tick 6260 first counts 1, then 2 whole measures of the rest, which gives
    // measure 3 and 500 ticks left for TicksToBeats.
    while (tick >= system->GetEndTick()) {
        const CMidiSystem* next = system->GetNext();
        // Beyond the last system the walk stays in it, and the division below goes on counting
        // measures of its length.
        if (!next) break;
        number += system->GetMeasureCount();
        system = next;
    }
    int relative = tick - system->GetStartTick();
    const int measureTicks = system->GetMeasureTicks();
    if (measureTicks > 0 && relative >= measureTicks) {
        number += relative / measureTicks;
        relative %= measureTicks;
    }
    measure = ClampToInt(number);
    system->TicksToBeats(relative, beat, remainder);
}

// The way back from TicksToPosition, which also accepts more beats than a measure has. In 4/4 with
// 480 ticks a beat and single bars, measure 1, beat 5, tick 10 gives 1920 for the measure, 1920
// for the four beats that roll over, then 480 and 10, in all 4330. Negative input or an empty part
// gives 0.
int CMidiPart::PositionToTicks(int measure, int beat, int tick) const
{
    const CMidiSystem* system = GetFirstSystem();
    if (measure < 0 || beat < 0 || tick < 0 || !system) return 0;
    LONGLONG sum = 0;
    LONGLONG left = measure;
    LONGLONG beats = beat;
    int counted = 0;  // measures of the current system already counted
    for (;;) {
        const int count = system->GetMeasureCount();
        const LONGLONG measureTicks = system->GetMeasureTicks();
        const LONGLONG numerator = system->GetNumerator();
        // Takes as many whole measures as this system still offers; left is what remains for the
        // systems after it.
        const LONGLONG k = std::min<LONGLONG>(left, count - counted);
        sum += k * measureTicks;
        left -= k;
        counted += static_cast<int>(k);
        const CMidiSystem* next = system->GetNext();
        if (left == 0) {
            // The walk stands in the system after the last counted measure.
            if (counted == count && next) {
                // Stepping on even with nothing left to count matters: the beats must be measured
                // with the meter of the system they fall in, not of the one just finished.
                system = next;
                counted = 0;
                continue;
            }
            if (beats < numerator) break;
            // Beats roll over into the following measures of this system.
            const LONGLONG room = count - counted;
            if (room > 0) {
                // Only as many measures as the system has left roll over at once; the next pass
                // moves on to the following system, whose numerator may differ.
                const LONGLONG rolled = std::min<LONGLONG>(beats / numerator, room);
                sum += rolled * measureTicks;
                beats -= rolled * numerator;
                counted += static_cast<int>(rolled);
                continue;
            }
        } else if (next) {
            system = next;
            counted = 0;
            continue;
        }
        // Past the last system: its measure ticks and numerator count the rest.
        sum += measureTicks * left;
        if (beats >= numerator) {
            sum += beats / numerator * measureTicks;
            beats %= numerator;
        }
        break;
    }
    // The sum stays in 64 bits until here, so a large measure number saturates instead of wrapping
    // around.
    return ClampToInt(sum + beats * system->GetBeatTicks() + tick);
}

CString CMidiPart::FormatTime(int tick) const
{
    CString text;
    if (PlainTicks()) {
        text.Format("%lu", static_cast<unsigned long>(static_cast<DWORD>(tick)));
        return text;
    }
    int measure = 0, beat = 0, remainder = 0;
    TicksToPosition(tick, measure, beat, remainder);
    // FormatTime and FormatPosition call each other, but in opposite modes: this call is made only
    // when plain ticks are off, the other only when they are on, so neither comes back.
    return FormatPosition(measure, beat, remainder);
}

CString CMidiPart::FormatPosition(int measure, int beat, int tick) const
{
    if (PlainTicks()) return FormatTime(PositionToTicks(measure, beat, tick));
    CString text;
    // Measure and beat are shown from 1, the ticks from 0 with four digits: tick 0 reads 1:1:0000.
    text.Format("%u:%u:%04u", static_cast<unsigned>(measure + 1), static_cast<unsigned>(beat + 1), static_cast<unsigned>(tick));
    return text;
}

// Returns a tick, or -1 for text that gives no valid time. FormatTime's output in the same display
// mode is what it expects.
int CMidiPart::ParseTime(const CString& text) const
{
    if (PlainTicks()) {
        const char* s = text.GetString();
        char* end = nullptr;
        const long value = std::strtol(s, &end, 10);
        // A zero counts only when the text is nothing but a number: "0" gives 0, while "abc" and
        // "0x" give -1. A nonzero number is taken even with text after it.
        if (value == 0 && (end == s || *end != '\0')) return -1;
        return ClampToInt(value);
    }
    int measure = 0, beat = 0, tick = 0;
    ParsePosition(text, measure, beat, tick);
    if (measure < 0 || beat < 0 || tick < 0) return -1;
    return PositionToTicks(measure, beat, tick);
}

void CMidiPart::ParsePosition(const CString& text, int& measure, int& beat, int& tick) const
{
    if (PlainTicks()) {
        TicksToPosition(ParseTime(text), measure, beat, tick);
        return;
    }
    measure = beat = tick = 0;
    (void)std::sscanf(text.GetString(), "%d:%d:%d", &measure, &beat, &tick);
    // Fields the text lacks stay 0 and turn into -1 here, so a lone "3" leaves beat -1 and
    // ParseTime refuses it. A missing tick field stays 0 and is accepted.
    measure -= 1;
    beat -= 1;
}

void CMidiPart::RebaseDivision(int oldDivision, int newDivision)
{
    (void)newDivision;  // the systems read the song's division, which is already the new one
    // Start ticks are renewed before the tracks rebase, and the tracks get the old division
    // because the new one can already be read from the song.
    if (CMidiSystem* first = GetFirstSystem()) first->UpdateStartTicks();
    for (int t = 0; t < GetTrackCount(); ++t) m_tracks[static_cast<size_t>(t)]->RebaseDivision(oldDivision);
}

// Playback styles --------------------------------------------------------------------------------

void CMidiPart::AddStyle(CMidiStyle* style)
{
    if (!style) return;
    // The part keeps the style in its own group as well as in the tracks, since InsertTrack copies
    // that group to tracks that come later.
    m_styles->AddStyle(style);
    for (const auto& track : m_tracks) track->AddStyle(style);
}

void CMidiPart::RemoveStyle(int kind)
{
    for (const auto& track : m_tracks) track->RemoveStyle(kind);
    m_styles->RemoveStyle(kind);
}

void CMidiPart::RefreshStyles()
{
    for (const auto& track : m_tracks) track->RefreshStyles();
}

// Gives channel events the instrument of the latest program change on their port and channel, the
// event's own track first and the whole part second. If track 0 changes to instrument A, a later
// note of track 1 on that channel takes A, until track 1 has a program change of its own. Events
// before the first program change keep what they have.
void CMidiPart::ReassignInstruments(COperationTransaction& transaction)
{
    // Every channel event with an instrument, in time order, tracks in their order at one tick
    // (measures hold their events in time order; the sort keeps that order for equal keys).
    struct Entry {
        int tick;
        int track;
        CMidiEvent* event;
    };
    std::vector<Entry> events;
    for (int t = 0; t < GetTrackCount(); ++t) {
        const CMidiTrack* track = GetTrack(t);
        for (int m = 0; track && m < track->GetMeasureCount(); ++m)
            if (const CMidiMeasure* measure = track->GetMeasureByIndex(m))
                for (int i = 0; i < measure->GetEventCount(); ++i)
                    if (auto* event = dynamic_cast<CMidiEvent*>(measure->GetEvent(i)); event && event->GetInstrument())
                        events.push_back({event->GetAbsoluteTime(), t, event});
    }
    // Keeping the order within one tick and track matters: a program change placed before a note
    // at the same tick must take effect for that note.
    std::stable_sort(events.begin(), events.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.tick, a.track) < std::tie(b.tick, b.track);
    });
    using Key = std::pair<int, int>;  // port, channel
    std::map<std::tuple<int, int, int>, CMidiInstrument*> inTrack;
    std::map<Key, CMidiInstrument*> partWide;
    // One Begin and End pair encloses the whole run, so the changes form a single step under one
    // undo label.
    transaction.Begin(IDS_UNDO_CHANGE_MIDI_CHANNEL);
    for (const Entry& e : events) {
        CMidiInstrument* own = e.event->GetInstrument();
        const Key key(own->GetPort(), own->GetChannel());
        // A program change sets the current instrument and is not reassigned itself.
        if (dynamic_cast<CMidiProgramChange*>(e.event)) {
            inTrack[{e.track, key.first, key.second}] = own;
            partWide[key] = own;
            continue;
        }
        CMidiInstrument* current = nullptr;
        if (auto found = inTrack.find({e.track, key.first, key.second}); found != inTrack.end())
            current = found->second;
        else if (auto wide = partWide.find(key); wide != partWide.end())
            current = wide->second;
        // Events that already use the right instrument are left alone and add nothing to the
        // transaction.
        if (current && current != own)
            e.event->ChangeInstrument(transaction, current);
    }
    transaction.End();
}
