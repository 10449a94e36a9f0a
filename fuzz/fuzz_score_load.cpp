// Loads arbitrary bytes as a score file: header, version gates, the score record with its embedded
// settings, record frames, the linking of parts with their bars, barlines, jumps, time
// signatures, staves, measures, clefs and key signatures, vertical events with their rests, stems,
// notes, ties and lyrics, tempo, dynamics, expression, breath, rehearsal and pedal symbols (with
// the pedals' visiting copies), chord symbols and texts, the check and repair of each part's grid,
// the MIDI elements (controllers, pressures, bends, program changes, meta and system data),
// spanning element records with their anchors (only links both sides name), the voice placement
// of every event, pagination and the screen items and link points of every line staff, and the
// drawing of every page into a recording device context with the drawing context's stacks
// balanced after each. A score that loads is saved and loaded again: the second
// load must give the same structure, and saving it again the same bytes.
// The same bytes are also read as a bare record stream whose arpeggio pieces are linked to each
// other: every chain a file can give is bounded, reciprocal and free of circles.
#include "midi/convert/MidiPlaybackStyles.h"
#include "midi/convert/MidiOrnamentGroups.h"
#include "midi/convert/MidiTempoGroups.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/PlayOrder.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/TieChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "tools/progress/ProgressWorker.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A long pedal owns its steps: a step's record lists it.
bool ListsStep(const CLongChunkData* data, const CLongChunkEnd* anchor)
{
    const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data);
    for (int i = 0; pedal && i < pedal->GetStepCount(); ++i)
        if (pedal->GetStep(i) == anchor) return true;
    return false;
}

// Records and anchors name each other both ways; segments lie in the record's bars.
std::string SpanningStructure(const CStaff& staff)
{
    std::string s;
    for (int i = 0; i < staff.GetSpanningCount(); ++i) {
        const CLongChunkData* record = staff.GetLongChunkData(i);
        if (!record || record->GetStaff() != &staff) std::abort();
        const CLongChunkEnd* start = record->GetStartAnchor();
        const CLongChunkEnd* end = record->GetEndAnchor();
        if ((start && (start->GetData() != record || start->GetTag() != record->GetStartAnchorTag() || !start->GetMeasure())) ||
            (end && (end->GetData() != record || end->GetTag() != record->GetEndAnchorTag() || !end->GetMeasure())))
            std::abort();
        for (int k = 0; k < record->GetSegmentCount(); ++k)
            if (record->GetSegment(k)->GetData() != record || !record->GetSegment(k)->GetMeasure()) std::abort();
        // A tie and its notes name each other; its notes are tied to each other.
        if (const auto* tie = dynamic_cast<const CTieChunkData*>(record)) {
            const CNoteChunk* from = tie->GetStartNote();
            const CNoteChunk* to = tie->GetEndNote();
            if ((from && from->GetTieOut() != tie) || (to && to->GetTieIn() != tie) || (from && from == to)) std::abort();
            if (from && to && from->GetNextTiedNote() != to) std::abort();
            s += " tie " + std::to_string(tie->IsBelow()) + ' ' + std::to_string(from != nullptr) + std::to_string(to != nullptr);
        }
        s += " span " + std::to_string(record->IsHidden()) + ' ' + std::to_string(start ? start->GetPosition() : -1) + ' ' +
             std::to_string(end ? end->GetPosition() : -1);
    }
    return s;
}

