/*
 * Keeps the table of MIDI outputs and inputs and decides which port and channel each instrument of
 * a song plays on. Device lists, remembered names and engine messages all go through one
 * replaceable environment, which the manager already uses in its constructor. Two tables work
 * together: one counts the references to each registered instrument, the other files instruments
 * under their port and channel. Channel slots hold the current program, volume, pan and
 * transposition, and changes to a slot are read back into the instruments filed there. Both tables
 * hold plain pointers, so an instrument must lose all its references before it is deleted.
 */
#include "playback/MidiPortManager.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Profile.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/PlaybackSettings.h"
#include "score/model/Staff.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// More devices than this are not listed: only devices 0-30 have mask bits anyway, and a broken
// count must not make the lists huge.
constexpr UINT kMaxDevices = 256;
constexpr const char* kProfileSection = "Midi Devs";

// Stops after 32 characters, because a device name that fills its whole buffer may have no
// terminating zero.
CString NameOf(const char* text) { return CString(text, static_cast<int>(strnlen(text, 32))); }

// The engine and the profile, as the program runs.
class CDefaultDeviceEnvironment : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return EngineMidiOutGetNumDevs(); }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override { return EngineMidiOutGetDevCapsA(device, &caps, sizeof caps); }
    // Inputs come from the audio platform directly: the engine stamps their numbers on input.
    UINT GetInputCount() override { return midiInGetNumDevs(); }
    UINT GetInputCaps(int device, tagMidiInputCaps& caps) override
    {
        // The cast below would turn a negative number into a huge unsigned id, so it is refused
        // here with the engine's own error code.
        if (device < 0) return ENGINE_MMSYSERR_BADDEVICEID;
        // The platform's structure is filled first and copied field by field, so on failure caps
        // stays as the caller passed it.
        MIDIINCAPSA system{};
        const MMRESULT result = midiInGetDevCapsA(static_cast<UINT_PTR>(device), &system, sizeof system);
        if (result != MMSYSERR_NOERROR) return result;
        caps.wMid = system.wMid;
        caps.wPid = system.wPid;
        caps.vDriverVersion = system.vDriverVersion;
        std::memcpy(caps.szPname, system.szPname, sizeof caps.szPname);
        caps.dwSupport = system.dwSupport;
        return 0;
    }
    int SendEngineMessage(DWORD word, int param) override { return EngineMidiMessage(word, param); }
    void UpdateMidiConsole(int code) override
    {
        // Without an installed notifier the update is dropped, so this code also runs when no
        // console is present.
        if (g_consoleNotifier) g_consoleNotifier(code);
    }
    CString GetRememberedNames(const char* value) override { return GetProfileString(kProfileSection, value, ""); }

    // Static, so that SetMidiConsoleNotifier can set it without reaching for the environment
    // object in use.
    static inline void (*g_consoleNotifier)(int) = nullptr;
};

CDefaultDeviceEnvironment g_defaultEnvironment;
IMidiDeviceEnvironment* g_environment = nullptr;
std::unique_ptr<CMidiPortManager> g_manager;

// The order of the ports is kept on purpose: MatchRememberedDevices falls back to the first entry
// of this list.
std::vector<std::pair<int, CString>> NamesOf(const std::vector<tagMidiPort>& ports)
{
    std::vector<std::pair<int, CString>> names;
    for (const tagMidiPort& port : ports) names.emplace_back(port.deviceId, port.GetName());
    return names;
}

std::vector<std::pair<int, CString>> NamesOf(const std::vector<tagMidiInputDevice>& inputs)
{
    std::vector<std::pair<int, CString>> names;
    for (const tagMidiInputDevice& input : inputs) names.emplace_back(input.deviceId, input.GetName());
    return names;
}

}  // namespace

// Writes to the same profile section the default environment reads, so names stored here come back
// through its GetRememberedNames. The format expected on reading is one device name per line.
void IMidiDeviceEnvironment::WriteRememberedNames(const char* value, const CString& names)
{
    WriteProfileString(kProfileSection, value, names.GetString());
}

void SetMidiConsoleNotifier(void (*notifier)(int code)) { CDefaultDeviceEnvironment::g_consoleNotifier = notifier; }

DWORD DeviceBit(int id) { return EngineDeviceBit(id); }

// The answer is also false for a device whose bit is 0, since such a device can never be part of a
// mask.
bool IsDeviceInMask(int id, DWORD mask) { return (DeviceBit(id) & mask) != 0; }

IMidiDeviceEnvironment& GetMidiDeviceEnvironment() { return g_environment ? *g_environment : g_defaultEnvironment; }

// Null goes back to the default environment. The object is not owned and must stay alive while it
// is set. The manager fills its device lists and masks in its constructor, so a replacement has to
// be set before the first GetMidiPortManager call to affect them; later messages go to whichever
// environment is set at that moment.
void SetMidiDeviceEnvironment(IMidiDeviceEnvironment* environment) { g_environment = environment; }

