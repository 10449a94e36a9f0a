/*
 * Tests a four-level tree of documents, score parts, parts and voices, levels 0 to 3, that can be
 * rearranged before a new score is made from it. Source descriptions go through a snapshot, which
 * gives items their ids and publishes them into a model; the tests then edit, lay out and check
 * that model. Items name their parent by id, while most calls take an index within a level, and
 * indices shift when items are deleted or joined. An item's sources hold one original id per
 * segment, with -1 where a segment has no material, and its row places it on the screen.
 */
#include "tools/scrstruc/ScrStrucModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The four colours have to differ, because joining matches voices by colour.
const COLORREF kVoiceColours[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00808080};
const COLORREF kText = 0x00000000;

// Bit v of the mask puts voice v + 1 in use, so 0x5 means voices 1 and 3. All four names are
// filled in; the mask alone decides which voices become items.
CScrStrucSourceStaff Staff(const char* name, unsigned mask)
{
    CScrStrucSourceStaff s;
    s.name = name;
    s.voiceMask = mask;
    for (int v = 0; v < 4; ++v)
        s.voiceNames[v].Format("%s v%d", name, v + 1);
    return s;
}

// Numbers the staves by their place in the list, which is what StaffIndexOf is expected to give
// back later.
CScrStrucSourcePart Part(const char* name, std::vector<CScrStrucSourceStaff> staves)
{
    for (size_t i = 0; i < staves.size(); ++i)
        staves[i].staffIndex = static_cast<int>(i);
    return {name, std::move(staves)};
}

CScrStrucSourceDoc Doc(const char* title, std::vector<CScrStrucSourcePart> parts)
{
    return {nullptr, title, std::move(parts)};
}

// Takes the full path from descriptions to model. With `keep` the snapshot is handed out too, for
// tests that map ids back to staves and voices.
CScrStrucModel Built(const std::vector<CScrStrucSourceDoc>& docs, CScrStrucSnapshot* keep = nullptr)
{
    CScrStrucSnapshot snap;
    snap.Build(docs, kVoiceColours, kText);
    CScrStrucModel m;
    snap.Publish(m);
    if (keep)
        *keep = snap;
    return m;
}

// Index of the first item of the level named `name` (first name).
int Named(const CScrStrucModel& m, int level, const char* name, int occurrence = 1)
{
    // The name is tested first, so the occurrence counts down on matches alone. The result is an
    // index, good only until the level changes, which is why tests that go on to edit the model
    // keep ids instead.
    for (int i = 0; i < m.Count(level); ++i)
        if (m.Level(level)[i].m_names.front() == name && --occurrence == 0)
            return i;
    return -1;
}

std::vector<std::string> Names(const CScrStrucItem& item)
{
    std::vector<std::string> out;
    for (const auto& n : item.m_names)
        out.emplace_back(n.GetString());
    return out;
}

std::vector<int> Rows(const CScrStrucModel& m, int level)
{
    std::vector<int> out;
    for (const auto& item : m.Level(level))
        out.push_back(item.m_row);
    return out;
}

// Widens the ids to int so that they compare with plain lists in the tests.
std::vector<int> Sources(const CScrStrucItem& item) { return {item.m_sources.begin(), item.m_sources.end()}; }

// Two documents: A with score part "Strings" (Violin: voices 1, 2; Cello: voice 1) and B with
// score part "Band" (Violin: voice 1; Flute: voices 1, 3).
std::vector<CScrStrucSourceDoc> TwoScores()
{
    return {Doc("A", {Part("Strings", {Staff("Violin", 0x3), Staff("Cello", 0x1)})}),
            Doc("B", {Part("Band", {Staff("Violin", 0x1), Staff("Flute", 0x5)})})};
}

