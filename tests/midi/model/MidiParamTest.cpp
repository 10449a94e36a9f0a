/*
 * Tests the editors that turn a value into text and back and write it to an event. An editor holds
 * its own value: Parse, SetValue or SelectItem change just that, and Apply then edits the event as
 * one undo step. Two application settings decide how times and velocities are written, so the
 * fixtures install a settings object before the test body runs. The rest covers the limits, the
 * texts that are refused and the items of the list editors.
 */
#include "MidiTestDocument.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"

#include <gtest/gtest.h>

namespace midi_param_test {

using namespace midi_test;

namespace {

// Application settings for the editors: ticks or measure:beat:tick, velocities absolute or in
// per cent.
class EditorSettings : public ::testing::Test {
protected:
    // The two settings live in different trees, so the tests change the time format with SetInt
    // and the velocity format with SetHiddenInt. Both start at 0, which means measure:beat:tick
    // and per cent.
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        app.AddPage(1);
        app.AddInt(MIDI_SETTING_TIME_AS_TICKS, false, 0);
        app.CreateHiddenTree(false);
        app.AddInt(MIDI_SETTING_VELOCITY_ABSOLUTE, false, 0);
        SetApplicationProperties(&app);
    }
    // Withdraws the pointer while app still exists, so that no later test reaches a destroyed
    // object through it.
    void TearDown() override { SetApplicationProperties(nullptr); }
    IPropertiesOwner app;
};

TEST(MidiNumericParam, LeadingNumberRules)
{
    // Leading blanks and a sign are accepted and text after the number is ignored. Empty text
    // counts as 0, but a zero with other text behind it is refused like text without a number. A
    // refused text leaves the starting value 99.
    struct Case {
        const char* text;
        bool valid, parsed;
        int value;
    } cases[] = {
        {"  -12", true, true, -12}, {"x", false, false, 99}, {"7x", true, true, 7}, {"0", true, true, 0},
        {"", true, true, 0},        {"12abc", true, true, 12}, {"0x", false, false, 99}, {"+5 z", true, true, 5},
    };
    for (const Case& c : cases) {
        CMidiNumericParam param(5, nullptr, 99);
        EXPECT_EQ(param.IsValid(c.text), c.valid) << c.text;
        EXPECT_EQ(param.Parse(c.text), c.parsed) << c.text;
        EXPECT_EQ(param.GetValue(), c.value) << c.text;
    }
}

TEST_F(EditorSettings, VelocityInPercentAndBounds)
{
    CMidiNumericBoundParam velocity(5, nullptr, 64, 0, 127, MIDI_SETTING_VELOCITY_ABSOLUTE);
    // 64 of 127 is 50.4 per cent and shows as 50. Reading it back gives 50 * 127 / 100 = 63.5, cut
    // to 63, so showing and parsing a value can shift it by one.
    EXPECT_EQ(velocity.GetText(), "50 %");
    ASSERT_TRUE(velocity.Parse("50"));
    EXPECT_EQ(velocity.GetValue(), 63);
    ASSERT_TRUE(velocity.Parse("250"));
    EXPECT_EQ(velocity.GetValue(), 127);
    // The setting is looked up at each use and not stored in the editor, so the same object
    // switches to plain numbers at once.
    app.SetHiddenInt(MIDI_SETTING_VELOCITY_ABSOLUTE, 1);
    velocity.SetValue(64);
    EXPECT_EQ(velocity.GetText(), "64");
    ASSERT_TRUE(velocity.Parse("300"));
    EXPECT_EQ(velocity.GetValue(), 127);
    ASSERT_TRUE(velocity.Parse("-4"));
    EXPECT_EQ(velocity.GetValue(), 0);
}

TEST(MidiHexDataParam, ParsesUpperCasePairs)
{
    // Digits must be upper case and stand in groups of one or two: a lone A gives 0x0A, while 123
    // is refused. Extra blanks do no harm, which matters because the editor writes a blank after
    // the last byte too. Empty text is valid and means no data.
    struct Case {
        const char* text;
        bool valid;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"F0 7E 7F 09 01 F7", true, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"f0", false, {}},
        {"", true, {}},
        {"A  5 ", true, {0x0A, 0x05}},
        {"123", false, {}},
    };
    for (const Case& c : cases) {
        CMidiHexDataParam param(5, nullptr, {});
        EXPECT_EQ(param.IsValid(c.text), c.valid) << c.text;
        EXPECT_EQ(param.Parse(c.text), c.valid) << c.text;
        EXPECT_EQ(param.GetValue(), c.bytes) << c.text;
    }
    CMidiHexDataParam shown(5, nullptr, {0x0A, 0xFF});
    EXPECT_EQ(shown.GetText(), "0A FF ");
    // The 4 is the longest length allowed. Parse cuts longer text down to it.
    CMidiStringParam text(5, nullptr, "abc", 4);
    text.Parse("longer");
    EXPECT_EQ(text.GetValue(), "long");
}

