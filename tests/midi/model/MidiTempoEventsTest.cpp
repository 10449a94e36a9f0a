/*
 * Checks how tempo, key signature and time signature events are read, written, shown in list
 * columns and edited. Tempo and key signature carry their own values, while a time signature works
 * on those of its system, so its tests look at the system after an edit. Some tests use loose
 * events; the others share a fixture with a new three-system part, where edits go through the
 * document's transaction and come back through its history. Undo takes the newest step first, so
 * the order of edits within a test matters.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"
#include "score/elements/TempoChunk.h"
#include "score/model/SyncObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace midi_tempo_events_test {

using namespace midi_test;

namespace {

std::vector<BYTE> Written(const CMidiTrackEvent& event)
{
    CMidiByteBuffer out;
    EXPECT_TRUE(event.WriteBytes(out, 0));
    return out.GetBytes();
}

TEST(MidiTempoEvents, DefaultTempoBytesAndColumn)
{
    CMidiTempo tempo(1);
    // A new tempo holds 500000 microseconds per quarter note, which is 07 A1 20 in three bytes,
    // high byte first, and 60000000 / 500000 = 120 in the column.
    EXPECT_EQ(Written(tempo), (std::vector<BYTE>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    EXPECT_EQ(tempo.GetColumnText(5, 0), "120");
    EXPECT_EQ(tempo.GetColumnHeader(5), "Tempo");
    EXPECT_EQ(tempo.GetMessageCount(), 1);
    // The word has 0x89 in its top byte and the microseconds in the lower 24 bits, here
    // 0x8907A120.
    EXPECT_EQ(tempo.GetShortMessage(1), 0x89000000u | 500000u);
    // Zero and negative tempos give 0 in place of a division; 60 gives 60000000 / 60 = 1000000.
    EXPECT_EQ(ConvertBpmMicroseconds(0), 0);
    EXPECT_EQ(ConvertBpmMicroseconds(-3), 0);
    EXPECT_EQ(ConvertBpmMicroseconds(60), 1000000);

    // A file tempo of 0 would divide by zero later: it stores 1.
    CMidiByteBuffer zero({0, 0, 0});
    ASSERT_TRUE(tempo.ParseData(3, zero));
    EXPECT_EQ(tempo.GetMicroseconds(), 1);
}

TEST(MidiTempoEvents, KeySignatureBytesAndTexts)
{
    // The key byte is signed and limited to -7..7: F9 is -7, 09 becomes 7, and 80, which is -128,
    // becomes -7. The mode byte is unsigned and counts as minor when it isn't 0, so FF is minor.
    struct Case {
        BYTE key, minor;
        int expectedKey;
        bool expectedMinor;
    } cases[] = {{0xF9, 0x01, -7, true}, {0x09, 0x05, 7, true}, {0x80, 0x00, -7, false}, {0x03, 0xFF, 3, true}};
    for (const Case& c : cases) {
        CMidiMetaKeySignature key(1);
        CMidiByteBuffer in({c.key, c.minor});
        ASSERT_TRUE(key.ParseData(2, in));
        EXPECT_EQ(key.GetKey(), c.expectedKey) << int(c.key);
        EXPECT_EQ(key.IsMinor(), c.expectedMinor) << int(c.minor);
    }
    const std::pair<int, const char*> texts[] = {{-3, "3 b"}, {0, "C"}, {4, "4 #"}, {-7, "7 b"}};
    for (const auto& [value, text] : texts) {
        CMidiMetaKeySignature key(1);
        key.SetKey(value);
        EXPECT_EQ(key.GetColumnText(5, 0), text);
    }
    CMidiMetaKeySignature key(1);
    // The setter limits the mode to 0 or 1, so 5 is stored as 1. Here -1 means major, unlike the
    // byte FF from a file, which reads as minor.
    key.SetMinor(5);
    EXPECT_EQ(key.GetMode(), 1);
    EXPECT_EQ(key.GetColumnText(6, 0), "minor");
    key.SetMinor(-1);
    EXPECT_EQ(key.GetColumnText(6, 0), "major");
    EXPECT_EQ(key.GetColumnCount(), 7);
}

TEST(MidiTempoEvents, DenominatorExponents)
{
    // The exponent is that of the largest power of two not above the denominator: 6 lies between 4
    // and 8 and gives 2. A denominator of 0 gives 0.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {6, 2}, {0, 0}, {64, 6}};
    for (const auto& [denominator, exponent] : cases) EXPECT_EQ(DenominatorExponent(denominator), exponent) << denominator;
}

class TempoEvents : public ::testing::Test {
protected:
    void Undo() { ASSERT_TRUE(doc.history.Undo()); }
    void Redo() { ASSERT_TRUE(doc.history.Redo()); }

    // Members are initialized in the order of their declaration, so doc must come before part, and
    // part before second and master, which are taken from it.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 3);
    CMidiSystem* second = part->GetSystemByIndex(1);
    CMidiMeasure* master = part->GetTrack(0)->GetFirstMeasure();
};

TEST_F(TempoEvents, TimeSignatureBytesAndWordComeFromItsSystem)
{
    second->SetTimeSignature(6, 8, 24, 8);
    CMidiTimeSignature* signature = second->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    // The third data byte pair starts with the exponent: 8 is 2 to the power 3, so 03 is written.
    // 0x18 is the 24 clocks per click.
    EXPECT_EQ(Written(*signature), (std::vector<BYTE>{0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
    // Below 0x93 the word holds the numerator 06 and the exponent 03; the column in the next check
    // shows the denominator 8 itself.
    EXPECT_EQ(signature->GetShortMessage(1), 0x93060300u);
    EXPECT_EQ(signature->GetColumnText(6, 0), "8");
    EXPECT_EQ(signature->GetColumnCount(), 9);

    // Reading applies the values to the system; dd of 8 or more reads as a quarter.
    CMidiByteBuffer in({3, 8, 24, 8});
    // The second byte is an exponent, so 8 would mean a denominator of 256; the system gets 4
    // instead, while the numerator 3 is taken as it is.
    ASSERT_TRUE(signature->ParseData(4, in));
    EXPECT_EQ(second->GetNumerator(), 3);
    EXPECT_EQ(second->GetDenominator(), 4);
    CMidiByteBuffer half({2, 1, 24, 8});
    ASSERT_TRUE(signature->ParseData(4, half));
    EXPECT_EQ(second->GetDenominator(), 2);

    // Without a system the event shows 4/4.
    CMidiTimeSignature loose(5);
    EXPECT_EQ(loose.GetShortMessage(1), 0x93040200u);
    // A time signature ignores offsets within its measure: both positions stay 0 whatever is set.
    loose.SetPositions(50, 60);
    EXPECT_EQ(loose.GetPlayedPosition(), 0);
    EXPECT_EQ(loose.GetNotatedPosition(), 0);
}

TEST_F(TempoEvents, NegativeIndexAnswersThePreviousEvent)
{
    CMidiTempo* early = InsertTempoEvent(doc.transaction, master, 0, 400000);
    CMidiTempo* late = InsertTempoEvent(doc.transaction, part->GetTrack(0)->GetMeasureByIndex(2), 0, 300000);
    ASSERT_TRUE(early && late);
    // Index -1 asks for the tempo in force before this event. It is found across measures: late
    // stands in the third system and its predecessor in the first.
    EXPECT_EQ(late->GetShortMessage(-1), 0x89000000u | 400000u);
    EXPECT_EQ(early->GetShortMessage(-1), 0x89000000u | 400000u) << "none before: its own word";

    second->SetTimeSignature(3, 4, 24, 8);
    part->GetSystemByIndex(2)->SetTimeSignature(5, 8, 24, 8);
    CMidiTimeSignature* third = part->GetSystemByIndex(2)->GetTimeSignatureEvent();
    ASSERT_NE(third, nullptr);
    // The previous signature is the 3/4 of the second system: numerator 03, exponent 02. The
    // event's own 5/8 would give 0x93050300.
    EXPECT_EQ(third->GetShortMessage(-1), 0x93030200u);
}

TEST_F(TempoEvents, TempoEditsThroughItsColumn)
{
    CMidiTempo* tempo = InsertTempoEvent(doc.transaction, master, 0, 500000);
    ASSERT_NE(tempo, nullptr);
    // Parsing accepts these texts; it is ApplyParam that refuses them. 60000001 is one above the
    // highest usable tempo, since 60000000 / 60000001 is 0 in whole microseconds.
    for (const char* refused : {"0", "-5", "60000001"}) {
        CMidiNumericParam param(5, tempo, 0);
        ASSERT_TRUE(param.Parse(refused));
        EXPECT_FALSE(tempo->ApplyParam(doc.transaction, param)) << refused;
        EXPECT_EQ(tempo->GetMicroseconds(), 500000) << refused;
    }
    // The parameter made by the event knows its target, so Apply needs only the transaction. 60
    // beats per minute become 1000000 microseconds.
    std::unique_ptr<CMidiParam> param = tempo->CreateParam(5);
    ASSERT_TRUE(param->Parse("60"));
    EXPECT_TRUE(param->Apply(doc.transaction));
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44111u);
    EXPECT_EQ(tempo->GetMicroseconds(), 1000000);
    Undo();
    EXPECT_EQ(tempo->GetMicroseconds(), 500000);
    Redo();
    EXPECT_EQ(tempo->GetBpm(), 60);
}

// Each edit is undoable; deleting the free event and undoing restores its values.
TEST_F(TempoEvents, EditsAndDeletionsAreUndoable)
{
    CMidiTempo* tempo = InsertTempoEvent(doc.transaction, master, 40, 250000);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetMicroseconds(), 250000);
    // The event is looked up by its id after the undo, so the id must be read before the deletion.
    const LONG tempoId = tempo->GetId();
    tempo->Delete(doc.transaction);
    EXPECT_EQ(master->FindEventById(tempoId), nullptr);
    Undo();
    auto* back = dynamic_cast<CMidiTempo*>(master->FindEventById(tempoId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMicroseconds(), 250000);
    EXPECT_EQ(back->GetPlayedPosition(), 40);

    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    CMidiMetaKeySignature* key = InsertKeySignatureEvent(doc.transaction, measure, 0, -3, 1);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKey(), -3);
    EXPECT_TRUE(key->IsMinor());
    std::unique_ptr<CMidiParam> param = key->CreateParam(5);
    // Unlike an out-of-range tempo, a key of 9 is not refused but limited to 7, and the change is
    // recorded under the label of key signature edits.
    ASSERT_TRUE(param->Parse("9"));
    EXPECT_TRUE(param->Apply(doc.transaction));
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44069u);
    EXPECT_EQ(key->GetKey(), 7);
    Undo();
    EXPECT_EQ(key->GetKey(), -3);
    const LONG keyId = key->GetId();
    // The key was set back to -3 by the Undo above, so the deletion must save -3 and minor and the
    // next Undo must restore both.
    key->Delete(doc.transaction);
    Undo();
    auto* keyBack = dynamic_cast<CMidiMetaKeySignature*>(measure->FindEventById(keyId));
    ASSERT_NE(keyBack, nullptr);
    EXPECT_EQ(keyBack->GetKey(), -3);
    EXPECT_TRUE(keyBack->IsMinor());

    second->SetTimeSignature(6, 8, 24, 8);
    CMidiTimeSignature* signature = second->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    // The parameter belongs to the event, but the edited numerator is that of the system, so undo
    // and redo are checked there.
    std::unique_ptr<CMidiParam> numerator = signature->CreateParam(5);
    ASSERT_TRUE(numerator->Parse("5"));
    EXPECT_TRUE(numerator->Apply(doc.transaction));
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44068u);
    EXPECT_EQ(second->GetNumerator(), 5);
    Undo();
    EXPECT_EQ(second->GetNumerator(), 6);
    Redo();
    EXPECT_EQ(second->GetNumerator(), 5);
}

TEST_F(TempoEvents, MovedTimeSignatureStaysAtTheStartOfItsSystem)
{
    second->SetTimeSignature(3, 4, 24, 8);
    CMidiTimeSignature* signature = second->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    // The tick lies 100 past the start of the third system. The move must not leave that offset on
    // the event, because a time signature applies from the start of a system.
    const int target = part->GetSystemByIndex(2)->GetStartTick() + 100;
    doc.transaction.Begin(0);
    doc.transaction.Add(std::make_unique<COpMidiEventTimeChg>(signature, target, false));
    doc.transaction.End();
    ASSERT_NE(signature->GetMeasure(), nullptr);
    EXPECT_EQ(signature->GetPlayedPosition(), 0);
    EXPECT_EQ(signature->GetNotatedPosition(), 0);
}

// A score tempo element as the tempo event's partner: it records the moves it is asked for.
struct TempoMarkStandIn : CScoreSyncObject, ITempoChange {
    int GetQuarterBpm() const override { return 120; }
    void ChangeQuarterBpm(COperationTransaction*, int) override {}
    int GetTime() const override { return 0; }
    // Only records the call. The tempo event therefore stays where it is in this test, and its
    // time can show whether it moved itself.
    void MoveToTime(COperationTransaction*, CMidiSystem* midiBar, int time) override { moves.push_back({midiBar, time}); }
    std::vector<std::pair<CMidiSystem*, int>> moves;
};

// A tempo with a tempo mark moves the mark (to the tick's bar and its offset in score units) and
// records nothing of its own; a free tempo moves under undo.
TEST_F(TempoEvents, MovedTempoMovesItsMark)
{
    CMidiTempo* tempo = InsertTempoEvent(doc.transaction, master, 0, 400000);
    ASSERT_NE(tempo, nullptr);
    CMidiSystem* third = part->GetSystemByIndex(2);
    TempoMarkStandIn mark;
    // The event in the document now points to a local variable. Unlink further down ends the link
    // before mark goes out of scope.
    tempo->SetScoreObject(&mark);
    const size_t steps = doc.history.GetCount();
    // tick counts from the start of the part, units from the start of the expected system. A tick
    // exactly on a system's start belongs to that system with offset 0, not to the end of the one
    // before.
    struct Case {
        int tick;
        CMidiSystem* system;
        int units;
    } cases[] = {
        {second->GetStartTick() + 120, second, second->TicksToScoreUnits(120)},
        {third->GetStartTick(), third, 0},
        {third->GetStartTick() + 1000, third, third->TicksToScoreUnits(1000)},
    };
    for (const Case& c : cases) {
        mark.moves.clear();
        tempo->ChangeTime(doc.transaction, c.tick);
        ASSERT_EQ(mark.moves.size(), 1u) << c.tick;
        EXPECT_EQ(mark.moves[0].first, c.system) << c.tick;
        EXPECT_EQ(mark.moves[0].second, c.units) << c.tick;
        EXPECT_EQ(tempo->GetAbsoluteTime(), 0) << "the event follows the rebuilt bar";
    }
    mark.moves.clear();
    tempo->ChangeTime(doc.transaction, 0);
    tempo->ChangeTime(doc.transaction, -5);
    EXPECT_TRUE(mark.moves.empty()) << "unchanged, or before the first bar";
    // Three passed-on moves and two ignored ones leave the history as it was, because the tempo
    // event adds no step while it has a mark.
    EXPECT_EQ(doc.history.GetCount(), steps);

    // Without a mark the same call moves the event itself and records a step, which the Undo takes
    // back to tick 0.
    tempo->Unlink();
    tempo->ChangeTime(doc.transaction, second->GetStartTick() + 60);
    EXPECT_EQ(tempo->GetAbsoluteTime(), second->GetStartTick() + 60);
    Undo();
    EXPECT_EQ(tempo->GetAbsoluteTime(), 0);
}

// The signature columns edit through their lists: the chosen item's value reaches the system or
// the key signature under the column's label.
TEST_F(TempoEvents, SignatureListsApplyToTheirEvents)
{
    second->SetTimeSignature(6, 8, 24, 8);
    CMidiTimeSignature* signature = second->GetTimeSignatureEvent();
    CMidiMetaKeySignature* key = InsertKeySignatureEvent(doc.transaction, master, 0, 2, 0);
    ASSERT_TRUE(signature && key);
    // shown is the value before the edit and item an index in the list, not a value: item 2 of the
    // numerators is 3, and item 0 of the keys is -7. read fetches the result from the system or
    // the key event after Apply.
    struct Case {
        CMidiTrackEvent* event;
        int column;
        int shown;
        int item;
        UINT label;
        std::function<int()> read;
        int expected;
    } cases[] = {
        {signature, 5, 6, 2, 44068, [&] { return second->GetNumerator(); }, 3},
        {signature, 6, 8, 1, 44068, [&] { return second->GetDenominator(); }, 2},
        {key, 5, 2, 0, 44069, [&] { return key->GetKey(); }, -7},
        {key, 6, 0, 1, 44069, [&] { return key->GetMode(); }, 1},
    };
    // The cases build on each other: the system goes from 6/8 to 3/8 and then to 3/2. Each column
    // is edited once, so the values in shown still hold when their case comes.
    for (const Case& c : cases) {
        std::unique_ptr<CMidiParam> param = c.event->CreateParam(c.column);
        // list only borrows the object; param owns it until the end of the pass.
        auto* list = dynamic_cast<CMidiNumericBoundParam*>(param.get());
        ASSERT_NE(list, nullptr) << c.column;
        EXPECT_GT(list->GetItemCount(), 0) << c.column;
        EXPECT_EQ(list->GetValue(), c.shown) << c.column;
        ASSERT_TRUE(list->SelectItem(c.item)) << c.column;
        ASSERT_TRUE(list->Apply(doc.transaction)) << c.column;
        EXPECT_EQ(doc.history.GetUndoLabelId(), c.label) << c.column;
        EXPECT_EQ(c.read(), c.expected) << c.column;
        EXPECT_FALSE(list->IsChanged()) << "reloaded from the event";
    }
    EXPECT_NE(dynamic_cast<CMidiMetrumDenominator*>(signature->CreateParam(6).get()), nullptr);
    EXPECT_NE(dynamic_cast<CMidiTonalityParam*>(key->CreateParam(6).get()), nullptr);
}

}  // namespace

// A time signature inserted into any track's measure of a MIDI-only system is the system's event
// in the master track; the later systems follow until undo; a second insertion changes the event
// it finds; a copy carries its system's values into the target system.
TEST_F(TempoEvents, InsertedTimeSignatureIsTheSystemsEvent)
{
    // Reads the numerators of all systems in order at the moment of the call, so one comparison
    // shows both the changed system and those that follow it.
    const auto numerators = [&] {
        std::vector<int> n;
        for (int j = 0; j < part->GetSystemCount(); ++j) n.push_back(part->GetSystemByIndex(j)->GetNumerator());
        return n;
    };
    CMidiMeasure* track = part->GetTrack(1)->GetMeasureByIndex(1);
    CMidiTimeSignature* event = InsertTimeSignatureEvent(doc.transaction, track, 50, 3, 4, 24, 8);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44181u);
    // The event goes to the master track's measure of the same system, and the offset 50 is
    // dropped. The systems then read 4, 3, 3: the first keeps its value and the third follows the
    // second.
    EXPECT_EQ(event->GetMeasure(), second->GetFirstMeasure());
    EXPECT_EQ(event->GetPlayedPosition(), 0);
    EXPECT_EQ(second->GetTimeSignatureEvent(), event);
    EXPECT_EQ(numerators(), (std::vector<int>{4, 3, 3}));
    EXPECT_EQ(second->GetClocksPerClick(), 24);
    EXPECT_EQ(track->GetEventCount(), 0);

    // The second insertion returns the event already there and changes its values. It is still a
    // step of its own, so the first Undo gives 3/4 back and the second removes the event.
    EXPECT_EQ(InsertTimeSignatureEvent(doc.transaction, second->GetFirstMeasure(), 0, 6, 8, 24, 8), event) << "no second event";
    EXPECT_EQ(numerators(), (std::vector<int>{4, 6, 6}));
    Undo();
    EXPECT_EQ(numerators(), (std::vector<int>{4, 3, 3}));
    Undo();
    EXPECT_EQ(numerators(), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(second->GetTimeSignatureEvent(), nullptr);
    Redo();
    ASSERT_NE(second->GetTimeSignatureEvent(), nullptr);
    EXPECT_EQ(numerators(), (std::vector<int>{4, 3, 3}));

    // A copy into another part's system gives that system the values.
    CMidiPart* other = doc.AddPart(0, 2);
    // The event is fetched again from the system, since undo and redo took it out and put it back.
    // Its 3/4 reaches the target system only; the system before it keeps 4.
    CMidiTrackEvent* copy = second->GetTimeSignatureEvent()->InsertCopy(doc.transaction, other->GetSystemByIndex(1)->GetFirstMeasure(), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(other->GetSystemByIndex(1)->GetNumerator(), 3);
    EXPECT_EQ(other->GetSystemByIndex(1)->GetClocksPerClick(), 24);
    EXPECT_EQ(other->GetSystemByIndex(0)->GetNumerator(), 4);
    // Without a measure there is no system to insert into, and the result is null.
    EXPECT_EQ(InsertTimeSignatureEvent(doc.transaction, nullptr, 0, 3, 4, 24, 8), nullptr);
}

// A tempo inserted through a measure of another track lands in the master track.
TEST_F(TempoEvents, InsertedTempoGoesToTheMasterTrack)
{
    CMidiMeasure* track = part->GetTrack(1)->GetMeasureByIndex(1);
    CMidiTempo* tempo = InsertTempoEvent(doc.transaction, track, 30, 400000);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetMeasure(), second->GetFirstMeasure());
    // Unlike a time signature, a tempo keeps its offset within the measure when it is redirected
    // to the master track.
    EXPECT_EQ(tempo->GetPlayedPosition(), 30);
    EXPECT_EQ(track->GetEventCount(), 0);
    // The lookup is made at offset 31, one tick past the event at 30, where the inserted tempo is
    // the one in force.
    EXPECT_EQ(doc.song.FindTempoEventAt(second->GetStartTick() + 31), tempo);
}

}  // namespace midi_tempo_events_test
