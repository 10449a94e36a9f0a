// Staff-wide edits of CStaff: spanning elements of one kind, the selection, the layout parameters
// of the measures, clef and key clean-ups and the conversions into tablature, percussion and
// ordinary staves.
#include "score/model/Staff.h"

#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/ElementValueOperations.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kTagHairpin = MakeTag("dyn-");
constexpr DWORD kTagCrescendo = MakeTag("cre-");
constexpr DWORD kTagAccelerando = MakeTag("acc-");
// Tablature and percussion staves get their templates by string count.
constexpr int kTemplateSixStrings = 9;
constexpr int kTemplateOtherStrings = 13;
constexpr int kNormalLineCount = 5;
constexpr int kNormalFirstLine = 0x8000;
// MakeTablature subtracts the string count from this to get the first line: five strings give
// 32768, the same as kNormalFirstLine, six give 32767 and four give 32769.
constexpr int kTabFirstLineBase = 32773;

// The spanning elements of the tag, over a copy of the list (an edit may rebuild it).
template <typename T>
std::vector<T*> SpanningOfTag(const CStaff& staff, DWORD tag)
{
    std::vector<T*> list;
    for (int i = 0; i < staff.GetSpanningCount(); ++i) {
        CLongChunkData* data = staff.GetLongChunkData(i);
        // The tag alone doesn't settle the type, so the cast decides as well: an element that
        // carries the tag but is of another class is left out, as is a null slot.
        if (data && data->GetTag() == tag)
            if (T* typed = dynamic_cast<T*>(data)) list.push_back(typed);
    }
    return list;
}

// Every chord and rest of the staff, measure by measure, event by event, voice by voice.
std::vector<CDurationChunk*> VoiceEntries(const CStaff& staff)
{
    // The result is a copy of pointers the staff still owns. Callers can edit while looping, and
    // entries created during the loop are not visited. The voice slot v only sets the order here;
    // callers that care about the voice ask the entry itself through GetVoice.
    std::vector<CDurationChunk*> entries;
    for (int j = 0; j < staff.GetMeasureCount(); ++j) {
        const CMeasure* measure = staff.GetMeasure(j);
        if (!measure) continue;
        for (int c = 0; c < measure->GetChunkCount(); ++c) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
            if (!event) continue;
            for (int v = 0; v < CStaff::kVoices; ++v)
                if (CDurationChunk* entry = event->GetVoiceEntry(v)) entries.push_back(entry);
        }
    }
    return entries;
}

// Null measures are dropped, so a position in this list need not equal the measure's index in the
// staff. The methods that take an index range therefore call GetMeasure directly.
std::vector<CMeasure*> MeasuresOf(const CStaff& staff)
{
    std::vector<CMeasure*> list;
    for (int j = 0; j < staff.GetMeasureCount(); ++j)
        if (CMeasure* m = staff.GetMeasure(j)) list.push_back(m);
    return list;
}

// Null for a staff without measures, which is why the callers test the result before they open a
// transaction or delete anything.
CMeasure* FirstMeasure(const CStaff& staff) { return staff.GetMeasureCount() > 0 ? staff.GetMeasure(0) : nullptr; }

// A clef of the kind at position 0 of the measure with a new id. Without a history only: the
// recorded insertion of clefs comes with the clef operations.
void InsertStartClef(COperationTransaction& transaction, CStaff& staff, CMeasure& measure, int kind)
{
    CSystemManager* grid = staff.GetGrid();
    if (!grid) return;
    // The id comes from the transaction when there is a history and from the system manager when
    // there is none.
    const DWORD id = transaction.HasHistory() ? transaction.NewObjectId() : grid->NewObjectId();
    CClefChunk* clef = InsertClefChunk(&transaction, &measure, 0, id);
    if (!clef) return;
    clef->ChangeClef(&transaction, kind);
    // Relinking comes after ChangeClef so that it sees the clef with its final kind.
    staff.RelinkClefs();
}

