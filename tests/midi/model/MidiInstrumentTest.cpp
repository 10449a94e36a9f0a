/*
 * Checks MIDI instruments: the values one holds itself or takes from its staff's template, the
 * list that owns, sorts, solos and purges them, and the edits that go through undo. Most tests
 * build a fresh TestMidiDocument, edit through its transaction or directly, and read the state
 * back, often again after undo and redo. Deleted instruments are looked up by number, since the
 * one that comes back need not be the old object. Where it matters what an instrument passes on, a
 * RecordingPortManager is installed before the values change, and its lists are compared.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiInstrumentOperations.h"
#include "midi/model/events/MidiChannelEvents.h"

#include "score/model/Staff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace midi_instrument_test {

using namespace midi_test;

namespace {

// A staff of no part: instruments bound to it sort by its index.
CStaff* FakeStaff()
{
    // One staff serves every caller and lives until the program ends, so an instrument bound to it
    // in a test never holds a dangling staff.
    static CStaff staff(1);
    return &staff;
}

// Records what the instruments send (as their outputs) and feed; holds one instrument and assigns
// nothing.
class RecordingPortManager : public IMidiPortManager, public IMidiOutputs {
public:
    // Reports success without touching a channel; the count shows whether ApplyChanges got as far
    // as assigning.
    bool AssignChannels(CMidi*) override
    {
        ++assigned;
        return true;
    }
    // With held left null this is false for every real instrument; naming one makes ApplyChanges
    // refuse.
    bool IsRegistered(const CMidiInstrument* instrument) const override { return instrument == held; }
    int GetFirstOutputPort() const override { return firstPort; }
    // The port is ignored: the same channel number is the drum channel on all ports.
    bool IsDrumChannel(int, int channel) const override { return channel == drumChannel; }
    bool SetProgram(int program, CMidiInstrument*) override { return Feed("program", program); }
    bool SetVolume(int volume, CMidiInstrument*) override { return Feed("volume", volume); }
    bool SetPan(int pan, CMidiInstrument*) override { return Feed("pan", pan); }
    bool SetTransposition(int halftones, CMidiInstrument*) override { return Feed("transposition", halftones); }
    // Goes through SendCommandWord with the output mask, so both routes land in one ordered list.
    // A param of 5 marks a word for the selected outputs, while a word sent directly keeps the
    // param its sender gave.
    void SendToOutputs(DWORD word) override { SendCommandWord(word, static_cast<int>(GetOutputMask())); }
    void SendCommandWord(DWORD word, int param) override
    {
        words.push_back(word);
        params.push_back(param);
    }
    void SendEventMessages(const CMidiTrackEvent&, int, int, int) override {}
    DWORD GetOutputMask() const override { return 5; }

    // Logs a value as text, such as "program 40", in the order fed. Returning true tells the
    // instrument that the value was accepted.
    bool Feed(const char* what, int value)
    {
        feeds.push_back(std::string(what) + " " + std::to_string(value));
        return true;
    }
    int assigned = 0;
    const CMidiInstrument* held = nullptr;
    // -1 means that no output port is selected; the song then falls back to port 0.
    int firstPort = -1;
    int drumChannel = 9;
    std::vector<DWORD> words;
    // Runs parallel to words: params[i] belongs to words[i], as both are filled in the same call.
    std::vector<int> params;
    std::vector<std::string> feeds;
};

// 255 and 100 are stored markers for "no value of its own", not a program or a transposition. The
// effective getters turn them into 0 here because no staff template applies, so callers that want
// a usable value must not read the GetOwn variants.
TEST(MidiInstrument, FreshInstrumentTakesDefaults)
{
    CMidiInstrument instrument;
    EXPECT_EQ(instrument.GetOwnProgram(), 255);
    EXPECT_FALSE(instrument.HasProgram());
    EXPECT_EQ(instrument.GetProgram(), 0);
    EXPECT_EQ(instrument.GetOwnTransposition(), 100);
    EXPECT_EQ(instrument.GetTransposition(), 0);
    EXPECT_EQ(instrument.GetPan(), 64);
    EXPECT_EQ(instrument.GetVolume(), 100);
    EXPECT_EQ(instrument.GetCurrentProgram(), 0);
}

TEST(MidiInstrument, BoundInstrumentTakesStaffTemplate)
{
    // The template is set before binding to show that it has no effect by itself: the program
    // reads 0 first and 24 only once a staff is bound.
    CMidiInstrument instrument;
    instrument.SetStaffTemplate({24, -12, true});
    EXPECT_EQ(instrument.GetProgram(), 0) << "the template counts only when bound";
    instrument.BindToStaff(FakeStaff(), 1);
    EXPECT_EQ(instrument.GetProgram(), 24);
    EXPECT_EQ(instrument.GetTransposition(), -12);
    EXPECT_TRUE(instrument.IsPercussion());
    EXPECT_EQ(instrument.GetVoiceOrChannel(), 1);

    // A transposition equal to the template's is stored as the marker 100, so the instrument goes
    // on following the template. -11 differs from -12 and is therefore kept as its own value.
    instrument.SetTransposition(-12);
    EXPECT_EQ(instrument.GetOwnTransposition(), 100);
    instrument.SetTransposition(-11);
    EXPECT_EQ(instrument.GetOwnTransposition(), -11);
    EXPECT_EQ(instrument.GetTransposition(), -11);
    instrument.SetProgram(5);
    EXPECT_EQ(instrument.GetProgram(), 5);
}

TEST(MidiInstrumentList, SoloMutesOtherChannelsAndPorts)
{
    TestMidiDocument doc;
    CMidiInstrument* solo = doc.instruments.CreateInstrument();
    CMidiInstrument* sameChannel = doc.instruments.CreateInstrument();
    CMidiInstrument* otherChannel = doc.instruments.CreateInstrument();
    CMidiInstrument* otherPort = doc.instruments.CreateInstrument();
    for (CMidiInstrument* i : {solo, sameChannel, otherPort}) i->SetChannel(3);
    otherChannel->SetChannel(4);
    otherPort->SetPort(1);
    // Muted beforehand so that the solo has an own mute flag to override; the flag itself survives
    // and counts again once the solo is cleared.
    sameChannel->SetMuteOwn(true);

    solo->SetSolo(true);
    EXPECT_FALSE(sameChannel->IsMuted()) << "the solo's channel and port play even when muted";
    EXPECT_TRUE(sameChannel->IsSolo());
    EXPECT_TRUE(otherChannel->IsMuted());
    EXPECT_TRUE(otherPort->IsMuted());

    sameChannel->SetSolo(false);  // same channel and port: clears the solo
    EXPECT_EQ(doc.instruments.GetSolo(), nullptr);
    EXPECT_TRUE(sameChannel->IsMuted()) << "without solo the own flag counts";
    EXPECT_FALSE(otherChannel->IsMuted());

    // An instrument outside the list cannot become its solo: SetSolo answers false.
    CMidiInstrument stranger;
    EXPECT_FALSE(doc.instruments.SetSolo(&stranger));
    solo->SetMute(true);
    EXPECT_TRUE(sameChannel->IsMutedOwn());
    EXPECT_FALSE(otherChannel->IsMutedOwn());
}

TEST(MidiInstrumentList, AddKeepsListedInstrumentsAndNumbersNewOnes)
{
    TestMidiDocument doc;
    CMidiInstrument* first = doc.instruments.CreateInstrument();
    const LONG number = first->GetNumber();
    // The temporary unique_ptr is a second owner of an object the list already holds. Add has to
    // recognise it and let go of the pointer without deleting, or the instrument would be
    // destroyed twice; number and count show that nothing was added.
    EXPECT_EQ(doc.instruments.Add(std::unique_ptr<IVoiceInstrument>(first)), first);
    EXPECT_EQ(first->GetNumber(), number);
    EXPECT_EQ(doc.instruments.GetCount(), 1);

    // A voice instrument of another type is taken in with its channel, program and volume, and the
    // mark that the user set the volume comes along. The test goes on with the returned pointer,
    // because standIn is empty after the move.
    auto standIn = std::make_unique<CStaffVoiceInstrument>();
    standIn->SetChannel(5);
    standIn->SetProgram(40);
    standIn->SetVolume(90);
    IVoiceInstrument* listed = doc.instruments.Add(std::move(standIn));
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->IsListed());
    EXPECT_NE(listed->GetNumber(), VOICE_UNNUMBERED);
    EXPECT_EQ(listed->GetChannel(), 5);
    EXPECT_EQ(listed->GetOwnProgram(), 40);
    EXPECT_TRUE(listed->IsVolumeByUser());
    EXPECT_EQ(doc.instruments.GetCount(), 2);
}

TEST(MidiInstrumentList, FindOrCreateClampsChannelAndInsertsLockedInstrument)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    // Channel 16 is clamped to 15, the highest of the sixteen MIDI channels, and -3 below to 0.
    // Asking for channel 15 afterwards finds this same instrument although program 0 is passed, so
    // an existing instrument keeps its program 30.
    CMidiInstrument* made = doc.instruments.FindOrCreate(doc.transaction, part->GetTrack(1), 16, 30, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetChannel(), 15);
    EXPECT_TRUE(made->IsLocked());
    EXPECT_EQ(made->GetProgram(), 30);
    EXPECT_EQ(made->GetOwnTransposition(), 0);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44179u);
    EXPECT_EQ(doc.instruments.FindOrCreate(doc.transaction, part->GetTrack(1), 15, 0, false), made);
    EXPECT_EQ(doc.instruments.FindOrCreate(doc.transaction, part->GetTrack(1), -3, 0, false)->GetChannel(), 0);
}

TEST(MidiInstrumentList, PurgeUnusedKeepsPercussionAndUsedInstruments)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    // The list of a new document is empty, so this call creates the percussion instrument. No
    // event refers to it, yet the purge must leave it.
    CMidiInstrument* percussion = doc.instruments.GetPercussionInstrument();
    EXPECT_EQ(percussion->GetName(), "Percussion");
    EXPECT_TRUE(percussion->IsPercussion());
    CMidiInstrument* used = doc.instruments.CreateInstrument();
    CMidiInstrument* unused = doc.instruments.CreateInstrument();
    // The number is saved because the purge removes the instrument, after which the pointer must
    // not be used; undo restores the instrument under the same number.
    const LONG unusedNumber = unused->GetNumber();
    unused->SetChannel(6);
    auto* event = static_cast<CMidiEvent*>(part->GetTrack(1)->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 90)));
    // The event's reference is what makes the instrument count as used.
    event->SetInstrument(used);

    doc.instruments.PurgeUnused(doc.transaction);
    EXPECT_EQ(doc.instruments.GetCount(), 2);
    EXPECT_EQ(doc.instruments.FindByNumber(unusedNumber), nullptr);
    EXPECT_EQ(doc.instruments.GetPercussionInstrument(), percussion);

    ASSERT_TRUE(doc.history.Undo());
    CMidiInstrument* back = doc.instruments.FindByNumber(unusedNumber);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetChannel(), 6);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(doc.instruments.FindByNumber(unusedNumber), nullptr);
}

TEST(MidiInstrumentList, InstrumentInUseIsNeverDeleted)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    CMidiInstrument* used = doc.instruments.CreateInstrument();
    auto* event = static_cast<CMidiEvent*>(part->GetTrack(1)->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 90)));
    event->SetInstrument(used);

    // Both ways of deleting check for events that still refer to the instrument. Without that the
    // event would be left pointing at a removed instrument, through which it reads its channel.
    EXPECT_FALSE(doc.instruments.Remove(used));
    DeleteInstrumentWithUndo(doc.transaction, *used);
    EXPECT_EQ(doc.instruments.GetCount(), 1);
    EXPECT_EQ(event->GetInstrument(), used);
    EXPECT_EQ(event->GetChannel(), 0);

    // Once the last reference is cleared, the same Remove call succeeds.
    event->SetInstrument(nullptr);
    EXPECT_TRUE(doc.instruments.Remove(used));
    EXPECT_EQ(doc.instruments.GetCount(), 0);
}

TEST(MidiInstrumentList, ApplyChangesSortsAndAssignsOnlyWhenSomethingChanged)
{
    TestMidiDocument doc;
    RecordingPortManager assigner;
    doc.instruments.SetPortManager(&assigner);
    CMidiInstrument* port1 = doc.instruments.CreateInstrument();
    port1->SetPort(1);
    CMidiInstrument* channel5 = doc.instruments.CreateInstrument();
    channel5->SetChannel(5);
    CMidiInstrument* channel2 = doc.instruments.CreateInstrument();
    channel2->SetChannel(2);
    CMidiInstrument* bound = doc.instruments.CreateInstrument();
    bound->BindToStaff(FakeStaff(), 0);

    // The setters above leave nothing marked as changed, so ApplyChanges succeeds without asking
    // the port manager to assign channels.
    EXPECT_TRUE(doc.instruments.ApplyChanges());
    EXPECT_EQ(assigner.assigned, 0) << "nothing changed";
    doc.instruments.MarkAllChanged();
    // While the port manager holds a listed instrument, ApplyChanges returns false and leaves the
    // changed flags set, so a later call can still do the work.
    assigner.held = channel2;
    EXPECT_FALSE(doc.instruments.ApplyChanges()) << "the port manager holds an instrument";
    EXPECT_TRUE(channel5->IsChanged());
    assigner.held = nullptr;
    EXPECT_TRUE(doc.instruments.ApplyChanges());
    EXPECT_EQ(assigner.assigned, 1);
    EXPECT_FALSE(channel5->IsChanged());
    // The staff-bound instrument comes first, then the others by port and, within a port, by
    // channel. That is why port1, on channel 0 and created first, ends up behind channel 2 and
    // channel 5 of port 0.
    const std::vector<CMidiInstrument*> expected{bound, channel2, channel5, port1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.instruments.GetAt(i), expected[static_cast<size_t>(i)]) << i;
}

TEST(MidiInstrument, SendStateAndFlagsPackEngineWords)
{
    TestMidiDocument doc;
    RecordingPortManager output;
    doc.instruments.SetPortManager(&output);
    doc.instruments.SetOutputs(&output);
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    instrument->SetPort(2);
    instrument->SetChannel(3);
    instrument->SetProgram(40);
    instrument->SetTransposition(-2);
    instrument->SetPan(10);
    instrument->SetMuteOwn(true);

    instrument->SendState();
    // Short messages carry the status in the lowest byte, then the two data bytes: 0x026407B3 is
    // status B3 (controller, channel 3), controller 7, value 0x64 = 100. Command words hold the
    // command, the port, four bits of channel and twelve bits of value: in 0x82023FFE these are
    // 82, 02, 3 and FFE, which is -2.
    const std::vector<DWORD> expected{
        0x020079B3u,                          // controller 121, value 0
        0x020028C3u,                          // program 40
        0x82023FFEu,                          // transposition -2 in 12 bits
        0x020A0AB3u,                          // pan 10
        0x026407B3u,                          // volume 100
        0x81023000u | 0x80u | 4u,             // muted, pan by user
    };
    // The comparison includes the order: the controller reset goes out first, so that it cannot
    // undo the pan and volume sent after it.
    EXPECT_EQ(output.words, expected);
    // Short messages and the instrument's transposition go to the selected outputs; the state word alone.
    EXPECT_EQ(output.params, (std::vector<int>{5, 5, 5, 5, 5, 0}));
    // Parts too wide for their fields are cut, not carried into the next one: port 0x85 becomes
    // 05, channel 0x13 becomes 3 and value 0x1234 becomes 234.
    EXPECT_EQ(PackInstrumentCommand(0x81, 0x85, 0x13, 0x1234), 0x81053234u);
}

TEST(MidiInstrument, ValuesFeedThePortManagerButSlotReadsDoNot)
{
    TestMidiDocument doc;
    RecordingPortManager manager;
    doc.instruments.SetPortManager(&manager);
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    instrument->SetStaffTemplate({24, -12, false});
    instrument->BindToStaff(FakeStaff(), 0);
    // The manager is fed the effective -12, although the instrument stores the marker 100 because
    // the template says the same.
    instrument->SetTransposition(-12);
    instrument->SetCurrentProgram(40);
    // 300 is no valid program, so the instrument's effective program, here the template's 24, is
    // taken and fed instead.
    instrument->SetCurrentProgram(300);
    // Without a track, pan and volume fall back to 64 and 100, and these defaults are fed like any
    // other value.
    instrument->UpdatePanFromTrack(nullptr, 0);
    instrument->UpdateVolumeFromTrack(nullptr, 0);
    const std::vector<std::string> expected{"transposition -12", "program 40", "program 24", "pan 64", "volume 100"};
    EXPECT_EQ(manager.feeds, expected);
    EXPECT_EQ(instrument->GetOwnTransposition(), 100) << "the template's value is stored as the marker";

    // Values read from a channel slot change the instrument but add no feed. The rule about the
    // template still holds: -12 is stored as the marker, while the 3 read below takes effect as it
    // is.
    instrument->ReadChannelSlot(7, 90, 30, -12);
    EXPECT_EQ(manager.feeds.size(), expected.size());
    EXPECT_EQ(instrument->GetCurrentProgram(), 7);
    EXPECT_EQ(instrument->GetVolume(), 90);
    EXPECT_EQ(instrument->GetPan(), 30);
    EXPECT_EQ(instrument->GetOwnTransposition(), 100);
    instrument->ReadChannelSlot(255, 100, 64, 3);
    EXPECT_EQ(instrument->GetCurrentProgram(), 24) << "a free slot's program leaves the instrument's own";
    EXPECT_EQ(instrument->GetTransposition(), 3);
}

TEST(MidiInstrument, ChannelInstrumentTakesTheFirstSelectedPortAndItsDrumChannel)
{
    TestMidiDocument doc;
    RecordingPortManager manager;
    manager.firstPort = 2;
    // A drum channel other than 9 shows that the percussion flag follows the port manager's
    // answer: with it, channel 4 is percussion and channel 9 is not.
    manager.drumChannel = 4;
    doc.instruments.SetPortManager(&manager);
    CMidiInstrument* drum = doc.song.CreateInstrumentForChannel(4);
    ASSERT_NE(drum, nullptr);
    EXPECT_EQ(drum->GetPort(), 2);
    EXPECT_TRUE(drum->IsPercussion());
    EXPECT_FALSE(doc.song.CreateInstrumentForChannel(9)->IsPercussion());
    manager.firstPort = -1;
    EXPECT_EQ(doc.song.CreateInstrumentForChannel(1)->GetPort(), 0) << "nothing selected: port 0";
}

TEST(MidiInstrumentOperations, ProgramChangeOfFreeInstrumentUndoes)
{
    TestMidiDocument doc;
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    // The new program is compared with the effective one. The instrument has no program of its own
    // but already sounds as 0, so no undo step is recorded.
    ChangeInstrumentProgram(doc.transaction, *instrument, 0);
    EXPECT_FALSE(doc.history.CanUndo()) << "the effective program already";
    ChangeInstrumentProgram(doc.transaction, *instrument, 33);
    EXPECT_EQ(instrument->GetProgram(), 33);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44144u);
    ASSERT_TRUE(doc.history.Undo());
    // Undo writes back the effective program from before the change, 0, rather than the marker 255
    // the instrument held.
    EXPECT_EQ(instrument->GetOwnProgram(), 0);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(instrument->GetProgram(), 33);
}

TEST(MidiInstrumentOperations, DeletedTemplateProgramReturnsAsOwnProgram)
{
    TestMidiDocument doc;
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    instrument->SetStaffTemplate({24, 0, false});
    instrument->BindToStaff(FakeStaff(), 0);
    instrument->SetChannel(7);
    instrument->SetLocked(true);
    const LONG number = instrument->GetNumber();
    // The deletion keeps the effective program. The 24 that came from the template thus returns as
    // the instrument's own, along with its number, channel and lock.
    DeleteInstrumentWithUndo(doc.transaction, *instrument);
    EXPECT_EQ(doc.instruments.FindByNumber(number), nullptr);
    ASSERT_TRUE(doc.history.Undo());
    CMidiInstrument* back = doc.instruments.FindByNumber(number);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetOwnProgram(), 24);
    EXPECT_EQ(back->GetChannel(), 7);
    EXPECT_TRUE(back->IsLocked());
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(doc.instruments.FindByNumber(number), nullptr);
}

TEST(MidiInstrumentOperations, InsertedInstrumentComesAndGoes)
{
    TestMidiDocument doc;
    CMidiInstrument* made = InsertMidiInstrument(doc.transaction, doc.instruments, 12, 1, 9, true, true);
    ASSERT_NE(made, nullptr);
    const LONG number = made->GetNumber();
    EXPECT_TRUE(made->IsPercussion());
    EXPECT_EQ(made->GetPort(), 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(doc.instruments.GetCount(), 0);
    // Redo brings the instrument back under the number it had at first, so a lookup by that number
    // works again.
    ASSERT_TRUE(doc.history.Redo());
    ASSERT_NE(doc.instruments.FindByNumber(number), nullptr);
    EXPECT_EQ(doc.instruments.FindByNumber(number)->GetProgram(), 12);
}

TEST(MidiSongInstruments, ChannelInstrumentIsLockedOnPortZeroAndPercussionOnNine)
{
    TestMidiDocument doc;
    // No port manager is set here, and channel 9, the usual drum channel of General MIDI, makes
    // the instrument percussion.
    CMidiInstrument* drums = doc.song.CreateInstrumentForChannel(9);
    CMidiInstrument* piano = doc.song.CreateInstrumentForChannel(0);
    ASSERT_NE(drums, nullptr);
    EXPECT_TRUE(drums->IsPercussion());
    EXPECT_FALSE(piano->IsPercussion());
    EXPECT_TRUE(piano->IsLocked());
    EXPECT_EQ(piano->GetPort(), 0);
    // A song outside a test document creates no instrument and answers null, so callers have to
    // check the result.
    CMidi bare;
    EXPECT_EQ(bare.CreateInstrumentForChannel(0), nullptr);
}

}  // namespace

namespace {

TEST(MidiInstrumentList, ScalingVelocitiesAndDurationsUndoesAsOneStep)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    CMidiNote* loud = InsertNote(doc.transaction, measure, nullptr, 0, 300, 60, 100);
    CMidiNote* soft = InsertNote(doc.transaction, measure, nullptr, 10, 1, 62, 2);
    // Counted after the two inserted notes, so that the comparison below sees just what the
    // scaling adds.
    const size_t actions = doc.history.GetCount();

    EXPECT_TRUE(doc.instruments.ScaleVelocitiesAndDurations(doc.transaction, part, 1.0, 1.0));
    EXPECT_EQ(doc.history.GetCount(), actions) << "factors of 1.0 record nothing";

    // The scaling records into the step its caller has opened; Begin and End around it make one
    // undo step of both notes.
    doc.transaction.Begin(0);
    // The first factor scales velocities, the second lengths. 100 * 2.0 = 200 is capped at 127 and
    // 300 * 0.1 gives 30; the soft note goes from velocity 2 to 4, and its length of 1 * 0.1 is
    // raised to 1.
    EXPECT_TRUE(doc.instruments.ScaleVelocitiesAndDurations(doc.transaction, part, 2.0, 0.1));
    doc.transaction.End();
    EXPECT_EQ(loud->GetVelocity(), 127);
    EXPECT_EQ(loud->GetFullLength(0), 30);
    EXPECT_EQ(soft->GetVelocity(), 4);
    EXPECT_EQ(soft->GetFullLength(0), 1) << "at least one tick";

    doc.transaction.Begin(0);
    // 4 * 0.001 would round to velocity 0, which in a MIDI note-on means note-off, so it is held
    // at 1. The length starts from the already scaled 30 and becomes 60.
    doc.instruments.ScaleVelocitiesAndDurations(doc.transaction, part, 0.001, 2.0);
    doc.transaction.End();
    EXPECT_EQ(soft->GetVelocity(), 1) << "at least 1";
    EXPECT_EQ(loud->GetFullLength(0), 60);

    // Two undos for the two scaling steps. The old values must come from the record, since capping
    // loses them: dividing 127 by 2.0 would not give back 100.
    ASSERT_TRUE(doc.history.Undo());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(loud->GetVelocity(), 100);
    EXPECT_EQ(loud->GetFullLength(0), 300);
    EXPECT_EQ(soft->GetVelocity(), 2);
}

TEST(MidiInstrumentList, ScalingMarkedNotesKeepsToTheTrackAndRefusesOverlongLengths)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(2, 1);
    CMidiNote* marked = InsertNote(doc.transaction, part->GetTrack(1)->GetFirstMeasure(), nullptr, 0, 100, 60, 50);
    CMidiNote* unmarked = InsertNote(doc.transaction, part->GetTrack(1)->GetFirstMeasure(), nullptr, 10, 100, 62, 50);
    CMidiNote* other = InsertNote(doc.transaction, part->GetTrack(2)->GetFirstMeasure(), nullptr, 0, 100, 64, 50);
    marked->Mark();
    other->Mark();
    CMidiPart* stranger = doc.AddPart(1, 1);

    // The track comes from part, but stranger is passed as the part, so the call is refused.
    EXPECT_FALSE(doc.instruments.ScaleMarkedVelocitiesAndDurations(doc.transaction, stranger, part->GetTrack(1), 2.0, 2.0))
        << "the track must belong to the part";
    doc.transaction.Begin(0);
    // 100 * 3e7 = 3e9 ticks exceeds the largest 32-bit signed integer, 2147483647. The refusal is
    // complete: the velocity stays at 50 although its factor alone would have been acceptable.
    EXPECT_FALSE(doc.instruments.ScaleMarkedVelocitiesAndDurations(doc.transaction, part, nullptr, 2.0, 3e7));
    doc.transaction.End();
    EXPECT_EQ(marked->GetFullLength(0), 100) << "a length past the tick range changes nothing";
    EXPECT_EQ(marked->GetVelocity(), 50);

    doc.transaction.Begin(0);
    // A note has to be marked and lie on the given track to change: 50 * 1.5 = 75 and 100 * 0.5 =
    // 50 for the first note, while the second lacks the mark and the third is on track 2.
    EXPECT_TRUE(doc.instruments.ScaleMarkedVelocitiesAndDurations(doc.transaction, part, part->GetTrack(1), 1.5, 0.5));
    doc.transaction.End();
    EXPECT_EQ(marked->GetVelocity(), 75);
    EXPECT_EQ(marked->GetFullLength(0), 50);
    EXPECT_EQ(unmarked->GetVelocity(), 50);
    EXPECT_EQ(other->GetVelocity(), 50) << "another track's marks stay";
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(marked->GetVelocity(), 50);
    EXPECT_EQ(marked->GetFullLength(0), 100);
}

}  // namespace

}  // namespace midi_instrument_test
