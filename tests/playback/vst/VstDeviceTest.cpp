// The "VST plugins" device as the engine library sees it, the player's answers to plug-ins, its
// editor windows, and the default plug-in found through the registry.
#include "platform/sys/Clock.h"
#include "tests/playback/vst/VstPlayerSupport.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using vsttest::PlayerGround;
using vsttest::PluginPath;

// Adds nothing to PlayerGround; it gives these tests a suite of their own. Some go through the
// device procedures, with Open and CloseVstDevice around the checks, others build a
// CNativeSoundsPlayer on the stack and ask the host callback directly. Only one player can be open
// at a time (a second open gives 4), so a test that opens the device has to close it before the
// next one starts.
class VstDeviceTest : public PlayerGround {};

// Every result code of the eight procedures, each from the situation that gives it.
TEST_F(VstDeviceTest, DeviceResults) {
    // The line feed is part of the setting: a path without one is not a complete line and would
    // make the open fail with 68.
    const std::string sine = PluginPath("sine") + "\n";
    struct Row {
        const char* what;
        std::string paths;
        // Gets the handle of a player that is already running. Rows about bad arguments ignore it,
        // the others act on it.
        std::function<uint32_t(void* running)> call;
        uint32_t result;
    };
    // Serves two purposes: it is the record for the caps rows, and its address is a non-null
    // handle that no open ever returned, for the stale handle row.
    tagEngineMidiOutCaps caps;
    // The rows do not depend on each other's order, since the loop opens a new player for each.
    // The record is 52 bytes long: a size of 51 is refused with 11, and 52 is accepted.
    const Row rows[] = {
        {"open of device 1", sine, [](void*) { void* h = nullptr; return OpenVstDevice(&h, 1, 0, 0, 0); }, 2},
        {"open without an out handle", sine, [](void*) { return OpenVstDevice(nullptr, 0, 0, 0, 0); }, 11},
        {"caps without a record", sine, [](void*) { return GetVstDeviceCaps(0, nullptr, 52); }, 11},
        {"caps of size 51", sine, [&](void*) { return GetVstDeviceCaps(0, &caps, 51); }, 11},
        {"second open", sine, [](void*) { void* h = nullptr; return OpenVstDevice(&h, 0, 0, 0, 0); }, 4},
        {"caps", sine, [&](void*) { return GetVstDeviceCaps(0, &caps, 52); }, 0},
        {"short message", sine, [](void* h) { return SendVstDeviceShortMsg(h, 0x403C90); }, 0},
        {"reset", sine, [](void* h) { return ResetVstDevice(h); }, 0},
        {"close of a null handle", sine, [](void*) { return CloseVstDevice(nullptr); }, 5},
        {"reset of a null handle", sine, [](void*) { return ResetVstDevice(nullptr); }, 5},
        {"short message to a null handle", sine, [](void*) { return SendVstDeviceShortMsg(nullptr, 0x90); }, 5},
        {"close of a stale handle", sine, [&](void*) { return CloseVstDevice(&caps); }, 5},
        {"short message to a full queue", sine,
         [](void* h) {
             // On the virtual clock no block is rendered while the queue fills, so nothing drains it.
             if (!sys::HasTestClock()) return 98u;
             // All 1000 messages have to be accepted, which fixes the queue's capacity. The codes
             // 98 and 99 match no row's result, so a failure shows whether the clock or the
             // filling went wrong.
             for (int i = 0; i < 1000; ++i)
                 if (SendVstDeviceShortMsg(h, 0x403C90) != 0) return 99u;
             // Message 1001 is the first that finds no room, and gives 67.
             return SendVstDeviceShortMsg(h, 0x403C90);
         },
         67},
        {"close while stopping fails", sine,
         [](void* h) {
             // An instance the wrapper lost cannot be closed: the stop reports it.
             static_cast<CNativeSoundsPlayer*>(h)->GetPlugin(0)->GetEffect().Detach();
             // This close is expected to fail with 65. The loop then closes the same handle once
             // more.
             return CloseVstDevice(h);
         },
         65},
        {"get volume", sine, [](void* h) { return RejectVstDeviceVolume(h, 0); }, 8},
        {"set volume", sine, [](void* h) { return RejectVstDeviceVolume(h, 0xFFFF); }, 8},
    };
    // The whole life of a player lies inside the loop, so a row that damages its player, such as
    // the one that detaches the instance, cannot affect the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        vsttest::ControlModule control("sine");
        CNativeSoundsPlayer* running = Open(sine);
        // The lines below dereference the player, so a failed open ends the test here instead of
        // going on with the next row.
        ASSERT_NE(running, nullptr);
        SetPaths(row.paths);
        EXPECT_EQ(row.call(running), row.result);
        // The running player is untouched by whatever failed, and closes.
        if (row.result != 65) {
            // Result 65 is left out of these checks because that row has detached the plug-in's
            // instance and begun a stop. In the other rows the same player must still be current,
            // with its engine running and its one plug-in in the chain.
            EXPECT_EQ(CNativeSoundsPlayer::GetPlayer(), running);
            EXPECT_TRUE(running->GetEngine().IsRunning());
            EXPECT_EQ(running->GetPlugins().size(), 1u);
        }
        // After the row with result 65 this is the second close of the same handle, and it has to
        // succeed: a failed stop must leave a player that can still be closed.
        EXPECT_EQ(CloseVstDevice(running), 0u);
        EXPECT_EQ(CNativeSoundsPlayer::GetPlayer(), nullptr);
        EXPECT_EQ(CVstHost::GetHost(), nullptr);
    }
    // Checked outside the loop, when the last player and the last control object are gone: nothing
    // may keep the plug-in's module loaded.
    EXPECT_FALSE(vsttest::IsMapped(PluginPath("sine")));
}