// Ports ----------------------------------------------------------------------------------------------

tagMidiPort::tagMidiPort(int device) : deviceId(device), banks(1)
{
    // The mapper is not one of the counted devices, so its capabilities are filled in here instead
    // of being queried. The channel mask 0xFFFF covers all 16 channels.
    if (device == ENGINE_MAPPER_DEVICE) {
        std::strcpy(caps.szPname, "MIDI Mapper");
        caps.wTechnology = 5;
        caps.wVoices = 16;
        caps.wNotes = 1;
        caps.wChannelMask = 0xFFFF;
        caps.dwSupport = 2;
    }
}

// Each channel slot names a bank, and that bank's bit mask tells which channels are drums. With
// drumChannels 0x200, channel 9 gives 0x200 >> 9 & 1 = 1, a drum channel, while channel 8 gives 0.
// A channel outside 0-15 or a bank number past the list counts as melodic.
bool tagMidiPort::IsDrumChannel(int channel) const
{
    if (channel < 0 || channel > 15) return false;
    const WORD bank = slots[static_cast<size_t>(channel)].bank;
    if (bank >= banks.size()) return false;
    return (banks[bank].drumChannels >> channel & 1) != 0;
}

CString tagMidiPort::GetName() const { return NameOf(caps.szPname); }

// Sends three words: left, right and an overall percentage taken from the louder side. Volumes are
// first limited to 0-0xFFFF so that they fit the range the percentage is based on. Left 0x8000 and
// right 0x4000 give 32768 * 100 / 65535 = 50; the division rounds down, so only 0xFFFF itself
// yields 100.
void tagMidiPort::SendVolume() const
{
    IMidiDeviceEnvironment& environment = GetMidiDeviceEnvironment();
    const auto number = static_cast<DWORD>(GetNumber());
    const int left = std::clamp(leftVolume, 0, 0xFFFF);
    const int right = std::clamp(rightVolume, 0, 0xFFFF);
    environment.SendEngineMessage(PackPortCommand(ENGINE_CMD_PORT_VOLUME_LEFT, number, static_cast<DWORD>(left)), 0);
    environment.SendEngineMessage(PackPortCommand(ENGINE_CMD_PORT_VOLUME_RIGHT, number, static_cast<DWORD>(right)), 0);
    environment.SendEngineMessage(PackPortCommand(ENGINE_CMD_PORT_VOLUME_PERCENT, number, static_cast<DWORD>(std::max(left, right) * 100 / 0xFFFF)), 0);
}

CString tagMidiInputDevice::GetName() const { return NameOf(caps.szPname); }

std::vector<tagMidiPort> EnumerateMidiOutputs()
{
    IMidiDeviceEnvironment& environment = GetMidiDeviceEnvironment();
    std::vector<tagMidiPort> ports;
    // The mapper comes first, so device n stands at index n + 1 of the list. It also makes the
    // list non-empty on a machine without any output device.
    ports.emplace_back(ENGINE_MAPPER_DEVICE);
    const UINT count = std::min(environment.GetOutputCount(), kMaxDevices);
    for (UINT device = 0; device < count; ++device) {
        tagMidiPort port(static_cast<int>(device));
        // A device that fails the query is still listed, with cleared capabilities and thus an
        // empty name. Skipping it would shift the later devices and break the link between list
        // index and device number.
        if (environment.GetOutputCaps(static_cast<int>(device), port.caps) != 0) port.caps = tagEngineMidiOutCaps{};
        ports.push_back(port);
    }
    return ports;
}

std::vector<tagMidiInputDevice> EnumerateMidiInputs()
{
    IMidiDeviceEnvironment& environment = GetMidiDeviceEnvironment();
    std::vector<tagMidiInputDevice> inputs;
    const UINT count = std::min(environment.GetInputCount(), kMaxDevices);
    for (UINT device = 0; device < count; ++device) {
        tagMidiInputDevice input;
        input.deviceId = static_cast<int>(device);
        // As with the outputs, a failing device keeps its place. There is no mapper entry here, so
        // the index equals the device number.
        if (environment.GetInputCaps(static_cast<int>(device), input.caps) != 0) input.caps = tagMidiInputCaps{};
        inputs.push_back(input);
    }
    return inputs;
}

// Turns a newline-separated list of names into a device mask. Names must match exactly, and a name
// that is no longer present is ignored. If nothing matches, the first device is chosen, so the
// result is 0 only when the device list is empty or the chosen device has no bit.
DWORD MatchRememberedDevices(const CString& remembered, const std::vector<std::pair<int, CString>>& devices)
{
    DWORD mask = 0;
    const std::string text = remembered.GetString();
    size_t pos = 0;
    for (;;) {
        // Skips any run of newlines, so blank lines and a trailing newline produce no empty name.
        // For "A\nB\n" the names are "A" and "B", and the next search finds nothing and ends the
        // loop.
        pos = text.find_first_not_of('\n', pos);
        if (pos == std::string::npos) break;
        // The last name may lack a newline; find then returns npos, and the minimum turns that
        // into the end of the text.
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string name = text.substr(pos, end - pos);
        pos = end;
        for (const auto& [id, deviceName] : devices)
            if (name == deviceName.GetString()) {
                // Only the first device of that name is taken. Of two devices with identical
                // names, the second can't be selected from the remembered text.
                mask |= DeviceBit(id);
                break;
            }
    }
    if (mask == 0 && !devices.empty()) mask = DeviceBit(devices.front().first);
    return mask;
}

