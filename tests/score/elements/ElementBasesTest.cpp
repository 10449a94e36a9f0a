// Element bases: the kind order of tags, element time, drags, placed-symbol records, moving to
// another element's position, deletion and the controller-event membership.
#include "score/elements/ControlChange.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/SimpleMeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/QsnFactory.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Puts small test elements into bars whose coordinates map one to one to positions and checks what
// the element base classes make of them. CTestElement answers position queries from values the
// test sets, and CTestSymbol derives its width from its kind, so results trace back to known
// inputs. OneBar and ThreeBars supply the measures that own the elements; the tests keep borrowed
// pointers. Edits receive a null transaction and take effect at once, so their results are read
// straight after the call. Record tests write the bytes by hand and set the stream version before
// reading, because the version decides the layout.
constexpr DWORD TagOf(const char* s)
{
    // The first character lands in the highest byte, so "vert" becomes 0x76657274. The BYTE casts
    // keep a character with its high bit set from sign-extending over its neighbours. Exactly four
    // characters are read, which is why the string of four zeros is a legal argument.
    return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | DWORD(BYTE(s[3]));
}

// An element whose allowed positions the test chooses: every position when `allowed` is empty,
// else only those listed, with `proposal` offered for the others. A 'vert' element answers the
// start time the test gives it.
class CTestElement : public CMeasureChunk {
public:
    // The starting position is set directly, before the test fills `allowed`, so an element can
    // start where its own rule would later refuse it.
    CTestElement(DWORD tag, DWORD id, int position) : CMeasureChunk(tag, id) { SetPosition(position); }
    UINT GetToolId() const override { return 0; }
    // Elements tagged 'vert' are the fixed points between which other elements interpolate. Other
    // tags fall through to the base class, which is the code under test.
    int GetTime() const override { return GetTag() == TAG_VERT ? startTime : CMeasureChunk::GetTime(); }
    // Writes `out` in both outcomes: the asked position when accepted, the proposal when refused.
    // The proposal is not checked against `allowed`, so a test may offer a position this element
    // would itself refuse.
    bool CanPlaceAt(int position, int& out) const override
    {
        if (allowed.empty() || allowed.count(position)) {
            out = position;
            return true;
        }
        out = proposal;
        return false;
    }

    int startTime = 0;
    std::set<int> allowed;
    int proposal = 0;
};

class CTestSymbol : public CSimpleMeasureChunk {
public:
    CTestSymbol(DWORD id, DWORD placement) : CSimpleMeasureChunk(MakeTag("brth"), id, placement) {}
    UINT GetToolId() const override { return 0; }
    // Ties the width to the kind so that a test can tell whether the width was refreshed: kind 9
    // must give 10.
    void UpdateWidth() override { SetWidth(GetKind() + 1); }
};

// Content starts at x = 1000 and is 32768 units wide, so a position is x - 1000.
constexpr int kLeft = 1000;
// The width is 1000 + 32768 = 33768; a left inset of 1000 and a right inset of 0 leave 32768 units
// of content.
void ShapeBar(CSystem& bar)
{
    bar.SetWidth(kLeft + 0x8000);
    bar.SetInsets(kLeft, 0);
}

// The bar is declared before the measure that is attached to it, so the measure is destroyed
// first, while its bar still exists.
struct OneBar {
    CSystem bar{100};
    CMeasure measure{1000};
    OneBar()
    {
        ShapeBar(bar);
        measure.SetSystem(&bar, true);
    }
    // The measure takes ownership and the caller gets a borrowed pointer. Ids count up from 2000
    // with the number of chunks, so they stay distinct as long as nothing is removed in between.
    // `startTime` matters only for TAG_VERT.
    CTestElement* Add(DWORD tag, int position, int startTime = 0)
    {
        auto e = std::make_unique<CTestElement>(tag, 2000 + static_cast<DWORD>(measure.GetChunkCount()), position);
        e->startTime = startTime;
        return static_cast<CTestElement*>(measure.AddChunk(std::move(e)));
    }
};

