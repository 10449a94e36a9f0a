// The MIDI port manager on a scripted device environment: the remembered device masks, the port
// records, registering and releasing instruments, moving them, the slot setters, port volumes and
// the automatic channel assignment; with the mends for devices beyond 30 and ports beyond the list.
#include "playback/MidiPortManager.h"

#include "midi/model/MidiTestDocument.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace midi_test;

namespace {

// Stands in for the MIDI devices and the engine: device queries are answered from two name lists,
// and what is sent to the engine or the console is recorded for the tests to compare. A device's
// index is its place in the list, and a device named "!" fails its caps query.
class FakeEnvironment : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return static_cast<UINT>(outputs.size()); }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override
    {
        // at() throws for an index outside the list, the mapper's -1 included, so a query for a
        // device that does not exist shows up as a failed test.
        const std::string& name = outputs.at(static_cast<size_t>(device));
        // Returns before writing to caps, so an unreadable device's record holds just what the
        // caller put there.
        if (name == "!") return ENGINE_MMSYSERR_ERROR;
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", name.c_str());
        // Differs from the 5 expected of the mapper, so a record filled from here can be told from
        // the mapper's own.
        caps.wTechnology = 7;
        return 0;
    }
    UINT GetInputCount() override { return static_cast<UINT>(inputs.size()); }
    UINT GetInputCaps(int device, tagMidiInputCaps& caps) override
    {
        const std::string& name = inputs.at(static_cast<size_t>(device));
        if (name == "!") return ENGINE_MMSYSERR_ERROR;
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", name.c_str());
        return 0;
    }
    int SendEngineMessage(DWORD word, int param) override
    {
        words.push_back(word);
        params.push_back(param);
        return 0;
    }
    void UpdateMidiConsole(int code) override { consoleCodes.push_back(code); }
    // Any value name other than "OutDevNames" yields the input names.
    CString GetRememberedNames(const char* value) override { return std::string(value) == "OutDevNames" ? outNames : inNames; }

    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    CString outNames;
    CString inNames;
    // words and params grow together, so one index describes one send; a test that clears words
    // alone can no longer pair the two.
    std::vector<DWORD> words;
    std::vector<int> params;
    std::vector<int> consoleCodes;
};

class PortManagerTest : public ::testing::Test {
protected:
    // The environment is installed before a test body builds its manager, and removed in TearDown
    // while env still exists.
    void SetUp() override { SetMidiDeviceEnvironment(&env); }
    void TearDown() override { SetMidiDeviceEnvironment(nullptr); }
    FakeEnvironment env;
};

// The number in a name equals the device index: a count of 32 gives devices 0 to 31.
std::vector<std::string> NumberedNames(int count, const char* stem)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