class NoteEditors : public EditorSettings {
protected:
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    // Member initializers run before SetUp, so the note is inserted before the settings are
    // installed.
    CMidiNote* note = InsertNote(doc.transaction, track->GetFirstMeasure(), nullptr, 100, 50, 60, 80);
};

TEST_F(NoteEditors, TimeTextsInMeasureBeatTickAndTicks)
{
    CMidiTimeParam time(MIDI_COLUMN_TIME, note);
    EXPECT_EQ(time.GetValue(), 100);
    EXPECT_FALSE(time.IsValid("0:1:0"));
    EXPECT_FALSE(time.Parse("0:1:0"));
    // Measures and beats count from 1 in a time, so 2:2:60 is one measure, one beat and 60 ticks,
    // and measure 0 is refused. A duration counts from 0 instead: 1:0:0 below is one whole
    // measure.
    ASSERT_TRUE(time.Parse("2:2:60"));
    EXPECT_EQ(time.GetValue(), 480 + 120 + 60);
    app.SetInt(MIDI_SETTING_TIME_AS_TICKS, 1);
    EXPECT_EQ(time.GetText(), "660");
    EXPECT_EQ(CString(time.GetAllowedChars()), "0123456789");

    CMidiDurationParam duration(note);
    EXPECT_EQ(duration.GetValue(), 50);
    app.SetInt(MIDI_SETTING_TIME_AS_TICKS, 0);
    ASSERT_TRUE(duration.Parse("1:0:0"));
    EXPECT_EQ(duration.GetValue(), 480);
}

TEST_F(NoteEditors, ApplyEditsTheNoteUnderUndo)
{
    CMidiNumericBoundParam velocity(MIDI_COLUMN_VALUE, note, note->GetVelocity(), 0, 127, MIDI_SETTING_VELOCITY_ABSOLUTE);
    EXPECT_FALSE(velocity.Apply(doc.transaction)) << "unchanged";
    velocity.SetValue(100);
    ASSERT_TRUE(velocity.Apply(doc.transaction));
    EXPECT_EQ(note->GetVelocity(), 100);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44143u);
    // Apply reads the value back as the new starting point, so applying again without a further
    // edit would change nothing.
    EXPECT_FALSE(velocity.IsChanged()) << "reloaded";

    CMidiPitchParam pitch(note, note->GetKey());
    pitch.SetValue(200);
    EXPECT_EQ(pitch.GetValue(), 127);
    ASSERT_TRUE(pitch.Apply(doc.transaction));
    EXPECT_EQ(note->GetKey(), 127);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 137u);

    CMidiDurationParam duration(note);
    // From tick 100 there are 380 ticks left in the measure, so the note is split and the other
    // 220 go into the next one.
    duration.SetValue(600);
    ASSERT_TRUE(duration.Apply(doc.transaction));
    EXPECT_EQ(note->GetFullLength(0), 600);
    ASSERT_NE(note->GetContinuation(), nullptr);

    CMidiTimeParam time(MIDI_COLUMN_TIME, note);
    time.SetValue(700);
    ASSERT_TRUE(time.Apply(doc.transaction));
    EXPECT_EQ(note->GetAbsoluteTime(), 700);
    EXPECT_EQ(note->GetFullLength(0), 600);

    // Four edits took effect, so four steps restore the note. The first Apply found no change and
    // left no step behind.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(note->GetAbsoluteTime(), 100);
    EXPECT_EQ(note->GetFullLength(0), 50);
    EXPECT_EQ(note->GetKey(), 60);
    EXPECT_EQ(note->GetVelocity(), 80);
}

