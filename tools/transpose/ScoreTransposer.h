// The transposition pass over a score: a list of measures rewritten for a new clef (sounding pitch
// kept, optionally moved by octaves), a new key (notes moved to it or kept at pitch) or a shift by
// semitones. Notes, rests, chord symbols, slur ends and ties move; stems and beams of single-voice
// measures turn; key signatures or clefs of the range are rewritten last. Everything goes through
// the transaction the caller opened, so one undo step restores the whole pass.
#pragma once

#include "platform/core/Types.h"
#include "tools/transpose/TransposeKeyContext.h"

#include <cstdint>
#include <vector>

class CBeamChunkData;
class CGuitarChordChunk;
class CMeasure;
class COperationTransaction;
class CProgressWorker;
class CScoreEditController;
class CScoreSelection;
class CStemChunk;
class CTieChunkData;
class IProgressSink;

class CScoreTransposer {
public:
    // The measure list is copied from the selection (in score order); the other values are the
    // sheet's settings. mode: TRANSPOSE_MODE_CLEF/KEY/PITCH; strategy: TRANSPOSE_KEEP_LINE_SPACE or
    // TRANSPOSE_LINK_ACCIDENTALS_TO_KEY; voice -1 for all voices, else 0..3; staff -1 for all.
    CScoreTransposer(CScoreEditController* controller, const CScoreSelection* selection, int partIndex, int firstBar,
                     int lastBar, int keyAtOpening, int keyChosen, int staff, int voice, bool adjustStems,
                     bool transposeSymbols, int mode, int strategy, int clefAtOpening, bool moveRests);
    ~CScoreTransposer();
    CScoreTransposer(const CScoreTransposer&) = delete;
    CScoreTransposer& operator=(const CScoreTransposer&) = delete;

    // The action: value and second value by mode (clef: new clef kind 1..9 and octaves -2..2; key:
    // key delta in fifths -14..14 and note movement 0 keep, 1 up, -1 down, 2 closest; pitch:
    // semitones -12..12). Until it is set Run does nothing.
    void SetAction(COperationTransaction* transaction, int value, int secondValue, bool askForNewChord);
    bool IsReady() const { return m_ready; }

    // The pass (on the progress worker's thread): 1 when it ran, 0 (cancel flag raised) when the
    // transposer had no action. The worker may be null (no progress reported).
    int32_t Run(CProgressWorker* worker);

    // Set by Run when a note could not be placed (its step left the table): the view then shows
    // the "Transposition failed" message.
    bool HasFailed() const { return m_failed; }

    // Steps of the pass, public for the view and the tests.
    void TransposeKeySignatures(CProgressWorker* worker);
    void TransposeClefs(CProgressWorker* worker);
    // Turns a stem whose direction no longer suits its mid position; a beam likewise by the mean
    // mid position of its stems weighted by their notes.
    void AdjustStem(CStemChunk* stem);
    void AdjustBeam(CBeamChunkData* beam);
    // Puts a tie's second note on its first note's position (without accidental when the notes lie
    // in different measures); false when a note or stem is missing.
    bool RepairTie(CTieChunkData* tie);

    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int GetMode() const { return m_mode; }
    int GetStrategy() const { return m_strategy; }
    int GetVoice() const { return m_voice; }
    int GetValue() const { return m_value; }
    int GetSecondValue() const { return m_secondValue; }

private:
    struct Pass;
    friend struct Pass;

    CScoreEditController* m_controller;
    std::vector<CMeasure*> m_measures;
    int m_partIndex;
    int m_firstBar;
    int m_lastBar;
    int m_keyAtOpening;
    int m_keyChosen;
    int m_staff;
    int m_voice;
    bool m_adjustStems;
    bool m_transposeSymbols;
    int m_mode;
    int m_strategy;
    int m_clefAtOpening;
    bool m_moveRests;

    COperationTransaction* m_transaction = nullptr;
    int m_value = 0;
    int m_secondValue = 0;
    bool m_askForNewChord = false;
    bool m_ready = false;
    bool m_failed = false;
};

// Runs the transposer's pass on a progress worker (the sink shows the progress; null: the worker's
// default) and answers its result. The caller opens the transaction "Transpose" before and ends it
// afterwards, and raises the document's busy flag around the call.
int32_t RunTransposition(CScoreTransposer* transposer, IProgressSink* sink = nullptr);
