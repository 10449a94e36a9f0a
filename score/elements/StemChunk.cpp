/*
 * Keeps a chord's notes sorted by position word, puts their heads left or right of the stem line,
 * and works out the stem's height, extents, screen items and stored record. The sorted list gives
 * the top and bottom positions from which ends and extents are measured. A stem height is signed:
 * positive points up, zero or negative down, and a height set by a beam takes precedence over the
 * stem's own. On load, Read takes in ids, ResolveLink claims the notes and AfterLoad places the
 * heads. Edits go through a transaction with history, or directly without one.
 */
#include "score/elements/StemChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "score/spanning/CrescendoChunk.h"

#include "app/settings/PropertyIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/BarTimesDeferral.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DurationOperations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Chords up to this many notes are sorted in place.
constexpr size_t kInsertionSortLimit = 32;

// A position word in placement units (one step = 256), wrapping like the 32-bit word it is.
int Place(int position) { return static_cast<int>(static_cast<unsigned>(position) << 8); }
// The sum is formed in unsigned arithmetic because signed overflow is undefined in C++: INT_MAX
// plus 1 wraps to INT_MIN here. Extents and tips read from a damaged score therefore stay defined.
int Add(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

// -1 the staff above, +1 the staff below, 0 the own staff.
int StaffIndexOf(int position)
{
    // The mask picks out the staff field of a position word. Values other than the two listed,
    // such as the 0x80000 that MoveVertically writes for the own staff, fall to the default.
    switch (position & 0x2F0000) {
    case 0x200000: return -1;
    case 0x10000: return 1;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Articulations

void tagStemArticulation::SetDefaults()
{
    // Zero means no mark, so a new stem has neither marks above nor marks below. Bytes 10 to 12
    // hold percentages rather than marks and are filled in next.
    bytes.fill(0);
    // Without the application (tests, tools) the registered defaults stand: asked once.
    const bool app = GetApplicationProperties() != nullptr;
    bytes[10] = static_cast<signed char>(app ? HiddenPercent(PROP_STACCATO_PERCENT, kDefaultStaccatoPercent) : kDefaultStaccatoPercent);
    bytes[11] = static_cast<signed char>(app ? HiddenPercent(PROP_TENUTO_PERCENT, kDefaultTenutoPercent) : kDefaultTenutoPercent);
    bytes[12] = static_cast<signed char>(app ? HiddenPercent(PROP_ACCENT_PERCENT, kDefaultAccentPercent) : kDefaultAccentPercent);
}

// The sign of bytes 0 to 6 gives the side: negative above, positive below. Byte 9 counts as a mark
// above whatever its sign. The percentages in bytes 10 to 12 are not marks and must stay out of
// these tests.
bool tagStemArticulation::HasMarksAbove() const
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] < 0) return true;
    return bytes[8] < 0 || bytes[9] != 0;
}

bool tagStemArticulation::HasMarksBelow() const
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] > 0) return true;
    return false;
}

// Marks below survive, since positive values in bytes 0 to 6 are left alone. The percentages and
// bytes 13 and 14 are not touched either.
void tagStemArticulation::ClearMarksAbove()
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] < 0) bytes[static_cast<size_t>(i)] = 0;
    bytes[8] = 0;
    bytes[9] = 0;
}

void tagStemArticulation::ClearMarksBelow()
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] > 0) bytes[static_cast<size_t>(i)] = 0;
}

// ---------------------------------------------------------------------------------------------
// Stems

CStemChunk::CStemChunk(DWORD id, int kind, int dots)
    : CDurationChunk(TAG_STEM, id, kind, dots), m_stemHeight(GetKind() >= 3 ? kDefaultStemHeight : 0)
{
    // The rows are laid out by the base: a stem's are the base's.
    m_articulation.SetDefaults();
}

// One empty set shared by stems; it is const so that no stem can add a slur or line to another's.
const CStemSpans CStemChunk::kNoSpans;

// Breaks the links from other objects before the members go, so that none of them keeps a pointer
// to a dead stem. A new kind of link to a stem needs its own step here.
CStemChunk::~CStemChunk()
{
    ClearMidiArticulations();
    LeaveOrnamentLines();
    // The slurs the stem belongs to forget it.
    const std::vector<CSlurChunkData*> slurs = Spans().slurs;
    // The loop runs over a copy of the list, so a slur that takes itself out of the stem's own
    // list during RemoveMember cannot invalidate the iteration. The dynamics lines below are
    // handled the same way.
    for (CSlurChunkData* slur : slurs) slur->RemoveMember(this);
    if (m_beamSegment) m_beamSegment->RemoveStem(this);
    if (m_beam) m_beam->ForgetMember(this);
    if (CLongTremoloChunkData* tremolo = GetTremolo()) tremolo->DetachStem(this);
    // The dynamics lines keep their own member lists: the stem leaves them.
    const std::vector<CDynamicsChunkData*> lines = Spans().dynamicsLines;
    for (CDynamicsChunkData* line : lines) line->RemoveMember(this);
}

