/*
 * Tests the plug-in wrapper from the inside out: channel buffers alone, then CVstEffect around an
 * AEffect that lives in the test, then the editor state the effect owns. No module is loaded;
 * FakePlugin or a small local dispatcher plays the plug-in, and the tests compare what the wrapper
 * returns with what the dispatcher was asked. Attached effects stand in a registry shared by the
 * whole process, so the tests that count its entries need every earlier effect to be gone. Each
 * fake is declared before the effect attached to it and so outlives it.
 */
#include "playback/vst/VstEffect.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsttest::FakePlugin;
using vsttest::FakeWindow;

// ---- channel buffers -----------------------------------------------------------------------------

TEST(VstChannelBuffersTest, TablesFollowTheCounts) {
    // owned counts distinct buffers, outputChannels the pointers handed out; they differ only in
    // the mono row, where two channels share one buffer.
    struct Case {
        int32_t inputs, outputs;
        int inputCount, outputChannels, owned;
        bool inputTable, outputTable;
    };
    // The last row is the largest count accepted on both sides; 65 is refused in a test below.
    const Case cases[] = {
        {0, 0, 0, 0, 0, false, false},  // no outputs: no table
        {0, 1, 0, 2, 1, false, true},   // mono: two channels on one buffer
        {0, 2, 0, 2, 2, false, true},
        {1, 2, 1, 2, 2, true, true},
        {2, 6, 2, 6, 6, true, true},
        {64, 64, 64, 64, 64, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
        CVstChannelBuffers buffers;
        ASSERT_TRUE(buffers.Allocate(c.inputs, c.outputs));
        EXPECT_EQ(buffers.GetInputCount(), c.inputCount);
        EXPECT_EQ(buffers.GetOutputChannelCount(), c.outputChannels);
        EXPECT_EQ(buffers.GetOwnedOutputCount(), c.owned);
        EXPECT_EQ(buffers.GetInputTable() != nullptr, c.inputTable);
        EXPECT_EQ(buffers.GetOutputTable() != nullptr, c.outputTable);
        // One past the last channel and -1 both answer null. In the row without outputs the first
        // of these asks for channel 0.
        EXPECT_EQ(buffers.GetOutput(c.outputChannels), nullptr);
        EXPECT_EQ(buffers.GetOutput(-1), nullptr);
        for (int ch = 0; ch < c.outputChannels; ++ch) {
            float* out = buffers.GetOutput(ch);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out[0], 0.0f);
            // Reading the last frame as well shows that the zeroing reaches the buffer's full
            // length.
            EXPECT_EQ(out[CVstChannelBuffers::kBufferFrames - 1], 0.0f);
        }
        // The mono row is left out because its two channels are meant to be the same pointer.
        if (c.outputs >= 2) {
            EXPECT_NE(buffers.GetOutput(0), buffers.GetOutput(1));
        }
        buffers.Free();
        EXPECT_EQ(buffers.GetOutputChannelCount(), 0);
        EXPECT_EQ(buffers.GetInputCount(), 0);
        EXPECT_EQ(buffers.GetOutputTable(), nullptr);
    }
}

// A mono plug-in feeds both channels from its one buffer; freeing deletes that buffer once (the
// sanitizer build catches a second delete).
TEST(VstChannelBuffersTest, MonoBufferIsSharedAndFreedOnce) {
    CVstChannelBuffers buffers;
    ASSERT_TRUE(buffers.Allocate(0, 1));
    EXPECT_EQ(buffers.GetOutput(0), buffers.GetOutput(1));
    // A write through channel 0 must be readable through channel 1, which equal contents alone
    // would not show.
    buffers.GetOutput(0)[10] = 0.25f;
    EXPECT_EQ(buffers.GetOutput(1)[10], 0.25f);
    buffers.Free();
    // The second Free finds nothing left and must do nothing; the Allocate after it shows that the
    // object can still be used.
    buffers.Free();
    ASSERT_TRUE(buffers.Allocate(0, 1));
}

