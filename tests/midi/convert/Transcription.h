// A song read from standard MIDI file bytes and the score it is transcribed into, with small
// builders of note tracks and a text form of a measure's voice for the transcription tests.
#pragma once

#include "MidiFileBytes.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"

#include "tests/midi/model/MidiTestDocument.h"
#include "tests/score/model/PartRecords.h"
#include "tests/score/model/VoiceListDouble.h"

#include <algorithm>
#include <string>
#include <vector>

namespace transcription_test {

using namespace midi_file_test;

struct NoteSpec {
    int tick;
    int length;
    int key;
    int velocity = 80;
};

struct TextSpec {
    int tick;
    int type;  // meta type
    std::string text;
};

// One event's bytes at a tick; order breaks ties at one tick (lower first).
struct Timed {
    int tick;
    int order;
    Bytes bytes;
};

// A track chunk of the events sorted by tick, then order, with delta times and the end of track.
inline Bytes TimedTrack(std::vector<Timed> events)
{
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes body;
    int last = 0;
    for (const Timed& e : events) {
        Append(body, VarLen(static_cast<DWORD>(e.tick - last)));
        Append(body, e.bytes);
        last = e.tick;
    }
    Append(body, EndOfTrack());
    return Track(body);
}

// A track chunk: optional name and program, the notes on the channel and the meta texts, sorted
// by tick (note-offs before note-ons at one tick).
inline Bytes NoteTrack(int channel, const std::vector<NoteSpec>& notes, const std::vector<TextSpec>& texts = {},
                       int program = -1, const std::string& name = "")
{
    std::vector<Timed> events;
    if (!name.empty()) {
        Bytes b = {0xFF, 0x03, static_cast<BYTE>(name.size())};
        b.insert(b.end(), name.begin(), name.end());
        events.push_back({0, 0, b});
    }
    if (program >= 0) events.push_back({0, 1, {static_cast<BYTE>(0xC0 | channel), static_cast<BYTE>(program)}});
    for (const NoteSpec& n : notes) {
        events.push_back({n.tick, 3, {static_cast<BYTE>(0x90 | channel), static_cast<BYTE>(n.key), static_cast<BYTE>(n.velocity)}});
        events.push_back({n.tick + n.length, 2, {static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(n.key), 0}});
    }
    for (const TextSpec& t : texts) {
        Bytes b = {0xFF, static_cast<BYTE>(t.type), static_cast<BYTE>(t.text.size())};
        b.insert(b.end(), t.text.begin(), t.text.end());
        events.push_back({t.tick, 4, b});
    }
    return TimedTrack(events);
}

// The conductor track: time signature, key signature (when keys is not 99) and tempi at ticks.
inline Bytes ConductorTrack(int numerator, int denominatorPower, int keys = 99,
                            const std::vector<std::pair<int, int>>& tempi = {{0, 500000}})
{
    Bytes body;
    Append(body, Ev(0, {0xFF, 0x58, 4, numerator, denominatorPower, 24, 8}));
    if (keys != 99) Append(body, Ev(0, {0xFF, 0x59, 2, keys & 0xFF, 0}));
    int last = 0;
    for (auto [tick, micro] : tempi) {
        Append(body, Ev(static_cast<DWORD>(tick - last), {0xFF, 0x51, 3, micro >> 16 & 0xFF, micro >> 8 & 0xFF, micro & 0xFF}));
        last = tick;
    }
    Append(body, EndOfTrack());
    return Track(body);
}

inline Bytes File(const std::vector<Bytes>& tracks, int division = 120)
{
    Bytes out = Header(1, static_cast<int>(tracks.size()), division);
    for (const Bytes& t : tracks) Append(out, t);
    return out;
}

// The score's document; its voice instrument list is switched off unless a test asks for it.
class ListDocument : public CScoreModelDocumentData {
public:
    IVoiceInstrumentList* GetVoiceInstrumentList() override { return withList ? &list : nullptr; }
    voice_list_double::TestList list;
    bool withList = false;
};

struct Transcription {
    Transcription()
    {
        part_records::RegisterGridCreators();
        doc.SetScore(&score, GetScoreModelFinder());
        score.SetDocument(&doc);
    }
    bool Read(Bytes bytes)
    {
        CMidiFileReader reader(std::move(bytes));
        return reader.ReadFile(midi.song);
    }
    // The command's preparation and the transcription, inline.
    bool Convert(int voiceLimit = 3, int measuresPerSystem = 0)
    {
        CQuietLoadScope quiet;
        SetVoiceLimit(voiceLimit);
        SetMeasuresPerSystem(measuresPerSystem);
        ArrangeTracksForNotation(midi.song, true);
        CMidiToScoreJob job(&midi.song);
        return job.Run(score);
    }
    CPart* Part(int i = 0) const { return score.GetPartCount() > i ? score.GetPart(i) : nullptr; }
    CMeasure* Cell(int staff, int bar, int part = 0) const
    {
        CPart* p = Part(part);
        if (!p || bar >= p->GetGrid()->GetSystemCount()) return nullptr;
        return p->GetGrid()->GetSystem(bar)->GetMeasure(staff);
    }

    midi_test::TestMidiDocument midi;
    ListDocument doc;
    CScore score;
};

// The value of a duration entry in 1/512 of a whole note.
inline int ValueOf(const CDurationChunk& entry)
{
    const int base = 1 << (11 - entry.GetKind());
    int value = base;
    for (int d = 1; d <= entry.GetDots(); ++d) value += base >> d;
    return value;
}

// One voice of a measure as text: "start:Rlength" for rests, "start:Nlength(keys)" for chords,
// a "~" after a chord whose first note is tied on; start and length in 1/512 of a whole note.
inline std::string VoiceText(const CMeasure& measure, int voice)
{
    std::string out;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event) continue;
        CDurationChunk* entry = event->GetVoiceEntry(voice);
        if (!entry) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(event->GetStartTime() / 336) + ":";
        auto* stem = dynamic_cast<CStemChunk*>(entry);
        out += (stem ? "N" : "R") + std::to_string(ValueOf(*entry));
        if (stem && stem->GetNoteCount() > 0) {
            out += "(";
            for (int n = 0; n < stem->GetNoteCount(); ++n) out += (n ? "," : "") + std::to_string(stem->GetNote(n)->GetMidiKey());
            out += ")";
            if (stem->GetNote(0)->GetNextTiedNote()) out += "~";
        }
    }
    return out;
}

}  // namespace transcription_test
