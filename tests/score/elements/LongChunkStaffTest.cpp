// Spanning elements and their staff: the old-format reader's link setters, the validation pass,
// the MIDI partners' update queues, and staff and measure deletions with history that take the
// elements with them.
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/MidiUpdateQueue.h"

#include "LongChunkFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using span_fixture::Document;
using span_fixture::Element;

// A MIDI track or measure partner that keeps the flushes it was asked for.
class QueueDouble : public CMidiSyncObject, public IMidiUpdateQueue {
public:
    void FlushUpdates(bool withNoteGroups) override { flushes.push_back(withNoteGroups); }
    std::vector<bool> flushes;
};

TEST(LongChunkStaff, OldFormatLinkSettersSizeTheTableFirst)
{
    struct Case {
        const char* name;
        bool cleared;   // the table lost its rows before the setters ran
    };
    for (const Case c : {Case{"a new record", false}, Case{"a record without rows", true}}) {
        SCOPED_TRACE(c.name);
        test_span::Data record(500);
        if (c.cleared) record.LinkedIds().clear();
        EXPECT_EQ(record.GetExtraLinkCount(), 0);
        EXPECT_EQ(record.LinkedIds().size(), c.cleared ? 0u : 3u);   // counting sizes nothing
        record.AddExtraLinkId(77);
        record.AddExtraLinkId(78);
        record.SetAnchorLinkIds(600, 601);
        record.SetFirstLinkId(10);
        EXPECT_EQ(record.GetExtraLinkCount(), 2);
        EXPECT_TRUE(record.LinkedIds() == (std::vector<std::vector<DWORD>>{{10}, {600, 601}, {77, 78}}));

        CLongChunkEnd anchor(test_span::kStartTag, 600);
        if (c.cleared) anchor.LinkedIds().clear();
        anchor.SetDataLinkId(500);
        EXPECT_EQ(anchor.GetPendingDataId(), 500u);
    }
}

// Records set by the old-format reader's setters find their staff and anchors like read ones.
TEST(LongChunkStaff, OldFormatLinksResolveLikeReadOnes)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    test_span::Data record(500);
    record.SetFirstLinkId(d.Staff()->GetId());
    record.SetAnchorLinkIds(d.Record()->GetStartAnchor()->GetId(), d.Record()->GetEndAnchor()->GetId());
    CLinkCandidate staff(static_cast<CScoreObject*>(d.Staff()));
    CLinkCandidate start(static_cast<CScoreObject*>(d.Record()->GetStartAnchor()));
    record.ResolveLink(staff);
    record.ResolveLink(start);
    EXPECT_EQ(record.GetStaff(), d.Staff());
    // Anchors wait for the two-sided check of the load: none is taken yet.
    EXPECT_EQ(record.GetStartAnchor(), nullptr);
    record.SetStaffLink(nullptr);
}

TEST(LongChunkStaff, ValidationDeletesTheRecordsNoLongerValid)
{
    struct Case {
        const char* name;
        bool history;
    };
    for (const Case c : {Case{"with a history", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.name);
        QueueDouble track;   // outlives the score
        Document d(1, 3, {{{0, 0x1000}, {2, 0x2000}}, {{1, 0x1000}, {1, 0x3000}}, {{0, 0x100}, {0, 0x200}}});
        ASSERT_TRUE(d.loaded);
        d.Staff()->SetMidiObject(&track);
        const std::vector<BYTE> before = d.Save();
        const DWORD kept[] = {d.Record(0)->GetId(), d.Record(2)->GetId()};
        d.Data(1)->valid = false;
        // The records lost their segments: validation builds them again.
        d.Measure(0)->RemoveChunk(d.Record(0)->GetFirstSegment()).reset();
        ASSERT_EQ(d.Record(0)->GetSegmentCount(), 2);
        if (c.history) {
            d.t.Begin(0);
            d.Staff()->ValidateSpanningElements(&d.t);
            d.t.End();
        } else {
            d.Staff()->ValidateSpanningElements(nullptr);
        }
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 2);
        EXPECT_EQ(d.Record(0)->GetId(), kept[0]);
        EXPECT_EQ(d.Record(1)->GetId(), kept[1]);
        EXPECT_EQ(d.Record(0)->GetSegmentCount(), 3);
        for (int k = 0; k < d.Measure(1)->GetChunkCount(); ++k) EXPECT_FALSE(d.Measure(1)->GetChunk(k)->IsLongChunkEnd());
        EXPECT_EQ(track.flushes, std::vector<bool>{true});
        if (c.history) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), before);
        }
    }
}