DWORD LoadRememberedOutputMask()
{
    return MatchRememberedDevices(GetMidiDeviceEnvironment().GetRememberedNames("OutDevNames"), NamesOf(EnumerateMidiOutputs()));
}

DWORD LoadRememberedInputMask()
{
    return MatchRememberedDevices(GetMidiDeviceEnvironment().GetRememberedNames("InpDevNames"), NamesOf(EnumerateMidiInputs()));
}

// The manager -------------------------------------------------------------------------------------------

CMidiPortManager::CMidiPortManager()
{
    m_ports = EnumerateMidiOutputs();
    m_inputs = EnumerateMidiInputs();
    m_outputMask = LoadRememberedOutputMask();
    // Keeps at least one output bit set, since port selection and the channel searches work only
    // on ports in this mask. The input mask has no such floor and stays 0 when there are no
    // inputs.
    if (m_outputMask == 0) m_outputMask = 1;
    m_inputMask = LoadRememberedInputMask();
}

// Runs the dialog on a copy of the settings, so cancelling leaves the manager untouched. Once
// accepted, the new lists and masks are stored before playback is asked for and MIDI thru is
// restarted. A false result therefore does not mean that nothing changed: it is also returned when
// playback or thru could not start, with the new settings already in place.
bool CMidiPortManager::ShowDeviceDialog(IMidiDeviceDialogHost& host)
{
    SMidiDeviceChoice choice;
    choice.inputs = m_inputs;
    choice.outputs = m_ports;
    choice.inputMask = m_inputMask;
    choice.outputMask = m_outputMask;
    choice.velocityAsModulation = AppGetHiddenBool(PROP_VELOCITY_AS_MODULATION) ? 1 : 0;
    if (!host.RunDeviceDialog(choice)) return false;
    if (IPropertiesOwner* app = GetApplicationProperties()) app->SetHiddenBool(PROP_VELOCITY_AS_MODULATION, choice.velocityAsModulation == 1);
    host.RecalcAllScoreTimes();
    m_ports = choice.outputs;
    m_inputs = choice.inputs;
    ApplyPortSettings(choice.outputs);
    m_outputMask = choice.outputMask;
    m_inputMask = choice.inputMask;
    if (!GetMidiPlayback(true)) return false;
    // Thru is stopped and started again only after both masks are stored, so the restart happens
    // with the new device choice. The console is reopened last, and only if it was open.
    StopMidiThru();
    if (!StartMidiThru()) return false;
    if (host.IsConsoleOpen()) host.ReopenConsole();
    return true;
}

CMidiPortManager::~CMidiPortManager() = default;

// The pointer leads into m_ports and is valid only until the device dialog replaces that list. A
// number out of range gives null, which the callers use as the test for a port that no longer
// exists.
tagMidiPort* CMidiPortManager::GetPort(int n) { return n >= 0 && n < GetPortCount() ? &m_ports[static_cast<size_t>(n)] : nullptr; }

const tagMidiPort* CMidiPortManager::GetPort(int n) const
{
    return n >= 0 && n < GetPortCount() ? &m_ports[static_cast<size_t>(n)] : nullptr;
}

bool CMidiPortManager::IsPortSelected(int port) const
{
    const tagMidiPort* record = GetPort(port);
    return record && record->IsSelected(m_outputMask);
}

// Null for a missing port or a channel outside 0-15. Instruments may keep the number of a port
// that has gone, so each caller has to test the result.
tagMidiChannelSlot* CMidiPortManager::Slot(int port, int channel)
{
    tagMidiPort* record = GetPort(port);
    if (!record || channel < 0 || channel > 15) return nullptr;
    return &record->slots[static_cast<size_t>(channel)];
}

// Returns the lowest set bit, whose position serves directly as the port number: mask 0b0110 gives
// 1. An empty mask gives -1, which callers must handle before using it as an index.
int CMidiPortManager::GetFirstOutputPort() const
{
    for (int bit = 0; bit < 32; ++bit)
        if (m_outputMask >> bit & 1) return bit;
    return -1;
}

bool CMidiPortManager::IsDrumChannel(int port, int channel) const
{
    const tagMidiPort* record = GetPort(port);
    return record && record->IsDrumChannel(channel);
}

void CMidiPortManager::SendEngineMessage(DWORD word, int param) { GetMidiDeviceEnvironment().SendEngineMessage(word, param); }

