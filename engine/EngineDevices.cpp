// Output devices and sound: opening and closing ports, the song's short messages (reroute, mute,
// transposition, sounding notes), port volumes, and the device entries.
#include "engine/EngineCore.h"

#include <algorithm>
#include <cstring>

namespace kr5 {

// Asked of the platform on each call, not cached. The result is also the boundary where custom
// devices begin: with 3 platform devices, engine device 3 is custom device 0.
UINT PlatformCount() { return midiOutGetNumDevs(); }

// Zero until a count procedure is registered, which puts every custom index out of range in the
// checks of the callers below.
UINT CustomCount(const Engine& e) { return e.procs.getNumDevs ? e.procs.getNumDevs() : 0; }

// Opens the device of a port (on the calling thread).
void OpenPort(Engine& e, int port)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    int device = port - 1;
    UINT platform = PlatformCount();
    // The comparison is signed so that the mapper, device -1, takes this branch even when the
    // platform lists no device; as an unsigned value it would pass for a huge custom index.
    if (device < static_cast<int>(platform)) {
        // A port that is already open keeps its handle, so opening twice does not lose the first
        // one.
        if (!p.platform) {
            midiOutOpen(&p.platform, device < 0 ? MIDI_MAPPER : static_cast<UINT>(device), 0, 0, CALLBACK_NULL);
            if (p.left != 0xFFFF || p.right != 0xFFFF)
                SetPortVolume(e, port);  // a volume word came before the device opened
        }
        return;
    }
    // With 2 platform devices, port 4 is device 3 and so custom device 1.
    UINT custom = static_cast<UINT>(device) - platform;
    if (!p.customOpen && e.procs.open && custom < CustomCount(e)) {
        void* handle = nullptr;
        // The port takes the handle only on success; after a refusal it stays closed and a later
        // OpenPort tries again.
        if (e.procs.open(&handle, custom, 0, 0, 0) == ENGINE_MMSYSERR_NOERROR) {
            p.custom = handle;
            p.customOpen = true;
        }
    }
}

// A custom device is closed in either case, a platform device only with platformToo. EnableSound
// leaves platform devices open and relies on the enabled mask to stop their messages; MidiOutClose
// really closes them. The volumes stay in the port for the next opening.
void ClosePort(Engine& e, int port, bool platformToo)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    if (p.customOpen) {
        if (e.procs.reset)
            e.procs.reset(p.custom);
        if (e.procs.close)
            e.procs.close(p.custom);
        // This flag, not the handle, tells whether the device is open, since an open procedure may
        // succeed and leave the handle null.
        p.customOpen = false;
        p.custom = nullptr;
    }
    if (platformToo && p.platform) {
        midiOutReset(p.platform);
        midiOutClose(p.platform);
        p.platform = nullptr;
    }
}

// Sends a short message to a port's device, when the enabled mask holds the port.
void SendToPort(Engine& e, int port, uint32_t msg, uint64_t atUs)
{
    // The range is tested before the shift, because shifting a 32-bit value by 32 or more is
    // undefined.
    if (port < 0 || port >= kPorts || !(e.enabledMask & (1u << port)))
        return;
    OutPort& p = e.ports[static_cast<size_t>(port)];
    // The mask also clears the top byte, where a song word carries its port.
    msg &= 0x7F7FFF;  // a status byte and two 7-bit data bytes
    if (!(msg & 0x80))
        return;
    // Only the platform call takes the time; a custom procedure has no parameter for it and is
    // called at once.
    if (p.platform)
        midiOutShortMsgAt(p.platform, msg, atUs);
    else if (p.customOpen && e.procs.shortMsg)
        e.procs.shortMsg(p.custom, msg);
}

