/*
 * Checks that the shared edit dialogs pass their calls on to whichever factory function is
 * installed, and act as cancelled when there is none. The factories are global, so the test
 * installs its own, compares the answers and removes them again.
 */
#include "midi/views/MidiEditDialogFactories.h"

#include "midi/model/MidiPart.h"
#include "tests/midi/model/MidiTestDocument.h"

#include <gtest/gtest.h>

namespace {

// The edit dialogs answer through the factories: cancelled without one, the factory's values with one.
TEST(MidiEditDialogFactories, EditDialogsAnswerThroughTheFactories)
{
    midi_test::TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    IMidiEditDialogs* dialogs = GetFactoryEditDialogs();
    ASSERT_NE(nullptr, dialogs);
    IMidiEditDialogs::PasteSettings paste;
    int velocity = 100, duration = 100;
    EXPECT_FALSE(dialogs->RunPasteSpecial(*part, paste, nullptr));
    EXPECT_FALSE(dialogs->RunVelocityDuration(velocity, duration, nullptr));
    dialogs->RunTrackDialog(*part->GetTrack(1), nullptr);

    CMidiTrack* shown = nullptr;
    SetMidiPasteDialogFactory([](CMidiPart&, IMidiEditDialogs::PasteSettings& s, CWnd*) {
        s.repetitions = 3;
        return true;
    });
    SetMidiVelocityDurationDialogFactory([](int& v, int& d, CWnd*) {
        v = 50;
        d = 150;
        return false;
    });
    SetMidiTrackDialogFactory([&](CMidiTrack& t, CWnd*) { shown = &t; });
    EXPECT_TRUE(dialogs->RunPasteSpecial(*part, paste, nullptr));
    EXPECT_EQ(3, paste.repetitions);
    // The factory's values reach the caller even though it answers false, so a caller has to go by
    // the result.
    EXPECT_FALSE(dialogs->RunVelocityDuration(velocity, duration, nullptr));
    EXPECT_EQ(50, velocity);
    EXPECT_EQ(150, duration);
    dialogs->RunTrackDialog(*part->GetTrack(1), nullptr);
    EXPECT_EQ(part->GetTrack(1), shown);
    // The track factory refers to the local shown and must not outlast this test.
    SetMidiPasteDialogFactory(nullptr);
    SetMidiVelocityDurationDialogFactory(nullptr);
    SetMidiTrackDialogFactory(nullptr);
}

}  // namespace