// The ranks run from 0 to 78 without 38 to 41, which makes 75; 'stem' shares its rank with 'tstm',
// and 'note' with 'tnot', which makes 77 entries. That count is the rank of an unknown tag, and it
// equals the rank of 'pdv~'.
TEST(KindOrder, WholeTableAndUnknownTags)
{
    struct Case {
        const char* tag;
        int rank;
    };
    const Case table[] = {
        {"scor", 0},  {"part", 1},  {"staf", 2},  {"syst", 3},  {"brln", 4},  {"meas", 5},  {"vert", 6},  {"stem", 7},
        {"tstm", 7},  {"rest", 8},  {"note", 9},  {"tnot", 9},  {"clef", 10}, {"bea~", 11}, {"bea-", 12}, {"temp", 13},
        {"dyns", 14}, {"pedl", 15}, {"brth", 16}, {"fing", 17}, {"slu~", 18}, {"slu-", 19}, {"slu[", 20}, {"slu]", 21},
        {"tie~", 22}, {"tie-", 23}, {"gli~", 24}, {"gli-", 25}, {"dyn~", 26}, {"dyn-", 27}, {"dyn[", 28}, {"dyn]", 29},
        {"cre~", 30}, {"cre-", 31}, {"cre[", 32}, {"cre]", 33}, {"acc~", 34}, {"acc-", 35}, {"acc[", 36}, {"acc]", 37},
        {"al8~", 42}, {"al8-", 43}, {"al8[", 44}, {"al8]", 45}, {"tri~", 46}, {"tri-", 47}, {"tri[", 48}, {"tri]", 49},
        {"tup~", 50}, {"tup-", 51}, {"tup[", 52}, {"tup]", 53}, {"ped~", 54}, {"ped-", 55}, {"ped^", 56}, {"oss~", 57},
        {"oss-", 58}, {"oss[", 59}, {"oss]", 60}, {"guch", 61}, {"tmsg", 62}, {"kysg", 63}, {"repe", 64}, {"arpg", 65},
        {"text", 66}, {"chpr", 67}, {"kepr", 68}, {"ctrl", 69}, {"bend", 70}, {"meta", 71}, {"sysx", 72}, {"expr", 73},
        {"tre-", 74}, {"tre~", 75}, {"pchg", 76}, {"pdv~", 77}, {"lpv~", 78},
        // Not in the table: the number of entries.
        {"vis~", 77}, {"temk", 77}, {"STEM", 77}, {"\0\0\0\0", 77},
    };
    for (const Case& c : table) EXPECT_EQ(KindOrderOfTag(TagOf(c.tag)), c.rank) << c.tag;

    // An unknown tag ties with 'pdv~' (input order kept) and comes before 'lpv~'.
    CScoreObjectOwners list;
    // Ids are taken from the list size before insertion, so they record the input order: 'lpv~' is
    // 1, 'vis~' 2, 'pdv~' 3, 'temk' 4 and 'note' 5.
    for (const char* tag : {"lpv~", "vis~", "pdv~", "temk", "note"})
        list.push_back(std::make_unique<CScoreObject>(TagOf(tag), static_cast<DWORD>(list.size() + 1)));
    SortByKindOrder(list);
    std::vector<DWORD> ids;
    for (const auto& o : list) ids.push_back(o->GetId());
    // 'note' has rank 9 and leads. Ids 2, 3 and 4 tie at 77 and must keep their input order, which
    // takes a stable sort. 'lpv~' with 78 ends the list.
    EXPECT_EQ(ids, (std::vector<DWORD>{5, 2, 3, 4, 1}));
}

