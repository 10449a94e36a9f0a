// The steps that give score elements their note groups: a stem's articulation groups, the velocity
// group of a stem or tablature stem, a vertical event's arpeggio. Each element owns its groups;
// the steps make, link and refill them, and the measure's next regeneration applies them.
#pragma once

class CDurationChunk;
class CStemChunk;
class CVerticalEventChunk;

// The stem's articulation groups made anew from its articulation record, one per mark.
void RebuildMidiArticulations(CStemChunk& stem);
// With velocity played as modulation (application setting) the element's velocity group is made
// when missing and refilled; with it off the group goes.
void UpdateVelocityAsMod(CDurationChunk& entry);
// The arpeggio of the vertical event, when it has one, refilled with the MIDI notes it covers.
void RebuildMidiArpeggio(CVerticalEventChunk& event);
