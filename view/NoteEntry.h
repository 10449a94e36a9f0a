// Note entry on the score model, without a window: what a click of a palette tool and a click in
// delete mode do to a measure. The editing controller turns the pointer into a measure, a staff
// position and a time (and the hot element); every insertion and deletion here is one undo step of
// the document's transaction. A note joins the chord of the same value that its voice holds at the
// time and replaces a rest of the voice there; an entry of another value there is refused, and
// the notes already in the bar never move.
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
    Refused,   // nothing changed; the caller beeps
    Ignored,   // not a note-entry tool: nothing changed, the caller goes on as usual
};

class CNoteEntry {
public:
    // The score's model is edited through the transaction, which must keep a history for undo.
    explicit CNoteEntry(COperationTransaction& transaction) : m_transaction(&transaction) {}

    // Mouse: insert mode applies the tool at the click, delete mode deletes the hot element.
    NoteEntryResult ApplyClick(const NoteEntryClick& click);

    // The model operations the click uses. Each is one undo step; null or false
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

    // The chord or rest a click entered last (null after a deletion).
    CDurationChunk* GetLastEntry() const { return m_last; }

    // Helpers the tests and the controller share.
    // Notated length of a kind with dots (score units; 172032 a whole note).
    static int LengthOf(int kind, int dots);
    // The kind a note or rest tool enters; 0 for another tool.
    static int KindOfTool(UINT tool);

private:
    // Deletes the entry of the voice at the time of the measure (no step of its own); with an
    // event left empty, the event.
    void ClearVoiceAt(CMeasure* measure, int time, int voice);
    void DeleteEntry(CDurationChunk* entry);
    COperationTransaction* m_transaction;
    CDurationChunk* m_last = nullptr;
};