TEST(ScrStrucModel, BuildGivesOneItemPerDocumentPartStaffAndVoiceInUse)
{
    struct Case {
        const char* what;
        std::vector<CScrStrucSourceDoc> docs;
        int counts[4];
    };
    const Case cases[] = {
        {"two docs, one two-staff part each",
         {Doc("A", {Part("P", {Staff("S1", 0x1), Staff("S2", 0x3)})}),
          Doc("B", {Part("Q", {Staff("T1", 0x1), Staff("T2", 0xF)})})},
         {2, 2, 4, 8}},
        {"staff without voices", {Doc("A", {Part("P", {Staff("S1", 0x0)})})}, {1, 1, 1, 0}},
        {"no documents", {}, {0, 0, 0, 0}},
        {"two parts", {Doc("A", {Part("P", {Staff("S", 1)}), Part("Q", {Staff("T", 1)})})}, {1, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        CScrStrucModel m = Built(c.docs);
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(m.Count(l), c.counts[l]) << c.what << " level " << l;
        EXPECT_EQ(m.ShownLevels(), 3) << c.what << ": voices are hidden by default";
        for (int l = 0; l < 4; ++l)
            for (int i = 0; i < m.Count(l); ++i) {
                const auto& item = m.Level(l)[i];
                // A freshly built item is its own single source. Copies and joined items differ
                // from this.
                EXPECT_EQ(Sources(item), std::vector<int>{item.m_id}) << c.what;
                if (l > 0) {
                    EXPECT_GE(m.FindParent(l, i), 0) << c.what;
                }
            }
    }
}

TEST(ScrStrucModel, BuildNamesColoursAndMapsItems)
{
    CScrStrucSnapshot snap;
    // Mask 0xA puts voices 2 and 4 in use, so the voice level holds S1 v1, S2 v2 and S2 v4, and
    // index 2 is voice 4.
    CScrStrucModel m = Built({Doc("A", {Part("P", {Staff("S1", 0x1), Staff("S2", 0xA)})})}, &snap);
    ASSERT_EQ(m.Count(3), 3);
    const auto& v4 = m.Level(3)[2];
    EXPECT_EQ(Names(v4), std::vector<std::string>{"S2 v4"});
    EXPECT_EQ(v4.m_colour, kVoiceColours[3]);
    EXPECT_EQ(m.Level(2)[1].m_colour, kText);
    // The voice number counts from 0, and an id unknown to the snapshot gives -1.
    EXPECT_EQ(snap.VoiceOf(v4.m_id), 3);
    EXPECT_EQ(snap.StaffIndexOf(m.Level(2)[1].m_id), 1);
    EXPECT_EQ(snap.PartIndexOf(m.Level(1)[0].m_id), 0);
    EXPECT_EQ(snap.VoiceOf(99), -1);
    EXPECT_EQ(m.Level(3)[1].m_parent, m.Level(2)[1].m_id);
}

TEST(ScrStrucModel, OnlyANamelessSolePartIsSuperSystem)
{
    struct Case {
        std::vector<CScrStrucSourcePart> parts;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{Part("", {Staff("S", 1)})}, {"Super System"}},
        {{Part("Choir", {Staff("S", 1)})}, {"Choir"}},
        {{Part("", {Staff("S", 1)}), Part("", {Staff("T", 1)})}, {"", ""}},
    };
    for (const auto& c : cases) {
        CScrStrucModel m = Built({Doc("A", c.parts)});
        std::vector<std::string> names;
        for (const auto& item : m.Level(1))
            names.emplace_back(item.m_names.front().GetString());
        EXPECT_EQ(names, c.names);
    }
}

TEST(ScrStrucModel, DuplicatingAScorePartCopiesItsPartsAndVoicesWithTheirSources)
{
    CScrStrucModel m = Built(TwoScores());
    m.Arrange();
    const int strings = Named(m, 1, "Strings");
    // The id is kept because the index of "Strings" may no longer hold once the copy is in.
    const int16_t originalId = m.Level(1)[strings].m_id;
    const int copy = m.Duplicate(1, strings, m.Level(1)[strings].m_row + 1);
    ASSERT_GE(copy, 0);
    const auto& c = m.Level(1)[copy];
    EXPECT_NE(c.m_id, originalId);
    // The copy has an id of its own but takes its material from the original.
    EXPECT_EQ(Sources(c), std::vector<int>{originalId});
    EXPECT_EQ(c.m_parent, m.Level(1)[Named(m, 1, "Strings")].m_parent);
    // Two parts and three voices are copied along: 4 + 2 = 6 and 6 + 3 = 9.
    EXPECT_EQ(m.Count(2), 6);
    EXPECT_EQ(m.Count(3), 9);

    const std::vector<int> copiedParts = m.Children(1, copy);
    ASSERT_EQ(copiedParts.size(), 2u);
    const int violin = Named(m, 2, "Violin");
    const int cello = Named(m, 2, "Cello");
    std::vector<int> partSources, voiceSources;
    for (int p : copiedParts) {
        partSources.push_back(m.Level(2)[p].m_sources.front());
        for (int v : m.Children(2, p))
            voiceSources.push_back(m.Level(3)[v].m_sources.front());
    }
    // Copied parts point to the original parts in the same order, so a copy of a whole score part
    // still reads Violin, then Cello.
    EXPECT_EQ(partSources, (std::vector<int>{m.Level(2)[violin].m_id, m.Level(2)[cello].m_id}));
    std::vector<int> originalVoices;
    for (int p : {violin, cello})
        for (int v : m.Children(2, p))
            originalVoices.push_back(m.Level(3)[v].m_id);
    EXPECT_EQ(voiceSources, originalVoices);
}

TEST(ScrStrucModel, JoinMatchesPartsByNameAndPadsTheRestInSegmentOrder)
{
    // Both score parts in one model, then B's joined into A's.
    CScrStrucModel m = Built(TwoScores());
    m.Arrange();
    // Ids are taken before the join, since the join removes B's score part and indices change.
    const int16_t aViolin = m.Level(2)[Named(m, 2, "Violin", 1)].m_id;
    const int16_t aCello = m.Level(2)[Named(m, 2, "Cello")].m_id;
    const int16_t bViolin = m.Level(2)[Named(m, 2, "Violin", 2)].m_id;
    const int16_t bFlute = m.Level(2)[Named(m, 2, "Flute")].m_id;

    const int target = m.JoinScoreParts(Named(m, 1, "Strings"), Named(m, 1, "Band"));
    ASSERT_GE(target, 0);
    EXPECT_EQ(m.Count(1), 1);
    EXPECT_EQ(Names(m.Level(1)[target]), (std::vector<std::string>{"Strings", "Band"}));
    m.Arrange();

    struct Expect {
        const char* part;
        std::vector<int> sources;
        std::vector<std::string> names;
    };
    // The Violins match by name and share one item. The Cello has nothing in the second segment
    // and gets -1 and "---" there; the Flute has nothing in the first, so its filler comes before
    // it.
    const Expect expected[] = {
        {"Violin", {aViolin, bViolin}, {"Violin", "Violin"}},
        {"Cello", {aCello, -1}, {"Cello", "---"}},
        {"---", {-1, bFlute}, {"---", "Flute"}},
    };
    const std::vector<int> parts = m.Children(1, m.FindById(1, m.Level(1)[target].m_id));
    ASSERT_EQ(parts.size(), 3u);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(Sources(m.Level(2)[parts[i]]), expected[i].sources) << expected[i].part;
        EXPECT_EQ(Names(m.Level(2)[parts[i]]), expected[i].names) << expected[i].part;
    }
    // Voices matched by colour; every voice has one source per segment.
    const std::vector<int> violinVoices = m.Children(2, parts[0]);
    ASSERT_EQ(violinVoices.size(), 2u);
    // A's Violin has voices 1 and 2, B's only voice 1. The first therefore has material in both
    // segments and the second is padded with -1.
    EXPECT_EQ(m.Level(3)[violinVoices[0]].SourceCount(), 2);
    EXPECT_GE(m.Level(3)[violinVoices[0]].m_sources[1], 0);
    EXPECT_EQ(m.Level(3)[violinVoices[1]].m_sources[1], -1);
    for (int v : m.Children(2, parts[2])) {
        EXPECT_EQ(m.Level(3)[v].m_sources[0], -1) << "flute voice keeps its material in the second segment";
        EXPECT_GE(m.Level(3)[v].m_sources[1], 0);
    }
    // If one voice were left with a single source, its place would no longer tell the segment it
    // belongs to.
    for (const auto& v : m.Level(3))
        EXPECT_EQ(v.SourceCount(), 2);
}

