// The engine library binding against small stand-in engines (tests/programs/engines): loading only by
// absolute path, the failed-load message, a failed InitializeDll unmapping the module, the eight
// registrations in order, the wrappers' neutral values for missing entries, and unloading.
#include "playback/EngineBinding.h"

#include "platform/core/MessageBox.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string EnginePath(const char* kind) { return std::string(KANTOREL_TEST_ENGINE_DIR) + "/test_engine_" + kind + ".so"; }

// Whether the module is still mapped into the process.
bool IsMapped(const std::string& path)
{
    // RTLD_NOLOAD answers a handle only when the library is already in the process, so asking
    // never maps it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // A successful probe adds a reference to the module. Without this dlclose the probe itself
    // would keep the library mapped, and the unmapping checks after it would fail.
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A non-null handle made from a number, with no window behind it, so it may be passed on and
// compared but not used as a window. The log shows whether it arrived: the SetTimerData line
// prints "window" for it, the StartTimer line prints 0 for null.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10001)); }

class EngineBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
        // The test's name is part of the file name, so tests run side by side in separate
        // processes do not write into each other's log.
        m_log = std::string(out ? out : "/tmp") + "/engine-binding-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // A log left by an earlier run would otherwise be read as calls of this one.
        std::filesystem::remove(m_log);
        setenv("KANTOREL_TEST_ENGINE_LOG", m_log.c_str(), 1);
        unsetenv("KANTOREL_TEST_ENGINE_INIT");
        // The message service is one instance for the whole process, so messages from earlier
        // tests would still be counted.
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override
    {
        // Unloading calls into the engine, which logs BeforeFreeDll, so it comes before the log
        // variable is removed. It also runs after tests that loaded nothing or have already
        // unloaded, which the binding must accept.
        UnloadEngineLibrary();
        unsetenv("KANTOREL_TEST_ENGINE_LOG");
        unsetenv("KANTOREL_TEST_ENGINE_INIT");
    }
    // Reads the file afresh on each call. A file that does not exist gives an empty list, so
    // "nothing was called" and "no log was written" look the same to the tests.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string m_log;
};

// The order matters: it is compared as a sequence, and the sparse engine's test removes entries by
// their position.
const std::vector<std::string> kAllRegistrations = {
    "RegisterCustomMidiOutGetNumDevsProc", "RegisterCustomMidiOutGetDevCapsAProc", "RegisterCustomMidiOutOpenProc",
    "RegisterCustomMidiOutCloseProc",      "RegisterCustomMidiOutResetProc",       "RegisterCustomMidiOutShortMsgProc",
    "RegisterCustomMidiOutGetVolumeProc",  "RegisterCustomMidiOutSetVolumeProc",
};

TEST_F(EngineBindingTest, LoadsRegistersInOrderThenInitialises)
{
    ASSERT_TRUE(LoadEngineLibraryFrom(EnginePath("full"), FakeWindow()));
    EXPECT_TRUE(IsEngineLoaded());
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    std::vector<std::string> expected = kAllRegistrations;
    // The VST device: no plug-in list in the settings, so it is not counted and does not open (its
    // capability record answers all the same); one procedure rejects both volumes.
    for (const char* line : {"custom devices 0", "custom caps 0", "custom open 68 null", "custom volume same 8", "InitializeDll window 1"})
        expected.push_back(line);
    // One comparison covers the whole start: the eight registrations, the engine's calls back
    // through the registered procedures, and InitializeDll last, when the procedures are already
    // in place.
    EXPECT_EQ(Log(), expected);
    const tagEngineDllApi& api = GetEngineDllApi();
    int resolved = 0;
// Expands once for each entry of the list and adds 1 for each resolved pointer, so an entry added
// to the list without an export in the full engine makes the sum fall short of ENGINE_ENTRY_COUNT.
#define KANTOREL_COUNT_ENTRY(name, result, params) resolved += api.name != nullptr;
    KANTOREL_ENGINE_ENTRIES(KANTOREL_COUNT_ENTRY)
#undef KANTOREL_COUNT_ENTRY
    EXPECT_EQ(resolved, ENGINE_ENTRY_COUNT);
}

