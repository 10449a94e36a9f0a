#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <climits>

namespace {
using EventPtr = std::unique_ptr<CMidiTrackEvent>;
const CMidiTrackEvent* Key(const EventPtr& e) { return e.get(); }
// Lists at least this long get the tick index once InsertEvent re-places in them.
constexpr size_t kTickIndexMinEvents = 64;
// Moves and removals in an indexed list shift at most this many events; farther ones go through
// holes.
constexpr size_t kShortShift = 32;
// How far from a place a free slot is looked for before the list is spread out.
constexpr size_t kSlotSearch = 8;
// The room a list takes for its first event.
constexpr size_t kFirstListRoom = 32;
// The smallest window that SpreadAround spreads is twice this.
constexpr size_t kSpreadLeaf = 16;
}  // namespace

CMidiMeasure::CMidiMeasure(LONG id) : CMidiRangeSelectionObject(id) {}

CMidiMeasure::~CMidiMeasure()
{
    RemoveAllNoteGroups();
    RemoveAllEvents();
}

CMidiPart* CMidiMeasure::GetPart() const { return m_track ? m_track->GetPart() : nullptr; }

CMidi* CMidiMeasure::GetMidi() const { return m_track ? m_track->GetMidi() : nullptr; }

CMidiMeasure* CMidiMeasure::GetNext() const
{
    return m_track && m_position >= 0 ? m_track->GetMeasureByIndex(m_position + 1) : nullptr;
}

CMidiMeasure* CMidiMeasure::GetPrev() const
{
    return m_track && m_position > 0 ? m_track->GetMeasureByIndex(m_position - 1) : nullptr;
}

int CMidiMeasure::GetLength() const { return m_system ? m_system->GetLength() : 0; }

int CMidiMeasure::GetBeatTicks() const { return m_system ? m_system->GetBeatTicks() : 0; }

int CMidiMeasure::ScoreUnitsToTicks(LONGLONG units) const { return m_system ? m_system->ScoreUnitsToTicks(units) : 0; }

void CMidiMeasure::GetTimeSignature(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const
{
    numerator = m_system ? m_system->GetNumerator() : 4;
    denominator = m_system ? m_system->GetDenominator() : 4;
    clocks = m_system ? m_system->GetClocksPerClick() : 120;
    thirtySeconds = m_system ? m_system->GetThirtySecondsPerQuarter() : 8;
}

CMidiTrackEvent* CMidiMeasure::GetEvent(int index) const
{
    const EventList& events = Events();
    return index >= 0 && static_cast<size_t>(index) < events.size() ? events[static_cast<size_t>(index)].get() : nullptr;
}

int CMidiMeasure::IndexOfEvent(const CMidiTrackEvent* event) const
{
    if (m_clearing) return IndexWhileClearing(event);
    (void)Events();
    return RawIndexOf(event);
}

int CMidiMeasure::RawIndexOf(const CMidiTrackEvent* event) const
{
    // From the back: the events looked up while a list grows are its newest ones. Never reads
    // the event (callers ask about events that may be gone); a hole is no event.
    if (!event) return -1;
    for (size_t i = m_events.size(); i > 0; --i)
        if (m_events[i - 1].get() == event) return static_cast<int>(i - 1);
    return -1;
}

int CMidiMeasure::IndexOfLiveEvent(const CMidiTrackEvent* event) const
{
    // The place the tick index recorded, checked; else searched. The place counts the holes.
    if (m_tickIndexed && !m_clearing && event && event->m_slot >= 0 && static_cast<size_t>(event->m_slot) < m_events.size() &&
        m_events[static_cast<size_t>(event->m_slot)].get() == event)
        return event->m_slot;
    if (m_clearing) return IndexWhileClearing(event);
    return RawIndexOf(event);
}

void CMidiMeasure::CompactHoles()
{
    if (m_holes == 0) return;
    const size_t before = m_events.size();
    std::erase_if(m_events, [](const EventPtr& e) { return !e; });
    m_holes = 0;
    if (m_tickIndexed) RefreshTickIndex(0, before);
}

void CMidiMeasure::CountUse(CMidiTrackEvent* event, bool add)
{
    // An end event plays on its note's instrument; the note counts that use.
    if (!m_track || event->IsDurationEnd()) return;
    CMidiInstrument* instrument = event->GetInstrument();
    if (!instrument) return;
    const bool note = event->CountsAsNote();
    if (add && note) m_track->AddNoteUse(instrument);
    else if (add) m_track->AddEventUse(instrument);
    else if (note) m_track->RemoveNoteUse(instrument);
    else m_track->RemoveEventUse(instrument);
}

CMidiTrackEvent* CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event)
{
    if (!event) return nullptr;
    CMidiTrackEvent* raw = event.get();
    if (raw->m_measure) {
        // Already in a measure's list, which owns it: a repeated add changes nothing.
        (void)event.release();
        return raw;
    }
    raw->m_measure = this;
    // Holes at the end are dropped first: the new event would only sink past them.
    if (m_holes && !m_clearing) {
        const size_t before = m_events.size();
        while (!m_events.empty() && !m_events.back()) {
            m_events.pop_back();
            --m_holes;
        }
        if (m_tickIndexed && m_events.size() < before) RefreshTickIndex(m_events.size(), before);
    }
    // A list starts with room for a bar of sixteenths and their note-offs: a song read from a
    // file does not regrow every list from one slot.
    if (m_events.capacity() == 0) m_events.reserve(kFirstListRoom);
    m_events.push_back(std::move(event));
    // The list was in order: the new event only has to sink back past the events it goes before.
    // (While the list is emptied it holds empty slots and the event is removed in its turn.)
    if (!m_clearing) {
        const size_t last = m_events.size() - 1;
        // Holes are passed over: they hold no place in the order.
        size_t at = last;
        while (at > 0 && (!m_events[at - 1] || EventPrecedesByPlayedTime(raw, m_events[at - 1].get()))) {
            std::swap(m_events[at], m_events[at - 1]);
            --at;
        }
        if (m_tickIndexed) RefreshTickIndex(at, last + 1);
    }
    CountUse(raw, true);
    raw->OnAttached();
    return raw;
}