CClefChunk* FindOwnClef(const CMeasure& measure)
{
    // The cast is unchecked and relies on the tag passed to the search. A measure without a clef
    // gives null, which passes through the cast unchanged.
    return static_cast<CClefChunk*>(measure.FindFirstChunk(TAG_CLEF));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Spanning elements of one kind

void CStaff::ChangeHairpinVelocities(COperationTransaction& transaction, int begin, int end, int kind)
{
    // Any other kind ends the call with no edit. The elements handled here share their data class
    // with those of ChangeCrescendoVelocities, and only the tag keeps the two groups apart.
    if (kind != CDynamicsChunkData::KIND_CRESCENDO && kind != CDynamicsChunkData::KIND_DECRESCENDO) return;
    for (CDynamicsChunkData* d : SpanningOfTag<CDynamicsChunkData>(*this, kTagHairpin))
        if (d->GetKind() == kind) d->ChangeBeginEndVelocity(&transaction, begin, end);
}

void CStaff::ChangeCrescendoVelocities(COperationTransaction& transaction, int begin, int end, int kind)
{
    if (kind != CDynamicsChunkData::KIND_CRESCENDO && kind != CDynamicsChunkData::KIND_DECRESCENDO) return;
    for (CDynamicsChunkData* d : SpanningOfTag<CDynamicsChunkData>(*this, kTagCrescendo))
        if (d->GetKind() == kind) d->ChangeBeginEndVelocity(&transaction, begin, end);
}

void CStaff::ChangeSlurDurations(COperationTransaction& transaction, int value, int off)
{
    // The flag arrives as an int, and any nonzero value counts as true.
    for (CSlurChunkData* d : SpanningOfTag<CSlurChunkData>(*this, CSlurChunkData::kTag))
        d->ChangeExtendDurationValue(&transaction, value, off != 0);
}

void CStaff::ChangeTrillValues(COperationTransaction& transaction, int value)
{
    for (CTrillChunkData* d : SpanningOfTag<CTrillChunkData>(*this, TAG_TRILL_DATA)) d->ChangeValue(&transaction, value);
}

void CStaff::ChangeAccelerandoValues(COperationTransaction& transaction, int begin, int end, int kind)
{
    for (CAccelerandoChunkData* d : SpanningOfTag<CAccelerandoChunkData>(*this, kTagAccelerando))
        if (d->GetKind() == kind) d->ChangeBeginEndValues(&transaction, begin, end);
}

void CStaff::ChangeTupletData(COperationTransaction& transaction, int key1, int key2, const CString& text)
{
    // The two keys pick the tuplets and are also written back, so the ratio stays as it was and
    // the text is what can change. With 3 and 2, for instance, only the tuplets of three in the
    // time of two take the new text.
    for (CTupletChunkData* d : SpanningOfTag<CTupletChunkData>(*this, TAG_TUPLET_DATA))
        if (d->GetCount() == key1 && d->GetInTimeOf() == key2) d->ChangeData(&transaction, key1, key2, text);
}

// Walks forward from the start anchor of the given tuplet and sets the hidden state of the later
// tuplets with the same ratio, for as long as they follow closely enough. The given tuplet is not
// changed here. A null tuplet, or one that starts in another staff, ends the call at once.
void CStaff::ChangeTupletHidden(COperationTransaction& transaction, int key1, int key2, const CLongChunkData* tuplet,
                                bool hidden)
{
    const CLongChunkEnd* start = tuplet ? tuplet->GetStartAnchor() : nullptr;
    if (!start || !start->GetMeasure() || start->GetMeasure()->GetStaff() != this) return;
    const CMeasure* reference = start->GetMeasure();
    for (CMeasureChunk* c = FindNextChunk(start, TAG_TUPLET_START); c; c = FindNextChunk(c, TAG_TUPLET_START)) {
        const CMeasure* measure = c->GetMeasure();
        // A start anchor may lie in the reference measure or the one after it, and the first one
        // further on ends the walk. The reference moves only on a match: from a tuplet in measure
        // 4, matches in 5 and 6 are both reached, but if the one in 5 has another ratio, the one
        // in 6 is too far away.
        if (measure != reference && measure != reference->GetNextMeasure()) break;
        const auto* anchor = dynamic_cast<const CLongChunkEnd*>(c);
        auto* data = anchor ? dynamic_cast<CTupletChunkData*>(anchor->GetData()) : nullptr;
        if (!data || data == tuplet || data->GetCount() != key1 || data->GetInTimeOf() != key2) continue;
        data->ChangeHidden(&transaction, hidden);
        reference = measure;
    }
}

// ---------------------------------------------------------------------------------------------
// The selection

namespace {

// Duration kinds above the quarter's are beamed (eighths and shorter).
constexpr int kQuarterKind = 4;

std::vector<CStemChunk*> Chords(const CStaff& staff, bool selectedOnly)
{
    // The cast to CStemChunk drops the rests, which VoiceEntries delivers along with the chords.
    std::vector<CStemChunk*> list;
    for (CDurationChunk* entry : VoiceEntries(staff))
        if (auto* stem = dynamic_cast<CStemChunk*>(entry); stem && (!selectedOnly || stem->IsSelected())) list.push_back(stem);
    return list;
}

} // namespace

bool CStaff::HasSelectedChord() const { return !Chords(*this, true).empty(); }

void CStaff::BeamSelection(COperationTransaction& transaction, int voice, bool grace)
{
    // The members are gathered before the beam is created, so a selection without a suitable chord
    // leaves no empty beam behind. One suitable chord is enough to create a beam; DropLoneBeams is
    // the method that clears beams with fewer than two members.
    std::vector<CStemChunk*> members;
    for (CStemChunk* stem : Chords(*this, true)) {
        const CVerticalEventChunk* event = stem->GetVerticalEvent();
        // Grace chords and ordinary chords never go into the same beam: the event's grace state
        // has to equal the argument.
        if (stem->GetKind() > kQuarterKind && stem->GetVoice() == voice && event && event->IsGrace() == grace)
            members.push_back(stem);
    }
    if (members.empty()) return;
    CBeamChunkData* beam = CreateBeamData(&transaction, this);
    if (!beam) return;
    for (CStemChunk* stem : members) beam->AssociateMember(&transaction, stem);
    // Done once, after the last chord has joined, so that it works on the complete set of members.
    beam->ResetPitches(&transaction);
}

// Takes the selected chords out of their beams and tells whether they all shared one. Beams A, A
// give true; A, B or A and an unbeamed chord give false. An empty selection also gives true, so a
// caller that needs a real selection has to ask HasSelectedChord first.
bool CStaff::UnbeamSelection(COperationTransaction& transaction)
{
    bool allOneBeam = true;
    const CBeamChunkData* common = nullptr;
    bool first = true;
    for (CStemChunk* stem : Chords(*this, true)) {
        // The beam is read before the chord leaves it. The pointer kept in common is only
        // compared, never followed.
        CBeamChunkData* beam = stem->GetBeam();
        if (!beam || (!first && beam != common)) allOneBeam = false;
        if (first) common = beam;
        first = false;
        if (beam) beam->DeassociateMember(&transaction, stem);
    }
    return allOneBeam;
}

void CStaff::DropLoneBeams(COperationTransaction& transaction)
{
    for (CStemChunk* stem : Chords(*this, false)) {
        CBeamChunkData* beam = stem->GetBeam();
        // The member count is asked again at each chord, so it reflects the removals made earlier
        // in the loop. A beam with a nonzero cleanup mark is kept even with a single member.
        if (beam && beam->GetMemberCount() < 2 && beam->GetCleanupMark() == 0) beam->DeassociateMember(&transaction, stem);
    }
}

bool CStaff::FlipSelectedStems(COperationTransaction& transaction)
{
    bool any = false;
    for (CDurationChunk* entry : VoiceEntries(*this)) {
        auto* stem = dynamic_cast<CStemChunk*>(entry);
        if (!stem || !stem->IsSelected()) continue;
        stem->FlipStem(&transaction, false);
        any = true;
    }
    // The voices are reordered once, after the last flip and starting from the first measure, and
    // not at all when nothing was selected.
    if (any)
        if (CMeasure* first = FirstMeasure(*this)) first->ReorderVoices(&transaction, false, false);
    return any;
}

void CStaff::SplitSelectedStems(COperationTransaction& transaction)
{
    // The loop runs over a copy of the entries, so chords that come out of a split are not split
    // again in the same pass.
    for (CDurationChunk* entry : VoiceEntries(*this)) {
        auto* stem = dynamic_cast<CStemChunk*>(entry);
        if (stem && stem->IsSelected()) stem->SplitVoices(&transaction);
    }
}

void CStaff::SetDefaultVoices(COperationTransaction& transaction)
{
    // There is no cast to CStemChunk here, so selected rests lose their permanent voice along with
    // the chords.
    for (CDurationChunk* entry : VoiceEntries(*this))
        if (entry->IsSelected()) entry->ClearPermanentVoice(&transaction);
}

void CStaff::SwapSelectedVoices(COperationTransaction& transaction)
{
    for (int j = 0; j < GetMeasureCount(); ++j)
        if (CMeasure* m = GetMeasure(j)) m->SwapSelectedVoicePlacements(&transaction);
}

void CStaff::FlipHalfBeams(COperationTransaction& transaction)
{
    for (int j = 0; j < GetMeasureCount(); ++j)
        if (CMeasure* m = GetMeasure(j)) m->ToggleSelectedStemParams(&transaction);
}

void CStaff::DeleteSelectedArticulations(COperationTransaction& transaction)
{
    for (int j = 0; j < GetMeasureCount(); ++j)
        if (CMeasure* m = GetMeasure(j)) m->ClearSelectedArticulations(&transaction);
}

void CStaff::MoveSelection(COperationTransaction& transaction, int steps, int staves)
{
    for (int j = 0; j < GetMeasureCount(); ++j)
        if (CMeasure* m = GetMeasure(j)) m->MoveSelectedVoices(&transaction, steps, staves);
}

// Inserts one pan controller for each voice into the first measure and returns how many insertions
// succeeded, 0 for a staff without measures. The pair of Begin and End around each voice sits
// inside an outer pair, so every Begin needs its End on all paths.
int CStaff::SetPanAllVoices(COperationTransaction& transaction, int pan)
{
    static constexpr int kPanController = 10;
    CMeasure* first = FirstMeasure(*this);
    if (!first) return 0;
    int made = 0;
    transaction.Begin(IDS_UNDO_CHANGE_CONTROLLER_VALUE);
    for (int v = 0; v < kVoices; ++v) {
        transaction.Begin(IDS_UNDO_CHANGE_CONTROLLER_VALUE);
        // The mask keeps the low seven bits and the factor moves them up by seven: 64 becomes 8192
        // and 127 becomes 16256. A pan of 128 wraps round to 0 instead of stopping at the top.
        if (InsertControllerChunk(&transaction, first, transaction.NewObjectId(), 0, v, kPanController, (pan & 0x7F) * 128)) ++made;
        transaction.End();
    }
    transaction.End();
    return made;
}

bool CStaff::HasVoiceContent(int voice) const
{
    if (voice < 0 || voice >= kVoices) return false;
    // Rests count as content too, and the voice compared is the entry's own, not the slot it was
    // found in.
    for (const CDurationChunk* entry : VoiceEntries(*this))
        if (entry->GetVoice() == voice) return true;
    return false;
}

void CStaff::DeleteVoiceInRange(COperationTransaction& transaction, const CMeasure* from, const CMeasure* to, int voice)
{
    if (voice < 0 || voice >= kVoices) return;
    // A null bound leaves that side open: no from means the first measure, no to means the last. A
    // negative index ends the call, which also covers an empty staff, where the open end gives -1.
    // If from lies after to, the loop below does not run.
    const int first = from ? IndexOfMeasure(from) : 0;
    const int last = to ? IndexOfMeasure(to) : GetMeasureCount() - 1;
    if (first < 0 || last < 0) return;
    // The entries are gathered first and deleted afterwards, because a deletion can change the
    // events and chunk lists being walked.
    std::vector<CDurationChunk*> doomed;
    for (int j = first; j <= last; ++j) {
        const CMeasure* measure = GetMeasure(j);
        if (!measure) continue;
        for (int c = 0; c < measure->GetChunkCount(); ++c)
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c)))
                for (int v = 0; v < kVoices; ++v)
                    if (CDurationChunk* entry = event->GetVoiceEntry(v); entry && entry->GetVoice() == voice)
                        doomed.push_back(entry);
    }
    for (CDurationChunk* entry : doomed) entry->Delete(&transaction);
}