// A short message of the song: reroute, mute, transposition, then the port's device. A note-off
// goes where its note-on went, with the key that was sent.
void SendSongMessage(Engine& e, uint32_t word, uint64_t atUs)
{
    // The word holds status, two data bytes and port from the low byte up: 0x02643C91 is a note-on
    // for port 2, channel 1, key 60, velocity 100.
    int port = static_cast<int>((word >> 24) & 0x7F);
    uint32_t status = word & 0xFF;
    if (status < 0x80 || port >= kPorts)
        return;
    int channel = static_cast<int>(status & 0x0F);
    uint32_t data = word & 0x7F7F00;  // data bytes are 7 bits
    int key = static_cast<int>((word >> 8) & 0x7F);
    // Handled before reroute, mute and transposition, so a change of any of them while a note
    // sounds cannot strand it. A note-on of velocity 0 counts as a note-off too and keeps its own
    // status when sent.
    if (status < 0xF0 && IsNoteOff(status | data)) {
        auto it = e.sounding.find({port, channel, key});
        if (it == e.sounding.end())
            return;  // nothing of this key sounds
        // The binding copies the entry, which the erase below destroys.
        auto [toPort, toChannel, sent] = it->second;
        e.sounding.erase(it);
        SendToPort(e, toPort, (status & 0xF0) | static_cast<uint32_t>(toChannel) | (data & 0xFF0000) |
                                  static_cast<uint32_t>(sent) << 8, atUs);
        return;
    }
    int toPort = port, toChannel = channel;
    // From 0xF0 up the low nibble is part of the message type, not a channel, so there is nothing
    // to reroute.
    if (status < 0xF0) {
        auto it = e.reroute.find(static_cast<uint32_t>(port) << 4 | static_cast<uint32_t>(channel));
        if (it != e.reroute.end()) {
            toPort = static_cast<int>(it->second >> 4);
            toChannel = static_cast<int>(it->second & 0xF);
            status = (status & 0xF0) | static_cast<uint32_t>(toChannel);
        }
    }
    if (toPort >= kPorts)
        return;
    if (status < 0xF0 && IsNoteOn(status | data)) {
        // Mute and transposition go by the written port and channel, not the rerouted ones. Only
        // note-ons are held back; controllers and programs of a muted channel still pass.
        if (e.muted[static_cast<size_t>(port)][static_cast<size_t>(channel)])
            return;
        // Key 60 with a song transposition of 2 and a channel transposition of -12 is sent as 50.
        // A key outside 0 to 127 is dropped before it is stored, so its note-off finds nothing and
        // is dropped as well.
        int sent = key + e.songTranspose + e.transpose[static_cast<size_t>(port)][static_cast<size_t>(channel)];
        if (sent < 0 || sent > 127)
            return;
        auto existing = e.sounding.find({port, channel, key});
        if (existing != e.sounding.end()) {
            // The same key again: end the earlier one first, so that no note is left hanging.
            auto [oldPort, oldChannel, oldSent] = existing->second;
            SendToPort(e, oldPort, 0x80u | static_cast<uint32_t>(oldChannel) | static_cast<uint32_t>(oldSent) << 8, atUs);
        }
        // Stored under the written key, which is what the note-off will carry.
        e.sounding[{port, channel, key}] = {toPort, toChannel, sent};
        data = (data & 0xFF0000) | static_cast<uint32_t>(sent) << 8;
    }
    SendToPort(e, toPort, status | data, atUs);
}

// Ends every note the engine sounded.
void EndSoundingNotes(Engine& e, uint64_t atUs)
{
    auto notes = std::move(e.sounding);
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    e.sounding.clear();
    for (const auto& [written, sent] : notes) {
        auto [port, channel, key] = sent;
        SendToPort(e, port, 0x80u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8, atUs);
    }
}

void SetPortVolume(Engine& e, int port)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    // Left level in the low word, right in the high: left 0x8000 and right 0xFFFF give 0xFFFF8000.
    DWORD volume = static_cast<DWORD>(p.right) << 16 | p.left;
    if (p.platform)
        midiOutSetVolume(p.platform, volume);
}

}  // namespace kr5

using namespace kr5;