void CMidiPortManager::SendPortVolumes() const
{
    for (const tagMidiPort& port : m_ports)
        if (port.IsSelected(m_outputMask)) port.SendVolume();
}

// Counts the channels of the selected ports only. Each such port adds 16 in total: with one drum
// channel it contributes 15 melodic and 1 drum.
void CMidiPortManager::CountChannels(int& melodic, int& drum) const
{
    melodic = 0;
    drum = 0;
    for (const tagMidiPort& port : m_ports) {
        if (!port.IsSelected(m_outputMask)) continue;
        for (int channel = 0; channel < 16; ++channel) ++(port.IsDrumChannel(channel) ? drum : melodic);
    }
}

// Shared search behind the Find methods. It walks ports and channels in ascending order, skips
// ports that are not selected, and returns the first channel of the wanted kind that the accept
// function agrees to. When nothing is found it returns false and sets port and channel to 0, so a
// caller that ignores the result goes on with port 0, channel 0.
template <typename Accept>
bool CMidiPortManager::FindFrom(int& port, int& channel, int firstPort, int firstChannel, bool drum, Accept accept) const
{
    for (int p = std::max(0, firstPort); p < GetPortCount(); ++p) {
        const tagMidiPort& record = m_ports[static_cast<size_t>(p)];
        if (!record.IsSelected(m_outputMask)) continue;
        // The start channel applies to the first port only; later ports begin at 0. A start of 16,
        // as passed when continuing after channel 15, makes this loop empty and moves on to the
        // next port.
        for (int c = p == firstPort ? firstChannel : 0; c < 16; ++c) {
            if (record.IsDrumChannel(c) != drum || !accept(p, c)) continue;
            port = p;
            channel = c;
            return true;
        }
    }
    port = 0;
    channel = 0;
    return false;
}

bool CMidiPortManager::FindFirstChannel(int& port, int& channel, bool drum) const
{
    return FindFrom(port, channel, 0, 0, drum, [](int, int) { return true; });
}

// The two references are both the place to continue from and the result, so repeated calls step
// through the channels: after port 1, channel 15 the search goes on at port 2, channel 0.
bool CMidiPortManager::FindNextChannel(int& port, int& channel, bool drum) const
{
    return FindFrom(port, channel, port, channel + 1, drum, [](int, int) { return true; });
}

// Unused means that the slot's program is 255, the mark for an empty slot. It cannot clash with a
// registered program, which RegisterInstrument limits to 0-127.
bool CMidiPortManager::FindUnusedChannel(int& port, int& channel, bool drum) const
{
    return FindFrom(port, channel, 0, 0, drum, [this](int p, int c) { return m_ports[static_cast<size_t>(p)].slots[static_cast<size_t>(c)].program == 255; });
}

// Free here refers to the map passed in, not to the slots. Channel assignment uses it to plan
// around locked instruments whether or not anything is registered yet.
bool CMidiPortManager::FindFirstFreeChannel(int& port, int& channel, bool drum, const MidiChannelMap& taken) const
{
    return FindFrom(port, channel, 0, 0, drum, [&taken](int p, int c) { return taken.count({p, static_cast<BYTE>(c)}) == 0; });
}

bool CMidiPortManager::FindNextFreeChannel(int& port, int& channel, bool drum, const MidiChannelMap& taken) const
{
    return FindFrom(port, channel, port, channel + 1, drum, [&taken](int p, int c) { return taken.count({p, static_cast<BYTE>(c)}) == 0; });
}

// Registering -------------------------------------------------------------------------------------------

bool CMidiPortManager::IsRegistered(const CMidiInstrument* instrument) const { return instrument && m_registered.count(instrument) != 0; }

DWORD CMidiPortManager::GetRefCount(const CMidiInstrument* instrument) const
{
    const auto found = m_registered.find(instrument);
    return found != m_registered.end() ? found->second : 0;
}

// The table is keyed by port and channel, so the instrument has to be searched for by pointer.
// Stopping at the first hit is enough, because registering and moving remove the old entry before
// adding a new one.
void CMidiPortManager::EraseOccupant(CMidiInstrument* instrument)
{
    for (auto it = m_occupants.begin(); it != m_occupants.end(); ++it)
        if (it->second == instrument) {
            m_occupants.erase(it);
            return;
        }
}