TEST(ScrStrucModel, EachJoinCountsNameOccurrencesAfresh)
{
    CScrStrucModel m = Built({Doc("T", {Part("Target", {Staff("Violin", 1), Staff("Violin", 1)}),
                                        Part("One", {Staff("Violin", 1)}), Part("Two", {Staff("Violin", 1)})})});
    m.Arrange();
    const int16_t first = m.Level(2)[Named(m, 2, "Violin", 1)].m_id;
    const int16_t second = m.Level(2)[Named(m, 2, "Violin", 2)].m_id;
    // The first join's return value is used as the target of the second, because removing "One"
    // may shift the indices.
    int target = m.JoinScoreParts(Named(m, 1, "Target"), Named(m, 1, "One"));
    target = m.JoinScoreParts(target, Named(m, 1, "Two"));
    EXPECT_EQ(m.Count(2), 2);
    const auto& joined = m.Level(2)[m.FindById(2, first)];
    ASSERT_EQ(joined.SourceCount(), 3);
    EXPECT_GE(joined.m_sources[1], 0);
    EXPECT_GE(joined.m_sources[2], 0) << "the second join matched the first Violin again";
    // The second Violin never finds a partner: both joins start counting at the first occurrence,
    // so it is padded twice. A count carried over would have sent Two's Violin here.
    EXPECT_EQ(Sources(m.Level(2)[m.FindById(2, second)]), (std::vector<int>{second, -1, -1}));
}