// ---------------------------------------------------------------------------------------------
// Layout parameters of the measures

void CStaff::SetMeasuresSpaceAbove(int value)
{
    // The three plain setters pass no transaction to the measures, unlike ChangeMeasureSizes, so
    // use that one when the change has to go through an operation.
    for (CMeasure* m : MeasuresOf(*this)) m->SetParam(CMeasure::PARAM_SPACE_ABOVE, value);
}

void CStaff::SetMeasuresSpaceBelow(int value)
{
    for (CMeasure* m : MeasuresOf(*this)) m->SetParam(CMeasure::PARAM_SPACE_BELOW, value);
}

void CStaff::SetMeasuresLineSpacing(int value)
{
    for (CMeasure* m : MeasuresOf(*this)) m->SetParam(CMeasure::PARAM_STAFF_SPACE, value);
}

void CStaff::ChangeMeasureSizes(COperationTransaction& transaction, int above, int below, int staffSpace)
{
    for (CMeasure* m : MeasuresOf(*this)) m->SetSizes(&transaction, above, below, staffSpace);
}

void CStaff::UnifySizes(COperationTransaction& transaction)
{
    // The first visible measure is the model for the whole staff, hidden measures included. Its
    // three values are read before the call, so it does no harm that the model itself is rewritten
    // too.
    const CMeasure* model = GetFirstVisibleMeasure();
    if (!model) return;
    ChangeMeasureSizes(transaction, model->GetParam(CMeasure::PARAM_SPACE_ABOVE), model->GetParam(CMeasure::PARAM_SPACE_BELOW),
                       model->GetParam(CMeasure::PARAM_STAFF_SPACE));
}

