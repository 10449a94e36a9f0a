/*
 * Builds the MIDI song out of the score and keeps it in step while the score is edited. A full
 * build runs from song to part to track to measure: a part's systems come first, then a track for
 * each main staff with its measures, then the events, and last the groups of the spanning
 * elements. Score and MIDI objects are linked as partners, and later steps find what was built
 * through that link. The conversion class at the end takes single edits and either rebuilds the
 * events concerned or invalidates the measure and flushes the part's update queue. A shared depth
 * counter keeps those edit steps from flushing while a fill or regeneration is under way.
 */
#include "midi/convert/ScoreToMidi.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/MidiOrnamentGroups.h"
#include "midi/convert/MidiSpanningGroups.h"
#include "midi/convert/MidiTempoGroups.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/ControlChange.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/SlurChunk.h"

#include <algorithm>
#include <memory>

namespace {

// Set while the builder fills or regenerates measures: the part's update queue is being worked
// then, so steps called from inside only queue their measures.
int g_building = 0;

// Counts instead of setting a flag, so that scopes can nest and the inner one's end does not
// announce that building is over. Copying is ruled out because a copy would lower the counter at
// its end without having raised it.
struct BuildingScope {
    BuildingScope() { ++g_building; }
    ~BuildingScope() { --g_building; }
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;
};

LONG IdOf(const CScoreObject& object) { return static_cast<LONG>(object.GetId()); }

// The element's MIDI partner when it is an event of this measure; null otherwise, so that a
// partner left in another measure is not taken over.
CMidiTrackEvent* PartnerIn(const CChunk& element, const CMidiMeasure& measure)
{
    // The cast also gives null for an element without a partner and for one whose partner is not a
    // track event, so callers need no test of their own.
    auto* event = dynamic_cast<CMidiTrackEvent*>(element.GetMidiObject());
    return event && event->GetMeasure() == &measure ? event : nullptr;
}

// Stems and tablature stems are unrelated note holders here, each walked through its own note
// list. An entry that is neither adds no notes, and empty note slots are skipped.
void BuildEntryNotes(CDurationChunk& entry, CMidiMeasure& measure)
{
    if (auto* stem = dynamic_cast<CStemChunk*>(&entry)) {
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            CNoteChunk* note = stem->GetNote(n);
            if (note) BuildMidiNote(note, &measure, dynamic_cast<CMidiNote*>(PartnerIn(*note, measure)));
        }
    } else if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(&entry)) {
        for (int n = 0; n < tab->GetNoteCount(); ++n) {
            CTabulatureNoteChunk* note = tab->GetNote(n);
            if (note) BuildMidiNote(note, &measure, dynamic_cast<CMidiNote*>(PartnerIn(*note, measure)));
        }
    }
}

// The element pass of a measure fill: notes of every voice entry, the entry, then the element.
void BuildCellEvents(CMeasure& cell, CMidiMeasure& measure)
{
    for (int c = 0; c < cell.GetChunkCount(); ++c) {
        CMeasureChunk* element = cell.GetChunk(c);
        if (!element) continue;
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(element)) {
            // Passing null asks for the first voice's entry, and passing an entry asks for the one
            // after it, until null ends the walk.
            for (CDurationChunk* entry = event->GetNextVoiceChunk(nullptr); entry; entry = event->GetNextVoiceChunk(entry)) {
                BuildEntryNotes(*entry, measure);
                BuildChunkMidi(*entry, measure, PartnerIn(*entry, measure));
            }
        }
        // Vertical events come here too, after their entries, so that the element itself is built
        // last.
        BuildChunkMidi(*element, measure, PartnerIn(*element, measure));
    }
}

// The measure's events, key signature and groups from the cell (its system is set already).
bool FillMidiMeasureEvents(CMeasure& cell, CMidiMeasure& measure);