// The record is filled with 0xAB first, so that bytes the call did not write can be told from
// bytes it set to zero. No player is opened here: the capabilities have to be available without
// one.
TEST_F(VstDeviceTest, CapabilityRecord) {
    tagEngineMidiOutCaps caps;
    std::memset(static_cast<void*>(&caps), 0xAB, sizeof caps);
    EXPECT_EQ(GetVstDeviceCaps(0, &caps, 48), 11u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&caps);
    // A refused call must not write part of the record, so every byte is compared and not just the
    // named fields.
    for (size_t i = 0; i < sizeof caps; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;

    // Device 7 is answered like device 0, although opening device 1 gives 2: the caps procedure
    // does not check the number.
    EXPECT_EQ(GetVstDeviceCaps(7, &caps, 52), 0u);
    EXPECT_EQ(caps.wMid, 0);
    EXPECT_EQ(caps.wPid, 0);
    EXPECT_EQ(caps.vDriverVersion, 0u);
    EXPECT_STREQ(caps.szPname, "VST plugins");
    // The name is 11 characters long, so the search starts at its terminator and runs to the end
    // of the array. It finds nothing only if the rest of the 0xAB fill was replaced by zeros.
    EXPECT_EQ(std::string(caps.szPname, sizeof caps.szPname).find_first_not_of('\0', 11), std::string::npos);
    EXPECT_EQ(caps.wTechnology, 7);
    EXPECT_EQ(caps.wVoices, 16);
    EXPECT_EQ(caps.wNotes, 1);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    EXPECT_EQ(caps.dwSupport, 0u);
}

// The count answers from the setting alone: a first line that is complete and not empty.
TEST_F(VstDeviceTest, CountAndOpenFollowTheSettingsLines) {
    const std::string sine = PluginPath("sine");
    struct Row {
        // The raw text of the setting, line feeds included.
        std::string paths;
        uint32_t count;
        // The code from OpenVstDevice: 0, or 68 when there is no complete line or one of the lines
        // cannot be loaded.
        uint32_t open;
        // Length of the chain, compared only after a successful open.
        size_t plugins;
    };
    // Count and open differ on purpose. The count looks at the first line alone, while the open
    // needs every complete line to load. With the good plug-in followed by an empty line, the
    // count is 1 and the open still gives 68. The same path listed twice is no error: it makes a
    // chain of two.
    const Row rows[] = {
        {"", 0, 68, 0},
        {sine, 0, 68, 0},  // no line is complete
        {"\n", 0, 68, 0},
        {sine + "\n", 1, 0, 1},
        {sine + "\n" + sine + "\n", 1, 0, 2},
        {sine + "\n" + sine, 1, 0, 1},  // the text after the last line feed is ignored
        {sine + "\n\n", 1, 68, 0},      // an empty line is a path that fails
        {sine + "\n" + PluginPath("badmagic") + "\n", 1, 68, 0},
        {std::string("\x01\xff\n", 3), 1, 68, 0},
        {PluginPath("noentry") + "\n", 1, 68, 0},
        {"vst_test_sine.so\n", 1, 68, 0},  // relative
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paths);
        SetPaths(row.paths);
        EXPECT_EQ(CountVstDevices(), row.count);
        // Points at itself so that it starts out non-null. The null check in the failure branch
        // then proves that the open cleared it.
        void* handle = &handle;
        EXPECT_EQ(OpenVstDevice(&handle, 0, 0, 0, 0), row.open);
        // A failed open has to undo everything. This matters most for the rows where the first
        // path is good and a later line fails: neither the host nor the good plug-in's module may
        // stay behind.
        if (row.open != 0) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(CVstHost::GetHost(), nullptr);
            EXPECT_FALSE(vsttest::IsMapped(sine));
            continue;
        }
        // The handle given to the engine is the player's own address, which is what makes this
        // cast valid.
        auto* player = static_cast<CNativeSoundsPlayer*>(handle);
        ASSERT_EQ(CNativeSoundsPlayer::GetPlayer(), player);
        EXPECT_EQ(player->GetPlugins().size(), row.plugins);
        EXPECT_TRUE(player->GetEngine().IsRunning());
        EXPECT_EQ(CloseVstDevice(handle), 0u);
    }
}

