// Arpeggios: the notes a piece covers, chains of pieces (play length, selection, links that never
// form a circle), dragging the ends, and the record with the links a file gives, damaged ones
// included.
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/QsnFactory.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A vertical event whose voice 0 is a stem with notes at the given position words.
std::unique_ptr<CVerticalEventChunk> EventWithNotes(DWORD id, const std::vector<int>& positions)
{
    auto event = std::make_unique<CVerticalEventChunk>(id);
    auto stem = std::make_unique<CStemChunk>(id + 1, 4, 0);
    // Ids run on from the event's own, so event 300 gets stem 301 and notes 310, 311 and so on.
    // Events made this way need ids far enough apart that these do not meet.
    DWORD noteId = id + 10;
    for (int p : positions) stem->AddNote(std::make_unique<CNoteChunk>(noteId++, p, ACC_NONE));
    int slot = 0;
    event->AddDurationChunk(std::move(stem), slot);
    return event;
}

// Keeps the order of the notes, so comparing with an expected list checks their order as well as
// which ones were chosen.
std::vector<int> Positions(const std::vector<CNoteChunk*>& notes)
{
    std::vector<int> p;
    for (const CNoteChunk* n : notes) p.push_back(n->GetPositionWord());
    return p;
}

TEST(Arpeggio, CoveredNotesWithOpenBoundsAlongTheChain)
{
    // Neighbouring notes lie two position words apart, and a larger word is a higher pitch.
    constexpr int C = 0x88000, E = 0x88002, G = 0x88004, B = 0x88006;
    struct Case {
        const char* name;
        int top;
        int bottom;
        bool above;
        bool below;
        std::vector<int> covered;
    };
    // A linked neighbour opens the bound on its side. The upper piece has top 0x88002 and bottom
    // 0x88004, but with a piece below it the bottom does not count, so it covers C and E. The
    // lower piece ignores its top likewise, and the middle one ignores both. Without neighbours
    // both bounds hold and are inclusive: G down to E gives E and G, while a top of C under a
    // bottom of B gives nothing.
    const Case cases[] = {
        {"new arpeggio: every note", CArpeggioChunk::kOpenTop, CArpeggioChunk::kOpenBottom, false, false, {C, E, G, B}},
        {"inner range", G, E, false, false, {E, G}},
        {"upper piece: below its top", E, G, false, true, {C, E}},
        {"lower piece: above its bottom", C, G, true, false, {G, B}},
        {"middle piece: all", C, B, true, true, {C, E, G, B}},
        {"empty range", C, B, false, false, {}},
    };
    for (const Case& c : cases) {
        // Declared before the pieces, so it is destroyed after them; they receive only its raw
        // address and the test keeps ownership.
        auto event = EventWithNotes(300, {C, E, G, B});
        CArpeggioChunk piece(1, 0), up(2, 0), down(3, 0);
        EXPECT_TRUE(piece.GetCoveredNotes().empty()) << c.name;   // no event yet
        piece.SetVerticalEvent(event.get());
        if (c.above) piece.SetPrevious(&up);
        if (c.below) piece.SetNext(&down);
        // A row with the open top and bottom 0 skips this call and so tests the range that the
        // constructor sets.
        if (c.top != CArpeggioChunk::kOpenTop || c.bottom != 0) piece.SetPitchRange(c.top, c.bottom);
        EXPECT_EQ(Positions(piece.GetCoveredNotes()), c.covered) << c.name;
    }
}

