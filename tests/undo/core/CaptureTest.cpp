/*
 * Runs tables of capture calls against a small test world and checks which path levels they write.
 * A row pairs a lambda with the ids expected per level; the loop runs it twice, once with a null
 * path so that it fills the atom's own path, and once with the atom's spare path. Score captures
 * must store ids and objects, MIDI captures ids alone. The last test takes captured MIDI paths on
 * to Do() and IsSameTarget(), where the ids have to lead to the event and tell one target from
 * another.
 */
#include "TestAtoms.h"

#include <gtest/gtest.h>

namespace {

// Ids of the test world: part 10, system 30, staff 20, measure 40, element 50; the song: part 10,
// system 30, track 20, measure 40, event 80.

class CScoreCaptureAtom : public CTestScoreAtom {
public:
    using CScoreAtomOperation::CaptureMeasure;
    using CScoreAtomOperation::CapturePart;
    using CScoreAtomOperation::CaptureStaff;
    using CScoreAtomOperation::CaptureSystem;
    using CScoreAtomOperation::SetPathLevel;

    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
    // Handed to the capture calls as the explicit path. It is apart from the inherited path, so
    // the test can tell which of the two was written.
    CScorePath second;
    int applied = 0;

protected:
    bool Apply() override
    {
        ++applied;
        return true;
    }
};

// In ids the index is the path level, and 0 means that the level stays unwritten, with a null
// object beside it. Levels left out of the braces are 0, so {10, 0, 20} expects part 10, no
// system, staff 20 and nothing below.
struct ScoreCaptureCase {
    const char* name;
    void (*capture)(CScoreCaptureAtom&, const CTestWorld&, CScorePath*);
    DWORD ids[SCORE_PATH_LEVELS];
    bool resolved;   // the part level was written, so the first Do needs no lookups
};

const ScoreCaptureCase kScoreCaptures[] = {
    {"part", [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) { a.CapturePart(w.part, p); }, {10}, true},
    {"staff and its part", [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) { a.CaptureStaff(w.staff, p); },
     {10, 0, 20}, true},
    {"bar alone", [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) { a.CaptureSystem(w.system, false, p); },
     {0, 30}, false},
    {"bar and its part", [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) { a.CaptureSystem(w.system, true, p); },
     {10, 30}, true},
    {"measure with staff, part and bar",
     [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) { a.CaptureMeasure(w.measure, p); }, {10, 30, 20, 40}, true},
    {"element of a measure",
     [](CScoreCaptureAtom& a, const CTestWorld& w, CScorePath* p) {
         // CaptureMeasure() fills 10, 30, 20, 40; the element id 50 is then added one level down.
         // SetPathLevel() has a static form for a given path and a member form for the atom's own,
         // so the lambda has to choose by p.
         a.CaptureMeasure(w.measure, p);
         if (p) CScoreCaptureAtom::SetPathLevel(*p, SCORE_PATH_ELEMENT, w.element);
         else a.SetPathLevel(SCORE_PATH_ELEMENT, w.element);
     },
     {10, 30, 20, 40, 50}, true},
    {"null measure", [](CScoreCaptureAtom& a, const CTestWorld&, CScorePath* p) { a.CaptureMeasure(static_cast<CScoreObject*>(nullptr), p); },
     {0}, true},
};

TEST(ScoreCapture, WritesIdsAndObjectsOfTheContainersIntoEitherPath)
{
    for (const ScoreCaptureCase& c : kScoreCaptures) {
        SCOPED_TRACE(c.name);
        CTestWorld w;
        // Indexed by path level, so the order must match the ids in the table. It is read only
        // where a row has a non-zero id, so levels below the element need no entry.
        CScoreObject* const objects[] = {w.part, w.system, w.staff, w.measure, w.element};

        CScoreCaptureAtom first;
        c.capture(first, w, nullptr);
        EXPECT_EQ(first.IsResolved(), c.resolved);
        for (int level = 0; level < SCORE_PATH_LEVELS; ++level) {
            EXPECT_EQ(first.GetPathId(level), c.ids[level]) << level;
            EXPECT_EQ(first.GetPathObject(level), c.ids[level] ? objects[level] : nullptr) << level;
        }
        // The null measure counts as resolved but has no part to work on, and a bar without its
        // part is not resolved, so those rows are not run.
        if (c.resolved && c.ids[SCORE_PATH_PART]) {
            first.SetDepth(c.ids[SCORE_PATH_ELEMENT] ? 1 : 0);
            first.SetContext(&w.document);
            EXPECT_TRUE(first.Do());
            EXPECT_EQ(first.applied, 1);
            // The captured pointers served as they were: a lookup by id would have raised this
            // count.
            EXPECT_EQ(w.scoreFinder.lookups, 0);
        }

        // a second path takes the same, and leaves the atom's own path and flag alone
        CScoreCaptureAtom other;
        c.capture(other, w, &other.second);
        EXPECT_FALSE(other.IsResolved());
        for (int level = 0; level < SCORE_PATH_LEVELS; ++level) {
            EXPECT_EQ(other.second.ids[level], c.ids[level]) << level;
            EXPECT_EQ(other.second.objects[level], c.ids[level] ? objects[level] : nullptr) << level;
            EXPECT_EQ(other.GetPathId(level), 0u) << level;
        }
    }
}

class CMidiCaptureAtom : public CMidiAtomOperation {
public:
    // The key matters to IsSameTarget(): with the default MERGE_KEY_NONE an atom does not even
    // match itself.
    explicit CMidiCaptureAtom(DWORD mergeKey = MERGE_KEY_NONE) { SetMergeKey(mergeKey); }