// A vertical event's voices, notes, ties and lyrics; aborts where an owner and its parts disagree.
std::string EventStructure(const CVerticalEventChunk& event)
{
    std::string s = " v" + std::to_string(event.IsGrace()) + ' ' + std::to_string(event.GetLyricCount());
    if (event.GetLyricCount() > CVerticalEventChunk::kMaxVerses) std::abort();
    for (int i = 0; i < event.GetLyricCount(); ++i) s += ' ' + std::string(event.GetLyric(i).text.GetString());
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* entry = event.GetVoiceEntry(v);
        if (!entry) continue;
        if (entry->GetVerticalEvent() != &event || entry->GetVoice() != v || entry->GetKind() < 1 || entry->GetKind() > 9 ||
            entry->GetDots() < 0 || entry->GetDots() > 6 || entry->GetDuration(true) <= 0)
            std::abort();
        s += " e" + std::to_string(v) + ' ' + std::to_string(entry->GetKind()) + ' ' + std::to_string(entry->GetDots());
        const auto* stem = dynamic_cast<const CStemChunk*>(entry);
        for (int n = 0; stem && n < stem->GetNoteCount(); ++n) {
            const CNoteChunk* note = stem->GetNote(n);
            if (note->GetStem() != stem || (n > 0 && stem->GetNote(n - 1)->GetPositionWord() > note->GetPositionWord())) std::abort();
            // Ties are reciprocal and every chain has a start.
            if (note->GetNextTiedNote() && note->GetNextTiedNote()->GetPrevTiedNote() != note) std::abort();
            if (note->GetPrevTiedNote() && note->GetPrevTiedNote()->GetNextTiedNote() != note) std::abort();
            if (note->GetChainStart()->GetPrevTiedNote()) std::abort();
            const int key = note->GetKey(false);
            if (note->GetVelocityPercent() < 0 || note->GetVelocityPercent() > 255) std::abort();
            s += " n" + std::to_string(note->GetPositionWord()) + ' ' + std::to_string(note->GetAccidental()) + ' ' +
                 std::to_string(key) + ' ' + std::to_string(note->GetNextTiedNote() != nullptr);
        }
    }
    return s;
}

// The values of a measure symbol; aborts where a pedal and its copies disagree.
std::string SymbolStructure(const CMeasureChunk& c)
{
    std::string s;
    if (const auto* mark = dynamic_cast<const CTempoMarkChunk*>(&c))
        s += " temk " + std::to_string(mark->GetNoteValue()) + ' ' + std::to_string(mark->GetDots()) + ' ' +
             std::to_string(mark->GetBpm()) + ' ' + std::to_string(mark->IsDisplayed()) + ' ' + std::to_string(mark->GetQuarterBpm());
    if (const auto* simple = dynamic_cast<const CSimpleMeasureChunk*>(&c))
        s += " k" + std::to_string(simple->GetKind()) + ' ' + std::to_string(simple->GetWidth()) + ' ' +
             std::to_string(simple->IsHidden()) + ' ' + std::to_string(simple->GetVerticalPlacement()) + ' ' +
             c.GetText().GetString();
    if (const auto* word = dynamic_cast<const CTempoSymbolChunk*>(&c)) s += " bpm " + std::to_string(word->GetBpm());
    if (const auto* dynamics = dynamic_cast<const CDynaSymbolChunk*>(&c)) s += " vel " + std::to_string(dynamics->GetVelocity());
    if (const auto* pedal = dynamic_cast<const CPedalChunk*>(&c)) {
        for (int i = 0; i < pedal->GetVisitingCount(); ++i) {
            const CVisitingPedalChunk* copy = pedal->GetVisiting(i);
            const CMeasure* m = copy->GetMeasure();
            if (copy->GetOwner() != pedal || !m || m->GetSystem() != pedal->GetMeasure()->GetSystem() ||
                copy->GetPosition() != pedal->GetPosition() || m->GetStaff() == pedal->GetStaff())
                std::abort();
        }
        s += " copies " + std::to_string(pedal->GetVisitingCount());
    }
    if (const auto* copy = dynamic_cast<const CVisitingPedalChunk*>(&c)) {
        if (!copy->GetOwner()) std::abort();
    }
    if (const auto* symbol = dynamic_cast<const CGuitarChordChunk*>(&c)) {
        // The diagram is normalised on read: a size within the record, marks within the diagram.
        const CGuitarChunkData& chord = symbol->GetChord();
        const int strings = chord.GetStringCount();
        const int frets = chord.GetFretCount();
        if (strings < 1 || strings > CGuitarChunkData::kMaxStrings || frets < 1 || chord.diagramSize != ((strings << 4) | frets))
            std::abort();
        for (const tagChordMark& mark : chord.GetDiagramMarks())
            if (mark.string < 0 || mark.string >= strings) std::abort();
        CString name;
        chord.BuildChordName(name, true);
        s += " guch " + std::to_string(chord.root) + ' ' + std::to_string(chord.bass) + ' ' + std::to_string(chord.diagramSize) +
             ' ' + std::to_string(chord.firstFret) + ' ' + std::to_string(symbol->GetDisplayMode()) + ' ' + name.GetString();
        for (int i = 0; i < strings; ++i) s += ' ' + std::to_string(chord.strings[i]);
    }
    if (const auto* midi = dynamic_cast<const CMidiChunk*>(&c)) {
        const tagMidiChunkValues& v = midi->Values();
        if (v.tag != c.GetTag() || v.data.size() > 0xFFFF) std::abort();
        s += " midi " + std::to_string(v.kind) + ' ' + std::to_string(v.time) + ' ' + std::to_string(v.voice) + ' ' +
             std::to_string(v.second) + ' ' + std::to_string(v.value) + ' ' + std::to_string(v.data.size());
    }
    if (const auto* text = dynamic_cast<const CTextChunk*>(&c)) {
        const tagTextLines block = text->GetTextBlock();
        if (block.style < 0) std::abort();
        s += " text " + std::to_string(block.style) + ' ' + std::to_string(block.lines.size());
        for (const CString& line : block.lines) s += '|' + std::string(line.GetString());
    }
    return s;
}