// Moves the stem to another beam, or to none when beam is null. Returns whether the link changed;
// setting the beam already held does nothing.
bool CStemChunk::SetBeam(CBeamChunkData* beam)
{
    if (beam == m_beam) return false;
    CBeamChunkData* old = m_beam;
    m_beam = nullptr;
    if (old) old->RemoveMember(this);   // finds the link cleared: only leaves the list
    // The link is set before AddMember runs, so a call back into SetBeam with the same beam
    // returns at once instead of adding the stem twice.
    m_beam = beam;
    // INT_MAX marks the beamed height as not known yet. Until SetBeamedEnd supplies one,
    // GetEffectiveStemHeight falls back to the stem's own height.
    m_beamHeight = INT_MAX;
    if (beam) beam->AddMember(this);
    PlaceNoteHeads();
    return true;
}

void CStemChunk::RefreshBeam()
{
    if (m_beam) {
        // Sorting comes first so that AssignStems works on members in their final order.
        m_beam->SortMembers();
        m_beam->AssignStems();
    }
    if (CVerticalEventChunk* event = GetVerticalEvent()) event->RefreshPitches();
}

bool CStemChunk::IsBeamStart() const { return m_beam && m_beam->IsFirstMemberStem(this); }

bool CStemChunk::IsInMultiMemberBeam() const { return m_beam && m_beam->GetMemberCount() > 1; }

// Drops the links from the stem's side alone: the beam is not told, and its member list is left to
// the caller. SetBeam is the way to leave a beam on both sides.
void CStemChunk::ClearBeamLinks()
{
    m_beam = nullptr;
    m_beamSegment = nullptr;
    m_beamHeight = INT_MAX;
}

// Takes the absolute placement where the stem should end and stores it as a height relative to the
// chord. For an upward stem with top position 4, which is 1024 in placement units, a placement of
// 3072 gives a height of 2048.
void CStemChunk::SetBeamedEnd(int placement)
{
    // The direction is read before the height is overwritten, because IsStemDown depends on that
    // height. The later calls see the new height and may answer differently.
    const bool down = IsStemDown();
    m_beamHeight = static_cast<int>(static_cast<long long>(placement) - Place(down ? m_bottom : m_top));
    if (m_beam && GetKind() > 2 && IsStemDown() != m_beam->GetFirstStemSide()) {
        // A stem on the other side from the beam's first stem has its length corrected. Kind 5
        // gives 375 - 188 = 187, kind 6 gives 562, and kinds outside 5 to 9 give -188, which
        // shortens the stem. Grace stems take half. The reach is subtracted for a downward stem
        // because its height is negative.
        int reach = (GetKind() >= 5 && GetKind() <= 9 ? GetKind() - 4 : 0) * 375 - 188;
        if (IsGrace()) reach /= 2;
        m_beamHeight = IsStemDown() ? m_beamHeight - reach : m_beamHeight + reach;
    }
    if (CLoadVoicePlacementDeferral::IsActive() && IsExactly<CStemChunk>(this) && IsOnlyVoiceOfEvent()) {
        // The load places the event's voices at its end; a lone stem stands where that puts it.
        SetXOffset(0);
        // False leaves out the event's voice placement, which would otherwise run again for each
        // beamed stem during a load.
        PlaceNoteHeads(false);
        return;
    }
    PlaceNoteHeads();
}

// A stem with no event does not count as alone and yields false. Empty voice slots are ignored.
bool CStemChunk::IsOnlyVoiceOfEvent() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event) return false;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* entry = event->GetVoiceEntry(v);
        if (entry && entry != this) return false;
    }
    return true;
}

// Takes the direction from the stem's own height and leaves the beam out of account, unlike
// GetStemTip, which picks the top or bottom note by the effective direction.
int CStemChunk::GetNaturalTip() const { return Add(m_stemHeight, Place(m_stemHeight <= 0 ? m_bottom : m_top)); }

int CStemChunk::GetUpperEnd(bool ownLength) const
{
    return Add(Place(m_top), ownLength ? GetStemLength() : GetEffectiveStemHeight());
}

int CStemChunk::GetLowerEnd(bool ownLength) const
{
    return Add(Place(m_bottom), ownLength ? GetStemLength() : GetEffectiveStemHeight());
}

bool CStemChunk::IsTremoloStart() const { return GetTremolo() && GetTremolo()->GetFirstStem() == this; }

CStemChunk* CStemChunk::GetTremoloPartner() const { return GetTremolo() ? GetTremolo()->GetOtherStem(this) : nullptr; }

// Takes ownership and returns the plain pointer, or null for a null note. The tie flag is set
// without looking at the note, so it means that tied notes are possible, not that there are some.
CNoteChunk* CStemChunk::AddNote(std::unique_ptr<CNoteChunk> note)
{
    if (!note) return nullptr;
    CNoteChunk* n = note.get();
    n->SetStem(this);
    m_notes.push_back(std::move(note));
    m_mayHoldTiedNotes = true;
    RearrangeNoteHeads();
    // The beam, the arpeggio and the MIDI groups refresh themselves once they exist.
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->NoteAttached(*n);
    return n;
}

// Hands ownership back to the caller, or returns null when the note is not in this stem.
std::unique_ptr<CNoteChunk> CStemChunk::RemoveNote(CNoteChunk* note)
{
    const auto it = std::find_if(m_notes.begin(), m_notes.end(), [note](const auto& n) { return n.get() == note; });
    if (it == m_notes.end()) return nullptr;
    // The builder is told while the note still has its stem and its place in the list; after the
    // erase that context would be gone.
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->NoteDetached(*note);
    std::unique_ptr<CNoteChunk> out = std::move(*it);
    m_notes.erase(it);
    out->SetStem(nullptr);
    RearrangeNoteHeads();
    return out;
}

