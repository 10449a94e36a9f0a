// Slur and tie records in the score file: their bytes, defaults, the links to anchors and notes
// (kept only where both sides name each other) and damaged records.
#include "platform/core/MessageBox.h"

#include "ArcFixture.h"

#include <gtest/gtest.h>

namespace arc_load_test {

namespace {

using namespace arc_fixture;

TEST(SlurLoad, NewRecordsTakeTheirDefaults)
{
    const CSlurChunkData slur(1);
    const Points slurPoints = {POINT{0, 0x8800A00}, POINT{600, 375}, POINT{600, 375}, POINT{0, 0x8800A00}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slur.GetPoint(i).x, slurPoints[static_cast<size_t>(i)].x) << i;
        EXPECT_EQ(slur.GetPoint(i).y, slurPoints[static_cast<size_t>(i)].y) << i;
    }
    EXPECT_EQ(slur.GetVoice(), -1);
    EXPECT_EQ(slur.GetExtendDuration(), 25);
    EXPECT_EQ(slur.GetExtendDurationBit(), 0);
    EXPECT_FALSE(slur.GetReservedFlag());
    const CTieChunkData tie(2);
    EXPECT_TRUE(tie.IsBelow());
    EXPECT_EQ(tie.GetPoint(1).x, 1200);
    EXPECT_EQ(tie.GetPoint(2).y, -256);
    EXPECT_EQ(tie.GetStartNote(), nullptr);
}

// Every stored field comes back, point 0's unused x included; saving again gives the same bytes.
TEST(SlurLoad, RecordsRoundTripWithTheirBodyLengths)
{
    Slur slur{0, 0x1000, 1, 0x6000};
    slur.points = {POINT{4321, 0x8800C00}, POINT{700, -900}, POINT{850, 512}, POINT{9, 0x8800800}};
    slur.voice = 2;
    slur.extension = 0x80 | 40;
    slur.reserved = 1;
    slur.hidden = 1;
    Tie tie{0, 1, 1, 0};
    tie.below = 0;
    Document d(2, {slur}, {tie});
    ASSERT_TRUE(d.loaded);
    CSlurChunkData* s = d.Slur(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPoint(0).x, 4321);
    EXPECT_EQ(s->GetPoint(1).y, -900);
    EXPECT_EQ(s->GetPoint(2).x, 850);
    EXPECT_EQ(s->GetVoice(), 2);
    EXPECT_EQ(s->GetExtendDuration(), 40);
    EXPECT_EQ(s->GetExtendDurationBit(), 1);
    EXPECT_TRUE(s->GetReservedFlag());
    EXPECT_TRUE(s->IsHidden());
    ASSERT_NE(s->GetStartAnchor(), nullptr);
    ASSERT_NE(s->GetEndAnchor(), nullptr);
    CTieChunkData* t = d.Tie(1);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsBelow());
    EXPECT_EQ(t->GetStartNote(), d.Note(0, 1));
    EXPECT_EQ(t->GetEndNote(), d.Note(1, 0));
    EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), d.Note(1, 0));
    EXPECT_EQ(d.Note(0, 1)->GetTieOut(), t);
    EXPECT_EQ(d.Note(1, 0)->GetTieIn(), t);

    EXPECT_EQ(RecordBodyLength(*s), 48);
    EXPECT_EQ(RecordBodyLength(*t), 54);
    const std::vector<BYTE> first = d.Save();
    Document again(first);
    ASSERT_TRUE(again.loaded);
    EXPECT_EQ(again.Save(), first);
    EXPECT_EQ(again.Slur(0)->GetPoint(0).x, 4321);
}