TEST_F(PortManagerTest, RememberedDevicesGiveTheMasks)
{
    // In both masks device n has bit n + 1, and bit 0 of the output mask is the mapper. So with
    // Synth A and Synth B as devices 0 and 1, mapper, A and B give 1 + 2 + 4 = 0x7, and Pads,
    // input device 1, gives 0x4.
    struct Row {
        const char* what;
        std::vector<std::string> outputs;
        std::vector<std::string> inputs;
        const char* outNames;
        const char* inNames;
        DWORD outputMask;
        DWORD inputMask;
    };
    const std::vector<std::string> synths = {"Synth A", "Synth B"};
    const std::vector<std::string> keys = {"Keys", "Pads"};
    // 32 devices are the fewest that include both 30, whose bit 31 is the top one of a DWORD, and
    // 31, which would need bit 32.
    std::vector<std::string> many = NumberedNames(32, "Out ");
    std::vector<std::string> manyIn = NumberedNames(32, "In ");
    const Row rows[] = {
        {"nothing saved: the mapper and input 0", synths, keys, "", "", 0x1, 0x2},
        {"no input devices", synths, {}, "", "", 0x1, 0x0},
        {"names of absent devices count as nothing saved", synths, keys, "Gone\n", "Gone\n", 0x1, 0x2},
        {"every present name, in any order", synths, keys, "Synth B\nMIDI Mapper\nSynth A\n", "Pads\n", 0x7, 0x4},
        {"runs of line feeds are one separator", synths, keys, "\n\nSynth B\n\n\n", "Pads", 0x4, 0x4},
        {"two devices of one name: the first", {"Same", "Same"}, {"Same", "Same"}, "Same\n", "Same\n", 0x2, 0x2},
        {"an empty name never matches an unreadable device", {"!", "Synth"}, {"!", "Keys"}, "\n", "\n", 0x1, 0x2},
        {"device 30 is the last with a bit", many, manyIn, "Out 30\n", "In 30\n", 0x80000000u, 0x80000000u},
        {"device 31 has no bit and is never selected", many, manyIn, "Out 31\n", "In 31\n", 0x1, 0x2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        env.outputs = row.outputs;
        env.inputs = row.inputs;
        env.outNames = row.outNames;
        env.inNames = row.inNames;
        // Built anew in each row, after the environment is filled: the masks and the port list are
        // checked with no loading call in between.
        CMidiPortManager manager;
        EXPECT_EQ(manager.GetOutputMask(), row.outputMask);
        EXPECT_EQ(manager.GetInputMask(), row.inputMask);
        EXPECT_EQ(LoadRememberedOutputMask(), row.outputMask);
        EXPECT_EQ(LoadRememberedInputMask(), row.inputMask);
        // The mapper is the one extra port. Unreadable devices and device 31 count too, though the
        // latter can't be selected.
        EXPECT_EQ(manager.GetPortCount(), static_cast<int>(row.outputs.size()) + 1);
    }
}

TEST_F(PortManagerTest, DeviceBitsAndPortRecords)
{
    // The bit is 1 shifted by device + 1: the mapper, device -1, gives 1 and device 4 gives 1 << 5
    // = 0x20.
    EXPECT_EQ(DeviceBit(-1), 1u);
    EXPECT_EQ(DeviceBit(4), 0x20u);
    EXPECT_EQ(DeviceBit(31), 0u) << "a shift of 32 would alias the mapper";
    // Even a mask with every bit set does not hold device 31, because its bit is 0.
    EXPECT_FALSE(IsDeviceInMask(31, 0xFFFFFFFFu));
    EXPECT_TRUE(IsDeviceInMask(-1, 1));

    // Port numbers are device indexes plus one: the unreadable device 0 becomes port 1 and Synth,
    // device 1, becomes port 2.
    env.outputs = {"!", "Synth"};
    CMidiPortManager manager;
    const tagMidiPort* mapper = manager.GetPort(0);
    ASSERT_NE(mapper, nullptr);
    EXPECT_STREQ(mapper->GetName(), "MIDI Mapper");
    EXPECT_EQ(mapper->caps.wTechnology, 5);
    EXPECT_EQ(mapper->caps.wVoices, 16);
    EXPECT_EQ(mapper->caps.wNotes, 1);
    EXPECT_EQ(mapper->caps.wChannelMask, 0xFFFF);
    EXPECT_EQ(mapper->caps.dwSupport, 2u);
    EXPECT_EQ(mapper->GetNumber(), 0);
    EXPECT_EQ(mapper->leftVolume, 0xFFFF);
    ASSERT_EQ(mapper->banks.size(), 1u);
    EXPECT_EQ(mapper->banks[0].drumSet, 6);
    EXPECT_TRUE(mapper->IsDrumChannel(9));
    EXPECT_FALSE(mapper->IsDrumChannel(0));
    // Channel 16 is past the last of the sixteen, so the query must answer false and not test a
    // bit beyond the mask.
    EXPECT_FALSE(mapper->IsDrumChannel(16));
    // 255 marks a slot that no program occupies; releasing the last occupant brings the slot back
    // to it.
    EXPECT_EQ(mapper->slots[3].program, 255);
    // An unreadable device keeps a port with a zeroed record.
    const tagMidiPort* broken = manager.GetPort(1);
    ASSERT_NE(broken, nullptr);
    EXPECT_STREQ(broken->GetName(), "");
    EXPECT_EQ(broken->caps.wTechnology, 0);
    // A port's bit is 1 << its number, the same as its device's: port 1 is device 0, giving 2.
    EXPECT_EQ(broken->GetDeviceBit(), 2u);
    EXPECT_EQ(manager.GetPort(2)->GetNumber(), 2);
    // GetPort checks its index.
    EXPECT_EQ(manager.GetPort(-1), nullptr);
    // Two devices and the mapper make ports 0 to 2, so 3 is the first index beyond the list.
    EXPECT_EQ(manager.GetPort(3), nullptr);
    EXPECT_FALSE(manager.IsPortSelected(7));
    EXPECT_FALSE(manager.IsDrumChannel(7, 9));
}

TEST_F(PortManagerTest, PortVolumesGoToSelectedPortsOnly)
{
    env.outputs = {"A", "B"};
    // Selects port 2 alone, so neither the mapper nor port 1 may add words to the list below.
    env.outNames = "B\n";
    CMidiPortManager manager;
    manager.GetPort(2)->leftVolume = 0x8000;
    manager.SendPortVolumes();
    // Each word holds a command in its top byte, the port in the next and a value in the low half:
    // left volume 0x8000, right volume still at its initial 0xFFFF, then a percentage, 0x64 = 100.
    EXPECT_EQ(env.words, (std::vector<DWORD>{0x83028000u, 0x8402FFFFu, 0x85020064u}));
    EXPECT_EQ(env.params, (std::vector<int>{0, 0, 0}));
    env.words.clear();
    manager.GetPort(2)->leftVolume = 0x1000;
    manager.GetPort(2)->rightVolume = 0x2000;
    manager.GetPort(2)->SendVolume();
    // 8192 * 100 / 65535 is 12.5, cut to 12 = 0x0C; the result is a whole percentage and rounds
    // down.
    EXPECT_EQ(env.words.back(), 0x8502000Cu) << "0x2000 * 100 / 0xFFFF";
}

TEST_F(PortManagerTest, FirstOutputPortAndChannelSearches)
{
    env.outputs = {"A", "B", "C"};
    // Saved in the order C, A, yet the first output port is 1: the lowest selected port number
    // counts, not the order of the names.
    env.outNames = "C\nA\n";
    CMidiPortManager manager;
    EXPECT_EQ(manager.GetFirstOutputPort(), 1);
    int melodic = 0, drum = 0;
    manager.CountChannels(melodic, drum);
    // Ports 1 and 3 are selected, each with 15 melodic channels and one drum channel: 2 * 15 = 30
    // and 2 * 1 = 2.
    EXPECT_EQ(melodic, 30);
    EXPECT_EQ(drum, 2);
    // Values no search can return, so the checks show that both are written.
    int port = -5, channel = -5;
    EXPECT_TRUE(manager.FindFirstDrumChannel(port, channel));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(channel, 9);
    // The search goes on after the address passed in and overwrites it with the next match, so
    // repeated calls walk all channels of one kind in port order.
    EXPECT_TRUE(manager.FindNextChannel(port, channel, true));
    EXPECT_EQ(port, 3) << "port 2 is not selected";
    EXPECT_EQ(channel, 9);
    // A failed search resets the address to 0, 0, which is also a valid address; a caller must go
    // by the returned bool and not by the values.
    EXPECT_FALSE(manager.FindNextChannel(port, channel, true));
    EXPECT_EQ(port, 0);
    EXPECT_EQ(channel, 0);
    port = 1;
    channel = 15;
    // Channel 15 is the last of port 1, so the walk passes over the unselected port 2 and goes on
    // at channel 0 of port 3.
    EXPECT_TRUE(manager.FindNextChannel(port, channel, false));
    EXPECT_EQ(port, 3);
    EXPECT_EQ(channel, 0);
    // With nothing selected there is no fallback to the mapper: the answer is -1, and the channel
    // search fails.
    manager.SetOutputMask(0);
    EXPECT_EQ(manager.GetFirstOutputPort(), -1);
    EXPECT_FALSE(manager.FindFirstChannel(port, channel, false));
}

// A document whose instruments the manager holds.
// The instruments' outputs as the playback window gives them: words to the engine, short messages
// with the manager's output mask.
class ManagerOutputs : public IMidiOutputs {
public:
    // Keeps a reference to the owning pointer and not to the manager, because some tests replace
    // the manager after SetUp; each send then reads the mask of the current one.
    explicit ManagerOutputs(const std::unique_ptr<CMidiPortManager>& manager) : m_manager(manager) {}
    // The output mask travels as the param of the send, which is how a test can see where a short
    // message was meant to go.
    void SendToOutputs(DWORD word) override { SendCommandWord(word, static_cast<int>(m_manager->GetOutputMask())); }
    void SendCommandWord(DWORD word, int param) override { GetMidiDeviceEnvironment().SendEngineMessage(word, param); }
    void SendEventMessages(const CMidiTrackEvent&, int, int, int) override {}

private:
    const std::unique_ptr<CMidiPortManager>& m_manager;
};

class PortManagerSongTest : public PortManagerTest {
protected:
    void SetUp() override
    {
        // The base class installs the environment first, since the manager built next takes its
        // devices from it. env.outputs is still empty here, so this manager has the mapper as its
        // single port.
        PortManagerTest::SetUp();
        manager = std::make_unique<CMidiPortManager>();
        doc.instruments.SetPortManager(manager.get());
        doc.instruments.SetOutputs(&outputs);
    }
    // Makes an instrument at port 0, channel 0 that is not yet registered. events and notes set
    // its two use counts: one of each makes it note-bearing, notes = 0 makes it event-only, and
    // zero for both makes it unused.
    CMidiInstrument* Add(int program, bool percussion = false, int events = 1, int notes = 1)
    {
        CMidiInstrument* instrument = doc.instruments.CreateInstrument();
        instrument->SetProgram(static_cast<BYTE>(program));
        instrument->SetPercussion(percussion);
        instrument->SetPort(0);
        instrument->SetChannel(0);
        for (int i = 0; i < events; ++i) instrument->AddUse();
        for (int i = 0; i < notes; ++i) instrument->AddNoteUse();
        return instrument;
    }
    TestMidiDocument doc;
    std::unique_ptr<CMidiPortManager> manager;
    ManagerOutputs outputs {manager};
};

TEST_F(PortManagerSongTest, ReleasingTheLastOccupantFreesTheSlot)
{
    CMidiInstrument* a = Add(40);
    CMidiInstrument* b = Add(41);
    EXPECT_TRUE(manager->RegisterInstrument(0, 3, a));
    // Two instruments may share a slot; the one registered last sets the slot's program, here 41.
    // Registering also writes the address into the instrument, which Add had left on channel 0.
    EXPECT_TRUE(manager->RegisterInstrument(0, 3, b));
    EXPECT_EQ(a->GetChannel(), 3);
    EXPECT_EQ(manager->GetPort(0)->slots[3].program, 41);
    // For an instrument already registered this raises its count from 1 to 2 and looks for no new
    // channel.
    EXPECT_TRUE(manager->AddInstrumentRef(a));
    EXPECT_EQ(manager->GetRefCount(a), 2u);
    manager->ReleaseInstrumentRef(a);
    EXPECT_TRUE(manager->IsRegistered(a)) << "one reference left";
    manager->ReleaseInstrumentRef(a);
    EXPECT_FALSE(manager->IsRegistered(a));
    EXPECT_EQ(manager->GetPort(0)->slots[3].program, 41) << "another instrument still plays there";
    manager->ReleaseInstrumentRef(b);
    EXPECT_EQ(manager->GetPort(0)->slots[3].program, 255);
    EXPECT_TRUE(manager->GetOccupants().empty());
    // A release with no reference left has to be tolerated; b was already gone.
    manager->ReleaseInstrumentRef(b);
    EXPECT_FALSE(manager->IsRegistered(nullptr));
    // A null instrument is accepted and leaves the slot free, whereas AddInstrumentRef reports
    // false for null.
    EXPECT_TRUE(manager->RegisterInstrument(0, 4, nullptr));
    EXPECT_EQ(manager->GetPort(0)->slots[4].program, 255);
}

TEST_F(PortManagerSongTest, RegisteringSendsStateAndAddRefFindsAnUnusedChannel)
{
    CMidiInstrument* locked = Add(10);
    locked->SetLocked(true);
    locked->SetChannel(5);
    EXPECT_TRUE(manager->AddInstrumentRef(locked));
    EXPECT_EQ(locked->GetChannel(), 5) << "a locked instrument keeps its channel";
    // State: reset controllers, program, transposition, pan, volume, mute word.
    ASSERT_EQ(env.words.size(), 6u);
    // Program change on channel 5: status 0xC5 in the low byte, then program 10 = 0x0A.
    EXPECT_EQ(env.words[1], 0x00000AC5u);
    EXPECT_EQ(env.params[1], 1) << "short messages go to the selected outputs";
    // Engine commands carry a nonzero top byte, unlike the short messages before it; 0x81 is the
    // mute word.
    EXPECT_EQ(env.words[5] >> 24, 0x81u);
    CMidiInstrument* drum = Add(0, true);
    EXPECT_TRUE(manager->AddInstrumentRef(drum));
    // The percussion flag picks the kind of channel to look for, so the drum leaves channel 0,
    // where Add put it, for 9.
    EXPECT_EQ(drum->GetChannel(), 9);
    // Every melodic channel in use: the fallback is port 0, channel 0.
    for (int c = 0; c < 16; ++c)
        if (c != 9) manager->GetPort(0)->slots[static_cast<size_t>(c)].program = 1;
    CMidiInstrument* late = Add(20);
    // Starts on 7 so that the expected 0 can only come from the fallback and not from a kept
    // channel.
    late->SetChannel(7);
    EXPECT_TRUE(manager->AddInstrumentRef(late));
    EXPECT_EQ(late->GetChannel(), 0);
    EXPECT_FALSE(manager->AddInstrumentRef(nullptr));
}

TEST_F(PortManagerSongTest, MovingSendsRerouteOnlyForANewAddress)
{
    env.outputs = {"A"};
    // The manager from SetUp was built before env.outputs had a device, so a new one is needed to
    // get port 1. The document has to be linked again, as it pointed to the manager replaced here.
    manager = std::make_unique<CMidiPortManager>();
    doc.instruments.SetPortManager(manager.get());
    CMidiInstrument* instrument = Add(5);
    manager->RegisterInstrument(0, 2, instrument);
    env.words.clear();
    EXPECT_TRUE(manager->MoveInstrument(instrument, 0, 2));
    ASSERT_FALSE(env.words.empty());
    // Controller 0x7B, all notes off, with status 0xB2 for channel 2. Moving to the same address
    // still silences the channel.
    EXPECT_EQ(env.words[0], 0x00007BB2u) << "notes off on the old channel, and no re-route";
    env.words.clear();
    EXPECT_TRUE(manager->MoveInstrument(instrument, 1, 9));
    ASSERT_GE(env.words.size(), 2u);
    // Below the command byte 0x9C the old address takes the upper twelve bits, 002 for port 0
    // channel 2, and the new one the lower twelve, 019 for port 1 channel 9. The re-route goes out
    // before the notes off.
    EXPECT_EQ(env.words[0], 0x9C002019u);
    EXPECT_EQ(env.words[1], 0x00007BB2u);
    EXPECT_EQ(instrument->GetPort(), 1);
    EXPECT_TRUE(instrument->IsPercussion()) << "the kind of the target channel";
    EXPECT_EQ(manager->GetOccupants().count({1, 9}), 1u);
    // One entry in all, so the old address {0, 2} was dropped when the new one was added.
    EXPECT_EQ(manager->GetOccupants().size(), 1u);
    EXPECT_FALSE(manager->MoveInstrument(instrument, 2, 0)) << "port beyond the list";
    EXPECT_FALSE(manager->MoveInstrument(instrument, 0, 16));
    EXPECT_FALSE(manager->MoveInstrument(nullptr, 0, 0));
    // An unregistered instrument moves silently.
    CMidiInstrument* free = Add(6);
    env.words.clear();
    // With no registration there is no slot to silence or re-route; just the instrument's own
    // address changes.
    EXPECT_TRUE(manager->MoveInstrument(free, 1, 4));
    EXPECT_TRUE(env.words.empty());
    EXPECT_FALSE(free->IsPercussion());
}

TEST_F(PortManagerSongTest, SlotSettersRefreshEveryOccupant)
{
    CMidiInstrument* a = Add(5);
    CMidiInstrument* b = Add(6);
    CMidiInstrument* outside = Add(7);
    // The slot setters work through the instrument's registration, so for one outside they report
    // false and notify no console.
    EXPECT_FALSE(manager->SetVolume(50, outside));
    EXPECT_FALSE(manager->SetPan(50, outside));
    EXPECT_FALSE(manager->SetTransposition(3, outside));
    EXPECT_TRUE(env.consoleCodes.empty());
    manager->RegisterInstrument(0, 1, a);
    manager->RegisterInstrument(0, 1, b);
    EXPECT_TRUE(manager->SetVolume(90, a));
    EXPECT_TRUE(manager->SetPan(20, a));
    EXPECT_TRUE(manager->SetTransposition(-5, a));
    EXPECT_TRUE(manager->SetProgram(33, a));
    // One code per call, for volume, pan, transposition and program in that order, although two
    // instruments share the slot.
    EXPECT_EQ(env.consoleCodes, (std::vector<int>{15, 16, 17, 18}));
    for (const CMidiInstrument* instrument : {a, b}) {
        EXPECT_EQ(instrument->GetVolume(), 90);
        EXPECT_EQ(instrument->GetPan(), 20);
        EXPECT_EQ(instrument->GetTransposition(), -5);
        EXPECT_EQ(instrument->GetCurrentProgram(), 33);
    }
    // The instrument's own feed reaches the slot.
    b->SetCurrentProgram(12);
    EXPECT_EQ(manager->GetPort(0)->slots[1].program, 12);
    EXPECT_EQ(a->GetCurrentProgram(), 12);
}

TEST_F(PortManagerSongTest, LockedPortsBeyondTheListOrUnselectedMoveToTheFirstOutput)
{
    env.outputs = {"A", "B"};
    // Selects port 2 alone; not even the mapper is an allowed target in this test.
    env.outNames = "B\n";
    manager = std::make_unique<CMidiPortManager>();
    doc.instruments.SetPortManager(manager.get());
    CMidiInstrument* gone = Add(1);
    gone->SetLocked(true);
    gone->SetPort(9);  // a device removed since the song was saved
    gone->SetChannel(4);
    CMidiInstrument* unselected = Add(2);
    unselected->SetLocked(true);
    unselected->SetPort(1);
    // A port that exists but is not selected, together with a channel past 15: both have to be
    // replaced.
    unselected->SetChannel(200);
    CMidiInstrument* drum = Add(3, true);
    drum->SetLocked(true);
    drum->SetPort(-1);
    drum->SetChannel(16);
    CMidiInstrument* other = Add(4);
    EXPECT_TRUE(manager->AssignChannels(&doc.song));
    EXPECT_EQ(gone->GetPort(), 2);
    // The channel was valid, so just the port is replaced.
    EXPECT_EQ(gone->GetChannel(), 4);
    EXPECT_EQ(unselected->GetPort(), 2);
    EXPECT_EQ(unselected->GetChannel(), 0) << "the port's first melodic channel";
    EXPECT_EQ(drum->GetPort(), 2);
    EXPECT_EQ(drum->GetChannel(), 9);
    EXPECT_EQ(other->GetPort(), 2);
    EXPECT_EQ(other->GetChannel(), 1) << "channel 0 is taken by a locked instrument";
}

// One row per assignment case on the mapper alone: 15 melodic channels and channel 9 for drums.
TEST_F(PortManagerSongTest, AssignChannelsPasses)
{
    // One instrument to create, with the result expected for it. program and transposition form
    // its group when there are more instruments than channels.
    struct Spec {
        int program;
        bool percussion;
        int events;
        int notes;
        bool locked;
        int channel;   // the locked instrument's, or the expected one
        int transposition;
    };
    struct Row {
        const char* what;
        std::vector<Spec> instruments;
        bool result;
    };
    // An unlocked melodic instrument with one event; notes = 0 makes it event-only.
    auto melodic = [](int program, int expected, int notes = 1, int transposition = 0) {
        return Spec{program, false, 1, notes, false, expected, transposition};
    };
    std::vector<Spec> distinct{melodic(1, 0), melodic(2, 1), melodic(3, 2), Spec{0, true, 1, 1, false, 9, 0}};
    // The two locked ones hold channel 4, so the five others get 0, 1, 2, 3 and then 5.
    std::vector<Spec> locked{Spec{1, false, 1, 1, true, 4, 0}, Spec{2, false, 1, 1, true, 4, 0}, melodic(3, 0), melodic(4, 1),
                             melodic(5, 2), melodic(6, 3), melodic(7, 5)};
    // 14 note-bearing and 2 event-only instruments: too many for distinct channels, not for notes.
    std::vector<Spec> byNotes;
    const int free[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 14; ++i) byNotes.push_back(melodic(i, free[i]));
    // Event-only instruments stand in the middle and at the end of the list, yet get no channel
    // before the note-bearing ones: those take the first 14 free channels, up to 14, and both
    // event-only ones share the fifteenth, 15.
    byNotes.insert(byNotes.begin() + 3, melodic(50, 15, 0));
    byNotes.push_back(melodic(51, 15, 0));
    // 17 note-bearing instruments of 15 programs: grouped by program once transpositions are ignored.
    std::vector<Spec> grouped;
    for (int i = 0; i < 15; ++i) grouped.push_back(melodic(i, free[i]));
    // With transposition 12 and -12 these form groups of their own, 17 in all for 15 channels. By
    // program alone there are 15, so they join programs 0 and 1 on channels 0 and 1.
    grouped.push_back(melodic(0, 0, 1, 12));
    grouped.push_back(melodic(1, 1, 1, -12));
    // 17 programs for 15 channels: the walk stops; the rest keep their channel.
    std::vector<Spec> tooMany;
    for (int i = 0; i < 15; ++i) tooMany.push_back(melodic(i, free[i]));
    tooMany.push_back(melodic(15, 0));
    tooMany.push_back(melodic(16, 0));
    // The last two find no channel. They start on 7 and must still be there afterwards, so 7
    // replaces the 0 given above.
    tooMany[15].channel = 7;
    tooMany[16].channel = 7;
    // Drum instruments beyond the drum channels share the one.
    std::vector<Spec> drums{Spec{0, true, 1, 1, false, 9, 0}, Spec{1, true, 1, 1, false, 9, 0}, Spec{2, true, 1, 0, false, 9, 0}};
    const Row rows[] = {
        {"each instrument its own channel", distinct, true},
        {"two locked on one channel stay; others skip it", locked, true},
        {"note-bearing instruments get channels; event-only ones share the next", byNotes, true},
        {"groups of (program, transposition), then of program", grouped, true},
        {"more groups than channels", tooMany, false},
        {"drums beyond the drum channels share one", drums, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestMidiDocument song;
        song.instruments.SetPortManager(manager.get());
        std::vector<CMidiInstrument*> made;
        for (const Spec& spec : row.instruments) {
            CMidiInstrument* instrument = song.instruments.CreateInstrument();
            instrument->SetProgram(static_cast<BYTE>(spec.program));
            instrument->SetPercussion(spec.percussion);
            instrument->SetLocked(spec.locked);
            instrument->SetTransposition(spec.transposition);
            instrument->SetPort(0);
            // Unlocked instruments of a succeeding row start on 7 and have to be moved to the
            // expected channel. Locked ones, and those of the failing row, start on the channel
            // they are expected to end on.
            instrument->SetChannel(static_cast<BYTE>(spec.locked || !row.result ? spec.channel : 7));
            for (int i = 0; i < spec.events; ++i) instrument->AddUse();
            for (int i = 0; i < spec.notes; ++i) instrument->AddNoteUse();
            made.push_back(instrument);
        }
        EXPECT_EQ(manager->AssignChannels(&song.song), row.result);
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i]->GetPort(), 0) << i;
            EXPECT_EQ(made[i]->GetChannel(), row.instruments[i].channel) << "instrument " << i;
        }
    }
}