// The bar's values, applied to the system only when it does not hold them yet or owes its first
// measure a time signature event: applying them again would only walk every later system once
// more (their signatures and start ticks), for each staff of a part being built.
void RefreshMidiSystem(const CSystem& bar, CMidiSystem& midiSystem)
{
    // A bar without a time signature counts as 4/4. A denominator below 1 takes the numerator's
    // value, so 3/0 is handled as 3/3.
    int numerator = 4;
    int denominator = 4;
    if (const CTimeSignatureChunk* signature = bar.GetTimeSignature()) std::tie(numerator, denominator) = signature->GetFraction();
    if (denominator < 1) denominator = numerator;
    const CMidiSystem* prev = midiSystem.GetPrev();
    // These values have to match what ApplySystemToMidiSystem writes, including the constants 120
    // and 8 and the lower limit of 1 for the measure count. If the two drift apart, the test fails
    // on each call and the walk over later systems comes back. The signature is compared in the
    // form SaneSignatureValue gives it, not as the raw fraction.
    const bool held = midiSystem.GetNumerator() == SaneSignatureValue(numerator) &&
                      midiSystem.GetDenominator() == SaneSignatureValue(denominator) && midiSystem.GetClocksPerClick() == 120 &&
                      midiSystem.GetThirtySecondsPerQuarter() == 8 && midiSystem.GetMeasureCount() == std::max(1, bar.GetMultiRest()) &&
                      midiSystem.GetUseTimeSignature() == bar.IsLockedToTimeSignature();
    // An event is owed once the system has a first measure, has no event yet and differs from the
    // system before it. A 4/4 system after another 4/4 with equal click values owes none, one
    // after 3/4 does, and so does a first system, having nothing before it. BuildMidiPart applies
    // the values before the staves have their tracks, so the debt can still be open when a measure
    // joins.
    const bool eventOwed = midiSystem.GetFirstMeasure() && !midiSystem.GetTimeSignatureEvent() &&
                           !(prev && prev->GetNumerator() == midiSystem.GetNumerator() &&
                             prev->GetDenominator() == midiSystem.GetDenominator() &&
                             prev->GetClocksPerClick() == midiSystem.GetClocksPerClick() &&
                             prev->GetThirtySecondsPerQuarter() == midiSystem.GetThirtySecondsPerQuarter());
    if (!held || eventOwed) ApplySystemToMidiSystem(bar, midiSystem);
}

}  // namespace

// The whole song ---------------------------------------------------------------------------------

bool BuildMidiFromScore(CScore& score, CMidi& song)
{
    // A failed fill can leave some parts in the song, so they are all taken out and the caller
    // gets either the whole score or no parts.
    const bool built = FillMidiFromScore(score, song);
    if (!built) song.RemoveAllParts();
    return built;
}

// Stops at the first part that cannot be built and leaves those already inserted in place;
// BuildMidiFromScore is the variant that clears them. For a score without parts the song has
// already been emptied and given the score's tempo when false is returned.
bool FillMidiFromScore(CScore& score, CMidi& song)
{
    song.RemoveAllParts();
    if (CMidiTempo* tempo = song.GetDefaultTempo()) tempo->SetBpm(score.GetQuarterTempo());
    if (score.GetPartCount() <= 0) return false;
    for (int i = 0; i < score.GetPartCount(); ++i) {
        CPart* part = score.GetPart(i);
        if (!part) return false;
        auto made = std::make_unique<CMidiPart>(IdOf(*part), &song);
        // The song takes over ownership on insertion, so the plain pointer is kept for the steps
        // that follow.
        CMidiPart* midiPart = made.get();
        if (!song.InsertPart(i, std::move(made))) return false;
        if (!BuildMidiPart(*part, *midiPart)) return false;
        if (part == score.GetDrumTrackPart()) song.SetDrumTrackPart(midiPart);
    }
    song.UpdateDefaultTempo();
    return true;
}

// Parts, tracks, systems, measures ---------------------------------------------------------------

CMidiPart* CreateMidiPartForPart(CPart& part, CMidi& song)
{
    auto made = std::make_unique<CMidiPart>(IdOf(part), &song);
    CMidiPart* midiPart = made.get();
    // The index is held within the song's present parts: with two parts there, a part at index 5
    // goes in at 2, and one at -1 goes in at 0.
    const int index = std::clamp(part.GetIndex(), 0, song.GetPartCount());
    if (!song.InsertPart(index, std::move(made))) return nullptr;
    if (!BuildMidiPart(part, *midiPart)) return nullptr;
    return midiPart;
}