    using CMidiAtomOperation::CaptureId;
    using CMidiAtomOperation::CaptureMeasure;
    using CMidiAtomOperation::CaptureSystem;
    using CMidiAtomOperation::CaptureTrack;

    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
    CMidiPath second;

protected:
    bool Apply() override { return true; }
};

struct MidiCaptureCase {
    const char* name;
    void (*capture)(CMidiCaptureAtom&, const CTestWorld&, CMidiPath*);
    DWORD ids[MIDI_PATH_LEVELS];
};

const MidiCaptureCase kMidiCaptures[] = {
    {"track and its part", [](CMidiCaptureAtom& a, const CTestWorld& w, CMidiPath* p) { a.CaptureTrack(w.midiTrack, p); },
     {10, 0, 20}},
    {"system alone", [](CMidiCaptureAtom& a, const CTestWorld& w, CMidiPath* p) { a.CaptureSystem(w.midiSystem, false, p); },
     {0, 30}},
    {"system and its part", [](CMidiCaptureAtom& a, const CTestWorld& w, CMidiPath* p) { a.CaptureSystem(w.midiSystem, true, p); },
     {10, 30}},
    {"measure with track, part and system",
     [](CMidiCaptureAtom& a, const CTestWorld& w, CMidiPath* p) { a.CaptureMeasure(w.midiMeasure, p); }, {10, 30, 20, 40}},
    {"event of a measure",
     [](CMidiCaptureAtom& a, const CTestWorld& w, CMidiPath* p) {
         // CaptureId() takes p itself, null included, so one call serves both paths, unlike
         // SetPathLevel() in the score table.
         a.CaptureMeasure(w.midiMeasure, p);
         a.CaptureId(MIDI_PATH_EVENT, w.midiEvent, p);
     },
     {10, 30, 20, 40, 80}},
    {"null track", [](CMidiCaptureAtom& a, const CTestWorld&, CMidiPath* p) { a.CaptureTrack(static_cast<CMidiSyncObject*>(nullptr), p); },
     {0}},
};

TEST(MidiCapture, WritesIdsOnlyIntoEitherPath)
{
    for (const MidiCaptureCase& c : kMidiCaptures) {
        SCOPED_TRACE(c.name);
        CTestWorld w;
        CMidiCaptureAtom first;
        c.capture(first, w, nullptr);
        CMidiCaptureAtom other;
        c.capture(other, w, &other.second);
        for (int level = 0; level < MIDI_PATH_LEVELS; ++level) {
            EXPECT_EQ(first.GetPathId(level), c.ids[level]) << level;
            EXPECT_EQ(first.GetPathObject(level), nullptr) << level;   // found only when it runs
            EXPECT_EQ(other.second.ids[level], c.ids[level]) << level;
            EXPECT_EQ(other.GetPathId(level), 0u) << level;
        }
    }
}

TEST(MidiCapture, CapturedEventPathResolvesAndNamesTheSameTarget)
{
    CTestWorld w;
    CMidiCaptureAtom a(MERGE_KEY_NOTE_PARAM), b(MERGE_KEY_NOTE_PARAM), otherEvent(MERGE_KEY_NOTE_PARAM), unkeyed;
    for (CMidiCaptureAtom* atom : {&a, &b, &unkeyed}) {
        atom->CaptureMeasure(w.midiMeasure);
        atom->CaptureId(MIDI_PATH_EVENT, w.midiEvent);
    }
    otherEvent.CaptureMeasure(w.midiMeasure);
    // Given as a bare number: this atom is compared but not run, so event 81 need not exist.
    otherEvent.CaptureId(MIDI_PATH_EVENT, 81);

    a.SetContext(&w.document);
    ASSERT_TRUE(a.Do());
    EXPECT_EQ(a.GetTarget(), w.midiEvent);

    // b has not run and holds no objects, so the match rests on the ids and the key.
    EXPECT_TRUE(a.IsSameTarget(b));
    EXPECT_FALSE(a.IsSameTarget(otherEvent));
    EXPECT_FALSE(unkeyed.IsSameTarget(unkeyed));
    // Same merge key, but a score path: equal keys do not make a score target equal to a MIDI one.
    COpTestValue scoreAtom(ElementTarget(w), 1, MERGE_KEY_NOTE_PARAM);
    EXPECT_FALSE(a.IsSameTarget(scoreAtom));
}

}   // namespace
