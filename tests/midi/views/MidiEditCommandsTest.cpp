// The shared edit commands on a MIDI-only part: each change is one action under its label, undo
// gives the song back and redo the edit; the dialogs are scripted.
#include "tests/midi/model/MidiTestDocument.h"

#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace midi_test;

namespace {

// Answers in place of the real dialogs: a test sets ok and the answer fields, runs a command, then
// reads runs and shown. With ok false the settings go back untouched, which is how Cancel is
// played.
class ScriptedDialogs : public IMidiEditDialogs {
public:
    bool ok = true;
    PasteSettings paste;  // what OK hands back; start and track as preset unless set >= 0
    int velocity = 100, duration = 100;
    PasteSettings shown;
    int runs = 0;

    bool RunPasteSpecial(CMidiPart&, PasteSettings& settings, CWnd*) override
    {
        ++runs;
        // Copied before the answer is written, so shown holds what the command preset and not what
        // the script chose.
        shown = settings;
        if (ok) {
            settings.repetitions = paste.repetitions;
            settings.choice = paste.choice;
            if (paste.track >= 0) settings.track = paste.track;
            // Answered just when the command offered the choice. The single-track command presets
            // allToOneTrack to true with trackChoice false, and that preset has to survive an OK.
            if (settings.trackChoice) settings.allToOneTrack = paste.allToOneTrack;
        }
        return ok;
    }
    bool RunVelocityDuration(int& v, int& d, CWnd*) override
    {
        ++runs;
        if (ok) {
            v = velocity;
            d = duration;
        }
        return ok;
    }
};

// Hands out no song, transaction or history, yet the edits are expected in doc.history, so the
// commands have to reach those through the part or track.
class HintCounter : public IMidiViewDocument {
public:
    int refreshes = 0;
    CMidi* GetMidiSong() const override { return nullptr; }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return nullptr; }
    COperationHistory* GetMidiHistory() override { return nullptr; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int code, const CMidiHint*) override { refreshes += code == 0; }
    void SetMidiFrameTitle(CView*, const CString&) override {}
};

// Four 4/4 bars of 480 ticks; track 1: 60 at 0, 62 at 250, 64 at 960; track 2: 72 at 490.
class EditCommands : public ::testing::Test {
public:
    // The members below are built before this body runs, in their declared order, so part already
    // exists here and doc before it.
    EditCommands()
    {
        SetMidiEditDialogs(&dialogs);
        Note(1, 0, 120, 60, 80);
        Note(1, 250, 100, 62, 40);
        Note(1, 960, 120, 64, 100);
        Note(2, 490, 200, 72, 90);
    }
    // The installed pointer refers to a member that dies with the fixture, and the clipboard
    // outlives it; both are cleared so that the next test starts with neither.
    ~EditCommands() override
    {
        SetMidiEditDialogs(nullptr);
        DeleteMidiEventClipboard();
    }

    void Note(int track, int tick, int length, int key, int velocity)
    {
        CMidiTrack* t = part->GetTrack(track);
        auto owned = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, velocity, 0, 0);
        CMidiNote* note = owned.get();
        note->SetNoteInstrument(piano);
        // The note enters the first measure at position 0 with no length, and MoveNote then
        // carries it to its tick. With bars of 480 ticks, tick 960 belongs to the measure at index
        // 2.
        t->GetFirstMeasure()->AddEvent(std::move(owned));
        ASSERT_TRUE(t->MoveNote(note, tick, length));
    }
    // Returns the first match by measure and then by index, or null when the key is absent. Look
    // notes up again after an undo or redo, as the edit may have replaced the objects.
    CMidiNote* Find(int track, int key) const
    {
        const CMidiTrack* t = part->GetTrack(track);
        for (int m = 0; m < t->GetMeasureCount(); ++m)
            for (int i = 0; i < t->GetMeasureByIndex(m)->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(t->GetMeasureByIndex(m)->GetEvent(i)); note && note->GetKey() == key)
                    return note;
        return nullptr;
    }
    void Mark(int track, std::initializer_list<int> keys) const
    {
        for (int key : keys)
            Find(track, key)->Mark();
    }
    // The notes of a track as "key@tick+length/velocity", by time.
    std::string Notes(int track) const
    {
        // The number in front is tick * 128 + key. Keys stay below 128, so sorting goes by time
        // first and by key within a tick: 60 and 62 at tick 1690 give 216380 and 216382. Later
        // pieces of a tied note are skipped, since the head reports the full length.
        std::vector<std::pair<int, std::string>> notes;
        const CMidiTrack* t = part->GetTrack(track);
        for (int m = 0; m < t->GetMeasureCount(); ++m)
            for (int i = 0; i < t->GetMeasureByIndex(m)->GetEventCount(); ++i)
                if (auto* n = dynamic_cast<CMidiNote*>(t->GetMeasureByIndex(m)->GetEvent(i)); n && !n->GetPreviousPiece())
                    notes.emplace_back(n->GetAbsoluteTime() * 128 + n->GetKey(), std::to_string(n->GetKey()) + "@" + std::to_string(n->GetAbsoluteTime()) + "+" +
                                                                              std::to_string(n->GetFullLength(0)) + "/" + std::to_string(n->GetVelocity()));
        std::sort(notes.begin(), notes.end());
        std::string text;
        for (const auto& n : notes)
            text += (text.empty() ? "" : " ") + n.second;
        return text;
    }
    std::string Song() const { return Notes(1) + " | " + Notes(2); }

    ScriptedDialogs dialogs;
    HintCounter views;
    TestMidiDocument doc;
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
    CMidiPart* part = doc.AddPart(2, 4);
};

