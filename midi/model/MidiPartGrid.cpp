// The MIDI part as the partner of a score part's grid: a track per main staff, a system per bar and
// a MIDI measure per measure of a staff with a track, each carrying its partner's id, kept in step
// with the grid's staff, bar and measure edits (and so with their undo and redo).
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {

// Where the track's measure of the system goes in the track's list: after the track's measure of
// the nearest earlier system that has one.
int PositionInTrack(const CMidiTrack& track, const CMidiSystem& system)
{
    for (const CMidiSystem* prev = system.GetPrev(); prev; prev = prev->GetPrev())
        if (const CMidiMeasure* m = prev->GetTrackMeasure(&track)) return m->GetPositionInTrack() + 1;
    return 0;
}

}  // namespace

CMidiTrack* CMidiPart::GetStaffTrack(const CStaff& staff) const
{
    auto* track = dynamic_cast<CMidiTrack*>(staff.GetMidiObject());
    return track && GetTrackIndex(track) >= 0 && track->GetScoreObject() == &staff ? track : nullptr;
}

CMidiSystem* CMidiPart::GetBarSystem(const CSystem& bar) const
{
    auto* system = dynamic_cast<CMidiSystem*>(bar.GetMidiObject());
    return system && GetSystemIndex(system) >= 0 && system->GetScoreObject() == &bar ? system : nullptr;
}

void CMidiPart::OnStaffAdded(CStaff& staff)
{
    if (staff.GetKind() != CStaff::KIND_MAIN || staff.GetMidiObject()) return;
    const CSystemManager* grid = staff.GetGrid();
    if (!grid) return;
    // Behind the master track and the tracks of the staves above.
    int index = 1;
    for (int s = 0; s < staff.GetIndex(); ++s)
        if (const CStaff* above = grid->GetStaff(s); above && GetStaffTrack(*above)) index = GetStaffTrack(*above)->GetIndex() + 1;
    auto made = std::make_unique<CMidiTrack>(static_cast<LONG>(staff.GetId()), this, false);
    made->SetScoreObject(&staff);
    CMidiTrack* track = InsertTrack(std::min(index, GetTrackCount()), std::move(made));
    for (int j = 0; track && j < grid->GetSystemCount(); ++j)
        if (CMeasure* measure = staff.GetMeasure(j)) OnMeasureAdded(*measure);
}

void CMidiPart::OnStaffRemoving(CStaff& staff)
{
    if (CMidiTrack* track = GetStaffTrack(staff)) RemoveTrack(track, true);
}

void CMidiPart::OnBarAdded(CSystem& bar)
{
    if (bar.GetMidiObject() || bar.GetIndex() < 0) return;
    CMidiSystem* system = InsertSystem(static_cast<LONG>(bar.GetId()), std::min(bar.GetIndex(), GetSystemCount()), false);
    system->SetScoreObject(&bar);
    system->SetMeasureCount(std::max(1, bar.GetMultiRest()));
    system->TakeScoreTimeSignature();
    for (int s = 0; s < bar.GetMeasureCount(); ++s)
        if (CMeasure* measure = bar.GetMeasure(s)) OnMeasureAdded(*measure);
    system->SetUseTimeSignature(bar.IsLockedToTimeSignature());
}

void CMidiPart::OnBarRemoving(CSystem& bar)
{
    CMidiSystem* system = GetBarSystem(bar);
    if (!system) return;
    // What the staff tracks still hold in the system goes with it; the master track's too. The
    // system's destruction cuts the link to the bar.
    RemoveSystem(system, true).reset();
}

void CMidiPart::OnBarMeasureCountChanged(CSystem& bar)
{
    if (CMidiSystem* system = GetBarSystem(bar)) system->SetMeasureCount(std::max(1, bar.GetMultiRest()));
}

void CMidiPart::OnMeasureAdded(CMeasure& measure)
{
    if (measure.GetMidiObject() || !measure.GetSystem() || !measure.GetStaff()) return;
    CMidiSystem* system = GetBarSystem(*measure.GetSystem());
    CMidiTrack* track = GetStaffTrack(*measure.GetStaff());
    if (!system || !track || system->GetTrackMeasure(track)) return;
    auto made = std::make_unique<CMidiMeasure>(static_cast<LONG>(measure.GetId()));
    CMidiMeasure* midiMeasure = made.get();
    midiMeasure->SetScoreObject(&measure);
    midiMeasure->SetRepeatingPrevious(measure.IsRepeatLast());
    if (!track->InsertMeasure(PositionInTrack(*track, *system), std::move(made), system)) return;
    // The elements that carry raw MIDI events make them now; the rest comes with regeneration.
    for (int c = 0; c < measure.GetChunkCount(); ++c)
        if (IsMidiChunkTag(measure.GetChunk(c)->GetTag())) BuildMidiEventFromChunk(*measure.GetChunk(c));
    midiMeasure->Invalidate(false);
}

