// The value columns of the channel events in the event list and their edits.
#include "midi/model/Midi.h"

#include "midi/model/events/EventColumnText.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "library/data/InstrumentNames.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

using midi_events::Decimal;
using midi_events::Numeric;

namespace {

// Applies a numeric column edit as one action with the label.
template <class Change>
bool ApplyNumeric(COperationTransaction& transaction, const CMidiParam& param, UINT label, Change change)
{
    // A parameter that holds no number is refused here, before Begin, so a false return leaves no
    // action behind. Once the action is open the result is true, even when the change finds the
    // value already in place.
    const CMidiNumericParam* numeric = Numeric(param);
    if (!numeric) return false;
    transaction.Begin(label);
    change(numeric->GetValue());
    transaction.End();
    return true;
}

}  // namespace

// Notes --------------------------------------------------------------------------------------------

CString CMidiNote::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_VELOCITY) : CMidiEvent::GetColumnHeader(column);
}

// The mode picks between played and notated values. It is handed to the duration parameter as its
// time mode, and for velocity 1 selects the notated value while other modes show the played one.
// The pitch text does not depend on it.
CString CMidiNote::GetColumnText(int column, int mode) const
{
    // The parameter classes take a pointer they could edit through. Here they only format text, so
    // the cast lets a const note use the same formatting as the editor.
    auto* self = const_cast<CMidiNote*>(this);
    switch (column) {
    case MIDI_COLUMN_DURATION: {
        CMidiDurationParam duration(self);
        duration.SetTimeMode(mode);
        // Reload runs after SetTimeMode and before GetText, so that the text follows the requested
        // mode and not the one the parameter was built with.
        duration.Reload();
        return duration.GetText();
    }
    case MIDI_COLUMN_PITCH: return FormatPitchName(m_key);
    case MIDI_COLUMN_VALUE: {
        const CMidiNumericBoundParam velocity(column, self, mode == 1 ? m_notatedVelocity : m_velocity, 0, 127, MIDI_SETTING_VELOCITY_ABSOLUTE);
        return velocity.GetText();
    }
    default: return CMidiEvent::GetColumnText(column, mode);
    }
}

std::unique_ptr<CMidiParam> CMidiNote::CreateParam(int column)
{
    switch (column) {
    case MIDI_COLUMN_DURATION: return std::make_unique<CMidiDurationParam>(this);
    case MIDI_COLUMN_PITCH: return std::make_unique<CMidiPitchParam>(this, m_key);
    case MIDI_COLUMN_VALUE: return std::make_unique<CMidiNumericBoundParam>(column, this, m_notatedVelocity, 0, 127, MIDI_SETTING_VELOCITY_ABSOLUTE);
    default: return CMidiEvent::CreateParam(column);
    }
}

// Each case handles one column and turns the number into a call on the note. ApplyNumeric opens
// the labelled action around that call, so what ChangeLength or ChangeNote adds to the transaction
// belongs to one undo step.
bool CMidiNote::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    switch (param.GetColumn()) {
    case MIDI_COLUMN_DURATION:
        // A detached note takes no length, and the edit is done.
        if (!Numeric(param)) return false;
        // Leaving before ApplyNumeric keeps an empty duration action out of the history. The
        // numeric check stands first, so a parameter without a number is still refused on a
        // detached note.
        if (!GetMeasure()) return true;
        return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_NOTE_DURATION, [&](int value) { ChangeLength(transaction, value); });
    case MIDI_COLUMN_PITCH:
        // ChangeNote takes key and velocity together, so a pitch edit passes the current velocity
        // along and a velocity edit passes the current key. Otherwise editing one column would
        // overwrite the other.
        return ApplyNumeric(transaction, param, IDS_UNDO_EDIT_NOTE_MIDI_PITCH, [&](int value) { ChangeNote(transaction, value, m_velocity); });
    case MIDI_COLUMN_VALUE:
        return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_NOTE_VELOCITY, [&](int value) { ChangeNote(transaction, m_key, value); });
    default: return CMidiEvent::ApplyParam(transaction, param);
    }
}

// Channel and key pressure -------------------------------------------------------------------------

CString CMidiChannelPressure::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_PRESSURE) : CMidiEvent::GetColumnHeader(column);
}

CString CMidiChannelPressure::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? Decimal(m_pressure) : CMidiEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiChannelPressure::CreateParam(int column)
{
    // The bounds are those of a MIDI data byte, which has seven bits. ChangePressure does no
    // clamping of its own, so the limit has to be set on the parameter.
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiNumericBoundParam>(column, this, m_pressure, 0, 127);
    return CMidiEvent::CreateParam(column);
}

bool CMidiChannelPressure::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiEvent::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_CHANNEL_PRESSURE, [&](int value) { ChangePressure(transaction, value); });
}

// Key pressure adds only the pitch column to channel pressure. Its other columns go through the
// CMidiChannelPressure methods, which in turn pass on what they do not know to CMidiEvent.
CString CMidiKeyPressure::GetColumnHeader(int column) const { return CMidiChannelPressure::GetColumnHeader(column); }

CString CMidiKeyPressure::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_PITCH ? FormatPitchName(m_key) : CMidiChannelPressure::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiKeyPressure::CreateParam(int column)
{
    if (column == MIDI_COLUMN_PITCH) return std::make_unique<CMidiPitchParam>(this, m_key);
    return CMidiChannelPressure::CreateParam(column);
}

