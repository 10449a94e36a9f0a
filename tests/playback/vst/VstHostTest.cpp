/*
 * Checks the host's side of the plug-in protocol by calling VstAudioMasterCallback as a plug-in
 * would, then reading the answer, the fake plug-in's recorded calls and the fake window's
 * rectangle. A BareHost is what CVstHost::GetHost returns from its construction to its
 * destruction, so its scope decides whether the callback has a host to ask. Attaching a plug-in's
 * AEffect to a CVstEffect lets the callback find the effect from the caller's pointer. Sizing and
 * idle time also need the effect's editor to be open on a window.
 */
#include "playback/vst/VstHost.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using vsttest::BareHost;
using vsttest::FakePlugin;
using vsttest::FakeWindow;

// The base host's answer to every opcode 0-50 (5 and 50 have no handler and answer 1), asked through
// the callback as a plug-in asks; with no host every opcode answers 0.
TEST(VstHostTest, EveryOpcodeAnswersAsTheBaseHost) {
    // Indexed by opcode, ten to a row: opcode 37 is the eighth value of the fourth row, 0. The
    // calls pass zeros and a null pointer, so these are the answers to empty arguments;
    // audioMasterSizeWindow, 0 here, answers 1 once an editor is open and a usable size is given.
    const intptr_t base[51] = {
        1, 0, 0, 1, 0, 1, 1, 0, 1, 1,  // 0-9
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0,  // 10-19 (15: no editor)
        0, 0, 0, 0, 0, 1, 1, 1, 0, 0,  // 20-29
        1, 0, 1, 1, 0, 0, 1, 0, 1, 0,  // 30-39 (37: a null string)
        1, 0, 1, 1, 1, 0, 0, 1, 1, 0,  // 40-49
        1,                             // 50
    };
    FakePlugin plugin;
    CVstEffect effect;
    ASSERT_TRUE(effect.Attach(&plugin.effect));
    ASSERT_EQ(CVstHost::GetHost(), nullptr);
    for (int32_t opcode = 0; opcode <= 50; ++opcode) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(VstAudioMasterCallback(&plugin.effect, opcode, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(VstAudioMasterCallback(nullptr, opcode, 0, 0, nullptr, 0.0f), 0);
    }
    {
        BareHost host;
        EXPECT_EQ(CVstHost::GetHost(), &host);
        for (int32_t opcode = 0; opcode <= 50; ++opcode) {
            SCOPED_TRACE(opcode);
            EXPECT_EQ(VstAudioMasterCallback(&plugin.effect, opcode, 0, 0, nullptr, 0.0f), base[opcode]);
            // An unregistered caller (a plug-in inside its entry) gets the same answers.
            EXPECT_EQ(VstAudioMasterCallback(nullptr, opcode, 0, 0, nullptr, 0.0f), base[opcode]);
        }
        EXPECT_EQ(VstAudioMasterCallback(&plugin.effect, -1, 0, 0, nullptr, 0.0f), 1);
        EXPECT_EQ(VstAudioMasterCallback(&plugin.effect, 1000, 0, 0, nullptr, 0.0f), 1);
    }
    EXPECT_EQ(CVstHost::GetHost(), nullptr);
    // The base host asked the plug-in nothing back (no automation of a named parameter here).
    EXPECT_EQ(plugin.Count(effSetBypass), 0);
}

TEST(VstHostTest, VendorAndProductStringsWriteNothing) {
    BareHost host;
    char text[80];
    // Filling the buffer with x makes even a single terminating zero visible; an answer of 1 here
    // does not mean that a string was delivered.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterGetVendorString, 0, 0, text, 0.0f), 1);
    EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterGetProductString, 0, 0, text, 0.0f), 1);
    for (char c : text) EXPECT_EQ(c, 'x');
}

// A host that overrides two canDo slots, as a concrete host does.
class EventHost : public BareHost {
public:
    bool CanDoSendVstEvents() override { return true; }
    bool CanDoCloseFileSelector() override { return true; }
};