// Puts the instrument on the channel, copies its values into the slot, sends its state and starts
// its reference count at 1. Without an instrument the call only marks the slot as empty. Use
// AddInstrumentRef for an instrument that may be registered already, because this method sets the
// count to 1 instead of raising it.
bool CMidiPortManager::RegisterInstrument(int port, int channel, CMidiInstrument* instrument)
{
    if (!instrument) {
        if (tagMidiChannelSlot* slot = Slot(port, channel)) slot->program = 255;
        return true;
    }
    // Must come before the new entry is added; otherwise the instrument would stay filed under its
    // former channel too and follow changes made there.
    EraseOccupant(instrument);
    instrument->SetPort(port);
    instrument->SetChannel(static_cast<BYTE>(channel));
    // A port no longer present has no slot: the instrument is held all the same.
    if (tagMidiChannelSlot* slot = Slot(port, channel)) {
        // The program in effect (the one the state below sends), which is its own program
        // unless the song's events at the play position changed it.
        slot->program = static_cast<BYTE>(std::clamp(instrument->GetCurrentProgram(), 0, 127));
        slot->transposition = static_cast<signed char>(std::clamp(instrument->GetTransposition(), -128, 127));
        slot->pan = instrument->GetPan();
        slot->volume = instrument->GetVolume();
    }
    instrument->SendState();
    m_registered[instrument] = 1;
    // The channel is read back from the instrument, so the key matches the one later lookups build
    // from GetPort and GetChannel.
    m_occupants.emplace(MidiChannelKey(port, instrument->GetChannel()), instrument);
    return true;
}

bool CMidiPortManager::RegisterSong(CMidi* song)
{
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    if (!list) return false;
    bool result = list->ApplyChanges();
    for (int i = 0; i < list->GetCount(); ++i) {
        CMidiInstrument* instrument = list->GetAt(i);
        // Instruments already registered are passed over, which keeps their reference counts. The
        // call below stands left of the && so that it still runs for the remaining instruments
        // after an earlier failure.
        if (instrument && instrument->GetUseCount() > 0 && !IsRegistered(instrument))
            result = RegisterInstrument(instrument->GetPort(), instrument->GetChannel(), instrument) && result;
    }
    return result;
}

// The first reference registers the instrument, later ones only raise its count. A locked
// instrument keeps its own port and channel; others get the first unused channel of their kind.
bool CMidiPortManager::AddInstrumentRef(CMidiInstrument* instrument)
{
    if (!instrument) return false;
    if (const auto found = m_registered.find(instrument); found != m_registered.end()) {
        ++found->second;
        return true;
    }
    if (instrument->IsLocked()) return RegisterInstrument(instrument->GetPort(), instrument->GetChannel(), instrument);
    int port = 0;
    int channel = 0;
    FindUnusedChannel(port, channel, instrument->IsPercussion());  // none: port 0, channel 0
    return RegisterInstrument(port, channel, instrument);
}

// Only the last release takes the instrument out of both tables. With a count of 2, the first call
// leaves 1 and returns. An unknown instrument, null included, is ignored, so ReleaseSong can pass
// on every list entry.
void CMidiPortManager::ReleaseInstrumentRef(CMidiInstrument* instrument)
{
    const auto found = m_registered.find(instrument);
    if (found == m_registered.end()) return;
    if (--found->second > 0) return;
    m_registered.erase(found);
    MidiChannelKey key;
    bool had = false;
    for (auto it = m_occupants.begin(); it != m_occupants.end(); ++it)
        if (it->second == instrument) {
            key = it->first;
            had = true;
            m_occupants.erase(it);
            break;
        }
    // The slot is marked empty only when no other instrument is left on that channel; otherwise a
    // search for unused channels would hand out one that is still in use.
    if (had && m_occupants.count(key) == 0)
        if (tagMidiChannelSlot* slot = Slot(key.first, key.second)) slot->program = 255;
}

void CMidiPortManager::ReleaseSong(CMidi* song)
{
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i) ReleaseInstrumentRef(list->GetAt(i));
}

// Slots -------------------------------------------------------------------------------------------------

bool CMidiPortManager::SetProgram(int program, CMidiInstrument* instrument)
{
    bool result = false;
    if (IsRegistered(instrument)) {
        if (tagMidiChannelSlot* slot = Slot(instrument->GetPort(), instrument->GetChannel())) slot->program = static_cast<BYTE>(program);
        RefreshChannelInstruments(instrument->GetPort(), instrument->GetChannel());
        result = true;
    } else if (CMidi* song = instrument ? instrument->GetMidi() : nullptr) {
        result = AssignChannels(song);
    }
    GetMidiDeviceEnvironment().UpdateMidiConsole(18);
    return result;
}

// Needs a registered instrument. The new value goes into the slot first and reaches the instrument
// through RefreshChannelInstruments, so instruments sharing the channel get the same volume. Pan
// and transposition follow the same path.
bool CMidiPortManager::SetVolume(int volume, CMidiInstrument* instrument)
{
    if (!IsRegistered(instrument)) return false;
    if (tagMidiChannelSlot* slot = Slot(instrument->GetPort(), instrument->GetChannel())) slot->volume = volume;
    RefreshChannelInstruments(instrument->GetPort(), instrument->GetChannel());
    GetMidiDeviceEnvironment().UpdateMidiConsole(15);
    return true;
}

bool CMidiPortManager::SetPan(int pan, CMidiInstrument* instrument)
{
    if (!IsRegistered(instrument)) return false;
    if (tagMidiChannelSlot* slot = Slot(instrument->GetPort(), instrument->GetChannel())) slot->pan = pan;
    RefreshChannelInstruments(instrument->GetPort(), instrument->GetChannel());
    GetMidiDeviceEnvironment().UpdateMidiConsole(16);
    return true;
}