void CMidiPart::OnMeasureRemoving(CMeasure& measure)
{
    auto* midiMeasure = dynamic_cast<CMidiMeasure*>(measure.GetMidiObject());
    if (!midiMeasure || midiMeasure->GetScoreObject() != &measure) return;
    CMidiTrack* track = midiMeasure->GetTrack();
    if (!track || track->GetPart() != this) return;
    track->RemoveMeasure(midiMeasure, false, true);
}

void CMidiPart::OnMeasureRepeatChanged(CMeasure& measure)
{
    auto* midiMeasure = dynamic_cast<CMidiMeasure*>(measure.GetMidiObject());
    if (midiMeasure && midiMeasure->GetScoreObject() == &measure) midiMeasure->SetRepeatingPrevious(measure.IsRepeatLast());
}

void CMidiMeasure::ClearRepeatPrevious(COperationTransaction& transaction)
{
    auto* measure = dynamic_cast<CMeasure*>(GetScoreMeasure());
    if (measure && measure->IsRepeatLast()) measure->MakeRepeatLast(&transaction, false);
}

void CMidiPart::OnMeasuresSwapped(CMeasure& first, CMeasure& second)
{
    // Both MIDI measures leave their tracks with their events and join the tracks of their new
    // cells; a cell whose staff has no track drops its MIDI measure.
    std::unique_ptr<CMidiMeasure> taken[2];
    CMeasure* const cells[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        auto* midiMeasure = dynamic_cast<CMidiMeasure*>(cells[i]->GetMidiObject());
        CMidiTrack* track = midiMeasure ? midiMeasure->GetTrack() : nullptr;
        if (track && track->GetPart() == this && midiMeasure->GetScoreObject() == cells[i])
            taken[i] = track->RemoveMeasure(midiMeasure, false, false);
    }
    for (int i = 0; i < 2; ++i) {
        CMeasure& cell = *cells[i];
        CMidiSystem* system = cell.GetSystem() ? GetBarSystem(*cell.GetSystem()) : nullptr;
        CMidiTrack* track = cell.GetStaff() ? GetStaffTrack(*cell.GetStaff()) : nullptr;
        if (!taken[i]) {
            OnMeasureAdded(cell);
            continue;
        }
        if (!system || !track || system->GetTrackMeasure(track)) {
            taken[i].reset();
            continue;
        }
        CMidiMeasure* midiMeasure = taken[i].get();
        if (track->InsertMeasure(PositionInTrack(*track, *system), std::move(taken[i]), system)) midiMeasure->Invalidate(false);
    }
}

CMidiSystem* CMidiPart::InsertScoreBar(COperationTransaction& transaction, int index)
{
    CPart* part = GetScorePart();
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid) return nullptr;
    const int at = index < 0 || index > grid->GetSystemCount() ? grid->GetSystemCount() : index;
    transaction.Begin(IDS_INSERT_BARLINE);
    CSystem* bar = grid->InsertSystem(transaction, at, false);
    transaction.End();
    return bar ? GetBarSystem(*bar) : nullptr;
}

CMidiTrack* CMidiPart::InsertScoreStaff(COperationTransaction& transaction, int trackIndex, const CString& name)
{
    CPart* part = GetScorePart();
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid) return nullptr;
    // Before main staff number trackIndex - 1, or after the last staff when there is none.
    int at = grid->GetStaffCount();
    for (int s = 0, mainStaves = 0; s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        if (!staff || staff->GetKind() != CStaff::KIND_MAIN) continue;
        if (mainStaves++ == trackIndex - 1) {
            at = s;
            break;
        }
    }
    transaction.Begin(IDS_CREATE_STAFF);
    CStaff* staff = part->InsertStaff(transaction, at, CStaff::KIND_MAIN, nullptr);
    if (staff) staff->ChangeNameAndAbbreviation(&transaction, name, name);
    transaction.End();
    return staff ? GetStaffTrack(*staff) : nullptr;
}

void CMidiPart::DeleteScoreStaff(COperationTransaction& transaction, CMidiTrack& track)
{
    auto* staff = dynamic_cast<CStaff*>(track.GetScoreStaff());
    if (!staff || GetStaffTrack(*staff) != &track) return;
    CPart* part = GetScorePart();
    staff->Delete(&transaction);
    if (part) part->Repaginate();
}