TEST(VstChannelBuffersTest, InputsBeyondTheCountOrTheOfferedTwo) {
    float left[4] = {}, right[4] = {};
    CVstChannelBuffers none;
    ASSERT_TRUE(none.Allocate(0, 2));
    // With no inputs there is no table, so even channel 0 has no slot to go into.
    EXPECT_FALSE(none.SetInput(0, left));

    CVstChannelBuffers one;
    ASSERT_TRUE(one.Allocate(1, 2));
    EXPECT_TRUE(one.SetInput(0, left));
    EXPECT_FALSE(one.SetInput(1, right));  // the second offered channel is not stored
    // The table holds the caller's own pointer, not a copy of the samples, so the caller's buffer
    // must stay alive while the table is in use.
    EXPECT_EQ(one.GetInputTable()[0], left);

    // Inputs past the two the render step offers read silence, never a null pointer.
    CVstChannelBuffers four;
    ASSERT_TRUE(four.Allocate(4, 2));
    // Allocate leaves slots 0 and 1 null for SetInput to fill; only the slots from 2 on point at
    // silence from the start.
    EXPECT_EQ(four.GetInputTable()[0], nullptr);
    EXPECT_EQ(four.GetInputTable()[1], nullptr);
    for (int ch = 2; ch < 4; ++ch) {
        ASSERT_NE(four.GetInputTable()[ch], nullptr);
        EXPECT_EQ(four.GetInputTable()[ch][0], 0.0f);
        EXPECT_EQ(four.GetInputTable()[ch][CVstChannelBuffers::kBufferFrames - 1], 0.0f);
    }
}

TEST(VstChannelBuffersTest, CountsOutsideTheRangeAreRefused) {
    // One bad count refuses the whole allocation even when the other is fine, and neither table is
    // left behind. -1 and 65 lie just outside the accepted 0 to 64.
    const int32_t bad[][2] = {{-1, 2}, {2, -1}, {65, 2}, {2, 65}, {100000, 2}, {2, 100000}, {INT32_MIN, INT32_MIN}};
    for (const auto& counts : bad) {
        SCOPED_TRACE(testing::Message() << counts[0] << " in, " << counts[1] << " out");
        CVstChannelBuffers buffers;
        EXPECT_FALSE(buffers.Allocate(counts[0], counts[1]));
        EXPECT_EQ(buffers.GetOutputTable(), nullptr);
        EXPECT_EQ(buffers.GetInputTable(), nullptr);
    }
}

// ---- the instance wrapper ---------------------------------------------------------------------------

