// CMidiQuantizer: moves the events of MIDI measures onto a rhythmic grid (starts to one grid,
// note lengths or note ends to another), evens out chords for a single notated voice, and keeps
// notes that form tuplet runs away from the straight grid. Times are played ticks relative to the
// bar; a note split over measures is handled through its first piece with its full length.
#pragma once

#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class COperationTransaction;

// The ticks of a note value (CMidi::NoteValueToTicks of the code) with its dots, each dot adding
// half the previous term.
int NoteValueTicks(const CMidi& song, int code, int dots);
// NoteValueTicks x numerator / denominator (2/3 for triplets); at least 1, so that a grid finer
// than the song's division still divides.
int ComputeNoteValueTicks(const CMidi& song, int numerator, int denominator, int code, int dots);

// A working record of tuplet exclusion: entries (a note, or null for a rest) with their lengths,
// and the ratio (2 and 3 once accepted).
struct tagTupletRun {
    std::vector<CMidiNote*> entries;
    std::vector<int> lengths;
    int ratioNumerator = 0;
    int ratioDenominator = 0;
};

class CMidiQuantizer {
public:
    enum ERounding { RoundDown = 0, RoundUp = 1, RoundNearest = 2 };

    CMidiQuantizer() = default;

    int m_rounding = RoundNearest;
    int m_tolerance = 0;
    bool m_interpretTuplets = false;
    bool m_onlyMarked = false;
    COperationTransaction* m_transaction = nullptr;

    // The value on the grid by the rounding mode (any other mode rounds down); an exact half
    // rounds down when rounding to the nearest. A grid below 1 counts as 1.
    int Round(int value, int grid) const;

    // Starts to grid A, note lengths to grid B.
    void QuantizeMeasure(CMidiMeasure* measure, int gridA, int gridB);
    // Starts to grid A, note ends to grid B.
    void QuantizeMeasureEnds(CMidiMeasure* measure, int gridA, int gridB);
    void QuantizeTrack(CMidiTrack* track, int gridA, int gridB);
    void QuantizePart(CMidiPart* part, int gridA, int gridB);
    void QuantizePartEnds(CMidiPart* part, int gridA, int gridB);
    void QuantizeSong(CMidi* song, int gridA, int gridB);
    void QuantizeSongEnds(CMidi* song, int gridA, int gridB);

    // Makes simultaneous notes equally long and cuts them at the next onset; the last chord of a
    // measure stays as it is.
    void EqualizeChords(CMidiMeasure* measure, bool equalize);
    void EqualizeChordsInPart(CMidiPart* part, bool equalize);
    void EqualizeChordsInSong(CMidi* song, bool equalize);

    // The notes of the measure's accepted tuplet runs on the grid.
    std::vector<CMidiNote*> FindTupletNotes(CMidiMeasure* measure, int grid) const;

private:
    void Quantize(CMidiMeasure* measure, int gridA, int gridB, bool ends);
    bool IsOnGrid(int value, int grid) const;
    bool IsNoteMarked(const CMidiNote* note) const;
    void SetNoteLength(CMidiMeasure* measure, CMidiNote* note, int length);
    void DeleteNote(CMidiMeasure* measure, CMidiNote* note);
};
