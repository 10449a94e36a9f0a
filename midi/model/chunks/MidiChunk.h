// The MIDI elements of score measures: invisible measure elements that each carry one raw MIDI
// event without notation (channel and key pressure, controller, pitch bend, program change, meta
// and system-exclusive data). They are stored in the score file, edited under undo through their
// value record, and each regenerates its MIDI event in the MIDI measure that mirrors its score
// measure; the event classes send their edits of such an event to the element.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"
#include "score/elements/ControlChange.h"
#include "score/elements/MeasureChunk.h"
#include "undo/ops/ElementValueOperations.h"

#include <memory>
#include <vector>

class CMidiControlEvent;
class CMidiMeasure;
class CMidiSystem;
class CMidiTrackEvent;
class CPasteAssociationsMap;

constexpr DWORD TAG_CHPR = MakeTag("chpr");
constexpr DWORD TAG_KEPR = MakeTag("kepr");
constexpr DWORD TAG_CTRL = MakeTag("ctrl");
constexpr DWORD TAG_BEND = MakeTag("bend");
constexpr DWORD TAG_PCHG = MakeTag("pchg");
constexpr DWORD TAG_SYSX = MakeTag("sysx");

class CMidiChunk : public CMeasureChunk, public IMidiChunkValues {
public:
    // The 16-bit record length holds at most this many data bytes of a 'meta' or 'sysx' element
    // (record header 10, measure element 8, kind, time and voice 9, byte count 2).
    static constexpr size_t kMaxDataBytes = 65506;

    CMidiChunk(DWORD tag, DWORD id, int kind = 0);
    // A detached event kept for a later attach goes with the element.
    ~CMidiChunk() override;

    // The value record.
    tagMidiChunkValues GetValues() const override { return m_values; }
    // Stores the record and regenerates the MIDI event (while regeneration is on).
    void SetValues(const tagMidiChunkValues& values) override;
    const tagMidiChunkValues& Values() const { return m_values; }
    // Recorded as a value change with a history; applied at once otherwise.
    void ChangeValues(COperationTransaction* transaction, const tagMidiChunkValues& values);
    // One field of the record changed as ChangeValues does; nothing when it holds the value already.
    void ChangeField(COperationTransaction* transaction, int tagMidiChunkValues::* field, int value);
    int GetMidiTime() const { return m_values.time; }
    int GetMidiVoice() const { return m_values.voice; }
    const std::vector<BYTE>& GetDataBytes() const { return m_values.data; }

    // The MIDI event made for the element; null while it has none.
    virtual CMidiTrackEvent* GetMidiEvent() const;
    // Makes or re-places the element's event in the MIDI measure of its score measure and gives
    // it the element's values; nothing while the measure has no MIDI partner.
    virtual void BuildMidiEvent();
    // Takes the element's events out of their MIDI measure; the element keeps them for a later
    // attach.
    virtual void DetachMidiEvents();

    // The event's move: to the staff's measure in the score bar of the target system (when it is
    // another), then to the time (score units from the target system's start).
    void MoveTo(COperationTransaction* transaction, CMidiSystem* system, int time);
    void SetVoice(COperationTransaction* transaction, int voice);

    // Pastes a copy into the measure (offset plus own position past the bar's end steps into the
    // following bars); null when it is not pasted.
    virtual CMidiChunk* PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                                  int offset) const;

    // CScoreObject, CChunk and CMeasureChunk.
    int GetKindValue() const override { return m_values.kind; }
    UINT GetToolId() const override { return 0; }
    bool HasContent() const override { return true; }
    int GetVoice() const override { return -1; }
    void ChangeVoice(COperationTransaction* transaction, int voice) override { SetVoice(transaction, voice); }
    int GetTime() const override { return m_values.time; }
    bool CanPlaceAt(int, int&) const override { return true; }
    void BuildMeasureItems(CScreenItemPool*, int, int, std::vector<DWORD>&, DWORD) override {}
    // Records the unchanged values first, so that undoing the deletion restores them on the
    // re-created element, then deletes it as a measure element.
    bool Delete(COperationTransaction* transaction) override;
    bool AttachToMeasure(CMeasure* measure) override;
    bool DetachFromMeasure(CMeasure* measure) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

protected:
    // The class's own fields after kind, time and voice.
    virtual void WriteValues(CQsnWriteStream&) const {}
    virtual void ReadValues(CQsnReadStream&) {}
    // A new event of the class, without values.
    virtual std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const = 0;
    // Gives the event the element's values.
    virtual void ApplyValues(CMidiTrackEvent& event) const = 0;
    // The link partner when it is an event of the class's kind.
    virtual CMidiTrackEvent* PartnerEvent() const;
    // The MIDI measure of the score measure; null without one.
    CMidiMeasure* GetMidiMeasure() const;
    // Builds one event for the element at its time in the MIDI measure, or re-places the one given.
    CMidiTrackEvent* PlaceEvent(CMidiMeasure& midi, CMidiTrackEvent* existing, bool linkAsPartner);
    // The values copied from this element into a new one of the same tag in the measure.
    virtual CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const = 0;

    tagMidiChunkValues m_values;

private:
    // An event taken out of its MIDI measure while the element left its measure.
    std::unique_ptr<CMidiTrackEvent> m_parkedEvent;
};

