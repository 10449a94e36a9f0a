// A stand-in for the document's instrument list: it numbers and owns its instruments, and mute
// and solo act across the list by channel and port, as the document's instruments do.
#pragma once

#include "score/model/VoiceInstrument.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace voice_list_double {

// Declared ahead because an instrument keeps a pointer to its list; the functions that look inside
// the list are defined after the class is complete.
class TestList;

class ListedInstrument : public CStaffVoiceInstrument {
public:
    explicit ListedInstrument(TestList* list) : m_list(list) {}
    bool IsMuted() const override;
    bool IsSolo() const override;
    void SetSolo(bool solo) override;
    bool IsListed() const override { return true; }
    // The qualified call reaches the stored flag. A plain IsMuted() would call the override, which
    // calls OwnMute again without end.
    bool OwnMute() const { return CStaffVoiceInstrument::IsMuted(); }
    bool SameChannelAndPort(const IVoiceInstrument& other) const
    {
        return GetChannel() == other.GetChannel() && GetPort() == other.GetPort();
    }

private:
    // Not owned: the list owns the instrument and so outlives it.
    TestList* m_list;
};

class TestList : public IVoiceInstrumentList {
public:
    IVoiceInstrument* CreateInstrument() override
    {
        // Each instrument has its own allocation, so pointers handed out earlier survive the
        // growth of the vector. The number is the size after adding, so numbering starts at 1.
        m_instruments.push_back(std::make_unique<ListedInstrument>(this));
        m_instruments.back()->SetNumber(static_cast<int>(m_instruments.size()));
        return m_instruments.back().get();
    }
    IVoiceInstrument* GetPercussionInstrument() override
    {
        // Created on first request as an ordinary listed instrument, so it takes a number and
        // counts in GetCount.
        if (!m_percussion) {
            m_percussion = CreateInstrument();
            m_percussion->SetPercussion(true);
        }
        return m_percussion;
    }
    // A listed instrument with the given one's settings and binding takes its place.
    IVoiceInstrument* Add(std::unique_ptr<IVoiceInstrument> instrument) override
    {
        // The list already owns this instrument; without release() it would be deleted twice.
        if (Contains(instrument.get()))
            return instrument.release();
        IVoiceInstrument* listed = CreateInstrument();
        listed->SetPort(instrument->GetPort());
        listed->SetChannel(instrument->GetChannel());
        listed->SetLocked(instrument->IsLocked());
        listed->SetTransposition(instrument->GetOwnTransposition());
        listed->SetProgram(instrument->GetOwnProgram());
        // Setting a volume or pan marks it as set by the user, so defaults are not copied.
        if (instrument->IsVolumeByUser()) listed->SetVolume(instrument->GetVolume());
        if (instrument->IsPanByUser()) listed->SetPan(instrument->GetPan());
        listed->SetMute(instrument->IsMuted());
        // Calling SetSolo(false) here would end a solo already active on the same channel and
        // port.
        if (instrument->IsSolo()) listed->SetSolo(true);
        listed->BindToStaff(instrument->GetBoundStaff(), instrument->GetBoundVoice());
        return listed;
    }
    bool Contains(const IVoiceInstrument* instrument) const override
    {
        return std::any_of(m_instruments.begin(), m_instruments.end(),
            [instrument](const auto& owned) { return owned.get() == instrument; });
    }
    int GetCount() const { return static_cast<int>(m_instruments.size()); }
    IVoiceInstrument* GetAt(int i) const { return m_instruments[static_cast<size_t>(i)].get(); }
    // The instrument soloed last, or null without a solo; it alone decides the mute and solo state
    // of the whole list.
    ListedInstrument* m_solo = nullptr;

private:
    std::vector<std::unique_ptr<ListedInstrument>> m_instruments;
    IVoiceInstrument* m_percussion = nullptr;
};

inline bool ListedInstrument::IsMuted() const
{
    // While a solo is active the own flag is ignored but kept, and it counts again once the solo
    // ends.
    return m_list->m_solo ? !SameChannelAndPort(*m_list->m_solo) : OwnMute();
}

inline bool ListedInstrument::IsSolo() const { return m_list->m_solo && SameChannelAndPort(*m_list->m_solo); }

inline void ListedInstrument::SetSolo(bool solo)
{
    // A new solo replaces the previous one. Any instrument on the soloed channel and port can end
    // it, while others have no effect.
    if (solo)
        m_list->m_solo = this;
    else if (IsSolo())
        m_list->m_solo = nullptr;
}

} // namespace voice_list_double
