#include "Transcription.h"

#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/TempoChunk.h"

#include "library/data/InstrumentTemplates.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "render/layout/PageLine.h"
#include "res/strings/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace midi_to_score_test {

using namespace transcription_test;

namespace {

// Bar of four quarter notes, all of one key.
std::vector<NoteSpec> BarOf(int bar, int key)
{
    std::vector<NoteSpec> notes;
    for (int q = 0; q < 4; ++q) notes.push_back({bar * 480 + q * 120, 120, key});
    return notes;
}

std::vector<NoteSpec> Bars(const std::vector<int>& keys)
{
    std::vector<NoteSpec> notes;
    for (size_t b = 0; b < keys.size(); ++b) {
        auto bar = BarOf(static_cast<int>(b), keys[b]);
        notes.insert(notes.end(), bar.begin(), bar.end());
    }
    return notes;
}

// The clef kinds placed in the staff's measures: (bar, position, kind).
std::vector<std::array<int, 3>> Clefs(const Transcription& t, int staff)
{
    std::vector<std::array<int, 3>> clefs;
    for (int bar = 0; CMeasure* m = t.Cell(staff, bar); ++bar)
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* clef = dynamic_cast<CClefChunk*>(m->GetChunk(i))) clefs.push_back({bar, clef->GetPosition(), clef->GetKind()});
    return clefs;
}

TEST(MidiToScore, ClefsFollowTheAverageKey)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<std::array<int, 3>> clefs;
    };
    const std::vector<Case> cases = {
        {"bass, stays below 70, treble at 72, stays above 50", {55, 65, 72, 55}, {{0, 0, CLEF_BASS}, {2, 1, CLEF_TREBLE}}},
        {"treble from the start", {60, 52}, {{0, 0, CLEF_TREBLE}}},
        {"treble to bass below 50", {64, 48}, {{0, 0, CLEF_TREBLE}, {1, 1, CLEF_BASS}}},
    };
    for (const Case& c : cases) {
        Transcription t;
        ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars(c.keys))}))) << c.name;
        ASSERT_TRUE(t.Convert()) << c.name;
        EXPECT_EQ(Clefs(t, 0), c.clefs) << c.name;
    }
}

// Channel 10 gives a percussion staff: percussion clef that never changes, locked channel-10
// voice instruments (when the document has a voice instrument list) and its drum map's line count.
TEST(MidiToScore, PercussionTrack)
{
    Transcription t;
    t.doc.withList = true;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(9, Bars({36, 80}))})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(Clefs(t, 0), (std::vector<std::array<int, 3>>{{0, 0, CLEF_PERCUSSION}}));
    EXPECT_EQ(t.Cell(0, 0)->GetVisibleLineCount(), t.Cell(0, 1)->GetVisibleLineCount());
    EXPECT_LT(t.Cell(0, 0)->GetVisibleLineCount(), 5);
    // Each of the staff's four voices got an instrument on channel 10, locked there.
    CStaff* staff = t.Part()->GetGrid()->GetStaff(0);
    std::vector<int> voices;
    for (int i = 0; i < t.doc.list.GetCount(); ++i) {
        IVoiceInstrument* instrument = t.doc.list.GetAt(i);
        if (instrument->GetBoundStaff() != staff) continue;
        voices.push_back(instrument->GetBoundVoice());
        EXPECT_EQ(instrument->GetChannel(), 9) << "voice " << instrument->GetBoundVoice();
        EXPECT_TRUE(instrument->IsLocked()) << "voice " << instrument->GetBoundVoice();
    }
    std::sort(voices.begin(), voices.end());
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2, 3}));
}

