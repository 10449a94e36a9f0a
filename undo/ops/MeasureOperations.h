// Undoable changes of a measure (one staff's cell in one bar), found again by the ids of its part,
// bar, staff and itself: its settings, its creation and deletion, and the exchange of two cells.
#pragma once

#include "image/pages/RecogRect.h"
#include "undo/core/ScoreAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

#include <memory>

class CMeasure;
class CStaff;
class CSystem;

// The measure is hidden (visible = not hidden).
class COpHideMeasure : public CValueSwapOperation<COpHideMeasure, bool> {
public:
    COpHideMeasure(CMeasure* measure, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

class COpMeasureMakeRepeatLast : public CValueSwapOperation<COpMeasureMakeRepeatLast, bool> {
public:
    COpMeasureMakeRepeatLast(CMeasure* measure, bool flag);

protected:
    void WriteValue(const bool& flag) override;
};

// One layout parameter 0..6.
class COpMeasureParam : public CValueSwapOperation<COpMeasureParam, int> {
public:
    COpMeasureParam(CMeasure* measure, int n, int value);
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_n); }

protected:
    void WriteValue(const int& value) override;

private:
    int m_n;
};

// The region of a scanned page the measure was recognised from.
class COpMeasureRecogRect : public CValueSwapOperation<COpMeasureRecogRect, tagRecogRect> {
public:
    COpMeasureRecogRect(CMeasure* measure, const tagRecogRect& rect);

protected:
    void WriteValue(const tagRecogRect& rect) override;
};

// A new measure with the held id in the empty cell of the staff in the bar; false when the cell
// is taken.
class COpMeasureCreate : public CScoreAtomOperation {
public:
    COpMeasureCreate(CStaff* staff, CSystem* bar, DWORD measureId);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpMeasureDel;
    COpMeasureCreate() = default;
    DWORD m_measureId = 0;
};

// Takes the measure out of its cell and destroys it; what it held is restored by the atoms that
// the deleting edit records before this one.
class COpMeasureDel : public CScoreAtomOperation {
public:
    explicit COpMeasureDel(CMeasure* measure);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpMeasureCreate;
    COpMeasureDel() = default;
};

// Exchanges the cell of staff 1 in bar 1 with the cell of staff 2 in bar 2; undone by the same
// exchange.
class COpSwapMeasures : public CScoreAtomOperation {
public:
    COpSwapMeasures(CStaff* staff1, CSystem* bar1, CStaff* staff2, CSystem* bar2);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool Apply() override;

private:
    COpSwapMeasures() = default;
    CScorePath m_second;
};