// Each text is asked of a plain host and of the overriding one, in separate scopes so that one
// host exists at a time. The two columns differ in just the two overridden slots, which shows that
// an override reaches its own string and no other.
TEST(VstHostTest, CanDoTable) {
    struct Case {
        const char* text;
        intptr_t base;
        intptr_t events;  // the overriding host
    };
    const Case cases[] = {
        {"sendVstEvents", 0, 1},
        {"sendVstMidiEvent", 0, 0},
        {"sendVstTimeInfo", 1, 1},
        {"receiveVstEvents", 0, 0},
        {"receiveVstMidiEvent", 0, 0},
        {"receiveVstTimeInfo", 0, 0},
        {"reportConnectionChanges", 0, 0},
        {"acceptIOChanges", 0, 0},
        {"sizeWindow", 1, 1},
        {"asyncProcessing", 0, 0},
        {"offline", 0, 0},
        {"supplyIdle", 0, 0},
        {"supportShell", 0, 0},
        {"openFileSelector", 0, 0},
        {"editFile", 0, 0},
        {"closeFileSelector", 0, 1},
        {"startStopProcess", 0, 0},
        {"shellCategory", 0, 0},
        {"sendVstMidiEventFlagIsRealtime", 0, 0},
        // outside the table: case, prefixes, extensions, empty
        {"SendVstTimeInfo", 0, 0},
        {"sendVstTime", 0, 0},
        {"sendVstTimeInfoX", 0, 0},
        {"sizeWindow ", 0, 0},
        {"", 0, 0},
        {"bypass", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        {
            BareHost host;
            EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterCanDo, 0, 0, text.data(), 0.0f), c.base);
        }
        {
            EventHost host;
            EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterCanDo, 0, 0, text.data(), 0.0f), c.events);
        }
    }
    BareHost host;
    EXPECT_EQ(VstAudioMasterCallback(nullptr, audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
}

// ---- window sizing ---------------------------------------------------------------------------------

TEST(VstHostTest, SizeWindowMakesTheClientAreaTheAskedSize) {
    // The window's outer and client sizes differ by 8 by 30, so asking for 400 by 300 must give an
    // outer size of 408 by 330. The top left corner stays at (50, 60), which puts the right and
    // bottom edges at 458 and 390.
    BareHost host;
    FakePlugin plugin(0, 2, effFlagsHasEditor);
    CVstEffect effect;
    ASSERT_TRUE(effect.Attach(&plugin.effect));
    FakeWindow window(CRect(50, 60, 250, 160), CSize(8, 30));
    ASSERT_TRUE(effect.GetEditor()->Open(&window));
    EXPECT_EQ(VstAudioMasterCallback(&plugin.effect, audioMasterSizeWindow, 400, 300, nullptr, 0.0f), 1);
    EXPECT_EQ(window.Outer(), CRect(50, 60, 50 + 408, 60 + 330));
    EXPECT_EQ(window.GetClientSize(), CSize(400, 300));
    EXPECT_EQ(window.moves, 2);
}

// Three cases fail for want of an open editor; the other three use the open one and fail for their
// size alone. The checks after the loop show that a refused request leaves the window where it
// was.
TEST(VstHostTest, SizeWindowWithoutAnOpenEditorAnswersZero) {
    BareHost host;
    FakeWindow window(CRect(0, 0, 100, 100), CSize(4, 4));
    FakePlugin closed(0, 2, effFlagsHasEditor);
    FakePlugin noEditor(0, 2, 0);
    FakePlugin open(0, 2, effFlagsHasEditor);
    CVstEffect closedEffect, noEditorEffect, openEffect;
    ASSERT_TRUE(closedEffect.Attach(&closed.effect));
    ASSERT_TRUE(noEditorEffect.Attach(&noEditor.effect));
    ASSERT_TRUE(openEffect.Attach(&open.effect));
    ASSERT_TRUE(openEffect.GetEditor()->Open(&window));
    struct Case {
        const char* label;
        AEffect* caller;
        int32_t width;
        // Width travels in the callback's 32-bit index and height in its pointer-sized value, so
        // only the height can be too big for an int; 1 << 40 cut to 32 bits would be 0.
        intptr_t height;
    };
    const Case cases[] = {
        {"editor closed", &closed.effect, 300, 200},
        {"no editor", &noEditor.effect, 300, 200},
        {"unregistered caller", nullptr, 300, 200},
        {"zero width", &open.effect, 0, 200},
        {"negative height", &open.effect, 300, -5},
        {"huge height", &open.effect, 300, intptr_t{1} << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VstAudioMasterCallback(c.caller, audioMasterSizeWindow, c.width, c.height, nullptr, 0.0f), 0);
    }
    EXPECT_EQ(window.moves, 0);
    EXPECT_EQ(window.Outer(), CRect(0, 0, 100, 100));
}

// ---- bypass detection ------------------------------------------------------------------------------

TEST(VstHostTest, OnlyTheWordBypassNamesTheBypassParameter) {
    struct Case {
        const char* name;
        bool recognised;
    };
    const Case cases[] = {
        {"bypass", true},  {"BYPASS", true},    {"ByPass", true},  {"Bypass", true},
        {"bypassed", false}, {"by pass", false}, {" bypass", false}, {"Bypass 2", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareHost host;
        // The tested name belongs to parameter 1, so a recognised one turns GetBypassParameter
        // from -1 to 1, while automating Gain at 0 must leave it at -1.
        FakePlugin plugin(2, 2, effFlagsCanReplacing, {"Gain", c.name});
        CVstEffect effect;
        ASSERT_TRUE(effect.Attach(&plugin.effect));
        // Automation of another parameter first: it is asked for its name and is not the one.
        VstAudioMasterCallback(&plugin.effect, audioMasterAutomate, 0, 0, nullptr, 1.0f);
        EXPECT_EQ(effect.GetBypassParameter(), -1);
        VstAudioMasterCallback(&plugin.effect, audioMasterAutomate, 1, 0, nullptr, 1.0f);
        EXPECT_EQ(effect.GetBypassParameter(), c.recognised ? 1 : -1);
        EXPECT_EQ(effect.IsBypassed(), c.recognised);
    }
}

// A plug-in that can do bypass is sent the value and the effect's own flag stays off; one that
// cannot is sent nothing and the flag changes instead, so bypass is never applied twice.
TEST(VstHostTest, BypassGoesToThePluginWhenItCanDoBypassElseToTheFlag) {
    struct Step {
        float value;
        std::optional<intptr_t> sent;  // effSetBypass value, when the plug-in can do bypass
        bool flag;                     // the render flag, when it cannot
    };
    // Only exactly 1.0 means on, so 0.999 and 1.5 both mean off. The order counts because the
    // effect keeps its state between steps: 1.5 follows an on step, so its expected false proves
    // that the flag was cleared and not just left alone.
    const Step steps[] = {{1.0f, 1, true}, {0.0f, 0, false}, {0.999f, 0, false}, {1.0f, 1, true}, {1.5f, 0, false}};
    for (intptr_t canDo : {intptr_t{1}, intptr_t{0}}) {
        SCOPED_TRACE(canDo);
        BareHost host;
        FakePlugin plugin(2, 2, effFlagsCanReplacing, {"Gain", "Bypass"});
        plugin.canDoBypass = canDo;
        CVstEffect effect;
        ASSERT_TRUE(effect.Attach(&plugin.effect));
        for (const Step& step : steps) {
            plugin.calls.clear();
            VstAudioMasterCallback(&plugin.effect, audioMasterAutomate, 1, 0, nullptr, step.value);
            if (canDo == 1) {
                ASSERT_EQ(plugin.Count(effSetBypass), 1);
                EXPECT_EQ(plugin.calls.back().value, *step.sent);
                EXPECT_FALSE(effect.IsBypassed());
            } else {
                EXPECT_EQ(plugin.Count(effSetBypass), 0);
                EXPECT_EQ(effect.IsBypassed(), step.flag);
            }
        }
        // Once found, the name is not asked again.
        plugin.calls.clear();
        VstAudioMasterCallback(&plugin.effect, audioMasterAutomate, 0, 0, nullptr, 1.0f);
        EXPECT_EQ(plugin.Count(effGetParamName), 0);
    }
}

// With one name given, only index 0 exists. It is called Bypass and the value is 1.0, so clamping
// a bad index to 0 would switch the bypass on. Index -1 equals the not-found mark of
// GetBypassParameter and must still not match it.
TEST(VstHostTest, AutomationOutsideTheParametersAsksNothing) {
    BareHost host;
    FakePlugin plugin(2, 2, effFlagsCanReplacing, {"Bypass"});
    CVstEffect effect;
    ASSERT_TRUE(effect.Attach(&plugin.effect));
    for (int32_t index : {-1, 1, 1000, INT32_MIN}) {
        VstAudioMasterCallback(&plugin.effect, audioMasterAutomate, index, 0, nullptr, 1.0f);
    }
    EXPECT_TRUE(plugin.calls.empty());
    EXPECT_FALSE(effect.IsBypassed());
    EXPECT_EQ(effect.GetBypassParameter(), -1);
}

// ---- idle ------------------------------------------------------------------------------------------

TEST(VstHostTest, IdleReachesOnlyOpenEditors) {
    class BoundHost : public BareHost {
    public:
        bool Bind(CVstPlugin* plugin, VstPluginEntryProc entry) { return AddPlugin(plugin) && plugin->Bind(entry); }
    };
    // The entry procedure gets no context of its own, so this static tells it which fake to hand
    // out. It is still null while the first wrapper is bound, so Bind must not call the entry;
    // CreateInstance does, after s_next is set.
    static FakePlugin* s_next = nullptr;
    struct Entry {
        static AEffect* Create(audioMasterCallback) { return &s_next->effect; }
    };
    FakePlugin withEditor(0, 2, effFlagsHasEditor), plain(0, 2, 0);
    BoundHost host;
    EXPECT_FALSE(host.Idle());
    for (FakePlugin* plugin : {&withEditor, &plain}) {
        auto* wrapper = new CVstPlugin;
        ASSERT_TRUE(host.Bind(wrapper, &Entry::Create));
        s_next = plugin;
        ASSERT_TRUE(wrapper->CreateInstance());
    }
    EXPECT_FALSE(host.Idle());  // the editor is not open
    FakeWindow window(CRect(0, 0, 10, 10), CSize(0, 0));
    ASSERT_TRUE(host.GetPlugin(0)->GetEffect().GetEditor()->Open(&window));
    EXPECT_TRUE(host.Idle());
    // The count covers all three Idle calls, so 1 also proves that the two made before the editor
    // opened sent nothing. Idle's result follows the same rule: true only once an editor is open.
    EXPECT_EQ(withEditor.Count(effEditIdle), 1);
    EXPECT_EQ(plain.Count(effEditIdle), 0);
    s_next = nullptr;
}

}  // namespace