CMidiTrackEvent* CMidiMeasure::AddEventBehind(std::unique_ptr<CMidiTrackEvent> event, CMidiTrackEvent* after)
{
    if (!event) return nullptr;
    CMidiTrackEvent* raw = event.get();
    // An end event behind the last event of a list without holes ends at the end: sinking it back
    // and searching its place again from `after` would bring it there. (Attaching it adds nothing
    // and counts no use.)
    if (raw->m_measure || m_clearing || m_holes || !after || after == raw || m_events.empty() || m_events.back().get() != after ||
        !raw->IsDurationEnd()) {
        CMidiTrackEvent* added = AddEvent(std::move(event));
        if (added == raw && raw->m_measure == this) InsertEvent(raw, after);
        return added;
    }
    raw->m_measure = this;
    m_events.push_back(std::move(event));
    if (m_tickIndexed) RefreshTickIndex(m_events.size() - 1, m_events.size());
    // InsertEvent indexes a list that has grown long.
    if (!m_tickIndexed && m_events.size() >= kTickIndexMinEvents) BuildTickIndex();
    // An end event counts no use of its own.
    raw->OnAttached();
    return raw;
}

std::unique_ptr<CMidiTrackEvent> CMidiMeasure::RemoveEvent(CMidiTrackEvent* event)
{
    if (!event || event->m_measure != this) return nullptr;
    const int index = IndexOfLiveEvent(event);
    if (index < 0) return nullptr;
    // A playing song's player forgets the event before it leaves.
    if (CMidi* song = GetMidi())
        if (IMidiPlayer* player = song->FindPlayer(); player && player->IsPlaying()) player->OnEventRemoved(event);
    std::unique_ptr<CMidiTrackEvent> taken = std::move(m_events[static_cast<size_t>(index)]);
    // While the list is emptied the slot stays, empty, so that no removal shifts the rest. An
    // indexed list keeps a hole too where the rest behind is long, closed when holes make up
    // three quarters of it or when a reader next counts places: removing many events from a long
    // list costs linear time.
    bool compact = false;
    if (m_tickIndexed && !m_clearing && m_events.size() - static_cast<size_t>(index) > kShortShift) {
        RefreshTickIndex(static_cast<size_t>(index), static_cast<size_t>(index) + 1);
        ++m_holes;
        compact = m_holes > 3 * (m_events.size() - m_holes);
    } else if (!m_clearing) {
        m_events.erase(m_events.begin() + index);
        if (m_tickIndexed) RefreshTickIndex(static_cast<size_t>(index), m_events.size() + 1);
    }
    CountUse(event, false);
    event->m_measure = nullptr;
    event->OnDetached();
    if (compact) CompactHoles();
    return taken;
}