TEST_F(EngineBindingTest, FailedInitialisationUnmapsSilently)
{
    // 2 is refused like 0, so the answer of InitializeDll must not be tested merely for being
    // non-zero. The second pass also shows that the same file can be tried again after a failed
    // load.
    for (const char* answer : {"0", "2"}) {
        SCOPED_TRACE(answer);
        setenv("KANTOREL_TEST_ENGINE_INIT", answer, 1);
        EXPECT_FALSE(LoadEngineLibraryFrom(EnginePath("full"), nullptr));
        EXPECT_FALSE(IsEngineLoaded());
        EXPECT_FALSE(IsMapped(EnginePath("full"))) << "a library that failed to start stays mapped";
        // The table must be cleared along with the module, since a pointer kept from it would lead
        // into unmapped code.
        EXPECT_EQ(GetEngineDllApi().MidiMessage, nullptr);
        EXPECT_EQ(EngineMidiMessage(0x98000000u, 0), 0);
    }
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    // A library without InitializeDll fails the same way.
    EXPECT_FALSE(LoadEngineLibraryFrom(EnginePath("noinit"), nullptr));
    EXPECT_FALSE(IsMapped(EnginePath("noinit")));
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(EngineBindingTest, MissingLibraryShowsOneMessageNamingTheFile)
{
    // A bare name would go through the library search: refused like a missing file.
    for (const std::string& path : {std::string(KANTOREL_TEST_ENGINE_DIR) + "/absent.so", std::string("test_engine_full.so"), std::string()}) {
        SCOPED_TRACE(path);
        // Cleared on each pass, so the count of 1 below belongs to this path alone.
        CMessageBoxService::Instance().ClearShown();
        EXPECT_FALSE(LoadEngineLibraryFrom(path, nullptr));
        EXPECT_FALSE(IsEngineLoaded());
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        const CString& text = CMessageBoxService::Instance().Shown()[0].text;
        // The text names the engine's regular file whichever path was tried.
        EXPECT_STREQ(text, "Failed to load midi library (kr5Timer.so). Playback and recording will not be possible.");
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(EngineBindingTest, LibraryPathIsAbsoluteInTheProgramFolder)
{
    const std::string path = GetEngineLibraryPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(std::filesystem::path(path).filename(), "kr5Timer.so");
    // The stand-in engine beside the test program, as the engine is beside the program.
    EXPECT_TRUE(LoadEngineLibrary(nullptr));
    EXPECT_TRUE(IsMapped(path));
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(EngineBindingTest, WrappersPassArgumentsAndResults)
{
    ASSERT_TRUE(LoadEngineLibraryFrom(EnginePath("full"), FakeWindow()));
    // Drops the lines written while loading, so the list below starts with the first wrapper call.
    std::filesystem::remove(m_log);
    tagEngineRecord record{-5, 0x00403C90u, 0x00003C80u, 7, 7};
    EXPECT_EQ(EngineSetTimerData(1, 2000, 500, -1, 240, FakeWindow(), 3, 4, 5), 240);
    EXPECT_EQ(EngineStartTimer(1, 2000, 500, -1, 241, nullptr, 3, 0, 1), 241);
    EXPECT_EQ(EngineMidiMessage(0x8907A120u, -1), 0);
    EXPECT_EQ(EngineGoToTime(960, FakeWindow(), 3, 0), 960);
    EXPECT_EQ(EngineStartRecord(1, FakeWindow(), 3, 4, 0, 1920, 1, 0x6), 1920);
    EXPECT_TRUE(EngineStartEcho(1, 3));
    EXPECT_FALSE(EngineStartEcho(2, 3)) << "only exactly 1 means running";
    EXPECT_FALSE(EngineStopEcho()) << "only exactly 1 means stopped";
    // The log shows 4096 going in, so 4097 can only be the engine's own answer and not the
    // argument handed back.
    EXPECT_EQ(EngineAllocCircularBuffer(ENGINE_BUFFER_CAPACITY), 4097u);
    EXPECT_EQ(EngineFreeCircularBuffer(9), 9);
    EXPECT_EQ(EngineIsBufFull(3), 0);
    EXPECT_EQ(EnginePutEvent(3, &record), -5);
    tagEngineRecord taken;
    // The result needs more than 16 bits: 0x10001 cut to 16 bits would arrive as 1.
    EXPECT_EQ(EngineGetEvent(4, &taken), 0x10001);
    EXPECT_EQ(taken.time, 480);
    EngineCBufSetDir(3, -1);
    EngineSetPending_WM_PERIOD(3, 0);
    EngineSetPending_WM_TAKENEVENT(3, 0);
    EngineSetPending_WM_INPUTEVENT(4, 0);
    EngineEnableSound(0x5);
    EngineStopRecord();
    EngineStopTimer();
    EngineAllNotesOff();
    EngineClearCircularBuffer(3);
    EXPECT_EQ(EngineMidiOutGetNumDevs(), 2u);
    tagEngineMidiOutCaps caps;
    EXPECT_EQ(EngineMidiOutGetDevCapsA(1, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.szPname, "Test out 1");
    const std::vector<std::string> expected = {
        "SetTimerData 1 2000 500 -1 240 window 3 4 00000005",
        "StartTimer 1 2000 500 -1 241 0 3 0 00000001",
        "MidiMessage 8907a120 -1",
        "GoToTime 960 3 0",
        "StartRecord 1 3 4 0 1920 1 00000006",
        "StartEcho 00000001 00000003",
        "StartEcho 00000002 00000003",
        "StopEcho",
        "AllocCircularBuffer 4096",
        "FreeCircularBuffer 9",
        "IsBufFull 3",
        "PutEvent 3 -5 00403c90 00003c80 00000007 00000007",
        "GetEvent 4",
        "CBufSetDir 3 -1",
        "SetPending_WM_PERIOD 3 0",
        "SetPending_WM_TAKENEVENT 3 0",
        "SetPending_WM_INPUTEVENT 4 0",
        "EnableSound 00000005",
        "StopRecord",
        "StopTimer",
        "AllNotesOff",
        "ClearCircularBuffer 3",
    };
    EXPECT_EQ(Log(), expected);
}

TEST_F(EngineBindingTest, MissingEntriesAreNeutralAlone)
{
    ASSERT_TRUE(LoadEngineLibraryFrom(EnginePath("sparse"), nullptr));
    // The six registrations present still come in order; the two missing ones are skipped.
    std::vector<std::string> log = Log();
    std::vector<std::string> registrations;
    for (const std::string& line : log)
        if (line.rfind("Register", 0) == 0) registrations.push_back(line);
    std::vector<std::string> expected = kAllRegistrations;
    // Takes out positions 3 and 4, the Close and Reset procedures, which are the two registrations
    // the sparse engine lacks.
    expected.erase(expected.begin() + 3, expected.begin() + 5);
    EXPECT_EQ(registrations, expected);
    std::filesystem::remove(m_log);

    // Present: MidiMessage, so the flags and drum-kit words go out.
    EXPECT_EQ(EngineMidiMessage(0x98000000u, 41), 42);
    SendEngineFlags(0x6, 0x2);
    // Port and channel are masked before packing: 0x85 becomes 5 and 0x19 becomes 9, giving the
    // word 0x97059000 in the list below.
    SendDrumKitChannel(0x85, 0x19);
    // Missing: every other wrapper answers its neutral value and calls nothing.
    tagEngineRecord record;
    tagEngineMidiOutCaps caps;
    EXPECT_EQ(EngineSetTimerData(1, 1, 1, -1, 5, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(EngineStartTimer(1, 1, 1, -1, 5, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(EngineGoToTime(5, nullptr, 1, 0), 0);
    EXPECT_EQ(EngineStartRecord(1, nullptr, 1, 2, 0, 9, 0, 1), 0);
    EXPECT_FALSE(EngineStartEcho(1, 1));
    EXPECT_FALSE(EngineStopEcho());
    EXPECT_EQ(EngineAllocCircularBuffer(4096), 0u);
    EXPECT_EQ(EngineFreeCircularBuffer(1), 0);
    EXPECT_EQ(EngineIsBufFull(1), 1) << "full, so that no filling loop runs";
    EXPECT_EQ(EnginePutEvent(1, &record), 0);
    EXPECT_EQ(EngineGetEvent(1, &record), 0);
    EXPECT_EQ(EngineMidiOutGetNumDevs(), 0u);
    // Zero means success here, so the neutral answer has to be non-zero or the caller would read
    // caps that nobody filled.
    EXPECT_NE(EngineMidiOutGetDevCapsA(0, &caps, sizeof caps), 0u);
    // These wrappers return nothing, so the test is that they get past the null entries and add no
    // line to the log.
    EngineStopTimer();
    EngineEnableSound(1);
    EngineAllNotesOff();
    EngineStopRecord();
    EngineClearCircularBuffer(1);
    EngineCBufSetDir(1, -1);
    EngineSetPending_WM_PERIOD(1, 0);
    EngineSetPending_WM_TAKENEVENT(1, 0);
    EngineSetPending_WM_INPUTEVENT(1, 0);
    // Missing entries do not count as a failed load; only the calls that need them fall back.
    EXPECT_TRUE(IsEngineLoaded());
    const std::vector<std::string> sent = {"MidiMessage 98000000 41", "MidiMessage 91000600 0", "MidiMessage 92000200 0",
                                           "MidiMessage 97059000 0"};
    EXPECT_EQ(Log(), sent);
}

TEST_F(EngineBindingTest, UnloadCallsBeforeFreeDllThenUnmaps)
{
    ASSERT_TRUE(LoadEngineLibraryFrom(EnginePath("full"), nullptr));
    std::filesystem::remove(m_log);
    UnloadEngineLibrary();
    EXPECT_FALSE(IsEngineLoaded());
    EXPECT_FALSE(IsMapped(EnginePath("full")));
    EXPECT_EQ(Log(), std::vector<std::string>{"BeforeFreeDll"});
    // Nothing is called once unloaded, nor by a second unload.
    EXPECT_EQ(EngineMidiMessage(0x98000000u, 0), 0);
    // A second unload must neither call BeforeFreeDll again nor close the module twice, so the log
    // keeps its single line.
    UnloadEngineLibrary();
    EXPECT_EQ(Log(), std::vector<std::string>{"BeforeFreeDll"});
}

TEST_F(EngineBindingTest, WithoutLibraryEveryWrapperIsNeutral)
{
    EXPECT_FALSE(IsEngineLoaded());
    EXPECT_EQ(EngineMidiMessage(0x98000000u, 0), 0);
    EXPECT_EQ(EngineIsBufFull(1), 1);
    EXPECT_FALSE(EngineStartEcho(1, 1));
    SendEngineFlags(1, 1);
    SendDrumKitChannel(0, 9);
    UnloadEngineLibrary();
    EXPECT_TRUE(Log().empty());
}

// The packers of the command words (pure functions of the interface header).
TEST(EngineWords, PackersMaskTheirFields)
{
    struct Row {
        const char* what;
        uint32_t word;
        uint32_t expected;
    };
    // The command sits in the top byte and the fields are cut to their width below it. For the
    // tempo scale, 100 is 0x064 and 200 is 0x0C8, giving 0x9D0640C8. Negative values keep their
    // low 12 bits: -24 becomes 0xFE8, so with port 2 and channel 3 the word is 0x82023FE8.
    const Row rows[] = {
        {"whole-song transposition -3", PackCommand12x12(0x82, static_cast<uint32_t>(-1), static_cast<uint32_t>(-3)), 0x82FFFFFDu},
        {"transposition -24", PackInstrumentCommand(0x82, 2, 3, static_cast<uint32_t>(-24)), 0x82023FE8u},
        {"click port 2", PackCommand16(0x8A, 2), 0x8A000200u},
        {"division 120", PackCommand24(0x88, 120u << 10), 0x8801E000u},
        {"tempo 500000", PackCommand24(0x89, 500000), 0x8907A120u},
        {"port volume masked to 16 bits", PackPortCommand(0x83, 0x81, 0x1FFFF), 0x8301FFFFu},
        {"state word port and channel masked", PackInstrumentCommand(0x81, 0x85, 0x13, 0x1234), 0x81053234u},
        {"re-route port 1 ch 2 to port 0 ch 9", PackCommand12x12(0x9C, PackPortChannel(1, 2), PackPortChannel(0, 9)), 0x9C012009u},
        {"port and channel field", PackPortChannel(0xFF, 0x1F), 0x7FFu},
        {"tempo scale 100/200", PackCommand12x12(0x9D, 100, 200), 0x9D0640C8u},
    };
    for (const Row& row : rows) EXPECT_EQ(row.word, row.expected) << row.what;
    EXPECT_EQ(PackCommand24(0x88, 120u << 10) & 0x3FFu, 0u) << "the resolution word leaves bits 0-9 clear";
}

TEST(EngineWords, RecordRoundTripsLittleEndian)
{
    const tagEngineRecord record{-2, 0x01020304u, 0xA0B0C0D0u, 0x11u, 0x11u};
    uint8_t bytes[ENGINE_RECORD_SIZE];
    EncodeEngineRecord(record, bytes);
    // The time -2 is 0xFFFFFFFE, so the lowest byte, 0xFE, comes first. The forward word follows
    // at byte 4, again lowest byte first: 0x04 up to 0x01 at byte 7.
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    const tagEngineRecord back = DecodeEngineRecord(bytes);
    EXPECT_EQ(back.time, -2);
    EXPECT_EQ(back.forward, record.forward);
    EXPECT_EQ(back.backward, record.backward);
    EXPECT_EQ(back.user1, 0x11u);
    EXPECT_EQ(back.user2, 0x11u);
}

// Device n has bit n + 1, because bit 0 belongs to device -1, the mapper. Device 30 therefore
// takes bit 31, the last one in the mask, and numbers outside -1 to 30 get no bit at all.
TEST(EngineWords, DeviceBitsStopAtDevice30)
{
    EXPECT_EQ(EngineDeviceBit(-1), 1u);
    EXPECT_EQ(EngineDeviceBit(0), 2u);
    EXPECT_EQ(EngineDeviceBit(30), 0x80000000u);
    EXPECT_EQ(EngineDeviceBit(31), 0u) << "device 31 would alias the mapper";
    EXPECT_EQ(EngineDeviceBit(-2), 0u);
    EXPECT_EQ(EngineDeviceBit(1000), 0u);
}

}  // namespace