CNoteChunk* CStemChunk::NewNote(DWORD id, int position)
{
    return AddNote(std::make_unique<CNoteChunk>(id, position, ACC_NONE));
}

// Orders the notes from low to high by the whole position word, staff bits included. With equal
// step parts, a note on the staff below (0x10000) comes before one on the own staff (0x80000) and
// one on the staff above (0x200000). Notes with equal words keep their order.
void CStemChunk::SortNotes()
{
    const auto lower = [](const auto& a, const auto& b) { return a->GetPositionWord() < b->GetPositionWord(); };
    // A chord is short and nearly always sorted (a load adds one note at a time): an insertion
    // sort keeps it stable without the buffer a stable sort allocates; a long list of a damaged
    // file takes the stable sort.
    if (m_notes.size() > kInsertionSortLimit) {
        std::stable_sort(m_notes.begin(), m_notes.end(), lower);
    } else {
        for (size_t i = 1; i < m_notes.size(); ++i) {
            if (!lower(m_notes[i], m_notes[i - 1])) continue;
            std::unique_ptr<CNoteChunk> note = std::move(m_notes[i]);
            size_t k = i;
            // Moving a note out leaves an empty pointer at index k. The comparison reads the held
            // note and index k - 1, so the empty slot is not dereferenced.
            for (; k > 0 && lower(note, m_notes[k - 1]); --k) m_notes[k] = std::move(m_notes[k - 1]);
            m_notes[k] = std::move(note);
        }
    }
    // Top and bottom are caches of the last and first word, and 0 for an empty chord. Code that
    // changes a position must sort again, or ends and extents are measured from old values.
    m_top = m_notes.empty() ? 0 : m_notes.back()->GetPositionWord();
    m_bottom = m_notes.empty() ? 0 : m_notes.front()->GetPositionWord();
}

// Sorting must come first: the placing pass compares neighbours and takes the stem's ends from the
// sorted list. Voice placement is left out here.
void CStemChunk::AfterLoad()
{
    SortNotes();
    PlaceNoteHeads(false);
}

// Assigns a side to each head and records the highest and lowest step per side and staff. A head
// one step or less from the previous one goes to the other side, unless the previous one was
// already displaced. With an upward stem, steps 4, 5 and 6 go left, right, left.
void CStemChunk::PlaceNoteHeads(bool placeVoices)
{
    m_leftHighest.fill(0);
    m_rightHighest.fill(0);
    m_leftLowest.fill(INT_MAX);
    m_rightLowest.fill(INT_MAX);
    const bool down = IsStemDown();
    const int normalSide = down ? 0 : 1;   // right of the stem line for a stem down, left for up
    long long previous = 0;
    bool displaced = false;
    const size_t count = m_notes.size();
    for (size_t k = 0; k < count; ++k) {
        // The walk begins at the end away from the stem's tip: the top note for a downward stem,
        // the bottom note for an upward one. That note is thus the reference for displacing the
        // others.
        CNoteChunk* note = m_notes[down ? count - 1 - k : k].get();
        // The words are widened to 64 bits so that the difference of two extreme words cannot
        // overflow.
        const long long word = note->GetPositionWord();
        if (std::llabs(word - previous) > 1 || displaced) {
            note->SetSide(normalSide);
            displaced = false;
        } else {
            note->SetSide(1 - normalSide);
            displaced = true;
        }
        previous = word;
        // The staff index runs from -1 to 1, so adding 1 gives array slot 0 for the staff above, 1
        // for the own staff and 2 for the staff below. A slot without heads keeps 0 as highest and
        // INT_MAX as lowest.
        const size_t staff = static_cast<size_t>(StaffIndexOf(note->GetPositionWord()) + 1);
        const int step = note->GetStepPart();
        auto& highest = note->GetSide() == 1 ? m_leftHighest : m_rightHighest;
        auto& lowest = note->GetSide() == 1 ? m_leftLowest : m_rightLowest;
        highest[staff] = std::max(highest[staff], step);
        lowest[staff] = std::min(lowest[staff], step);
    }
    if (!placeVoices) return;
    if (CVerticalEventChunk* event = GetVerticalEvent()) event->UpdateVoicePlacement();
}

void CStemChunk::SetStemHeightDirect(int height)
{
    m_stemHeight = height;
    PlaceNoteHeads();
}

// Kinds up to 2 have no stem and so no height. For the others, a known beamed height comes before
// the stem's own.
int CStemChunk::GetEffectiveStemHeight() const
{
    if (GetKind() <= 2) return 0;
    if (HasBeam() && m_beamHeight != INT_MAX) return m_beamHeight;
    return m_stemHeight;
}

// Stemless kinds and a height of exactly 0 count as down, so callers that pick a reference note
// use the bottom one for them.
bool CStemChunk::IsStemDown() const { return GetKind() <= 2 || GetEffectiveStemHeight() <= 0; }

bool CStemChunk::IsGrace() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event && event->IsGrace();
}

int CStemChunk::GetStemTip() const { return Add(m_stemHeight, Place(IsStemDown() ? m_bottom : m_top)); }