TEST(MidiToScore, StructureOfTheNewScore)
{
    Transcription t;
    const Bytes file = File({ConductorTrack(3, 2, 99, {{0, 500000}, {240, 600000}}),
                             NoteTrack(0, {{0, 360, 72}, {360, 360, 74}}, {}, 0, "Lead"),
                             NoteTrack(1, {}, {}, 33, "Silent"),
                             NoteTrack(2, {{0, 720, 40}}, {}, 32, "Bass")});
    ASSERT_TRUE(t.Read(file));
    t.score.SetTitle(CString("Old"));
    ASSERT_TRUE(t.Convert(3, 4));
    EXPECT_EQ(t.score.GetTitle(), CString(""));
    ASSERT_EQ(t.score.GetPartCount(), 1);
    CSystemManager* grid = t.Part()->GetGrid();
    const int bars = t.midi.song.GetPart(0)->GetSystemCount();
    ASSERT_GE(bars, 2);
    ASSERT_EQ(grid->GetSystemCount(), bars);
    ASSERT_EQ(grid->GetStaffCount(), 3);
    for (int b = 0; b < bars; ++b) {
        CSystem* bar = grid->GetSystem(b);
        EXPECT_EQ(bar->GetFavSysParam(1), b == 0 ? 6705 : 2133);
        EXPECT_EQ(bar->GetFavSysParam(3), -1524);
        EXPECT_EQ(bar->GetFavSysParam(0), 304);
        ASSERT_NE(bar->GetTimeSignature(), nullptr);
    }
    EXPECT_EQ(grid->GetSystem(bars - 1)->GetEndBarline()->GetParam(0), 3);
    // Staves in track order with the tracks' names; the staff without notes stays hidden.
    EXPECT_EQ(grid->GetStaff(0)->GetName(), CString("Lead"));
    EXPECT_EQ(grid->GetStaff(2)->GetName(), CString("Bass"));
    EXPECT_TRUE(t.Cell(0, 0)->IsVisible());
    EXPECT_FALSE(t.Cell(1, 0)->IsVisible());
    EXPECT_FALSE(t.Cell(1, 1)->IsVisible());
    EXPECT_TRUE(t.Cell(2, 1)->IsVisible());
    // The default tempo is in quarters; tempo marks at 0 and at tick 240 of 3/4.
    int unit = 0, dots = 0, bpm = 0;
    t.score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(bpm, 120);
    std::vector<std::pair<int, int>> marks;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < t.Cell(0, b)->GetChunkCount(); ++i)
            if (auto* mark = dynamic_cast<CTempoMarkChunk*>(t.Cell(0, b)->GetChunk(i))) marks.emplace_back(b * 32768 + mark->GetPosition(), mark->GetBpm());
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 120}, {21845, 100}}));
}

