#include "Transcription.h"

#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/TempoChunk.h"

#include "library/data/InstrumentTemplates.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(9, Bars({36, 80}))})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(Clefs(t, 0), (std::vector<std::array<int, 3>>{{0, 0, CLEF_PERCUSSION}}));
    EXPECT_EQ(t.Cell(0, 0)->GetVisibleLineCount(), t.Cell(0, 1)->GetVisibleLineCount());
    EXPECT_LT(t.Cell(0, 0)->GetVisibleLineCount(), 5);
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

// A track whose name and program match an instrument template takes that template and its
// transposition; its notes are written transposed.
TEST(MidiToScore, TemplateMatchedByNameAndProgram)
{
    Transcription t;
    tagInstrumentTemplate* entry = t.score.GetInstrumentTemplates().GetAt(0);
    if (!entry) GTEST_SKIP() << "no instrument templates";
    const int index = t.score.GetInstrumentTemplates().GetCount() - 1;
    entry = t.score.GetInstrumentTemplates().GetAt(index);
    std::snprintf(entry->name, sizeof(entry->name), "%s", "Horn W");
    entry->program = 60;
    entry->transposition = -7;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, Bars({67}), {}, 60, "Horn W")})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(t.Part()->GetGrid()->GetStaff(0)->GetInstrumentTemplate(), index);
    EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), "0:N128(74) 128:N128(74) 256:N128(74) 384:N128(74)");
}

}  // namespace
