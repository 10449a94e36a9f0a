/*
 * Carries out palette clicks on the score model. ApplyClick chooses by mode and tool id, and the
 * operation it calls checks its arguments, opens a step on the shared transaction, changes the
 * chunks and closes the step; a note or rest that can't be made cancels it. Notes are placed by
 * staff position, so several operations have the measure work out its pitches again afterwards.
 * m_last follows the entries that clicks make and is cleared when that entry is deleted.
 */
#include "view/NoteEntry.h"

#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <cmath>
#include <span>
#include <vector>

namespace {

// Bit 19 of a position word, set after the mask 0xFFD0FFFF has cleared bits 16 to 19 and bit 21:
// staff position 32768 becomes 0x88000.
constexpr int kOwnStaff = 0x80000;

// Duration bits of a kind and dots, as CMeasure::DurationOfBits reads them.
int DurationBits(int kind, int dots)
{
    // A breve (kind 1) is bit 10 and each shorter kind one bit lower, so a quarter (kind 4) is
    // 128. A dot adds the next lower bit: 192 with one dot, 224 with two. Dots that would fall
    // below bit 0 are dropped.
    const int bit = 11 - CDurationChunk::ClampKind(kind);
    int bits = 1 << bit;
    for (int d = 1; d <= dots && bit - d >= 0; ++d) bits |= 1 << (bit - d);
    return bits;
}

// A fraction of the bar whose ceiling times the bar length is the time again.
double FractionOf(const CMeasure& measure, int time)
{
    const int length = measure.GetBarDuration();
    if (length <= 0) return 0.0;
    // Division may round up, so that length times fraction lands just above the time and its
    // ceiling one unit late. The loop steps the fraction down by the smallest amount until the
    // ceiling is no more than the time.
    double fraction = static_cast<double>(time) / length;
    while (fraction > 0.0 && std::ceil(length * fraction) > time) fraction = std::nextafter(fraction, 0.0);
    return fraction;
}

// The non-grace vertical events of the measure in list order.
std::vector<CVerticalEventChunk*> EventsOf(const CMeasure& measure)
{
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* c = measure.FindFirstChunk(TAG_VERT); c; c = measure.FindNextChunk(c, TAG_VERT)) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(c);
        if (event && !event->IsGrace()) events.push_back(event);
    }
    return events;
}

CVerticalEventChunk* EventAt(const CMeasure& measure, int time)
{
    // Only an exact start time matches, and grace events are already left out, so one at the same
    // time can't be answered instead.
    for (CVerticalEventChunk* event : EventsOf(measure))
        if (event->GetStartTime() == time) return event;
    return nullptr;
}

CStemChunk* ChordOf(CChunk* element)
{
    if (auto* note = dynamic_cast<CNoteChunk*>(element)) return note->GetStem();
    return dynamic_cast<CStemChunk*>(element);
}

std::vector<CNoteChunk*> NotesOf(const CStemChunk& chord)
{
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < chord.GetNoteCount(); ++i)
        if (CNoteChunk* note = chord.GetNote(i)) notes.push_back(note);
    return notes;
}

// The notes a tool on the element acts on: the note itself, or every note of a chord.
std::vector<CNoteChunk*> TargetNotes(CChunk* element)
{
    if (auto* note = dynamic_cast<CNoteChunk*>(element)) return {note};
    if (auto* chord = dynamic_cast<CStemChunk*>(element)) return NotesOf(*chord);
    return {};
}

CMeasure* MeasureOf(CChunk* element)
{
    if (auto* entry = dynamic_cast<CDurationChunk*>(element)) return entry->GetMeasure();
    if (auto* note = dynamic_cast<CNoteChunk*>(element)) return note->GetStem() ? note->GetStem()->GetMeasure() : nullptr;
    if (auto* placed = dynamic_cast<CMeasureChunk*>(element)) return placed->GetMeasure();
    return nullptr;
}

void RefreshPitches(CMeasure* measure)
{
    if (measure) measure->RecalcPitches();
}

} // namespace

// Kind and dots are clamped and no tuplet ratio is applied: a quarter gives 43008, a dotted
// quarter 64512.
int CNoteEntry::LengthOf(int kind, int dots)
{
    return CDurationChunk::ComputeLength(CDurationChunk::ClampKind(kind), CDurationChunk::ClampDots(dots),
                                         std::span<const tagTupletRatio>(), false, false);
}

