// Small stand-ins for the score and MIDI model classes that the undo core knows only by name.
// This test program does not link the score model, so it defines those names itself: a tree of
// objects with a tag, an id, a value and owned children, plus the two id finders over it.
#pragma once

#include "platform/core/Types.h"
#include "undo/core/UndoDocument.h"

#include <algorithm>
#include <memory>
#include <vector>

// Packs four characters into one number, the first in the highest byte: "part" gives 0x70617274.
// The array reference of size 5 accepts just four-letter literals plus their terminating zero. The
// casts through unsigned char keep a character above 0x7F from being sign-extended into the other
// bytes.
constexpr DWORD TestTag(const char (&s)[5])
{
    return (static_cast<DWORD>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<DWORD>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(s[2])) << 8) | static_cast<DWORD>(static_cast<unsigned char>(s[3]));
}

// The derived class is passed as TBase, so that Add, Find and the links deal in that type without
// casts. A node owns its children and frees them with itself; links and container pointers own
// nothing and must not outlive their objects.
template <class TBase>
class CTestNode {
public:
    CTestNode(DWORD tag, DWORD id) : m_tag(tag), m_id(id) {}
    // Virtual because a CMeasure is owned, and deleted, through a pointer to CScoreObject.
    virtual ~CTestNode() = default;

    DWORD GetTag() const { return m_tag; }
    DWORD GetId() const { return m_id; }

    // The returned pointer stays valid while more children are added, since the vector moves the
    // owning pointers and not the objects. Neither overload sets the container pointers of the
    // child; the caller does that where it needs them.
    TBase* Add(std::unique_ptr<TBase> child)
    {
        m_children.push_back(std::move(child));
        return m_children.back().get();
    }
    // Ids are not checked for duplicates. With two children of the same id, Find and Remove both
    // take the one added first.
    TBase* Add(DWORD tag, DWORD id, int initialValue = 0)
    {
        auto child = std::make_unique<TBase>(tag, id);
        child->value = initialValue;
        return Add(std::move(child));
    }
    // Finds a child by id, of one tag (0 = any) among the owned children, then among the links.
    TBase* Find(DWORD id, DWORD tag = 0) const
    {
        for (const auto& child : m_children) {
            if (child->GetId() == id && (tag == 0 || child->GetTag() == tag)) return child.get();
        }
        for (TBase* link : links) {
            if (link->GetId() == id && (tag == 0 || link->GetTag() == tag)) return link;
        }
        return nullptr;
    }
    // Hands the child over to the caller; ignoring the result destroys it with all its
    // descendants. Only owned children are searched, and links elsewhere are not updated, so a
    // removed measure would leave its staff's link pointing at a freed object.
    std::unique_ptr<TBase> Remove(DWORD id)
    {
        auto it = std::find_if(m_children.begin(), m_children.end(), [id](const auto& c) { return c->GetId() == id; });
        if (it == m_children.end()) return nullptr;
        // The child must be moved out before the erase, which would otherwise destroy it.
        std::unique_ptr<TBase> child = std::move(*it);
        m_children.erase(it);
        return child;
    }
    size_t ChildCount() const { return m_children.size(); }

    // Containers, as the model's classes name them (not owned; null when not set).
    TBase* GetPart() const { return ownerPart; }
    TBase* GetStaff() const { return ownerStaff; }
    TBase* GetSystem() const { return ownerSystem; }
    TBase* GetTrack() const { return ownerTrack; }

    int value = 0;
    std::vector<TBase*> links;   // not owned: the measures of a staff, owned by their systems
    TBase* ownerPart = nullptr;
    TBase* ownerStaff = nullptr;
    TBase* ownerSystem = nullptr;
    TBase* ownerTrack = nullptr;

private:
    DWORD m_tag;
    DWORD m_id;
    std::vector<std::unique_ptr<TBase>> m_children;
};

class CScoreObject : public CTestNode<CScoreObject> {
public:
    using CTestNode::CTestNode;
};

class CScore : public CScoreObject {
public:
    CScore() : CScoreObject(TestTag("scor"), 1) {}
};

// Carries the same tag value as TAG_MEAS, so the finders' search by tag finds it among a system's
// children.
class CMeasure : public CScoreObject {
public:
    explicit CMeasure(DWORD id) : CScoreObject(TestTag("meas"), id) {}
};

class CMidiSyncObject : public CTestNode<CMidiSyncObject> {
public:
    using CTestNode::CTestNode;
};

class CMidi : public CMidiSyncObject {
public:
    CMidi() : CMidiSyncObject(TestTag("song"), 1) {}
};

constexpr DWORD TAG_PART = TestTag("part");
constexpr DWORD TAG_STAF = TestTag("staf");
constexpr DWORD TAG_SYST = TestTag("syst");
constexpr DWORD TAG_MEAS = TestTag("meas");
constexpr DWORD TAG_NOTE = TestTag("note");
constexpr DWORD TAG_TRCK = TestTag("trck");
constexpr DWORD TAG_EVNT = TestTag("evnt");

