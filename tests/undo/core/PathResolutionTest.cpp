/*
 * Checks how score and MIDI atoms turn a path of ids into live objects before they apply a change.
 * Two tables list paths with the expected answer and the deepest object that must be found; each
 * row runs in a fresh world, so a value written by one row cannot help another. The remaining
 * tests cover captured pointers, objects recreated under the same id, a missing document and the
 * comparison of two atoms' targets.
 */
#include "TestAtoms.h"

#include <gtest/gtest.h>

namespace {

// Ids of the test world: part 10, staff 20, system 30, measure 40, element 50, child 60, note 70.
struct ScorePathCase {
    const char* name;
    DWORD ids[SCORE_PATH_LEVELS];
    LONG depth;
    bool resolves;     // ResolvePath's answer
    int targetLevel;   // level whose object must be found (-1: none)
    bool applies = resolves;   // Do's answer: resolved and the named target found
};

// Ids stand in level order: part, system, staff, measure, element, child, grandchild. Omitted ones
// are 0, which means the level is not named. A measure needs a system or a staff above it, and
// levels below the measure count only up to the depth: with depth 0 the bad element id 999 is
// ignored. The last row is the one where the two answers differ: the path resolves as far as the
// element, but the grandchild it names is not found, so Do refuses.
const ScorePathCase kScoreCases[] = {
    {"score itself", {0, 0, 0, 0, 0, 0, 0}, 0, true, -1},
    {"part", {10}, 0, true, SCORE_PATH_PART},
    {"unknown part", {11}, 0, false, -1},
    {"staff", {10, 0, 20}, 0, true, SCORE_PATH_STAFF},
    {"system", {10, 30}, 0, true, SCORE_PATH_SYSTEM},
    {"unknown staff", {10, 30, 21, 40}, 0, false, -1},
    {"unknown system", {10, 31, 20, 40}, 0, false, -1},
    {"measure through the system", {10, 30, 0, 40}, 0, true, SCORE_PATH_MEASURE},
    {"measure through the staff", {10, 0, 20, 40}, 0, true, SCORE_PATH_MEASURE},
    {"measure without bar or staff", {10, 0, 0, 40}, 0, false, -1},
    {"unknown measure", {10, 30, 20, 41}, 0, false, -1},
    {"depth 0 stops at the measure", {10, 30, 20, 40, 999}, 0, true, SCORE_PATH_MEASURE},
    {"element", {10, 30, 20, 40, 50}, 1, true, SCORE_PATH_ELEMENT},
    {"unknown element", {10, 30, 20, 40, 51}, 1, false, -1},
    {"depth 1 stops at the element", {10, 30, 20, 40, 50, 999}, 1, true, SCORE_PATH_ELEMENT},
    {"child", {10, 30, 20, 40, 50, 60}, 2, true, SCORE_PATH_CHILD},
    {"unknown child", {10, 30, 20, 40, 50, 61}, 2, false, -1},
    {"grandchild", {10, 30, 20, 40, 50, 60, 70}, 3, true, SCORE_PATH_GRANDCHILD},
    {"unknown grandchild", {10, 30, 20, 40, 50, 60, 71}, 3, false, -1},
    {"grandchild without child id", {10, 30, 20, 40, 50, 0, 70}, 3, true, SCORE_PATH_ELEMENT, false},
};

// Counts how often Do gets as far as Apply, which shows that a failed path stops the atom before
// it changes anything. These atoms are never put into a history, so a null inverse is enough.
class CProbeAtom : public CTestScoreAtom {
public:
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
    using CScoreAtomOperation::HasTarget;
    int applied = 0;

protected:
    bool Apply() override
    {
        ++applied;
        return true;
    }
};

// The array order must match the SCORE_PATH constants, because the level is used as the index. A
// level of -1 gives null.
CScoreObject* WorldObject(const CTestWorld& w, int level)
{
    CScoreObject* const objects[] = {w.part, w.system, w.staff, w.measure, w.element, w.child, w.grandchild};
    return level >= 0 ? objects[level] : nullptr;
}

TEST(ScorePath, ResolvesLevelByLevelAndFailsOnAnyMissingId)
{
    for (const ScorePathCase& c : kScoreCases) {
        SCOPED_TRACE(c.name);
        CTestWorld w;
        CProbeAtom atom;
        atom.SetContext(&w.document);
        // Only ids are entered, with null objects, so every object found later must come from a
        // lookup.
        for (int level = 0; level < SCORE_PATH_LEVELS; ++level) atom.SetPathEntry(level, c.ids[level], nullptr);
        atom.SetDepth(c.depth);
        atom.ResetResolved();

        // ResolvePath gets a local copy, while Do below works from the atom's own path.
        CScorePath path = atom.GetPath();
        EXPECT_EQ(atom.ResolvePath(&w.score, path), c.resolves);
        EXPECT_EQ(atom.Do(), c.applies);
        EXPECT_EQ(atom.applied, c.applies ? 1 : 0);
        if (c.targetLevel >= 0) {
            EXPECT_EQ(atom.GetPathObject(c.targetLevel), WorldObject(w, c.targetLevel));
        }
    }
}

TEST(ScorePath, NoScoreOrNoDocumentResolvesNothing)
{
    CTestWorld w;
    CProbeAtom atom;
    atom.SetContext(nullptr);
    EXPECT_EQ(atom.GetScore(), nullptr);
    atom.SetPathEntry(SCORE_PATH_PART, 10, nullptr);
    atom.ResetResolved();
    EXPECT_FALSE(atom.Do());

    CScorePath path;
    EXPECT_FALSE(atom.ResolvePath(nullptr, path));   // even the empty path needs a score
}

TEST(ScorePath, CapturedObjectsServeTheFirstDoOnly)
{
    CTestWorld w;
    COpTestValue atom(ElementTarget(w), 6);
    EXPECT_TRUE(atom.IsResolved());
    atom.SetContext(&w.document);
    EXPECT_TRUE(atom.Do());
    // All objects were captured from the live world, so the first Do had no need to ask the
    // finder.
    EXPECT_EQ(w.scoreFinder.lookups, 0);

    // the element is replaced by another object with the same id
    w.measure->Remove(50);
    CScoreObject* again = w.measure->Add(TestTag("vert"), 50, 1);
    // Remove has freed the element that the atom captured. Marking the path as unresolved makes
    // the next Do look up id 50 again instead of writing through the old pointer.
    atom.ResetResolved();
    EXPECT_TRUE(atom.Do());
    EXPECT_EQ(again->value, 6);
    EXPECT_EQ(atom.GetPathObject(SCORE_PATH_ELEMENT), again);
}

TEST(ScorePath, SameTargetComparesMergeKeysAndAllIdsOnly)
{
    CTestWorld w;
    COpTestValue a(ElementTarget(w), 6, MERGE_KEY_POINT);
    COpTestOtherValue b(ElementTarget(w), 9, MERGE_KEY_POINT);
    COpTestValue c(NoteTarget(w), 6, MERGE_KEY_POINT);
    COpTestValue d(ElementTarget(w), 6, MERGE_KEY_NONE);
    // The ids equal those of the element path, yet the MIDI atom must not count as the same target
    // as a score atom.
    const DWORD midiIds[MIDI_PATH_LEVELS] = {10, 30, 20, 40, 50};
    COpTestMidiValue midi(midiIds, 4, 1, 0);

    EXPECT_TRUE(a.IsSameTarget(b));    // classes need not match here; merging checks the class
    EXPECT_FALSE(a.IsSameTarget(c));
    EXPECT_FALSE(a.IsSameTarget(d));
    // Without a merge key an atom does not even match itself.
    EXPECT_FALSE(d.IsSameTarget(d));
    EXPECT_FALSE(a.IsSameTarget(midi));
}

// Ids of the song: part 10, system 30, track 20, measure 40, event 80.
struct MidiPathCase {
    const char* name;
    DWORD ids[MIDI_PATH_LEVELS];
    LONG depth;
    bool resolves;
    int targetLevel;
};

// Depth counts levels from the part: 0 is the part, 1 the system, 2 the track, 3 the measure and 4
// the event. A negative depth looks at no id, and ids below the depth are ignored, so {10, 99}
// with depth 0 still finds the part.
const MidiPathCase kMidiCases[] = {
    {"negative depth acts on the song", {99, 99, 99, 99, 99}, -1, true, -1},
    {"song itself", {0}, 4, true, -1},
    {"part", {10}, 0, true, MIDI_PATH_PART},
    {"unknown part", {12}, 0, false, -1},
    {"depth 0 ignores a bad system", {10, 99}, 0, true, MIDI_PATH_PART},
    {"system", {10, 30}, 1, true, MIDI_PATH_SYSTEM},
    {"unknown system", {10, 31}, 1, false, -1},
    {"track", {10, 0, 20}, 2, true, MIDI_PATH_TRACK},
    {"unknown track", {10, 30, 21}, 2, false, -1},
    {"measure through the system", {10, 30, 0, 40}, 3, true, MIDI_PATH_MEASURE},
    {"measure through the track", {10, 0, 20, 40}, 3, true, MIDI_PATH_MEASURE},
    {"measure with neither", {10, 0, 0, 40}, 3, false, -1},
    {"unknown measure", {10, 30, 20, 41}, 3, false, -1},
    {"event", {10, 30, 20, 40, 80}, 4, true, MIDI_PATH_EVENT},
    {"unknown event", {10, 30, 20, 40, 81}, 4, false, -1},
    {"depth 3 ignores the event", {10, 30, 20, 40, 81}, 3, true, MIDI_PATH_MEASURE},
};

TEST(MidiPath, ResolvesOnEveryDoUpToTheDepth)
{
    for (const MidiPathCase& c : kMidiCases) {
        SCOPED_TRACE(c.name);
        CTestWorld w;
        COpTestMidiValue atom(c.ids, c.depth, 5, 0);
        atom.SetContext(&w.document);
        EXPECT_EQ(atom.Do(), c.resolves);
        // In the order of the MIDI_PATH constants, since the target level is the index.
        CMidiSyncObject* const objects[] = {w.midiPart, w.midiSystem, w.midiTrack, w.midiMeasure, w.midiEvent};
        if (c.targetLevel >= 0) {
            EXPECT_EQ(atom.GetPathObject(c.targetLevel), objects[c.targetLevel]);
            // No object of the song starts with 5 (the event has 8, the others 0), so a 5 here was
            // written by the atom.
            EXPECT_EQ(objects[c.targetLevel]->value, 5);
        }
    }
}

TEST(MidiPath, FindsARecreatedEventAgainAndFailsWithoutSong)
{
    CTestWorld w;
    const DWORD ids[MIDI_PATH_LEVELS] = {10, 30, 20, 40, 80};
    COpTestMidiValue atom(ids, 4, 5, 8);
    atom.SetContext(&w.document);
    ASSERT_TRUE(atom.Do());
    w.midiMeasure->Remove(80);
    // The same atom succeeded a moment ago; it fails now because the event is looked up on each Do
    // and not remembered.
    EXPECT_FALSE(atom.Do());
    CMidiSyncObject* again = w.midiMeasure->Add(TAG_EVNT, 80, 0);
    ASSERT_TRUE(atom.Do());
    EXPECT_EQ(again->value, 5);

    // The atom was built with new value 5 and old value 8, so its inverse writes 8.
    auto inverse = atom.CreateInverse();
    ASSERT_TRUE(inverse->Do());
    EXPECT_EQ(again->value, 8);

    atom.SetContext(nullptr);
    EXPECT_EQ(atom.GetSong(), nullptr);
    EXPECT_FALSE(atom.Do());
}

}   // namespace