int CNoteEntry::KindOfTool(UINT tool)
{
    using namespace note_tools;
    if (tool >= kFirstNote && tool <= kLastNote) return static_cast<int>(tool - kFirstNote) + 1;
    if (tool >= kFirstRest && tool <= kLastRest) return static_cast<int>(tool - kFirstRest) + 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Model operations

void CNoteEntry::DeleteEntry(CDurationChunk* entry)
{
    // The event is fetched before the deletion, after which the entry may no longer lead to it.
    // The method opens no step; its callers have begun one.
    CVerticalEventChunk* event = entry->GetVerticalEvent();
    entry->Delete(m_transaction);
    if (event && !event->HasContent()) event->Delete(m_transaction);
    // GetLastEntry must not go on answering an entry that was deleted.
    if (m_last == entry) m_last = nullptr;
}

// Takes away what the voice holds at exactly this time, chord or rest; an entry that began earlier
// and still sounds is left. The measure must not be null.
void CNoteEntry::ClearVoiceAt(CMeasure* measure, int time, int voice)
{
    CVerticalEventChunk* event = EventAt(*measure, time);
    if (!event) return;
    if (CDurationChunk* entry = event->GetVoiceEntry(voice)) DeleteEntry(entry);
}

CNoteChunk* CNoteEntry::InsertNote(CMeasure* measure, int staffPosition, int time, int kind, int dots, int voice, bool stemDown)
{
    if (!measure || voice < 0 || voice > 3 || time < 0 || time >= measure->GetBarDuration()) return nullptr;
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_NOTE);
    // A rest of the voice gives way; a chord of another value keeps its place (refused).
    if (CVerticalEventChunk* event = EventAt(*measure, time))
        if (auto* rest = dynamic_cast<CRestChunk*>(event->GetVoiceEntry(voice))) DeleteEntry(rest);
    CNoteChunk* note = measure->InsertNoteAt(&t, 60, FractionOf(*measure, time), DurationBits(kind, dots), voice);
    if (!note) {
        // A rest may already have been deleted in this step, so refusing means cancelling the
        // step, not just returning.
        t.Cancel();
        return nullptr;
    }
    // The note stands where it was asked for, without accidental: the clef, the key and the
    // accidentals before it give its pitch.
    const int word = kOwnStaff | (staffPosition & static_cast<int>(0xFFD0FFFF));
    if (note->GetAccidental() != ACC_NONE) note->ChangeAccidental(&t, ACC_NONE);
    if (note->GetPositionWord() != word) note->ChangePitch(&t, word, true);
    RefreshPitches(measure);
    CStemChunk* stem = note->GetStem();
    // Only a chord just begun by this note may be turned; one it joined keeps its direction. Breve
    // and whole (kinds 1 and 2) have no stem to flip.
    if (stem && stem->GetNoteCount() == 1 && stem->GetKind() > 2 && stem->IsStemDown() != stemDown) stem->FlipStem(&t, false);
    t.End();
    return note;
}

CNoteChunk* CNoteEntry::AddToChord(CStemChunk* chord, int staffPosition)
{
    if (!chord || !chord->GetVerticalEvent()) return nullptr;
    const int word = kOwnStaff | (staffPosition & static_cast<int>(0xFFD0FFFF));
    // The word is built as in InsertNote, so a note entered there at the same position counts as a
    // duplicate.
    for (const CNoteChunk* note : NotesOf(*chord))
        if (note->GetPositionWord() == word) return nullptr;   // that pitch is there already
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_NOTE);
    CNoteChunk* note = CNoteChunk::CreateInStem(&t, chord, word);
    if (!note) {
        t.Cancel();
        return nullptr;
    }
    RefreshPitches(chord->GetMeasure());
    t.End();
    return note;
}

CRestChunk* CNoteEntry::InsertRest(CMeasure* measure, int time, int kind, int dots, int voice)
{
    if (!measure || voice < 0 || voice > 3 || time < 0 || time >= measure->GetBarDuration()) return nullptr;
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_REST);
    // A chord goes as well as a rest, unlike in InsertNote; a failure below cancels the deletion
    // with the step.
    ClearVoiceAt(measure, time, voice);
    CRestChunk* rest = measure->InsertRestAt(&t, FractionOf(*measure, time), DurationBits(kind, dots), voice);
    if (!rest) {
        t.Cancel();
        return nullptr;
    }
    RefreshPitches(measure);
    t.End();
    return rest;
}

