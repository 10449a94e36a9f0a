// The instruments that play the four voices of a staff, as the score sees them.
//
// The document's instruments live in the MIDI model, which implements IVoiceInstrument and
// IVoiceInstrumentList for its own instrument and list. Without a document a staff plays through
// a CStaffVoiceInstrument of its own until the instrument is registered in a list.
//
// A voice block is one instrument's settings in the staff record of a score file:
//   port 4, channel 1, locked 1, transposition 4 (100 = the template's), program 1 (255 = the
//   template's), then from version 527: value flags 1 (from 530 only; 527 to 529 act as 3),
//   volume 1 when flag bit 0, pan 1 when flag bit 1, mute 1, solo 1.
#pragma once

#include "platform/core/Types.h"

#include <memory>

class CQsnReadStream;
class CQsnWriteStream;
class CStaff;

// Stored in place of an own transposition or program: take the staff template's.
constexpr int VOICE_TEMPLATE_TRANSPOSITION = 100;
constexpr BYTE VOICE_TEMPLATE_PROGRAM = 255;
constexpr int VOICE_DEFAULT_PAN = 64;
constexpr int VOICE_DEFAULT_VOLUME = 100;
// The number of an instrument that no list has numbered yet.
constexpr int VOICE_UNNUMBERED = -1;

// Bits of a voice block's value flags.
constexpr BYTE VOICE_FLAG_VOLUME = 0x01;
constexpr BYTE VOICE_FLAG_PAN = 0x02;

// The first file versions with mute and solo (volume and pan always present), and with the value
// flags that say whether volume and pan are present.
constexpr WORD QSN_VERSION_VOICE_MIX = 527;
constexpr WORD QSN_VERSION_VOICE_VALUE_FLAGS = 530;

class IVoiceInstrument {
public:
    virtual ~IVoiceInstrument() = default;

    // The instrument number within its list; VOICE_UNNUMBERED until a list numbers it.
    virtual int GetNumber() const = 0;
    virtual void SetNumber(int number) = 0;

    virtual int GetPort() const = 0;
    virtual void SetPort(int port) = 0;
    virtual BYTE GetChannel() const = 0;
    virtual void SetChannel(BYTE channel) = 0;
    virtual bool IsLocked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // The own percussion flag (a bound instrument takes the staff template's; the staff decides).
    virtual bool IsPercussion() const = 0;
    virtual void SetPercussion(bool percussion) = 0;

    // The own transposition in halftones, VOICE_TEMPLATE_TRANSPOSITION for the template's.
    virtual int GetOwnTransposition() const = 0;
    bool HasOwnTransposition() const { return GetOwnTransposition() != VOICE_TEMPLATE_TRANSPOSITION; }
    virtual void SetTransposition(int halftones) = 0;
    // The own program 0..127, VOICE_TEMPLATE_PROGRAM for the template's.
    virtual BYTE GetOwnProgram() const = 0;
    bool HasProgram() const { return GetOwnProgram() != VOICE_TEMPLATE_PROGRAM; }
    virtual void SetProgram(BYTE program) = 0;

    // Volume and pan 0..127; setting either marks it as the user's.
    virtual int GetVolume() const = 0;
    virtual void SetVolume(int volume) = 0;
    virtual bool IsVolumeByUser() const = 0;
    virtual int GetPan() const = 0;
    virtual void SetPan(int pan) = 0;
    virtual bool IsPanByUser() const = 0;

    // Effective mute: while a solo is active every instrument other than the soloed one's is muted.
    // A listed instrument shares mute and solo with the instruments of its channel and port.
    virtual bool IsMuted() const = 0;
    virtual void SetMute(bool mute) = 0;
    virtual bool IsSolo() const = 0;
    virtual void SetSolo(bool solo) = 0;

    // The (staff, voice) the instrument plays; (null, -1) when none. Stores the pair only: the
    // staff points its voice slot at the instrument itself (CStaff::LinkVoiceInstrument).
    virtual void BindToStaff(CStaff* staff, int voice) = 0;
    virtual CStaff* GetBoundStaff() const = 0;
    virtual int GetBoundVoice() const = 0;