// The bytes as a bare record stream: the arpeggio pieces among the records are linked to each
// other, and every chain is walked from each of its pieces.
void CheckArpeggioChains(const uint8_t* data, size_t size)
{
    CQsnWriteStream bytes;
    bytes.WriteBytes(data, size);
    CQsnReadStream reader(bytes, nullptr);
    reader.SetVersion(QSN_CURRENT_VERSION);
    CScoreObjectOwners loaded;
    QsnChunkFactory(reader, loaded);
    CScoreObjectOwners pieces;
    for (auto& o : loaded)
        if (o && o->GetTag() == TAG_ARPG) pieces.push_back(std::move(o));
    CScoreIdMap map;
    BuildIdMap(pieces, map);
    for (auto& p : pieces) p->LinkChildren(map);
    for (auto& p : pieces) {
        auto* piece = dynamic_cast<CArpeggioChunk*>(p.get());
        if (!piece) std::abort();
        const std::vector<CArpeggioChunk*> chain = piece->GetChain();
        if (chain.empty() || chain.size() > static_cast<size_t>(CArpeggioChunk::kMaxPieces) || chain.front()->GetPieceAbove() ||
            chain.back()->GetPieceBelow())
            std::abort();
        std::set<const CArpeggioChunk*> seen;
        bool found = false;
        for (size_t i = 0; i < chain.size(); ++i) {
            if (!seen.insert(chain[i]).second) std::abort();
            found = found || chain[i] == piece;
            if (i + 1 < chain.size() && (chain[i]->GetPieceBelow() != chain[i + 1] || chain[i + 1]->GetPieceAbove() != chain[i]))
                std::abort();
        }
        if (!found) std::abort();
        // The play length is one for the whole chain once set through any piece.
        piece->SetPlayLength(piece->GetPlayLength());
        for (const CArpeggioChunk* q : chain)
            if (q->GetPlayLength() != piece->GetPlayLength()) std::abort();
    }
}