// Carries this chord's accidentals into the running state for the notes on one staff. Notes
// without an accidental or with a parenthesized one leave it as it was. The notes go from low to
// high, so of two on the same step the later one decides.
void CStemChunk::ApplyAccidentals(CAccidentalState& state, int staffBits) const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    const CClefChunk* clef = event ? event->GetClef() : nullptr;
    if (!clef || clef->GetKind() == CLEF_PERCUSSION) return;
    for (const auto& note : m_notes) {
        const int code = note->GetAccidental();
        if (note->GetStaffBits() != staffBits || (code & 0xFC) == 0 || (code & ACC_PARENTHESIS)) continue;
        // Notes on a neighbouring staff take that staff's clef (the event's visiting copy).
        const CClefChunk* own = note->GetClef();
        if (!own || own->GetKind() == CLEF_TABLATURE) continue;
        const int step = own->PositionToDiatonic(note->GetStepPart());
        // The state has 11 octaves: a step outside them has no cell.
        if (step < 0 || step >= kAccidentalStateSize) continue;
        int alteration = 0;
        // The index equals the step itself: step 38 gives 35 + 3. A code for which
        // AlterationOfCode returns false leaves the cell unchanged.
        if (CNoteChunk::AlterationOfCode(code, alteration)) state[static_cast<size_t>(step / 7 * 7 + step % 7)] = alteration;
    }
}

void CStemChunk::RefreshSteps(int staffBits)
{
    for (const auto& note : m_notes)
        if (note->GetStaffBits() == staffBits) note->RefreshStep();
}

int CStemChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_HALF_BEAM: return m_halfBeam;
    // The percentages are stored in signed bytes. Without the cast to BYTE a value above 127 would
    // come back negative: 150 is held as -106 and read as 150 again.
    case PARAM_STACCATO_PERCENT: return static_cast<BYTE>(m_articulation.bytes[10]);
    case PARAM_TENUTO_PERCENT: return static_cast<BYTE>(m_articulation.bytes[11]);
    case PARAM_ACCENT_PERCENT: return static_cast<BYTE>(m_articulation.bytes[12]);
    default: return CDurationChunk::GetParam(id);
    }
}

void CStemChunk::SetParam(int id, int value)
{
    switch (id) {
    case PARAM_HALF_BEAM: m_halfBeam = value != 0 ? 1 : 0; break;
    // The low eight bits are kept, so a value outside 0 to 255 wraps: 300 is stored as 44.
    case PARAM_STACCATO_PERCENT: m_articulation.bytes[10] = static_cast<signed char>(value & 0xFF); break;
    case PARAM_TENUTO_PERCENT: m_articulation.bytes[11] = static_cast<signed char>(value & 0xFF); break;
    case PARAM_ACCENT_PERCENT: m_articulation.bytes[12] = static_cast<signed char>(value & 0xFF); break;
    default: CDurationChunk::SetParam(id, value); break;
    }
    // The MIDI measure is invalidated and flushed once the MIDI model is joined to the score.
}

// Gives the highest placement of chord and stem. With ownStemOnly the beam is ignored and
// GetStemLength counts; otherwise the effective height does. A downward stem adds nothing at the
// top. GetBottomExtent mirrors this.
int CStemChunk::GetTopExtent(bool ownStemOnly) const
{
    const int top = Place(m_top);
    if (ownStemOnly) return GetStemLength() > 0 ? Add(GetStemLength(), top) : top;
    if (!IsStemDown() && GetKind() >= 3) return Add(GetEffectiveStemHeight(), top);
    return top;
}

int CStemChunk::GetBottomExtent(bool ownStemOnly) const
{
    const int bottom = Place(m_bottom);
    if (ownStemOnly) return GetStemLength() < 1 ? Add(GetStemLength(), bottom) : bottom;
    if (IsStemDown() && GetKind() >= 3) return Add(GetEffectiveStemHeight(), bottom);
    return bottom;
}

// A head is nine eighths of a line spacing wide, and half that for a grace note, in whole numbers:
// a spacing of 16 gives 18 and 9.
int CStemChunk::GetHeadWidth(int lineSpacing) const { return IsGrace() ? lineSpacing * 9 / 16 : lineSpacing * 9 / 8; }

// A negative line spacing asks for the measure's own staff spacing, which GetStemXParts looks up;
// without a measure it uses 0.
int CStemChunk::GetX(int lineSpacing) const
{
    if (lineSpacing < 0) return StemXFrom(GetStemXParts());
    return StemXFrom({CDurationChunk::GetX(lineSpacing), GetHeadWidth(lineSpacing)});
}

tagStemXParts CStemChunk::GetStemXParts() const
{
    const CMeasure* measure = GetMeasure();
    const int lineSpacing = measure ? measure->GetParam(CMeasure::PARAM_STAFF_SPACE) : 0;
    return {CDurationChunk::GetX(lineSpacing), GetHeadWidth(lineSpacing)};
}

