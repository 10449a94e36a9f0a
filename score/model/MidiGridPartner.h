// What a part's grid tells its MIDI partner (the MIDI part) when staves, bars and measures come
// and go, so that the MIDI part keeps one track per main staff, one system per bar and one MIDI
// measure per measure of a staff with a track, each linked to its score partner. The MIDI model
// implements this; the grid reaches it through the part's score-MIDI link end.
#pragma once

#include "score/model/SyncObject.h"

class CMeasure;
class CStaff;
class CSystem;

class IMidiGridPartner {
public:
    virtual ~IMidiGridPartner() = default;
    // A staff joined the grid (before its measures): a main staff gets its track.
    virtual void OnStaffAdded(CStaff& staff) = 0;
    // A staff is about to leave the grid: its track goes, with its MIDI measures.
    virtual void OnStaffRemoving(CStaff& staff) = 0;
    // A bar joined the grid: its system, with the measures the bar already holds.
    virtual void OnBarAdded(CSystem& bar) = 0;
    // A bar is about to be destroyed (its measures are gone): its system goes.
    virtual void OnBarRemoving(CSystem& bar) = 0;
    // The bar's multi-measure rest count changed: the system's measure count follows.
    virtual void OnBarMeasureCountChanged(CSystem& bar) = 0;
    // A measure was placed in a cell: its MIDI measure joins the staff's track in the bar's system.
    virtual void OnMeasureAdded(CMeasure& measure) = 0;
    // A measure is about to leave its cell: its MIDI measure leaves the track.
    virtual void OnMeasureRemoving(CMeasure& measure) = 0;
    // The measure's one-bar repeat flag changed: its MIDI measure takes it.
    virtual void OnMeasureRepeatChanged(CMeasure& measure) = 0;
    // Two measures exchanged their cells: their MIDI measures follow them.
    virtual void OnMeasuresSwapped(CMeasure& first, CMeasure& second) = 0;

    // The partner of a part (null without one, or when the partner is no MIDI part).
    static IMidiGridPartner* Of(const CScoreSyncObject* part)
    {
        return part ? dynamic_cast<IMidiGridPartner*>(part->GetMidiObject()) : nullptr;
    }
};