void CStaff::ChangeLineSpacingInRange(COperationTransaction& transaction, int value, int from, int to)
{
    // Both ends are clamped: a from of -3 starts at 0 and a to beyond the end stops at the last
    // measure. An empty staff gives a to of -1, so the loop does not run.
    to = std::min(to, GetMeasureCount() - 1);
    for (int j = std::max(from, 0); j <= to; ++j)
        if (CMeasure* m = GetMeasure(j)) m->ChangeParam(&transaction, CMeasure::PARAM_STAFF_SPACE, value);
}

void CStaff::ChangeLinesInRange(COperationTransaction& transaction, int from, int to, int lineCount,
                                int firstLinePosition, int hiddenLines)
{
    to = std::min(to, GetMeasureCount() - 1);
    for (int j = std::max(from, 0); j <= to; ++j) {
        CMeasure* m = GetMeasure(j);
        if (!m) continue;
        m->ChangeParam(&transaction, CMeasure::PARAM_LINE_COUNT, lineCount);
        m->ChangeParam(&transaction, CMeasure::PARAM_FIRST_LINE, firstLinePosition);
        m->ChangeParam(&transaction, CMeasure::PARAM_HIDDEN_LINES, hiddenLines);
    }
}

void CStaff::ShowMeasuresInRange(COperationTransaction& transaction, int from, int to)
{
    to = std::min(to, GetMeasureCount() - 1);
    // Measures that are already visible get no edit, whereas ShowAllMeasures calls
    // ChangeVisibility on each one.
    for (int j = std::max(from, 0); j <= to; ++j)
        if (CMeasure* m = GetMeasure(j); m && !m->IsVisible()) m->ChangeVisibility(transaction, true);
}