TEST(LongChunkStaff, MidiPartnersRegenerateTheirQueuedMeasures)
{
    QueueDouble track, measure;
    CMidiSyncObject plain;   // a partner without an update queue
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    // Without partners nothing is asked.
    d.Record()->FlushMidiUpdates();
    d.Staff()->RebuildSpanningSegments();
    d.Staff()->SetMidiObject(&plain);
    d.Record()->FlushMidiUpdates();

    d.Staff()->SetMidiObject(&track);
    d.Record()->FlushMidiUpdates();
    d.Staff()->RebuildSpanningSegments();
    EXPECT_EQ(track.flushes, (std::vector<bool>{true, true}));

    // An anchor moved to an x flushes its measure's MIDI partner.
    d.Measure(1)->SetMidiObject(&measure);
    d.score.Recalc(nullptr);   // the layout rebuilds the segments too
    const size_t flushed = track.flushes.size();
    CLineStaff* line = d.score.GetPage(0)->GetLine(0)->GetLineStaff(0);
    ASSERT_GE(line->IndexOfMeasure(d.Measure(1)), 0);
    d.Record()->GetEndAnchor()->ChangeX(line->GetMeasure(0)->GetSystemWidth() + 400, line, nullptr);
    EXPECT_EQ(measure.flushes, std::vector<bool>{true});
    EXPECT_EQ(track.flushes.size(), flushed);
}

// A staff deleted with a history takes its spanning elements and the elements anchored in its
// measures with it; undo brings back the same file, redo the deletion.
TEST(LongChunkStaff, StaffDeletionWithHistoryTakesTheElements)
{
    Element across{{0, 0x1000, 1}, {2, 0x2000, 1}};
    across.staff = 1;
    across.hidden = 1;
    Element inOne{{1, 0x1000, 1}, {1, 0x3000, 1}};
    inOne.staff = 1;
    Element anchoredThere{{0, 0x500, 1}, {1, 0x600, 1}};   // listed by staff 0, anchored in staff 1
    Element stays{{0, 0x700}, {2, 0x800}};
    Document d(2, 3, {across, inOne, anchoredThere, stays});
    ASSERT_TRUE(d.loaded);
    ASSERT_EQ(d.Staff(1)->GetSpanningCount(), 2);
    ASSERT_EQ(d.Staff(0)->GetSpanningCount(), 2);
    d.Data(0, 1)->voice = 3;
    const DWORD staffId = d.Staff(1)->GetId();
    const std::vector<BYTE> before = d.Save();

    d.Staff(1)->Delete(&d.t);
    ASSERT_EQ(d.Grid()->GetStaffCount(), 1);
    ASSERT_EQ(d.Staff(0)->GetSpanningCount(), 1);
    EXPECT_EQ(d.Record(0, 0)->GetStartAnchor()->GetPosition(), 0x700);
    const std::vector<BYTE> after = d.Save();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_EQ(d.Grid()->GetStaffCount(), 2);
        EXPECT_EQ(d.Staff(1)->GetId(), staffId);
        ASSERT_EQ(d.Staff(1)->GetSpanningCount(), 2);
        EXPECT_EQ(d.Data(0, 1)->voice, 3);
        EXPECT_EQ(d.Record(0, 1)->GetEndAnchor()->GetData(), d.Record(0, 1));
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
}

TEST(LongChunkStaff, MeasureDeletionWithHistoryTakesTheElementsAnchoredThere)
{
    struct Case {
        const char* name;
        int bar;             // the measure deleted
        bool orphanAnchor;   // the measure also holds an anchor without a record
        int records;         // records left
    };
    const Case cases[] = {
        {"the end anchor's measure", 2, false, 1},
        {"a measure the element runs through", 1, false, 2},
        {"an anchor without a record: left as it is", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, 3, {{{0, 0x1000}, {2, 0x2000}}, {{0, 0x100}, {0, 0x200}}});
        ASSERT_TRUE(d.loaded);
        if (c.orphanAnchor) {
            auto lone = std::make_unique<CLongChunkEnd>(MakeTag("tri["), d.Grid()->NewObjectId());
            lone->SetPosition(0x4000);
            d.Measure(c.bar)->AddChunk(std::move(lone));
        }
        const std::vector<BYTE> before = d.Save();
        const CMeasure* deleted = d.Measure(c.bar);
        d.t.Begin(0);
        d.Measure(c.bar)->Delete(&d.t);
        d.t.End();
        EXPECT_EQ(d.Staff()->GetSpanningCount(), c.records);
        EXPECT_EQ(d.Measure(c.bar) == deleted, c.orphanAnchor);
        if (c.orphanAnchor) {
            EXPECT_EQ(d.Save(), before);
            continue;
        }
        const std::vector<BYTE> after = d.Save();
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
}

} // namespace