bool CMidiPortManager::SetTransposition(int halftones, CMidiInstrument* instrument)
{
    if (!IsRegistered(instrument)) return false;
    if (tagMidiChannelSlot* slot = Slot(instrument->GetPort(), instrument->GetChannel()))
        slot->transposition = static_cast<signed char>(std::clamp(halftones, -128, 127));
    RefreshChannelInstruments(instrument->GetPort(), instrument->GetChannel());
    GetMidiDeviceEnvironment().UpdateMidiConsole(17);
    return true;
}

// Copies the slot's values into every instrument filed under the channel. The loop holds iterators
// into m_occupants, so ReadChannelSlot must not lead back to code that moves or releases
// instruments.
void CMidiPortManager::RefreshChannelInstruments(int port, int channel)
{
    const tagMidiChannelSlot* slot = Slot(port, channel);
    if (!slot) return;
    const auto [first, last] = m_occupants.equal_range(MidiChannelKey(port, static_cast<BYTE>(channel)));
    for (auto it = first; it != last; ++it) it->second->ReadChannelSlot(slot->program, slot->volume, slot->pan, slot->transposition);
}

// Moves an instrument to another channel and makes it percussion or melodic to suit the target. A
// registered instrument is also rerouted in the engine and refiled; for others only the fields
// change, and nothing is sent. The port must exist and the channel lie in 0-15, or nothing is
// changed.
bool CMidiPortManager::MoveInstrument(CMidiInstrument* instrument, int port, int channel)
{
    if (!instrument || !GetPort(port) || channel < 0 || channel > 15) return false;
    const bool percussion = m_ports[static_cast<size_t>(port)].IsDrumChannel(channel);
    const bool registered = IsRegistered(instrument);
    if (registered) {
        const int oldPort = instrument->GetPort();
        const int oldChannel = instrument->GetChannel();
        if (oldPort != port || oldChannel != channel)
            SendEngineMessage(PackCommand12x12(ENGINE_CMD_REROUTE, PackPortChannel(static_cast<DWORD>(oldPort), static_cast<DWORD>(oldChannel)),
                                               PackPortChannel(static_cast<DWORD>(port), static_cast<DWORD>(channel))),
                              0);
        // Sent while the instrument still carries its old port and channel, so it has to stay
        // ahead of SetPort and SetChannel below. It also runs when the target equals the present
        // channel.
        instrument->SendAllNotesOff();
        EraseOccupant(instrument);
        m_occupants.emplace(MidiChannelKey(port, static_cast<BYTE>(channel)), instrument);
    }
    instrument->SetPercussion(percussion);
    instrument->SetPort(port);
    instrument->SetChannel(static_cast<BYTE>(channel));
    if (registered) instrument->SendState();
    return true;
}

// Takes over the banks only, leaving slots, volumes and capabilities alone. Records are matched by
// port number, so the list passed in may be shorter or in another order, and unknown ports are
// skipped.
void CMidiPortManager::ApplyPortSettings(const std::vector<tagMidiPort>& ports)
{
    for (const tagMidiPort& record : ports)
        if (tagMidiPort* port = GetPort(record.GetNumber())) port->banks = record.banks;
}

namespace {
InstrumentSettingsRunner g_instrumentSettingsRunner = nullptr;
}  // namespace

void SetInstrumentSettingsRunner(InstrumentSettingsRunner runner) { g_instrumentSettingsRunner = runner; }

bool CMidiPortManager::ShowInstrumentSettings(CWnd* parent)
{
    if (!g_instrumentSettingsRunner) return false;
    // The dialog edits a copy; when it is cancelled the copy is dropped and the banks stay as they
    // were.
    std::vector<tagMidiPort> ports = m_ports;
    if (!g_instrumentSettingsRunner(*this, ports, parent)) return false;
    ApplyPortSettings(ports);
    return true;
}

// Channel assignment ----------------------------------------------------------------------------------

namespace {

// Selects the instruments the assignment may move: of the wanted kind, not locked, and used by the
// song.
bool IsEligible(const CMidiInstrument* instrument, bool drum)
{
    return instrument && instrument->IsPercussion() == drum && !instrument->IsLocked() && instrument->GetUseCount() > 0;
}

}  // namespace

