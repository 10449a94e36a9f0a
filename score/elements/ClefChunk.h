// Clefs (tag 'clef'): a positioned element of one measure that fixes how staff positions map to
// pitches from its position on, until the next clef of the staff. A clef at position 0 stands at
// the measure start; any other is a clef change inside the measure. The clef keeps back-lists of
// the measures that start and end under it so that they forget it when it goes. A tablature clef
// carries the open-string pitches of its strings.
#pragma once

#include "score/elements/MeasureChunk.h"

#include <vector>

constexpr DWORD TAG_CLEF = MakeTag("clef");

// Clef kinds.
enum : int {
    CLEF_TREBLE = 1,
    CLEF_BASS = 2,
    CLEF_MEZZOSOPRANO = 3,
    CLEF_ALTO = 4,
    CLEF_TENOR = 5,
    CLEF_TREBLE_8VA = 6,
    CLEF_TREBLE_8VB = 7,
    CLEF_BASS_8VA = 8,
    CLEF_BASS_8VB = 9,
    CLEF_PERCUSSION = 10,
    CLEF_TABLATURE = 11,
};

class CClefChunk : public CMeasureChunk {
public:
    static constexpr WORD kVersionStringPitches = 585;
    // Diatonic number of middle C (7 steps per octave, C = 0).
    static constexpr int kMiddleC = 35;
    static constexpr int kMaxStrings = 255;

    explicit CClefChunk(DWORD id);
    // Every measure and vertical event that points to the clef forgets it.
    ~CClefChunk() override;

    int GetKind() const { return m_kind; }
    // The kind is stored in one byte: it is clamped to 0..255.
    void SetKind(int kind);
    // Without an undo history the kind is set at once; with one COpClefChg records it.
    void ChangeClef(COperationTransaction* transaction, int kind);

    // The tables of the kinds: palette tool, glyph, drawn staff position and the staff position
    // of middle C (0 for percussion and tablature). Unknown kinds answer like the treble clef,
    // except middle C, which they lack.
    static UINT ToolIdOfKind(int kind);
    static int GlyphOfKind(int kind);
    static int DrawPositionOfKind(int kind);
    static int MiddleCOfKind(int kind);

    int PositionToDiatonic(int position) const;
    int DiatonicToPosition(int diatonic, int octave) const;

    // Tablature tuning: the clef's own pitch of a string when it has one, else the default tuning.
    int GetTabStringPitch(int string) const;
    // Grows the tuning to string + 1 entries (new ones 0); pitches are stored in one byte (0..255)
    // and at most 255 strings.
    void SetTabStringPitch(int string, int pitch);
    void ChangeTabStringPitch(COperationTransaction* transaction, int string, int pitch);
    int GetTabStringCount() const { return static_cast<int>(m_stringPitches.size()); }
    // Drops the pitches past the first count ones (a longer list only).
    void TrimTabStrings(int count);
    // 52 57 62 67 71 76 for strings 0..5, an octave lower unless the staff has 6 lines; 0 past six.
    static int GetDefaultTabStringPitch(int lineCount, int string);

    // The measures whose start (ending = false) or end clef this is, in ascending bar order.
    void AddMeasureRef(CMeasure* measure, bool ending);
    void RemoveMeasureRef(const CMeasure* measure, bool ending);
    const std::vector<CMeasure*>& GetMeasureRefs(bool ending) const { return ending ? m_ending : m_starting; }

    static int GetWidth(int unit, bool small) { return small ? unit * 7 / 4 : unit * 7 / 2; }
    // A clef may not come nearer to the vertical events and clefs around it than the measure's
    // minimum position gap and a quarter; when it would, the answer is false with the nearest
    // position allowed.
    bool CanPlaceAt(int position, int& proposal) const override;

    // A clef that is not at position 0 is never moved to 0 or before: it stops at 1.
    void ChangePosition(COperationTransaction* transaction, int position) override;
    // Without an undo history the clef is detached from its measure and destroyed, and its staff
    // relinks its clefs; with one the step "Delete clef" records its kind, visibility, tuning and
    // the deletion, so that undo restores it. True when the clef went.
    bool Delete(COperationTransaction* transaction) override;
    // The back-lists are forgotten (without telling the measures): the clef pass rebuilds them.
    bool AttachToMeasure(CMeasure* measure) override;

    // A clef is always copied with its measure.
    void MarkSelected() override { m_marked = 1; }
    // Flag 1 (the clef in force at a measure start): one full-size item at the x offset, keeping
    // the flags. Otherwise a small item at the clef's own x, none with flag 2 (a line start) when
    // it stands at position 0, where the start clef stands for it.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // One point (kind 1, layer 2) at the item's x on the middle of the staff (0x800400); none
    // when the item's line staff carries CLineStaff::kNoClefLinkPoints.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override { return ToolIdOfKind(m_kind); }
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    std::vector<CMeasure*> m_starting;
    std::vector<CMeasure*> m_ending;
    int m_kind = CLEF_TREBLE;
    std::vector<int> m_stringPitches;
};

// A new default clef with the id at the position of the measure (recorded with a history);
// answers it (null when the measure could not take it).
CClefChunk* InsertClefChunk(COperationTransaction* transaction, CMeasure* measure, int position, DWORD id);