TEST(ElementTime, InterpolatesBetweenVerticalEvents)
{
    struct Event {
        int position;
        int time;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        int numerator;   // 0: the bar has no time signature
        int denominator;
        int position;
        int time;
    };
    // A 4/4 bar lasts 172032, and so does a bar without a signature; 3/4 gives three quarters of
    // that, 129024. After the last event the content end is the second fixed point: 0x5000 is
    // halfway from 0x2000 to 0x8000, so 43008 + (172032 - 43008) / 2 = 107520. Before the first
    // event the start of the content counts as time 0: 0x1000 is a quarter of 0x4000, so 43008 / 4
    // = 10752.
    const Case cases[] = {
        {"empty 4/4 bar, content end", {}, 4, 4, 0x8000, 172032},
        {"no signature, middle", {}, 0, 0, 0x4000, 86016},
        {"empty 3/4 bar, content end", {}, 3, 4, 0x8000, 129024},
        {"between two events", {{0x2000, 43008}, {0x6000, 129024}}, 4, 4, 0x4000, 86016},
        {"after the last event", {{0x2000, 43008}}, 4, 4, 0x5000, 107520},
        {"before the first event", {{0x4000, 43008}}, 4, 4, 0x1000, 10752},
        {"before the content takes position 0's time", {}, 4, 4, -500, 0},
        {"before the content, events after", {{0x2000, 43008}}, 4, 4, -0x2000, 0},
    };
    for (const Case& c : cases) {
        OneBar t;
        std::unique_ptr<CTimeSignatureChunk> signature;
        if (c.numerator) {
            signature = std::make_unique<CTimeSignatureChunk>(50);
            signature->SetFraction(c.numerator, c.denominator, false);
            // The local pointer owns the signature and the bar is merely linked to it, so the link
            // is undone at the end of the round while both still exist.
            signature->AddSystem(&t.bar, false);
        }
        for (const Event& e : c.events) t.Add(TAG_VERT, e.position, e.time);
        const CTestElement* element = t.Add(TAG_META, c.position);
        EXPECT_EQ(element->GetTime(), c.time) << c.name;
        if (signature) signature->RemoveSystem(&t.bar, false);
    }
}

TEST(ElementTime, RealVerticalEventsGiveTheirStartTimes)
{
    // An element between two events takes its time from their start times.
    OneBar t;
    // The same positions and times as in the "between two events" case, now on real events. 0x4000
    // is halfway, so 43008 + (129024 - 43008) / 2 = 86016 must come out again.
    for (auto [id, position, time] : {std::tuple{3000u, 0x2000, 43008}, std::tuple{3001u, 0x6000, 129024}}) {
        auto event = std::make_unique<CVerticalEventChunk>(id);
        event->SetPosition(position);
        event->SetStartTime(time);
        t.measure.AddChunk(std::move(event));
    }
    EXPECT_EQ(t.Add(TAG_META, 0x4000)->GetTime(), 86016);
}

TEST(ElementDrag, HorizontalDragStaysInsideTheContent)
{
    struct Case {
        int x;
        int position;
    };
    // Both ends of the content are reachable and anything outside is clamped to them. INT_MIN
    // minus the left edge does not fit an int, so the last case also checks that the extreme ends
    // at 0 instead of wrapping to the right end.
    const Case cases[] = {
        {kLeft + 0x4000, 0x4000}, {kLeft + 0x7FFF, 0x7FFF}, {kLeft + 0x8000, 0x8000},
        {kLeft + 0x8000 + 5000, 0x8000}, {kLeft - 1, 0}, {0, 0}, {INT_MAX, 0x8000}, {INT_MIN, 0},
    };
    CDragDescriptor drag;
    drag.kind = CDragDescriptor::KIND_HORIZONTAL;
    for (const Case& c : cases) {
        OneBar t;
        // The start position 100 is not an expected result of any case, so a drag that did nothing
        // would fail.
        CTestElement* e = t.Add(TAG_META, 100);
        e->Drag(drag, c.x, 0, nullptr);
        EXPECT_EQ(e->GetPosition(), c.position) << c.x;
    }
    // A refused position gives way to the element's proposal.
    OneBar t;
    CTestElement* e = t.Add(TAG_META, 100);
    // 0x7000 is refused and 0x6000 is taken as offered, although `allowed` does not list it.
    e->allowed = {100};
    e->proposal = 0x6000;
    e->Drag(drag, kLeft + 0x7000, 0, nullptr);
    EXPECT_EQ(e->GetPosition(), 0x6000);
    // A bar without content width leaves the element where it is.
    t.bar.SetInsets(0, kLeft + 0x8000);
    // With an empty set the element accepts any position, so staying at 0x6000 can come only from
    // the bar, whose insets now use up its whole width.
    e->allowed.clear();
    e->Drag(drag, kLeft + 0x100, 0, nullptr);
    EXPECT_EQ(e->GetPosition(), 0x6000);
}

