// What the playback tests on the engine module and the recorder's tests share: the recording
// settings, the notes a take wrote, the engine loaded (and unloaded) for the playback window and
// the engine's output found by its name.
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "platform/ui/WinThread.h"

#include <string>
#include <vector>

namespace playback_test {

// The recording settings with nothing on: no lead-in, no metronome, no synchro start.
class RecordSettings : public IPropertiesOwner {
public:
    RecordSettings()
    {
        CreateHiddenTree(false);
        for (int id : {1429, 1430, 1431, 1432, 1433, 1440}) AddBool(id, false, false);
        for (int id : {1434, 1435, 1436, 1437, 1438, 1439, 1441}) AddInt(id, false, 0);
    }
};

// A note of a track as a take wrote it (the first piece of a tied note stands for the whole).
struct TakenNote {
    int tick, key, length, velocity;
    bool operator==(const TakenNote&) const = default;
};

inline std::vector<TakenNote> NotesOf(const CMidiTrack* track)
{
    std::vector<TakenNote> notes;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                notes.push_back({note->GetAbsoluteTime(), note->GetKey(), note->GetFullLength(0), note->GetVelocity()});
    }
    return notes;
}

// The engine's port (its output number + 1) of the MIDI output named exactly name; 0 when none is.
inline int EnginePortNamed(const std::string& name)
{
    int port = 0;
    for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
        tagEngineMidiOutCaps caps {};
        if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname) == name)
            port = device + 1;
    }
    return port;
}

#ifdef KANTOREL_ENGINE_MODULE
// The playback window made and the engine module loaded for it, the player factory installed
// first when withPlayers: false when the window or the module failed.
inline bool LoadEngineForPlayback(bool withPlayers = true)
{
    if (withPlayers) CMidiPlayer::InstallFactory();
    CMidiPlayback* window = GetMidiPlayback(true);
    return window != nullptr && LoadEngineLibraryFrom(KANTOREL_ENGINE_MODULE, window->GetSafeHwnd());
}
#endif

// Undoes LoadEngineForPlayback (withPlayers as given there): the playback window and the port
// manager deleted, the engine module unloaded, then the messages left behind handled.
inline void UnloadEngineForPlayback(bool withPlayers = true)
{
    DeleteMidiPlayback();
    DeleteMidiPortManager();
    UnloadEngineLibrary();
    if (withPlayers) SetMidiPlayerFactory(nullptr);
    AfxPumpPending();
}

}  // namespace playback_test