// The grouped pass of a song with a score, on the mapper alone (15 melodic channels): first by
// (main staff index, program), then by main staff index alone, then as a song without a score.
TEST_F(PortManagerSongTest, AssignChannelsGroupsTheVoicesOfAScoresStaves)
{
    const int free[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};  // the melodic channels
    constexpr int kNoStaff = -1;
    struct Voice {
        int staff;  // index among all staves of the row's parts, or kNoStaff
        int program;
        int channel;  // expected
    };
    struct Row {
        const char* what;
        std::vector<std::vector<int>> parts;  // the kinds of each part's staves
        std::vector<Voice> voices;
    };
    // Builds the voices staff by staff; program and channel are functions of the staff and the
    // voice within it.
    auto staves = [](int count, int voices, auto program, auto channel) {
        std::vector<Voice> out;
        for (int s = 0; s < count; ++s)
            for (int v = 0; v < voices; ++v) out.push_back({s, program(s, v), channel(s, v)});
        return out;
    };
    const int M = CStaff::KIND_MAIN, O = CStaff::KIND_OSSIA_ABOVE;
    std::vector<Voice> unbound = staves(1, 4, [](int, int) { return 0; }, [](int, int) { return 0; });
    // Programs fall from 33 to 20 while channels rise: the groups are ordered by minus the
    // program, so -33 comes first and gets channel 0.
    for (int i = 0; i < 14; ++i) unbound.push_back({kNoStaff, 33 - i, free[i]});
    unbound.erase(unbound.begin() + 2, unbound.begin() + 4);  // two voices on the staff: 14 + 2 = 16
    // The staff's group comes after the 14 negative ones and takes the last free channel, 15.
    unbound[0].channel = unbound[1].channel = free[14];
    // 25 voices make exactly 15 groups. In order they are -50 to -40 for the staffless voices, -7
    // for the ossia staff, then (0, 0), (0, 9) and (1, 3), which explains the indexes into free.
    std::vector<Voice> ossia;
    for (int v = 0; v < 4; ++v) ossia.push_back({0, 0, free[12]});
    for (int v = 0; v < 4; ++v) ossia.push_back({1, 7, free[11]});
    for (int v = 0; v < 4; ++v) ossia.push_back({2, 3, free[14]});  // main staff 1 of the first part
    ossia.push_back({3, 9, free[13]});
    // Staff indexes start again in each part, so this voice falls into the same (1, 3) group as
    // the first part's second main staff.
    ossia.push_back({4, 3, free[14]});  // main staff 1 of the second part, the same program
    for (int i = 0; i < 11; ++i) ossia.push_back({kNoStaff, 40 + i, free[10 - i]});
    const Row rows[] = {
        {"voices of one staff and program share a channel, whatever other staves play", {{M, M, M, M}},
         staves(4, 4, [](int, int) { return 0; }, [&](int s, int) { return free[s]; })},
        {"too many (staff, program) groups: a staff's voices share one", {{M, M, M, M}},
         staves(4, 4, [](int s, int v) { return 4 * s + v; }, [&](int s, int) { return free[s]; })},
        {"too many staves: grouped by program", {std::vector<int>(16, M)},
         staves(16, 1, [](int s, int) { return 20 + s % 3; }, [&](int s, int) { return free[s % 3]; })},
        {"voices without a staff group by minus their program, before the staves", {{M}}, unbound},
        {"an ossia staff's voices have no staff index; staves count main staves of their part", {{M, O, M}, {M, M}},
         ossia},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestMidiDocument song;
        song.instruments.SetPortManager(manager.get());
        CScore score;
        song.song.AttachScore(&score);
        std::vector<std::unique_ptr<CSystemManager>> grids;
        // Runs on across the parts, so that Voice::staff indexes it directly; each part has its
        // own system manager.
        std::vector<CStaff*> made;
        for (const std::vector<int>& kinds : row.parts) {
            grids.push_back(std::make_unique<CSystemManager>());
            for (size_t s = 0; s < kinds.size(); ++s) {
                std::vector<DWORD> measureIds;
                made.push_back(grids.back()->CreateStaff(static_cast<int>(s), 500 + static_cast<DWORD>(made.size()), kinds[s],
                                                         measureIds));
                ASSERT_NE(made.back(), nullptr);
            }
        }
        std::vector<int> nextVoice(made.size(), 0);
        std::vector<CMidiInstrument*> instruments;
        for (const Voice& voice : row.voices) {
            CMidiInstrument* instrument = song.instruments.CreateInstrument();
            instrument->SetProgram(static_cast<BYTE>(voice.program));
            instrument->SetPort(0);
            instrument->SetChannel(7);
            instrument->AddUse();
            instrument->AddNoteUse();
            if (voice.staff != kNoStaff) {
                // Voices are numbered from 0 on each staff. The link is what binds the instrument
                // to the staff, and the grouping depends on it; voices marked kNoStaff stay
                // unbound.
                made[static_cast<size_t>(voice.staff)]->LinkVoiceInstrument(instrument, nextVoice[static_cast<size_t>(voice.staff)]++);
                ASSERT_EQ(instrument->GetBoundStaff(), made[static_cast<size_t>(voice.staff)]);
            }
            instruments.push_back(instrument);
        }
        EXPECT_TRUE(manager->AssignChannels(&song.song));
        for (size_t i = 0; i < instruments.size(); ++i) {
            EXPECT_EQ(instruments[i]->GetPort(), 0) << i;
            EXPECT_EQ(instruments[i]->GetChannel(), row.voices[i].channel) << "instrument " << i;
        }
        // The score is destroyed before the song, being declared after it, so it is detached
        // first.
        song.song.AttachScore(nullptr);
    }
}