bool CMidiKeyPressure::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_PITCH) return CMidiChannelPressure::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_KEY_PRESSURE, [&](int value) { ChangeKey(transaction, value); });
}

// Control change -----------------------------------------------------------------------------------

CString CMidiControlEvent::GetColumnHeader(int column) const
{
    // A 14-bit controller spreads its value over two columns, the coarse seven bits in the value
    // column and the fine seven in the next. Other controllers use the value column alone and
    // leave the next one to the base class. The text, parameter and apply methods must keep this
    // same split.
    if (column == MIDI_COLUMN_VALUE) return LoadStringText(Is14Bit() ? IDS_MIDI_COLUMN_MSB : IDS_MIDI_COLUMN_CONTROL_VALUE);
    if (column == MIDI_COLUMN_VALUE + 1 && Is14Bit()) return LoadStringText(IDS_MIDI_COLUMN_LSB);
    return CMidiEvent::GetColumnHeader(column);
}

CString CMidiControlEvent::GetColumnText(int column, int mode) const
{
    if (column == MIDI_COLUMN_STATUS) return GetControllerName(m_controller);
    // For a 14-bit value of 1000 this column shows 7 and the next shows 104, because 7 * 128 + 104
    // = 1000.
    if (column == MIDI_COLUMN_VALUE) return Decimal(Is14Bit() ? GetMsb() : m_value & 0x7F);
    if (column == MIDI_COLUMN_VALUE + 1 && Is14Bit()) return Decimal(m_value & 0x7F);
    return CMidiEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiControlEvent::CreateParam(int column)
{
    // Each half gets its own range of 0 to 127, so neither editor can carry over into the other
    // half. ApplyParam puts the halves together again.
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiNumericBoundParam>(column, this, Is14Bit() ? GetMsb() : m_value & 0x7F, 0, 127);
    if (column == MIDI_COLUMN_VALUE + 1 && Is14Bit()) return std::make_unique<CMidiNumericBoundParam>(column, this, m_value & 0x7F, 0, 127);
    return CMidiEvent::CreateParam(column);
}

bool CMidiControlEvent::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    const int column = param.GetColumn();
    if (column == MIDI_COLUMN_VALUE) {
        return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_CONTROLLER_VALUE, [&](int value) {
            // The new coarse part is shifted above the fine part that is kept. With 1000 stored,
            // entering 8 gives 1024 + 104 = 1128. A 7-bit controller takes the entered number as
            // it is.
            ChangeValue(transaction, m_controller, Is14Bit() ? ((value << 7) & 0x3FFF) | (m_value & 0x7F) : value);
        });
    }
    if (column == MIDI_COLUMN_VALUE + 1 && Is14Bit()) {
        return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_CONTROLLER_VALUE,
                            [&](int value) { ChangeValue(transaction, m_controller, (m_value & 0x3F80) | (value & 0x7F)); });
    }
    return CMidiEvent::ApplyParam(transaction, param);
}

// Pitch bend ---------------------------------------------------------------------------------------

CString CMidiPitchBend::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_PITCH_BEND) : CMidiEvent::GetColumnHeader(column);
}

CString CMidiPitchBend::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? Decimal(m_value) : CMidiEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiPitchBend::CreateParam(int column)
{
    // The bend is edited as a signed number with 0 at rest. The range has 16384 steps, which fill
    // the 14 bits of the message once GetShortMessage adds 8192.
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiNumericBoundParam>(column, this, m_value, -8192, 8191);
    return CMidiEvent::CreateParam(column);
}

bool CMidiPitchBend::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiEvent::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_PITCH_BEND, [&](int value) { ChangeValue(transaction, value); });
}

// Program change -----------------------------------------------------------------------------------

CString CMidiProgramChange::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_INSTRUMENT) : CMidiEvent::GetColumnHeader(column);
}

CString CMidiProgramChange::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? GetDescription() : CMidiEvent::GetColumnText(column, mode);
}

CString CMidiProgramChange::GetDescription() const
{
    // A percussion instrument plays drum kits, which the program names do not describe.
    const CMidiInstrument* instrument = GetInstrument();
    // The text is empty when there is no instrument, or when the instrument is in no list, since
    // the list supplies the instrument set that the name is looked up in.
    if (!instrument || instrument->IsPercussion() || !instrument->GetList()) return CString();
    return GetInstrumentName(GetProgram(), instrument->GetList()->GetInstrumentSet());
}

std::unique_ptr<CMidiParam> CMidiProgramChange::CreateParam(int column)
{
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiInstrumentParam>(this);
    // The channel and time of a linked change of a score's song follow its instrument.
    const CMidi* song = GetMidi();
    // A null result means the column offers no parameter to edit. An unlinked change, or a linked
    // one in a song without a score, still gets the base class parameter for both columns.
    if ((column == MIDI_COLUMN_CHANNEL || column == MIDI_COLUMN_TIME) && m_linked && song && song->GetScore()) return nullptr;
    return CMidiEvent::CreateParam(column);
}

bool CMidiProgramChange::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiEvent::ApplyParam(transaction, param);
    // ChangeProgram decides where the number goes: to the instrument for a linked change, to the
    // score element if one made the event, or else to the event itself.
    return ApplyNumeric(transaction, param, IDS_UNDO_CHANGE_INSTRUMENT, [&](int value) { ChangeProgram(transaction, value); });
}
