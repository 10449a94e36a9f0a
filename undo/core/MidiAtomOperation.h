// Base of the atoms that change the MIDI model. Like a score atom it keeps the object ids of its
// target and the target's containers and finds the objects again, on every execution.
#pragma once

#include "undo/core/Operation.h"
#include "undo/core/UndoDocument.h"

// Levels of a MIDI object-id path; the path's depth says how far it reaches.
enum EMidiPathLevel : int {
    MIDI_PATH_PART = 0,
    MIDI_PATH_SYSTEM = 1,
    MIDI_PATH_TRACK = 2,
    MIDI_PATH_MEASURE = 3,
    MIDI_PATH_EVENT = 4,
    MIDI_PATH_LEVELS = 5,
};

struct CMidiPath {
    DWORD ids[MIDI_PATH_LEVELS] = {};
    CMidiSyncObject* objects[MIDI_PATH_LEVELS] = {};

    bool SameIds(const CMidiPath& other) const;
    void CopyIdsFrom(const CMidiPath& other);   // objects are cleared
};

class CMidiAtomOperation : public CAtomOperation {
public:
    CMidiAtomOperation() = default;

    // Takes the document's song and finder (none without a document).
    void SetContext(IUndoDocument* document) override;
    // Same non-zero merge key, also a MIDI atom, and all five path ids equal.
    bool IsSameTarget(const COperation& other) const override;
    // Resolves the path, then applies the change.
    bool Do() override;

    const CMidiPath& GetPath() const { return m_path; }
    DWORD GetPathId(int level) const;
    CMidiSyncObject* GetPathObject(int level) const;
    // 0 the part, 1 the system, 2 the track, 3 the measure, 4 the event; negative resolves nothing.
    LONG GetDepth() const { return m_depth; }
    CMidi* GetSong() const { return m_pSong; }

    bool ResolvePath(CMidi* song, CMidiPath& path) const;

    // The deepest level that the path names within the depth (-1: the song itself), and the
    // object last found there.
    int GetTargetLevel() const;
    CMidiSyncObject* GetTarget() const;

protected:
    virtual bool Apply() = 0;
    // Whether the target was found: the object at the deepest level that the path names within
    // the depth, or the song itself for a path that names no part.
    virtual bool HasTarget() const;

    void SetDepth(LONG depth) { m_depth = depth; }
    // Writes one id of the path; the objects are only ever found by ResolvePath.
    void CaptureId(int level, DWORD id);

    // Captures the ids of a live object and its containers, into the path (no path given) or into
    // a second one; ids only (0 for a null object). The MIDI model's classes supply the links:
    // GetPart of a track and of a system, GetTrack and GetSystem of a measure.
    template <class TObject>
    void CaptureId(int level, TObject* object, CMidiPath* path = nullptr)
    {
        const DWORD id = object ? static_cast<DWORD>(object->GetId()) : 0;
        if (!path) CaptureId(level, id);
        else if (level >= 0 && level < MIDI_PATH_LEVELS) path->ids[level] = id;
    }
    // The track and its part.
    template <class TTrack>
    void CaptureTrack(TTrack* track, CMidiPath* path = nullptr)
    {
        CaptureId(MIDI_PATH_TRACK, track, path);
        CaptureId(MIDI_PATH_PART, track ? track->GetPart() : nullptr, path);
    }
    // The system and, when asked, its part.
    template <class TSystem>
    void CaptureSystem(TSystem* system, bool withPart, CMidiPath* path = nullptr)
    {
        CaptureId(MIDI_PATH_SYSTEM, system, path);
        if (withPart) CaptureId(MIDI_PATH_PART, system ? system->GetPart() : nullptr, path);
    }
    // The measure, its track, the track's part and the measure's system.
    template <class TMeasure>
    void CaptureMeasure(TMeasure* measure, CMidiPath* path = nullptr)
    {
        CaptureId(MIDI_PATH_MEASURE, measure, path);
        CaptureTrack(measure ? measure->GetTrack() : nullptr, path);
        CaptureSystem(measure ? measure->GetSystem() : nullptr, false, path);
    }
    CMidiPath& MutablePath() { return m_path; }

    // The same path ids, depth, merge key, song and finder as the source; the values are the
    // concrete class's business.
    void InitInverseOf(const CMidiAtomOperation& source);

private:
    CMidiPath m_path;
    CMidi* m_pSong = nullptr;
    const IMidiObjectFinder* m_pFinder = nullptr;
    LONG m_depth = MIDI_PATH_EVENT;
};