    // True when a list owns the instrument; otherwise its staff does.
    virtual bool IsListed() const = 0;
};

class IVoiceInstrumentList {
public:
    virtual ~IVoiceInstrumentList() = default;

    // A new instrument numbered by the list, appended to and owned by it.
    virtual IVoiceInstrument* CreateInstrument() = 0;
    // The list's percussion instrument, created on first use.
    virtual IVoiceInstrument* GetPercussionInstrument() = 0;
    // Takes ownership and appends the instrument (numbered when it has no number). The result is
    // the listed instrument that now plays for it, which the caller links in place of the one it
    // gave; an instrument already listed stays where it is and is answered unchanged.
    virtual IVoiceInstrument* Add(std::unique_ptr<IVoiceInstrument> instrument) = 0;
    virtual bool Contains(const IVoiceInstrument* instrument) const = 0;
};

// A free-standing instrument: the one a staff without a document creates for a voice. It holds
// its values; mute and solo are its own flags, as there is no list to solo across.
class CStaffVoiceInstrument : public IVoiceInstrument {
public:
    CStaffVoiceInstrument() = default;

    int GetNumber() const override { return m_number; }
    void SetNumber(int number) override { m_number = number; }
    int GetPort() const override { return m_port; }
    void SetPort(int port) override { m_port = port; }
    BYTE GetChannel() const override { return m_channel; }
    void SetChannel(BYTE channel) override { m_channel = channel; }
    bool IsLocked() const override { return m_locked; }
    void SetLocked(bool locked) override { m_locked = locked; }
    bool IsPercussion() const override { return m_percussion; }
    void SetPercussion(bool percussion) override { m_percussion = percussion; }

    int GetOwnTransposition() const override { return m_transposition; }
    void SetTransposition(int halftones) override { m_transposition = halftones; }
    BYTE GetOwnProgram() const override { return m_program; }
    void SetProgram(BYTE program) override { m_program = program; }

    int GetVolume() const override { return m_volume; }
    void SetVolume(int volume) override;
    bool IsVolumeByUser() const override { return m_volumeByUser; }
    int GetPan() const override { return m_pan; }
    void SetPan(int pan) override;
    bool IsPanByUser() const override { return m_panByUser; }

    bool IsMuted() const override { return m_muted; }
    void SetMute(bool mute) override { m_muted = mute; }
    bool IsSolo() const override { return m_solo; }
    void SetSolo(bool solo) override { m_solo = solo; }

    void BindToStaff(CStaff* staff, int voice) override;
    CStaff* GetBoundStaff() const override { return m_staff; }
    int GetBoundVoice() const override { return m_voice; }

    bool IsListed() const override { return false; }

private:
    int m_number = VOICE_UNNUMBERED;
    CStaff* m_staff = nullptr;
    int m_voice = -1;
    BYTE m_program = VOICE_TEMPLATE_PROGRAM;
    BYTE m_channel = 0;
    int m_port = 0;
    bool m_locked = false;
    bool m_percussion = false;
    int m_transposition = VOICE_TEMPLATE_TRANSPOSITION;
    int m_pan = VOICE_DEFAULT_PAN;
    int m_volume = VOICE_DEFAULT_VOLUME;
    bool m_muted = false;
    bool m_solo = false;
    bool m_panByUser = false;
    bool m_volumeByUser = false;
};

// Reads one voice block at the stream's version into the instrument: transposition 100 and
// program 255 keep what the instrument has; volume and pan are set (as the user's) only when the
// block holds them. Values out of their MIDI range are brought into it (channel 0..15, volume and
// pan 0..127, transposition -127..127, a program above 127 counts as 255). A block cut
// short changes nothing (the stream's overrun flag is set); the result is false then.
bool ReadVoiceBlock(CQsnReadStream& stream, IVoiceInstrument& instrument);

// Writes one voice block in the current version's form: the own transposition and program (or
// their template markers), volume and pan when the user set them, the effective mute and solo.
void WriteVoiceBlock(CQsnWriteStream& stream, const IVoiceInstrument& instrument);