void CStemChunk::BuildItems(CScreenItemPool* pool, int lineSpacing, int xOrigin, int boundsItem, std::vector<DWORD>& list)
{
    if (!pool) return;
    const int w = GetHeadWidth(lineSpacing);
    const int x = GetX(lineSpacing) + xOrigin;
    const int left = HasLeftHeads() ? x - w : x;
    // An unbeamed stem of kind 5 or higher needs room on the right for its flag, even without
    // heads there. GetWidth applies the same condition.
    const int right = HasRightHeads() || (GetKind() >= 5 && !HasBeam()) ? x + w : x;
    const int top = GetTopExtent(false);
    const int bottom = GetBottomExtent(false);
    const int main = NewListedItem(*pool, list, this, left, bottom, right, top, x);
    for (const auto& note : m_notes) note->BuildItems(pool, lineSpacing, x, xOrigin, list);
    // The main item's rectangle is merged into the caller's bounds here, before the items for
    // marks above and below are made; those two are not passed on to the bounds in this method.
    UniteItemRects(*pool, boundsItem, main);
    // The strip for marks lies 512 to 1536 above the top, which is 2 to 6 steps of 256. The one
    // below spans 1 to 5 steps under the bottom. A negative fermata value stands above, a positive
    // one below.
    if (m_articulation.HasMarksAbove() || GetFermata() < 0)
        NewListedItem(*pool, list, this, left, AddWrapped(top, 512), right, AddWrapped(top, 1536), x, ITEM_FLAG_ABOVE);
    if (m_articulation.HasMarksBelow() || GetFermata() > 0)
        NewListedItem(*pool, list, this, left, AddWrapped(bottom, -1280), right, AddWrapped(bottom, -256), x, ITEM_FLAG_BELOW);
}

void CStemChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!pool || !item || (item->flags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW))) return;
    // A beam holds the tip of a beamed stem; whole notes and breves have none.
    if (HasBeam() || GetKind() <= 2) return;
    NewLinkPoint(*pool, list, this, item->value, GetStemTip(), 1, kLinkKindStemTip, 1);
}

int CStemChunk::GetWidth() const
{
    int width = GetXOffset();
    if (HasLeftHeads()) width += 4;
    if (HasRightHeads() || (GetKind() >= 5 && !HasBeam())) width += 4;
    return width;
}

// Tool ids follow the kinds one by one, so kind 3 gives 16402. Renumbering the kinds would shift
// the tools with them.
UINT CStemChunk::GetToolId() const { return 16399 + static_cast<UINT>(GetKind()); }

CScoreObject* CStemChunk::FindChild(DWORD id)
{
    for (const auto& n : m_notes)
        if (n->GetId() == id) return n.get();
    return nullptr;
}

void CStemChunk::UnhighlightAll()
{
    Unhighlight();
    for (const auto& n : m_notes) n->Unhighlight();
}

void CStemChunk::Select()
{
    CDurationChunk::Select();
    for (const auto& n : m_notes) n->Select();
}

void CStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (const auto& n : m_notes) n->Deselect();
}

void CStemChunk::SetMarked(BOOL flag)
{
    CDurationChunk::SetMarked(flag);
    for (const auto& n : m_notes) n->SetMarked(flag);
}

void CStemChunk::MarkSelected() { SetMarked(IsSelected()); }

// The notes are listed before their stem, so a caller that goes through the list in order meets
// the children first.
void CStemChunk::CollectObjects(CScoreObjectList& list)
{
    for (const auto& n : m_notes) n->CollectObjects(list);
    list.push_back(this);
}

void CStemChunk::InitLinks()
{
    CDurationChunk::InitLinks();
}

void CStemChunk::Read(CQsnReadStream& stream)
{
    CDurationChunk::Read(stream);
    const WORD version = stream.GetVersion();
    const bool sforzato = version >= kVersionSforzato;
    const bool ornamentAccidentals = version >= kVersionOrnamentAccidentals;
    const bool halfBeam = version >= kVersionHalfBeam;
    // The articulations, the stem height and the half-beam flag in one run of fixed fields.
    CQsnFields f(stream, 16 + (sforzato ? 1 : 0) + (ornamentAccidentals ? 2 : 0) + (halfBeam ? 1 : 0));
    auto& a = m_articulation.bytes;
    for (int i = 0; i < 9; ++i) a[static_cast<size_t>(i)] = static_cast<signed char>(f.Byte());
    a[9] = sforzato ? static_cast<signed char>(f.Byte()) : 0;
    // The stored order is 12, 10, 11, not the array order. WriteBody uses the same sequence, and
    // the two must change together.
    a[12] = static_cast<signed char>(f.Byte());
    a[10] = static_cast<signed char>(f.Byte());
    a[11] = static_cast<signed char>(f.Byte());
    if (ornamentAccidentals) {
        a[13] = static_cast<signed char>(f.Byte());
        a[14] = static_cast<signed char>(f.Byte());
    } else {
        a[13] = 0;
        a[14] = 0;
    }
    m_stemHeight = static_cast<int32_t>(f.Dword());
    // A file older than the half-beam field gets 1, not 0; any nonzero stored value becomes 1.
    m_halfBeam = halfBeam ? (f.Byte() != 0 ? 1 : 0) : 1;
    stream.ReadIdList(LinkedIds()[LINK_NOTES]);
    stream.ReadIdList(LinkedIds()[LINK_SPANS]);
    // The beam and the tremolo: at most two ids.
    if (LinkedIds()[LINK_SPANS].size() > 2) LinkedIds()[LINK_SPANS].resize(2);
    // The index belongs to the id list that was just replaced, so it is emptied before ResolveLink
    // searches the new list.
    m_noteIndex.Clear();
    if (HasRepeatedId(LinkedIds()[LINK_NOTES])) m_loadFault = true;
}