TEST(Arpeggio, ChainSharesPlayLengthAndSelectionAndNeverCloses)
{
    auto top = std::make_unique<CArpeggioChunk>(1, 0);
    auto middle = std::make_unique<CArpeggioChunk>(2, 0);
    auto bottom = std::make_unique<CArpeggioChunk>(3, 1);
    // One link is made from above and the other from below; either call must set both ends, which
    // the getters then confirm from each side.
    ASSERT_TRUE(top->SetNext(middle.get()));
    ASSERT_TRUE(bottom->SetPrevious(middle.get()));
    EXPECT_EQ(middle->GetPieceAbove(), top.get());
    EXPECT_EQ(middle->GetPieceBelow(), bottom.get());
    EXPECT_EQ(bottom->GetTopPiece(), top.get());
    EXPECT_EQ(top->GetBottomPiece(), bottom.get());
    EXPECT_EQ(middle->GetChain(), (std::vector<CArpeggioChunk*>{top.get(), middle.get(), bottom.get()}));

    // Starting from the middle shows that the change spreads both up and down the chain.
    middle->ChangePlayLength(nullptr, 96);
    for (const auto* p : {top.get(), middle.get(), bottom.get()}) EXPECT_EQ(p->GetPlayLength(), 96);
    // Selection starts at the lower end and deselection at the upper one, so each has to travel
    // the whole chain.
    bottom->Select();
    for (const auto* p : {top.get(), middle.get(), bottom.get()}) EXPECT_TRUE(p->IsSelected());
    top->Deselect();
    for (const auto* p : {top.get(), middle.get(), bottom.get()}) EXPECT_FALSE(p->IsSelected());

    // A link that would close a circle is refused and changes nothing.
    EXPECT_FALSE(bottom->SetNext(top.get()));
    // The same circle asked for from its other end; the next line tries the shortest circle, a
    // piece linked to itself.
    EXPECT_FALSE(top->SetPrevious(bottom.get()));
    EXPECT_FALSE(middle->SetNext(middle.get()));
    EXPECT_EQ(top->GetPieceAbove(), nullptr);
    EXPECT_EQ(bottom->GetPieceBelow(), nullptr);
    EXPECT_EQ(middle->GetChain().size(), 3u);

    // Relinking takes the piece out of its old place, both ways.
    CArpeggioChunk other(4, 0);
    // The bottom piece still hangs from the middle one here, so the new link must also clear the
    // middle piece's side of the old link.
    ASSERT_TRUE(other.SetNext(bottom.get()));
    EXPECT_EQ(middle->GetPieceBelow(), nullptr);
    EXPECT_EQ(bottom->GetPieceAbove(), &other);
    other.Disconnect(nullptr, top.get());   // not a neighbour: nothing
    EXPECT_EQ(other.GetPieceBelow(), bottom.get());
    other.Disconnect(nullptr, bottom.get());
    EXPECT_EQ(bottom->GetPieceAbove(), nullptr);

    // A piece that goes leaves its neighbours without a link to it.
    ASSERT_TRUE(middle->SetNext(bottom.get()));
    // The top piece is still linked to the middle one, so both neighbours lose a link. They are
    // not joined to each other: each is left with null on that side.
    middle.reset();
    EXPECT_EQ(top->GetPieceBelow(), nullptr);
    EXPECT_EQ(bottom->GetPieceAbove(), nullptr);
}