TEST(ElementDrag, MeasureDragSetsTheFirstMeasuresVerticalPosition)
{
    OneBar t;
    CMeasure other(1001);
    CTestElement* e = t.Add(TAG_META, 100);
    CDragDescriptor drag;
    drag.kind = CDragDescriptor::KIND_MEASURE;
    // The element's own measure comes second on purpose: the vertical position must go to the
    // first measure of the list, not to the one that holds the element.
    drag.measures = {&other, &t.measure};
    e->Drag(drag, kLeft, 0x8001234, nullptr);
    EXPECT_EQ(other.GetParam(CMeasure::PARAM_VERTICAL_POSITION), 0x8001234);
    EXPECT_EQ(t.measure.GetParam(CMeasure::PARAM_VERTICAL_POSITION), CMeasure::kDefaultVerticalPosition);
    EXPECT_EQ(e->GetPosition(), 100);
    drag.measures.clear();   // nothing to change
    // No check follows; an empty list must simply not be dereferenced.
    e->Drag(drag, kLeft, 5, nullptr);
}

// Three bars of one staff, each with one measure.
struct ThreeBars {
    CSystemManager grid;
    CMeasure* m[3] = {};
    ThreeBars()
    {
        // One staff and three bars are prepared before the loop fills the slots. The grid then
        // owns the systems and their measures, and `m` merely borrows them.
        grid.Prepare(nullptr, 1, 3);
        for (int j = 0; j < 3; ++j) {
            grid.PlaceSystem(j, std::make_unique<CSystem>(100 + static_cast<DWORD>(j)));
            ShapeBar(*grid.GetSystem(j));
            m[j] = grid.GetSystem(j)->SetMeasure(0, std::make_unique<CMeasure>(1000 + static_cast<DWORD>(j)));
        }
    }
};

TEST(ElementDrag, SymbolDragMovesBetweenTheMeasuresOfTheDrag)
{
    struct Case {
        const char* name;
        int from;                  // measure of the symbol
        std::vector<int> list;     // measures of the drag
        int d;                     // dragged position relative to the symbol's measure
        int to;
        int position;
    };
    // Crossing an edge shifts the position by one content width: -0x1000 becomes 0x7000 in the
    // previous measure, 0x8100 becomes 0x100 in the next. One measure is the limit, so 0x10000
    // ends at 0x8000 of the next one. If the neighbour exists but is not part of the drag, the
    // symbol stays and keeps the position outside the content; without any neighbour it is clamped
    // to 0 or 0x8000.
    const Case cases[] = {
        {"inside", 1, {0, 1, 2}, 0x3000, 1, 0x3000},
        {"left into the previous measure", 1, {0, 1, 2}, -0x1000, 0, 0x7000},
        {"left of the first measure of the drag", 1, {1, 2}, -0x1000, 1, -0x1000},
        {"left without a previous measure", 0, {1, 2}, -0x1000, 0, 0},
        {"right into the next measure", 1, {0, 1, 2}, 0x8000 + 0x100, 2, 0x100},
        {"right by two measures", 1, {0, 1, 2}, 0x10000, 2, 0x8000},
        {"right of the last measure of the drag", 1, {0, 1}, 0x9000, 1, 0x9000},
        {"right without a next measure", 2, {0, 1}, 0x9000, 2, 0x8000},
    };
    for (const Case& c : cases) {
        ThreeBars t;
        auto* symbol = static_cast<CTestSymbol*>(t.m[c.from]->AddChunk(std::make_unique<CTestSymbol>(7, 0x08000100)));
        CDragDescriptor drag;
        drag.kind = CDragDescriptor::KIND_SYMBOL;
        for (int j : c.list) drag.measures.push_back(t.m[j]);
        // The vertical argument is a complete placement word that replaces the old one, so the
        // staff bits change from 0x08000000 to 0x01000000 together with the offset.
        symbol->Drag(drag, kLeft + c.d, 0x01000400, nullptr);
        EXPECT_EQ(symbol->GetMeasure(), t.m[c.to]) << c.name;
        // The measures start empty, so index 0 must hold the very same object: the symbol is
        // handed over, not copied.
        EXPECT_EQ(t.m[c.to]->GetChunk(0), symbol) << c.name;
        EXPECT_EQ(symbol->GetPosition(), c.position) << c.name;
        EXPECT_EQ(symbol->GetVerticalPlacement(), 0x01000400u) << c.name;
        if (c.to != c.from) {
            EXPECT_EQ(t.m[c.from]->GetChunkCount(), 0) << c.name;
        }
    }
}