// Systems must stand before any staff is built, because BuildMidiTrack looks up each bar's MIDI
// system through the bar and passes over bars that have none.
bool BuildMidiPart(CPart& part, CMidiPart& midiPart)
{
    midiPart.ResetTracks();
    midiPart.SetScoreObject(&part);
    CSystemManager* grid = part.GetGrid();
    if (!grid) return false;
    for (CSystem* bar = grid->GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
        const int index = grid->IndexOfSystem(bar);
        // A bar that the grid does not list has no place in the part and is left out.
        if (index < 0) continue;
        CMidiSystem* system = midiPart.InsertSystem(IdOf(*bar), index, false);
        system->SetScoreObject(bar);
        ApplySystemToMidiSystem(*bar, *system);
    }
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        CStaff* staff = grid->GetStaff(s);
        // Only staves of the main kind get a track; the others are passed over without failing the
        // build.
        if (!staff || staff->GetKind() != CStaff::KIND_MAIN) continue;
        CMidiTrack* track = midiPart.AppendTrack(std::make_unique<CMidiTrack>(IdOf(*staff), &midiPart, false));
        if (!track || !BuildMidiTrack(*staff, *track)) return false;
    }
    // The first track ends with the others, at the last system's end.
    if (CMidiTrack* first = midiPart.GetFirstTrack()) first->PlaceEndOfTrackAtEnd();
    return true;
}

CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart)
{
    const int main = staff.GetMainIndex();
    if (main < 0) return nullptr;
    // The added 1 leaves the part's first track in front of the staff tracks: the staff with main
    // index 0 goes to track 1, the next to track 2. The track count caps the index, so a staff
    // whose predecessors have no tracks yet goes at the end.
    const int index = std::min(main + 1, midiPart.GetTrackCount());
    CMidiTrack* track = midiPart.InsertTrack(index, std::make_unique<CMidiTrack>(IdOf(staff), &midiPart, false));
    if (!track) return nullptr;
    BuildMidiTrack(staff, *track);
    return track;
}

// Works in passes: append a measure for each bar, pad the track to the part's last system, fill
// the measures, then refill the spanning groups. Filling starts only when the whole row of
// measures exists, so a measure being filled already has its successors.
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track)
{
    track.SetScoreObject(&staff);
    CMidiPart* midiPart = track.GetPart();
    CSystemManager* grid = staff.GetGrid();
    if (!midiPart || !grid) return false;
    // The staff's position in the grid, which picks its cell out of each bar.
    const int slot = grid->IndexOfStaff(&staff);
    std::vector<std::pair<CMeasure*, CMidiMeasure*>> pairs;
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        CSystem* bar = grid->GetSystem(j);
        CMeasure* cell = bar ? bar->GetMeasure(slot) : nullptr;
        auto* system = bar ? dynamic_cast<CMidiSystem*>(bar->GetMidiObject()) : nullptr;
        if (!cell || !system) continue;
        auto made = std::make_unique<CMidiMeasure>(IdOf(*cell));
        CMidiMeasure* measure = made.get();
        if (!track.AppendMeasure(std::move(made), system)) return false;
        measure->SetScoreObject(cell);
        RefreshMidiSystem(*bar, *system);
        pairs.emplace_back(cell, measure);
    }
    // The track covers every system of the part.
    const CMidiMeasure* lastMeasure = track.GetLastMeasure();
    // Padding starts behind the system of the last measure, or at 0 for a track with none. With 10
    // systems and the last measure in system 6, plain measures are added for 7, 8 and 9; they get
    // new ids and no score cell.
    const int from = lastMeasure && lastMeasure->GetSystem() ? lastMeasure->GetSystem()->GetIndex() + 1 : 0;
    for (int j = from; j < midiPart->GetSystemCount(); ++j)
        track.AppendMeasure(std::make_unique<CMidiMeasure>(midiPart->NewObjectId()), midiPart->GetSystemByIndex(j));
    for (const auto& [cell, measure] : pairs) {
        // Checked once more now that all measures are in place. Where the values are held and no
        // event is owed, this costs only the comparison.
        if (CSystem* bar = cell->GetSystem(); bar && measure->GetSystem()) RefreshMidiSystem(*bar, *measure->GetSystem());
        FillMidiMeasureEvents(*cell, *measure);
    }
    // Every spanning element of the staff refills its group.
    {
        // This has to follow the filling of all measures, because a group takes in only notes that
        // already have a MIDI note in a measure. A slur from bar 2 to bar 3 met while bar 2 was
        // being filled could not yet find the notes of bar 3.
        const BuildingScope building;
        for (int i = 0; i < staff.GetSpanningCount(); ++i)
            if (CLongChunkData* data = staff.GetLongChunkData(i)) EnsureSpanningMidiGroup(*data);
    }
    midiPart->FlushUpdates(true);
    track.PlaceEndOfTrackAtEnd();
    return true;
}