// Counts lookups, so tests can tell a captured path from a resolved one.
class CTestScoreFinder : public IScoreObjectFinder {
public:
    // The null test comes before Count, so a lookup in a missing container returns null and still
    // counts as a lookup.
    CScoreObject* FindPart(CScore* score, DWORD id) const override { return Count(score ? score->Find(id, TAG_PART) : nullptr); }
    CScoreObject* FindStaff(CScoreObject* part, DWORD id) const override { return Count(part ? part->Find(id, TAG_STAF) : nullptr); }
    CScoreObject* FindSystem(CScoreObject* part, DWORD id) const override { return Count(part ? part->Find(id, TAG_SYST) : nullptr); }
    CScoreObject* FindMeasureInSystem(CScoreObject* system, DWORD id) const override
    {
        return Count(system ? system->Find(id, TAG_MEAS) : nullptr);
    }
    CScoreObject* FindMeasureInStaff(CScoreObject* staff, DWORD id) const override
    {
        return Count(staff ? staff->Find(id, TAG_MEAS) : nullptr);
    }
    // Chunks and children are searched by id alone, because elements can have various tags, here
    // "vert", "stem" and "note".
    CScoreObject* FindChunk(CScoreObject* measure, DWORD id) const override { return Count(measure ? measure->Find(id) : nullptr); }
    CScoreObject* FindChild(CScoreObject* parent, DWORD id) const override { return Count(parent ? parent->Find(id) : nullptr); }

    // Mutable because the finder interface has const methods.
    mutable int lookups = 0;

private:
    CScoreObject* Count(CScoreObject* found) const
    {
        ++lookups;
        return found;
    }
};

// Keeps no count, and asks for a tag at each level, so a measure's child is found as an event only
// if it is tagged TAG_EVNT.
class CTestMidiFinder : public IMidiObjectFinder {
public:
    CMidiSyncObject* FindPart(CMidi* song, DWORD id) const override { return song ? song->Find(id, TAG_PART) : nullptr; }
    CMidiSyncObject* FindTrack(CMidiSyncObject* part, DWORD id) const override { return part ? part->Find(id, TAG_TRCK) : nullptr; }
    CMidiSyncObject* FindSystem(CMidiSyncObject* part, DWORD id) const override { return part ? part->Find(id, TAG_SYST) : nullptr; }
    CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject* system, DWORD id) const override
    {
        return system ? system->Find(id, TAG_MEAS) : nullptr;
    }
    CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject* track, DWORD id) const override
    {
        return track ? track->Find(id, TAG_MEAS) : nullptr;
    }
    CMidiSyncObject* FindEvent(CMidiSyncObject* measure, DWORD id) const override { return measure ? measure->Find(id, TAG_EVNT) : nullptr; }
};

// One part with one staff and one bar; the measure holds a stem-like element with a child and a
// grandchild. The song mirrors it: part, track, system, measure, event.
struct CTestWorld {
    CScore score;
    CMidi song;
    CTestScoreFinder scoreFinder;
    CTestMidiFinder midiFinder;
    // Declared after the models and finders whose addresses it is given, so it is destroyed before
    // them.
    CUndoDocumentData document;

    // Shortcuts into the trees, which own the objects. A test that removes an object must set its
    // pointer again before using it.
    CScoreObject* part = nullptr;
    CScoreObject* staff = nullptr;
    CScoreObject* system = nullptr;
    CScoreObject* measure = nullptr;
    CScoreObject* element = nullptr;
    CScoreObject* child = nullptr;
    CScoreObject* grandchild = nullptr;

    CMidiSyncObject* midiPart = nullptr;
    CMidiSyncObject* midiTrack = nullptr;
    CMidiSyncObject* midiSystem = nullptr;
    CMidiSyncObject* midiMeasure = nullptr;
    CMidiSyncObject* midiEvent = nullptr;

    CTestWorld()
    {
        part = score.Add(TAG_PART, 10);
        staff = part->Add(TAG_STAF, 20);
        system = part->Add(TAG_SYST, 30);
        measure = system->Add(std::make_unique<CMeasure>(40));
        // The system owns the measure and the staff only links to it, so id 40 leads to the same
        // object through either container.
        staff->links.push_back(measure);
        staff->ownerPart = part;
        system->ownerPart = part;
        measure->ownerStaff = staff;
        measure->ownerSystem = system;
        // The values 5, 6 and 7 differ by level, so a value taken from the wrong level shows up in
        // a test.
        element = measure->Add(TestTag("vert"), 50, 5);
        child = element->Add(TestTag("stem"), 60, 6);
        grandchild = child->Add(TAG_NOTE, 70, 7);

        midiPart = song.Add(TAG_PART, 10);
        midiTrack = midiPart->Add(TAG_TRCK, 20);
        midiSystem = midiPart->Add(TAG_SYST, 30);
        midiMeasure = midiSystem->Add(TAG_MEAS, 40);
        midiTrack->links.push_back(midiMeasure);
        midiTrack->ownerPart = midiPart;
        midiSystem->ownerPart = midiPart;
        midiMeasure->ownerTrack = midiTrack;
        midiMeasure->ownerSystem = midiSystem;
        midiEvent = midiMeasure->Add(TAG_EVNT, 80, 8);

        // The document receives addresses of this world's own members, so a copied world would
        // still refer to the original. The id counter then starts at 100, above the ids used in
        // both trees, the highest being 80.
        document.SetScore(&score, &scoreFinder);
        document.SetSong(&song, &midiFinder);
        *document.GetIdCounter() = 100;
    }
};