TEST_F(PortManagerSongTest, NoDrumChannelFailsTheDrumPass)
{
    // Clears the drum channels of the only port, leaving the two percussion instruments nowhere to
    // go; 0x0200, bit 9, restores channel 9 below.
    manager->GetPort(0)->banks[0].drumChannels = 0;
    Add(1);
    Add(0, true);
    Add(0, true);
    EXPECT_FALSE(manager->AssignChannels(&doc.song));
    manager->GetPort(0)->banks[0].drumChannels = 0x0200;
    EXPECT_TRUE(manager->AssignChannels(&doc.song));
}

TEST_F(PortManagerSongTest, RegisterSongWaitsWhileInstrumentsAreHeld)
{
    CMidiInstrument* used = Add(1);
    // No events and no notes, so registering the song passes it over.
    CMidiInstrument* unused = Add(2, false, 0, 0);
    used->SetChanged(true);
    EXPECT_TRUE(manager->RegisterSong(&doc.song));
    EXPECT_TRUE(manager->IsRegistered(used));
    EXPECT_FALSE(manager->IsRegistered(unused));
    used->SetChanged(true);
    EXPECT_FALSE(manager->RegisterSong(&doc.song)) << "instrument changes wait while any is registered";
    // Still 1: the refused call added no second reference.
    EXPECT_EQ(manager->GetRefCount(used), 1u);
    manager->ReleaseSong(&doc.song);
    EXPECT_FALSE(manager->IsRegistered(used));
    EXPECT_FALSE(manager->RegisterSong(nullptr));
}

