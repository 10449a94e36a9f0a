// A small loaded score for the tests of recorded grid edits: one part of a few staves and bars
// with known ids, a document with an undo history, and the check that an edit undoes and redoes
// to the same file.
#pragma once

#include "score/model/Measure.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace grid_document {

using namespace part_records;

inline DWORD MeasureId(int j, int s) { return 1000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(s); }
inline DWORD StaffId(int s) { return 10 + static_cast<DWORD>(s); }

// Part 1 of `staves` staves (10 + s) and `bars` bars (100 + j, barlines 200 + j), measures
// 1000 + 10 j + s; staff 1 is named and grouped, measure (1, 1) has a wider staff space.
inline std::unique_ptr<CPart> LoadGrid(int staves, int bars)
{
    CQsnWriteStream w;
    std::vector<DWORD> staffIds;
    std::vector<DWORD> barIds;
    for (int s = 0; s < staves; ++s) staffIds.push_back(StaffId(s));
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int s = 0; s < staves; ++s) {
        StaffSpec staff{StaffId(s), s};
        for (int j = 0; j < bars; ++j) staff.measures.push_back(MeasureId(j, s));
        if (s == 1) {
            staff.name = "Viola";
            staff.abbreviation = "Vla";
            staff.grouping = 0x107;
            staff.instrumentTemplate = 3;
        }
        WriteStaffRecord(w, 1, staff);
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        BarSpec bar{id, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int s = 0; s < staves; ++s) bar.measures.push_back(MeasureId(j, s));
        WriteBarRecord(w, 1, bar);
        for (int s = 0; s < staves; ++s) {
            MeasureSpec m{MeasureId(j, s), id, StaffId(s)};
            if (j == 1 && s == 1) m.staffSpace = 700;
            WriteMeasureRecord(w, m);
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), id, j + 1 < bars ? id + 1 : 0});
    }
    return LoadPart(w);
}

struct Document {
    explicit Document(int staves = 3, int bars = 3)
    {
        RegisterGridCreators();
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        t = std::make_unique<COperationTransaction>(&doc, &history, doc.GetIdCounter());
        auto made = LoadGrid(staves, bars);
        part = made.get();
        if (made) score.AddPart(std::move(made));
    }
    CSystemManager& Grid() const { return *part->GetGrid(); }
    CStaff* Staff(int s) const { return Grid().GetStaff(s); }
    CSystem* Bar(int j) const { return Grid().GetSystem(j); }
    CMeasure* Cell(int j, int s) const { return Bar(j)->GetMeasure(s); }
    // One action holding what the edit records.
    void Act(const std::function<void(Document&)>& edit)
    {
        t->Begin(44164);
        edit(*this);
        t->End();
    }
    bool Add(std::unique_ptr<CAtomOperation> atom) { return t->Add(std::move(atom)); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    std::unique_ptr<COperationTransaction> t;
    CPart* part = nullptr;
};

using Edit = std::function<void(Document&)>;

struct Case {
    const char* name;
    Edit edit;
    Edit setup = nullptr;   // direct changes made before the file is first saved
};

// Every edit changes the file; undo gives the file from before, redo the file from after, and a
// second undo and redo the same again.
inline void ExpectUndoRedoRoundTrip(const Case& c)
{
    SCOPED_TRACE(c.name);
    Document d;
    ASSERT_NE(d.part, nullptr);
    if (c.setup) c.setup(d);
    const auto before = SaveScore(d.score);
    d.Act(c.edit);
    ASSERT_TRUE(d.history.CanUndo());
    const auto after = SaveScore(d.score);
    EXPECT_NE(after, before);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(SaveScore(d.score), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(SaveScore(d.score), after);
    }
}

} // namespace grid_document