TEST(SimpleSymbol, PlacementWordAndHiddenFlagOfTheRecord)
{
    struct Case {
        WORD version;
        DWORD word;
        bool hidden;
        DWORD read;
        bool readHidden;
    };
    // A word without staff bits gets 0x08000000 added, while a word that has one is kept as it is.
    // 0x40001234 shows the difference: its high bit is not part of the mask, so it becomes
    // 0x48001234.
    const Case cases[] = {
        {585, 0x00001234, false, 0x08001234, false},   // no staff bits: own staff
        {585, 0x01000500, true, 0x01000500, true},     // next staff stays
        {585, 0x20FFFF00, false, 0x20FFFF00, false},   // previous staff stays
        {585, 0x02000010, false, 0x02000010, false},   // another bit of the staff mask
        {585, 0x40001234, false, 0x48001234, false},   // a bit outside the mask is no staff bit
        {582, 0x08000100, true, 0x08000100, true},
        {581, 0x00000100, true, 0x08000100, false},    // no hidden byte before 582
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        w.Write(1000, 4);
        // Read back as a signed number this is -256, so the position must survive as negative.
        w.Write(0xFFFFFF00, 4);   // before the content
        w.Write(c.word, 4);
        if (c.version >= 582) w.Write(c.hidden ? 1 : 0, 1);
        w.Write(9, 2);
        CQsnReadStream r(w, nullptr);
        // Has to come before Read, which decides by the version whether a hidden byte stands
        // between the placement word and the kind.
        r.SetVersion(c.version);
        CTestSymbol symbol(7, 0);
        symbol.Read(r);
        EXPECT_FALSE(r.IsOverrun());
        // The overrun check catches a reader that takes too much, this one a reader that takes too
        // little.
        EXPECT_EQ(r.GetPosition(), w.GetLength()) << c.version;
        EXPECT_EQ(symbol.GetVerticalPlacement(), c.read) << std::hex << c.word;
        EXPECT_EQ(symbol.IsHidden(), c.readHidden) << c.version;
        // The record holds a measure's id, not a link; the symbol keeps it as pending because it
        // is not in a measure yet.
        EXPECT_EQ(symbol.GetPendingMeasureId(), 1000u);
        EXPECT_EQ(symbol.GetPosition(), -256);
        EXPECT_EQ(symbol.GetKind(), 9);
        symbol.AfterLoad();
        EXPECT_EQ(symbol.GetWidth(), 10);
    }
}