TEST(ScrStrucModel, DeletingADocumentDeletesItsDescendantsOnly)
{
    CScrStrucModel m = Built(TwoScores());
    // The result counts all items removed: one document, one score part, two parts and three
    // voices, so 7.
    EXPECT_EQ(m.Delete(0, Named(m, 0, "A")), 1 + 1 + 2 + 3);
    EXPECT_EQ(m.Count(0), 1);
    EXPECT_EQ(m.Count(1), 1);
    EXPECT_EQ(m.Count(2), 2);
    EXPECT_EQ(m.Count(3), 3);
    // With "Strings" gone, "Band" moves from index 1 to 0.
    EXPECT_EQ(Named(m, 1, "Band"), 0);
    EXPECT_EQ(m.Validate(), 0);
}

TEST(ScrStrucModel, InsertPushesDownOnlyTheBlockBelowTheRow)
{
    struct Case {
        const char* what;
        std::vector<int> rows;      // rows of the existing items
        std::vector<int> sources;   // sources per item (rows it spans)
        int at;
        std::vector<int> after;     // rows of the existing items, then the new one
    };
    // In the first case row 1 is taken, so the items at 1 and 2 move down by one, and the free row
    // 3 stops the push before it reaches 4. In the last, the first item covers rows 0 and 1; moved
    // to 1 it covers row 2 as well and pushes the items at 2 and 3 on to 3 and 4.
    const Case cases[] = {
        {"block then gap", {0, 1, 2, 4, 5}, {1, 1, 1, 1, 1}, 1, {0, 2, 3, 4, 5, 1}},
        {"empty row", {0, 2}, {1, 1}, 1, {0, 2, 1}},
        {"below everything", {0, 1}, {1, 1}, 7, {0, 1, 7}},
        {"spanning item carries the next", {0, 2, 3}, {2, 1, 1}, 0, {1, 3, 4, 0}},
    };
    for (const auto& c : cases) {
        CScrStrucModel m;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            m.AddBuilt(2, -1, "x", 0);
            m.Level(2).back().m_row = static_cast<int16_t>(c.rows[i]);
            // An item takes as many rows as it has sources, so the length of this list is its
            // height. The ids in it do not matter here.
            m.Level(2).back().m_sources.resize(static_cast<size_t>(c.sources[i]), 0);
        }
        const int index = m.Insert(2, c.at);
        ASSERT_EQ(index, static_cast<int>(c.rows.size())) << c.what;
        EXPECT_EQ(Rows(m, 2), c.after) << c.what;
        // A new item is one segment without material and without a name.
        EXPECT_EQ(Sources(m.Level(2)[index]), std::vector<int>{-1}) << c.what;
        EXPECT_EQ(Names(m.Level(2)[index]), std::vector<std::string>{""}) << c.what;
    }
}

