// Note entry on the score model, without a window: what a click of a palette tool, a click in
// delete mode and the note-entry keys do to a measure. The editing controller turns the pointer
// into a measure, a staff position and a time (and the hot element) and forwards the keys; every
// insertion and deletion here is one undo step of the document's transaction.
//
// Keys (while note entry is on): A-G enter that note with the current value, in the octave nearest
// the previous note (the staff's middle line for the first), with the key signature's accidental;
// Shift+A-G adds the nearest such pitch above to the chord just entered; 0 enters a rest; 1-8 choose
// the value whole .. 1/128 and 9 the breve; "." toggles the dot; Up/Down move the chord just
// entered an octave; Ctrl+1/2/3 make it natural, flat, sharp; Left/Right move the caret by one
// event across bars; Backspace deletes the entry before the caret. An entry at the caret replaces
// what its voice holds there. A value longer than what is left of the bar is refused (beep): a
// note never straddles a barline unasked. Past the last bar nothing is entered (beep).
#pragma once

#include "platform/core/Types.h"

class CChunk;
class CClefChunk;
class CDurationChunk;
class CMeasure;
class CNoteChunk;
class COperationTransaction;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

// Palette tool ids that note entry knows.
namespace note_tools {
constexpr UINT kFirstNote = 16400;   // breve; 16401 whole .. 16408 1/128
constexpr UINT kLastNote = 16408;
constexpr UINT kCluster = 16409;
constexpr UINT kTie = 16414;
constexpr UINT kSharp = 16416;
constexpr UINT kDoubleSharp = 16417;
constexpr UINT kFlat = 16418;
constexpr UINT kDoubleFlat = 16419;
constexpr UINT kNatural = 16420;
constexpr UINT kParenthesis = 16421;
constexpr UINT kFirstRest = 16422;   // breve rest; 16423 whole .. 16430 1/128
constexpr UINT kLastRest = 16430;
constexpr UINT kDot = 16432;
constexpr UINT kDoubleDot = 16433;
constexpr UINT kFirstClef = 16447;   // treble .. 16451 tenor
constexpr UINT kLastClef = 16451;
constexpr UINT kPercussionClef = 16553;
constexpr UINT kFirstTime = 16474;   // the palette's fractions .. 16481
constexpr UINT kLastTime = 16481;
constexpr UINT kCustomTime = 16497;
constexpr UINT kFirstKey = 16482;    // C major; 16483..16489 one to seven sharps; 16490..16496 flats
constexpr UINT kLastKey = 16496;
}  // namespace note_tools

// The editor's mode bits that note entry reads.
constexpr DWORD NOTE_ENTRY_STEM_DOWN = 0x02;   // the pointer stands above the middle line
constexpr DWORD NOTE_ENTRY_INSERT = 0x10;
constexpr DWORD NOTE_ENTRY_DELETE = 0x40;

// Keys as the controller hands them on (virtual-key codes).
namespace note_keys {
constexpr UINT kBack = 0x08;
constexpr UINT kLeft = 0x25;
constexpr UINT kUp = 0x26;
constexpr UINT kRight = 0x27;
constexpr UINT kDown = 0x28;
constexpr UINT kPeriod = 0xBE;
}  // namespace note_keys

// Where a click applies a tool: the measure, the staff position under the pointer (its step part:
// 32768 is the bottom line of a five-line staff, one unit per line or space), the time in the bar
// (score units) and the element under the pointer, if any.
struct NoteEntryClick {
    CMeasure* measure = nullptr;
    int staffPosition = 0;
    int time = 0;
    CChunk* hot = nullptr;
    UINT tool = 0;
    UINT dotTool = 0;        // 16432, 16433 or 0
    DWORD modeFlags = NOTE_ENTRY_INSERT;
    int voice = 0;           // 0..3
    int timeNumerator = 4;   // the custom time signature tool's values
    int timeDenominator = 4;
};

enum class NoteEntryResult {
    Done,      // the model changed: one undo step
    Handled,   // a key that changed only the entry state (value, dot, caret)
    Refused,   // nothing changed; the caller beeps
    Ignored,   // not a note-entry tool or key: nothing changed, the caller goes on as usual
};

class CNoteEntry {
public:
    // The score's model is edited through the transaction, which must keep a history for undo.
    explicit CNoteEntry(COperationTransaction& transaction) : m_transaction(&transaction) {}