TEST_F(EditCommands, EachEditIsOneActionThatUndoesAndRedoes)
{
    struct Case {
        const char* name;
        std::function<void(EditCommands&)> prepare;  // marks and clip
        std::function<bool(EditCommands&)> run;
        UINT label;
        const char* after;
    };
    const Case cases[] = {
        {"cut part", [](EditCommands& f) { f.Mark(1, {62}); f.Mark(2, {72}); },
         [](EditCommands& f) { return CutMarkedPart(&f.views, f.part); }, 44183, "60@0+120/80 64@960+120/100 | "},
        {"delete part is listed as cut", [](EditCommands& f) { f.Mark(1, {60}); },
         [](EditCommands& f) { return DeleteMarkedPart(&f.views, f.part); }, 44183, "62@250+100/40 64@960+120/100 | 72@490+200/90"},
        {"paste part at the cursor into the source track",
         [](EditCommands& f) { f.Mark(1, {60}); ASSERT_TRUE(CopyMarkedPart(f.part)); },
         [](EditCommands& f) { return PasteIntoPart(&f.views, f.part, 1440); }, 44093,
         "60@0+120/80 62@250+100/40 64@960+120/100 60@1440+120/80 | 72@490+200/90"},
        {"cut track leaves the other track", [](EditCommands& f) { f.Mark(1, {62}); f.Mark(2, {72}); },
         [](EditCommands& f) { return CutMarkedTrack(&f.views, f.part->GetTrack(2)); }, 44183,
         "60@0+120/80 62@250+100/40 64@960+120/100 | "},
        {"delete track", [](EditCommands& f) { f.Mark(1, {64}); },
         [](EditCommands& f) { return DeleteMarkedTrack(&f.views, f.part->GetTrack(1)); }, 44183, "60@0+120/80 62@250+100/40 | 72@490+200/90"},
        {"paste into the view's track", [](EditCommands& f) { f.Mark(1, {60}); ASSERT_TRUE(CopyMarkedTrack(f.part->GetTrack(1))); },
         [](EditCommands& f) { return PasteIntoTrack(&f.views, f.part->GetTrack(2), 0); }, 44093,
         "60@0+120/80 62@250+100/40 64@960+120/100 | 60@0+120/80 72@490+200/90"},
        {"paste special in the roll keeps to its track",
         [](EditCommands& f) {
             // The clip's span runs from start to start, 0 to 250, so the second repetition begins
             // at 1440 + 250 = 1690 and its 62 lands at 1940. That is past the end of the four
             // bars at 1920.
             f.Mark(1, {60, 62});
             ASSERT_TRUE(CopyMarkedTrack(f.part->GetTrack(1)));
             f.dialogs.paste.repetitions = 2;
             f.dialogs.paste.track = 1;  // the list shows another track
         },
         [](EditCommands& f) { return PasteSpecialIntoTrack(&f.views, f.part->GetTrack(2), 1440, nullptr); }, 44093,
         "60@0+120/80 62@250+100/40 64@960+120/100 | 72@490+200/90 60@1440+120/80 60@1690+120/80 62@1690+100/40 62@1940+100/40"},
        {"paste special of the part, replacing",
         [](EditCommands& f) {
             f.Mark(1, {60, 62});
             ASSERT_TRUE(CopyMarkedPart(f.part));
             // The replaced stretch runs from 480 to 730, and 72 lasts from 490 to 690, so it
             // gives way; 62 lands at 480 + 250 = 730.
             f.dialogs.paste.choice = IMidiEditDialogs::REPLACE;
         },
         [](EditCommands& f) { return PasteSpecialIntoPart(&f.views, f.part, 480, 2, nullptr); }, 44093,
         // The clip spans 250 ticks from 480: the note wholly inside goes.
         "60@0+120/80 62@250+100/40 64@960+120/100 | 60@480+120/80 62@730+100/40"},
        {"velocity and duration of the marked part notes",
         [](EditCommands& f) {
             f.Mark(1, {60});
             f.Mark(2, {72});
             // Both values are percentages. 200 percent of velocity 80 is 160 and of 90 is 180,
             // both held at 127; 50 percent turns lengths 120 and 200 into 60 and 100.
             f.dialogs.velocity = 200;
             f.dialogs.duration = 50;
         },
         [](EditCommands& f) { return ChangeVelocityDurationPart(&f.views, f.part, nullptr); }, 44200,
         "60@0+60/127 62@250+100/40 64@960+120/100 | 72@490+100/127"},
        {"velocity and duration of one track's marks",
         [](EditCommands& f) {
             f.Mark(1, {62});
             f.Mark(2, {72});
             // One percent of velocity 40 is below 1 and is expected to stop at 1; one percent of
             // length 100 is 1 tick. The marked 72 lies in the other track and must stay as it is.
             f.dialogs.velocity = 1;
             f.dialogs.duration = 1;
         },
         [](EditCommands& f) { return ChangeVelocityDurationTrack(&f.views, f.part->GetTrack(1), nullptr); }, 44200,
         "60@0+120/80 62@250+1/1 64@960+120/100 | 72@490+200/90"},
        {"snap the part's marked notes to eighths",
         [](EditCommands& f) {
             f.Mark(1, {62});
             f.Mark(2, {72});
             f.doc.song.SetSnapCommand(22404);
         },
         [](EditCommands& f) {
             SnapPart(&f.views, f.part);
             return true;
         },
         44198, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditCommands& f = *this;
        // Marks and clip are made before the song text and the counters are read, so what follows
        // measures the edit alone.
        c.prepare(f);
        const std::string before = Song();
        const size_t count = doc.history.GetCount();
        const int refreshes = views.refreshes;
        ASSERT_TRUE(c.run(f));
        // One more entry, closed, and one refresh: an edit split into several actions, or one that
        // told the views twice, would fail here.
        EXPECT_EQ(doc.history.GetCount(), count + 1);
        EXPECT_EQ(doc.history.GetUndoLabelId(), c.label);
        EXPECT_FALSE(doc.transaction.IsActionOpen());
        EXPECT_EQ(views.refreshes, refreshes + 1);
        const std::string after = Song();
        if (c.after)
            EXPECT_EQ(after, c.after);
        else
            EXPECT_NE(after, before);
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(Song(), before);
        ASSERT_TRUE(doc.history.Redo());
        EXPECT_EQ(Song(), after);
        ASSERT_TRUE(doc.history.Undo());
        // The undone edit would still be waiting for redo; it is dropped so the next case counts
        // from a history without it.
        doc.history.TruncateAfterCurrent();
        part->UnmarkAll(true);
        part->SetCommittedAll(false, true);
        // Assigned in place, so the address given to SetMidiEditDialogs stays valid. The clipboard
        // is not emptied here; the paste cases copy their own clip first.
        dialogs = ScriptedDialogs{};
    }
}

TEST_F(EditCommands, SnapPlacesMarkedNotesOnTheGrid)
{
    struct Case {
        int command;
        const char* track1;
    } cases[] = {
        {22401, "60@0+120/80 62@250+100/40 64@960+120/100"},  // "Nothing": a 1-tick grid keeps them
        {22404, nullptr},
    };
    // The mark serves both cases. The 1-tick grid runs first and moves nothing, so the second case
    // still starts from 62 at 250 with length 100.
    Mark(1, {62});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        doc.song.SetSnapCommand(c.command);
        const int grid = doc.song.GetSnapGrid();
        SnapTrack(&views, part->GetTrack(1));
        if (c.track1) {
            EXPECT_EQ(Notes(1), c.track1);
            continue;
        }
        const CMidiNote* note = Find(1, 62);
        // Start and length must both be multiples of the song's grid: snapping rounds the length
        // too, not just the position.
        EXPECT_EQ(note->GetAbsoluteTime() % grid, 0) << Notes(1);
        EXPECT_EQ(note->GetFullLength(0) % grid, 0) << Notes(1);
        EXPECT_EQ(Find(1, 60)->GetAbsoluteTime(), 0);
    }
}