TEST(ScrStrucModel, InsertAndDuplicateRefuseBadPlacesAndExhaustedIds)
{
    CScrStrucModel m = Built(TwoScores());
    EXPECT_EQ(m.Insert(4, 0), -1);
    EXPECT_EQ(m.Insert(-1, 0), -1);
    // Rows run from 0 to 0x3FFF; the call below with the last of them succeeds.
    EXPECT_EQ(m.Insert(0, 0x4000), -1);
    EXPECT_EQ(m.Insert(0, -1), -1);
    EXPECT_GE(m.Insert(0, 0x3FFF), 0);
    EXPECT_EQ(m.Duplicate(1, 0, 0x4000), -1);
    EXPECT_EQ(m.Duplicate(4, 0, 0), -1);

    // The last id of a level is 32766; after it the level is full rather than wrapping onto live ids.
    m.SetNextId(1, 32766);
    const int last = m.Insert(1, 0);
    ASSERT_GE(last, 0);
    EXPECT_EQ(m.Level(1)[last].m_id, 32766);
    const int count = m.Count(1);
    EXPECT_EQ(m.Insert(1, 0), -1);
    EXPECT_EQ(m.Duplicate(1, 0, 1), -1);
    // The refused calls must leave nothing half made behind.
    EXPECT_EQ(m.Count(1), count);
    for (const auto& item : m.Level(1))
        EXPECT_GE(item.m_id, 0);
}