CMidiSystem* CreateMidiSystemForSystem(CSystem& bar, CMidiPart& midiPart)
{
    const CSystemManager* grid = bar.GetGrid();
    const int index = grid ? grid->IndexOfSystem(&bar) : -1;
    // An index equal to the system count is allowed and appends. With three systems, 0 to 3 are
    // accepted and 4 gives null, as does a bar outside its grid.
    if (index < 0 || index > midiPart.GetSystemCount()) return nullptr;
    CMidiSystem* system = midiPart.InsertSystem(IdOf(bar), index, false);
    system->SetScoreObject(&bar);
    ApplySystemToMidiSystem(bar, *system);
    return system;
}

// Gives null unless the cell's staff has a track and the system belongs to that track's part. A
// track holds one measure per system, so a system that already has one for this track is refused
// as well.
CMidiMeasure* CreateMidiMeasureForMeasure(CMeasure& cell, CMidiSystem& midiSystem)
{
    CStaff* staff = cell.GetStaff();
    auto* track = staff ? dynamic_cast<CMidiTrack*>(staff->GetMidiObject()) : nullptr;
    CMidiPart* part = track ? track->GetPart() : nullptr;
    const int index = part ? part->GetSystemIndex(&midiSystem) : -1;
    if (index < 0 || midiSystem.GetTrackMeasure(track)) return nullptr;
    auto made = std::make_unique<CMidiMeasure>(IdOf(cell));
    CMidiMeasure* measure = made.get();
    // The track's measures stand in system order: the new one goes behind those of earlier systems.
    int at = 0;
    // With measures in systems 0, 1 and 3 and a new one for system 2, the walk stops at position
    // 2, in front of the measure of system 3. It also stops at a measure without a system.
    while (at < track->GetMeasureCount() && track->GetMeasureByIndex(at)->GetSystem() &&
           track->GetMeasureByIndex(at)->GetSystem()->GetIndex() < index)
        ++at;
    if (!track->InsertMeasure(at, std::move(made), &midiSystem)) return nullptr;
    measure->SetScoreObject(&cell);
    FillMidiMeasure(cell, *measure);
    return measure;
}

// Applies the bar's values without asking whether the system holds them already. BuildMidiTrack
// avoids that cost by calling RefreshMidiSystem and then FillMidiMeasureEvents directly.
bool FillMidiMeasure(CMeasure& cell, CMidiMeasure& measure)
{
    if (CSystem* bar = cell.GetSystem(); bar && measure.GetSystem()) ApplySystemToMidiSystem(*bar, *measure.GetSystem());
    return FillMidiMeasureEvents(cell, measure);
}

