#include "midi/convert/MidiRenotation.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "undo/core/MidiAtomOperation.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxChain = 1 << 16;

// The old layout of a score measure: where its vertical events stood (time, position) and its
// beams (voice, first and last member's time).
struct tagBeamSpan {
    int voice;
    int from;
    int to;
};

struct Pair {
    CMidiMeasure* midi;
    CMeasure* score;
    std::vector<std::pair<int, int>> places;
    std::vector<tagBeamSpan> beams;
};

// The MIDI measure's events made again from its score measure, unrecorded. The end of track and
// the automatic program changes of a score staff's track stay, as DeleteAllEvents keeps them.
void RefillFromScore(CMidiMeasure& measure)
{
    auto* cell = dynamic_cast<CMeasure*>(measure.GetScoreMeasure());
    if (!cell) return;
    const bool scoreTrack = measure.GetTrack() && measure.GetTrack()->GetScoreStaff();
    auto keep = [scoreTrack](const CMidiTrackEvent* e) {
        return scoreTrack && ((e->GetStatus() == MIDI_META && e->GetKind() == MIDI_META_END_OF_TRACK) ||
                              (e->GetStatus() == MIDI_PROGRAM_CHANGE && static_cast<const CMidiProgramChange*>(e)->IsAutomatic()));
    };
    measure.RemoveAllNoteGroups();
    // A removal may take other events with it, in front of it as well as behind: a note its end
    // event, an instrument's last note its automatic program change. So the events to go are
    // listed first and each is looked up again (by address, never read) before it is removed.
    std::vector<CMidiTrackEvent*> doomed;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (CMidiTrackEvent* event = measure.GetEvent(i); event && !keep(event)) doomed.push_back(event);
    for (CMidiTrackEvent* event : doomed)
        if (measure.IndexOfEvent(event) >= 0) {
            const std::unique_ptr<CMidiTrackEvent> removed = measure.RemoveEvent(event);
        }
    FillMidiMeasure(*cell, measure);
}

// The rebuilt MIDI measure in the history. The measure's events are made from the score and
// linked to its elements, which no event atom can bring back: undoing the rewrite would leave the
// song with the events of the edit, and redoing it with none. This atom is recorded active at
// the end of the rewrite (it rebuilds the measure there and on redo) and inactive at its start
// (its inverse, run last on undo, rebuilds the measure from the restored score).
class COpRefillMidiMeasure : public CMidiAtomOperation {
public:
    COpRefillMidiMeasure(CMidiMeasure& measure, bool active) : m_active(active)
    {
        CaptureMeasure(&measure);
        SetDepth(MIDI_PATH_MEASURE);
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        std::unique_ptr<COpRefillMidiMeasure> inverse(new COpRefillMidiMeasure(*this));
        inverse->InitInverseOf(*this);
        inverse->m_active = !m_active;
        return inverse;
    }

protected:
    bool Apply() override
    {
        auto* measure = dynamic_cast<CMidiMeasure*>(GetTarget());
        if (m_active && measure) RefillFromScore(*measure);
        return true;
    }

private:
    COpRefillMidiMeasure(const COpRefillMidiMeasure&) = default;
    bool m_active;
};

std::vector<CVerticalEventChunk*> VerticalEventsOf(const CMeasure& measure)
{
    std::vector<CVerticalEventChunk*> events;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i)); event && !event->IsGrace()) events.push_back(event);
    return events;
}

void SnapshotLayout(Pair& pair)
{
    for (CVerticalEventChunk* event : VerticalEventsOf(*pair.score)) {
        pair.places.emplace_back(event->GetStartTime(), event->GetPosition());
        for (int v = 0; v < 4; ++v) {
            auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(v));
            const CBeamChunkData* beam = stem ? stem->GetBeam() : nullptr;
            if (!beam || beam->GetStartMember() != stem || beam->GetMemberCount() == 0) continue;
            const CDurationChunk* lastMember = beam->GetMember(beam->GetMemberCount() - 1);
            const CVerticalEventChunk* end = lastMember ? lastMember->GetVerticalEvent() : nullptr;
            pair.beams.push_back({v, event->GetStartTime(), end ? end->GetStartTime() : event->GetStartTime()});
        }
    }
    std::sort(pair.places.begin(), pair.places.end());
}

