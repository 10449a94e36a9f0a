// System-exclusive messages (status 0xF0) and the escape events of MIDI files (status 0xF7, which
// carry a system-common or real-time message or the rest of a split system-exclusive message).
// Both keep their bytes after the status byte; the escape event takes the first of them as its
// system status. They are never sent to the engine. In a score-linked track they stand for a
// 'sysx' MIDI element of the score measure, which their edits go to.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/CString.h"

#include <memory>
#include <vector>

class CMidiByteBuffer;
class CMidiMeasure;
class COperationTransaction;

// The name of a system status ("System Exclusive", "Song Position", ...; "Simple" for others).
CString GetSystemStatusName(int systemStatus);

class CMidiSysExEvent : public CMidiTrackEvent {
public:
    explicit CMidiSysExEvent(LONG id) : CMidiTrackEvent(id, MIDI_SYSEX) {}

    int GetKind() const override { return m_systemStatus; }
    int GetSystemStatus() const { return m_systemStatus; }
    DWORD GetStatusWord() const { return static_cast<DWORD>(m_systemStatus); }
    // The bytes after the status byte (an escape event: after its system status too).
    const std::vector<BYTE>& GetBytes() const { return m_data; }
    // Stores the bytes as they are; the system status stays.
    void SetBytes(const std::vector<BYTE>& bytes) { m_data = bytes; }

    // The next `length` bytes of the reader become the data; false, nothing read, for a negative
    // length or fewer bytes left than the length.
    virtual bool ParseData(int length, CMidiByteBuffer& reader);
    // What WriteBytes puts after the count.
    virtual std::vector<BYTE> GetData() const { return m_data; }
    virtual void SetData(const std::vector<BYTE>& bytes) { m_data = bytes; }

    // 0xF0, the count and the data.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    // A variable-length count, then ParseData over that many bytes; false (nothing consumed) when
    // the count is cut short or larger than the bytes left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;

    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    // Same id, positions, system status and data.
    virtual std::unique_ptr<CMidiSysExEvent> Clone() const;
    // Nothing when the bytes equal the data. An event of a score element hands its new data to
    // the element, which regenerates it; otherwise recorded as a data change.
    void ChangeData(COperationTransaction& transaction, const std::vector<BYTE>& bytes);
    // An element's event deletes its element; a free event records its data, then its deletion.
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

protected:
    CMidiSysExEvent(LONG id, int status, int systemStatus) : CMidiTrackEvent(id, status), m_systemStatus(systemStatus) {}
    void SetSystemStatus(int systemStatus) { m_systemStatus = systemStatus; }

private:
    int m_systemStatus = MIDI_SYSEX;
    std::vector<BYTE> m_data;
};

class CMidiSysCommon : public CMidiSysExEvent {
public:
    CMidiSysCommon(LONG id, int systemStatus) : CMidiSysExEvent(id, MIDI_SYSEX_ESCAPE, systemStatus) {}

    // As the base; then a first byte, when there is one, becomes the system status.
    bool ParseData(int length, CMidiByteBuffer& reader) override;
    // The system status byte, then the data.
    std::vector<BYTE> GetData() const override;
    void SetData(const std::vector<BYTE>& bytes) override;
    // 0xF7, the count of the data plus one, the system status byte and the data.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    std::unique_ptr<CMidiSysExEvent> Clone() const override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;
};

// Inserts a system-exclusive message at the tick of the measure (from its system's start) under
// undo, label 44181: a score-linked measure gets a 'sysx' element whose event is the answer.
CMidiSysExEvent* InsertSysExEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, const std::vector<BYTE>& bytes);
// The same for a system-common message with its system status and data.
CMidiSysCommon* InsertSysCommonEvent(COperationTransaction& transaction, int systemStatus, CMidiMeasure* measure, int tick,
                                     const std::vector<BYTE>& data);
