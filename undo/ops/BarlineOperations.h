// Undoable changes of barlines and their jump symbols. A barline belongs to the bars on either side
// of it, not to a measure: these atoms resolve only the part by the common path and then find the
// barline by its id in the part (element level) and a jump symbol by its id in the barline (child
// level).
#pragma once

#include "undo/core/ValueSwapOperation.h"

#include <utility>

class CBarlineChunk;
class CJumpChunk;
class CPart;

// The part of the barline's bar before, else of its bar after, else the barline's own.
CPart* PartOfBarline(const CBarlineChunk* barline);
// The barline named at the element level of a resolved path, and the jump symbol at its child
// level; null when the part no longer holds them.
CBarlineChunk* FindPathBarline(const CScoreAtomOperation& atom);
CJumpChunk* FindPathJump(const CScoreAtomOperation& atom);

// A value atom on a barline (withJump false) or on one of its jump symbols: the target counts as
// found only when the part still holds the barline (and the barline the jump).
template <class Derived, class Value, bool withJump>
class CBarlineValueOperation : public CValueSwapOperation<Derived, Value> {
protected:
    using CValueSwapOperation<Derived, Value>::CValueSwapOperation;

    bool HasTarget() const override
    {
        if (!CScoreAtomOperation::HasTarget()) return false;
        return withJump ? FindPathJump(*this) != nullptr : FindPathBarline(*this) != nullptr;
    }
    CBarlineChunk* Barline() const { return FindPathBarline(*this); }
    CJumpChunk* Jump() const { return FindPathJump(*this); }
};

// The alternative-ending end flag; the part's bars are renumbered on every apply.
class COpBarlineAltRepeatEnd : public CBarlineValueOperation<COpBarlineAltRepeatEnd, bool, false> {
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool flag);

protected:
    void WriteValue(const bool& flag) override;
};

// The alternative-ending mask; the part's bars are renumbered on every apply.
class COpBarlineAltRepeatNum : public CBarlineValueOperation<COpBarlineAltRepeatNum, DWORD, false> {
public:
    COpBarlineAltRepeatNum(CBarlineChunk* barline, DWORD mask);

protected:
    void WriteValue(const DWORD& mask) override;
};

// One parameter of the barline (0 kind, 1 hidden, 2 layout break, 3 repeat count).
class COpBarlineParam : public CBarlineValueOperation<COpBarlineParam, int, false> {
public:
    COpBarlineParam(CBarlineChunk* barline, int param, int value);

    int GetParamIndex() const { return m_param; }

protected:
    void WriteValue(const int& value) override;

private:
    int m_param;
};

// Shows or hides a jump symbol.
class COpHideJumpSymbol : public CBarlineValueOperation<COpHideJumpSymbol, bool, true> {
public:
    COpHideJumpSymbol(CJumpChunk* jump, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

// The jump symbol's placement word and x offset. A later move of the same jump continues this one
// (its old pair is this one's new pair): a drag leaves one atom.
class COpJumpSymbolPos : public CBarlineValueOperation<COpJumpSymbolPos, std::pair<DWORD, int>, true> {
public:
    COpJumpSymbolPos(CJumpChunk* jump, DWORD placement, int xOffset);

protected:
    void WriteValue(const std::pair<DWORD, int>& value) override;
};

// Creates a jump symbol of a kind with a given id on a barline; undone by COpJumpSymbolDel.
class COpJumpSymbolIns : public CScoreAtomOperation {
public:
    COpJumpSymbolIns(CBarlineChunk* barline, DWORD jumpId, int kind);
    std::unique_ptr<COperation> CreateInverse() const override;

    DWORD GetJumpId() const { return GetPathId(SCORE_PATH_CHILD); }
    int GetKind() const { return m_kind; }

protected:
    bool Apply() override;

private:
    friend class COpJumpSymbolDel;
    COpJumpSymbolIns() = default;
    int m_kind = 0;
};

// Takes a jump symbol off its barline and deletes it; undone by COpJumpSymbolIns with its id and
// kind.
class COpJumpSymbolDel : public CScoreAtomOperation {
public:
    explicit COpJumpSymbolDel(CJumpChunk* jump);
    std::unique_ptr<COperation> CreateInverse() const override;

    int GetKind() const { return m_kind; }

protected:
    bool Apply() override;

private:
    friend class COpJumpSymbolIns;
    COpJumpSymbolDel() = default;
    int m_kind = 0;
};

// The unrecorded path of COpBarlineParam.
bool SetBarlineParam(CBarlineChunk* barline, int param, int value);