bool CMidiMeasure::InsertEvent(CMidiTrackEvent* event, CMidiTrackEvent* after)
{
    // Only the indexed search passes over holes.
    if (m_holes && !m_tickIndexed) CompactHoles();
    // The event last and `after` right in front of it (a note's end event as the note closes):
    // nothing behind `after` to pass, the event stays.
    const size_t size = m_events.size();
    if (after && after != event && !m_clearing && size >= 2 && m_events[size - 1].get() == event && m_events[size - 2].get() == after) {
        if (!m_tickIndexed && size >= kTickIndexMinEvents) BuildTickIndex();
        PlaceEndBehind(event);
        return true;
    }
    return SearchAndInsertEvent(event, after);
}

bool CMidiMeasure::SearchAndInsertEvent(CMidiTrackEvent* event, CMidiTrackEvent* after)
{
    const int index = IndexOfLiveEvent(event);
    if (index < 0) return false;
    if (m_clearing) return true;  // the list is being emptied: no place to keep
    const size_t from = static_cast<size_t>(index);
    int found = -1;
    if (after && after != event) found = IndexOfLiveEvent(after);
    if (!m_tickIndexed && m_events.size() >= kTickIndexMinEvents) BuildTickIndex();
    if (m_tickIndexed) {
        // Events of earlier ticks all go before the event: the index skips them, and only events
        // of its tick or later are asked (list places; the event's own and holes skipped). The
        // event goes in front of the first that does not go before it (the end when none does or
        // `after` is not in the list).
        size_t target = m_events.size();
        if (!after || found >= 0) {
            const int tick = event->GetPlayedPosition();
            for (size_t i = after ? static_cast<size_t>(found) + 1 : 0;; ++i) {
                i = FindTickAtLeast(i, tick);
                if (i >= m_events.size()) break;
                if (i == from || !m_events[i]) continue;
                if (!EventPrecedesByPlayedTime(m_events[i].get(), event)) {
                    target = i;
                    break;
                }
            }
        }
        MoveBefore(from, target);
    } else {
        // The place is found in the list without the event (`at` maps its indices onto the list),
        // then the event is rotated there.
        const size_t rest = m_events.size() - 1;
        const auto at = [&](size_t i) -> const CMidiTrackEvent* { return m_events[i < from ? i : i + 1].get(); };
        size_t place = rest;
        const int afterIndex = found < 0 ? -1 : static_cast<int>(static_cast<size_t>(found) > from ? found - 1 : found);
        if (!after || afterIndex >= 0) {
            place = after ? static_cast<size_t>(afterIndex) + 1 : 0;
            while (place < rest && EventPrecedesByPlayedTime(at(place), event)) ++place;
        }
        const auto first = m_events.begin();
        if (place < from)
            std::rotate(first + static_cast<std::ptrdiff_t>(place), first + index, first + index + 1);
        else if (place > from)
            std::rotate(first + index, first + index + 1, first + static_cast<std::ptrdiff_t>(place) + 1);
    }
    PlaceEndBehind(event);
    return true;
}

void CMidiMeasure::PlaceEndBehind(CMidiTrackEvent* event)
{
    // A duration event's end event follows it.
    if (event->HasDuration()) {
        CMidiDurationEndEvent* end = static_cast<CMidiDurationEvent*>(event)->GetEndEvent();
        if (end && end->GetMeasure() == this) InsertEvent(end, event);
    }
}

void CMidiMeasure::MoveBefore(size_t from, size_t target)
{
    // Nothing to do when only holes stand between the event and the place.
    if (target > from) {
        size_t k = from + 1;
        while (k < target && !m_events[k]) ++k;
        if (k == target) return;
    }
    const auto first = m_events.begin();
    const size_t distance = target > from ? target - from : from - target;
    if (distance <= kShortShift) {
        if (target < from) {
            std::rotate(first + static_cast<std::ptrdiff_t>(target), first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1);
            RefreshTickIndex(target, from + 1);
        } else {
            std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1, first + static_cast<std::ptrdiff_t>(target));
            RefreshTickIndex(from, target);
        }
        return;
    }
    // A far move leaves a hole and takes a free slot next to the place: moving events to the
    // front of a long run of one tick, again and again, costs no shifting of the run.
    EventPtr moving = std::move(m_events[from]);
    ++m_holes;
    RefreshTickIndex(from, from + 1);
    const size_t slot = OpenSlotBefore(target);
    m_events[slot] = std::move(moving);
    --m_holes;
    RefreshTickIndex(slot, slot + 1);
}