bool CNoteEntry::SetAccidental(CChunk* target, int code)
{
    const std::vector<CNoteChunk*> notes = TargetNotes(target);
    if (notes.empty()) return false;
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_ACCIDENTAL);
    // Notes that already carry the code are skipped; if that is all of them, the step is empty and
    // End decides the result.
    for (CNoteChunk* note : notes)
        if (note->GetAccidental() != code) note->ChangeAccidental(&t, code);
    RefreshPitches(MeasureOf(target));
    return t.End();
}

bool CNoteEntry::SetDots(CChunk* target, int dots)
{
    auto* entry = dynamic_cast<CDurationChunk*>(target);
    // A single note leads to its chord, so the dots change for all the chord's notes.
    if (!entry) entry = ChordOf(target);
    if (!entry) return false;
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_CHANGE_NUMBER_OF_DOTS);
    // The same dots again take them off.
    entry->SetDots(&t, entry->GetDots() == dots ? 0 : dots, false);
    return t.End();
}

bool CNoteEntry::InsertTie(CChunk* target)
{
    const std::vector<CNoteChunk*> notes = TargetNotes(target);
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_TIE);
    // Notes that can't be tied are passed over, so a chord may end up tied in part. A rest or null
    // leaves the step empty.
    for (CNoteChunk* note : notes)
        if (note->CanTie()) note->CreateTieTo(&t, note->FindTieTarget(), false);
    return t.End();
}

CClefChunk* CNoteEntry::InsertClef(CMeasure* measure, int position, UINT tool)
{
    using namespace note_tools;
    // Kind 0 stands for a tool that is no clef and is refused below. Tools from 16447 up give
    // kinds from 1, so 16451 gives 5.
    int kind = 0;
    if (tool >= kFirstClef && tool <= kFirstClef + 8) kind = static_cast<int>(tool - kFirstClef) + 1;
    if (tool == kPercussionClef) kind = CLEF_PERCUSSION;
    if (!measure || kind == 0) return nullptr;
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_INSERT_CLEF);
    CClefChunk* clef = measure->SetClefInRange(&t, kind, std::clamp(position, 0, 0x7FFF), -1);
    RefreshPitches(measure);
    t.End();
    return clef;
}

bool CNoteEntry::InsertKeySignature(CMeasure* measure, UINT tool)
{
    using namespace note_tools;
    if (!measure || tool < kFirstKey || tool > kLastKey) return false;
    const int index = static_cast<int>(tool - kFirstKey);   // 0 none, 1..7 sharps, 8..14 flats
    // Tool 16485 has index 3, three sharps; 16492 has index 10, three flats.
    const int count = index <= 7 ? index : index - 7;
    const int kind = index == 0 ? 0 : (index <= 7 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats);
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_UNDO_CHANGE_KEY_SIGNATURE);
    measure->ChangeKeySignature(&t, count, kind, false);
    return t.End();
}

bool CNoteEntry::InsertTimeSignature(CMeasure* measure, UINT tool, int numerator, int denominator)
{
    using namespace note_tools;
    static constexpr int kFractions[8][2] = {{4, 0}, {2, 0}, {2, 2}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}};
    CSystem* bar = measure ? measure->GetSystem() : nullptr;
    if (!bar) return false;
    // A palette tool overrides the numbers passed in: 16478 is row 4, 3/4. The limits below apply
    // to the custom tool alone, so the rows with denominator 0 pass.
    if (tool >= kFirstTime && tool <= kLastTime) {
        numerator = kFractions[tool - kFirstTime][0];
        denominator = kFractions[tool - kFirstTime][1];
    } else if (tool != kCustomTime || numerator < 1 || numerator > 99 || denominator < 1 || denominator > 64) {
        return false;
    }
    COperationTransaction& t = *m_transaction;
    t.Begin(IDS_UNDO_CHANGE_TIME_SIGNATURE);
    bar->ChangeTimeSignature(&t, numerator, denominator);
    return t.End();
}