// The request always goes to the middle piece, and the flags say whether the events of the pieces
// above and below go along. Its own event moves in every case.
TEST(Arpeggio, LinkedEventsMoveAlongTheAskedDirections)
{
    struct Case {
        const char* name;
        bool upwards;
        bool downwards;
        std::vector<int> positions;   // of the events of the top, middle and bottom piece
    };
    const Case cases[] = {
        {"this piece only", false, false, {0x1000, 0x3000, 0x1000}},
        {"upwards", true, false, {0x3000, 0x3000, 0x1000}},
        {"downwards", false, true, {0x1000, 0x3000, 0x3000}},
        {"whole chain", true, true, {0x3000, 0x3000, 0x3000}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CVerticalEventChunk>> events;
        std::vector<std::unique_ptr<CArpeggioChunk>> pieces;
        for (DWORD i = 0; i < 3; ++i) {
            // Each piece has an event of its own, so the final positions show exactly which pieces
            // were reached.
            events.push_back(std::make_unique<CVerticalEventChunk>(300 + i));
            events.back()->SetPosition(0x1000);
            pieces.push_back(std::make_unique<CArpeggioChunk>(1 + i, 0));
            pieces.back()->SetVerticalEvent(events.back().get());
            if (i > 0) {
                ASSERT_TRUE(pieces[i - 1]->SetNext(pieces[i].get()));
            }
        }
        // No event may stand at position 0.
        EXPECT_FALSE(pieces[1]->CanMoveLinkedEvents(0, c.upwards, c.downwards)) << c.name;
        ASSERT_TRUE(pieces[1]->CanMoveLinkedEvents(0x3000, c.upwards, c.downwards)) << c.name;
        pieces[1]->MoveLinkedEvents(nullptr, 0x3000, c.upwards, c.downwards);
        std::vector<int> positions;
        for (const auto& e : events) positions.push_back(e->GetPosition());
        EXPECT_EQ(positions, c.positions) << c.name;
    }
}

// The range starts at top 0x88008 and bottom 0x88002. An end dragged past the other takes it
// along, so the top never lies under the bottom: a top dragged to 0x88000 pulls the bottom there
// too. An unknown end number changes nothing.
TEST(Arpeggio, DraggingAnEndPushesTheOther)
{
    struct Case {
        const char* name;
        int end;
        int y;
        int top;
        int bottom;
    };
    // The drag coordinate is a position word shifted left by eight bits, so 0x8800A00 stands for
    // 0x8800A.
    const Case cases[] = {
        {"top up", CArpeggioChunk::kDragTop, 0x8800A << 8, 0x8800A, 0x88002},
        {"top below the bottom", CArpeggioChunk::kDragTop, 0x88000 << 8, 0x88000, 0x88000},
        {"bottom down", CArpeggioChunk::kDragBottom, 0x87FFE << 8, 0x88008, 0x87FFE},
        {"bottom above the top", CArpeggioChunk::kDragBottom, 0x8800C << 8, 0x8800C, 0x8800C},
        {"no such end", 2, 0x88000 << 8, 0x88008, 0x88002},
    };
    for (const Case& c : cases) {
        CArpeggioChunk piece(1, 0);
        piece.SetPitchRange(0x88008, 0x88002);
        piece.DragEnd(c.end, c.y, nullptr);
        EXPECT_EQ(piece.GetTopPosition(), c.top) << c.name;
        EXPECT_EQ(piece.GetBottomPosition(), c.bottom) << c.name;
    }
}

// Neighbours are given by id, with 0 for none.
struct PieceSpec {
    DWORD id;
    DWORD above;
    DWORD below;
};

// The field order and byte widths must match what the reader expects. The play length has one
// byte, so callers must stay within 0 to 255.
void WriteArpeggioRecord(CQsnWriteStream& w, DWORD id, DWORD event, DWORD above, DWORD below, int playLength = 64)
{
    w.BeginRecord(TAG_ARPG, id);
    w.Write(event, 4);
    w.Write(above, 4);
    w.Write(below, 4);
    w.Write(1, 1);
    w.Write(0x88008, 4);
    w.Write(0x88002, 4);
    w.Write(static_cast<DWORD>(playLength), 1);
    w.EndRecord();
}

TEST(Arpeggio, RecordsAndTheLinksAFileGives)
{
    struct Case {
        const char* name;
        std::vector<PieceSpec> pieces;
        std::vector<int> chainLengths;   // per piece, in record order
        bool fault;
    };
    // Links that contradict each other are repaired and reported. If piece 1 names 2 below but 2
    // names nothing above, the link is dropped and both chains have length 1. A circle is opened
    // at one place, so all its pieces stay in one chain. A neighbour id that matches no object is
    // dropped without a fault.
    const Case cases[] = {
        {"chain of three", {{1, 0, 2}, {2, 1, 3}, {3, 2, 0}}, {3, 3, 3}, false},
        {"one-way link", {{1, 0, 2}, {2, 0, 0}}, {1, 1}, true},
        {"own neighbour", {{1, 1, 1}}, {1}, true},
        {"circle of two", {{1, 2, 2}, {2, 1, 1}}, {2, 2}, true},
        {"circle of three", {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}}, {3, 3, 3}, true},
        {"unknown neighbour", {{1, 0, 9}}, {1}, false},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        for (const PieceSpec& p : c.pieces) WriteArpeggioRecord(w, p.id, 300, p.above, p.below);
        CQsnReadStream r(w, nullptr);
        r.SetVersion(QSN_CURRENT_VERSION);
        CScoreObjectOwners list;
        ASSERT_TRUE(QsnChunkFactory(r, list)) << c.name;
        // Added after parsing, so the pieces keep indexes 0 onwards in record order and the event
        // is last. It must be in the list before the map is built, or id 300 would not resolve.
        list.push_back(std::make_unique<CVerticalEventChunk>(300));
        CScoreIdMap map;
        BuildIdMap(list, map);
        // Linking waits for the complete map because a record may name a piece that comes later,
        // as piece 1 names piece 2.
        for (const auto& o : list) o->LinkChildren(map);
        bool fault = false;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            auto* piece = dynamic_cast<CArpeggioChunk*>(list[i].get());
            ASSERT_NE(piece, nullptr) << c.name;
            // One piece reporting the damage is enough; which one does is left open.
            fault = fault || piece->HasLoadFault();
            EXPECT_EQ(piece->GetVerticalEvent(), list.back().get()) << c.name;
            EXPECT_EQ(piece->GetPlayLength(), 64) << c.name;
            EXPECT_EQ(piece->GetStyle(), 1) << c.name;
            // Links stand both ways, and walks end.
            const std::vector<CArpeggioChunk*> chain = piece->GetChain();
            EXPECT_EQ(static_cast<int>(chain.size()), c.chainLengths[i]) << c.name << ' ' << i;
            EXPECT_EQ(chain.front()->GetPieceAbove(), nullptr) << c.name;
            EXPECT_EQ(chain.back()->GetPieceBelow(), nullptr) << c.name;
            for (size_t k = 1; k < chain.size(); ++k) EXPECT_EQ(chain[k]->GetPieceAbove(), chain[k - 1]) << c.name;
        }
        EXPECT_EQ(fault, c.fault) << c.name;
    }
}

