// The piano pans of a grid as real controller elements: their values and events, the file they
// save into and load from, and undo; and the new piano part that sets them.
#include "MidiChunkDocument.h"

#include "app/settings/NewScoreSettings.h"
#include "app/settings/SystemTemplates.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/model/PageFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace midi_piano_pan_test {

namespace {

using namespace midi_chunk_test;
using Bytes = std::vector<BYTE>;
using Rows = std::vector<std::vector<int>>;

// (voice, controller, value, time, event's value byte) of the controller elements of a measure.
Rows Controllers(const CMeasure& m)
{
    Rows found;
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (const auto* c = dynamic_cast<const CControlEvChunk*>(m.GetChunk(i))) {
            const CMidiControlEvent* event = c->GetFirstEvent();
            found.push_back({c->GetMidiVoice(), c->GetController(), c->GetValue(), c->GetMidiTime(), event ? event->GetMsb() : -1});
        }
    return found;
}

// The four voices' pan controllers; the event's byte is -1 where the score has no song.
Rows PanOfVoices(int pan, bool events)
{
    Rows rows;
    for (int v = 0; v < CStaff::kVoices; ++v) rows.push_back({v, 10, pan * 128, 0, events ? pan : -1});
    return rows;
}

Rows ControllersOf(CScore& score, int staff, int bar)
{
    return Controllers(*score.GetPart(0)->GetGrid()->GetSystem(bar)->GetMeasure(staff));
}

TEST(MidiPianoPan, EachStaffGetsControllersThatSaveLoadAndUndo)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        ChunkDocument d;
        ASSERT_NE(d.part, nullptr);
        CSystemManager& grid = *d.part->GetGrid();
        // New ids past the fixture's own (staves 10 and up, measures 1000 and up).
        *d.GetIdCounter() = 5000;
        const Bytes before = d.Saved();
        COperationTransaction direct(&d, nullptr, d.GetIdCounter());
        if (history) d.Act([&] { grid.SetPianoPan(d.transaction, grid.GetStaff(1), grid.GetStaff(0)); });
        else grid.SetPianoPan(direct, grid.GetStaff(1), grid.GetStaff(0));
        EXPECT_EQ(Controllers(*d.Cell(0, 0)), PanOfVoices(114, true));
        EXPECT_EQ(Controllers(*d.Cell(1, 0)), PanOfVoices(14, true));
        EXPECT_TRUE(Controllers(*d.Cell(0, 1)).empty());
        EXPECT_TRUE(Controllers(*d.Cell(1, 1)).empty());
        EXPECT_EQ(d.MidiCell(0, 0)->GetEventCount(), 4);
        EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 4);

        // The file holds them: loaded, they come back; a loaded file saves the same bytes again.
        const Bytes after = d.Saved();
        ASSERT_NE(after, before);
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadScore(again, doc2, after));
        EXPECT_EQ(ControllersOf(again, 0, 0), PanOfVoices(114, false));
        EXPECT_EQ(ControllersOf(again, 1, 0), PanOfVoices(14, false));
        const Bytes resaved = SaveScore(again);
        CScoreModelDocumentData doc3;
        CScore third;
        ASSERT_TRUE(LoadScore(third, doc3, resaved));
        EXPECT_EQ(SaveScore(third), resaved);

        if (!history) continue;
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Saved(), before);
        EXPECT_EQ(d.MidiCell(0, 0)->GetEventCount(), 0);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Saved(), after);
        EXPECT_EQ(Controllers(*d.Cell(1, 0)), PanOfVoices(14, true));
    }
}

// A new part of the piano layout carries its pans as controller elements into the file.
TEST(MidiPianoPan, ANewPianoPartSavesItsPanControllers)
{
    RegisterMidiChunkKinds();
    struct Case {
        int systemType;
        int staves;
        bool panned;
    };
    for (const Case& c : {Case{1, 2, true}, Case{1, 3, false}, Case{0, 2, false}}) {
        SCOPED_TRACE(c.systemType * 10 + c.staves);
        CScoreModelDocumentData doc;
        CScore score;
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        CNewScoreSettings settings;
        settings.m_systemType = c.systemType;
        CSystemTypeLayout layout;
        layout.m_header = 1;
        layout.m_fourth = 2;
        layout.m_rowCount = static_cast<WORD>(c.staves);
        for (int r = 0; r < c.staves; ++r) {
            layout.m_rows[static_cast<size_t>(r)].first = 100;
            layout.m_rows[static_cast<size_t>(r)].value = 200;
        }
        COperationTransaction direct(&doc, nullptr, doc.GetIdCounter());
        ASSERT_NE(score.CreatePart(direct, 0, CPageFormatList(), settings, layout, CPageFormat()), nullptr);
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadScore(again, doc2, SaveScore(score)));
        EXPECT_EQ(ControllersOf(again, 0, 0), c.panned ? PanOfVoices(114, false) : Rows{});
        EXPECT_EQ(ControllersOf(again, 1, 0), c.panned ? PanOfVoices(14, false) : Rows{});
        EXPECT_TRUE(ControllersOf(again, 0, 1).empty());
    }
}

}  // namespace

}  // namespace midi_piano_pan_test