// The player's column of the host's answers: opcodes 0-50 asked through the callback.
TEST_F(VstDeviceTest, EveryOpcodeAnswersAsThePlayer) {
    // Indexed by opcode. Opcode 1 answers 2400 for VST 2.4, opcode 16 the sample rate of 44100 and
    // opcode 17 the block size of 4410, a tenth of a second. The -1 at index 7 only holds the
    // place, because the loop checks that opcode separately.
    const intptr_t expected[51] = {
        1, 2400, 0, 1, 1,    1, 1, -1, 1, 1,  // 0-9 (7: the time record, checked below)
        0, 0,    0, 0, 1,    0, 44100, 4410, 0, 0,  // 10-19 (15: no editor)
        0, 0,    0, 0, 0,    1, 1,     1,    0, 0,  // 20-29
        1, 0,    1, 1, 100,  0, 1,     0,    1, 0,  // 30-39 (37: a null string)
        1, 0,    1, 1, 1,    0, 0,     1,    1, 0,  // 40-49
        1,
    };
    // Built directly, without Open: there is no chain and no running engine, so the answers have
    // to come from the player alone.
    CNativeSoundsPlayer player;
    char text[80];
    // The upper bound and the 51 entries of the table belong together; a new opcode needs both
    // changed.
    for (int32_t opcode = 0; opcode <= 50; ++opcode) {
        SCOPED_TRACE(opcode);
        std::memset(text, 0, sizeof text);
        // Just the two string opcodes get a buffer to write into. The others get null, which is
        // why opcode 37, the can-do question, is expected to answer 0 here.
        void* ptr = opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString ? text : nullptr;
        // The instance is null as well. A VST 2 plug-in may call the host from its entry function,
        // before its AEffect is known, so the callback has to cope with that.
        const intptr_t answer = VstAudioMasterCallback(nullptr, opcode, 0, 0, ptr, 0.0f);
        if (opcode == audioMasterGetTime)
            EXPECT_NE(answer, 0);
        else
            EXPECT_EQ(answer, expected[opcode]);
    }
    // Filled without any zero, so the string comparisons below hold only if the host writes the
    // terminator itself.
    std::memset(text, 'x', sizeof text);
    VstAudioMasterCallback(nullptr, audioMasterGetVendorString, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Brevandt Corporation");
    VstAudioMasterCallback(nullptr, audioMasterGetProductString, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Kantorel Player");
}

// The texts are matched whole and with their case: "sendVstEvents" gives 1 but "SendVstEvents"
// gives 0, and "openFileSelectorX" is not taken for "openFileSelector". An unsupported or unknown
// text answers 0, not a negative number.
TEST_F(VstDeviceTest, CanDoColumn) {
    struct Row {
        const char* text;
        intptr_t answer;
    };
    const Row rows[] = {
        {"sendVstEvents", 1},       {"sendVstMidiEvent", 1},        {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 0},    {"receiveVstMidiEvent", 0},     {"receiveVstTimeInfo", 0},
        {"reportConnectionChanges", 0}, {"acceptIOChanges", 0},     {"sizeWindow", 1},
        {"asyncProcessing", 0},     {"offline", 0},                 {"supplyIdle", 0},
        {"supportShell", 0},        {"openFileSelector", 1},        {"editFile", 0},
        {"closeFileSelector", 1},   {"startStopProcess", 0},        {"shellCategory", 0},
        {"sendVstMidiEventFlagIsRealtime", 0}, {"SendVstEvents", 0}, {"openFileSelectorX", 0},
    };
    CNativeSoundsPlayer player;
    for (const Row& row : rows) {
        // The callback takes a pointer to non-const data, so the literal is copied into a string
        // that may be written to.
        std::string text = row.text;
        EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterCanDo, 0, 0, text.data(), 0.0f), row.answer) << row.text;
    }
}