// Claims a loaded note whose id is in this stem's list. A candidate that is not a note, is not
// listed or is already held is passed over without a fault.
void CStemChunk::ResolveLink(CLinkCandidate& candidate)
{
    // The vertical event that owns the stem sets itself; beams and tremolos are spanning
    // elements that take their members themselves.
    if (candidate->GetTag() != TAG_NOTE) return;
    if (m_noteIndex.Find(LinkedIds()[LINK_NOTES], candidate->GetId()) < 0) return;
    auto* note = ExactCast<CNoteChunk>(candidate.Get());
    if (!note || note->GetStem() == this) return;
    // A note that names another stem, or that another stem took, would have two owners.
    if (note->GetPendingStemId() != GetId() || !candidate.Take().release()) {
        m_loadFault = true;
        return;
    }
    std::unique_ptr<CNoteChunk> owned(note);   // cast above: held as its class at once
    owned->SetStem(this);
    if (owned->NamesTie()) m_mayHoldTiedNotes = true;
    // The record lists the notes: room for all of them at the first one taken.
    if (m_notes.empty()) m_notes.reserve(LinkedIds()[LINK_NOTES].size());
    m_notes.push_back(std::move(owned));
    // Sorting after each note keeps the top and bottom positions valid while links are still being
    // resolved. The heads themselves are placed later, in AfterLoad.
    SortNotes();
}

// Writes the full current layout with the optional fields included, in the order Read expects.
// With markedOnly, just the ids of marked notes are listed, the same choice WriteChildren makes,
// so that ids and note records agree.
void CStemChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CDurationChunk::WriteBody(stream, markedOnly);
    const auto& a = m_articulation.bytes;
    for (int i = 0; i < 10; ++i) stream.Write(static_cast<BYTE>(a[static_cast<size_t>(i)]), 1);
    stream.Write(static_cast<BYTE>(a[12]), 1);
    stream.Write(static_cast<BYTE>(a[10]), 1);
    stream.Write(static_cast<BYTE>(a[11]), 1);
    stream.Write(static_cast<BYTE>(a[13]), 1);
    stream.Write(static_cast<BYTE>(a[14]), 1);
    stream.Write(static_cast<DWORD>(m_stemHeight), 4);
    stream.Write(static_cast<DWORD>(m_halfBeam), 1);
    // The note ids: gathered on the stack for a stem of the usual size (a save writes every stem).
    constexpr size_t kInlineNotes = 16;
    // The array is left uninitialized on purpose of speed; the span written below covers just the
    // first count entries, which the loop has filled.
    std::array<DWORD, kInlineNotes> inlineIds;
    std::vector<DWORD> manyIds;
    DWORD* ids = inlineIds.data();
    if (m_notes.size() > kInlineNotes) {
        manyIds.resize(m_notes.size());
        ids = manyIds.data();
    }
    size_t count = 0;
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) ids[count++] = n->GetId();
    stream.WriteIdSpan(std::span<const DWORD>(ids, count));
    // The beam held, then the tremolo held (the spanning elements write their own records); an
    // id of the file that no element took is not written again.
    std::array<DWORD, 2> spans{};
    size_t spanCount = 0;
    if (m_beam) spans[spanCount++] = m_beam->GetId();
    if (const CLongTremoloChunkData* tremolo = GetTremolo()) spans[spanCount++] = tremolo->GetId();
    stream.WriteIdSpan(std::span<const DWORD>(spans.data(), spanCount));
}

void CStemChunk::WriteChildren(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) n->Write(stream, markedOnly);
}

// ---------------------------------------------------------------------------------------------
// Note queries

CNoteChunk* CStemChunk::GetNextNote(const CNoteChunk* note) const
{
    if (!note) return GetFirstNote();
    for (size_t i = 0; i < m_notes.size(); ++i)
        if (m_notes[i].get() == note) return i + 1 < m_notes.size() ? m_notes[i + 1].get() : nullptr;
    return nullptr;
}

bool CStemChunk::CanShareHeadsWith(const CStemChunk& other) const
{
    if (IsStemDown() == other.IsStemDown() || m_notes.empty() || other.m_notes.empty()) return false;
    size_t i = 0;
    const int otherTop = other.GetTopPosition();
    // This stem's notes above the other's top note take no part.
    while (i < m_notes.size() && m_notes[i]->GetPositionWord() > otherTop) ++i;
    for (size_t j = 0; i < m_notes.size() && j < other.m_notes.size(); ++i, ++j)
        if (!m_notes[i]->CanShareHead(*other.m_notes[j])) return false;
    return true;
}

bool CStemChunk::HasTieableNote() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->CanTie(); });
}

bool CStemChunk::HasOutgoingTie() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->GetNextTiedNote() != nullptr; });
}

CNoteChunk* CStemChunk::FindNoteByKey(int key) const
{
    for (const auto& n : m_notes)
        if (n->GetMidiKey() == key) return n.get();
    return nullptr;
}

void CStemChunk::CollectKeys(std::vector<int>& keys) const
{
    for (const auto& n : m_notes) keys.push_back(n->GetMidiKey());
}

void CStemChunk::CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const
{
    for (const auto& n : m_notes) notes.emplace_back(n.get(), n->GetKey(false));
}

// Finds how far the accidentals reach. A negative offset adds to the reach: a width of 10 at
// offset -6 counts as 16. Without accidentals the result is 0.
int CStemChunk::GetAccidentalWidth() const
{
    int width = 0;
    for (const auto& n : m_notes) {
        if ((n->GetAccidental() & 0xFC) == 0) continue;
        int up = 0, down = 0, w = 0;
        CNoteChunk::GetAccidentalMetrics(n->GetAccidental(), up, down, w);
        width = std::max(width, w - n->GetAccidentalOffset());
    }
    return width;
}