TEST(ScrStrucModel, ArrangeStacksChildrenAndCentresParents)
{
    // D0: S0 (P0: 2 voices, P1: 1 voice), S1 (P2: 1 voice); D1: S2 (P3: no voices).
    const std::vector<CScrStrucSourceDoc> docs = {
        Doc("D0", {Part("S0", {Staff("P0", 0x3), Staff("P1", 0x1)}), Part("S1", {Staff("P2", 0x1)})}),
        Doc("D1", {Part("S2", {Staff("P3", 0x0)})})};
    struct Case {
        int shown;
        std::vector<int> rows[4];
    };
    // Stacking starts at the last shown level, and a parent goes to the middle of its first and
    // last child, rounded down. With three levels the parts take rows 0 to 3, S0 gets (0 + 1) / 2
    // = 0, S1 gets 2, and D0 gets (0 + 2) / 2 = 1. With four, the voices take 0 to 3, and P3,
    // having none, takes the next free row, 4.
    const Case cases[] = {
        {3, {{1, 3}, {0, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}},
        {4, {{2, 4}, {1, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 3}}},
    };
    for (const auto& c : cases) {
        CScrStrucModel m = Built(docs);
        m.SetShownLevels(c.shown);
        m.Arrange();
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(Rows(m, l), c.rows[l]) << c.shown << " levels, level " << l;
    }
}

TEST(ScrStrucModel, ArrangeGivesJoinedItemsOneRowPerNameAndPutsOrphansLast)
{
    CScrStrucModel m = Built(TwoScores());
    m.JoinScoreParts(Named(m, 1, "Strings"), Named(m, 1, "Band"));
    // No score part has this id, so the Cello becomes an orphan. As a child it would have stood at
    // row 2, between the Violin and the Flute.
    m.Level(2)[Named(m, 2, "Cello")].m_parent = 999;
    m.Arrange();
    // Violin (2 rows), the Flute copy (2 rows), then the orphaned Cello.
    EXPECT_EQ(m.Level(2)[Named(m, 2, "Violin")].m_row, 0);
    EXPECT_EQ(m.Level(2)[Named(m, 2, "---")].m_row, 2);
    EXPECT_EQ(m.Level(2)[Named(m, 2, "Cello")].m_row, 4);
}

TEST(ScrStrucModel, ChecksReportTheFirstFaultAndSelectTheItem)
{
    struct Case {
        const char* what;
        // Damages the model in one way and reports the position of the item the check should pick.
        // These are plain function pointers, so the lambdas cannot capture anything.
        void (*spoil)(CScrStrucModel&, CScrStrucPos&);
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"voice without parent",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {3, 1};
             m.Level(3)[1].m_parent = 999;
         },
         1, "This item has no parent.\nEvery ScorePart, Part & Voice should have a parent."},
        {"orphan before childless document",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             // The new document has no child, which is a fault with code 2. The orphan on the
             // deeper level still wins, so parents are checked on all levels before children are.
             m.Insert(0, 0);
             p = {2, 0};
             m.Level(2)[0].m_parent = -1;
         },
         1, "This item has no parent.\nEvery ScorePart, Part & Voice should have a parent."},
        {"document without score part",
         [](CScrStrucModel& m, CScrStrucPos& p) { p = {0, m.Insert(0, 9)}; }, 2,
         "This item has no child.\nEvery QSN Document & ScorePart should have a child."},
        {"score part without parts",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {1, m.Insert(1, 9)};
             // Without this parent the item would be reported as an orphan with code 1 instead.
             m.Level(1)[p.index].m_parent = m.Level(0)[0].m_id;
         },
         2, "This item has no child.\nEvery QSN Document & ScorePart should have a child."},
        {"33 score parts",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {0, 0};
             // With the original this makes 33, one above the limit of 32.
             for (int i = 0; i < 32; ++i)
                 m.Duplicate(1, 0, 0);
         },
         3, "This item has too much child.\nQSN Document should not exceed 32 children."},
        {"101 parts",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {1, 0};
             while (m.Children(1, 0).size() < 101)
                 m.Duplicate(2, 0, 0);
         },
         4, "This item has too much child.\nQSN ScorePart should not exceed 100 children."},
        {"5 voices",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {2, 0};
             // The Violin already has two voices, so three copies make five.
             for (int i = 0; i < 3; ++i)
                 m.Duplicate(3, 0, 0);
         },
         5, "This item has too much child.\nQSN Part should not exceed 4 children."},
        {"voice of Cello under Violin",
         [](CScrStrucModel& m, CScrStrucPos& p) {
             p = {2, 0};
             // Index 2 is the Cello's voice, after the two of the Violin. The Cello is left
             // without voices, which is no fault by itself, so Validate passes and the mixing
             // check has to find this.
             m.Level(3)[2].m_parent = m.Level(2)[0].m_id;
         },
         6, "This part contains voices from different parts.\nMixing of voices from different parts is impossible."},
    };
    for (const auto& c : cases) {
        CScrStrucModel start = Built(TwoScores());
        CScrStrucModel m;
        m.CopyFrom(start);
        // Selected beforehand to show that a failing check clears the old selection: afterwards
        // exactly one item, the faulty one, is selected.
        m.Level(0)[1].SetSelected(true);
        CScrStrucPos expected;
        c.spoil(m, expected);
        const int16_t expectedId = m.Item(expected).m_id;
        int code = m.Validate();
        // The mixing check needs the model as it was before the edits, to tell which part a voice
        // came from, so it takes `start` and runs only once the structure is sound.
        if (code == 0)
            code = m.CheckVoiceMixing(start);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(std::string(CScrStrucModel::MessageText(code).GetString()), c.text) << c.what;
        EXPECT_EQ(m.CountSelected(), 1) << c.what;
        const CScrStrucPos selected = m.FirstSelected();
        EXPECT_EQ(selected.level, expected.level) << c.what;
        EXPECT_EQ(m.Item(selected).m_id, expectedId) << c.what;
    }
    CScrStrucModel clean = Built(TwoScores());
    EXPECT_EQ(clean.Validate(), 0);
    EXPECT_EQ(clean.CheckVoiceMixing(clean), 0);
    EXPECT_EQ(CScrStrucModel::MessageId(0), 0u);
}