// The time record each thread gets is its own copy: a reader never holds what another reads.
TEST_F(VstDeviceTest, TimeRecordIsACopyPerThread) {
    CNativeSoundsPlayer player;
    const intptr_t here = VstAudioMasterCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f);
    // Written by the other thread and read after join, so it needs no lock.
    intptr_t there = 0;
    std::thread reader([&] { there = VstAudioMasterCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f); });
    reader.join();
    EXPECT_NE(here, 0);
    EXPECT_NE(there, 0);
    // The two addresses are compared as numbers and not followed, since the thread that received
    // the second one has already ended.
    EXPECT_NE(here, there);
}

// ---- editor windows ------------------------------------------------------------------------------

// A plug-in that knows its editor's size only once the editor is open still gets its window, then
// sized to the rectangle it gives.
TEST_F(VstDeviceTest, EditorSizedOnceOpenWhenThePluginGivesNoRectangleBefore) {
    vsttest::ControlModule control("sine");
    // Set before the open, so that the very first question for the rectangle already goes
    // unanswered.
    control->rectOnlyWhenOpen = 1;
    CNativeSoundsPlayer* player = Open(PluginPath("sine") + "\n");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ShowEditor(0));
    CVstEditorWnd* window = player->GetEditorWindow(0);
    ASSERT_NE(window, nullptr);
    CRect client;
    window->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(300, 200));
    // One request before the editor opens, which gives nothing, and one after it, which gives the
    // size.
    EXPECT_EQ(control.CountOpcode(effEditGetRect), 2);
    EXPECT_EQ(control.CountOpcode(effEditOpen), 1);
    EXPECT_EQ(CloseVstDevice(player), 0u);
}