// Kinds below 5 have no flag and give 0. For an upward stem the flag starts at the tip; for a
// downward one it ends there and its top is found from its height.
int CStemChunk::GetFlagTop() const
{
    const int kind = GetKind();
    if (kind < 5) return 0;
    if (!IsStemDown()) return GetTopExtent(false);
    // The flag's height grows by one step for every second kind: 1536 for kinds 5 and 6, 1792 for
    // 7 and 8, 2048 for 9.
    return Add(GetBottomExtent(false), 1536 + 256 * ((kind - 5) / 2));
}

int CStemChunk::GetFlagBottom() const
{
    const int kind = GetKind();
    if (kind < 5) return 0;
    if (IsStemDown()) return GetBottomExtent(false);
    return Add(GetTopExtent(false), -(1536 + 256 * ((kind - 5) / 2)));
}

// A page of -1 means the note has no recognized rectangle. If no note has one, the left and top
// queries return INT_MAX and the right and bottom ones return 0, so callers must check before
// using them as a rectangle.
int CStemChunk::GetRecogLeft() const
{
    int v = INT_MAX;
    for (const auto& n : m_notes)
        if (n->GetRecogRect().page != -1) v = std::min(v, n->GetRecogRect().left);
    return v;
}

int CStemChunk::GetRecogRight() const
{
    int v = 0;
    for (const auto& n : m_notes)
        if (n->GetRecogRect().page != -1) v = std::max(v, n->GetRecogRect().right);
    return v;
}

int CStemChunk::GetRecogTop() const
{
    int v = INT_MAX;
    for (const auto& n : m_notes)
        if (n->GetRecogRect().page != -1) v = std::min(v, n->GetRecogRect().top);
    return v;
}

int CStemChunk::GetRecogBottom() const
{
    int v = 0;
    for (const auto& n : m_notes)
        if (n->GetRecogRect().page != -1) v = std::max(v, n->GetRecogRect().bottom);
    return v;
}

// Returns the one stem that the tied notes lead to, backwards for direction 0 and forwards
// otherwise. Untied notes are ignored. If two notes lead to different stems, or a partner has no
// stem, the answer is null.
CStemChunk* CStemChunk::GetTiedStem(int direction) const
{
    CStemChunk* found = nullptr;
    for (const auto& n : m_notes) {
        const CNoteChunk* partner = direction == 0 ? n->GetPrevTiedNote() : n->GetNextTiedNote();
        if (!partner) continue;
        CStemChunk* stem = partner->GetStem();
        if (!stem || (found && stem != found)) return nullptr;
        found = stem;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Stem edits

void CStemChunk::ChangeStemHeight(COperationTransaction* transaction, int height)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpStemHeight>(this, height));
    else SetStemHeightDirect(height);
}

void CStemChunk::ChangeArticulation(COperationTransaction* transaction, const tagStemArticulation& articulation)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpStemArticulationChg>(this, articulation));
    else SetArticulation(articulation);
}

void CStemChunk::ToggleHalfBeamDirection(COperationTransaction* transaction)
{
    ChangeParam(transaction, PARAM_HALF_BEAM, m_halfBeam == 1 ? 0 : 1);
}

void CStemChunk::FlipStem(COperationTransaction* transaction, bool force)
{
    // A beamed stem flips with its whole beam (only the first member acts); unbeamed or forced it
    // flips alone.
    if (m_beam && !force) {
        if (IsBeamStart()) m_beam->FlipSide(transaction);
        return;
    }
    // Flipping negates the height. INT_MIN has no positive counterpart, so it becomes INT_MAX
    // instead of overflowing.
    ChangeStemHeight(transaction, m_stemHeight == INT_MIN ? INT_MAX : -m_stemHeight);
}

void CStemChunk::MoveVertically(COperationTransaction* transaction, int steps, int staves)
{
    // The pointers are copied first because changing a pitch can reorder the stem's own list, and
    // a loop over that list could then skip or repeat a note.
    std::vector<CNoteChunk*> notes;
    for (const auto& n : m_notes) notes.push_back(n.get());
    for (CNoteChunk* note : notes) {
        // A selected note earlier in the incoming chain moves this one through the tie.
        bool carried = false;
        int walk = 0;
        // The walk is bounded by kMaxTieWalk, so a damaged chain of ties that loops back on itself
        // still ends.
        for (const CNoteChunk* p = note->GetPrevTiedNote(); p && walk < CNoteChunk::kMaxTieWalk && !carried; p = p->GetPrevTiedNote(), ++walk)
            carried = p->IsSelected() != 0;
        if (carried) continue;
        const long long staff = static_cast<long long>(staves) + StaffIndexOf(note->GetPositionWord());
        // The target is limited to the neighbouring staves: from the own staff, a move by 2 still
        // gives the staff below. A note on the staff below moved by -1 returns to the own staff.
        const int bits = staff > 0 ? 0x10000 : staff < 0 ? 0x200000 : 0x80000;
        // The mask clears the staff field after the addition, so neither old bits nor a carry from
        // the step can mix with the new staff bits.
        const int step = Add(note->GetStepPart(), steps) & static_cast<int>(0xFFD0FFFF);
        note->ChangePitch(transaction, step | bits, false);
    }
}