    // Mouse: insert mode applies the tool at the click, delete mode deletes the hot element.
    NoteEntryResult ApplyClick(const NoteEntryClick& click);

    // The model operations the click and the keys use. Each is one undo step; null or false
    // when nothing changed.
    // A note of the kind (1 breve .. 9 1/128) and dots at the staff position and time, its pitch
    // from the clef, key and accidentals in force there; it joins a chord of the same value of the
    // voice there and replaces a rest of the voice; stemDown points a new chord's stem down.
    CNoteChunk* InsertNote(CMeasure* measure, int staffPosition, int time, int kind, int dots, int voice, bool stemDown);
    // A note added to a chord at the staff position.
    CNoteChunk* AddToChord(CStemChunk* chord, int staffPosition);
    // A rest of the kind and dots at the time; what the voice holds there is replaced.
    CRestChunk* InsertRest(CMeasure* measure, int time, int kind, int dots, int voice);
    // An accidental code on a note, or on every note of a chord (step "Insert accidental").
    bool SetAccidental(CChunk* target, int code);
    // The dots of a note's chord, a chord or a rest (step "Change number of dots").
    bool SetDots(CChunk* target, int dots);
    // Ties a note, or every note of a chord that can, to the same pitch that follows.
    bool InsertTie(CChunk* target);
    CClefChunk* InsertClef(CMeasure* measure, int position, UINT tool);
    bool InsertKeySignature(CMeasure* measure, UINT tool);
    bool InsertTimeSignature(CMeasure* measure, UINT tool, int numerator, int denominator);
    // The element's own delete; a note that is the last of its chord takes the chord with it,
    // and an event left empty goes too.
    bool DeleteElement(CChunk* element);

    // Keys. The caret is a time in a measure of the staff being entered.
    void SetCaret(CMeasure* measure, int time);
    CMeasure* GetCaretMeasure() const { return m_caretMeasure; }
    int GetCaretTime() const { return m_caretTime; }
    // The duration kind keys enter (1..9) and the dot.
    void SetValue(int kind) { m_kind = kind; }
    int GetValue() const { return m_kind; }
    void SetDotted(bool dotted) { m_dotted = dotted; }
    bool IsDotted() const { return m_dotted; }
    int GetVoice() const { return m_voice; }
    void SetVoice(int voice) { m_voice = voice; }
    // The chord or rest entered last (null after a deletion).
    CDurationChunk* GetLastEntry() const { return m_last; }
    // Forgets the last entry (after an undo or another edit it may be out of the score).
    void ForgetLastEntry() { m_last = nullptr; }
    // One key: the virtual-key code (letters and digits as their characters) and the modifiers.
    NoteEntryResult OnKey(UINT key, bool shift, bool ctrl);

    NoteEntryResult EnterLetter(int letter, bool addToChord);   // letter 0..6: C .. B
    NoteEntryResult EnterRest();
    NoteEntryResult MoveChordOctave(int octaves);
    NoteEntryResult SetChordAccidental(int code);
    NoteEntryResult MoveCaret(int direction);
    NoteEntryResult DeleteBeforeCaret();

    // Helpers the tests and the controller share.
    // Notated length of a kind with dots (score units; 172032 a whole note).
    static int LengthOf(int kind, int dots);
    // The kind a note or rest tool enters; 0 for another tool.
    static int KindOfTool(UINT tool);

private:
    // Where an entry of the length goes at the caret: the measure and time, moving to the next bar
    // at a bar's end; null when past the last bar or the value does not fit.
    CMeasure* CaretPlace(int length, int& time) const;
    // Deletes the entry of the voice at the time of the measure (no step of its own); with an
    // event left empty, the event.
    void ClearVoiceAt(CMeasure* measure, int time, int voice);
    void DeleteEntry(CDurationChunk* entry);
    void AdvanceCaretPast(CDurationChunk* entry);
    // Staff position of a diatonic step (35 middle C) under the clef in force at the time.
    static int PositionOfStep(const CMeasure& measure, int time, int step);
    static int StepOfPosition(const CMeasure& measure, int time, int position);
    COperationTransaction* m_transaction;
    CMeasure* m_caretMeasure = nullptr;
    int m_caretTime = 0;
    int m_kind = 4;
    bool m_dotted = false;
    int m_voice = 0;
    int m_previousStep = -1;   // diatonic step of the last note entered by key; -1: none yet
    CDurationChunk* m_last = nullptr;
};