bool CNoteEntry::DeleteElement(CChunk* element)
{
    if (!element) return false;
    COperationTransaction& t = *m_transaction;
    if (auto* note = dynamic_cast<CNoteChunk*>(element)) {
        CStemChunk* stem = note->GetStem();
        if (!stem) return false;
        // Read now, because after the deletion the stem may no longer lead to its measure.
        CMeasure* measure = stem->GetMeasure();
        t.Begin(IDS_DELETE_NOTE);
        // The last note of a chord takes the chord (and an emptied event) with it.
        if (stem->GetNoteCount() == 1) DeleteEntry(stem);
        else note->Delete(&t);
        RefreshPitches(measure);
        return t.End();
    }
    if (auto* entry = dynamic_cast<CDurationChunk*>(element)) {
        CMeasure* measure = entry->GetMeasure();
        t.Begin(dynamic_cast<CRestChunk*>(entry) ? IDS_DELETE_REST : IDS_DELETE_NOTE);
        DeleteEntry(entry);
        RefreshPitches(measure);
        return t.End();
    }
    // Every other element labels its own step.
    const COperationHistory* history = t.GetHistory();
    // Since element->Delete makes its own step, a change is recognised by the history. The index
    // is compared too: a new step that replaces an undone one can leave the count as it was.
    const size_t before = history ? history->GetCount() : 0;
    const LONG current = history ? history->GetCurrentIndex() : 0;
    if (!element->Delete(&t)) return false;
    return history && (history->GetCount() != before || history->GetCurrentIndex() != current);
}

NoteEntryResult CNoteEntry::ApplyClick(const NoteEntryClick& click)
{
    using namespace note_tools;
    const auto done = [](bool changed) { return changed ? NoteEntryResult::Done : NoteEntryResult::Refused; };
    // Delete mode is tested first and so wins if both bits are set; a click on nothing is ignored,
    // not refused.
    if (click.modeFlags & NOTE_ENTRY_DELETE) return click.hot ? done(DeleteElement(click.hot)) : NoteEntryResult::Ignored;
    if (!(click.modeFlags & NOTE_ENTRY_INSERT)) return NoteEntryResult::Ignored;
    const UINT tool = click.tool;
    // dotTool gives the dots of a new note or rest, whereas a dot as the tool itself changes an
    // existing entry further down.
    const int dots = click.dotTool == kDoubleDot ? 2 : (click.dotTool == kDot ? 1 : 0);
    if (tool >= kFirstNote && tool <= kLastNote) {
        CNoteChunk* note = InsertNote(click.measure, click.staffPosition, click.time, KindOfTool(tool), dots, click.voice,
                                      (click.modeFlags & NOTE_ENTRY_STEM_DOWN) != 0);
        if (note) m_last = note->GetStem();
        return done(note != nullptr);
    }
    if (tool == kCluster) return done(AddToChord(ChordOf(click.hot), click.staffPosition) != nullptr);
    if (tool >= kFirstRest && tool <= kLastRest) {
        CRestChunk* rest = InsertRest(click.measure, click.time, KindOfTool(tool), dots, click.voice);
        if (rest) m_last = rest;
        return done(rest != nullptr);
    }
    if (tool >= kSharp && tool <= kNatural) {
        static constexpr int kCodes[] = {ACC_SHARP, ACC_DOUBLE_SHARP, ACC_FLAT, ACC_DOUBLE_FLAT, ACC_NATURAL};
        return done(SetAccidental(click.hot, kCodes[tool - kSharp]));
    }
    if (tool == kParenthesis) {
        auto* note = dynamic_cast<CNoteChunk*>(click.hot);
        // Parentheses need an accidental to enclose; the mask drops the two lowest bits of the
        // code before comparing.
        if (!note || (note->GetAccidental() & 0xFC) == ACC_NONE) return NoteEntryResult::Refused;
        // The exclusive or switches the parentheses, so a second click takes them off.
        return done(SetAccidental(note, note->GetAccidental() ^ ACC_PARENTHESIS));
    }
    if (tool == kDot || tool == kDoubleDot) return done(SetDots(click.hot, tool == kDot ? 1 : 2));
    if (tool == kTie) return done(InsertTie(click.hot));
    if ((tool >= kFirstClef && tool <= kFirstClef + 8) || tool == kPercussionClef) {
        // The clef needs a position in the bar, not a time; the 0 for a null measure goes unused,
        // as InsertClef refuses null.
        const int position = click.measure ? click.measure->TimeToPosition(click.time) : 0;
        return done(InsertClef(click.measure, position, tool) != nullptr);
    }
    if (tool >= kFirstKey && tool <= kLastKey) return done(InsertKeySignature(click.measure, tool));
    if ((tool >= kFirstTime && tool <= kLastTime) || tool == kCustomTime)
        return done(InsertTimeSignature(click.measure, tool, click.timeNumerator, click.timeDenominator));
    return NoteEntryResult::Ignored;
}