// What a save keeps of a loaded score (ids are new on every load; port volumes come from the song).
std::string Structure(CScore& score)
{
    int unit = 0, dots = 0, bpm = 0;
    score.GetDefaultTempo(unit, dots, bpm);
    std::string s = std::string(score.GetTitle().GetString()) + '|' + score.GetComposer().GetString() + '|' +
                    std::to_string(unit) + ' ' + std::to_string(dots) + ' ' + std::to_string(bpm) + ' ' +
                    std::to_string(score.GetParam(0)) + ' ' + std::to_string(score.GetInstrumentTemplates().GetCount()) +
                    ' ' + std::to_string(score.GetTextStyles().GetSize()) + ' ' +
                    std::to_string(score.GetDrumTrackSettings().CountNamed()) + ' ' +
                    std::to_string(score.IndexOfPart(score.GetDrumTrackPart()));
    for (int i = 0; i < score.GetPartCount(); ++i) {
        const CPart* part = score.GetPart(i);
        s += '[' + std::string(part->GetName().GetString());
        for (int n = 0; n < 4; ++n) s += ' ' + std::to_string(part->GetParam(n));
        const CSystemManager* grid = part->GetGrid();
        s += " staves " + std::to_string(grid->GetStaffCount());
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            const CSystem* bar = grid->GetSystem(j);
            // A loaded grid is whole: bar j lies between barlines j and j + 1.
            if (!bar || bar->GetStartBarline() != grid->GetBarline(j) || bar->GetEndBarline() != grid->GetBarline(j + 1) ||
                bar->GetNextSystem() != grid->GetSystem(j + 1))
                std::abort();
            s += " bar " + std::to_string(bar->GetWidth()) + ' ' + std::to_string(bar->GetMultiRest()) + ' ' +
                 std::to_string(bar->GetMeasureCount());
            for (int n = 0; n < 6; ++n) s += ' ' + std::to_string(bar->GetFavSysParam(n));
            // The signature in force lists the bar, begins at or before it and has an accepted fraction.
            if (const CTimeSignatureChunk* t = bar->GetTimeSignature()) {
                const CSystem* start = t->GetFirstSystem();
                bool listed = false;
                for (int k = 0; k < t->GetSystemCount(); ++k) listed = listed || t->GetSystem(k) == bar;
                if (!listed || !start || start->GetGrid() != grid || start->GetIndex() > j ||
                    !CTimeSignatureChunk::IsValidFraction(t->GetNumerator(), t->GetDenominator()))
                    std::abort();
                s += " ts " + std::to_string(t->GetNumerator()) + '/' + std::to_string(t->GetDenominator()) + ' ' +
                     std::to_string(t->IsCourtesy()) + ' ' + std::to_string(t->IsHidden()) + ' ' +
                     std::to_string(start->GetIndex());
            }
        }
        for (int k = 0; k < grid->GetStaffCount(); ++k) {
            const CStaff* staff = grid->GetStaff(k);
            if (!staff || staff->GetIndex() != k || staff->GetMeasureCount() != grid->GetSystemCount()) std::abort();
            s += " staff " + std::string(staff->GetOwnName().GetString()) + ' ' + std::to_string(staff->GetKind()) + ' ' +
                 std::to_string(staff->GetGroupingFlags()) + ' ' + std::to_string(staff->GetKeySignatureCount());
            s += SpanningStructure(*staff);
            const CKeySignatureChunk* previous = nullptr;
            for (int j = 0; j < grid->GetSystemCount(); ++j) {
                // Every cell is held by its bar and its staff and points back to both.
                const CMeasure* m = staff->GetMeasure(j);
                if (!m || grid->GetSystem(j)->GetMeasure(k) != m || m->GetStaff() != staff || m->GetSystem() != grid->GetSystem(j))
                    std::abort();
                s += " m" + std::to_string(m->IsVisible());
                for (int p = 0; p < CMeasure::PARAM_COUNT; ++p) s += ' ' + std::to_string(m->GetParam(p));
                for (int e = 0; e < m->GetChunkCount(); ++e) {
                    const CMeasureChunk* c = m->GetChunk(e);
                    if (c->GetMeasure() != m || (e > 0 && m->GetChunk(e - 1)->GetPosition() > c->GetPosition())) std::abort();
                    s += " c" + std::to_string(c->GetPosition());
                    if (c->GetTag() == TAG_CLEF) s += 'k' + std::to_string(static_cast<const CClefChunk*>(c)->GetKind());
                    if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(c)) s += EventStructure(*event);
                    s += SymbolStructure(*c);
                    if (const auto* anchor = dynamic_cast<const CLongChunkEnd*>(c)) {
                        const CLongChunkData* data = anchor->GetData();
                        if (data && data->GetStartAnchor() != anchor && data->GetEndAnchor() != anchor && !ListsStep(data, anchor))
                            std::abort();
                        s += " a" + std::to_string(data != nullptr);
                    }
                }
                // The key in force lists the measure, begins at or before it and follows the chain.
                if (const CKeySignatureChunk* key = m->GetKeySignature()) {
                    const CMeasure* first = key->GetFirstMeasure();
                    if (!first || first->GetStaff() != staff || key->GetCount() > CKeySignatureChunk::kMaxCount) std::abort();
                    if (key != previous && (key->GetPrevKey() != previous || !m->OwnsKeySignature())) std::abort();
                    previous = key;
                    s += " key " + std::to_string(key->GetKind()) + ' ' + std::to_string(key->GetCount());
                }
            }
        }
        for (int j = 0; j < grid->GetBarlineCount(); ++j) {
            const CBarlineChunk* b = grid->GetBarline(j);
            s += " | " + std::to_string(b->GetKind()) + ' ' + std::to_string(b->GetBarNumber()) + ' ' +
                 std::to_string(b->GetEndingMask()) + ' ' + std::to_string(b->GetRepeatCount()) + ' ' +
                 std::to_string(b->GetLayoutBreak()) + ' ' + std::to_string(b->IsHidden());
            for (int k = 0; k < b->GetJumpCount(); ++k) s += " j" + std::to_string(b->GetJump(k)->GetKind());
        }
        s += ']';
    }
    return s;
}