TEST_F(PortManagerTest, ApplyPortSettingsCopiesBanksByNumber)
{
    env.outputs = {"A"};
    CMidiPortManager manager;
    // A copy, so the edits below don't reach the manager until ApplyPortSettings.
    std::vector<tagMidiPort> edited = manager.GetPorts();
    // Bit 0 makes channel 0 the drum channel in place of 9, on port 1 alone.
    edited[1].banks[0].drumChannels = 0x0001;
    // Settings are matched by port number, so number 40 finds no partner and has to be skipped.
    edited.emplace_back(40);  // a port the manager does not have
    manager.ApplyPortSettings(edited);
    EXPECT_TRUE(manager.GetPort(1)->IsDrumChannel(0));
    EXPECT_FALSE(manager.GetPort(1)->IsDrumChannel(9));
    EXPECT_TRUE(manager.GetPort(0)->IsDrumChannel(9));
}

TEST_F(PortManagerTest, ProcessWideManagerLinksTheMidiModel)
{
    CMidiPortManager& manager = GetMidiPortManager();
    EXPECT_EQ(&GetMidiPortManager(), &manager);
    EXPECT_EQ(GetMidiPortManagerLink(), &manager);
    DeleteMidiPortManager();
    // Find reports that no manager exists and does not create one, unlike GetMidiPortManager. The
    // model's link must be cleared with it, or it would point to a deleted manager.
    EXPECT_EQ(FindMidiPortManager(), nullptr);
    EXPECT_EQ(GetMidiPortManagerLink(), nullptr);
}

}  // namespace