TEST(ScrStrucModel, VoicesOfOnePartMayComeFromDifferentPartsInDifferentSegments)
{
    CScrStrucModel start = Built(TwoScores());
    CScrStrucModel m;
    m.CopyFrom(start);
    m.JoinScoreParts(Named(m, 1, "Strings"), Named(m, 1, "Band"));
    // The Violin now holds voices of A's Violin in the first segment and of B's in the second.
    // Sources are compared within a segment, so this is allowed.
    EXPECT_EQ(m.CheckVoiceMixing(start), 0);
    // Within one segment two source parts are refused.
    const int violin = Named(m, 2, "Violin");
    const int cello = Named(m, 2, "Cello");
    // The Cello's voice has its material in the first segment, where the Violin's own voices come
    // from another part.
    m.Level(3)[m.Children(2, cello)[0]].m_parent = m.Level(2)[violin].m_id;
    EXPECT_EQ(m.CheckVoiceMixing(start), 6);
}

TEST(ScrStrucModel, MoveSelectedSwapsWithTheItemsItLandsOn)
{
    struct Case {
        const char* what;
        std::vector<int> selected;   // indices of the five items at rows 0-4
        int n;
        std::vector<int> rows;
    };
    // The items passed over close up behind the moved ones: item 1 going down two lands on row 3,
    // and those at 2 and 3 move up to 1 and 2. Moving up is limited by the topmost selected item,
    // so with item 0 selected nothing moves at all, while item 2 asked to go up 5 goes up 2.
    const Case cases[] = {
        {"one down two", {1}, 2, {0, 3, 1, 2, 4}},
        {"two adjacent down", {1, 2}, 1, {0, 2, 3, 1, 4}},
        {"spread up", {1, 3}, -1, {1, 0, 3, 2, 4}},
        {"stops at the top", {0, 2}, -3, {0, 1, 2, 3, 4}},
        {"up to the top", {2}, -5, {1, 2, 0, 3, 4}},
    };
    for (const auto& c : cases) {
        CScrStrucModel m;
        for (int i = 0; i < 5; ++i) {
            m.AddBuilt(1, -1, "x", 0);
            m.Level(1).back().m_row = static_cast<int16_t>(i);
        }
        for (int s : c.selected)
            m.Level(1)[s].SetSelected(true);
        m.MoveSelected(1, c.n);
        EXPECT_EQ(Rows(m, 1), c.rows) << c.what;
    }
}

TEST(ScrStrucModel, SelectionWalksInLevelAndIndexOrder)
{
    CScrStrucModel m = Built(TwoScores());
    m.Arrange();
    m.SelectRange({2, 0}, {2, 3});
    EXPECT_EQ(m.CountSelected(), 4);
    // -1 is no level, so the whole selection is cleared.
    m.DeselectOthers(-1);
    m.SelectRange({2, 1}, {2, 2});
    m.SelectRange({0, 1}, {0, 1});
    m.SelectRange({3, 0}, {1, 0});  // different levels: only the first
    std::vector<CScrStrucPos> walk;
    for (CScrStrucPos p = m.FirstSelected(); p.IsValid(); p = m.NextSelected(p))
        walk.push_back(p);
    EXPECT_EQ(walk, (std::vector<CScrStrucPos>{{0, 1}, {2, 1}, {2, 2}, {3, 0}}));
    // Keeps what is selected on level 2, the two parts, and drops the document and the voice.
    m.DeselectOthers(2);
    EXPECT_EQ(m.CountSelected(), 2);
    EXPECT_EQ(m.ItemAtRow(2, 1, false), 1);
    // The four parts stand on rows 0 to 3, so row 9 has none.
    EXPECT_EQ(m.ItemAtRow(2, 9, true), -1);
}

} // namespace