// Compares what the song needs with what the selected ports offer, separately for melodic and drum
// instruments, and picks the least sharing that fits: a channel each, a channel for each
// instrument with notes, or shared channels. With 15 melodic channels, 20 instruments with events
// and 14 with notes, the first test fails (20 > 15), but 14 + 1 = 15 fits the second. Both kinds
// are assigned even if one fails.
bool CMidiPortManager::AssignChannels(CMidi* song)
{
    CMidiInstrumentList* instruments = song ? song->GetInstrumentList() : nullptr;
    if (!instruments) return false;
    std::vector<CMidiInstrument*> list;
    for (int i = 0; i < instruments->GetCount(); ++i)
        if (CMidiInstrument* instrument = instruments->GetAt(i)) list.push_back(instrument);
    int melodic = 0;
    int drum = 0;
    CountChannels(melodic, drum);
    int eventsMelodic = 0, eventsDrum = 0, notesMelodic = 0, notesDrum = 0;
    for (const CMidiInstrument* instrument : list) {
        const bool percussion = instrument->IsPercussion();
        if (instrument->GetUseCount() > 0) ++(percussion ? eventsDrum : eventsMelodic);
        if (instrument->GetNoteUseCount() > 0) ++(percussion ? notesDrum : notesMelodic);
    }
    // One more channel shared by the instruments with events but no notes.
    if (eventsMelodic > notesMelodic) ++notesMelodic;
    if (eventsDrum > notesDrum) ++notesDrum;

    bool melodicResult = false;
    if (eventsMelodic <= melodic) melodicResult = AssignDistinctChannels(list, false);
    else if (notesMelodic <= melodic) melodicResult = AssignChannelsByNotes(list, false);
    else melodicResult = AssignGroupedChannels(song, list);
    bool drumResult = false;
    if (eventsDrum <= drum) drumResult = AssignDistinctChannels(list, true);
    else if (notesDrum <= drum) drumResult = AssignChannelsByNotes(list, true);
    else drumResult = AssignSingleDrumChannel(list);
    return melodicResult && drumResult;
}

// Gathers the channels held by locked instruments so the assignments can avoid them. It is not a
// pure query: a locked instrument with an unusable port or channel gets a valid one here, before
// it is entered, so that the map holds its final place.
MidiChannelMap CMidiPortManager::CollectLockedAssignments(const std::vector<CMidiInstrument*>& list, bool drum)
{
    MidiChannelMap taken;
    for (CMidiInstrument* instrument : list) {
        if (instrument->GetUseCount() <= 0 || !instrument->IsLocked() || instrument->IsPercussion() != drum) continue;
        // A port that is not selected, or no longer present, becomes the first selected one.
        if (instrument->GetPort() < 0 || !IsPortSelected(instrument->GetPort())) instrument->SetPort(std::max(0, GetFirstOutputPort()));
        if (instrument->GetChannel() > 15) {
            // Channel 9, counted from 0, is the customary MIDI drum channel. It serves as the
            // fallback when the port has no channel of the wanted kind.
            int channel = drum ? 9 : 0;
            if (const tagMidiPort* port = GetPort(instrument->GetPort()))
                for (int c = 0; c < 16; ++c)
                    if (port->IsDrumChannel(c) == drum) {
                        channel = c;
                        break;
                    }
            instrument->SetChannel(static_cast<BYTE>(channel));
        }
        taken.emplace(MidiChannelKey(instrument->GetPort(), instrument->GetChannel()), instrument);
    }
    return taken;
}

// Gives each eligible instrument its own channel in list order. AssignChannels calls it only when
// the used instruments, locked ones included, do not outnumber the channels.
bool CMidiPortManager::AssignDistinctChannels(const std::vector<CMidiInstrument*>& list, bool drum)
{
    const MidiChannelMap taken = CollectLockedAssignments(list, drum);
    int port = 0;
    int channel = 0;
    FindFirstFreeChannel(port, channel, drum, taken);
    for (CMidiInstrument* instrument : list) {
        if (!IsEligible(instrument, drum)) continue;
        instrument->SetPort(port);
        instrument->SetChannel(static_cast<BYTE>(channel));
        FindNextFreeChannel(port, channel, drum, taken);
    }
    return true;
}

bool CMidiPortManager::AssignChannelsByNotes(const std::vector<CMidiInstrument*>& list, bool drum)
{
    const MidiChannelMap taken = CollectLockedAssignments(list, drum);
    int port = 0;
    int channel = 0;
    FindFirstFreeChannel(port, channel, drum, taken);
    for (CMidiInstrument* instrument : list) {
        // In this pass only instruments with notes use up channels. The search stays one step
        // ahead, so after the loop port and channel already name the one left for the event-only
        // instruments.
        if (!IsEligible(instrument, drum) || instrument->GetNoteUseCount() <= 0) continue;
        instrument->SetPort(port);
        instrument->SetChannel(static_cast<BYTE>(channel));
        FindNextFreeChannel(port, channel, drum, taken);
    }
    // The event-only instruments share the channel after the last note-bearing one.
    for (CMidiInstrument* instrument : list) {
        if (!IsEligible(instrument, drum) || instrument->GetNoteUseCount() > 0) continue;
        instrument->SetPort(port);
        instrument->SetChannel(static_cast<BYTE>(channel));
    }
    return true;
}

