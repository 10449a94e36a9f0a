/*
 * Reads and writes one voice's instrument settings in a score stream, and holds the setters of the
 * free-standing instrument that do more than store one value. Reading takes the whole block into
 * locals, checks for an overrun, and only then touches the instrument. The two directions must
 * keep the same field order, though the writer knows just the newest layout while the reader picks
 * optional fields by the stream's version.
 */
#include "score/model/VoiceInstrument.h"

#include "score/stream/QsnStream.h"

#include <algorithm>

namespace {

constexpr int kMaxMidiValue = 127;
constexpr BYTE kMaxChannel = 15;
// Far enough to move any key across the whole MIDI range; keeps key arithmetic in range.
constexpr int kMaxTransposition = 127;

int ClampMidiValue(int value) { return std::clamp(value, 0, kMaxMidiValue); }

} // namespace

void CStaffVoiceInstrument::SetVolume(int volume)
{
    m_volume = volume;
    // WriteVoiceBlock stores the volume only when this flag is set; an untouched default is left
    // out of the file.
    m_volumeByUser = true;
}

void CStaffVoiceInstrument::SetPan(int pan)
{
    m_pan = pan;
    m_panByUser = true;
}

void CStaffVoiceInstrument::BindToStaff(CStaff* staff, int voice)
{
    m_staff = staff;
    // Without a staff the voice is dropped as well, so the pair is never half set.
    m_voice = staff ? voice : -1;
}

bool ReadVoiceBlock(CQsnReadStream& stream, IVoiceInstrument& instrument)
{
    const WORD version = stream.GetVersion();
    const int port = static_cast<int>(stream.ReadDword());
    const BYTE channel = stream.ReadByte();
    const bool locked = stream.ReadByte() != 0;
    const int transposition = static_cast<int>(stream.ReadDword());
    const BYTE program = stream.ReadByte();

    const bool hasMix = version >= QSN_VERSION_VOICE_MIX;
    BYTE flags = 0;
    // A version 528 block has no flags byte, so both bits are assumed and two value bytes are
    // read. Version 526 leaves the flags at 0 and reads no volume, pan, mute or solo.
    if (version >= QSN_VERSION_VOICE_VALUE_FLAGS)
        flags = stream.ReadByte();
    else if (hasMix)
        flags = VOICE_FLAG_VOLUME | VOICE_FLAG_PAN;
    const bool hasVolume = (flags & VOICE_FLAG_VOLUME) != 0;
    const bool hasPan = (flags & VOICE_FLAG_PAN) != 0;
    const int volume = hasVolume ? stream.ReadByte() : 0;
    const int pan = hasPan ? stream.ReadByte() : 0;
    const bool mute = hasMix && stream.ReadByte() != 0;
    const bool solo = hasMix && stream.ReadByte() != 0;

    // A block cut short holds zeros where its end is missing: none of it is taken.
    if (stream.IsOverrun())
        return false;

    instrument.SetPort(port);
    instrument.SetChannel(std::min(channel, kMaxChannel));
    instrument.SetLocked(locked);
    // The marker 100 lies inside the permitted range, so it is tested before the clamp. A stored
    // 200 becomes 127.
    if (transposition != VOICE_TEMPLATE_TRANSPOSITION)
        instrument.SetTransposition(std::clamp(transposition, -kMaxTransposition, kMaxTransposition));
    if (program <= kMaxMidiValue)
        instrument.SetProgram(program);
    if (hasVolume)
        instrument.SetVolume(ClampMidiValue(volume));
    if (hasPan)
        instrument.SetPan(ClampMidiValue(pan));
    if (hasMix) {
        instrument.SetMute(mute);
        instrument.SetSolo(solo);
    }
    return true;
}

void WriteVoiceBlock(CQsnWriteStream& stream, const IVoiceInstrument& instrument)
{
    stream.Write(static_cast<DWORD>(instrument.GetPort()), 4);
    stream.Write(instrument.GetChannel(), 1);
    stream.Write(instrument.IsLocked() ? 1 : 0, 1);
    // The own values carry the template markers 100 and 255 themselves.
    stream.Write(static_cast<DWORD>(instrument.GetOwnTransposition()), 4);
    stream.Write(instrument.GetOwnProgram(), 1);
    BYTE flags = 0;
    if (instrument.IsVolumeByUser())
        flags |= VOICE_FLAG_VOLUME;
    if (instrument.IsPanByUser())
        flags |= VOICE_FLAG_PAN;
    stream.Write(flags, 1);
    // A value left out takes no byte at all, so the reader depends on the flags having been
    // written first.
    if (flags & VOICE_FLAG_VOLUME)
        stream.Write(static_cast<DWORD>(ClampMidiValue(instrument.GetVolume())), 1);
    if (flags & VOICE_FLAG_PAN)
        stream.Write(static_cast<DWORD>(ClampMidiValue(instrument.GetPan())), 1);
    stream.Write(instrument.IsMuted() ? 1 : 0, 1);
    stream.Write(instrument.IsSolo() ? 1 : 0, 1);
}
