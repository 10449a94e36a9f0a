// Barlines and jump symbols. A barline (tag 'brln') stands between two bars of a part: neighbouring
// bars share it, so a part of n bars has n + 1 barlines, all owned by the part's grid. It carries
// the kind, the repeat count, the alternative-ending mask and end, the layout break, the bar number
// shown there and its jump symbols (tag 'repe'), which it owns. The kind and jump codes are read by
// the play-order builder, so their values are fixed.
#pragma once

#include "score/elements/Chunk.h"

#include <memory>
#include <vector>

class CPart;
class CSystem;
class CBarlineChunk;
class COperationTransaction;

constexpr DWORD TAG_BRLN = MakeTag("brln");
constexpr DWORD TAG_REPE = MakeTag("repe");

// Barline kinds.
enum : int {
    BARLINE_SINGLE = 1,
    BARLINE_DOUBLE = 2,
    BARLINE_ENDING = 3,
    BARLINE_LEFT_REPEAT = 4,
    BARLINE_RIGHT_REPEAT = 5,
    BARLINE_DOUBLE_REPEAT = 6,
    BARLINE_LEFT_REPEAT_DOUBLE_END = 7,   // a left repeat that ends a page line as a double barline
    BARLINE_LEFT_REPEAT_ENDING_END = 8,   // a left repeat that ends a page line as an ending barline
};

// Jump kinds.
enum : int {
    JUMP_DC_AL_CODA = 1,
    JUMP_DS_AL_CODA = 2,
    JUMP_DC_AL_FINE = 3,
    JUMP_DC_AL_SEGNO = 4,
    JUMP_FINE = 5,
    JUMP_SEGNO = 6,
    JUMP_DS_AL_FINE = 7,
    JUMP_CODA = 8,
    JUMP_TO_CODA = 9,
    JUMP_REPEAT_LAST_MEASURE = 10,
    JUMP_DA_CAPO = 11,
    JUMP_DAL_SEGNO = 12,
};

// What the play-order builder does with a jump kind.
enum class JumpRole {
    None,         // repeat last measure: nothing to unfold
    Target,       // Segno, Coda: a bar starting here is jumped to, a bar ending here ends a replay
    EndMark,      // Fine: ends the al-Fine replays
    Instruction,  // D.C., D.S. and their al-... forms: replay and go on
    ToCoda,       // taken only after an al-Coda instruction was played
};

// Where a jump symbol is shown on a page line.
enum class JumpGroup { Sign, Text, Both };

class CJumpChunk : public CChunk {
public:
    static constexpr DWORD kDefaultPlacement = 0x8800e00;

    CJumpChunk(DWORD id, int kind = 0) : CChunk(TAG_REPE, id) { SetKind(kind); }

    int GetKind() const { return m_kind; }
    // The kind is stored in one byte: values outside 0..255 are clamped.
    void SetKind(int kind);
    DWORD GetPlacement() const { return m_placement; }
    void SetPlacement(DWORD placement) { m_placement = placement; }
    int GetXOffset() const { return m_xOffset; }
    void SetXOffset(int offset) { m_xOffset = offset; }
    CBarlineChunk* GetBarline() const { return m_barline; }
    void SetBarline(CBarlineChunk* barline) { m_barline = barline; }
    // The barline id of the record, used only until links are resolved.
    DWORD GetBarlineId() const;

    // Recorded edits: with a history each adds its undo operation, without one the value is set
    // directly. ChangeHidden opens the step "Change chunk visibility".
    void ChangeHidden(COperationTransaction* transaction, bool hidden);
    void ChangePlacement(COperationTransaction* transaction, DWORD placement, int xOffset);
    // A copy of this jump (kind and hidden flag, default placement) with a new id on the barline,
    // in the step "Insert jump symbol". The new jump; null when nothing was inserted.
    CJumpChunk* CopyToBarline(CBarlineChunk* target, COperationTransaction* transaction);
    // Step "Delete jump symbol": with a history the placement and a shown state are recorded
    // first, so undo gives the re-created jump its values back, then the deletion. Without one the
    // jump leaves its barline and is destroyed (nothing may use it after a true answer).
    bool Delete(COperationTransaction* transaction) override;

    static JumpRole RoleOfKind(int kind);
    static JumpGroup GroupOfKind(int kind);
    static UINT ToolIdOfKind(int kind);

    // The symbol's item at the barline's x plus the x offset (value x), unless the placement skips
    // its group: text kinds at a line start, signs (Segno, Coda) at a line end.
    void BuildItem(CScreenItemPool* pool, int x, std::vector<DWORD>& list, int unit, bool atLineStart, bool atLineEnd);
    // One point (kind 0, layer 3) at the item's x on the jump's placement; the item gets flag 0x2.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override { return ToolIdOfKind(m_kind); }
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    void InitLinks() override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;

private:
    CBarlineChunk* m_barline = nullptr;
    int m_kind = 0;
    DWORD m_placement = kDefaultPlacement;
    int m_xOffset = 0;
};