TEST(VstEffectTest, AttachRefusesWrongMagicAndBadCounts) {
    struct Case {
        const char* label;
        int32_t magic, inputs, outputs;
    };
    const Case cases[] = {
        {"wrong magic", 0x50747356, 0, 2},      {"no magic", 0, 0, 2},
        {"inputs -1", kEffectMagic, -1, 2},     {"outputs -1", kEffectMagic, 0, -1},
        {"inputs 100000", kEffectMagic, 100000, 2}, {"outputs 100000", kEffectMagic, 0, 100000},
        {"outputs 65", kEffectMagic, 0, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The editor flag is set on purpose: an Attach that built the editor state before checking
        // the counts would show up in GetEditor below.
        FakePlugin plugin(c.inputs, c.outputs, effFlagsHasEditor);
        plugin.effect.magic = c.magic;
        CVstEffect effect;
        EXPECT_FALSE(effect.Attach(&plugin.effect));
        EXPECT_EQ(effect.GetAEffect(), nullptr);
        EXPECT_EQ(effect.GetEditor(), nullptr);
        EXPECT_EQ(FindVstEffect(&plugin.effect), nullptr);
        EXPECT_EQ(CountVstEffects(), 0u);
        // The refusal must come before the first dispatcher call, since the function pointer of
        // something that is not a valid plug-in must not be used.
        EXPECT_TRUE(plugin.calls.empty());
    }
    CVstEffect effect;
    EXPECT_FALSE(effect.Attach(nullptr));
}

TEST(VstEffectTest, AttachRegistersAndDetachUnregisters) {
    FakePlugin first, second;
    {
        CVstEffect a, b;
        ASSERT_TRUE(a.Attach(&first.effect));
        ASSERT_TRUE(b.Attach(&second.effect));
        EXPECT_EQ(FindVstEffect(&first.effect), &a);
        EXPECT_EQ(FindVstEffect(&second.effect), &b);
        EXPECT_EQ(CountVstEffects(), 2u);
        // The two ways out of the registry: a is detached by hand, b is left to its destructor at
        // the end of the block.
        EXPECT_TRUE(a.Detach());
        EXPECT_EQ(FindVstEffect(&first.effect), nullptr);
        EXPECT_FALSE(a.Detach());  // no longer registered
        EXPECT_EQ(CountVstEffects(), 1u);
    }
    // The destructor unregisters an instance still attached.
    EXPECT_EQ(CountVstEffects(), 0u);
    EXPECT_EQ(FindVstEffect(&second.effect), nullptr);
    EXPECT_FALSE(UnregisterVstEffect(nullptr));
}

// Without an instance every call answers false and reaches nothing.
TEST(VstEffectTest, EveryOperationFailsWithoutAnInstance) {
    CVstEffect effect;
    CString text;
    float value = 0;
    VstParameterProperties properties{};
    float* channels[2] = {};
    EXPECT_FALSE(effect.Open());
    EXPECT_FALSE(effect.Close());
    EXPECT_FALSE(effect.Resume());
    EXPECT_FALSE(effect.Suspend());
    EXPECT_FALSE(effect.SetSampleRate(44100.0f));
    EXPECT_FALSE(effect.SetBlockSize(4410));
    EXPECT_FALSE(effect.GetParamName(0, text));
    EXPECT_FALSE(effect.GetParamLabel(0, text));
    EXPECT_FALSE(effect.GetParamDisplay(0, text));
    EXPECT_FALSE(effect.GetVendorString(text));
    EXPECT_FALSE(effect.GetProductString(text));
    EXPECT_FALSE(effect.GetParameterProperties(0, &properties));
    EXPECT_FALSE(effect.CanDoBypass());
    EXPECT_FALSE(effect.SetBypass(true));
    EXPECT_FALSE(effect.ProcessEvents(nullptr));
    EXPECT_FALSE(effect.Dispatch(effOpen, 0, 0, nullptr, 0.0f));
    EXPECT_FALSE(effect.SetParameter(0, 0.5f));
    EXPECT_FALSE(effect.GetParameter(0, value));
    // The channel pointers are null too, so the call has to return before anything reads them.
    EXPECT_FALSE(effect.Process(channels, channels, 16));
    EXPECT_FALSE(effect.ProcessReplacing(channels, channels, 16));
    EXPECT_FALSE(effect.HasEditor());
    EXPECT_FALSE(effect.CanReplacing());
}

// Text calls get 256 zeroed bytes; the text ends at the first zero or at the last of them, and what
// a plug-in writes past them never becomes text.
TEST(VstEffectTest, TextEndsAtTheFirstZeroOrTheLastByte) {
    // The mode travels through the effect's user pointer: 0 writes a short text, 1 fills all 256
    // bytes without a terminator, 2 also writes past them. The dispatcher sets it to -1 to report
    // a buffer that was not zeroed.
    struct Writer {
        static intptr_t Dispatch(AEffect* e, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
            auto* mode = static_cast<int*>(e->user);
            char* out = static_cast<char*>(ptr);
            // Only this opcode is sure to bring a text buffer here, so the others return before
            // ptr is read.
            if (opcode != effGetParamName) return 0;
            for (size_t i = 0; i < CVstEffect::kTextBytes; ++i) {
                if (out[i] != 0) *mode = -1;  // not zeroed
            }
            if (*mode == -1) return 0;
            // Six letters without a terminator: the zeroed buffer has to supply the end of the
            // text.
            if (*mode == 0) std::memcpy(out, "Cutoff", 6);
            if (*mode >= 1) std::memset(out, 'a', CVstEffect::kTextBytes);
            // This needs the wrapper's buffer to have at least six spare bytes behind the 256 it
            // offers.
            if (*mode == 2) std::memcpy(out + CVstEffect::kTextBytes, "CANARY", 6);  // past the 256
            return 0;
        }
    };
    struct Case {
        int mode;
        std::string expected;
    };
    const Case cases[] = {{0, "Cutoff"}, {1, std::string(256, 'a')}, {2, std::string(256, 'a')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        int mode = c.mode;
        AEffect plugin{};
        plugin.magic = kEffectMagic;
        plugin.numOutputs = 2;
        plugin.dispatcher = &Writer::Dispatch;
        plugin.user = &mode;
        CVstEffect effect;
        ASSERT_TRUE(effect.Attach(&plugin));
        // The old text makes a call that leaves the string untouched fail the comparison.
        CString text("old");
        // True although the dispatcher returned 0: the result tells that the call was made, not
        // what the plug-in answered.
        EXPECT_TRUE(effect.GetParamName(0, text));
        EXPECT_NE(mode, -1) << "the buffer was not zeroed";
        // Comparing by the string's length also catches an embedded zero or bytes too many.
        EXPECT_EQ(std::string(text.GetString(), static_cast<size_t>(text.GetLength())), c.expected);
    }
}

TEST(VstEffectTest, BypassAndParameterPropertiesAnswerOnlyAOne) {
    struct Answering {
        static intptr_t Dispatch(AEffect* e, int32_t, int32_t, intptr_t, void*, float) {
            return *static_cast<intptr_t*>(e->user);
        }
    };
    // 2 and -1 are the telling cases: a plain test for nonzero would take them as yes.
    for (intptr_t answer : {intptr_t{0}, intptr_t{1}, intptr_t{2}, intptr_t{-1}}) {
        SCOPED_TRACE(answer);
        AEffect plugin{};
        plugin.magic = kEffectMagic;
        plugin.dispatcher = &Answering::Dispatch;
        plugin.user = &answer;
        CVstEffect effect;
        ASSERT_TRUE(effect.Attach(&plugin));
        VstParameterProperties properties{};
        EXPECT_EQ(effect.CanDoBypass(), answer == 1);
        EXPECT_EQ(effect.GetParameterProperties(0, &properties), answer == 1);
        intptr_t result = 0;
        // Dispatch itself returns true for every answer, and the raw value comes back through the
        // last argument, -1 included.
        EXPECT_TRUE(effect.Dispatch(effGetVendorVersion, 0, 0, nullptr, 0.0f, &result));
        EXPECT_EQ(result, answer);
    }
}

// ---- the editor state ------------------------------------------------------------------------------

TEST(VstEffectEditorTest, ExistsOnlyForPluginsWithAnEditor) {
    FakePlugin without(0, 2, effFlagsCanReplacing);
    CVstEffect plain;
    ASSERT_TRUE(plain.Attach(&without.effect));
    EXPECT_FALSE(plain.HasEditor());
    EXPECT_EQ(plain.GetEditor(), nullptr);

    FakePlugin with(0, 2, effFlagsHasEditor | effFlagsCanReplacing);
    CVstEffect effect;
    ASSERT_TRUE(effect.Attach(&with.effect));
    EXPECT_TRUE(effect.HasEditor());
    EXPECT_TRUE(effect.CanReplacing());
    ASSERT_NE(effect.GetEditor(), nullptr);
    EXPECT_EQ(effect.GetEditor()->GetEffect(), &effect);
    // Attaching creates the editor state but opens nothing; that waits for Open with a window.
    EXPECT_FALSE(effect.GetEditor()->IsOpen());
}

TEST(VstEffectEditorTest, RectOpenCloseAndIdle) {
    FakePlugin plugin(0, 2, effFlagsHasEditor);
    // ERect and CRect order their sides differently: top 10, left 20, bottom 310, right 420 must
    // become CRect(20, 10, 420, 310), 400 wide and 300 high.
    plugin.rect = ERect{10, 20, 310, 420};  // top, left, bottom, right
    CVstEffect effect;
    ASSERT_TRUE(effect.Attach(&plugin.effect));
    // The effect owns the editor state, so this pointer is good only until effect.Close() near the
    // end.
    CVstEffectEditor* editor = effect.GetEditor();
    CRect rect;
    ASSERT_TRUE(editor->GetRect(rect));
    EXPECT_EQ(rect, CRect(20, 10, 420, 310));
    // The fake still answers 1 but hands back a null rectangle, so GetRect has to check the
    // pointer and not just the answer.
    plugin.giveRect = false;
    EXPECT_FALSE(editor->GetRect(rect));

    // Closing without a window sends nothing.
    EXPECT_TRUE(editor->Close());
    EXPECT_EQ(plugin.Count(effEditClose), 0);
    FakeWindow window(CRect(0, 0, 100, 100), CSize(0, 0));
    // A null window is refused, and the editor can still be opened with a real one afterwards.
    EXPECT_FALSE(editor->Open(nullptr));
    ASSERT_TRUE(editor->Open(&window));
    EXPECT_EQ(editor->GetWindow(), &window);
    EXPECT_TRUE(editor->Idle());
    EXPECT_EQ(plugin.Count(effEditIdle), 1);
    EXPECT_TRUE(editor->Close());
    EXPECT_FALSE(editor->IsOpen());
    EXPECT_EQ(plugin.Count(effEditClose), 1);

    // Close on the instance deletes the editor state (closing an open editor first), then effClose.
    ASSERT_TRUE(editor->Open(&window));
    // Clearing the log leaves only what effect.Close() sends, so the size and order checked below
    // are exact.
    plugin.calls.clear();
    EXPECT_TRUE(effect.Close());
    EXPECT_EQ(effect.GetEditor(), nullptr);
    ASSERT_EQ(plugin.calls.size(), 2u);
    // The editor must close first: effClose ends the plug-in instance, and nothing may be sent to
    // it after that.
    EXPECT_EQ(plugin.calls[0].opcode, effEditClose);
    EXPECT_EQ(plugin.calls[1].opcode, effClose);
}

}  // namespace
