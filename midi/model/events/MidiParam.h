// Parameter editors of the event list's columns: each keeps the value being edited beside the
// value read from its event, reads and writes it as text, and hands a changed value back to the
// event, which applies it as one undoable action. The in-place controls belong to the views.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <memory>
#include <vector>

class CMidiTrackEvent;
class COperationTransaction;
class CMidiParam;
class CWnd;

// The in-place controls that edit parameters are windows of the views: the views register the
// factory that makes them and reads them back. Without one, no editor is made and reading
// succeeds with the value unchanged.
class IMidiParamEditorFactory {
public:
    virtual ~IMidiParamEditorFactory() = default;
    // The control of the parameter in the rectangle, a child of the parent with the control id.
    virtual std::unique_ptr<CWnd> CreateEditor(CMidiParam& param, const RECT& rect, CWnd* parent, UINT id) = 0;
    // Takes the control's value into the parameter; false when the control holds no valid value.
    virtual bool ReadEditor(CMidiParam& param, CWnd& editor) = 0;
};
void SetMidiParamEditorFactory(IMidiParamEditorFactory* factory);

// Event-list columns.
enum EMidiColumn : int {
    MIDI_COLUMN_STATUS = 0,
    MIDI_COLUMN_CHANNEL = 1,
    MIDI_COLUMN_TIME = 2,
    MIDI_COLUMN_DURATION = 3,
    MIDI_COLUMN_PITCH = 4,
    MIDI_COLUMN_VALUE = 5,
};

// Application settings the editors read: ticks instead of measure:beat:tick, and velocities as
// absolute values instead of percentages.
constexpr int MIDI_SETTING_TIME_AS_TICKS = 1282;
constexpr int MIDI_SETTING_VELOCITY_ABSOLUTE = 1283;

class CMidiParam {
public:
    CMidiParam(int column, CMidiTrackEvent* event) : m_column(column), m_event(event) {}
    virtual ~CMidiParam() = default;

    int GetColumn() const { return m_column; }
    CMidiTrackEvent* GetEvent() const { return m_event; }
    // 1: notated times and lengths; any other value: played.
    int GetTimeMode() const { return m_timeMode; }
    void SetTimeMode(int mode) { m_timeMode = mode; }

    virtual CString GetAllowedChars() const { return CString(); }
    virtual CString GetText() const { return CString(); }
    virtual bool IsValid(const CString& text) const = 0;
    virtual bool Parse(const CString& text) = 0;
    virtual bool IsChanged() const { return true; }

    // Values picked from a drop-down list: the item count (0: the value is typed into an edit
    // box), each item's text, the item showing the value (-1: none), the value of a chosen item
    // (false for an index outside the list) and the application setting holding an item's colour
    // (0: none).
    virtual int GetItemCount() const { return 0; }
    virtual CString GetItemText(int) const { return CString(); }
    virtual int GetSelectedItem() const { return -1; }
    virtual bool SelectItem(int) { return false; }
    virtual int GetItemColorSetting(int) const { return 0; }

    // The in-place control of the parameter (through the registered factory; null without one)
    // and the reading of its value back (false when the control's text does not parse).
    std::unique_ptr<CWnd> CreateEditor(const RECT& rect, CWnd* parent, UINT id);
    bool ReadEditor(CWnd* editor);

    // False without event or change; else the event applies the value; then the value is read
    // again.
    bool Apply(COperationTransaction& transaction);
    virtual void Reload() {}

private:
    int m_column;
    CMidiTrackEvent* m_event;
    int m_timeMode = 1;
};

class CMidiNumericParam : public CMidiParam {
public:
    CMidiNumericParam(int column, CMidiTrackEvent* event, int value) : CMidiParam(column, event), m_value(value), m_reference(value) {}

    int GetValue() const { return m_value; }
    int GetReference() const { return m_reference; }
    virtual void SetValue(int value) { m_value = value; }
    virtual bool IsWithinBounds() const { return true; }

    CString GetAllowedChars() const override { return "+-0123456789"; }
    CString GetText() const override;
    // Valid when the leading number is not 0 or the whole text is used: "12abc" yes, "abc" no.
    bool IsValid(const CString& text) const override;
    bool Parse(const CString& text) override;
    bool IsChanged() const override { return m_value != m_reference; }

    // The leading signed decimal number (white space skipped) and whether the text after it is
    // empty or starts with white space.
    static long LeadingNumber(const CString& text, bool* cleanEnd);

protected:
    void SetReference(int reference) { m_reference = reference; }

private:
    int m_value;
    int m_reference;
};

class CMidiNumericBoundParam : public CMidiNumericParam {
public:
    CMidiNumericBoundParam(int column, CMidiTrackEvent* event, int value, int minimum, int maximum, int percentSetting = 0);

    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    // The setting reads 0: values show as a percentage of the range.
    bool IsPercentMode() const;
    void SetValue(int value) override;
    bool IsWithinBounds() const override { return GetValue() >= m_minimum && GetValue() <= m_maximum; }
    CString GetText() const override;
    bool Parse(const CString& text) override;
    void Reload() override;

    // A list shows the items of minimum to maximum in order; the bounded editors of plain numbers
    // (GetItemCount 0) use an edit box.
    int GetSelectedItem() const override;
    bool SelectItem(int index) override;

protected:
    // Reads the value from the event again and makes it the reference.
    void Reset(int value)
    {
        SetValue(value);
        SetReference(GetValue());
    }

private:
    int m_minimum;
    int m_maximum;
    int m_percentSetting;
};

