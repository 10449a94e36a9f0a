/*
 * Runs a score change against a target named by a path of ids. Do resolves the path from the part
 * downwards unless it is already resolved, then the second path, checks that a target exists and
 * only then calls Apply. A new atom can start with captured objects, while an inverse starts with
 * ids alone and must look them up. The depth limits how far below the measure both the lookup and
 * the choice of target go.
 */
#include "undo/core/ScoreAtomOperation.h"

namespace {
bool IsScorePathLevel(int level) { return level >= 0 && level < SCORE_PATH_LEVELS; }
}

bool CScorePath::SameIds(const CScorePath& other) const
{
    for (int i = 0; i < SCORE_PATH_LEVELS; ++i) {
        if (ids[i] != other.ids[i]) return false;
    }
    return true;
}

void CScorePath::CopyIdsFrom(const CScorePath& other)
{
    for (int i = 0; i < SCORE_PATH_LEVELS; ++i) {
        ids[i] = other.ids[i];
        objects[i] = nullptr;
    }
}

void CScoreAtomOperation::SetContext(IUndoDocument* document)
{
    m_pScore = document ? document->GetScore() : nullptr;
    m_pFinder = document ? document->GetScoreFinder() : nullptr;
}

bool CScoreAtomOperation::IsSameTarget(const COperation& other) const
{
    // Atoms without a merge key never match, not even when their paths are equal.
    if (GetMergeKey() == MERGE_KEY_NONE || GetMergeKey() != other.GetMergeKey()) return false;
    const auto* atom = dynamic_cast<const CScoreAtomOperation*>(&other);
    return atom && m_path.SameIds(atom->m_path);
}

DWORD CScoreAtomOperation::GetPathId(int level) const { return IsScorePathLevel(level) ? m_path.ids[level] : 0; }

CScoreObject* CScoreAtomOperation::GetPathObject(int level) const
{
    return IsScorePathLevel(level) ? m_path.objects[level] : nullptr;
}

void CScoreAtomOperation::SetPathEntry(int level, DWORD id, CScoreObject* object)
{
    if (!IsScorePathLevel(level)) return;
    SetPathEntry(m_path, level, id, object);
    // Counts the whole path as resolved, even if the part is null, so the other levels must be
    // captured too before the first Do.
    if (level == SCORE_PATH_PART) m_resolved = true;
}

void CScoreAtomOperation::SetPathEntry(CScorePath& path, int level, DWORD id, CScoreObject* object)
{
    if (!IsScorePathLevel(level)) return;
    path.ids[level] = id;
    path.objects[level] = object;
}

void CScoreAtomOperation::InitInverseOf(const CScoreAtomOperation& source)
{
    m_path.CopyIdsFrom(source.m_path);
    m_depth = source.m_depth;
    SetMergeKey(source.GetMergeKey());
    m_pScore = source.m_pScore;
    m_pFinder = source.m_pFinder;
    // CopyIdsFrom cleared the objects, so the inverse has to look its target up when it runs.
    m_resolved = false;
}

bool CScoreAtomOperation::ResolvePath(CScore* score, CScorePath& path) const
{
    if (!score) return false;
    if (path.ids[SCORE_PATH_PART] == 0) return true;   // the atom acts on the score itself
    if (!m_pFinder) return false;

    CScoreObject* part = m_pFinder->FindPart(score, path.ids[SCORE_PATH_PART]);
    if (!part) return false;
    path.objects[SCORE_PATH_PART] = part;

    CScoreObject* staff = nullptr;
    CScoreObject* system = nullptr;
    // Staff and bar are both looked up in the part, and a non-zero id that is not found fails the
    // whole path, even if the other one could lead to the measure.
    if (path.ids[SCORE_PATH_STAFF] != 0) {
        staff = m_pFinder->FindStaff(part, path.ids[SCORE_PATH_STAFF]);
        if (!staff) return false;
        path.objects[SCORE_PATH_STAFF] = staff;
    }
    if (path.ids[SCORE_PATH_SYSTEM] != 0) {
        system = m_pFinder->FindSystem(part, path.ids[SCORE_PATH_SYSTEM]);
        if (!system) return false;
        path.objects[SCORE_PATH_SYSTEM] = system;
    }

    if (path.ids[SCORE_PATH_MEASURE] == 0) return true;
    CScoreObject* measure = nullptr;
    // The bar takes precedence when the path names both. A measure id with neither of them cannot
    // be resolved and fails below.
    if (system) {
        measure = m_pFinder->FindMeasureInSystem(system, path.ids[SCORE_PATH_MEASURE]);
    } else if (staff) {
        measure = m_pFinder->FindMeasureInStaff(staff, path.ids[SCORE_PATH_MEASURE]);
    }
    if (!measure) return false;
    path.objects[SCORE_PATH_MEASURE] = measure;

    if (path.ids[SCORE_PATH_ELEMENT] == 0 || m_depth <= 0) return true;
    CScoreObject* above = m_pFinder->FindChunk(measure, path.ids[SCORE_PATH_ELEMENT]);
    if (!above) return false;
    path.objects[SCORE_PATH_ELEMENT] = above;

    for (int level = SCORE_PATH_CHILD; level <= SCORE_PATH_GRANDCHILD; ++level) {
        // depth 2 reaches the child level, depth 3 the grandchild level
        if (m_depth < level - SCORE_PATH_MEASURE) return true;
        if (path.ids[level] == 0) return true;
        // Each step searches inside the object found just before: the child in the element, then
        // the grandchild in that child.
        CScoreObject* object = m_pFinder->FindChild(above, path.ids[level]);
        if (!object) return false;
        path.objects[level] = object;
        above = object;
    }
    return true;
}

int CScoreAtomOperation::GetTargetLevel() const
{
    int deepest = -1;
    // Clamping the depth to 0..3 keeps reach within levels 3..6, inside the id array. With depth 1
    // the loop ends at the element level, and if that id is 0 a named measure is the target.
    const int reach = SCORE_PATH_MEASURE + (m_depth < 0 ? 0 : (m_depth > 3 ? 3 : m_depth));
    for (int level = 0; level <= reach; ++level) {
        if (m_path.ids[level] != 0) deepest = level;
    }
    return deepest;
}

CScoreObject* CScoreAtomOperation::GetTarget() const
{
    const int level = GetTargetLevel();
    return level >= 0 ? m_path.objects[level] : nullptr;
}

bool CScoreAtomOperation::HasTarget() const
{
    // A path without ids within reach targets the score, so the score pointer is tested instead of
    // a path object.
    return GetTargetLevel() < 0 ? m_pScore != nullptr : GetTarget() != nullptr;
}

bool CScoreAtomOperation::Do()
{
    if (!m_resolved) {
        // A failed lookup leaves the flag false, so the next Do tries again. After a success the
        // objects are reused until ResetResolved.
        m_resolved = ResolvePath(m_pScore, m_path);
        if (!m_resolved) return false;
    }
    // Both targets are checked before Apply, so a missing one makes Do fail before the change is
    // begun.
    if (!ResolveSecondPath()) return false;
    if (!HasTarget()) return false;
    return Apply();
}