namespace {

bool FillMidiMeasureEvents(CMeasure& cell, CMidiMeasure& measure)
{
    ApplyKeySignatureToMidiMeasure(cell, measure);
    measure.SetHidden(!cell.IsVisible());
    {
        // While this scope is open, edit steps reached from the builders do not flush the queue.
        // The flush at the end of the method is made directly and does not depend on the counter.
        const BuildingScope building;
        BuildCellEvents(cell, measure);
        // Spanning segments come after the cell's elements, since their groups collect notes
        // through the MIDI notes just built. A segment without data has no group to refill.
        for (int c = 0; c < cell.GetChunkCount(); ++c)
            if (const auto* segment = dynamic_cast<const CLongChunk*>(cell.GetChunk(c)); segment && segment->GetData())
                EnsureSpanningMidiGroup(*segment->GetData());
    }
    // A measure with groups gets them applied.
    if (measure.GetNoteGroupCount() > 0) measure.Invalidate(false);
    if (CMidiPart* part = measure.GetPart()) part->FlushUpdates(true);
    return true;
}

}  // namespace

// Writes the values unconditionally; a change here needs the same change in the comparison of
// RefreshMidiSystem. A multi-rest value of 0 counts as one measure, a value of 8 as eight.
void ApplySystemToMidiSystem(const CSystem& bar, CMidiSystem& midiSystem)
{
    int numerator = 4;
    int denominator = 4;
    if (const CTimeSignatureChunk* signature = bar.GetTimeSignature()) std::tie(numerator, denominator) = signature->GetFraction();
    if (denominator < 1) denominator = numerator;
    midiSystem.ApplyTimeSignature(numerator, denominator, 120, 8);
    midiSystem.SetMeasureCount(std::max(1, bar.GetMultiRest()));
    midiSystem.SetUseTimeSignature(bar.IsLockedToTimeSignature());
}

// The count becomes a signed number: three sharps give 3, two flats give -2, and any other kind
// gives 0. A cell that does not own its key signature changes nothing. The value is kept in the
// system under the track's index, so the measure must already have both.
void ApplyKeySignatureToMidiMeasure(const CMeasure& cell, CMidiMeasure& measure)
{
    const CKeySignatureChunk* key = cell.GetKeySignature();
    if (!key || !cell.OwnsKeySignature()) return;
    int value = 0;
    if (key->GetKind() == CKeySignatureChunk::kSharps) value = key->GetCount();
    else if (key->GetKind() == CKeySignatureChunk::kFlats) value = -key->GetCount();
    CMidiSystem* system = measure.GetSystem();
    const CMidiTrack* track = measure.GetTrack();
    if (system && track) system->SetKeySignature(track->GetIndex(), value, false);
}

// Spanning groups ----------------------------------------------------------------------------------

namespace {

// The member stems of a spanning element whose data is of the row's class.
template <class Data>
bool StemMembersOf(CLongChunkData& data, std::vector<CStemChunk*>& stems)
{
    // Data of another class gives false and leaves the list untouched, which makes
    // EnsureSpanningMidiGroup stop before it touches a group.
    auto* typed = dynamic_cast<Data*>(&data);
    if (!typed) return false;
    stems = typed->GetMembers();
    return true;
}

template <class Group>
std::unique_ptr<CMidiNoteGroup> MakeGroup()
{
    return std::make_unique<Group>(-1);
}

// Ties a data tag to the way its member stems are gathered and its group is made. The kind must be
// the one that the made group reports, otherwise EnsureSpanningMidiGroup would discard the group
// and make another on each call.
struct SpanningGroupRow {
    DWORD tag;
    int kind;
    bool (*members)(CLongChunkData&, std::vector<CStemChunk*>&);
    std::unique_ptr<CMidiNoteGroup> (*make)();
};

// Spanning elements and the group each plays through.
const SpanningGroupRow kSpanningGroups[] = {
    {MakeTag("cre-"), CMidiNoteGroup::KIND_CRESCENDO, &StemMembersOf<CDynamicsChunkData>, &MakeGroup<CMidiCrescendo>},
    {MakeTag("dyn-"), CMidiNoteGroup::KIND_CRESCENDO, &StemMembersOf<CDynamicsChunkData>, &MakeGroup<CMidiCrescendo>},
    {CSlurChunkData::kTag, CMidiNoteGroup::KIND_SLUR, &StemMembersOf<CSlurChunkData>, &MakeGroup<CMidiSlur>},
    {TAG_TRILL_DATA, CMidiNoteGroup::KIND_TRILL, &OrnamentAndTempoMemberStems, &MakeGroup<CMidiTrill>},
    {TAG_GLISS_DATA, CMidiNoteGroup::KIND_GLISSANDO, &OrnamentAndTempoMemberStems, &MakeGroup<CMidiGlissando>},
    {TAG_TREMOLO_DATA, CMidiNoteGroup::KIND_ALT_TREMOLO, &OrnamentAndTempoMemberStems, &MakeGroup<CMidiAltTremolo>},
    {MakeTag("acc-"), CMidiNoteGroup::KIND_ACCELERANDO, &OrnamentAndTempoMemberStems, &MakeGroup<CMidiAccelerando>},
};

}  // namespace