// Puts all eligible drum instruments on one channel. A channel already held by a locked drum
// instrument is preferred, so that they join it; otherwise the first drum channel is used. Without
// either the method fails and leaves the unlocked instruments as they are.
bool CMidiPortManager::AssignSingleDrumChannel(const std::vector<CMidiInstrument*>& list)
{
    const MidiChannelMap taken = CollectLockedAssignments(list, true);
    int port = 0;
    int channel = 0;
    if (!taken.empty()) {
        port = taken.begin()->first.first;
        channel = taken.begin()->first.second;
    } else if (!FindFirstChannel(port, channel, true)) {
        return false;
    }
    for (CMidiInstrument* instrument : list) {
        if (!IsEligible(instrument, true)) continue;
        instrument->SetPort(port);
        instrument->SetChannel(static_cast<BYTE>(channel));
    }
    return true;
}

// Used when even the instruments with notes outnumber the channels. Instruments with equal keys
// share a channel, and coarser keys are tried until the groups fit: staff and program, then staff
// alone, then program and transposition, then program alone. A song without a score starts at the
// third. If the last key still gives too many groups, the result is false.
bool CMidiPortManager::AssignGroupedChannels(CMidi* song, const std::vector<CMidiInstrument*>& list)
{
    const MidiChannelMap taken = CollectLockedAssignments(list, false);
    int melodic = 0;
    int drum = 0;
    CountChannels(melodic, drum);
    // Locked instruments keep their channels to themselves, so only the remainder is open to
    // groups.
    const int free = melodic - static_cast<int>(taken.size());
    using GroupKey = std::pair<int, int>;
    std::multimap<GroupKey, CMidiInstrument*> groups;
    // Counts distinct keys, not instruments: upper_bound jumps past all entries with the current
    // key. Keys (0,5), (0,5), (1,5) count as 2.
    auto countGroups = [&groups]() {
        int count = 0;
        for (auto it = groups.begin(); it != groups.end(); it = groups.upper_bound(it->first)) ++count;
        return count;
    };
    // Groups the note-bearing eligible instruments by the key the function gives.
    auto build = [&](auto keyOf) {
        groups.clear();
        for (CMidiInstrument* instrument : list)
            if (IsEligible(instrument, false) && instrument->GetNoteUseCount() > 0) groups.emplace(keyOf(instrument), instrument);
    };
    auto staffKey = [](const CMidiInstrument* instrument) {
        const CStaff* staff = instrument->GetBoundStaff();
        const int index = staff ? staff->GetMainIndex() : -1;
        return index >= 0 ? index : -instrument->GetProgram();
    };
    bool fits = false;
    if (song->GetScore()) {
        build([&](const CMidiInstrument* i) { return GroupKey(staffKey(i), i->GetProgram()); });
        if (countGroups() > free) build([&](const CMidiInstrument* i) { return GroupKey(staffKey(i), 0); });
        fits = countGroups() <= free;
    }
    if (!fits) {
        build([](const CMidiInstrument* i) { return GroupKey(i->GetProgram(), i->GetTransposition()); });
        if (countGroups() > free) build([](const CMidiInstrument* i) { return GroupKey(i->GetProgram(), 0); });
    }
    bool result = countGroups() <= free;

    int port = 0;
    int channel = 0;
    FindFirstFreeChannel(port, channel, false, taken);
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const auto next = std::next(it);
        if (next == groups.end()) {
            if (result) {
                it->second->SetPort(port);
                it->second->SetChannel(static_cast<BYTE>(channel));
            }
            break;
        }
        it->second->SetPort(port);
        it->second->SetChannel(static_cast<BYTE>(channel));
        // Equal keys lie next to each other in the multimap, so the channel advances only where
        // the key changes. Running out of channels ends the loop and makes the result false.
        if (next->first != it->first && !FindNextFreeChannel(port, channel, false, taken)) {
            result = false;
            break;
        }
    }
    FindNextFreeChannel(port, channel, false, taken);
    for (CMidiInstrument* instrument : list) {
        if (!IsEligible(instrument, false) || instrument->GetNoteUseCount() > 0) continue;
        instrument->SetPort(port);
        instrument->SetChannel(static_cast<BYTE>(channel));
    }
    return result;
}

// The process-wide object ---------------------------------------------------------------------------

CMidiPortManager& GetMidiPortManager()
{
    if (!g_manager) {
        g_manager = std::make_unique<CMidiPortManager>();
        // Linked only once the constructor has finished, so code using the link never meets a
        // half-built manager.
        SetMidiPortManagerLink(g_manager.get());
    }
    return *g_manager;
}

// Unlike GetMidiPortManager this never creates the manager; the result is null before the first
// use and after deletion.
CMidiPortManager* FindMidiPortManager() { return g_manager.get(); }

void DeleteMidiPortManager()
{
    // The link is cleared before the object goes, so it can't point to a deleted manager. A link
    // that was set to another object is left alone.
    if (GetMidiPortManagerLink() == g_manager.get()) SetMidiPortManagerLink(nullptr);
    g_manager.reset();
}