void CStaff::ShowAllMeasures(COperationTransaction& transaction)
{
    for (CMeasure* m : MeasuresOf(*this)) m->ChangeVisibility(transaction, true);
}

void CStaff::HideAllMeasures(COperationTransaction& transaction)
{
    for (CMeasure* m : MeasuresOf(*this)) m->ChangeVisibility(transaction, false);
}

void CStaff::CopySizesToLeadingHidden(COperationTransaction& transaction)
{
    const CMeasure* model = GetFirstVisibleMeasure();
    // A model with a staff space of -1 passes nothing on, not even its space above and below.
    if (!model || model->GetParam(CMeasure::PARAM_STAFF_SPACE) == -1) return;
    const int above = model->GetParam(CMeasure::PARAM_SPACE_ABOVE);
    const int below = model->GetParam(CMeasure::PARAM_SPACE_BELOW);
    const int space = model->GetParam(CMeasure::PARAM_STAFF_SPACE);
    for (CMeasure* m : MeasuresOf(*this)) {
        // Stopping at the model limits the change to the measures in front of it. If the first
        // measure is the visible one, nothing is changed.
        if (m == model) break;
        m->SetSizes(&transaction, above, below, space);
    }
}

// ---------------------------------------------------------------------------------------------
// Clefs and keys