extern "C" {

void EnableSound(uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    // Only ports whose bit changes are touched: going from mask 3 to mask 6 opens port 2, drops
    // port 0 and leaves port 1 alone.
    uint32_t added = outputMask & ~e.enabledMask;
    uint32_t dropped = e.enabledMask & ~outputMask;
    for (int port = 0; port < kPorts; ++port) {
        if (added & (1u << port))
            OpenPort(e, port);
        if (dropped & (1u << port))
            ClosePort(e, port, false);
    }
    e.enabledMask = outputMask;
}

void DisableSound(void) { EnableSound(0); }

void AllNotesOff(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    uint64_t now = NowUs();
    // Ends the tracked notes by key; the loop below then reaches notes the map does not know, such
    // as those sent through MidiOutShortMsg. It goes to the open devices directly, so ports
    // outside the enabled mask are included.
    EndSoundingNotes(e, now);
    for (int port = 0; port < kPorts; ++port) {
        OutPort& p = e.ports[static_cast<size_t>(port)];
        if (p.platform) {
            for (uint32_t channel = 0; channel < 16; ++channel)
                midiOutShortMsgAt(p.platform, 0xB0u | channel | 123u << 8, now);  // all notes off
        } else if (p.customOpen && e.procs.reset) {
            e.procs.reset(p.custom);
        }
    }
}

uint32_t MidiOutGetNumDevs(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    return PlatformCount() + CustomCount(e);
}

uint32_t MidiOutGetDevCapsA(int32_t device, tagEngineMidiOutCaps* caps, uint32_t size)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (!caps || size != sizeof(tagEngineMidiOutCaps))
        return ENGINE_MMSYSERR_INVALPARAM;
    UINT platform = PlatformCount();
    if (device < static_cast<int32_t>(platform)) {
        MIDIOUTCAPSA out{};
        // Any negative number asks for the mapper.
        UINT_PTR id = device < 0 ? static_cast<UINT_PTR>(-1) : static_cast<UINT_PTR>(device);
        MMRESULT result = midiOutGetDevCapsA(id, &out, sizeof out);
        if (result != MMSYSERR_NOERROR)
            return result;
        caps->wMid = out.wMid;
        caps->wPid = out.wPid;
        caps->vDriverVersion = out.vDriverVersion;
        std::memcpy(caps->szPname, out.szPname, sizeof caps->szPname);
        caps->wTechnology = out.wTechnology;
        caps->wVoices = out.wVoices;
        caps->wNotes = out.wNotes;
        caps->wChannelMask = out.wChannelMask;
        caps->dwSupport = out.dwSupport;
        return ENGINE_MMSYSERR_NOERROR;
    }
    UINT custom = static_cast<UINT>(device) - platform;
    if (!e.procs.getDevCaps || custom >= CustomCount(e))
        return ENGINE_MMSYSERR_BADDEVICEID;
    return e.procs.getDevCaps(custom, caps, size);
}

uint32_t MidiOutOpen(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    // Devices -1 to 30 become ports 0 to 31.
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    OpenPort(e, device + 1);
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutClose(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    ClosePort(e, device + 1, true);
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutReset(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    if (p.platform)
        return midiOutReset(p.platform);
    if (p.customOpen && e.procs.reset)
        return e.procs.reset(p.custom);
    // Reached when the port has no open device, or a custom one without a reset procedure.
    return ENGINE_MMSYSERR_INVALHANDLE;
}

uint32_t MidiOutShortMsg(int32_t device, uint32_t message)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    // Sent as given, without reroute, mute or transposition and without an entry in the sounding
    // notes, but still subject to the enabled mask.
    SendToPort(e, device + 1, message, NowUs());
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutGetVolume(int32_t device, uint32_t* volume)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1 || !volume)
        return ENGINE_MMSYSERR_INVALPARAM;
    // Answers from the stored levels, so it also works for a closed device; until a volume is set
    // both are 0xFFFF.
    const OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    *volume = static_cast<uint32_t>(p.right) << 16 | p.left;
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutSetVolume(int32_t device, uint32_t volume)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_INVALPARAM;
    OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    // Stored before it is applied, so a volume set on a closed platform device is sent when
    // OpenPort opens it.
    p.left = static_cast<uint16_t>(volume & 0xFFFF);
    p.right = static_cast<uint16_t>(volume >> 16);
    SetPortVolume(e, device + 1);
    return ENGINE_MMSYSERR_NOERROR;
}

// Each registration replaces one procedure under the engine's lock, so a call in progress on
// another thread finishes first. Ports already open are not reopened.
void RegisterCustomMidiOutGetNumDevsProc(EngineCustomGetNumDevsProc proc) { Lock l(E().lock); E().procs.getNumDevs = proc; }
void RegisterCustomMidiOutGetDevCapsAProc(EngineCustomGetDevCapsProc proc) { Lock l(E().lock); E().procs.getDevCaps = proc; }
void RegisterCustomMidiOutOpenProc(EngineCustomOpenProc proc) { Lock l(E().lock); E().procs.open = proc; }
void RegisterCustomMidiOutCloseProc(EngineCustomCloseProc proc) { Lock l(E().lock); E().procs.close = proc; }
void RegisterCustomMidiOutResetProc(EngineCustomResetProc proc) { Lock l(E().lock); E().procs.reset = proc; }
void RegisterCustomMidiOutShortMsgProc(EngineCustomShortMsgProc proc) { Lock l(E().lock); E().procs.shortMsg = proc; }
void RegisterCustomMidiOutGetVolumeProc(EngineCustomVolumeProc proc) { Lock l(E().lock); E().procs.getVolume = proc; }
void RegisterCustomMidiOutSetVolumeProc(EngineCustomVolumeProc proc) { Lock l(E().lock); E().procs.setVolume = proc; }

}  // extern "C"