size_t CMidiMeasure::OpenSlotBefore(size_t place)
{
    // A hole right in front of the place, else one a few slots away (the events between shift by
    // one), else the list is spread out around the place and searched again.
    bool spread = false;
    for (;;) {
        const size_t size = m_events.size();
        if (place > 0 && !m_events[place - 1]) return place - 1;
        if (place >= size) {
            m_events.emplace_back();
            ++m_holes;
            RefreshTickIndex(size, size + 1);
            return size;
        }
        for (size_t d = 2; d <= kSlotSearch && d <= place; ++d) {
            const size_t hole = place - d;
            if (m_events[hole]) continue;
            for (size_t k = hole; k + 1 < place; ++k) m_events[k] = std::move(m_events[k + 1]);
            RefreshTickIndex(hole, place);
            return place - 1;
        }
        for (size_t d = 1; d <= kSlotSearch && place + d < size; ++d) {
            const size_t hole = place + d;
            if (m_events[hole]) continue;
            for (size_t k = hole; k > place; --k) m_events[k] = std::move(m_events[k - 1]);
            RefreshTickIndex(place, hole + 1);
            return place;
        }
        // A second spread takes the whole list, which then has a hole in every other slot.
        place = SpreadAround(place, spread);
        spread = true;
    }
}

size_t CMidiMeasure::SpreadAround(size_t place, bool whole)
{
    // Windows of the list around the place, doubling from a few slots to the whole list, may be
    // the fuller the smaller they are (three quarters of the slots taken for the smallest, half
    // for the whole list): the smallest one that still has room after one more event gets its events spread
    // evenly over it. When none has, the list grows to twice its events and is spread whole.
    // (Spreading costs the window's size, and a window spread to its limit takes many events
    // before it is full again: a few shifts per move on average.) Answers the new slot of the
    // event at the place.
    CMidiTrackEvent* anchor = m_events[place].get();
    const size_t size = m_events.size();
    size_t levels = 1;
    while ((kSpreadLeaf << levels) < size) ++levels;
    size_t begin = 0, end = size, count = 0;
    bool found = false;
    for (size_t level = 1; level <= levels && !found && !whole; ++level) {
        const size_t width = kSpreadLeaf << level;
        begin = place / width * width;
        end = std::min(size, begin + width);
        count = static_cast<size_t>(std::count_if(m_events.begin() + static_cast<std::ptrdiff_t>(begin),
                                                  m_events.begin() + static_cast<std::ptrdiff_t>(end), [](const EventPtr& e) { return e != nullptr; }));
        // Room for count + 1 events within the level's limit: (3/4 - level / (4 levels)) of the
        // window, so that a spread window has a hole in every few slots.
        found = (count + 1) * 4 * levels <= (end - begin) * (3 * levels - level);
    }
    if (!found) {
        begin = 0;
        count = size - m_holes;
        end = std::max(size, 2 * count + 2);
        m_holes += end - size;
        m_events.resize(end);
    }
    std::vector<EventPtr> events;
    events.reserve(count);
    for (size_t i = begin; i < end; ++i)
        if (m_events[i]) events.push_back(std::move(m_events[i]));
    const size_t width = end - begin;
    for (size_t j = 0; j < events.size(); ++j) m_events[begin + j * width / events.size()] = std::move(events[j]);
    RefreshTickIndex(begin, end);
    return static_cast<size_t>(anchor->m_slot);
}

void CMidiMeasure::SortByPlayedTime()
{
    if (m_clearing) return;
    CompactHoles();
    StableInsertionSort(m_events, Key, EventPrecedesByPlayedTime);
    if (m_tickIndexed) RefreshTickIndex(0, m_events.size());
}

void CMidiMeasure::SortByNotatedTime()
{
    if (m_clearing) return;
    CompactHoles();
    StableInsertionSort(m_events, Key, EventPrecedesByNotatedTime);
    if (m_tickIndexed) RefreshTickIndex(0, m_events.size());
}