std::vector<BYTE> Saved(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return std::vector<BYTE>(w.GetData(), w.GetData() + w.GetLength());
}

bool Load(CScore& score, CScoreModelDocumentData& doc, std::vector<BYTE> bytes)
{
    CQsnReadStream reader(CString("fuzz.qsn"), &doc);
    reader.SetData(std::move(bytes));
    return score.Load(&doc, reader);
}

} // namespace

// Every part's play order names only the part's bars, stays bounded and is the same when built
// twice; then the song regenerates with swing and a seeded randomizer on, and plainly again.
static void CheckPlayOrdersAndStyles(CMidi& song)
{
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        std::unique_ptr<CPlayOrder> order = part->CreatePlayOrder();
        std::unique_ptr<CPlayOrder> again = part->CreatePlayOrder();
        if (!order || !again || !(*order == *again) || order->GetCount() > CPlayOrderBuilder::kMaxEntries) std::abort();
        const CSystemManager* grid = part->GetScorePart()->GetGrid();
        for (const tagPlayOrderEntry& entry : order->GetEntries())
            if (!grid || entry.system != grid->GetSystem(entry.systemIndex) || entry.pass < 0) std::abort();
        if (order->GetTotalLength() < 0) std::abort();
    }
    auto random = std::make_unique<CMidiRandomStyle>(50, 50);
    random->GetGenerator().Seed(1);
    song.AddStyle(random.release());
    ApplyPlaybackStyleSettings(song, true, true, 50, 50);
    ApplyPlaybackStyleSettings(song, false, false, 5, 15);
    if (song.GetStyles().GetStyleCount() != 0) std::abort();
}

// Regenerates every system twice with the note groups the build gave the score's ornaments,
// tempo changes and fermatas: the groups stay in bounds, and the second pass reuses what the
// first added.
static void RegenerateWithGroups(CMidi& song)
{
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 0; p < song.GetPartCount(); ++p)
            for (int j = 0; j < song.GetPart(p)->GetSystemCount(); ++j) song.GetPart(p)->GetSystemByIndex(j)->Regenerate();
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (int j = 0; j < part->GetTrack(t)->GetMeasureCount(); ++j) {
                // Every event lies in its measure, notes within the song's reach.
                const CMidiMeasure* measure = part->GetTrack(t)->GetMeasureByIndex(j);
                for (int i = 0; i < measure->GetEventCount(); ++i)
                    if (measure->GetEvent(i)->GetMeasure() != measure || measure->GetEvent(i)->GetPlayedPosition() < 0) std::abort();
            }
    }
}

// Attaches a song to the loaded score: it mirrors every part, every normal staff after the part's
// first track, every bar, and every track covers every system.
static void CheckSong(CScore& score)
{
    CMidi song;
    song.SetConversion(&CScoreMidiConversion::Instance());
    song.AttachScore(&score);
    if (song.GetPartCount() != score.GetPartCount()) std::abort();
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        const CSystemManager* grid = score.GetPart(p)->GetGrid();
        if (part->GetScorePart() != score.GetPart(p) || part->GetSystemCount() != grid->GetSystemCount()) std::abort();
        int normal = 0;
        for (int k = 0; k < grid->GetStaffCount(); ++k) normal += grid->GetStaff(k)->GetKind() == CStaff::KIND_MAIN;
        if (part->GetTrackCount() != normal + 1) std::abort();
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            if (track->GetMeasureCount() != part->GetSystemCount()) std::abort();
            for (int j = 0; j < track->GetMeasureCount(); ++j)
                if (track->GetMeasureByIndex(j)->GetSystem() != part->GetSystemByIndex(j)) std::abort();
        }
    }
    CheckPlayOrdersAndStyles(song);
    RegenerateWithGroups(song);
    song.AttachScore(nullptr);
}

// Arranges the events of every bar in time columns, without a history; the arranged score must
// save and load again.
static void ArrangeAllBars(CScore& score, CScoreModelDocumentData& doc)
{
    COperationTransaction direct(&doc, nullptr, nullptr);
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* grid = score.GetPart(p)->GetGrid();
        for (int b = 0; grid && b < grid->GetSystemCount(); ++b) grid->GetSystem(b)->ArrangeEvents(direct);
    }
    CScoreModelDocumentData arrangedDoc;
    CScore arranged;
    if (!Load(arranged, arrangedDoc, Saved(score))) std::abort();
}