// Tracks without channel events (nothing but their end, a name, a tempo) make no staff, so files
// of hundreds of them convert; a part that still needs more staves than a part holds is refused
// with a message before anything is written.
TEST(MidiToScore, TracksWithoutChannelEventsMakeNoStaffAndTheStaffLimitIsReported)
{
    const Bytes nothing = Track(EndOfTrack());
    const Bytes nameOnly = NoteTrack(0, {}, {}, -1, "Only a name");
    const Bytes tempoOnly = Track(Cat({Ev(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}), EndOfTrack()}));
    const Bytes lead = NoteTrack(0, BarOf(0, 60), {}, 0, "Lead");
    const Bytes silent = NoteTrack(1, {}, {}, 5, "Silent");  // a program change, no notes
    const auto repeat = [](const Bytes& track, int n) { return std::vector<Bytes>(static_cast<size_t>(n), track); };
    // n note tracks of keys 20, 21, ... (note-offs pair by channel and key across tracks).
    const auto notes = [](int n) {
        std::vector<Bytes> out;
        for (int i = 0; i < n; ++i) out.push_back(NoteTrack(0, BarOf(0, 20 + i), {}, 0, "Lead"));
        return out;
    };
    const auto join = [](std::initializer_list<std::vector<Bytes>> groups) {
        std::vector<Bytes> out;
        for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
        return out;
    };
    const int limit = CSystemManager::kMaxStaves;
    struct Case {
        const char* name;
        std::vector<Bytes> tracks;  // after the conductor track
        int staves;                 // 0: refused
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"300 empty tracks around a note track", join({repeat(nothing, 150), {lead}, repeat(nameOnly, 150)}), 1, {"Lead"}},
        {"meta-only tracks make none, a program change makes one", {nameOnly, tempoOnly, lead, nothing, silent}, 2, {"Lead", "Silent"}},
        {"as many note tracks as the limit, and empty ones", join({notes(limit), repeat(nothing, 20)}), limit, {}},
        {"one note track more than the limit", notes(limit + 1), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcription t;
        std::vector<Bytes> tracks = {ConductorTrack(4, 2)};
        tracks.insert(tracks.end(), c.tracks.begin(), c.tracks.end());
        ASSERT_TRUE(t.Read(File(tracks)));
        CMessageBoxService::Instance().ClearShown();
        const bool converted = t.Convert();
        const auto shown = CMessageBoxService::Instance().Shown();
        EXPECT_EQ(converted, c.staves > 0);
        if (c.staves == 0) {
            EXPECT_EQ(t.score.GetPartCount(), 0);
            CString text;
            text.Format(LoadStringText(IDS_MIDI_TO_SCORE_TOO_MANY_STAVES).GetString(), limit + 1, limit);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, text);
            continue;
        }
        EXPECT_TRUE(shown.empty());
        ASSERT_EQ(t.score.GetPartCount(), 1);
        CSystemManager* grid = t.Part()->GetGrid();
        ASSERT_EQ(grid->GetStaffCount(), c.staves);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(std::string(grid->GetStaff(static_cast<int>(i))->GetName().GetString()), c.names[i]);
        // The last note track's notes are there; a staff without notes stays hidden.
        const int key = c.staves == limit ? 20 + limit - 1 : 60;
        const std::string bar = "0:N128(" + std::to_string(key) + ") 128:N128(" + std::to_string(key) + ") 256:N128(" +
                                std::to_string(key) + ") 384:N128(" + std::to_string(key) + ")";
        EXPECT_EQ(VoiceText(*t.Cell(c.names.size() == 2 ? 0 : c.staves - 1, 0), 0), bar);
        if (c.names.size() == 2) {
            EXPECT_FALSE(t.Cell(1, 0)->IsVisible());
        }
    }
}

// Tempo events at ticks 0 and 240 of 4/4 give marks at positions 0 and 16384.
TEST(MidiToScore, TempoMarksInFourFour)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2, 99, {{0, 500000}, {240, 1000000}}), NoteTrack(0, Bars({60}))})));
    ASSERT_TRUE(t.Convert());
    std::vector<std::pair<int, int>> marks;
    for (int i = 0; i < t.Cell(0, 0)->GetChunkCount(); ++i)
        if (auto* mark = dynamic_cast<CTempoMarkChunk*>(t.Cell(0, 0)->GetChunk(i))) marks.emplace_back(mark->GetPosition(), mark->GetBpm());
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 120}, {16384, 60}}));
}

// Several MIDI parts keep their order; a cancelled worker stops with false and keeps what was written.
TEST(MidiToScore, CancelledWorkerKeepsTheWrittenParts)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({60, 62, 64}))})));
    CQuietLoadScope quiet;
    SetVoiceLimit(3);
    CProgressWorker worker(nullptr, nullptr);
    worker.Cancel();
    EXPECT_FALSE(TranscribeSong(worker, t.midi.song, t.score));
    ASSERT_EQ(t.score.GetPartCount(), 1);
    EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), "0:N128(60) 128:N128(60) 256:N128(60) 384:N128(60)");
}

TEST(MidiToScore, PendingJobRegistration)
{
    CMidi song;
    EXPECT_EQ(CMidiToScoreJob::GetPending(), nullptr);
    {
        CMidiToScoreJob job(&song);
        EXPECT_EQ(CMidiToScoreJob::GetPending(), &job);
    }
    EXPECT_EQ(CMidiToScoreJob::GetPending(), nullptr);
}

}  // namespace

