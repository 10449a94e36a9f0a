// A small score of many kinds of symbols built through the model API and saved: a bracketed pair
// of staves over a braced pair, with chords, rests, accidentals, ledger lines, dots, clefs, key and
// time signatures, articulations, repeats, endings, a jump, tempo marks, dynamics, texts and lyrics, a title and a
// composer. The page drawing tests and the page benchmark load it as the program loads a file.
#pragma once

#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"
#include "undo/core/OperationTransaction.h"

#include <memory>
#include <vector>

namespace whole_score {

constexpr int kStaves = 4;
constexpr int kQuarter = 1 << 7;
constexpr int kEighth = 1 << 8;
constexpr int kHalf = 1 << 6;
constexpr int kSharp = 0x80;
constexpr int kFlat = 0x20;

// Flute and oboe in a bracket, the piano's two staves in a brace.
constexpr DWORD kGrouping[kStaves] = {
    CStaff::GROUP_BARLINE | CStaff::GROUP_BARLINE_START | CStaff::GROUP_BRACKET | CStaff::GROUP_BRACKET_START,
    CStaff::GROUP_BARLINE | CStaff::GROUP_BARLINE_END | CStaff::GROUP_BRACKET | CStaff::GROUP_BRACKET_END,
    CStaff::GROUP_BARLINE | CStaff::GROUP_BARLINE_START | CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_START,
    CStaff::GROUP_BARLINE | CStaff::GROUP_BARLINE_END | CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_END,
};
inline const char* const kNames[kStaves][2] = {{"Flute", "Fl."}, {"Oboe", "Ob."}, {"Piano", "Pno."}, {"", ""}};

template <class T> T* Place(CMeasure* m, std::unique_ptr<T> symbol, int position)
{
    T* raw = symbol.get();
    symbol->SetPosition(position);
    m->AddChunk(std::move(symbol));
    return raw;
}

// The empty grid, written as records and loaded, then saved and loaded again so that later
// objects take their ids from the document.
inline bool LoadEmptyGrid(CScore& score, CScoreModelDocumentData& document, int bars)
{
    using namespace part_records;
    auto staffId = [](int s) { return 10 + static_cast<DWORD>(s); };
    auto barId = [](int j) { return 100000 + static_cast<DWORD>(j); };
    auto barlineId = [](int j) { return 200000 + static_cast<DWORD>(j); };
    auto measureId = [](int j, int s) { return 1000000 + static_cast<DWORD>(j) * kStaves + static_cast<DWORD>(s); };
    CQsnWriteStream w;
    std::vector<DWORD> staffIds, barIds;
    for (int s = 0; s < kStaves; ++s) staffIds.push_back(staffId(s));
    for (int j = 0; j < bars; ++j) barIds.push_back(barId(j));
    WritePartRecord(w, 1, "Quartet", staffIds, barIds);
    for (int s = 0; s < kStaves; ++s) {
        StaffSpec staff{staffId(s), s};
        for (int j = 0; j < bars; ++j) staff.measures.push_back(measureId(j, s));
        staff.name = kNames[s][0];
        staff.abbreviation = kNames[s][1];
        staff.grouping = kGrouping[s];
        WriteStaffRecord(w, 1, staff);
    }
    WriteBarlineRecord(w, 1, {barlineId(0), 0, barId(0)});
    for (int j = 0; j < bars; ++j) {
        BarSpec bar{barId(j), barlineId(j), barlineId(j + 1)};
        for (int s = 0; s < kStaves; ++s) bar.measures.push_back(measureId(j, s));
        WriteBarRecord(w, 1, bar);
        for (int s = 0; s < kStaves; ++s) WriteMeasureRecord(w, {measureId(j, s), barId(j), staffId(s)});
        WriteBarlineRecord(w, 1, {barlineId(j + 1), barId(j), j + 1 < bars ? barId(j + 1) : 0});
    }
    RegisterGridCreators();
    auto part = LoadPart(w);
    if (!part) return false;
    CScoreModelDocumentData builtDocument;
    CScore built;
    built.SetDocument(&builtDocument);
    built.AddPart(std::move(part));
    return LoadScore(score, document, SaveScore(built));
}

inline CClefChunk* AddClef(CMeasure* m, CSystemManager* grid, int position, int kind)
{
    auto clef = std::make_unique<CClefChunk>(grid->NewObjectId());
    clef->SetKind(kind);
    return Place(m, std::move(clef), position);
}

// Per measure: a dotted note (sharp), a chord (flat, one head on a ledger line), a rest and two
// eighths; lyrics under the flute; dynamics every third bar; a tempo mark every fourth bar and a
// text every fifth on the flute.
inline void FillMeasure(CMeasure* m, CSystemManager* grid, int j, int s)
{
    const int step = (j * 3 + s) % 7;
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 61, 0.0, kQuarter, 0)) {
        note->SetPosition(0x88000 + step, true);
        note->SetAccidental(kSharp);
        note->GetStem()->SetDots(1);
        // Articulations: a staccato and a tenuto, above or below by bar, and an accent in every
        // third bar.
        tagStemArticulation marks;
        marks.SetDefaults();
        marks.bytes[0] = static_cast<signed char>(j % 2 ? 1 : -1);
        marks.bytes[4] = static_cast<signed char>(j % 2 ? 1 : -1);
        if (j % 3 == 0) marks.bytes[1] = -1;
        note->GetStem()->SetArticulation(marks);
        if (s == 0) note->GetVerticalEvent()->SetLyric(tagVeLyric(CString(j % 2 ? "la" : "sing"), ' ', 0), 0);
    }
    if (CNoteChunk* root = m->InsertNoteAt(nullptr, 63, 0.375, kEighth, 0)) {
        root->SetPosition(0x87FFC + step % 2, true);   // below the staff: ledger lines
        root->SetAccidental(kFlat);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88002 + step);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88004 + step);
    }
    m->InsertRestAt(nullptr, 0.5, kQuarter, 0);
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 67, 0.75, kEighth, 0)) note->SetPosition(0x8800A - step, true);
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 65, 0.875, kEighth, 0)) note->SetPosition(0x88005 - step, true);
    if (j % 3 == 0) Place(m, std::make_unique<CDynaSymbolChunk>(grid->NewObjectId(), 3 + (j / 3) % 8), 0);
    if (s == 0 && j % 4 == 0) {
        auto tempo = std::make_unique<CTempoMarkChunk>(grid->NewObjectId());
        tempo->SetTempoMark(4, j % 8 ? 0 : 1, 72 + j, true);
        Place(m, std::move(tempo), 0);
    }
    if (s == 0 && j % 5 == 1) {
        auto text = std::make_unique<CTextChunk>(grid->NewObjectId());
        tagTextLines block;
        block.lines = {CString("dolce")};
        text->SetTextBlock(block);
        Place(m, std::move(text), 0x4000);
    }
}