// The old position of a time: the old event's at that time, else interpolated between the old
// events around it (the bar's start and end close the range).
int OldPosition(const Pair& pair, int time)
{
    std::vector<std::pair<int, int>> points;
    if (pair.places.empty() || pair.places.front().first > 0) points.emplace_back(0, 0);
    points.insert(points.end(), pair.places.begin(), pair.places.end());
    const int bar = pair.score->GetBarDuration();
    if (points.back().first < bar) points.emplace_back(bar, 32768);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const auto [t0, p0] = points[i];
        const auto [t1, p1] = points[i + 1];
        if (time == t0) return p0;
        if (time > t0 && time < t1 && t1 > t0)
            return p0 + static_cast<int>(static_cast<long long>(p1 - p0) * (time - t0) / (t1 - t0));
    }
    return time == points.back().first ? points.back().second : -1;
}

void TakeOldLayout(Pair& pair, COperationTransaction& transaction)
{
    const std::vector<CVerticalEventChunk*> events = VerticalEventsOf(*pair.score);
    for (CVerticalEventChunk* event : events)
        if (const int position = OldPosition(pair, event->GetStartTime()); position >= 0 && position != event->GetPosition())
            event->ChangePosition(&transaction, position);
    for (const tagBeamSpan& beam : pair.beams) {
        std::vector<CDurationChunk*> entries;
        for (CVerticalEventChunk* event : events) {
            CDurationChunk* entry = event->GetVoiceEntry(beam.voice);
            if (entry && entry->GetTag() == TAG_STEM && event->GetStartTime() >= beam.from && event->GetStartTime() <= beam.to)
                entries.push_back(entry);
        }
        if (entries.size() >= 2) pair.score->BeamGroups(&transaction, entries);
    }
}

std::vector<CMidiNote*> NotesOf(const CMidiMeasure& measure)
{
    std::vector<CMidiNote*> notes;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON) notes.push_back(note);
    return notes;
}

// Each linked note of the MIDI measure gives up its old element: it keeps that element's voice,
// and what the element carried becomes its model.
void RelinkNotesToChunks(CMidiMeasure& midiMeasure, tagTranscriptionState& state)
{
    for (CMidiNote* note : NotesOf(midiMeasure)) {
        auto* old = dynamic_cast<CNoteChunk*>(note->GetNoteChunk());
        if (!old) continue;
        const int voice = note->GetVoice();
        tagNoteModel model;
        if (const CStemChunk* stem = old->GetStem()) {
            model.hasStem = true;
            model.stemKind = stem->GetKind();
            model.stemHeight = stem->GetStemHeight();
            model.articulation = stem->GetArticulation();
            model.params[0] = stem->GetParam(1);
            model.params[1] = stem->GetParam(3);
            model.params[2] = stem->GetParam(4);
        }
        model.headKind = old->GetHeadKind();
        state.models[note] = model;
        note->Unlink();
        note->SetVoice(voice);
    }
}

bool SystemLess(const CMidiMeasure* a, const CMidiMeasure* b)
{
    const int sa = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    const int sb = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (sa != sb) return sa < sb;
    const int ta = a->GetTrack() ? a->GetTrack()->GetIndex() : -1;
    const int tb = b->GetTrack() ? b->GetTrack()->GetIndex() : -1;
    return ta > tb;
}

}  // namespace

void CollectSplitNoteTies(const CMidiMeasure& measure, tagTranscriptionState& state)
{
    for (CMidiNote* note : NotesOf(measure)) {
        const tagWrittenNotes* own = state.FindWritten(note);
        if (CMidiNote* next = note->GetContinuation(); next && next->GetPreviousPiece() == note && own && own->last)
            state.ties.push_back({note, next});
        if (CMidiNote* previous = note->GetPreviousPiece(); previous && previous->GetContinuation() == note && own && own->first) {
            const tagWrittenNotes* before = state.FindWritten(previous);
            if (!before || !before->last) state.ties.push_back({previous, note});
        }
        // The same for notes tied in the score, which the song keeps as tied notes.
        if (CMidiNote* previous = note->GetPreviousTied(); previous && own && own->first) {
            const tagWrittenNotes* before = state.FindWritten(previous);
            if (!before || !before->last) state.ties.push_back({previous, note});
        }
    }
}