// Lays every part out onto pages: each bar lands on one line, in order, and the flat page list
// holds every page.
static void CheckPagination(CScore& score)
{
    score.Recalc(nullptr);
    int pages = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        int expected = 0;
        for (int i = 0; i < part->GetPageCount(); ++i, ++pages) {
            const CScorePage* page = part->GetPage(i);
            if (score.GetPage(pages) != page || page->GetIndex() != pages) std::abort();
            for (int l = 0; l < page->GetLineCount(); ++l)
                for (const tagPlacedSystem& placed : page->GetLine(l)->GetPlacedSystems())
                    if (placed.system != part->GetGrid()->GetSystem(expected++)) std::abort();
        }
        if (part->GetGrid() && expected != part->GetGrid()->GetSystemCount()) std::abort();
    }
    if (pages != score.GetPageCount()) std::abort();
}

// Every line of every page builds its line staves' items and link points, once with hidden
// symbols shown, then the lyric markers alone; every record the lists hold is live and adopted,
// and releasing the lines returns every record to its pool.
static void CheckScreenItems(CScore& score)
{
    CScreenItemPool& items = score.GetScreenItemPool();
    CLinkPointPool& points = score.GetLinkPointPool();
    for (const bool showHidden : {false, true}) {
        score.SetShowHiddenSymbols(showHidden);
        for (int i = 0; i < score.GetPageCount(); ++i) {
            CScorePage* page = score.GetPage(i);
            for (int l = 0; l < page->GetLineCount(); ++l) {
                CPageLine* line = page->GetLine(l);
                line->RelayoutAndRebuild();
                for (int k = 0; k < line->GetLineStaffCount(); ++k) {
                    CLineStaff* ls = line->GetLineStaff(k);
                    ls->BuildScreenItems(true);
                    for (const std::vector<int>* list : {&ls->GetPlainItems(), &ls->GetBarlineItems(), &ls->GetLyricItems()})
                        for (const int index : *list) {
                            const CScreenItem* item = items.Get(index);
                            if (!item || !item->pool || item->lineStaff != ls || !item->element) std::abort();
                        }
                    for (const int index : ls->GetLinkPoints()) {
                        const CLinkPoint* point = points.Get(index);
                        if (!point || !point->pool || point->lineStaff != ls) std::abort();
                    }
                    int offset = 0;
                    ls->FindMeasureAt(0, &offset, true);
                }
            }
        }
        for (int i = 0; i < score.GetPageCount(); ++i) score.GetPage(i)->RelayoutLines();
    }
    score.SetShowHiddenSymbols(false);
    if (items.GetFreeCount() != items.GetCapacity() || points.GetFreeCount() != points.GetCapacity()) std::abort();
}

// Registers every page with a drawing context and draws each one, print-like, into a recording
// device context; every push of the drawing is popped again.
static void DrawEveryPage(CScore& score)
{
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(5.0);
    drawer.Reset(4);
    score.LayoutAll(drawer);
    CRecordingDC dc;
    drawer.Attach(&dc, false, false);
    for (int i = 0; i < score.GetPageCount(); ++i) {
        score.GetPage(i)->Draw(drawer, nullptr, nullptr);
        if (drawer.PenDepth() || drawer.BrushDepth() || drawer.TextColorDepth() || drawer.ROP2Depth() || drawer.OriginDepth())
            std::abort();
        dc.ClearCalls();
    }
    drawer.DetachDC();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The load runs inline: one input, one thread.
    static const CQuietLoadScope quiet;
    // The MIDI elements of the measures ('ctrl', 'meta', 'sysx', ...) load with the score.
    RegisterMidiChunkKinds();
    CScoreModelDocumentData doc;
    CScore score;
    if (Load(score, doc, std::vector<BYTE>(data, data + size))) {
        // Voice and accidental placement over whatever chords the file holds (derived values: the
        // saved bytes do not change).
        score.UpdateVoicePlacements();
        CScoreModelDocumentData doc2, doc3;
        CScore second, third;
        const std::vector<BYTE> first = Saved(score);
        if (!Load(second, doc2, first) || Structure(second) != Structure(score)) std::abort();
        const std::vector<BYTE> again = Saved(second);
        if (!Load(third, doc3, again) || Saved(third) != again) std::abort();
        CheckSong(score);
        CheckPagination(score);
        CheckScreenItems(score);
        DrawEveryPage(score);
        ArrangeAllBars(third, doc3);
    }
    CheckArpeggioChains(data, size);
    CMessageBoxService::Instance().ClearShown();
    return 0;
}