void CStaff::RemoveRedundantClefs(COperationTransaction& transaction)
{
    // Relinking is switched off while the measures drop their clefs and on again afterwards. The
    // two calls belong together, so don't add an early return between them.
    DisableClefRelinking();
    for (CMeasure* m : MeasuresOf(*this)) m->RemoveRedundantStartClefs(&transaction);
    EnableClefRelinking();
}

void CStaff::DeleteClefs(COperationTransaction& transaction)
{
    for (CMeasure* m : MeasuresOf(*this)) m->DeleteChunksOfTag(&transaction, TAG_CLEF, false);
}

void CStaff::DeleteKeySignatures(COperationTransaction& transaction)
{
    // The pointers are copied first because deleting a key can shift the indices that
    // GetKeySignatureAt works with.
    std::vector<CKeySignatureChunk*> keys;
    for (int i = 0; i < GetKeySignatureCount(); ++i) keys.push_back(GetKeySignatureAt(i));
    for (CKeySignatureChunk* key : keys) key->Delete(&transaction);
}

void CStaff::ResetKeySignature(COperationTransaction& transaction)
{
    CMeasure* first = FirstMeasure(*this);
    if (!first) return;
    // Count and kind are copied out before the deletion, which may remove the very key they come
    // from. Without a key at the first visible measure the result is zero sharps.
    int count = 0;
    int kind = CKeySignatureChunk::kSharps;
    if (const CMeasure* visible = GetFirstVisibleMeasure(); visible && visible->GetKeySignature()) {
        count = visible->GetKeySignature()->GetCount();
        kind = visible->GetKeySignature()->GetKind();
    }
    CSystemManager* grid = GetGrid();
    // Tested before the deletion, so a staff without a system manager keeps its keys.
    if (!grid) return;
    DeleteKeySignatures(transaction);
    const DWORD id = transaction.HasHistory() ? transaction.NewObjectId() : grid->NewObjectId();
    if (CKeySignatureChunk* key = ::InsertKeySignature(&transaction, id, first); key && first->OwnsKeySignature())
        key->ChangeKey(&transaction, count, kind, true);
    RelinkKeySignatures();
}

void CStaff::ResetClef(COperationTransaction& transaction)
{
    CMeasure* first = FirstMeasure(*this);
    if (!first) return;
    // The kind in force at the first visible measure has to be read before DeleteClefs takes that
    // clef away; treble is the fallback.
    int kind = CLEF_TREBLE;
    if (const CMeasure* visible = GetFirstVisibleMeasure(); visible && visible->GetStartClef())
        kind = visible->GetStartClef()->GetKind();
    DeleteClefs(transaction);
    InsertStartClef(transaction, *this, *first, kind);
}

// Carries the clef and key in force at the first visible measure back to a hidden first measure,
// then removes what has become a repetition at the visible one. It does nothing if the first
// measure is visible or no measure is.
void CStaff::RestoreOpening(COperationTransaction& transaction)
{
    CMeasure* first = FirstMeasure(*this);
    CMeasure* visible = GetFirstVisibleMeasure();
    if (!first || !visible || first == visible || first->IsVisible()) return;
    const CClefChunk* clef = visible->GetStartClef();
    if (clef && (!first->GetStartClef() || first->GetStartClef()->GetKind() != clef->GetKind())) {
        const int kind = clef->GetKind();
        CClefChunk* own = nullptr;
        // Only a clef at position 0 is reused and changed in place; a clef further into the
        // measure stays as it is and a new one is inserted at the start.
        for (int c = 0; c < first->GetChunkCount() && !own; ++c)
            if (auto* chunk = dynamic_cast<CClefChunk*>(first->GetChunk(c)); chunk && chunk->GetPosition() == 0) own = chunk;
        if (own)
            own->ChangeClef(&transaction, kind);
        else
            InsertStartClef(transaction, *this, *first, kind);
        // The removal compares against the clefs in force, so the links have to reflect the
        // carried clef first. They are renewed afterwards because the removal may have taken a
        // clef away.
        RelinkClefs();
        visible->RemoveRedundantStartClefs(&transaction);
        RelinkClefs();
    }
    const CKeySignatureChunk* key = visible->GetKeySignature();
    const CKeySignatureChunk* opening = first->GetKeySignature();
    if (key && (!opening || opening->GetCount() != key->GetCount() || opening->GetKind() != key->GetKind())) {
        const int count = key->GetCount();
        const int kind = key->GetKind();
        first->ChangeKeySignature(&transaction, count, kind, false);
        // The key is fetched again because the change in the first measure may have altered what
        // applies here. It is deleted only if it begins at this measure and a different key before
        // it has the same count and kind. With two sharps carried back but one flat in force just
        // before, the visible key stays.
        CKeySignatureChunk* own = visible->GetKeySignature();
        const CMeasure* before = visible->GetPrevMeasure();
        const CKeySignatureChunk* inForce = before ? before->GetKeySignature() : nullptr;
        if (own && own != inForce && own->IsFirstMeasure(visible) && inForce && inForce->GetCount() == count &&
            inForce->GetKind() == kind)
            own->Delete(&transaction);  // its measures fall under the key carried back
        RelinkKeySignatures();
    }
}

