// The two ends of the link between a score object and its MIDI counterpart. Each end points at its
// partner; destroying an end clears the partner's pointer only when it points back, so a one-way
// pointer left by relinking never dangles on the side that still points correctly.
#pragma once

class CMidiSyncObject;

class CScoreSyncObject {
public:
    CScoreSyncObject() = default;
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    virtual ~CScoreSyncObject();

    // Cuts the link on both sides; answers the former partner (null when none).
    virtual CMidiSyncObject* Unlink();

    // Links this score object to a MIDI object (null clears only this side).
    void SetMidiObject(CMidiSyncObject* midi);
    CMidiSyncObject* GetMidiObject() const { return m_partner; }

private:
    friend class CMidiSyncObject;
    CMidiSyncObject* m_partner = nullptr;
};

class CMidiSyncObject {
public:
    CMidiSyncObject() = default;
    CMidiSyncObject(const CMidiSyncObject&) = delete;
    CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
    virtual ~CMidiSyncObject();

    virtual CScoreSyncObject* Unlink();

    // The score partner's time signature in force changed (a bar's partner takes the new metre).
    virtual void OnScoreTimeSignatureChanged() {}

    // Links this MIDI object to a score object and sets the score side too.
    void SetScoreObject(CScoreSyncObject* score);
    CScoreSyncObject* GetScoreObject() const { return m_partner; }

private:
    friend class CScoreSyncObject;
    CScoreSyncObject* m_partner = nullptr;
};