TEST(SlurLoad, EndsWithoutStaffSelectorTakeTheOwnStaffMark)
{
    struct Case {
        const char* name;
        int stored;
        int loaded;
    };
    const Case cases[] = {
        {"no selector bits", 0x800A00, 0x8800A00},
        {"own staff kept", 0x8800A00, 0x8800A00},
        {"next staff kept", 0x1800A00, 0x1800A00},
        {"previous staff kept", 0x20800A00, 0x20800A00},
    };
    for (const Case& c : cases) {
        Slur slur{0, 0x1000, 0, 0x6000};
        slur.points[0].y = c.stored;
        slur.points[3].y = c.stored;
        Document d(1, {slur});
        ASSERT_TRUE(d.loaded) << c.name;
        EXPECT_EQ(d.Slur(0)->GetPoint(0).y, c.loaded) << c.name;
        EXPECT_EQ(d.Slur(0)->GetPoint(3).y, c.loaded) << c.name;
    }
}

TEST(TieLoad, AnyNonZeroFlagReadsAsBelow)
{
    for (const auto& [flag, below] : {std::pair<BYTE, bool>{0, false}, {1, true}, {2, true}, {0xFF, true}}) {
        Tie tie{0, 0, 0, 1};
        tie.below = flag;
        Document d(1, {}, {tie});
        ASSERT_TRUE(d.loaded) << int{flag};
        ASSERT_NE(d.Tie(0), nullptr);
        EXPECT_EQ(d.Tie(0)->IsBelow(), below) << int{flag};
        EXPECT_EQ(RecordBodyLength(*d.Tie(0)), 54);
    }
}

// A tie keeps a note only when the note names it back; a tie left without both notes goes, and
// its notes are no longer tied.
TEST(TieLoad, KeepsNotesOnlyWhereBothSidesAgree)
{
    struct Case {
        const char* name;
        Tie tie;
        bool kept;
    };
    const Case cases[] = {
        {"both notes name it", Tie{0, 0, 1, 0}, true},
        {"end note names none", Tie{0, 0, 1, 0, 1, 0, true, false}, false},
        {"start note names none", Tie{0, 0, 1, 0, 1, 0, false, true}, false},
        {"end note id names no note", Tie{0, 0, 1, 0, 1, 0, true, true, 0, 77777}, false},
        {"end note id names the start note", Tie{0, 0, 0, 0, 1, 0, true, false}, false},
    };
    for (const Case& c : cases) {
        Document d(2, {}, {c.tie});
        ASSERT_TRUE(d.loaded) << c.name;
        ASSERT_EQ(d.Staff()->GetSpanningCount(), c.kept ? 1 : 0) << c.name;
        if (c.kept) {
            EXPECT_EQ(d.Tie(0)->GetStartNote(), d.Note(0, 0)) << c.name;
            EXPECT_EQ(d.Tie(0)->GetEndNote(), d.Note(1, 0)) << c.name;
            EXPECT_EQ(d.Tie(0)->GetSegmentCount(), 2) << c.name;
        } else {
            EXPECT_EQ(d.Note(0, 0)->GetNextTiedNote(), nullptr) << c.name;
            EXPECT_EQ(d.Note(0, 0)->GetTieOut(), nullptr) << c.name;
        }
        EXPECT_TRUE(SavesStably(d.Save())) << c.name;
    }
}

// Notes that name a tie id with no tie record in the file are not tied, and save their tie slots
// as none: the score saves the bytes of one whose notes name no tie.
TEST(TieLoad, SlotsWithoutTheirRecordSaveAsNone)
{
    Tie stale{0, 0, 1, 0};
    stale.record = false;
    Tie startOnly{0, 1, 1, 1, 1, 0, true, false};
    startOnly.record = false;
    Document plain(2, {}, {});
    ASSERT_TRUE(plain.loaded);
    for (const Tie& tie : {stale, startOnly}) {
        Document d(2, {}, {tie});
        ASSERT_TRUE(d.loaded);
        EXPECT_EQ(d.Note(0, tie.fromEvent)->GetNextTiedNote(), nullptr);
        EXPECT_EQ(d.Note(1, tie.toEvent)->GetPrevTiedNote(), nullptr);
        EXPECT_FALSE(d.Note(0, tie.fromEvent)->NamesTie());
        EXPECT_EQ(d.Save(), plain.Save());
    }
}