void CStaff::RemoveRedundantKeySignatures(COperationTransaction& transaction)
{
    const CKeySignatureChunk* remembered = nullptr;
    for (CMeasure* m : MeasuresOf(*this)) {
        CKeySignatureChunk* key = m->GetKeySignature();
        // Measures under the remembered key return the same object and are passed over. For two
        // sharps, two sharps, one flat, two sharps, only the second key is deleted, since each is
        // compared with the last one kept.
        if (!key || key == remembered) continue;
        if (remembered && remembered->GetKind() == key->GetKind() && remembered->GetCount() == key->GetCount() &&
            key->IsFirstMeasure(m)) {
            key->Delete(&transaction);   // the measures it covered fall back under the remembered one
            continue;
        }
        remembered = key;
    }
    RelinkKeySignatures();
}

// ---------------------------------------------------------------------------------------------
// Conversions

void CStaff::MakeTablature(COperationTransaction& transaction, int strings, const int* tunings, bool reconvert,
                           CProgressWorker* progress)
{
    // Strings - 1 divides the staff space; a tuning table holds at most kMaxStrings entries.
    if (strings < kMinStrings || strings > kMaxStrings) return;
    CMeasure* first = FirstMeasure(*this);
    if (!first) return;
    transaction.Begin(IDS_INSERT_CLEF);
    // A percussion staff always goes through the ordinary form first, a tablature only when
    // reconvert is set. No progress is passed on, so the stages shown are just the ones below. The
    // measure list and the chord keys are taken afterwards, from the converted staff.
    if (IsPercussion() || (reconvert && IsTablature())) ConvertToNormal(transaction, nullptr);
    const std::vector<CMeasure*> measures = MeasuresOf(*this);
    // The chords keep the keys they sound under the old clef.
    CChordKeyMap keys;
    for (CMeasure* m : measures) {
        m->RefreshKeys();
        m->CollectChordKeys(keys);
    }
    if (progress) progress->BeginStage(1);
    for (CMeasure* m : measures) {
        // The old line count has to be read before it is overwritten below, because the scaling
        // keeps the total height. Five lines at a space of 600 become six strings at 600 * 4 / 5 =
        // 480, and both are 2400 high. The product is formed in 64 bits and the division drops the
        // remainder.
        const int lines = m->GetParam(CMeasure::PARAM_LINE_COUNT);
        const long long space = m->GetParam(CMeasure::PARAM_STAFF_SPACE);
        // A one-line staff has no line distance to keep: its staff space stays.
        if (lines > 1)
            m->ChangeParam(&transaction, CMeasure::PARAM_STAFF_SPACE, static_cast<int>(space * (lines - 1) / (strings - 1)));
        m->ChangeParam(&transaction, CMeasure::PARAM_LINE_COUNT, strings);
        m->ChangeParam(&transaction, CMeasure::PARAM_FIRST_LINE, kTabFirstLineBase - strings);
    }
    if (progress) {
        progress->Step();
        progress->EndStage();
    }
    DeleteClefs(transaction);
    DeleteKeySignatures(transaction);
    InsertStartClef(transaction, *this, *first, CLEF_TABLATURE);
    // The new clef must already be in place to take the pitches. The table is written in reverse:
    // with six strings tunings[0] goes to string 5 and tunings[5] to string 0. It has to hold at
    // least as many entries as there are strings.
    if (tunings)
        if (CClefChunk* clef = FindOwnClef(*first))
            for (int i = 0; i < strings; ++i) clef->ChangeTabStringPitch(&transaction, strings - 1 - i, tunings[i]);
    if (progress) progress->BeginStage(static_cast<int>(measures.size()));
    for (CMeasure* m : measures) {
        // Uses the keys collected before the clefs were replaced, so the map has to live until
        // this loop ends. Events left empty by the conversion are removed straight afterwards,
        // measure by measure.
        m->ConvertForTablature(&transaction, true, &keys);
        m->DeleteEmptyVerticalEvents(&transaction);
        if (progress) progress->Step();
    }
    if (progress) progress->EndStage();
    ChangeNameAndAbbreviation(&transaction, CString(), CString());
    for (int v = 0; v < kVoices; ++v) ChangeVoiceInstrument(&transaction, v, VOICE_TEMPLATE_PROGRAM);
    ChangeInstrumentTemplate(&transaction, strings == 6 ? kTemplateSixStrings : kTemplateOtherStrings);
    // The segments and times are brought up to date last, once the measures have their final
    // events.
    RebuildSpanningSegments();
    RecalcTimes();
    transaction.End();
}

