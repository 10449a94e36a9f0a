// What the undo core needs of the document it records for, and how atoms find their targets again
// by object id. The score model and the MIDI model implement the two finders; the application's
// document implements IUndoDocument. CUndoDocumentData is a plain stand-in for tools and tests.
#pragma once

#include "platform/core/Types.h"

class CScore;
class CScoreObject;
class CMidi;
class CMidiSyncObject;

// Finds score objects by object id, one container level at a time. Every lookup answers null when
// the container is null or holds no object with that id.
class IScoreObjectFinder {
public:
    virtual ~IScoreObjectFinder() = default;

    virtual CScoreObject* FindPart(CScore* score, DWORD id) const = 0;
    virtual CScoreObject* FindStaff(CScoreObject* part, DWORD id) const = 0;
    virtual CScoreObject* FindSystem(CScoreObject* part, DWORD id) const = 0;
    virtual CScoreObject* FindMeasureInSystem(CScoreObject* system, DWORD id) const = 0;
    virtual CScoreObject* FindMeasureInStaff(CScoreObject* staff, DWORD id) const = 0;
    // An element of a measure (its key signature included).
    virtual CScoreObject* FindChunk(CScoreObject* measure, DWORD id) const = 0;
    // A child of an element: the stem or rest of a vertical event, the note of a stem.
    virtual CScoreObject* FindChild(CScoreObject* parent, DWORD id) const = 0;
};

// Finds MIDI model objects by object id, one container level at a time; null when not found.
class IMidiObjectFinder {
public:
    virtual ~IMidiObjectFinder() = default;

    virtual CMidiSyncObject* FindPart(CMidi* song, DWORD id) const = 0;
    virtual CMidiSyncObject* FindTrack(CMidiSyncObject* part, DWORD id) const = 0;
    virtual CMidiSyncObject* FindSystem(CMidiSyncObject* part, DWORD id) const = 0;
    virtual CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject* system, DWORD id) const = 0;
    virtual CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject* track, DWORD id) const = 0;
    virtual CMidiSyncObject* FindEvent(CMidiSyncObject* measure, DWORD id) const = 0;
};

// The document as the transaction, the history and the atoms see it.
class IUndoDocument {
public:
    virtual ~IUndoDocument() = default;

    // The document's score and song; either may be null.
    virtual CScore* GetScore() = 0;
    virtual CMidi* GetSong() = 0;
    virtual const IScoreObjectFinder* GetScoreFinder() = 0;
    virtual const IMidiObjectFinder* GetMidiFinder() = 0;

    // The document's object-id counter, shared by the score, the MIDI model and the transaction.
    virtual DWORD* GetIdCounter() = 0;

    virtual void SetModifiedFlag(BOOL modified) = 0;
    virtual BOOL IsModified() = 0;
    // The modified flag as the history sets it: after a recorded action, and after an undo or redo
    // by whether the state reached is the one last saved. A document that tells its own changes
    // from the history's keeps this apart from SetModifiedFlag.
    virtual void SetModifiedByHistory(BOOL modified) { SetModifiedFlag(modified); }

    // One recorded, undone or redone action: the autosave file counts these.
    virtual void TickAutosave() = 0;
};

// A document that holds nothing but what the undo core asks for.
class CUndoDocumentData : public IUndoDocument {
public:
    CUndoDocumentData() = default;

    void SetScore(CScore* score, const IScoreObjectFinder* finder)
    {
        m_pScore = score;
        m_pScoreFinder = finder;
    }
    void SetSong(CMidi* song, const IMidiObjectFinder* finder)
    {
        m_pSong = song;
        m_pMidiFinder = finder;
    }

    CScore* GetScore() override { return m_pScore; }
    CMidi* GetSong() override { return m_pSong; }
    const IScoreObjectFinder* GetScoreFinder() override { return m_pScoreFinder; }
    const IMidiObjectFinder* GetMidiFinder() override { return m_pMidiFinder; }
    DWORD* GetIdCounter() override { return &m_idCounter; }
    void SetModifiedFlag(BOOL modified) override { m_modified = modified ? TRUE : FALSE; }
    BOOL IsModified() override { return m_modified; }
    void TickAutosave() override { ++m_autosaveTicks; }

    int GetAutosaveTicks() const { return m_autosaveTicks; }

private:
    CScore* m_pScore = nullptr;
    CMidi* m_pSong = nullptr;
    const IScoreObjectFinder* m_pScoreFinder = nullptr;
    const IMidiObjectFinder* m_pMidiFinder = nullptr;
    DWORD m_idCounter = 0;
    BOOL m_modified = FALSE;
    int m_autosaveTicks = 0;
};
