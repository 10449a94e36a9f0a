// Meta events (status 0xFF): raw data, end of track, numbers, the SMPTE offset and the text family
// (texts, copyright, track and instrument names, lyrics). Each writes its meta-event bytes, takes
// its values back from data bytes, shows one row of the event list and is edited under undo.
// Tempo, time and key signatures live in MidiTempoEvents.h.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/CString.h"

#include <vector>

class CMidiByteBuffer;
class CMidiInstrument;
class CMidiMeasure;
class COperationTransaction;

// The name of a meta type ("# Tempo", ...); "# Undefined" for a type without a name.
CString GetMetaTypeName(int type);

class CMidiMetaEvent : public CMidiTrackEvent {
public:
    CMidiMetaEvent(LONG id, int type) : CMidiTrackEvent(id, MIDI_META), m_type(type) {}
    int GetKind() const override { return m_type; }
    int GetType() const { return m_type; }

    // Takes the values from the next `length` bytes of the reader; false when the length is too
    // short for the class. The base takes any length and reads nothing.
    virtual bool ParseData(int length, CMidiByteBuffer& reader);
    // The data bytes, without status, type and count: what WriteBytes puts after the count, never
    // more than it wrote.
    virtual std::vector<BYTE> GetData() const;
    // ParseData over the bytes; a result of false leaves the values as they were.
    virtual void SetData(const std::vector<BYTE>& bytes);

    // 0xFF, the type, a count of 0.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    // A variable-length count, then ParseData over exactly that many bytes; false (nothing
    // consumed) when the count is cut short or larger than the bytes left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;

    CString GetColumnText(int column, int mode) const override;

protected:
    // 0xFF, the type and the count.
    bool WriteHeader(CMidiByteBuffer& buffer, size_t count) const { return WriteHeaderOf(buffer, m_type, count); }
    static bool WriteHeaderOf(CMidiByteBuffer& buffer, int type, size_t count);

private:
    int m_type;
};

// Any meta type that no other class takes: its data bytes as they are.
class CMidiMetaData : public CMidiMetaEvent {
public:
    CMidiMetaData(LONG id, int type) : CMidiMetaEvent(id, type) {}

    const std::vector<BYTE>& GetBytes() const { return m_data; }
    void SetBytes(const std::vector<BYTE>& bytes) { m_data = bytes; }

    bool ParseData(int length, CMidiByteBuffer& reader) override;
    std::vector<BYTE> GetData() const override { return m_data; }
    void SetData(const std::vector<BYTE>& bytes) override { m_data = bytes; }
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiMetaData> Clone() const;
    // Under undo; nothing when the bytes are equal.
    void ChangeData(COperationTransaction& transaction, const std::vector<BYTE>& bytes);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    std::vector<BYTE> m_data;
};

class CMidiMetaEOT : public CMidiMetaEvent {
public:
    explicit CMidiMetaEOT(LONG id) : CMidiMetaEvent(id, MIDI_META_END_OF_TRACK) {}
    std::unique_ptr<CMidiMetaEOT> Clone() const;
    // Records the event deletion only.
    void Delete(COperationTransaction& transaction) override;
    // A tick at the end of a bar keeps the event in that bar; the end of track is not placed
    // again afterwards.
    void ChangeTime(COperationTransaction& transaction, int absoluteTick) override;
};

// Inserts an end of track at the tick of the measure (from its system's start) under undo, label
// 44181; null when none arrived.
CMidiMetaEOT* InsertEndOfTrack(COperationTransaction& transaction, CMidiMeasure* measure, int tick);

// Sequence number (0x00), channel prefix (0x20) and port prefix (0x21): a number of `length`
// bytes, most significant first.
class CMidiMetaNumber : public CMidiMetaEvent {
public:
    // A length of 0 or less takes the type's: 2 for 0x00, 1 for 0x20 and 0x21, else 4.
    CMidiMetaNumber(LONG id, int length, int type);
    static int DefaultLength(int type);

    int GetLength() const { return m_length; }
    DWORD GetValue() const { return m_value; }
    void SetValue(DWORD value) { m_value = value; }

    // False when the length is below the event's or the reader holds fewer bytes; reads the
    // event's length of bytes.
    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiMetaNumber> Clone() const;
    void ChangeValue(COperationTransaction& transaction, DWORD value);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_length;
    DWORD m_value = 0;
};

// The SMPTE offset: hours, minutes, seconds, frames and fractional frames.
class CMidiMetaSMPTE : public CMidiMetaEvent {
public:
    explicit CMidiMetaSMPTE(LONG id) : CMidiMetaEvent(id, MIDI_META_SMPTE_OFFSET) {}