void CStaff::ConvertToNormal(COperationTransaction& transaction, CProgressWorker* progress)
{
    CMeasure* first = FirstMeasure(*this);
    if (!first) return;
    // Both values are read now because the loop below overwrites the line count and DeleteClefs
    // removes the old clef; the choice of the new clef depends on them.
    const bool wasTablature = IsTablature();
    const int firstLines = first->GetParam(CMeasure::PARAM_LINE_COUNT);
    transaction.Begin(IDS_INSERT_CLEF);
    const std::vector<CMeasure*> measures = MeasuresOf(*this);
    CChordKeyMap keys;
    for (CMeasure* m : measures) {
        m->RefreshKeys();
        m->CollectChordKeys(keys);
    }
    for (CMeasure* m : measures) {
        const int lines = m->GetParam(CMeasure::PARAM_LINE_COUNT);
        // The reverse of the scaling in MakeTablature: six lines at 480 become five at 5 * 480 / 4
        // = 600. Rounding down can cost a little on the way there and back, as 101 becomes 80 and
        // then 100. Staves of one or two lines keep their space.
        if (lines > 2) {
            const long long space = m->GetParam(CMeasure::PARAM_STAFF_SPACE);
            m->ChangeParam(&transaction, CMeasure::PARAM_STAFF_SPACE,
                           static_cast<int>((lines - 1) * space / (kNormalLineCount - 1)));
        }
        m->ChangeParam(&transaction, CMeasure::PARAM_LINE_COUNT, kNormalLineCount);
        m->ChangeParam(&transaction, CMeasure::PARAM_FIRST_LINE, kNormalFirstLine);
    }
    DeleteClefs(transaction);
    // A tablature with fewer than six lines gets a bass clef, so four strings give bass and six
    // give treble. A percussion staff gets treble whatever its line count. Key signatures are not
    // deleted here, unlike in the other two conversions.
    InsertStartClef(transaction, *this, *first, wasTablature && firstLines < 6 ? CLEF_BASS : CLEF_TREBLE);
    if (progress) progress->BeginStage(static_cast<int>(measures.size()));
    for (CMeasure* m : measures) {
        m->ConvertForTablature(&transaction, false, &keys);
        // Beaming follows the conversion of the same measure, so it works on the converted chords.
        m->AutoBeam(&transaction);
        if (progress) progress->Step();
    }
    if (progress) progress->EndStage();
    RecalcTimes();
    transaction.End();
}

void CStaff::MakePercussion(COperationTransaction& transaction, CProgressWorker* progress)
{
    CMeasure* first = FirstMeasure(*this);
    if (!first || IsPercussion()) return;
    transaction.Begin(IDS_INSERT_CLEF);
    // Only a tablature needs this detour, and only here is the progress used. An ordinary staff
    // keeps its lines and chords, and just its clefs and keys are replaced.
    if (IsTablature()) ConvertToNormal(transaction, progress);
    DeleteClefs(transaction);
    DeleteKeySignatures(transaction);
    InsertStartClef(transaction, *this, *first, CLEF_PERCUSSION);
    transaction.End();
}
