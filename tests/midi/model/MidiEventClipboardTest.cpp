/*
 * Checks a clipboard that copies, cuts, deletes and pastes the committed events of a MIDI track or
 * part. The fixture builds a fresh document for each test, marks some events as committed, calls
 * the clipboard and compares the model with expected text. Notes gives a short view of one track,
 * while Snapshot covers the whole song and proves that undo, or a refused paste, leaves nothing
 * changed. Paste depends on an earlier successful copy, and the touched measures describe the last
 * operation. The last test covers the shared clipboard instance, apart from the fixture's own.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace midi_event_clipboard_test {

using namespace midi_test;

namespace {

// A MIDI-only part of four 4/4 bars (480 ticks each) with the master track and three tracks:
// track 1: 60 at 0, 62 at 240 (the clip source), 70 at 960; track 2: 72 at 400 (400 ticks, over the
// bar line), 64 at 480, 65 at 600 (480 ticks); track 3: controller 7 at 120.
class Clipboard : public ::testing::Test {
protected:
    Clipboard()
    {
        piano->SetChannel(3);
        Note(1, 0, 120, 60);
        Note(1, 240, 120, 62);
        Note(1, 960, 120, 70);
        Note(2, 400, 400, 72);
        Note(2, 480, 240, 64);
        Note(2, 600, 480, 65);
        auto control = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 100);
        control->SetInstrument(piano);
        control->SetPositions(120, 120);
        part->GetTrack(3)->GetFirstMeasure()->AddEvent(std::move(control));
    }

    // The note is first added to bar 0 with no length, then MoveNote gives it its tick and length
    // and splits it at bar lines. Key 72 at 400 with 400 ticks becomes one piece from 400 to 480
    // and a continuation from 480 to 800. The track owns the note, and the returned pointer is its
    // first piece.
    CMidiNote* Note(int track, int tick, int length, int key)
    {
        CMidiTrack* t = part->GetTrack(track);
        auto owned = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 90, 0, 0);
        CMidiNote* note = owned.get();
        note->SetNoteInstrument(piano);
        t->GetFirstMeasure()->AddEvent(std::move(owned));
        EXPECT_TRUE(t->MoveNote(note, tick, length));
        return note;
    }
    // Searches bar by bar, so a split note is found by its first piece; the later pieces are
    // reached through GetContinuation. If a key occurs more than once, the earliest bar wins.
    CMidiNote* Find(int track, int key) const
    {
        const CMidiTrack* t = part->GetTrack(track);
        for (int m = 0; m < t->GetMeasureCount(); ++m)
            for (int i = 0; i < t->GetMeasureByIndex(m)->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(t->GetMeasureByIndex(m)->GetEvent(i)); note && note->GetKey() == key) return note;
        return nullptr;
    }
    // Each key must be present on the track, because the result of Find is used directly. Only the
    // piece that Find returns is marked, not its continuations.
    void Commit(int track, std::initializer_list<int> keys) const
    {
        for (int key : keys) Find(track, key)->SetCommitted(true);
    }

    // Declared before the document, so it is destroyed after it: the clip must not depend on the
    // document still being there.
    CMidiEventClipboard clip;
    TestMidiDocument doc;
    // Initialised from doc, as part is below, so both have to stay declared after it.
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
    CMidiPart* part = doc.AddPart(3, 4);
};

// The notes of a track as "key@tick+length", sorted.
std::string Notes(const CMidiTrack& track)
{
    // A continuation piece has a previous piece and is skipped, so a note across a bar line
    // appears once, with the length of all its pieces.
    std::vector<std::string> notes;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                notes.push_back(std::to_string(note->GetKey()) + "@" + std::to_string(note->GetAbsoluteTime()) + "+" + std::to_string(note->GetFullLength(0)));
    }
    // Orders by tick as a number, since plain text order would compare the keys first. Notes on
    // one tick fall back to text order, as in "62@720+120 65@720+360 72@720+80".
    std::sort(notes.begin(), notes.end(), [](const std::string& a, const std::string& b) {
        const int ta = std::stoi(a.substr(a.find('@') + 1));
        const int tb = std::stoi(b.substr(b.find('@') + 1));
        return ta != tb ? ta < tb : a < b;
    });
    std::string text;
    for (const std::string& n : notes) text += (text.empty() ? "" : " ") + n;
    return text;
}

// Everything a paste or its undo could change: systems, tracks, each event's kind, place, values.
std::string Snapshot(const CMidi& song)
{
    // The committed flag is not part of the text, so a comparison says nothing about whether undo
    // restores it.
    std::string text;
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        text += "systems " + std::to_string(part->GetSystemCount()) + "\n";
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            text += "track " + std::to_string(t) + ":";
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                // Events of one tick may come back from an undo in another order.
                const CMidiMeasure* measure = track->GetMeasureByIndex(m);
                std::vector<std::string> events;
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const CMidiTrackEvent* e = measure->GetEvent(i);
                    std::string event = std::to_string(e->GetStatus()) + "/" + std::to_string(e->GetKind()) + "@" + std::to_string(e->GetAbsoluteTime());
                    // Each piece of a split note is written with its own played length, so a note
                    // split in a different way shows up even if its total length is the same.
                    if (auto* note = dynamic_cast<const CMidiNote*>(e))
                        event += "k" + std::to_string(note->GetKey()) + "+" + std::to_string(note->GetPlayedLength());
                    if (auto* control = dynamic_cast<const CMidiControlEvent*>(e)) event += "v" + std::to_string(control->GetValue());
                    // Writes the channel rather than the address, so the text depends on the
                    // instrument's value and not on which object holds it.
                    if (const CMidiInstrument* instrument = e->GetInstrument()) event += "c" + std::to_string(instrument->GetChannel());
                    events.push_back(event);
                }
                std::sort(events.begin(), events.end());
                // The separator is written for empty bars too, so a bar added or removed changes
                // the text even without events.
                text += " |";
                for (const std::string& event : events) text += " " + event;
            }
            text += "\n";
        }
    }
    return text;
}

TEST_F(Clipboard, CopyEdgeCases)
{
    // A note begun before the copied bars is left out; one begun inside keeps its whole length,
    // even past the last copied bar.
    Note(1, 1800, 600, 74);
    // Marks only the second piece of 72, in bar 1. The note begins at 400 in bar 0, before the
    // first copied bar, so it must not reach the clip.
    Find(2, 72)->GetContinuation()->SetCommitted(true);
    Commit(2, {64});
    Commit(1, {74});
    ASSERT_TRUE(clip.CopyPart(part));
    const CMidiPart* clipPart = clip.GetClipSong()->GetPart(0);
    ASSERT_EQ(clipPart->GetTrackCount(), 3);
    // The lowest track with committed events, not the track of the earliest event: 74 on track 1
    // lies far behind 64 on track 2.
    EXPECT_EQ(clip.GetSourceTrackIndex(), 1);
    // Ticks in the clip count from the first copied bar, here bar 1 at 480. Key 74 moves from 1800
    // to 1320, which is in the clip's third bar.
    EXPECT_EQ(clipPart->GetSystemCount() >= 3, true);
    EXPECT_EQ(Notes(*clipPart->GetTrack(1)), "74@1320+600");
    EXPECT_EQ(Notes(*clipPart->GetTrack(2)), "64@0+240");
    EXPECT_EQ(clip.GetClipStart(), 0);
    // The length runs from the first event's start to the last one's start, 1320 - 0; the 600
    // ticks of the last note do not count.
    EXPECT_EQ(clip.GetClipLength(), 1320);
}

// The first track is part of the clip whatever the range of the other tracks, and its events count
// towards the clip's start and length.
TEST_F(Clipboard, PartCopyCarriesTheFirstTrack)
{
    auto pan = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 10, 30);
    // The position is relative to the bar. In bar 1, tick 20 is 500 in the song.
    pan->SetPositions(20, 20);
    pan->SetCommitted(true);
    part->GetTrack(0)->GetMeasureByIndex(1)->AddEvent(std::move(pan));
    part->GetTrack(3)->GetFirstMeasure()->GetEvent(0)->SetCommitted(true);
    ASSERT_TRUE(clip.CopyPart(part));
    const CMidiPart* clipPart = clip.GetClipSong()->GetPart(0);
    // The first track and track 3 only; tracks 1 and 2 are below the committed range.
    ASSERT_EQ(clipPart->GetTrackCount(), 2);
    EXPECT_EQ(clip.GetSourceTrackIndex(), 3);
    // The copied track keeps the id of its source, although its index in the clip is 1 instead of
    // 3.
    EXPECT_EQ(clipPart->GetTrack(1)->GetId(), part->GetTrack(3)->GetId());
    EXPECT_EQ(clipPart->GetTrack(0)->GetMeasureByIndex(1)->GetEventCount(), 1);
    EXPECT_EQ(clip.GetClipStart(), 120);
    // From the controller at 120 to the pan event at 500.
    EXPECT_EQ(clip.GetClipLength(), 380);
}

// A copy that finds nothing committed returns false and leaves the earlier clip as it was, for a
// part as well as for a single track.
TEST_F(Clipboard, CopyWithoutCommittedEventsKeepsTheClip)
{
    Commit(1, {60});
    ASSERT_TRUE(clip.CopyPart(part));
    Find(1, 60)->SetCommitted(false);
    EXPECT_FALSE(clip.CopyPart(part));
    EXPECT_FALSE(clip.CopyTrack(part->GetTrack(2)));
    EXPECT_EQ(Notes(*clip.GetClipSong()->GetPart(0)->GetTrack(1)), "60@0+120");
}

TEST_F(Clipboard, DeleteKeepsLinkedProgramChangeAndEndOfTrack)
{
    CMidiTrack* track = part->GetTrack(1);
    auto program = std::make_unique<CMidiProgramChange>(doc.song.NewObjectId(), 5);
    program->SetInstrument(piano);
    // The link to the instrument is what keeps this event: it is committed like the two notes, but
    // the delete has to pass over it.
    program->SetLinkedToInstrument(true);
    program->SetCommitted(true);
    track->GetFirstMeasure()->AddEvent(std::move(program));
    // The end of the track is committed as well, so its survival is due to its kind and not to a
    // missing mark.
    track->SetEndOfTrack(1920)->SetCommitted(true);
    Commit(1, {60, 70});
    const std::string before = Snapshot(doc.song);
    ASSERT_TRUE(clip.DeleteTrack(track));
    EXPECT_EQ(Notes(*track), "62@240+120");
    EXPECT_NE(track->GetEndOfTrack(), nullptr);
    int programs = 0;
    for (int i = 0; i < track->GetFirstMeasure()->GetEventCount(); ++i) programs += track->GetFirstMeasure()->GetEvent(i)->GetStatus() == MIDI_PROGRAM_CHANGE;
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44183u);
    // Only bars that lost an event are listed: 60 was in bar 0 and 70, at 960, in bar 2. The end
    // of the track adds no entry.
    ASSERT_EQ(clip.GetTouchedMeasures().size(), 2u);
    EXPECT_EQ(clip.GetTouchedMeasures()[0], track->GetMeasureByIndex(0));
    EXPECT_EQ(clip.GetTouchedMeasures()[1], track->GetMeasureByIndex(2));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Snapshot(doc.song), before);
}

TEST_F(Clipboard, CutIsOneActionThatUndoRestores)
{
    Commit(1, {62});
    Commit(2, {64});
    const std::string before = Snapshot(doc.song);
    ASSERT_TRUE(clip.CutPart(part));
    EXPECT_EQ(Notes(*part->GetTrack(1)), "60@0+120 70@960+120");
    EXPECT_EQ(Notes(*part->GetTrack(2)), "72@400+400 65@600+480");
    // Events leave two tracks, yet the history holds a single entry, so one undo brings back both.
    EXPECT_EQ(doc.history.GetCount(), 1u);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44183u);
    // Part order of the touched measures: by bar, the higher track first.
    const std::vector<CMidiMeasure*> expected{part->GetTrack(1)->GetMeasureByIndex(0), part->GetTrack(2)->GetMeasureByIndex(1)};
    EXPECT_EQ(clip.GetTouchedMeasures(), expected);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Snapshot(doc.song), before);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(Notes(*part->GetTrack(1)), "60@0+120 70@960+120");
    // The clip holds the cut events, apart from the source.
    EXPECT_EQ(Notes(*clip.GetClipSong()->GetPart(0)->GetTrack(1)), "62@240+120");
    EXPECT_EQ(Notes(*clip.GetClipSong()->GetPart(0)->GetTrack(2)), "64@480+240");
    // The clip starts at bar 0, and its first event is 240 ticks into that bar. Paste places this
    // first event, not the bar line, at the target position.
    EXPECT_EQ(clip.GetClipStart(), 240);
}

// Clip: 60 at 0 and 62 at 240 of track 1 (length 240), pasted at 480 from track 2.
TEST_F(Clipboard, PasteModesAndRepetitions)
{
    // Repetitions follow each other at the clip length, 240. With three from 480, key 60 lands on
    // 480, 720 and 960 and key 62 on 720, 960 and 1200. The total of 720 is also the range that
    // mode 1 clears and the distance that mode 2 moves events. Mode 1 leaves 70 at 960 on track 1
    // alone, since it clears only the target track, while mode 2 moves it to 1680.
    struct Case {
        int mode;
        int repetitions;
        const char* track1;
        const char* track2;
    } cases[] = {
        {0, 1, "60@0+120 62@240+120 70@960+120", "72@400+400 60@480+120 64@480+240 65@600+480 62@720+120"},
        {0, 3, "60@0+120 62@240+120 70@960+120",
         "72@400+400 60@480+120 64@480+240 65@600+480 60@720+120 62@720+120 60@960+120 62@960+120 62@1200+120"},
        // Replace: the long note keeps its head and gets a new tail; a note begun inside moves behind.
        {1, 1, "60@0+120 62@240+120 70@960+120", "72@400+80 60@480+120 62@720+120 65@720+360 72@720+80"},
        {1, 3, "60@0+120 62@240+120 70@960+120", "72@400+80 60@480+120 60@720+120 62@720+120 60@960+120 62@960+120 62@1200+120"},
        // Make room: every track's events from 480 on move later by the total; a note across 480 is cut.
        {2, 1, "60@0+120 62@240+120 70@1200+120", "72@400+80 60@480+120 62@720+120 64@720+240 72@720+320 65@840+480"},
        {2, 3, "60@0+120 62@240+120 70@1680+120",
         "72@400+80 60@480+120 60@720+120 62@720+120 60@960+120 62@960+120 62@1200+120 64@1200+240 72@1200+320 65@1320+480"},
    };
    Commit(1, {60, 62});
    ASSERT_TRUE(clip.CopyTrack(part->GetTrack(1)));
    // The distance between the two starts; the 120 ticks of key 62 are not included, so it
    // overlaps the start of the next repetition.
    EXPECT_EQ(clip.GetClipLength(), 240);
    const std::string before = Snapshot(doc.song);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x" << c.repetitions);
        ASSERT_TRUE(clip.Paste(part, c.repetitions, 480, 2, c.mode, true, false));
        EXPECT_EQ(Notes(*part->GetTrack(1)), c.track1);
        EXPECT_EQ(Notes(*part->GetTrack(2)), c.track2);
        EXPECT_EQ(doc.history.GetCount(), 1u);
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44093u);
        EXPECT_FALSE(doc.transaction.IsActionOpen());
        // Redo is compared with the state right after the paste, so it must rebuild the same
        // pieces and not just the same notes.
        const std::string after = Snapshot(doc.song);
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(Snapshot(doc.song), before);
        ASSERT_TRUE(doc.history.Redo());
        EXPECT_EQ(Snapshot(doc.song), after);
        ASSERT_TRUE(doc.history.Undo());
        // Drops the undone paste, so that the next case starts with an empty history and can again
        // expect exactly one entry.
        doc.history.TruncateAfterCurrent();
    }
}

TEST_F(Clipboard, TrackMapping)
{
    const std::string base2 = "73@240+120 72@400+400 64@480+240 65@600+480";
    struct Case {
        // Target of the first clip track after the master track. With new tracks it does not
        // decide the place: the cases pass 1, and the notes still land behind the last track.
        int first;
        // Merges the notes of all clip tracks into one target track; otherwise each following clip
        // track goes one track further down.
        bool allToOne;
        // Appends tracks for the paste: two for this clip, taking the count from 4 to 6, or one if
        // everything is merged.
        bool newTracks;
        int tracksAfter;
        // Notes of tracks 2 to the last after the paste at 1440.
        std::vector<std::string> notes;
    } cases[] = {
        {2, false, false, 4, {base2 + " 60@1440+120 62@1680+120", "73@1680+120"}},
        {3, true, false, 4, {base2, "60@1440+120 62@1680+120 73@1680+120"}},
        // The mapping stops at the last track: the second clip track is not pasted.
        {3, false, false, 4, {base2, "60@1440+120 62@1680+120"}},
        {1, false, true, 6, {base2, "", "60@1440+120 62@1680+120", "73@1680+120"}},
        {1, true, true, 5, {base2, "", "60@1440+120 62@1680+120 73@1680+120"}},
    };
    Note(2, 240, 120, 73);
    Commit(1, {60, 62});
    Commit(2, {73});
    ASSERT_TRUE(clip.CopyPart(part));
    ASSERT_EQ(clip.GetClipSong()->GetPart(0)->GetTrackCount(), 3);
    const std::string before = Snapshot(doc.song);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " one " << c.allToOne << " new " << c.newTracks);
        ASSERT_TRUE(clip.Paste(part, 1, 1440, c.first, 0, c.allToOne, c.newTracks));
        ASSERT_EQ(part->GetTrackCount(), c.tracksAfter);
        // The list starts at track 2, hence the offset. An empty string stands for a track without
        // notes, such as track 3, which holds just a controller.
        for (size_t i = 0; i < c.notes.size(); ++i) EXPECT_EQ(Notes(*part->GetTrack(static_cast<int>(i) + 2)), c.notes[i]) << i;
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(Snapshot(doc.song), before);
        doc.history.TruncateAfterCurrent();
    }
}

TEST_F(Clipboard, TouchedMeasures)
{
    Commit(1, {60, 62});
    ASSERT_TRUE(clip.CopyTrack(part->GetTrack(1)));
    // The clip carries the first track even when it has no events there, so its bars in the pasted
    // range count as touched too.
    CMidiTrack* first = part->GetTrack(0);
    CMidiTrack* target = part->GetTrack(2);
    // Add, 3 times from 480 (to 1200): bars 1 and 2 of the mapped tracks, the higher track first.
    ASSERT_TRUE(clip.Paste(part, 3, 480, 2, 0, true, false));
    std::vector<CMidiMeasure*> expected{target->GetMeasureByIndex(1), first->GetMeasureByIndex(1), target->GetMeasureByIndex(2),
                                        first->GetMeasureByIndex(2)};
    EXPECT_EQ(clip.GetTouchedMeasures(), expected);
    ASSERT_TRUE(doc.history.Undo());
    // Make room, once from 480 (to 720): also every measure an event left or entered: the note
    // across 480 (bars 0 and 1), 65 (bars 1 and 2), track 1's 70 (bar 2).
    ASSERT_TRUE(clip.Paste(part, 1, 480, 2, 2, true, false));
    CMidiTrack* moved = part->GetTrack(1);
    // The first track appears for bar 1 only, as the pasted range ends at 720. Track 1 is no
    // target but is listed for bar 2, because 70 moves within it from 960 to 1200.
    expected = {target->GetMeasureByIndex(0), target->GetMeasureByIndex(1), first->GetMeasureByIndex(1), target->GetMeasureByIndex(2),
                moved->GetMeasureByIndex(2)};
    EXPECT_EQ(clip.GetTouchedMeasures(), expected);
}

TEST_F(Clipboard, ClipOutlivesItsSource)
{
    // Held by pointer so that the document can be destroyed between the copy and the paste.
    auto source = std::make_unique<TestMidiDocument>();
    CMidiInstrument* organ = source->instruments.CreateInstrument();
    organ->SetChannel(5);
    organ->SetProgram(19);
    CMidiPart* sourcePart = source->AddPart(1, 2);
    auto owned = std::make_unique<CMidiNote>(source->song.NewObjectId(), 48, 80, 0, 0);
    CMidiNote* note = owned.get();
    note->SetNoteInstrument(organ);
    note->SetCommitted(true);
    sourcePart->GetTrack(1)->GetFirstMeasure()->AddEvent(std::move(owned));
    ASSERT_TRUE(sourcePart->GetTrack(1)->MoveNote(note, 300, 500));
    ASSERT_TRUE(clip.CopyTrack(sourcePart->GetTrack(1)));
    // From here on the clip has to supply the notes and the instrument's channel and program by
    // itself.
    source.reset();

    const int instruments = doc.instruments.GetCount();
    ASSERT_TRUE(clip.Paste(part, 1, 960, 3, 0, true, false));
    // The note was at 300 in its source and lands exactly on 960, as the clip's start is taken
    // off. Its 500 ticks stay whole, although it was split at 480 in the source.
    EXPECT_EQ(Notes(*part->GetTrack(3)), "48@960+500");
    // The clip's channel had no instrument here: one was made with the clip's values.
    ASSERT_EQ(doc.instruments.GetCount(), instruments + 1);
    const CMidiInstrument* made = Find(3, 48)->GetInstrument();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetChannel(), 5);
    EXPECT_EQ(made->GetProgram(), 19);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Notes(*part->GetTrack(3)), "");
    // The clip stays for the next paste.
    ASSERT_TRUE(clip.Paste(part, 2, 0, 1, 0, true, false));
    // A clip of one note has length 0: both copies go to 0.
    EXPECT_EQ(Notes(*part->GetTrack(1)), "48@0+500 48@0+500 60@0+120 62@240+120 70@960+120");
}

// A refused paste must return false before it leaves a trace: no changed event or bar, no history
// entry, no open action and no touched measures.
TEST_F(Clipboard, FailedPasteChangesNothing)
{
    // The bounds are checked without relying on wrapped sums. At INT_MAX - 100 the position itself
    // fits, but adding the clip length of 240 would pass the limit by 140.
    struct Case {
        int repetitions;
        int position;
    } cases[] = {
        {0, 0},
        {-1, 0},
        {INT_MIN, 0},
        // 240 x 10,000,000 passes 2^31 - 1 in 32 bits.
        {10000000, 0},
        {1, INT_MAX - 100},
        // Far beyond the bars a paste may add.
        {1, 480 * 200000},
    };
    EXPECT_FALSE(clip.Paste(part, 1, 0, 1, 0, false, false)) << "empty clipboard";
    Commit(1, {60, 62});
    ASSERT_TRUE(clip.CopyTrack(part->GetTrack(1)));
    const std::string before = Snapshot(doc.song);
    for (const Case& c : cases)
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.repetitions << " at " << c.position << " mode " << mode);
            EXPECT_FALSE(clip.Paste(part, c.repetitions, c.position, 1, mode, true, false));
            EXPECT_EQ(Snapshot(doc.song), before);
            EXPECT_EQ(doc.history.GetCount(), 0u);
            EXPECT_FALSE(doc.transaction.IsActionOpen());
            EXPECT_TRUE(clip.GetTouchedMeasures().empty());
        }
}

// Looking up the shared clipboard does not create it, the first Get does, and later calls return
// the same object. The test needs a process in which no other code has created it yet.
TEST(MidiEventClipboardProcess, MadeOnceAndDeleted)
{
    EXPECT_EQ(FindMidiEventClipboard(), nullptr);
    CMidiEventClipboard& made = GetMidiEventClipboard();
    EXPECT_EQ(&GetMidiEventClipboard(), &made);
    EXPECT_TRUE(made.IsEmpty());
    // The reference made is invalid after this call, so only the lookup is used below.
    DeleteMidiEventClipboard();
    EXPECT_EQ(FindMidiEventClipboard(), nullptr);
}

}  // namespace

}  // namespace midi_event_clipboard_test