// Brings the group of one spanning element up to date by emptying and refilling it, so it can be
// called repeatedly for the same data. Data whose tag has no row is ignored. It does not flush;
// callers do that when the part's queue may be worked.
void EnsureSpanningMidiGroup(CLongChunkData& data)
{
    const SpanningGroupRow* row = nullptr;
    for (const SpanningGroupRow& r : kSpanningGroups)
        if (r.tag == data.GetTag()) row = &r;
    std::vector<CStemChunk*> stems;
    if (!row || !row->members(data, stems)) return;
    auto* group = dynamic_cast<CMidiNoteGroup*>(data.GetMidiObject());
    // A group left from another kind cannot play this element, so it is treated as absent and a
    // new one is adopted in its place.
    if (group && group->GetKind() != row->kind) group = nullptr;
    if (!group) {
        std::unique_ptr<CMidiNoteGroup> made = row->make();
        group = made.get();
        data.AdoptMidiGroup(std::move(made));
    }
    // The members' measures before and after the refill are regenerated.
    group->RegenerateMembers();
    // The old notes are the only way to the measures the group is leaving, so they go only after
    // those measures have been marked. If a slur shrinks from bars 1 to 3 down to bars 1 to 2, bar
    // 3 is reached by the call before this line, not by the one at the end.
    group->RemoveAllNotes();
    // An element taken out of its staff (kept for undo) plays nothing.
    if (data.IsListedByStaff()) {
        // Only notes whose MIDI note stands in a measure join. Stems without such notes add
        // nothing, so the group may end up empty.
        for (const CStemChunk* stem : stems)
            for (int n = 0; stem && n < stem->GetNoteCount(); ++n)
                if (auto* note = dynamic_cast<CMidiNote*>(stem->GetNote(n)->GetMidiObject()); note && note->GetMeasure()) group->AddNote(note);
    }
    group->RegenerateMembers();
}

// The conversion ---------------------------------------------------------------------------------

bool CScoreMidiConversion::BuildMidiFromScore(CMidi& song, CScore& score)
{
    // Must come before the build: RegenerateMeasure returns at once while generation is off, so
    // measures regenerated by the build's flushes would stay as they are.
    EnableMidiGeneration();
    return ::BuildMidiFromScore(score, song);
}

// Rebuilds key signature, hidden flag and events of one measure from its score cell. Unlike a fill
// it leaves the system's time signature and the spanning groups alone and does not flush. The
// scope keeps edit steps called from inside from flushing as well.
void CScoreMidiConversion::RegenerateMeasure(CMidiMeasure& measure)
{
    auto* cell = dynamic_cast<CMeasure*>(measure.GetScoreMeasure());
    if (!cell || !IsMidiGenerationEnabled()) return;
    const BuildingScope building;
    // A measure that the part's grid made joins in regenerating: key and hidden flag as a fill.
    ApplyKeySignatureToMidiMeasure(*cell, measure);
    measure.SetHidden(!cell->IsVisible());
    BuildCellEvents(*cell, measure);
}

bool CScoreMidiConversion::BuildChunkEvents(CMeasureChunk& chunk, CMidiMeasure& measure)
{
    return BuildChunkMidi(chunk, measure, PartnerIn(chunk, measure)) != nullptr;
}

