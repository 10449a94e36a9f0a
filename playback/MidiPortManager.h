// CMidiPortManager: the process-wide owner of the MIDI devices. One port per output device (the
// mapper first, then the engine's devices), each with sixteen channel slots; one record per input
// device; the selected outputs and inputs as device masks, restored from the names remembered in
// the profile; the instruments registered for playing and the channels they play on, with the
// automatic channel assignment of a song.
#pragma once

#include "engine/EngineApi.h"
#include "midi/model/MidiInstrument.h"
#include "platform/core/CString.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CMidi;
class CMidiPortManager;
class CWnd;

// The mask bit of a device id: 1 for the mapper (-1), 1 << (id + 1) for devices 0-30, and 0 for
// any other id (such a device can never be selected).
DWORD DeviceBit(int id);
bool IsDeviceInMask(int id, DWORD mask);

struct tagMidiPortBank {
    int instrumentSet = 0;      // 0 General Midi .. 5 Custom (string 20756 + set)
    int drumSet = 6;            // 6 No Drums .. 11 Custom
    WORD drumChannels = 0x0200; // bit c: channel c is a drum channel
};

struct tagMidiChannelSlot {
    WORD bank = 0;
    BYTE program = 255;  // 255: no registered instrument plays here
    int volume = 100;
    int pan = 64;
    signed char transposition = 0;
};

// The multimedia MIDI input capability record (44 bytes).
struct tagMidiInputCaps {
    WORD wMid = 0;
    WORD wPid = 0;
    DWORD vDriverVersion = 0;
    char szPname[32] = {};
    DWORD dwSupport = 0;
};

struct tagMidiPort {
    explicit tagMidiPort(int device = ENGINE_MAPPER_DEVICE);
    int deviceId;
    tagEngineMidiOutCaps caps;
    int leftVolume = 0xFFFF;
    int rightVolume = 0xFFFF;
    std::vector<tagMidiPortBank> banks;
    std::array<tagMidiChannelSlot, 16> slots;

    // 0 for the mapper, else device id + 1.
    int GetNumber() const { return deviceId + 1; }
    DWORD GetDeviceBit() const { return DeviceBit(deviceId); }
    bool IsSelected(DWORD mask) const { return (GetDeviceBit() & mask) != 0; }
    // False for a channel outside 0-15 or a slot naming a bank the port does not have.
    bool IsDrumChannel(int channel) const;
    CString GetName() const;
    // 0x83 left, 0x84 right, 0x85 the larger in percent, each with parameter 0.
    void SendVolume() const;
};

struct tagMidiInputDevice {
    int deviceId = 0;
    tagMidiInputCaps caps;
    CString GetName() const;
};

// What the port manager asks of the outside: the devices, the engine and the console. The default
// one (null) asks the engine binding; tests give their own.
class IMidiDeviceEnvironment {
public:
    virtual ~IMidiDeviceEnvironment() = default;
    virtual UINT GetOutputCount() = 0;
    // 0 when the record was filled.
    virtual UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) = 0;
    virtual UINT GetInputCount() = 0;
    virtual UINT GetInputCaps(int device, tagMidiInputCaps& caps) = 0;
    virtual int SendEngineMessage(DWORD word, int param) = 0;
    virtual void UpdateMidiConsole(int /*code*/) {}
    virtual CString GetRememberedNames(const char* value) = 0;
};
// The environment in use (the default one unless a test installs its own; null restores it).
IMidiDeviceEnvironment& GetMidiDeviceEnvironment();
void SetMidiDeviceEnvironment(IMidiDeviceEnvironment* environment);

// A new port list: the mapper, then one port per engine output device.
std::vector<tagMidiPort> EnumerateMidiOutputs();
std::vector<tagMidiInputDevice> EnumerateMidiInputs();

// The remembered names (each followed by a line feed) matched against the device names in list
// order: the bits of the first device of each name; none matched: the first device's bit (0 for
// an empty list). Runs of line feeds count as one; the walk ends at the first empty name.
DWORD MatchRememberedDevices(const CString& remembered, const std::vector<std::pair<int, CString>>& devices);
// Profile "Midi Devs", "OutDevNames" / "InpDevNames" against the present devices.
DWORD LoadRememberedOutputMask();
DWORD LoadRememberedInputMask();

using MidiChannelKey = std::pair<int, BYTE>;
using MidiChannelMap = std::multimap<MidiChannelKey, CMidiInstrument*>;

class CMidiPortManager : public IMidiPortManager {
public:
    CMidiPortManager();
    ~CMidiPortManager() override;
    CMidiPortManager(const CMidiPortManager&) = delete;
    CMidiPortManager& operator=(const CMidiPortManager&) = delete;