void CollectNoteMeasures(const CMidiNote& note, std::vector<CMidiMeasure*>& measures)
{
    std::sort(measures.begin(), measures.end(), SystemLess);
    const CMidiNote* start = &note;
    for (int guard = 0; guard < kMaxChain; ++guard) {
        if (start->GetPreviousPiece())
            start = start->GetPreviousPiece();
        else if (start->GetPreviousTied())
            start = start->GetPreviousTied();
        else
            break;
    }
    int guard = 0;
    for (const CMidiNote* n = start; n && guard < kMaxChain; ++guard) {
        if (CMidiMeasure* measure = n->GetMeasure(); measure && std::find(measures.begin(), measures.end(), measure) == measures.end())
            measures.insert(std::upper_bound(measures.begin(), measures.end(), measure, SystemLess), measure);
        n = n->GetContinuation() ? n->GetContinuation() : n->GetTiedNote();
    }
}

void UpdateScoreFromMidiMeasures(const std::vector<CMidiMeasure*>& measures, COperationTransaction& transaction)
{
    std::vector<Pair> pairs;
    for (CMidiMeasure* midi : measures)
        if (auto* score = midi ? dynamic_cast<CMeasure*>(midi->GetScoreMeasure()) : nullptr) pairs.push_back({midi, score, {}, {}});
    if (pairs.empty()) return;

    transaction.Begin(0);
    // Score edits below leave the MIDI model alone until the measures are rebuilt at the end; the
    // switch is on afterwards in every case.
    DisableMidiGeneration();

    if (transaction.HasHistory())
        for (Pair& pair : pairs) transaction.Add(std::make_unique<COpRefillMidiMeasure>(*pair.midi, false));
    CStaff* staff = pairs.back().score->GetStaff();
    CPart* part = staff ? staff->GetPart() : nullptr;
    for (Pair& pair : pairs) SnapshotLayout(pair);

    tagTranscriptionState state;
    for (Pair& pair : pairs) {
        RelinkNotesToChunks(*pair.midi, state);
        pair.midi->Unlink();
    }
    for (Pair& pair : pairs) {
        pair.score->DeleteVerticalEvents(&transaction);
        bool used[4] = {};
        pair.midi->CollectVoices(used);
        for (int v = 0; v < 4; ++v) pair.midi->SetVoiceUsed(v, used[v]);
    }
    const tagPassFlags none{false, false, false};
    for (Pair& pair : pairs) TranscribeMeasure(*pair.midi, *pair.score, transaction, none, 0, state);
    for (Pair& pair : pairs) CollectSplitNoteTies(*pair.midi, state);
    for (Pair& pair : pairs) TakeOldLayout(pair, transaction);
    for (Pair& pair : pairs) {
        for (int i = 0; i < pair.midi->GetEventCount(); ++i) pair.midi->GetEvent(i)->Unlink();
        pair.midi->Unlink();
        pair.midi->SetScoreObject(pair.score);
    }
    TieAcrossMeasures(transaction, std::vector<tagTiePair>(state.ties), part, state);
    for (Pair& pair : pairs) pair.midi->DeleteAllEvents(transaction);
    if (CMidiTrack* track = pairs.front().midi->GetTrack()) track->PlaceEndOfTrackAtEnd();

    EnableMidiGeneration();
    for (Pair& pair : pairs)
        if (!transaction.HasHistory() || !transaction.Add(std::make_unique<COpRefillMidiMeasure>(*pair.midi, true)))
            FillMidiMeasure(*pair.score, *pair.midi);
    if (CStaff* first = pairs.front().score->GetStaff()) first->RebuildSpanningSegments();
    transaction.End();
}

void UpdateScoreFromMidiTrack(CMidiTrack& track, COperationTransaction& transaction)
{
    if (!track.GetScoreStaff()) return;
    std::vector<CMidiMeasure*> measures;
    for (int i = 0; i < track.GetMeasureCount(); ++i) measures.push_back(track.GetMeasureByIndex(i));
    UpdateScoreFromMidiMeasures(measures, transaction);
}

void UpdateScoreFromMidiPart(CMidiPart& part, COperationTransaction& transaction)
{
    if (!part.GetScorePart()) return;
    for (int t = 0; t < part.GetTrackCount(false); ++t)
        if (CMidiTrack* track = part.GetTrack(t)) UpdateScoreFromMidiTrack(*track, transaction);
}