class CBarlineChunk : public CChunk {
public:
    static constexpr int kDefaultRepeatCount = 2;
    static constexpr int kMinRepeatCount = 2;
    static constexpr int kMaxRepeatCount = 8;

    // Parameters of GetParam / SetParam.
    enum Param { PARAM_KIND = 0, PARAM_HIDDEN = 1, PARAM_LAYOUT_BREAK = 2, PARAM_REPEAT_COUNT = 3 };

    explicit CBarlineChunk(DWORD id, CPart* part = nullptr, int kind = BARLINE_SINGLE);
    ~CBarlineChunk() override;

    CSystem* GetBarBefore() const { return m_barBefore; }
    CSystem* GetBarAfter() const { return m_barAfter; }
    void SetBarBefore(CSystem* bar) { m_barBefore = bar; }
    void SetBarAfter(CSystem* bar) { m_barAfter = bar; }
    CPart* GetPart() const { return m_part; }
    void SetPart(CPart* part) { m_part = part; }
    int GetBarNumber() const { return m_barNumber; }
    void SetBarNumber(int number) { m_barNumber = number; }

    int GetKind() const { return m_kind; }
    DWORD GetEndingMask() const { return m_endingMask; }
    bool IsEndingEnd() const { return m_endingEnd; }
    int GetRepeatCount() const { return m_repeatCount; }
    int GetLayoutBreak() const { return m_layoutBreak; }

    // n: 0 kind, 1 hidden, 2 layout break (0..2), 3 repeat count (2..8); values outside a range
    // are clamped, so what the record keeps is what reloads. Other n: 0, nothing set.
    int GetParam(int n) const;
    void SetParam(int n, int value);
    // Set the alternative-ending mask or end, then derive the kind from them.
    void SetEndingMask(DWORD mask);
    void SetEndingEnd(bool flag);
    void UpdateKindFromEnding();
    // Store the mask or the end flag only (the undo operations: the kind is recorded apart).
    void StoreEndingMask(DWORD mask) { m_endingMask = mask; }
    void StoreEndingEnd(bool flag) { m_endingEnd = flag; }
    // The repeat count as a record byte holds it (0..255), without the dialog's range.
    void StoreRepeatCount(int count) { m_repeatCount = count < 0 ? 0 : count > 255 ? 255 : count; }

    // Recorded edits: with a history each adds its undo operation to the caller's action (false
    // when it was refused), without one the value is set directly. The ending changes then derive
    // the kind, recorded the same way.
    bool ChangeParam(COperationTransaction* transaction, int n, int value);
    void ChangeEndingMask(COperationTransaction* transaction, DWORD mask);
    void ChangeEndingEnd(COperationTransaction* transaction, bool flag);
    void UpdateKindFromEnding(COperationTransaction* transaction);

    // Makes this the bar's start barline (asStart) or end barline, and the bar this barline's bar
    // after or before.
    void AttachBar(CSystem* bar, bool asStart);
    // Forgets the bar on whichever side holds it, and clears the bar's side.
    void DetachBar(CSystem* bar);

    // A drag of the barline by dx: with bars on both sides, dx is held so that both keep a width of
    // at least 1. Mode 4 resizes the bar before and the bar after, mode 3 the bar after only;
    // other modes resize nothing here. Returns the dx applied.
    int ClampDragDelta(int dx) const;
    int ResizeBarsByDrag(int mode, int dx);

    // Jumps: owned, in insertion order.
    CJumpChunk* AddJump(std::unique_ptr<CJumpChunk> jump);
    std::unique_ptr<CJumpChunk> RemoveJump(CJumpChunk* jump);
    CJumpChunk* FindJumpById(DWORD id) const;
    bool HasJump(int kind) const;
    int GetJumpCount() const { return static_cast<int>(m_jumps.size()); }
    CJumpChunk* GetJump(int i) const;
    void UnhighlightWithJumps();
    // Each jump's item (hidden jumps only while hidden symbols are shown).
    void BuildJumpItems(CScreenItemPool* pool, int x, std::vector<DWORD>& list, int unit, bool atLineStart, bool atLineEnd,
                        bool showHidden);
    // None for a line-start placement (item flag 0x4) or the second repeat placement (0x40);
    // otherwise one point (layer 2, kind 2 at a line end, else 4) at the item's x on the middle
    // line; the item gets flag 0x2.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // The ids of the record, used only until links are resolved.
    DWORD GetBarBeforeId() const;
    DWORD GetBarAfterId() const;

    // extra != 0: drawn on every line staff, with the jumps' items on the item's line staff.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    void InitLinks() override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void WriteChildren(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void CollectObjects(CScoreObjectList& list) override;

private:
    CSystem* m_barBefore = nullptr;
    CSystem* m_barAfter = nullptr;
    CPart* m_part = nullptr;
    int m_barNumber = 0;
    int m_kind = BARLINE_SINGLE;
    DWORD m_endingMask = 0;
    int m_repeatCount = kDefaultRepeatCount;
    bool m_endingEnd = false;
    int m_layoutBreak = 0;
    std::vector<std::unique_ptr<CJumpChunk>> m_jumps;
};