// A note's own columns: duration, pitch and velocity show in the display mode and edit through
// their editors.
TEST_F(NoteEditors, NoteColumnsShowAndEdit)
{
    EXPECT_EQ(note->GetColumnHeader(5), "Velocity");
    EXPECT_EQ(note->GetColumnHeader(4), "Pitch");
    // 80 of 127 is 62.99 per cent and shows as 63, so the text is rounded, not cut.
    struct Case {
        int column;
        int ticksSetting;
        int velocityAbsolute;
        const char* text;
    } cases[] = {
        {3, 0, 1, "0:0:0050"}, {3, 1, 1, "50"}, {4, 0, 1, "C-5"}, {5, 0, 1, "80"}, {5, 0, 0, "63 %"},
    };
    for (const Case& c : cases) {
        app.SetInt(MIDI_SETTING_TIME_AS_TICKS, c.ticksSetting);
        app.SetHiddenInt(MIDI_SETTING_VELOCITY_ABSOLUTE, c.velocityAbsolute);
        EXPECT_EQ(note->GetColumnText(c.column, 1), c.text) << c.column;
    }
    app.SetHiddenInt(MIDI_SETTING_VELOCITY_ABSOLUTE, 1);
    struct Edit {
        int column;
        const char* input;
        UINT label;
        // A plain function pointer lets each row name the value to read back, which works because
        // the lambdas capture nothing.
        int (*read)(const CMidiNote&);
        int expected;
    } edits[] = {
        {3, "90", 44153, [](const CMidiNote& n) { return n.GetFullLength(0); }, 90},
        {4, "72", 137, [](const CMidiNote& n) { return n.GetKey(); }, 72},
        {5, "300", 44143, [](const CMidiNote& n) { return n.GetVelocity(); }, 127},
    };
    // The duration input 90 is meant as ticks, so the time format has to be set before the editors
    // parse.
    app.SetInt(MIDI_SETTING_TIME_AS_TICKS, 1);
    for (const Edit& e : edits) {
        std::unique_ptr<CMidiParam> param = note->CreateParam(e.column);
        ASSERT_NE(param, nullptr) << e.column;
        ASSERT_TRUE(param->Parse(e.input)) << e.column;
        ASSERT_TRUE(param->Apply(doc.transaction)) << e.column;
        EXPECT_EQ(doc.history.GetUndoLabelId(), e.label) << e.column;
        EXPECT_EQ(e.read(*note), e.expected) << e.column;
    }
    // The temporary owner lives until the end of the full expression, so the raw pointer is still
    // valid during the cast.
    EXPECT_NE(dynamic_cast<CMidiPitchParam*>(note->CreateParam(4).get()), nullptr);
    EXPECT_NE(dynamic_cast<CMidiChannelParam*>(note->CreateParam(1).get()), nullptr);
}

// The list editors: their items, the item that shows the value and the value a chosen item gives.
TEST(MidiListEditors, ItemsSelectionsAndValues)
{
    CMidiMetaKeySignature key(1);
    key.SetKey(-3);
    key.SetMinor(1);
    CMidiKeySignatureParam keyParam(&key);
    CMidiTonalityParam tonality(&key);
    CMidiTimeSignature loose(2);
    CMidiMetrumNumerator numerator(&loose);
    CMidiMetrumDenominator denominator(&loose);
    CMidiNote note(3, 60, 90, 0, 10);
    CMidiPitchParam pitch(&note, 60);
    CMidiPitchBend bend(4);
    CMidiChannelParam channel(&bend);
    // The rows show how items map to values. A key is item minus 7, so -3 is item 4. A numerator
    // is item plus 1, and a denominator is 2 to the power of the item. Pitches run downwards, 127
    // minus item, so key 60 is item 67. Channels are stored from 0 and listed from 1.
    struct Case {
        const char* name;
        CMidiNumericBoundParam& param;
        int count;
        int selected;
        const char* shown;
        int lastItem;
        const char* lastText;
        int lastValue;
    } cases[] = {
        {"key", keyParam, 15, 4, "3 b", 0, "7 b", -7},
        {"tonality", tonality, 2, 1, "minor", 0, "major", 0},
        {"numerator", numerator, 32, 3, "4", 31, "32", 32},
        {"denominator", denominator, 7, 2, "4", 3, "8", 8},
        {"pitch", pitch, 128, 67, "60", 0, "G-10", 127},
        {"channel", channel, 16, 0, "0", 15, " 16", 15},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.param.GetItemCount(), c.count) << c.name;
        EXPECT_EQ(c.param.GetSelectedItem(), c.selected) << c.name;
        EXPECT_EQ(c.param.GetText(), c.shown) << c.name;
        EXPECT_EQ(c.param.GetItemText(c.lastItem), c.lastText) << c.name;
        // The count is the first index past the end. It is refused before a valid item is chosen,
        // so the change seen below comes from the valid choice.
        EXPECT_FALSE(c.param.SelectItem(c.count)) << c.name;
        ASSERT_TRUE(c.param.SelectItem(c.lastItem)) << c.name;
        EXPECT_EQ(c.param.GetValue(), c.lastValue) << c.name;
        EXPECT_TRUE(c.param.IsChanged()) << c.name;
        EXPECT_EQ(c.param.GetItemText(-1), "") << c.name;
    }
    // A denominator that is no item selects none; the channels carry their colours.
    denominator.SetValue(6);
    EXPECT_EQ(denominator.GetSelectedItem(), -1);
    // Channel items take consecutive setting numbers, 1284 + 15 = 1299 for the last, and an index
    // past the end gives 0.
    EXPECT_EQ(channel.GetItemColorSetting(0), 1284);
    EXPECT_EQ(channel.GetItemColorSetting(15), 1299);
    EXPECT_EQ(channel.GetItemColorSetting(16), 0);
    EXPECT_FALSE(channel.IsVoiceMode());
}

}  // namespace

}  // namespace midi_param_test