void CMidiMeasure::BuildTickIndex()
{
    m_tickLeaves = 1;
    while (m_tickLeaves < m_events.size() * 2) m_tickLeaves <<= 1;
    m_tickTree.assign(2 * m_tickLeaves, INT_MIN);
    m_tickIndexed = true;
    RefreshTickIndex(0, m_events.size());
}

void CMidiMeasure::RefreshTickIndex(size_t from, size_t to)
{
    // Places [from, to) changed; places past the list end are cleared. A list grown past the
    // leaves is indexed afresh.
    if (m_events.size() > m_tickLeaves) {
        BuildTickIndex();
        return;
    }
    to = std::min(to, m_tickLeaves);
    if (from >= to) return;
    // Only the span of leaves whose tick changed is carried up: a move within one tick changes
    // the places alone.
    size_t changedFrom = to, changedTo = from;
    for (size_t i = from; i < to; ++i) {
        CMidiTrackEvent* event = i < m_events.size() ? m_events[i].get() : nullptr;
        const int tick = event ? event->GetPlayedPosition() : INT_MIN;
        if (event) event->m_slot = static_cast<int>(i);
        int& leaf = m_tickTree[m_tickLeaves + i];
        if (leaf == tick) continue;
        leaf = tick;
        changedFrom = std::min(changedFrom, i);
        changedTo = i + 1;
    }
    if (changedFrom >= changedTo) return;
    for (size_t l = (m_tickLeaves + changedFrom) / 2, r = (m_tickLeaves + changedTo - 1) / 2; l > 0; l /= 2, r /= 2)
        for (size_t node = l; node <= r; ++node) m_tickTree[node] = std::max(m_tickTree[2 * node], m_tickTree[2 * node + 1]);
}

size_t CMidiMeasure::FindTickAtLeast(size_t from, int tick) const
{
    // The first place from `from` on whose tick is at least `tick`; the list size when none.
    if (from >= m_events.size()) return m_events.size();
    size_t node = m_tickLeaves + from;
    if (m_tickTree[node] < tick) {
        // Up while the subtrees right of the path hold nothing, then down to the leftmost leaf.
        for (;;) {
            if (node == 1) return m_events.size();
            if ((node & 1) == 0 && m_tickTree[node + 1] >= tick) {
                ++node;
                break;
            }
            node /= 2;
        }
        while (node < m_tickLeaves) node = m_tickTree[2 * node] >= tick ? 2 * node : 2 * node + 1;
    }
    return std::min(node - m_tickLeaves, m_events.size());
}

void CMidiMeasure::OnEventTickChanged(CMidiTrackEvent* event)
{
    if (!m_tickIndexed || m_clearing) return;
    const int slot = event->m_slot;
    if (slot >= 0 && static_cast<size_t>(slot) < m_events.size() && m_events[static_cast<size_t>(slot)].get() == event)
        RefreshTickIndex(static_cast<size_t>(slot), static_cast<size_t>(slot) + 1);
    else {
        CompactHoles();
        m_tickIndexed = false;  // not where it was recorded: index again when next needed
    }
}

int CMidiMeasure::IndexWhileClearing(const CMidiTrackEvent* event) const
{
    // An event leaving along with the one at the cursor is mostly just behind it (a note's end).
    const size_t near = std::min(m_events.size(), m_clearAt + 16);
    for (size_t i = m_clearAt; i < near; ++i)
        if (m_events[i].get() == event) return static_cast<int>(i);
    if (!m_clearIndex) {
        m_clearIndex = std::make_unique<std::unordered_map<const CMidiTrackEvent*, size_t>>();
        for (size_t i = m_clearAt; i < m_events.size(); ++i)
            if (m_events[i]) m_clearIndex->emplace(m_events[i].get(), i);
    }
    // The index may name a slot emptied since, or miss an event added since.
    const auto it = m_clearIndex->find(event);
    if (it != m_clearIndex->end() && it->second < m_events.size() && m_events[it->second].get() == event) return static_cast<int>(it->second);
    for (size_t i = m_events.size(); i > 0; --i)
        if (m_events[i - 1].get() == event) return static_cast<int>(i - 1);
    return -1;
}

