// The channel events with the data that ordering, selection and the song tree read: notes and
// their note-off end events, controller changes and program changes.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"

class CMidiNote : public CMidiEvent {
public:
    explicit CMidiNote(LONG id, int key = 60, int velocity = 64) : CMidiEvent(id, MIDI_NOTE_ON), m_key(Clamp7(key)), m_velocity(velocity) {}
    bool HasDuration() const override { return true; }
    bool CountsAsNote() const override { return true; }
    int GetKey() const { return m_key; }
    // Clamped to 0..127.
    void SetKey(int key) { m_key = Clamp7(key); }
    int GetVelocity() const { return m_velocity; }

    static int Clamp7(int value) { return value < 0 ? 0 : (value > 127 ? 127 : value); }

private:
    int m_key;
    int m_velocity;
};

// The note-off that ends a note.
class CMidiDurationEndEvent : public CMidiEvent {
public:
    explicit CMidiDurationEndEvent(LONG id) : CMidiEvent(id, MIDI_NOTE_OFF) {}
};

class CMidiControlEvent : public CMidiEvent {
public:
    CMidiControlEvent(LONG id, int controller = 0, int value = 0) : CMidiEvent(id, MIDI_CONTROL_CHANGE), m_controller(controller), m_value(value) {}
    int GetKind() const override { return m_controller; }
    int GetController() const { return m_controller; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

private:
    int m_controller;
    int m_value;
};

class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(LONG id, int program = 0) : CMidiEvent(id, MIDI_PROGRAM_CHANGE), m_program(program) {}
    int GetProgram() const { return m_program; }
    void SetProgram(int program) { m_program = program; }

private:
    int m_program;
};