// An empty grid of the given bars on four staves, with treble clefs (a bass clef on the fourth
// staff) and a 4/4 time at its start; false when loading the grid failed.
inline bool LoadPlainGrid(CScore& score, CScoreModelDocumentData& document, int bars)
{
    if (!LoadEmptyGrid(score, document, bars)) return false;
    CSystemManager* g = score.GetPart(0)->GetGrid();
    for (int s = 0; s < g->GetStaffCount(); ++s) AddClef(g->GetSystem(0)->GetMeasure(s), g, 0, s == 3 ? CLEF_BASS : CLEF_TREBLE);
    for (int s = 0; s < g->GetStaffCount(); ++s) g->GetStaff(s)->PropagateClefs();
    g->GetSystem(0)->ChangeTimeSignature(4, 4);
    return true;
}

// Quarters on the staff positions given (0x80000 | position, voice 1), one a beat from the bar's
// start, with element ids counted up from id.
inline void AddQuarters(CMeasure& m, const std::vector<int>& steps, DWORD& id)
{
    int position = 0x800;
    for (int step : steps) {
        auto event = std::make_unique<CVerticalEventChunk>(id++);
        event->SetPosition(position);
        auto* added = static_cast<CVerticalEventChunk*>(m.AddChunk(std::move(event)));
        int slot = 0;
        auto* stem = static_cast<CStemChunk*>(added->AddDurationChunk(std::make_unique<CStemChunk>(id++, 4, 0), slot));
        stem->AddNote(std::make_unique<CNoteChunk>(id++, 0x80000 | step, 0));
        position += 0x2000;
    }
}

// The saved score of the given number of bars; empty when building it failed.
inline std::vector<BYTE> MakeFile(int bars)
{
    CScoreModelDocumentData document;
    CScore score;
    if (!LoadEmptyGrid(score, document, bars)) return {};
    score.SetTitle("Quartet in D");
    score.SetComposer("A. Composer");
    CPart* part = score.GetPart(0);
    part->SetParam(0, 1);
    part->SetParam(1, 1);
    CSystemManager* g = part->GetGrid();
    for (int s = 0; s < g->GetStaffCount(); ++s) AddClef(g->GetSystem(0)->GetMeasure(s), g, 0, s == 3 ? CLEF_BASS : CLEF_TREBLE);
    for (int j = 0; j < g->GetSystemCount(); ++j)
        for (int s = 0; s < g->GetStaffCount(); ++s) FillMeasure(g->GetSystem(j)->GetMeasure(s), g, j, s);
    if (bars > 6) AddClef(g->GetSystem(6)->GetMeasure(1), g, 0x4000, CLEF_ALTO);
    for (int s = 0; s < g->GetStaffCount(); ++s) g->GetStaff(s)->PropagateClefs();
    for (int s = 0; s < g->GetStaffCount(); ++s) {
        g->GetSystem(0)->GetMeasure(s)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
        if (bars > 8) g->GetSystem(8)->GetMeasure(s)->ChangeKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false);
    }
    g->GetSystem(0)->ChangeTimeSignature(4, 4);
    if (bars > 12) g->GetSystem(12)->ChangeTimeSignature(2, 2);
    // A repeat over bars 2..3 with first and second endings, and a jump at the end.
    if (bars > 5) {
        g->GetBarline(2)->SetParam(0, 4);
        g->GetBarline(3)->SetEndingMask(1);
        g->GetBarline(4)->SetParam(0, 5);
        g->GetBarline(4)->SetEndingMask(2);
        g->GetBarline(5)->SetEndingEnd(true);
    }
    g->GetBarline(bars)->AddJump(std::make_unique<CJumpChunk>(g->NewObjectId(), 3));
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

// Loads the saved score and lays it out as opening a file does: every bar arranged, then paginated.
inline bool LoadAndLayOut(CScore& score, CScoreModelDocumentData& document, const std::vector<BYTE>& bytes)
{
    if (!part_records::LoadScore(score, document, bytes) || score.GetPartCount() != 1) return false;
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    COperationTransaction direct(&document, nullptr, nullptr);
    for (int j = 0; j < grid->GetSystemCount(); ++j) grid->GetSystem(j)->ArrangeEvents(direct);
    score.Recalc(score.GetPart(0));
    return true;
}

}  // namespace whole_score