TEST_F(EditCommands, NothingHappensWithoutMarksPartOrChange)
{
    const std::string before = Song();
    EXPECT_FALSE(HasMarkedEvents(part));
    EXPECT_FALSE(CopyMarkedPart(part));
    EXPECT_FALSE(CopyMarkedTrack(part->GetTrack(1)));
    EXPECT_FALSE(CutMarkedPart(&views, nullptr));
    EXPECT_FALSE(PasteIntoTrack(&views, nullptr, 0));
    EXPECT_FALSE(ChangeVelocityDurationTrack(&views, nullptr, nullptr));
    EXPECT_EQ(dialogs.runs, 0) << "no dialog without a track";

    // Velocity/duration at 100/100, and Cancel in either dialog, open no action.
    Mark(1, {60});
    EXPECT_TRUE(HasMarkedEvents(part->GetTrack(1)));
    EXPECT_FALSE(HasMarkedEvents(part->GetTrack(2)));
    // True does not mean an edit was made: the commands return it for unchanged percentages and
    // for Cancel as well. Whether something was recorded shows in the history count further down.
    EXPECT_TRUE(ChangeVelocityDurationPart(&views, part, nullptr));
    ASSERT_TRUE(CopyMarkedPart(part));
    dialogs.ok = false;
    // Track 9 is beyond the part's two tracks, so the preset becomes 2; further down, start -5
    // becomes 0.
    EXPECT_TRUE(PasteSpecialIntoPart(&views, part, 0, 9, nullptr));
    EXPECT_EQ(dialogs.shown.track, 2) << "the preset row is clamped to the last track";
    EXPECT_TRUE(dialogs.shown.trackChoice);
    EXPECT_TRUE(PasteSpecialIntoTrack(&views, part->GetTrack(1), -5, nullptr));
    EXPECT_EQ(dialogs.shown.start, 0);
    EXPECT_TRUE(dialogs.shown.allToOneTrack);
    EXPECT_FALSE(dialogs.shown.trackChoice);
    EXPECT_TRUE(ChangeVelocityDurationTrack(&views, part->GetTrack(1), nullptr));
    // Snap without marked notes in the track.
    SnapTrack(&views, part->GetTrack(2));
    EXPECT_EQ(doc.history.GetCount(), 0u);
    EXPECT_EQ(Song(), before);

    // No dialogs installed: the commands act as cancelled.
    SetMidiEditDialogs(nullptr);
    dialogs.runs = 0;
    EXPECT_TRUE(ChangeVelocityDurationPart(&views, part, nullptr));
    EXPECT_EQ(doc.history.GetCount(), 0u);
}

TEST_F(EditCommands, PasteModeFollowsTheDialogChoice)
{
    // ADD and NEW_TRACK give the same mode, so the mode alone cannot tell them apart; code that
    // needs a new track has to look at the choice.
    EXPECT_EQ(MidiPasteModeForChoice(IMidiEditDialogs::ADD), 0);
    EXPECT_EQ(MidiPasteModeForChoice(IMidiEditDialogs::REPLACE), 1);
    EXPECT_EQ(MidiPasteModeForChoice(IMidiEditDialogs::MOVE_TO_MAKE_ROOM), 2);
    EXPECT_EQ(MidiPasteModeForChoice(IMidiEditDialogs::NEW_TRACK), 0);
}

}  // namespace
