// Tempo marks and tempo words: two measure symbols that set the playback tempo from their point in
// the bar onwards. The metronome mark ('temk') is a note value with dots and a number of those
// beats per minute; the tempo word ('temp') is one of nine Italian tempo words (or a text of the
// user's own) with a tempo in quarter notes per minute, 0 meaning the score's default tempo. Both
// answer ITempoChange, through which the MIDI side reads, edits and moves the tempo.
#pragma once

#include "score/elements/SimpleMeasureChunk.h"

constexpr DWORD TAG_TEMK = MakeTag("temk");
constexpr DWORD TAG_TEMP = MakeTag("temp");

class CMeasure;
class CMidiSystem;

class ITempoChange {
public:
    virtual ~ITempoChange() = default;

    // The tempo in quarter notes per minute.
    virtual int GetQuarterBpm() const = 0;
    // Edits the tempo so that it equals the given quarter tempo.
    virtual void ChangeQuarterBpm(COperationTransaction* transaction, int quarterBpm) = 0;
    // The start time inside the measure (the element's own GetTime).
    virtual int GetTime() const = 0;
    // Moves the element to the time inside the measure of the MIDI bar.
    virtual void MoveToTime(COperationTransaction* transaction, CMidiSystem* midiBar, int time) = 0;

    // The move both tempo elements (and the pedal marks) make when their MIDI event was moved:
    // to the position of the time in the element's measure, or the nearest one it accepts;
    // nothing without a measure or when the position stays.
    static void MoveChunkToTime(CMeasureChunk& chunk, COperationTransaction* transaction, CMidiSystem* midiBar, int time);
};

class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoChange {
public:
    static constexpr DWORD kPlacement = 0x8800c00;
    static constexpr UINT kToolId = 16528;
    // Files from this version on say whether the mark is displayed.
    static constexpr WORD kVersionDisplayed = 522;

    explicit CTempoMarkChunk(DWORD id);

    void GetTempoMark(int& noteValue, int& dots, int& bpm) const;
    int GetNoteValue() const { return m_noteValue; }
    int GetDots() const { return m_dots; }
    int GetBpm() const { return m_bpm; }
    bool IsDisplayed() const { return m_displayed; }
    // Stores the four values; the MIDI builder then rebuilds the partner tempo event.
    void SetTempoMark(int noteValue, int dots, int bpm, bool displayed);
    // One step "Tempo mark properties" (the displayed flag stays).
    void ChangeTempoMark(COperationTransaction* transaction, int noteValue, int dots, int bpm);

    // ITempoChange: bpm of the note value converted to quarters, and back for edits.
    int GetQuarterBpm() const override;
    void ChangeQuarterBpm(COperationTransaction* transaction, int quarterBpm) override;
    int GetTime() const override { return CMeasureChunk::GetTime(); }
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* midiBar, int time) override;

    // Step "Remove tempo mark": the values and the shown state are recorded first so that undo
    // restores them, then the symbol is deleted.
    bool Delete(COperationTransaction* transaction) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return kToolId; }
    // None while the mark is not displayed; else one item from half a unit before the x to 8 units
    // after it, and from the placement up 6 staff steps; the value is the x.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // The placed symbol's body, note value, dots, bpm, hidden and displayed.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    int m_noteValue = 4;
    int m_dots = 0;
    int m_bpm = 120;
    bool m_displayed = true;

    static constexpr int kItemUnits = 8;
    static constexpr int kItemHeight = 1536;
};

class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoChange {
public:
    static constexpr DWORD kPlacement = 0x8800c00;
    static constexpr int kFirstKind = 1;
    static constexpr int kATempo = 9;
    // Without a score (a detached word) the default tempo of a new score.
    static constexpr int kDefaultQuarterTempo = 120;

    // The kind is clamped to 1..9; bpm from the application's setting for the kind.
    CTempoSymbolChunk(DWORD id, int kind);

    // The default bpm of a kind from the application settings (0 for "a tempo").
    static int DefaultBpmOfKind(int kind);

    void SetText(const CString& text) override { m_text = text; }
    CString GetText() const override { return m_text; }
    bool HasText() const { return !m_text.IsEmpty(); }
    int GetBpm() const { return m_bpm; }
    // Stores the bpm; the MIDI builder then rebuilds the partner tempo event.
    void SetBpm(int bpm);
    // Step "Tempo properties" with a history, else the bpm is stored at once (true).
    bool ChangeTempo(COperationTransaction* transaction, int bpm);

    // ITempoChange: the bpm, or the score's default quarter tempo for 0.
    int GetQuarterBpm() const override;
    void ChangeQuarterBpm(COperationTransaction* transaction, int quarterBpm) override { ChangeTempo(transaction, quarterBpm); }
    int GetTime() const override { return CMeasureChunk::GetTime(); }
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* midiBar, int time) override;

    // Width of the kind's word, or of the custom text; kinds outside 1..9 keep theirs.
    void UpdateWidth() override;
    bool Delete(COperationTransaction* transaction) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override;
    // The symbol's body, bpm, custom text and hidden.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

protected:
    // The bpm and the custom text (cleared).
    void RecordOwnValues(COperationTransaction& transaction) override;
    void CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const override;

private:
    CString m_text;
    int m_bpm = 0;
};

// A new metronome mark with the id at the position of the measure; null when the measure takes no
// more elements or the insert is recorded for undo.
CTempoMarkChunk* InsertTempoMark(COperationTransaction* transaction, CMeasure* measure, int position, DWORD id);