// A key (of a note or a key pressure): 0..127, listed by name from 127 down.
class CMidiPitchParam : public CMidiNumericBoundParam {
public:
    CMidiPitchParam(CMidiTrackEvent* event, int key) : CMidiNumericBoundParam(MIDI_COLUMN_PITCH, event, key, 0, 127) {}
    int GetItemCount() const override { return 128; }
    CString GetItemText(int index) const override;
    int GetSelectedItem() const override { return 127 - GetValue(); }
    bool SelectItem(int index) override;
    void Reload() override;
};

// The channel (0..15) of a channel event, or its score voice (0..3) in a staff's track; listed as
// " 1" ... "16" in the channel (voice) colours.
class CMidiChannelParam : public CMidiNumericBoundParam {
public:
    explicit CMidiChannelParam(CMidiTrackEvent* event);
    bool IsVoiceMode() const { return m_voiceMode; }
    int GetItemCount() const override { return GetMaximum() + 1; }
    CString GetItemText(int index) const override;
    int GetItemColorSetting(int index) const override;
    void Reload() override;

private:
    bool m_voiceMode;
};

// The program of a program change (of another channel event: its instrument's), listed by the
// instrument names of the song's name set.
class CMidiInstrumentParam : public CMidiNumericBoundParam {
public:
    explicit CMidiInstrumentParam(CMidiTrackEvent* event);
    int GetItemCount() const override { return 128; }
    CString GetItemText(int index) const override;
    void Reload() override;
};

// Sharps (positive) or flats (negative) of a key signature: "7 b" ... "C" ... "7 #".
class CMidiKeySignatureParam : public CMidiNumericBoundParam {
public:
    explicit CMidiKeySignatureParam(CMidiTrackEvent* event);
    CString GetText() const override;
    int GetItemCount() const override { return 15; }
    CString GetItemText(int index) const override;
    void Reload() override;
};

// The minor flag of a key signature: "major" or "minor".
class CMidiTonalityParam : public CMidiNumericBoundParam {
public:
    explicit CMidiTonalityParam(CMidiTrackEvent* event);
    CString GetText() const override;
    int GetItemCount() const override { return 2; }
    CString GetItemText(int index) const override;
    void Reload() override;
};

// The numerator of a time signature's system: 1..32.
class CMidiMetrumNumerator : public CMidiNumericBoundParam {
public:
    explicit CMidiMetrumNumerator(CMidiTrackEvent* event);
    int GetItemCount() const override { return 32; }
    CString GetItemText(int index) const override;
    void Reload() override;
};

// The denominator of a time signature's system: 1..64, listed as the powers of two.
class CMidiMetrumDenominator : public CMidiNumericBoundParam {
public:
    explicit CMidiMetrumDenominator(CMidiTrackEvent* event);
    int GetItemCount() const override { return 7; }
    CString GetItemText(int index) const override;
    int GetSelectedItem() const override;
    bool SelectItem(int index) override;
    void Reload() override;
};

// The event's absolute tick (notated in time mode 1).
class CMidiTimeParam : public CMidiNumericParam {
public:
    CMidiTimeParam(int column, CMidiTrackEvent* event);
    void SetValue(int value) override { CMidiNumericParam::SetValue(value < 0 ? 0 : value); }
    CString GetAllowedChars() const override;
    CString GetText() const override;
    bool IsValid(const CString& text) const override;
    bool Parse(const CString& text) override;
    void Reload() override;

protected:
    static bool TicksMode();
};

// A note's full length over its pieces.
class CMidiDurationParam : public CMidiTimeParam {
public:
    explicit CMidiDurationParam(CMidiTrackEvent* note);
    CString GetText() const override;
    bool IsValid(const CString& text) const override;
    bool Parse(const CString& text) override;
    void Reload() override;
};

class CMidiStringParam : public CMidiParam {
public:
    CMidiStringParam(int column, CMidiTrackEvent* event, const CString& text, int maximumLength = -1);
    const CString& GetValue() const { return m_value; }
    CString GetText() const override { return m_value; }
    bool IsValid(const CString&) const override { return true; }
    bool Parse(const CString& text) override;
    bool IsChanged() const override { return m_value != m_reference; }

private:
    CString m_value;
    CString m_reference;
    int m_maximumLength;
};

// Data bytes as upper-case hexadecimal pairs, each followed by a space (the value column's text).
CString HexDataText(const std::vector<BYTE>& bytes);

// Data bytes as upper-case hexadecimal pairs separated by spaces. A token of three or more
// digits is invalid.
class CMidiHexDataParam : public CMidiParam {
public:
    CMidiHexDataParam(int column, CMidiTrackEvent* event, std::vector<BYTE> bytes);
    const std::vector<BYTE>& GetValue() const { return m_value; }
    CString GetAllowedChars() const override { return "0123456789ABCDEF "; }
    CString GetText() const override;
    bool IsValid(const CString& text) const override;
    bool Parse(const CString& text) override;
    bool IsChanged() const override { return m_value != m_reference; }

private:
    std::vector<BYTE> m_value;
    std::vector<BYTE> m_reference;
};
