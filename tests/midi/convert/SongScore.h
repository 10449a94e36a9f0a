// A score and a song for the score-to-MIDI tests: parts loaded from records (staff kinds and bar
// counts as given, ids counted from a base per part), filled through the model, and a MIDI test
// document whose song takes the build.
#pragma once

#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"

#include "tests/midi/model/MidiTestDocument.h"
#include "tests/score/model/MeasureBuilder.h"

#include <memory>
#include <vector>

namespace song_score {

using namespace part_records;

// Part `base`: staves base + 10 + s, bars base + 100 + j between barlines base + 200 + j,
// measures base + 1000 + 10 j + s.
inline std::unique_ptr<CPart> LoadParts(DWORD base, const std::vector<int>& staffKinds, int bars)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    const int staves = static_cast<int>(staffKinds.size());
    auto staffId = [&](int s) { return base + 10 + static_cast<DWORD>(s); };
    auto barId = [&](int j) { return base + 100 + static_cast<DWORD>(j); };
    auto measureId = [&](int j, int s) { return base + 1000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(s); };
    std::vector<DWORD> staffIds;
    std::vector<DWORD> barIds;
    for (int s = 0; s < staves; ++s) staffIds.push_back(staffId(s));
    for (int j = 0; j < bars; ++j) barIds.push_back(barId(j));
    WritePartRecord(w, base, "P", staffIds, barIds);
    for (int s = 0; s < staves; ++s) {
        StaffSpec staff{staffId(s), s};
        staff.kind = staffKinds[static_cast<size_t>(s)];
        for (int j = 0; j < bars; ++j) staff.measures.push_back(measureId(j, s));
        WriteStaffRecord(w, base, staff);
    }
    WriteBarlineRecord(w, base, {base + 200, 0, barId(0)});
    for (int j = 0; j < bars; ++j) {
        BarSpec bar{barId(j), base + 200 + static_cast<DWORD>(j), base + 201 + static_cast<DWORD>(j)};
        for (int s = 0; s < staves; ++s) bar.measures.push_back(measureId(j, s));
        WriteBarRecord(w, base, bar);
        for (int s = 0; s < staves; ++s) WriteMeasureRecord(w, {measureId(j, s), barId(j), staffId(s)});
        WriteBarlineRecord(w, base, {base + 201 + static_cast<DWORD>(j), barId(j), j + 1 < bars ? barId(j + 1) : 0});
    }
    return LoadPart(w);
}

struct SongScore {
    SongScore() { score.SetDocument(&doc); }

    CPart* AddPart(DWORD base, const std::vector<int>& staffKinds, int bars)
    {
        std::unique_ptr<CPart> made = LoadParts(base, staffKinds, bars);
        CPart* part = made.get();
        if (made) score.AddPart(std::move(made));
        return part;
    }
    bool Build() { return BuildMidiFromScore(score, midi.song); }
    CMidiPart* MidiPart(int i) const { return midi.song.GetPart(i); }
    CMidiMeasure* MidiMeasureOf(const CMeasure* cell) const
    {
        return cell ? dynamic_cast<CMidiMeasure*>(cell->GetMidiObject()) : nullptr;
    }
    // The notes of a MIDI measure in list order.
    static std::vector<CMidiNote*> Notes(const CMidiMeasure& measure)
    {
        std::vector<CMidiNote*> notes;
        for (int i = 0; i < measure.GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i))) notes.push_back(note);
        return notes;
    }

    CScoreModelDocumentData doc;
    CScore score;
    midi_test::TestMidiDocument midi;
};

// Turns the generation switch off for a scope.
struct GenerationOff {
    GenerationOff() { DisableMidiGeneration(); }
    ~GenerationOff() { EnableMidiGeneration(); }
    GenerationOff(const GenerationOff&) = delete;
    GenerationOff& operator=(const GenerationOff&) = delete;
};

}  // namespace song_score