void CMidiMeasure::ClearEvents(std::vector<std::unique_ptr<CMidiTrackEvent>>* taken)
{
    // Front to back, as removing the first event again and again would go, but each removal only
    // empties its slot: a whole list costs linear time. Events added meanwhile (by the hooks of
    // leaving events) are removed in a further round.
    CompactHoles();
    m_tickIndexed = false;
    m_tickTree.clear();
    m_tickTree.shrink_to_fit();
    while (!m_events.empty()) {
        m_clearing = true;
        for (m_clearAt = 0; m_clearAt < m_events.size(); ++m_clearAt) {
            CMidiTrackEvent* front = m_events[m_clearAt].get();
            if (!front) continue;
            EventPtr event = RemoveEvent(front);
            if (!event) {
                m_events[m_clearAt].reset();
                continue;
            }
            // End events follow their owners, which make new ones when they are added again.
            if (!taken || (event->IsDurationEnd() && static_cast<CMidiDurationEndEvent*>(event.get())->GetOwner())) continue;
            taken->push_back(std::move(event));
        }
        m_clearing = false;
        m_clearAt = 0;
        m_clearIndex.reset();
        std::erase_if(m_events, [](const EventPtr& e) { return !e; });
    }
}

void CMidiMeasure::DeleteEventsWithTrack()
{
    m_tickIndexed = false;
    CompactHoles();
    EventList events = std::move(m_events);
    m_events.clear();
    m_tickTree.clear();
    // Last to first, each out of the measure before it goes: an end event (behind its note) goes
    // before the note, and a note finds no list to search for one that is still there.
    while (!events.empty()) {
        events.back()->m_measure = nullptr;
        events.pop_back();
    }
}
void CMidiMeasure::RemoveAllEvents() { ClearEvents(nullptr); }

std::vector<std::unique_ptr<CMidiTrackEvent>> CMidiMeasure::TakeAllEvents()
{
    std::vector<EventPtr> taken;
    ClearEvents(&taken);
    return taken;
}

void CMidiMeasure::RegisterInstrumentUses()
{
    for (const EventPtr& event : Events()) CountUse(event.get(), true);
}

void CMidiMeasure::UnregisterInstrumentUses()
{
    for (const EventPtr& event : Events()) CountUse(event.get(), false);
}

CMidiTrackEvent* CMidiMeasure::FindEventById(LONG id) const
{
    // From the end: an event just added in time order (recording, entry) sits there, so that
    // filling a measure does not search it once per event from its start.
    const auto& events = Events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if ((*it)->GetId() == id) return it->get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* event) const
{
    if (!event) return GetEvent(0);
    const int index = IndexOfEvent(event);
    return index < 0 ? nullptr : GetEvent(index + 1);
}

CMidiTrackEvent* CMidiMeasure::GetPrevEvent(const CMidiTrackEvent* event) const
{
    if (!event) return GetEvent(GetEventCount() - 1);
    const int index = IndexOfEvent(event);
    return index < 0 ? nullptr : GetEvent(index - 1);
}