TEST(SimpleSymbol, TruncatedRecordsOverrun)
{
    // Every cut of the 15-byte body (version 585) and of the 14-byte one (581) is caught.
    for (WORD version : {WORD(585), WORD(581)}) {
        const size_t full = version >= 582 ? 15 : 14;
        // Stops short of the full length, since a complete body must not overrun. Filling byte by
        // byte lets a cut fall inside a field as well as between two: 4 + 4 + 4 + 1 + 2 bytes,
        // without the single byte in version 581.
        for (size_t cut = 0; cut < full; ++cut) {
            CQsnWriteStream w;
            for (size_t i = 0; i < cut; ++i) w.Write(0xFF, 1);
            CQsnReadStream r(w, nullptr);
            r.SetVersion(version);
            CTestSymbol symbol(7, 0);
            symbol.Read(r);
            EXPECT_TRUE(r.IsOverrun()) << version << " " << cut;
        }
    }
}

TEST(SimpleSymbol, RecordRoundTrip)
{
    OneBar t;
    auto* symbol = static_cast<CTestSymbol*>(t.measure.AddChunk(std::make_unique<CTestSymbol>(7, 0x20000300)));
    // Beyond the content end of 0x8000: writing and reading must not clamp it.
    symbol->SetPosition(0x9000);
    symbol->SetKind(0xFFFE);
    symbol->SetHidden(true);
    CQsnWriteStream w;
    symbol->Write(w, false);
    // Ten bytes of header (tag 4, size 2, id 4) and the 15-byte body. The size word read below is
    // 25, so it counts the header too.
    ASSERT_EQ(w.GetLength(), 10u + 15u);
    CQsnReadStream r(w, nullptr);
    r.SetVersion(585);
    EXPECT_EQ(r.ReadDword(), MakeTag("brth"));
    EXPECT_EQ(r.ReadWord(), 25);
    EXPECT_EQ(r.ReadDword(), 7u);
    // The header has been consumed by hand above, because Read expects the stream at the body.
    CTestSymbol copy(7, 0);
    copy.Read(r);
    EXPECT_FALSE(r.IsOverrun());
    EXPECT_EQ(copy.GetPendingMeasureId(), 1000u);
    EXPECT_EQ(copy.GetPosition(), 0x9000);
    EXPECT_EQ(copy.GetVerticalPlacement(), 0x20000300u);
    EXPECT_TRUE(copy.IsHidden());
    EXPECT_EQ(copy.GetKind(), 0xFFFE);
}

TEST(ElementMove, MoveToPositionOfAnotherElement)
{
    struct Case {
        const char* name;
        std::set<int> thisAllows;
        int thisProposal;
        std::set<int> otherAllows;
        int otherProposal;
        bool moved;
        int thisAt;
        int otherAt;
    };
    // `this` is asked for 5000 first. In the third case it refuses and offers 4000, the other
    // refuses that and offers 3000, and `this` accepts, so both land on 3000. In the last case the
    // other offers 3500, which `this` does not allow, so neither moves.
    const Case cases[] = {
        {"this takes the other's position", {}, 0, {}, 0, true, 5000, 5000},
        {"both take this element's proposal", {3000}, 4000, {}, 0, true, 4000, 4000},
        {"both take the other's proposal", {3000}, 4000, {5000}, 3000, true, 3000, 3000},
        {"no position suits both", {3000}, 4000, {5000}, 3500, false, 100, 5000},
    };
    for (const Case& c : cases) {
        OneBar t;
        CTestElement* self = t.Add(TAG_META, 100);
        CTestElement* other = t.Add(TAG_META, 5000);
        self->allowed = c.thisAllows;
        self->proposal = c.thisProposal;
        other->allowed = c.otherAllows;
        other->proposal = c.otherProposal;
        EXPECT_EQ(self->MoveToPositionOf(nullptr, other), c.moved) << c.name;
        EXPECT_EQ(self->GetPosition(), c.thisAt) << c.name;
        EXPECT_EQ(other->GetPosition(), c.otherAt) << c.name;
    }
    OneBar t;
    EXPECT_FALSE(t.Add(TAG_META, 100)->MoveToPositionOf(nullptr, nullptr));
}