TEST(Arpeggio, SoundChainSavesTheBytesItWasReadFrom)
{
    CQsnWriteStream w;
    WriteArpeggioRecord(w, 1, 300, 0, 2, 128);
    WriteArpeggioRecord(w, 2, 301, 1, 0, 128);
    CQsnReadStream r(w, nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    CScoreObjectOwners list;
    ASSERT_TRUE(QsnChunkFactory(r, list));
    list.push_back(std::make_unique<CVerticalEventChunk>(300));
    list.push_back(std::make_unique<CVerticalEventChunk>(301));
    CScoreIdMap map;
    BuildIdMap(list, map);
    for (const auto& o : list) o->LinkChildren(map);
    CQsnWriteStream saved;
    // Saved in the order the records were read, since the comparison covers the whole byte
    // sequence. The events are left out because they were never in the source stream.
    static_cast<CChunk&>(*list[0]).Write(saved, false);
    static_cast<CChunk&>(*list[1]).Write(saved, false);
    EXPECT_EQ(saved.GetBytes(), w.GetBytes());

    // Cut anywhere in the last record: corrupted.
    const std::vector<BYTE> bytes = w.GetBytes();
    // The fields of a record take 22 bytes, so even a cut of 13 stays within the second record.
    // The first is still whole, yet the load as a whole must fail.
    for (size_t cut : {1, 5, 13}) {
        CQsnReadStream cutReader(w, nullptr);
        cutReader.SetData(std::vector<BYTE>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut)));
        CScoreObjectOwners parsed;
        EXPECT_FALSE(QsnChunkFactory(cutReader, parsed)) << cut;
    }
}

TEST(Arpeggio, MatchesTheTools)
{
    const CArpeggioChunk piece(1, 0);
    struct Case {
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool match;
    };
    // With flag 0x40 the tool must equal the piece's own id, 16556, so 16531 fails. Flag 0x10 does
    // not match even with that id, but does once 0x10000 is set as well.
    const Case cases[] = {{0, 0, 1, true},       {0x40, 16556, 0, true},   {0x40, 16531, 0, false}, {0x100, 9, 0, true},
                          {0x100000, 9, 0, true}, {0x10, 16556, 0, false}, {0x10010, 0, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(piece.MatchesTool(c.flags, c.tool, c.extra), c.match) << std::hex << c.flags;
    EXPECT_EQ(piece.GetToolId(), 16556u);
}

} // namespace