class CChanPressureChunk : public CMidiChunk {
public:
    explicit CChanPressureChunk(DWORD id, DWORD tag = TAG_CHPR) : CMidiChunk(tag, id) {}
    int GetPressure() const { return m_values.value; }
    void ChangePressure(COperationTransaction* transaction, int pressure);

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

class CKeyPressureChunk : public CChanPressureChunk {
public:
    explicit CKeyPressureChunk(DWORD id) : CChanPressureChunk(id, TAG_KEPR) {}
    int GetKey() const { return m_values.second; }
    void ChangeKey(COperationTransaction* transaction, int key);

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

// A controller element. Its event is not its link partner but the first (and only) event of its
// controller list; every index answers for that one event.
class CControlEvChunk : public CMidiChunk, public IControlChange {
public:
    explicit CControlEvChunk(DWORD id) : CMidiChunk(TAG_CTRL, id) {}
    ~CControlEvChunk() override;

    int GetController() const { return m_values.second; }
    int GetValue() const { return m_values.value; }
    CMidiControlEvent* GetFirstEvent() const;
    void ChangeValue(COperationTransaction* transaction, int index, int value);

    // IControlChange
    int GetControlCount() const override { return 1; }
    int GetControlVoice(int) const override { return m_values.voice; }
    int GetControlNumber(int) const override { return m_values.second; }
    int GetControlValue(int) const override { return m_values.value; }
    void ChangeControlValue(COperationTransaction* transaction, int index, int value) override { ChangeValue(transaction, index, value); }
    int GetControlTime(int) const override { return m_values.time; }
    void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int index, int time) override;

    CMidiTrackEvent* GetMidiEvent() const override;
    void BuildMidiEvent() override;
    void DetachMidiEvents() override;

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiTrackEvent* PartnerEvent() const override { return nullptr; }
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;

private:
    std::unique_ptr<CMidiTrackEvent> m_parkedControl;
};

class CPitchBendChunk : public CMidiChunk {
public:
    explicit CPitchBendChunk(DWORD id) : CMidiChunk(TAG_BEND, id) {}
    int GetValue() const { return m_values.second; }
    void ChangeValue(COperationTransaction* transaction, int value);

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

class CProgramChangeChunk : public CMidiChunk {
public:
    explicit CProgramChangeChunk(DWORD id) : CMidiChunk(TAG_PCHG, id) {}
    int GetProgram() const { return m_values.second & 0xFF; }
    void ChangeProgram(COperationTransaction* transaction, int program);

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

// A meta event: kind = meta type, data = the event's data bytes.
class CMetaEvChunk : public CMidiChunk {
public:
    CMetaEvChunk(DWORD id, int kind, DWORD tag = TAG_META) : CMidiChunk(tag, id, kind) {}

    // Always recorded (also when equal).
    void ChangeData(COperationTransaction* transaction, const std::vector<BYTE>& bytes);
    // The text of a text meta event of the element's kind made of the data, and back.
    CString GetText() const override;
    void ChangeText(COperationTransaction* transaction, const CString& text);
    // Stores the text's bytes without undo and without regenerating (an element not yet attached).
    void SetText(const CString& text) override;
    CMidiChunk* PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                          int offset) const override;

protected:
    void WriteValues(CQsnWriteStream& stream) const override;
    void ReadValues(CQsnReadStream& stream) override;
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiTrackEvent* PartnerEvent() const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

// A system-exclusive (kind 240) or system-common message (kind = its status): data = the bytes
// that the event's GetData gives.
class CSysExEvChunk : public CMetaEvChunk {
public:
    CSysExEvChunk(DWORD id, int kind) : CMetaEvChunk(id, kind, TAG_SYSX) {}
    CMidiChunk* PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                          int offset) const override;

protected:
    std::unique_ptr<CMidiTrackEvent> MakeEvent(LONG id) const override;
    void ApplyValues(CMidiTrackEvent& event) const override;
    CMidiTrackEvent* PartnerEvent() const override;
    CMidiChunk* InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const override;
};

// Whether the tag is one of the seven MIDI element tags.
bool IsMidiChunkTag(DWORD tag);
// A new element of a MIDI tag with the id ('meta' and 'sysx' with the kind); null for other tags.
std::unique_ptr<CMidiChunk> CreateMidiChunk(DWORD tag, DWORD id, int kind);
class IMidiElementService;
// The staff's access to the track-name and pan elements (registered with the kinds below).
IMidiElementService& MidiElementService();
// Registers the seven tags with the score file's record factory and the measure-element maker of
// the insert operations (once; later calls do nothing).
void RegisterMidiChunkKinds();

// Creation under undo: each inserts the element at measure position 0 with the id, then gives it
// the values through ChangeValues; null (no values set) when the element was not found after the
// insert. All but InsertMetaChunk need a transaction that keeps a history.
CChanPressureChunk* InsertChanPressureChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice,
                                            int pressure);
CKeyPressureChunk* InsertKeyPressureChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice,
                                          int pressure, int key);
CControlEvChunk* InsertControlChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice,
                                    int controller, int value);
CPitchBendChunk* InsertPitchBendChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int value);
CProgramChangeChunk* InsertProgramChangeChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice,
                                              int program);
CSysExEvChunk* InsertSysExChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time,
                                const std::vector<BYTE>& bytes);
// Without a history the element is made directly and filled at once.
CMetaEvChunk* InsertMetaChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time,
                              const std::vector<BYTE>& bytes);
CMetaEvChunk* InsertMetaTextChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time,
                                  const CString& text);

// The per-element step of the score-to-MIDI build for any measure element: the MIDI elements
// build their own events; other kinds go to the song's conversion. Nothing while the element's
// measure has no MIDI partner.
void BuildMidiEventFromChunk(CMeasureChunk& chunk);
// Refreshes an event from its score element by the same step.
void RefreshMidiEventFromScore(CMidiTrackEvent& event);
// The process-wide switch of the refresh that SetValues runs (on by default); the builder turns
// it off while it writes MIDI edits back into the score.
void EnableMidiRegeneration(bool enable);
bool IsMidiRegenerationEnabled();