// Follows one window through its life: made by the first ShowEditor, hidden and shown again as the
// same object, and destroyed with the player while the plug-in's instance is still there to be
// told.
TEST_F(VstDeviceTest, EditorWindowsLiveUntilTheDeviceCloses) {
    vsttest::ControlModule control("sine");
    CNativeSoundsPlayer* player = Open(PluginPath("sine") + "\n");
    ASSERT_NE(player, nullptr);
    // Past the chain, and before it: no window.
    for (int index : {1, 5, -1}) {
        // The chain has one plug-in, so 0 is the only valid index. 1 is the first past the end, 5
        // lies well beyond it, and -1 must not be taken as an offset.
        EXPECT_FALSE(player->ShowEditor(index)) << index;
        EXPECT_EQ(player->GetEditorWindow(index), nullptr) << index;
        EXPECT_FALSE(player->HideEditor(index)) << index;
        EXPECT_FALSE(player->IsEditorVisible(index)) << index;
    }
    EXPECT_EQ(control.CountOpcode(effEditOpen), 0);

    ASSERT_TRUE(player->ShowEditor(0));
    CVstEditorWnd* window = player->GetEditorWindow(0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(player->IsEditorVisible(0));
    CRect client;
    window->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(300, 200));  // the test plug-in's editor rectangle
    EXPECT_EQ(control.CountOpcode(effEditOpen), 1);
    Screenshot("editor-window");

    // The close box only hides it; showing it again reuses it.
    window->SendMessage(WM_CLOSE);
    EXPECT_FALSE(player->IsEditorVisible(0));
    EXPECT_TRUE(player->ShowEditor(0));
    EXPECT_EQ(player->GetEditorWindow(0), window);
    EXPECT_TRUE(player->HideEditor(0));
    EXPECT_FALSE(player->IsEditorVisible(0));
    // Still one: hiding leaves the plug-in's editor open, and showing it again does not open it a
    // second time.
    EXPECT_EQ(control.CountOpcode(effEditOpen), 1);

    // Idle time reaches the open editor.
    EXPECT_TRUE(player->Idle());
    // The editor was hidden just above but is still open, so it keeps getting idle calls, one for
    // each call of Idle.
    EXPECT_EQ(control.CountOpcode(effEditIdle), 1);

    ASSERT_TRUE(player->ShowParameters(0));
    // The handles are fetched before the close. Afterwards the window objects are gone with the
    // player, and only the handle values can still be asked about.
    const HWND editorHandle = window->GetSafeHwnd();
    const HWND parametersHandle = player->GetParametersDialog(0)->GetSafeHwnd();
    EXPECT_EQ(CloseVstDevice(player), 0u);
    EXPECT_FALSE(::IsWindow(editorHandle));
    EXPECT_FALSE(::IsWindow(parametersHandle));
    // The plug-in let go of its window before the instance closed.
    const auto calls = control.DispatcherCalls();
    // Both indices start one past the end, meaning not found. The loop keeps the first
    // effEditClose and the last effClose. If effEditClose never came, its index stays at the size,
    // which is not less than the other, and the check fails.
    size_t editClose = calls.size();
    size_t close = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].first == effEditClose && editClose == calls.size()) editClose = i;
        if (calls[i].first == effClose) close = i;
    }
    EXPECT_LT(editClose, close);
    EXPECT_EQ(control.CountOpcode(effEditClose), 1);
}

// A plug-in asking for another window size while rendering: the window changes on its own thread.
TEST_F(VstDeviceTest, SizeWindowFromAnotherThreadIsPosted) {
    vsttest::ControlModule control("sine");
    CNativeSoundsPlayer* player = Open(PluginPath("sine") + "\n");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ShowEditor(0));
    AEffect* instance = player->GetPlugin(0)->GetEffect().GetAEffect();
    intptr_t answer = 0;
    // The new width and height travel in the index and value arguments. The instance tells the
    // host whose window is meant.
    std::thread render([&] { answer = VstAudioMasterCallback(instance, audioMasterSizeWindow, 320, 240, nullptr, 0.0f); });
    render.join();
    // An answer of 1 means that the request was taken, not that it was carried out: the client
    // area below still has its old size.
    EXPECT_EQ(answer, 1);
    CRect client;
    player->GetEditorWindow(0)->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(300, 200));
    // The posted message is handled here, on the thread that owns the window, and only then does
    // the size change.
    AfxPumpPending();
    player->GetEditorWindow(0)->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(320, 240));
    // On the window's own thread it is done at once.
    EXPECT_EQ(VstAudioMasterCallback(instance, audioMasterSizeWindow, 100, 90, nullptr, 0.0f), 1);
    // No pumping in between: a call on the window's own thread must have resized it before
    // returning.
    player->GetEditorWindow(0)->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(100, 90));
    EXPECT_EQ(CloseVstDevice(player), 0u);
}

// ---- the default plug-in -------------------------------------------------------------------------

class VstDefaultPathTest : public PlayerGround {
protected:
    // Under this key the value "path" holds the full path of a plug-in file. Under the second key
    // "InstallVSTDIR" holds a folder, to which the lookup adds a fixed file name.
    static constexpr const char* kInstruments = "Software\\Garritan\\Instruments for Finale 2009\\Plugins\\VST\\000";
    static constexpr const char* kOrchestra = "Software\\Native Instruments\\GARRITAN PERSONAL ORCHESTRA";