namespace {

// A track whose name and program match an instrument template takes that template, and its
// instrument that template's transposition; its notes are written transposed. A template of the
// same name with another program does not match: the staff takes the track's name instead.
TEST(MidiToScore, TemplateMatchedByNameAndProgram)
{
    struct Case {
        const char* name;
        int program;
        bool matched;
        const char* written;
    };
    const Case cases[] = {
        {"name and program", 60, true, "0:N128(74) 128:N128(74) 256:N128(74) 384:N128(74)"},
        {"other program", 61, false, "0:N128(67) 128:N128(67) 256:N128(67) 384:N128(67)"},
    };
    for (const Case& c : cases) {
        Transcription t;
        CInstrumentTemplateList& templates = t.score.GetInstrumentTemplates();
        const int index = templates.Add();
        ASSERT_GE(index, 0) << c.name;
        templates.SetName(index, CString("Horn W"));
        templates.GetAt(index)->program = 60;
        templates.GetAt(index)->transposition = -7;
        ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({67}), {}, c.program, "Horn W")}))) << c.name;
        ASSERT_TRUE(t.Convert()) << c.name;
        CStaff* staff = t.Part()->GetGrid()->GetStaff(0);
        EXPECT_EQ(staff->GetInstrumentTemplate() == index, c.matched) << c.name;
        if (!c.matched) {
            EXPECT_EQ(staff->GetName(), CString("Horn W")) << c.name;
        }
        EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), c.written) << c.name;
        // The song's instrument of the track carries the template's transposition.
        CMidiInstrument* instrument = nullptr;
        CMidiPart* midiPart = t.midi.song.GetPart(0);
        for (int k = 0; k < midiPart->GetTrackCount(false) && !instrument; ++k)
            if (CMidiTrack* track = midiPart->GetTrack(k); track && track->GetMeasureCount() > 0)
                for (int e = 0; e < track->GetMeasureByIndex(0)->GetEventCount() && !instrument; ++e)
                    instrument = track->GetMeasureByIndex(0)->GetEvent(e)->GetInstrument();
        ASSERT_NE(instrument, nullptr) << c.name;
        EXPECT_EQ(instrument->GetTransposition(), c.matched ? -7 : 0) << c.name;
    }
}

}  // namespace

namespace {

// The bars of the page line that holds each bar of part 0; empty when the part has no pages.
std::vector<size_t> BarsPerLineOfEachBar(const Transcription& t)
{
    std::vector<size_t> counts;
    CSystemManager* grid = t.Part()->GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        const CPageLine* line = t.Part()->FindPageLineOfSystem(grid->GetSystem(j));
        if (!line) return {};
        counts.push_back(line->GetPlacedSystems().size());
    }
    return counts;
}

// "4" measures per system fixes four bars on every line; "Auto" leaves the bars' widths as a new
// bar has them and the line breaks to the layout.
TEST(MidiToScore, MeasuresPerSystem)
{
    const Bytes file = File({ConductorTrack(4, 2), NoteTrack(0, Bars({60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65}))});
    Transcription four;
    ASSERT_TRUE(four.Read(file));
    ASSERT_TRUE(four.Convert(3, 4));
    const int bars = four.Part()->GetGrid()->GetSystemCount();
    ASSERT_GE(bars, 12);
    std::vector<size_t> lines;
    for (int j = 0; j < bars; ++j) lines.push_back(static_cast<size_t>(std::min(4, bars - j / 4 * 4)));
    EXPECT_EQ(BarsPerLineOfEachBar(four), lines);

    Transcription automatic;
    ASSERT_TRUE(automatic.Read(file));
    ASSERT_TRUE(automatic.Convert(3, 0));
    CSystemManager* grid = automatic.Part()->GetGrid();
    ASSERT_EQ(grid->GetSystemCount(), bars);
    COperationTransaction direct(&automatic.doc, nullptr, nullptr);
    CSystem* fresh = grid->InsertSystem(direct, grid->GetSystemCount(), true);
    ASSERT_NE(fresh, nullptr);
    for (int j = 0; j < bars; ++j) EXPECT_EQ(grid->GetSystem(j)->GetWidth(), fresh->GetWidth()) << "bar " << j;
    EXPECT_NE(grid->GetSystem(0)->GetWidth(), four.Part()->GetGrid()->GetSystem(0)->GetWidth());
}