TEST(TieLoad, ChainsAreWalkedBothWays)
{
    Document d(2, {}, {Tie{0, 0, 0, 1}, Tie{0, 1, 1, 0}, Tie{1, 0, 1, 1}});
    ASSERT_TRUE(d.loaded);
    ASSERT_EQ(d.Staff()->GetSpanningCount(), 3);
    const CTieChunkData* middle = d.Tie(1);
    ASSERT_NE(middle, nullptr);
    struct Case {
        int bar;
        int event;
        int direction;
        bool inChain;
    };
    const Case cases[] = {
        {0, 1, 1, true},  {1, 0, -1, true}, {0, 0, -1, true}, {0, 0, 1, false}, {0, 0, 0, true},
        {1, 1, 1, true},  {1, 1, -1, false}, {1, 1, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(middle->IsInTieChain(d.Note(c.bar, c.event), c.direction), c.inChain) << c.bar << ' ' << c.event << ' ' << c.direction;
    EXPECT_FALSE(middle->IsInTieChain(nullptr, 0));
    EXPECT_TRUE(middle->IsSamePitch());
}

// Damaged records: a record cut short reads on into the next one (the format has no record
// bounds), so the load either fails with "File corrupted" or gives a score whose ties and slurs
// are whole and which saves, loads and saves again the same; a file ending inside one fails.
TEST(ArcLoad, DamagedRecordsNeverLeaveBrokenLinks)
{
    const std::vector<BYTE> sound = ArcFile(2, {Slur{0, 0x1000, 1, 0x2000}}, {Tie{0, 0, 1, 0}});
    // The first record of the tag with its body cut to `keep` bytes (its length says so).
    const auto cut = [&](DWORD tag, int keep) {
        std::vector<BYTE> bytes = sound;
        const BYTE head[] = {static_cast<BYTE>(tag >> 24), static_cast<BYTE>(tag >> 16), static_cast<BYTE>(tag >> 8), static_cast<BYTE>(tag)};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(head), std::end(head));
        if (bytes.end() - at < 10) return bytes;
        const int body = ((at[4] << 8) | at[5]) - 10;
        const auto bodyStart = at + 10;
        if (keep >= body || bytes.end() - bodyStart < body) return bytes;
        bytes.erase(bodyStart + keep, bodyStart + body);
        const int length = keep + 10;
        at[4] = static_cast<BYTE>(length >> 8);
        at[5] = static_cast<BYTE>(length);
        return bytes;
    };
    // A tie record at the end of the file whose length runs past it.
    std::vector<BYTE> endsInTie = sound;
    {
        CQsnWriteStream w;
        WriteTieRecord(w, 999, 10, NoteId(0, 0), NoteId(1, 0), 1, 0);
        std::vector<BYTE> tie = w.GetBytes();
        tie.resize(tie.size() - 20);
        endsInTie.insert(endsInTie.end(), tie.begin(), tie.end());
    }
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        bool mayLoad;
    };
    const Case cases[] = {
        {"slur without its points", cut(CSlurChunkData::kTag, 13), true},
        {"slur without its last byte", cut(CSlurChunkData::kTag, 47), true},
        {"tie without its flag", cut(CTieChunkData::kTag, 53), true},
        {"tie without its note ids", cut(CTieChunkData::kTag, 45), true},
        {"file ending inside a tie", endsInTie, false},
    };
    for (const Case& c : cases) {
        Document d(c.bytes);
        if (!c.mayLoad || !d.loaded) {
            EXPECT_FALSE(d.loaded) << c.name;
            continue;
        }
        for (int i = 0; i < d.Staff()->GetSpanningCount(); ++i) {
            if (const CTieChunkData* tie = d.Tie(i)) {
                EXPECT_TRUE(!tie->GetStartNote() || tie->GetStartNote()->GetTieOut() == tie) << c.name;
                EXPECT_TRUE(!tie->GetEndNote() || tie->GetEndNote()->GetTieIn() == tie) << c.name;
            }
        }
        EXPECT_TRUE(SavesStably(d.Save())) << c.name;
    }
    Document d(sound);
    EXPECT_TRUE(d.loaded);
}

} // namespace

}  // namespace arc_load_test
