// The song as the mirror of its score: one MIDI part per part, one track per staff that is not an
// ossia staff (behind the part's own first track), one system per bar and one MIDI measure per
// measure cell, each linked both ways with its partner and carrying its id. The whole build runs
// when a song is attached to a score; the single steps serve the score's later structure edits.
#pragma once

#include "midi/model/Midi.h"
#include "score/model/MidiScoreBuilder.h"

class CLongChunkData;
class CMeasure;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CPart;
class CScore;
class CStaff;
class CSystem;

// The whole song from the score; on failure the song is left without parts.
bool BuildMidiFromScore(CScore& score, CMidi& song);
// The build without the clean-up: false for a score without parts or a part that fails.
bool FillMidiFromScore(CScore& score, CMidi& song);

// A part added later: its MIDI part at the part's index, linked and built; null on failure.
CMidiPart* CreateMidiPartForPart(CPart& part, CMidi& song);
bool BuildMidiPart(CPart& part, CMidiPart& midiPart);
// A staff added later: its track at its index among the normal staves plus one.
CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart);
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track);
// A bar added later: its system at the bar's index; null when the bar has no index.
CMidiSystem* CreateMidiSystemForSystem(CSystem& bar, CMidiPart& midiPart);
// A measure cell placed into a bar and a normal staff: its MIDI measure in the staff's track at
// the system's index, filled; null when the staff has no track or the system is of another part.
CMidiMeasure* CreateMidiMeasureForMeasure(CMeasure& cell, CMidiSystem& midiSystem);
// The events of the cell's elements in the MIDI measure; always true.
bool FillMidiMeasure(CMeasure& cell, CMidiMeasure& measure);
// Time signature (4/4 without one; a denominator below 1 takes the numerator), measure count and
// lock of the bar.
void ApplySystemToMidiSystem(const CSystem& bar, CMidiSystem& midiSystem);
// The key signature that begins in the cell, in the measure's track; nothing for a cell without
// its own key signature.
void ApplyKeySignatureToMidiMeasure(const CMeasure& cell, CMidiMeasure& measure);

// The note group of a spanning element by its data's tag: the data's MIDI partner, or a new group
// linked to it; the group then takes the MIDI notes of the data's members and regenerates them.
// Other tags, or data of another class, do nothing.
void EnsureSpanningMidiGroup(CLongChunkData& data);

// The song's conversion: the builder behind the MIDI model's interface, and the builder that score
// elements tell of their changes. One instance serves every song; taking it registers it with the
// score.
class CScoreMidiConversion : public IMidiConversion, public IMidiScoreBuilder {
public:
    bool BuildMidiFromScore(CMidi& song, CScore& score) override;
    void RegenerateMeasure(CMidiMeasure& measure) override;
    bool BuildChunkEvents(CMeasureChunk& chunk, CMidiMeasure& measure) override;
    bool BuildScorePart(CMidi& song, CPart& part) override;

    // IMidiScoreBuilder: the element steps, each only while generation is on and the element's
    // measure has a MIDI partner. The raw MIDI elements keep and build their own events.
    void ElementAttached(CMeasureChunk& element) override;
    void ElementDetached(CMeasureChunk& element) override;
    void NoteAttached(CNoteChunk& note) override;
    void NoteDetached(CNoteChunk& note) override;
    void ElementChanged(CChunk& element) override;
    void TieMade(CNoteChunk& first, CNoteChunk& second) override;
    void TieRemoved(CNoteChunk& second) override;
    void ArticulationChanged(CStemChunk& stem) override;
    void NoteChanged(CNoteBaseChunk& note) override;
    void SpanningChanged(CLongChunkData& data) override;
    void ReleaseGroup(std::unique_ptr<CMidiSyncObject> group) override;

    static CScoreMidiConversion& Instance();
};