// Every MIDI part becomes a score part at its own index.
TEST(MidiToScore, PartsInSongOrder)
{
    // The second song keeps the instruments of the part moved from it: it outlives the first.
    Transcription second;
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({60}), {}, 0, "First")})));
    ASSERT_TRUE(second.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({48, 50}), {}, 0, "Second")})));
    ASSERT_TRUE(t.midi.song.InsertPart(1, second.midi.song.RemovePart(second.midi.song.GetPart(0), false)));
    ASSERT_EQ(t.midi.song.GetPartCount(), 2);
    ASSERT_TRUE(t.Convert());
    ASSERT_EQ(t.score.GetPartCount(), 2);
    EXPECT_EQ(t.Part(0)->GetGrid()->GetStaff(0)->GetName(), CString("First"));
    EXPECT_EQ(VoiceText(*t.Cell(0, 0, 0), 0), "0:N128(60) 128:N128(60) 256:N128(60) 384:N128(60)");
    EXPECT_EQ(t.Part(1)->GetGrid()->GetStaff(0)->GetName(), CString("Second"));
    EXPECT_EQ(VoiceText(*t.Cell(0, 1, 1), 0), "0:N128(50) 128:N128(50) 256:N128(50) 384:N128(50)");
}

// The score is built without history: nothing to undo and the new document is not modified.
TEST(MidiToScore, NewScoreHasNoUndoHistory)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({60, 62}))})));
    ASSERT_TRUE(t.Convert());
    EXPECT_FALSE(t.doc.IsModified());
}

}  // namespace

namespace {

// Cancels the worker as soon as the score holds the given number of parts, as the progress
// dialog's Cancel button would while the work runs.
class CancelAtPart : public IProgressPump {
public:
    CancelAtPart(const CScore& score, int parts) : m_score(score), m_parts(parts) {}
    void PumpPaintAndTimers() override
    {
        if (worker && m_score.GetPartCount() >= m_parts) worker->Cancel();
    }
    CProgressWorker* worker = nullptr;

private:
    const CScore& m_score;
    int m_parts;
};

struct SongAndScore {
    CMidi* song;
    CScore* score;
    CancelAtPart* pump;
};

int32_t TranscribeAndWatch(CProgressWorker* worker, void* data)
{
    auto* both = static_cast<SongAndScore*>(data);
    both->pump->worker = worker;
    return TranscribeSong(*worker, *both->song, *both->score) ? 1 : 0;
}

// Cancelled while the second part is written: false, and the first part stays whole.
TEST(MidiToScore, CancelDuringTheSecondPartKeepsTheFirst)
{
    Transcription second;
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({60, 62}), {}, 0, "First")})));
    ASSERT_TRUE(second.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({48, 50, 52}), {}, 0, "Second")})));
    ASSERT_TRUE(t.midi.song.InsertPart(1, second.midi.song.RemovePart(second.midi.song.GetPart(0), false)));
    CQuietLoadScope quiet;
    SetVoiceLimit(3);
    SetMeasuresPerSystem(0);
    ArrangeTracksForNotation(t.midi.song, true);
    CancelAtPart pump(t.score, 2);
    SetProgressPump(&pump);
    SongAndScore data{&t.midi.song, &t.score, &pump};
    CProgressWorker worker(&TranscribeAndWatch, &data);
    const int32_t result = worker.Run();
    SetProgressPump(nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(t.score.GetPartCount(), 2);
    EXPECT_EQ(t.Part(0)->GetGrid()->GetStaff(0)->GetName(), CString("First"));
    EXPECT_EQ(VoiceText(*t.Cell(0, 1, 0), 0), "0:N128(62) 128:N128(62) 256:N128(62) 384:N128(62)");
    // The second part stopped after its first measure.
    EXPECT_EQ(VoiceText(*t.Cell(0, 0, 1), 0), "0:N128(48) 128:N128(48) 256:N128(48) 384:N128(48)");
    EXPECT_EQ(VoiceText(*t.Cell(0, 2, 1), 0), "");
}

}  // namespace

}  // namespace midi_to_score_test