// Without a model, each note of the chord changes. With one, the stems must agree in kind, dots
// and beaming, and a note must agree in position, accidental and key.
void CStemChunk::ChangeHeadKindOfMatchingNotes(COperationTransaction* transaction, const CNoteChunk* model, int kind)
{
    if (model) {
        const CStemChunk* modelStem = model->GetStem();
        if (!modelStem || modelStem->GetKind() != GetKind() || modelStem->GetDots() != GetDots() ||
            modelStem->HasBeam() != HasBeam())
            return;
    }
    for (const auto& n : m_notes) {
        if (model && (n->GetPositionWord() != model->GetPositionWord() || n->GetAccidental() != model->GetAccidental() ||
                      n->GetMidiKey() != model->GetMidiKey()))
            continue;
        n->ChangeHeadKind(transaction, kind);
    }
}

// Returns the stem already in the voice, even if its kind differs from the one asked for. A rest
// there is deleted to make room. A voice out of range is passed on as -1.
CStemChunk* CStemChunk::GetOrCreateVoiceStem(COperationTransaction* transaction, CVerticalEventChunk* event, int voice, int kind)
{
    if (!event) return nullptr;
    if (voice >= 0 && voice < CVerticalEventChunk::kVoices) {
        if (CDurationChunk* entry = event->GetVoiceEntry(voice)) {
            if (entry->GetTag() != TAG_REST) return dynamic_cast<CStemChunk*>(entry);
            entry->Delete(transaction);
        }
    }
    int slot = voice >= 0 && voice < CVerticalEventChunk::kVoices ? voice : -1;
    const DWORD id = NewElementId(transaction, event->GetMeasure());
    if (transaction && transaction->HasHistory()) {
        if (!transaction->Add(std::make_unique<COpStemIns>(event, slot, TAG_STEM, kind, id))) return nullptr;
        // The operation builds the stem itself, so it is looked up by the id reserved for it
        // beforehand.
        return dynamic_cast<CStemChunk*>(event->FindChild(id));
    }
    return static_cast<CStemChunk*>(event->AddDurationChunk(std::make_unique<CStemChunk>(id, kind, 0), slot));
}

// Moves the lower half of the chord to a new stem in another voice. It needs an even number of
// notes and a free voice; otherwise nothing happens.
void CStemChunk::SplitVoices(COperationTransaction* transaction)
{
    CVerticalEventChunk* event = GetVerticalEvent();
    const size_t count = m_notes.size();
    if (count == 0 || count % 2 != 0 || !event || event->CountVoices(false) >= CVerticalEventChunk::kVoices) return;
    if (IsStemDown()) FlipStem(transaction, false);
    CStemChunk* lower = GetOrCreateVoiceStem(transaction, event, -1, GetKind());
    if (!lower || lower == this) return;
    lower->SetDots(transaction, GetDots(), false);
    lower->FlipStem(transaction, false);
    // Moved one by one as COpNoteHeadChgStem once the undo operation classes exist.
    for (size_t i = 0; i < count / 2; ++i) GetFirstNote()->ChangeStem(transaction, lower);
}

// Looks in the same measure for the next event with an entry in this voice. That first entry
// decides: if it is a rest, the answer is null and the search does not go on past it.
CStemChunk* CStemChunk::FindTremoloCandidate() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    const CMeasure* measure = event ? event->GetMeasure() : nullptr;
    const int voice = GetVoice();
    if (!measure || voice < 0 || voice >= CVerticalEventChunk::kVoices) return nullptr;
    const CDurationChunk* next = nullptr;
    for (const CMeasureChunk* c = measure->FindNextChunk(event, TAG_VERT); c && !next; c = measure->FindNextChunk(c, TAG_VERT)) {
        if (const auto* e = dynamic_cast<const CVerticalEventChunk*>(c)) next = e->GetVoiceEntry(voice);
    }
    auto* stem = dynamic_cast<CStemChunk*>(const_cast<CDurationChunk*>(next));
    if (!stem || IsGrace() || stem->IsGrace() || HasTremolo() || stem->HasTremolo()) return nullptr;
    if (stem->GetKind() != GetKind() || stem->GetDots() != GetDots()) return nullptr;
    // Kinds from 5 up can carry a beam, and two of them pair up only when neither is beamed.
    if (GetKind() >= 5 && (HasBeam() || stem->HasBeam())) return nullptr;
    return stem;
}

void CStemChunk::RefreshKeys()
{
    for (const auto& n : m_notes) n->RefreshKey();
}

void CStemChunk::SetArticulation(const tagStemArticulation& articulation)
{
    m_articulation = articulation;
    // The builder is told after the new marks are stored, so it reads the current values from the
    // stem.
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ArticulationChanged(*this);
}

void CStemChunk::AddMidiArticulation(std::unique_ptr<CMidiSyncObject> group)
{
    if (group) EditSpans().midiArticulations.push_back(std::move(group));
}

void CStemChunk::ClearMidiArticulations()
{
    if (!m_spans) return;
    // The groups are moved to a local list first, so the stem no longer lists them while
    // ReleaseMidiGroup runs and a call back into the stem finds none.
    std::vector<std::unique_ptr<CMidiSyncObject>> groups = std::move(m_spans->midiArticulations);
    m_spans->midiArticulations.clear();
    for (auto& group : groups) ReleaseMidiGroup(std::move(group));
}