    int GetPortCount() const { return static_cast<int>(m_ports.size()); }
    // Null for a number outside the list.
    tagMidiPort* GetPort(int n);
    const tagMidiPort* GetPort(int n) const;
    const std::vector<tagMidiPort>& GetPorts() const { return m_ports; }
    const std::vector<tagMidiInputDevice>& GetInputs() const { return m_inputs; }
    DWORD GetInputMask() const { return m_inputMask; }
    void SetOutputMask(DWORD mask) { m_outputMask = mask; }
    void SetInputMask(DWORD mask) { m_inputMask = mask; }
    // Whether the port is in the list and its device selected; a port beyond the list is not.
    bool IsPortSelected(int port) const;

    // IMidiPortManager
    bool AssignChannels(CMidi* song) override;
    bool IsRegistered(const CMidiInstrument* instrument) const override;
    int GetFirstOutputPort() const override;
    bool IsDrumChannel(int port, int channel) const override;
    bool SetProgram(int program, CMidiInstrument* instrument) override;
    bool SetVolume(int volume, CMidiInstrument* instrument) override;
    bool SetPan(int pan, CMidiInstrument* instrument) override;
    bool SetTransposition(int halftones, CMidiInstrument* instrument) override;
    // A word of the port manager's own (port volumes, re-routes) to the engine, at once.
    void SendEngineMessage(DWORD word, int param);
    DWORD GetOutputMask() const override { return m_outputMask; }

    void SendPortVolumes() const;
    void CountChannels(int& melodic, int& drum) const;
    bool FindFirstChannel(int& port, int& channel, bool drum) const;
    bool FindFirstDrumChannel(int& port, int& channel) const { return FindFirstChannel(port, channel, true); }
    bool FindNextChannel(int& port, int& channel, bool drum) const;
    bool FindUnusedChannel(int& port, int& channel, bool drum) const;
    bool FindFirstFreeChannel(int& port, int& channel, bool drum, const MidiChannelMap& taken) const;
    bool FindNextFreeChannel(int& port, int& channel, bool drum, const MidiChannelMap& taken) const;

    bool RegisterInstrument(int port, int channel, CMidiInstrument* instrument);
    bool RegisterSong(CMidi* song);
    bool AddInstrumentRef(CMidiInstrument* instrument);
    void ReleaseInstrumentRef(CMidiInstrument* instrument);
    void ReleaseSong(CMidi* song);
    DWORD GetRefCount(const CMidiInstrument* instrument) const;
    const MidiChannelMap& GetOccupants() const { return m_occupants; }
    bool MoveInstrument(CMidiInstrument* instrument, int port, int channel);
    void RefreshChannelInstruments(int port, int channel);
    // Copies the banks of each record onto the port with the same number.
    void ApplyPortSettings(const std::vector<tagMidiPort>& ports);
    // The instrument settings dialog on a copy of the ports (all ports, all banks); on OK the
    // copy's banks are applied. False after Cancel and while no dialog is installed.
    bool ShowInstrumentSettings(CWnd* parent);

private:
    // Searches from (port, channel) on, over selected ports, for a channel of the kind that passes.
    template <typename Accept>
    bool FindFrom(int& port, int& channel, int firstPort, int firstChannel, bool drum, Accept accept) const;
    tagMidiChannelSlot* Slot(int port, int channel);
    void EraseOccupant(CMidiInstrument* instrument);
    MidiChannelMap CollectLockedAssignments(const std::vector<CMidiInstrument*>& list, bool drum);
    bool AssignDistinctChannels(const std::vector<CMidiInstrument*>& list, bool drum);
    bool AssignChannelsByNotes(const std::vector<CMidiInstrument*>& list, bool drum);
    bool AssignSingleDrumChannel(const std::vector<CMidiInstrument*>& list);
    bool AssignGroupedChannels(CMidi* song, const std::vector<CMidiInstrument*>& list);

    std::vector<tagMidiPort> m_ports;
    DWORD m_outputMask = 0;
    std::vector<tagMidiInputDevice> m_inputs;
    DWORD m_inputMask = 0;
    std::map<const CMidiInstrument*, DWORD> m_registered;
    MidiChannelMap m_occupants;
};

// The instrument settings dialog as the user interface installs it: runs modally on the copy of the
// ports and answers true for OK, the copy edited.
using InstrumentSettingsRunner = bool (*)(const CMidiPortManager& manager, std::vector<tagMidiPort>& ports, CWnd* parent);
void SetInstrumentSettingsRunner(InstrumentSettingsRunner runner);

// The process-wide port manager: created on first call; DeleteMidiPortManager at exit. Creating it
// also links it to the MIDI model's instrument lists.
CMidiPortManager& GetMidiPortManager();
CMidiPortManager* FindMidiPortManager();
void DeleteMidiPortManager();
// Where the port manager's console refresh codes go (15 volume, 16 pan, 17 transposition, 18
// program); nothing without one.
void SetMidiConsoleNotifier(void (*notifier)(int code));