CMidiTrackEvent* CMidiMeasure::FindNextEventOfKind(const CMidiTrackEvent* after, int status, int kind) const
{
    int i = 0;
    if (after) {
        i = IndexOfEvent(after);
        if (i < 0) return nullptr;
        ++i;
    }
    for (; i < GetEventCount(); ++i) {
        CMidiTrackEvent* event = GetEvent(i);
        if (event->GetStatus() == status && event->GetKind() == kind) return event;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPrevEventOfKind(const CMidiTrackEvent* before, int status, int kind) const
{
    int i = GetEventCount() - 1;
    if (before) {
        i = IndexOfEvent(before);
        if (i < 0) return nullptr;
        --i;
    }
    for (; i >= 0; --i) {
        CMidiTrackEvent* event = GetEvent(i);
        if (event->GetStatus() == status && event->GetKind() == kind) return event;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventAt(int tick, bool notated) const
{
    for (const EventPtr& event : Events())
        if ((notated ? event->GetNotatedPosition() : event->GetPlayedPosition()) >= tick) return event.get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventBefore(int tick, bool notated) const
{
    CMidiTrackEvent* last = nullptr;
    for (const EventPtr& event : Events()) {
        if ((notated ? event->GetNotatedPosition() : event->GetPlayedPosition()) >= tick) return last;
        last = event.get();
    }
    return last;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventOfKindAt(int tick, int status, int kind) const
{
    for (const EventPtr& event : Events())
        if (event->GetStatus() == status && event->GetKind() == kind && event->GetPlayedPosition() >= tick) return event.get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventOfKindBefore(int tick, int status, int kind) const
{
    CMidiTrackEvent* last = nullptr;
    for (const EventPtr& event : Events()) {
        if (event->GetPlayedPosition() >= tick) break;
        if (event->GetStatus() == status && event->GetKind() == kind) last = event.get();
    }
    return last;
}

void CMidiMeasure::FlushUpdates(bool withGroups)
{
    if (m_track) m_track->FlushUpdates(withGroups);
}

void CMidiMeasure::SelectAll(bool self)
{
    if (self) Select();
    for (const EventPtr& event : Events()) event->Select();
}

void CMidiMeasure::DeselectAll(bool self)
{
    for (const EventPtr& event : Events()) event->Deselect();
    if (self) Deselect();
}

void CMidiMeasure::MarkRange(int start, int end, int channelMask)
{
    if (start >= GetLength()) SetRange(-1, -1);
    else SetRange(start, end);
    Mark();
    const int from = GetRangeStart();
    const int to = GetRangeEnd();
    for (const EventPtr& event : Events()) {
        const int position = event->GetPlayedPosition();
        if (from >= 0 && position < from) continue;
        if (to >= 0 && position > to) break;
        if (!event->IsChannelEvent() || ((channelMask >> (event->GetChannel() & 31)) & 1)) event->Mark();
    }
}

void CMidiMeasure::MarkAll(bool self)
{
    SetRange(-1, -1);
    if (self) Mark();
    for (const EventPtr& event : Events()) event->Mark();
}

void CMidiMeasure::UnmarkAll(bool self)
{
    SetRange(-1, -1);
    for (const EventPtr& event : Events()) event->Unmark();
    if (self) Unmark();
}

void CMidiMeasure::SetCommittedAll(bool value, bool self)
{
    for (const EventPtr& event : Events()) event->SetCommitted(value);
    if (self) SetCommitted(value);
}

void CMidiMeasure::CommitAll(bool self)
{
    for (const EventPtr& event : Events()) event->CommitMark();
    if (self) CommitMark();
}

bool CMidiMeasure::IsAnyMarked() const
{
    if (IsMarked()) return true;
    return std::any_of(Events().begin(), Events().end(), [](const EventPtr& e) { return e->IsMarked(); });
}

bool CMidiMeasure::IsAnyCommitted() const
{
    return std::any_of(Events().begin(), Events().end(), [](const EventPtr& e) { return e->IsCommitted(); });
}

void CMidiMeasure::DeleteAllEvents(COperationTransaction& transaction)
{
    // Note groups unregister here, and events they generated go unrecorded, once the conversion
    // brings them. In a score staff's track the automatic program changes and the end of track
    // stay. The events present now are visited once: a deletion may place a new end of track.
    const bool scoreTrack = m_track && m_track->GetScoreStaff();
    std::vector<CMidiTrackEvent*> present;
    for (const auto& e : Events()) {
        const bool keep = scoreTrack && ((e->GetStatus() == MIDI_META && e->GetKind() == MIDI_META_END_OF_TRACK) ||
                                         (e->GetStatus() == MIDI_PROGRAM_CHANGE && static_cast<const CMidiProgramChange*>(e.get())->IsAutomatic()));
        if (!keep) present.push_back(e.get());
    }
    for (CMidiTrackEvent* event : present)
        if (IndexOfEvent(event) >= 0) event->Delete(transaction);
}

void CMidiMeasure::DeleteWithUndo(COperationTransaction& transaction)
{
    CMidiTrack* track = m_track;
    transaction.Begin(IDS_UNDO_REMOVE_MIDI_MEASURE);
    DeleteAllEvents(transaction);
    transaction.Add(std::make_unique<COpMidiMeasureDel>(this));
    if (track) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
}

CMidiMeasure* InsertMidiMeasure(COperationTransaction& transaction, CMidiTrack* track, CMidiSystem* system)
{
    if (!track || !system) return nullptr;
    transaction.Begin(IDS_UNDO_ADD_MIDI_MEASURE);
    transaction.Add(std::make_unique<COpMidiMeasureIns>(track, system, static_cast<LONG>(transaction.NewObjectId())));
    transaction.End();
    return system->GetTrackMeasure(track);
}