    // The base class runs first because the files go below ConfigFolder. One letter is enough as
    // content, since the lookup is expected to find the files and not to load them. The folder
    // "empty" exists but lacks the file looked for.
    void SetUp() override {
        PlayerGround::SetUp();
        m_files = ConfigFolder() / "plugins";
        std::filesystem::create_directories(m_files / "orchestra");
        std::filesystem::create_directories(m_files / "empty");
        std::ofstream(m_files / "instruments.so") << "x";
        std::ofstream(m_files / "orchestra" / "PersonalOrchestraVST.so") << "x";
    }
    // ASSERT leaves only the function it stands in and needs one that returns void. A failure here
    // is recorded, but the calling test goes on.
    static void Set(HKEY root, const char* key, const char* name, DWORD type, const std::string& data) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKey(root, key, &handle), ERROR_SUCCESS);
        // The size is that of the text without a terminating zero, so the reader has to end the
        // string itself. Zeros inside the data are counted and stored.
        ASSERT_EQ(RegSetValueEx(handle, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    std::string File(const char* name) const { return (m_files / name).string(); }

    std::filesystem::path m_files;
};

// The registry values as another program left them, well formed or not.
TEST_F(VstDefaultPathTest, RegistryValues) {
    const std::string instruments = File("instruments.so");
    const std::string orchestraFolder = File("orchestra");
    const std::string orchestra = orchestraFolder + "/PersonalOrchestraVST.so";
    struct Value {
        HKEY root;
        bool first;  // the first library's key, else the second's
        DWORD type;
        std::string data;
    };
    struct Row {
        const char* what;
        std::vector<Value> values;
        std::string expected;
    };
    const DWORD sz = REG_SZ;
    // A machine-wide value decides for its library even when its file is missing; the user's value
    // for that library is then not tried, but the second library still is. Only text values with
    // absolute paths to existing files count, and text ends at its first zero.
    const Row rows[] = {
        {"nothing installed", {}, ""},
        {"first library, machine-wide", {{HKEY_LOCAL_MACHINE, true, sz, instruments}}, instruments},
        {"first library, user's", {{HKEY_CURRENT_USER, true, sz, instruments}}, instruments},
        {"machine-wide value wins", {{HKEY_LOCAL_MACHINE, true, sz, instruments}, {HKEY_CURRENT_USER, true, sz, "/nowhere.so"}}, instruments},
        {"machine-wide file missing: no second look", {{HKEY_LOCAL_MACHINE, true, sz, File("gone.so")}, {HKEY_CURRENT_USER, true, sz, instruments}}, ""},
        {"both libraries: the first", {{HKEY_LOCAL_MACHINE, true, sz, instruments}, {HKEY_LOCAL_MACHINE, false, sz, orchestraFolder}}, instruments},
        {"first library's file missing: the second", {{HKEY_LOCAL_MACHINE, true, sz, File("gone.so")}, {HKEY_CURRENT_USER, false, sz, orchestraFolder}}, orchestra},
        {"second library with a trailing separator", {{HKEY_LOCAL_MACHINE, false, sz, orchestraFolder + "/"}}, orchestra},
        {"second library without its file", {{HKEY_LOCAL_MACHINE, false, sz, File("empty")}}, ""},
        {"second library's folder empty", {{HKEY_LOCAL_MACHINE, false, sz, ""}}, ""},
        {"relative path", {{HKEY_LOCAL_MACHINE, true, sz, "instruments.so"}}, ""},
        {"a folder", {{HKEY_LOCAL_MACHINE, true, sz, File("orchestra")}}, ""},
        {"a number", {{HKEY_LOCAL_MACHINE, true, REG_DWORD, std::string("\x01\x02\x03\x04", 4)}}, ""},
        {"bytes", {{HKEY_LOCAL_MACHINE, true, REG_BINARY, instruments}}, ""},
        {"text with a zero inside", {{HKEY_LOCAL_MACHINE, true, sz, instruments + std::string("\0x", 2)}}, instruments},
        {"empty text", {{HKEY_LOCAL_MACHINE, true, sz, ""}}, ""},
        {"very long text", {{HKEY_LOCAL_MACHINE, true, sz, "/" + std::string(100000, 'a')}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the previous row wrote. The user's side loses just the two keys used here
        // and keeps the rest of its Software tree.
        RegDeleteTree(HKEY_LOCAL_MACHINE, "Software");
        RegDeleteTree(HKEY_CURRENT_USER, "Software\\Garritan");
        RegDeleteTree(HKEY_CURRENT_USER, "Software\\Native Instruments");
        for (const Value& v : row.values)
            Set(v.root, v.first ? kInstruments : kOrchestra, v.first ? "path" : "InstallVSTDIR", v.type, v.data);
        EXPECT_EQ(GetDefaultVstPluginPath(), row.expected);
    }
}

}  // namespace