TEST(ElementEdit, DirectDeleteVisibilityAndMeasureChange)
{
    ThreeBars t;
    CMeasureChunk* e = t.m[0]->AddChunk(std::make_unique<CTestElement>(TAG_META, 5, 0x1000));
    e->ChangeHidden(nullptr, true);
    EXPECT_TRUE(e->IsHidden());
    e->ChangeMeasureAndPosition(nullptr, t.m[1], 0x2000);
    EXPECT_EQ(t.m[0]->GetChunkCount(), 0);
    // The pointer stays valid across the move because ownership passes from one measure to the
    // other.
    ASSERT_EQ(t.m[1]->GetChunk(0), e);
    EXPECT_EQ(e->GetMeasure(), t.m[1]);
    EXPECT_EQ(e->GetPosition(), 0x2000);
    // `e` dangles after this call, so the check that follows looks at the measure alone.
    EXPECT_TRUE(e->Delete(nullptr));   // the measure destroys it
    EXPECT_EQ(t.m[1]->GetChunkCount(), 0);

    CTestElement detached(TAG_META, 6, 0);
    // There is no measure to take the element out of, so deletion reports failure; the object
    // lives on the stack and must not be destroyed by it.
    EXPECT_FALSE(detached.Delete(nullptr));
    detached.ChangeMeasure(nullptr, t.m[2]);   // nobody here owns it: it stays detached
    EXPECT_EQ(detached.GetMeasure(), nullptr);
    EXPECT_EQ(t.m[2]->GetChunkCount(), 0);
}

TEST(ElementKinds, VisitingChunksOfSpans)
{
    for (const char* tag : {"tri~", "tre~", "ped~", "slu~", "oss~", "gli~", "dyn~", "acc~", "cre~"})
        EXPECT_TRUE(CTestElement(TagOf(tag), 1, 0).IsVisitingLongChunk()) << tag;
    // Several of these end in '~' as well, so the test cannot go by the last character alone.
    for (const char* tag : {"tie~", "bea~", "tup~", "al8~", "vis~", "slu[", "pdv~"})
        EXPECT_FALSE(CTestElement(TagOf(tag), 1, 0).IsVisitingLongChunk()) << tag;
}

class CTestControlEvent : public IControlChangeEvent {
public:
    void SetOwnerChunk(IControlChange* o, int i) override
    {
        owner = o;
        index = i;
    }
    IControlChange* owner = nullptr;
    // Neither a real index nor the -1 of a removed event, so it shows whether the event was ever
    // told anything.
    int index = -7;
};

// The answers are constants; what is tested is the event list kept by the base class.
class CTestControlElement : public IControlChange {
public:
    int GetControlCount() const override { return 1; }
    int GetControlVoice(int) const override { return 0; }
    int GetControlNumber(int) const override { return 64; }
    int GetControlValue(int) const override { return 127; }
    void ChangeControlValue(COperationTransaction*, int, int) override {}
    int GetControlTime(int) const override { return 0; }
    void FollowEventMove(COperationTransaction*, CMidiMeasure*, int, int) override {}
};

TEST(ControlChange, EventMembership)
{
    // Declared outside the inner block so that the events outlive the element and can show what
    // its destructor told them.
    CTestControlEvent a;
    CTestControlEvent b;
    {
        CTestControlElement element;
        element.AddEvent(&a, 0);
        element.AddEvent(&b, 1);
        element.AddEvent(&a, 2);   // listed once, told the new index
        EXPECT_EQ(element.GetEventCount(), 2);
        EXPECT_EQ(a.owner, &element);
        EXPECT_EQ(a.index, 2);
        element.RemoveEvent(&b);
        EXPECT_EQ(element.GetEventCount(), 1);
        EXPECT_EQ(b.owner, nullptr);
        EXPECT_EQ(b.index, -1);
        // A marker value: the second removal must leave it alone, whereas a notification would set
        // it to -1.
        b.index = 9;
        element.RemoveEvent(&b);   // not listed: not told
        EXPECT_EQ(b.index, 9);
    }
    // The element went: its events have no owner.
    EXPECT_EQ(a.owner, nullptr);
    EXPECT_EQ(a.index, -1);
}

} // namespace