    // Hours in the lowest byte, then minutes, seconds and frames.
    DWORD GetWord() const;
    int GetFractionalFrames() const { return m_bytes[4]; }
    void SetValues(DWORD word, int fractionalFrames);
    // 0 hours, 1 minutes, 2 seconds, 3 frames, 4 fractional frames.
    int GetValue(int index) const { return index >= 0 && index < 5 ? m_bytes[static_cast<size_t>(index)] : 0; }

    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    int GetColumnCount() const override { return 10; }
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiMetaSMPTE> Clone() const;
    void ChangeOffset(COperationTransaction& transaction, DWORD word, int fractionalFrames);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    BYTE m_bytes[5] = {0, 0, 0, 0, 0};
};

// Text (0x01), marker, cue point, program and device names (0x06-0x09), and the base of the
// named texts below.
class CMidiMetaText : public CMidiMetaEvent {
public:
    CMidiMetaText(LONG id, int type) : CMidiMetaEvent(id, type) {}

    virtual CString GetText() const { return m_text; }
    virtual void SetText(const CString& text) { m_text = text; }
    const CString& GetOwnText() const { return m_text; }
    // Under undo; always records.
    virtual void ChangeText(COperationTransaction& transaction, const CString& text);

    // False for a negative length or fewer bytes left than the length.
    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiMetaText> Clone() const;
    // Records the own text, then the deletion.
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

protected:
    // The text's bytes after the header.
    bool WriteText(CMidiByteBuffer& buffer) const;
    // A new event of this class and type with the own text.
    virtual std::unique_ptr<CMidiMetaText> MakeCopy() const;

private:
    CString m_text;
};

class CMidiCopyrightText : public CMidiMetaText {
public:
    explicit CMidiCopyrightText(LONG id) : CMidiMetaText(id, MIDI_META_COPYRIGHT) {}

protected:
    std::unique_ptr<CMidiMetaText> MakeCopy() const override;
};

// A track name: it names a track without a staff; a track with a staff shows the staff's name.
class CMidiTrackNameText : public CMidiMetaText {
public:
    explicit CMidiTrackNameText(LONG id) : CMidiMetaText(id, MIDI_META_TRACK_NAME) {}

    CString GetText() const override;
    // A score-linked track takes the text as its name; a MIDI-only track only when no later
    // track-name event follows in it.
    void SetText(const CString& text) override;
    // A staff's track renames the staff (name and abbreviation) first.
    void ChangeText(COperationTransaction& transaction, const CString& text) override;
    void OnAttached() override;

protected:
    std::unique_ptr<CMidiMetaText> MakeCopy() const override;
};

// An instrument name: with a linked instrument it shows and sets that instrument's name and is
// written after a channel prefix of the instrument's channel.
class CMidiInstrumentNameText : public CMidiMetaText {
public:
    explicit CMidiInstrumentNameText(LONG id) : CMidiMetaText(id, MIDI_META_INSTRUMENT_NAME) {}

    // Not the event's channel instrument: the track does not count it as a use.
    CMidiInstrument* GetLinkedInstrument() const { return m_instrument; }
    void SetInstrument(CMidiInstrument* instrument) { m_instrument = instrument; }
    CString GetText() const override;
    void SetText(const CString& text) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    // With a history COpMidiTextInstrChg, else directly.
    void ChangeInstrument(COperationTransaction& transaction, CMidiInstrument* instrument);
    std::unique_ptr<CMidiInstrumentNameText> CloneName() const;
    // The instrument goes to none first, then the text deletion.
    void Delete(COperationTransaction& transaction) override;
    // A copy carries the instrument link only.
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

protected:
    std::unique_ptr<CMidiMetaText> MakeCopy() const override;

private:
    CMidiInstrument* m_instrument = nullptr;
};

// A lyric; linked to a score vertical event it edits that event's verse-0 lyric.
class CMidiLyricText : public CMidiMetaText {
public:
    explicit CMidiLyricText(LONG id) : CMidiMetaText(id, MIDI_META_LYRIC) {}

    void ChangeText(COperationTransaction& transaction, const CString& text) override;
    // The text and separator shown by the karaoke view for an unlinked lyric, and its length 0;
    // linked: the vertical event's verse-0 lyric and duration.
    void GetKaraokeLyric(CString& text, char& separator, int& length) const;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

protected:
    std::unique_ptr<CMidiMetaText> MakeCopy() const override;
};

#include "midi/model/events/MidiTempoEvents.h"