bool CScoreMidiConversion::BuildScorePart(CMidi& song, CPart& part)
{
    // A part that already has a MIDI partner counts as built and is not filled again.
    if (part.GetMidiObject()) return true;
    return CreateMidiPartForPart(part, song) != nullptr;
}

namespace {

// Null covers a missing cell, a cell without a partner and a partner of another class. The edit
// steps below take it to mean that there is no MIDI to update.
CMidiMeasure* MidiMeasureOfCell(const CMeasure* cell) { return cell ? dynamic_cast<CMidiMeasure*>(cell->GetMidiObject()) : nullptr; }

CMidiMeasure* MidiMeasureOfNote(const CNoteBaseChunk& note)
{
    const CDurationChunk* entry = note.GetOwnerEntry();
    return entry ? MidiMeasureOfCell(entry->GetMeasure()) : nullptr;
}

// Deletes the element's partner event when it stands in a measure.
void DeletePartnerEvent(const CChunk& element)
{
    auto* event = dynamic_cast<CMidiTrackEvent*>(element.GetMidiObject());
    if (event && event->GetMeasure()) (void)event->DetachFromMeasure();
}

// The counterpart of BuildEntryNotes: an entry class given notes there needs its branch here too,
// or its events would outlive the element.
void DeleteEntryNotes(const CDurationChunk& entry)
{
    if (const auto* stem = dynamic_cast<const CStemChunk*>(&entry)) {
        for (int n = 0; n < stem->GetNoteCount(); ++n)
            if (const CNoteChunk* note = stem->GetNote(n)) DeletePartnerEvent(*note);
    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(&entry)) {
        for (int n = 0; n < tab->GetNoteCount(); ++n)
            if (const CTabulatureNoteChunk* note = tab->GetNote(n)) DeletePartnerEvent(*note);
    }
}

}  // namespace

// Does for one element what BuildCellEvents does for a whole cell, in the same order of notes,
// entry, element. Elements with a MIDI chunk tag are left out, here and on detaching.
void CScoreMidiConversion::ElementAttached(CMeasureChunk& element)
{
    if (!IsMidiGenerationEnabled() || IsMidiChunkTag(element.GetTag())) return;
    CMidiMeasure* measure = MidiMeasureOfCell(element.GetMeasure());
    if (!measure) return;
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(&element)) {
        for (CDurationChunk* entry = event->GetNextVoiceChunk(nullptr); entry; entry = event->GetNextVoiceChunk(entry)) {
            BuildEntryNotes(*entry, *measure);
            BuildChunkMidi(*entry, *measure, PartnerIn(*entry, *measure));
        }
    }
    BuildChunkMidi(element, *measure, PartnerIn(element, *measure));
}

void CScoreMidiConversion::ElementDetached(CMeasureChunk& element)
{
    if (!IsMidiGenerationEnabled() || IsMidiChunkTag(element.GetTag())) return;
    // The element must still know its measure when this is called; once that link is gone, the
    // step returns without removing any events.
    if (!MidiMeasureOfCell(element.GetMeasure())) return;
    // Control changes have their own removal routine and skip the deletion of a single partner
    // event below.
    if (dynamic_cast<IControlChange*>(&element)) {
        RemoveControlChangeEvents(element, true);
        return;
    }
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(&element))
        for (CDurationChunk* entry = event->GetNextVoiceChunk(nullptr); entry; entry = event->GetNextVoiceChunk(entry)) DeleteEntryNotes(*entry);
    DeletePartnerEvent(element);
}

void CScoreMidiConversion::NoteAttached(CNoteChunk& note)
{
    CMidiMeasure* measure = MidiMeasureOfNote(note);
    if (measure) BuildMidiNote(&note, measure, dynamic_cast<CMidiNote*>(PartnerIn(note, *measure)));
}

void CScoreMidiConversion::NoteDetached(CNoteChunk& note)
{
    if (IsMidiGenerationEnabled() && MidiMeasureOfNote(note)) DeletePartnerEvent(note);
}

