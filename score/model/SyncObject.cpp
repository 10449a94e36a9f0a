/*
 * Joins a score object and its MIDI counterpart through two raw pointers, neither of which owns
 * the other. Linking a new non-null partner from either end makes both pointers meet.
 */
#include "score/model/SyncObject.h"

CScoreSyncObject::~CScoreSyncObject()
{
    if (m_partner && m_partner->m_partner == this) m_partner->m_partner = nullptr;
    m_partner = nullptr;
}

CMidiSyncObject* CScoreSyncObject::Unlink()
{
    CMidiSyncObject* former = m_partner;
    if (former && former->m_partner) former->m_partner = nullptr;
    m_partner = nullptr;
    return former;
}

void CScoreSyncObject::SetMidiObject(CMidiSyncObject* midi)
{
    while (m_partner != midi) {
        if (m_partner && midi) m_partner->Unlink();
        // Unlink is virtual and may have changed this side's pointer, so it is compared again.
        if (m_partner == midi) return;
        m_partner = midi;
        if (!midi || midi->m_partner == this) return;
        midi->m_partner = this;
    }
}

CMidiSyncObject::~CMidiSyncObject()
{
    if (m_partner && m_partner->m_partner == this) m_partner->m_partner = nullptr;
    m_partner = nullptr;
}

CScoreSyncObject* CMidiSyncObject::Unlink()
{
    CScoreSyncObject* former = m_partner;
    if (former && former->m_partner) former->m_partner = nullptr;
    m_partner = nullptr;
    return former;
}

void CMidiSyncObject::SetScoreObject(CScoreSyncObject* score)
{
    if (score == m_partner) return;
    // Stored first, so that SetMidiObject finds this end already pointing back and stops.
    m_partner = score;
    if (score) score->SetMidiObject(this);
}
