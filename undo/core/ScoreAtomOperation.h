// Base of the atoms that change the score. An atom never holds its target from one execution to
// the next: it keeps the object ids of the target and its containers and finds them again when it
// runs, so undo and redo reach objects that were deleted and re-created with their old ids.
#pragma once

#include "undo/core/Operation.h"
#include "undo/core/UndoDocument.h"

// Levels of a score object-id path.
enum EScorePathLevel : int {
    SCORE_PATH_PART = 0,
    SCORE_PATH_SYSTEM = 1,
    SCORE_PATH_STAFF = 2,
    SCORE_PATH_MEASURE = 3,
    SCORE_PATH_ELEMENT = 4,
    SCORE_PATH_CHILD = 5,
    SCORE_PATH_GRANDCHILD = 6,
    SCORE_PATH_LEVELS = 7,
};

// Seven object ids (0 = no object at that level) and the objects last found for them (not owned).
struct CScorePath {
    DWORD ids[SCORE_PATH_LEVELS] = {};
    CScoreObject* objects[SCORE_PATH_LEVELS] = {};

    bool SameIds(const CScorePath& other) const;
    void CopyIdsFrom(const CScorePath& other);   // objects are cleared
};

class CScoreAtomOperation : public CAtomOperation {
public:
    CScoreAtomOperation() = default;

    void ResetResolved() override { m_resolved = false; }
    // Takes the document's score and finder (none without a document).
    void SetContext(IUndoDocument* document) override;
    // Same non-zero merge key, also a score atom, and all seven path ids equal.
    bool IsSameTarget(const COperation& other) const override;
    // Resolves the path when needed (and a second path, if any), then applies the change.
    bool Do() override;

    const CScorePath& GetPath() const { return m_path; }
    DWORD GetPathId(int level) const;
    CScoreObject* GetPathObject(int level) const;
    // How many levels below the measure the path reaches: 0 the measure or above, 1 an element,
    // 2 its child, 3 the child's child.
    LONG GetDepth() const { return m_depth; }
    bool IsResolved() const { return m_resolved; }
    CScore* GetScore() const { return m_pScore; }

    // Finds the objects of a path in a score, up to this atom's depth. Levels that the ids or the
    // depth do not reach keep the objects they held.
    bool ResolvePath(CScore* score, CScorePath& path) const;

    // The deepest level that the first path names within the depth (-1: the score itself), and
    // the object last found there.
    int GetTargetLevel() const;
    CScoreObject* GetTarget() const;

protected:
    // Applies the change to the resolved target.
    virtual bool Apply() = 0;
    // Atoms with a second path resolve it here, on every execution.
    virtual bool ResolveSecondPath() { return true; }
    // Whether the target was found: the object at the deepest level that the path names, or the
    // score itself for a path that names no part.
    virtual bool HasTarget() const;

    void SetDepth(LONG depth) { m_depth = depth; }
    // Writes the id and object of one level of the first path. Writing the part level marks the
    // path resolved, so the first Do uses the captured objects without looking them up.
    void SetPathEntry(int level, DWORD id, CScoreObject* object);
    // Writes one level of another path (a second target); never marks anything resolved.
    static void SetPathEntry(CScorePath& path, int level, DWORD id, CScoreObject* object);
    // Captures a live object and its id at one level (null gives 0), of the first path or of a
    // second one.
    template <class TObject>
    void SetPathLevel(int level, TObject* object)
    {
        SetPathEntry(level, object ? static_cast<DWORD>(object->GetId()) : 0, object);
    }
    template <class TObject>
    static void SetPathLevel(CScorePath& path, int level, TObject* object)
    {
        SetPathEntry(path, level, object ? static_cast<DWORD>(object->GetId()) : 0, object);
    }

    // Captures the containers of a live target, into the first path (no path given) or into a
    // second one. Each writes the id and the object of its level (0 and null for a null object);
    // writing the part level of the first path marks it resolved, so the first Do uses the
    // captured objects. The model's classes supply the links: GetPart of a staff and of a bar,
    // GetStaff and GetSystem of a measure.
    template <class TPart>
    void CapturePart(TPart* part, CScorePath* path = nullptr)
    {
        CaptureLevel(path, SCORE_PATH_PART, part);
    }
    // The staff and its part.
    template <class TStaff>
    void CaptureStaff(TStaff* staff, CScorePath* path = nullptr)
    {
        CaptureLevel(path, SCORE_PATH_STAFF, staff);
        CapturePart(staff ? staff->GetPart() : nullptr, path);
    }
    // The bar and, when asked, its part.
    template <class TSystem>
    void CaptureSystem(TSystem* system, bool withPart, CScorePath* path = nullptr)
    {
        CaptureLevel(path, SCORE_PATH_SYSTEM, system);
        if (withPart) CapturePart(system ? system->GetPart() : nullptr, path);
    }
    // The measure, its staff, the staff's part and the measure's bar.
    template <class TMeasure>
    void CaptureMeasure(TMeasure* measure, CScorePath* path = nullptr)
    {
        CaptureLevel(path, SCORE_PATH_MEASURE, measure);
        CaptureStaff(measure ? measure->GetStaff() : nullptr, path);
        CaptureSystem(measure ? measure->GetSystem() : nullptr, false, path);
    }
    CScorePath& MutablePath() { return m_path; }

    // Makes this atom the inverse's start: the same path ids, depth, merge key, score and finder,
    // not resolved. The concrete class then sets its own values.
    void InitInverseOf(const CScoreAtomOperation& source);

private:
    template <class TObject>
    void CaptureLevel(CScorePath* path, int level, TObject* object)
    {
        if (path) SetPathLevel(*path, level, object);
        else SetPathLevel(level, object);
    }

    CScorePath m_path;
    bool m_resolved = false;
    CScore* m_pScore = nullptr;
    const IScoreObjectFinder* m_pFinder = nullptr;
    LONG m_depth = 0;
};