// Picks the narrowest update: a voice entry only has its fermata brought up to date, a vertical
// event only its lyric, and any other element placed in a measure is built again. Changes to
// single notes come through NoteChanged.
void CScoreMidiConversion::ElementChanged(CChunk& element)
{
    if (!IsMidiGenerationEnabled()) return;
    if (auto* entry = dynamic_cast<CDurationChunk*>(&element)) {
        UpdateMidiFermata(*entry, true);
        return;
    }
    auto* placed = dynamic_cast<CMeasureChunk*>(&element);
    CMidiMeasure* measure = placed ? MidiMeasureOfCell(placed->GetMeasure()) : nullptr;
    if (!measure) return;
    // Unlike PartnerIn, the uses below accept a partner standing in any measure, not just in the
    // element's present one; a partner in no measure is passed on as null.
    auto* existing = dynamic_cast<CMidiTrackEvent*>(element.GetMidiObject());
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(&element)) {
        // Only the lyric of verse 0 becomes MIDI.
        BuildMidiLyric(*event, 0, *measure, existing && existing->GetMeasure() ? existing : nullptr);
        return;
    }
    BuildChunkMidi(element, *measure, existing && existing->GetMeasure() ? existing : nullptr);
}

void CScoreMidiConversion::TieMade(CNoteChunk& first, CNoteChunk& second) { LinkTiedMidiNotes(&first, &second); }

// The link is cleared from the later note's side, so the first note of the tie is not needed.
void CScoreMidiConversion::TieRemoved(CNoteChunk& second) { ClearMidiNotePrevPiece(&second); }

namespace {

void FlushPartOf(CMidiMeasure& measure)
{
    // Inside a build or regeneration the queue is already being worked, so the measure stays
    // queued and is not flushed from here.
    if (CMidiPart* part = measure.GetPart(); part && !g_building) part->FlushUpdates(true);
}

}  // namespace

void CScoreMidiConversion::ArticulationChanged(CStemChunk& stem)
{
    if (!IsMidiGenerationEnabled()) return;
    CMidiMeasure* measure = MidiMeasureOfCell(stem.GetMeasure());
    if (!measure) return;
    // Regenerating the measure makes the stem's groups anew.
    measure->Invalidate(false);
    FlushPartOf(*measure);
}

// Serves ordinary and tablature notes alike through their common base. The whole measure is
// regenerated, not the one note, and invalidating has to come before the flush that carries it
// out.
void CScoreMidiConversion::NoteChanged(CNoteBaseChunk& note)
{
    if (!IsMidiGenerationEnabled()) return;
    CMidiMeasure* measure = MidiMeasureOfNote(note);
    if (!measure) return;
    measure->Invalidate(false);
    FlushPartOf(*measure);
}

void CScoreMidiConversion::SpanningChanged(CLongChunkData& data)
{
    if (!IsMidiGenerationEnabled()) return;
    CStaff* staff = data.GetStaff();
    auto* track = staff ? dynamic_cast<CMidiTrack*>(staff->GetMidiObject()) : nullptr;
    // An element outside a staff, or on a staff without a track, is left alone until a build
    // reaches it.
    if (!track || !track->GetPart()) return;
    EnsureSpanningMidiGroup(data);
    if (!g_building) track->GetPart()->FlushUpdates(true);
}

void CScoreMidiConversion::ReleaseGroup(std::unique_ptr<CMidiSyncObject> group)
{
    // The measures the group acted on play plainly from their next regeneration. Nothing is
    // flushed here: the element that lets the group go may be half destroyed.
    if (auto* noteGroup = dynamic_cast<CMidiNoteGroup*>(group.get())) noteGroup->RegenerateMembers();
    group.reset();
}

// The conversion object is created on the first call, but it is registered as the score builder on
// every call, so calling this again puts it back if another builder was set in between.
CScoreMidiConversion& CScoreMidiConversion::Instance()
{
    static CScoreMidiConversion conversion;
    SetMidiScoreBuilder(&conversion);
    return conversion;
}
