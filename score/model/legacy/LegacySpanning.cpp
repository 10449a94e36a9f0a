// The spanning elements of old-format staff blocks: hairpins, crescendo, octave, tempo-change and
// trill lines, slurs, ties, beams, tuplets and long pedals, with their anchors and link tables.
#include "score/model/legacy/LegacyScoreReader.h"

#include "score/elements/ArpeggioChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/TieChunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Vertical placement word of a spanning element, from a y in score units.
int Placement(int y, int staffSpace)
{
    // The 64-bit product keeps a large y from overflowing before the division, and staffSpace must
    // not be 0. One staff space counts 512, and a larger y gives a smaller word: y 0 gives
    // 0x8800800, y equal to staffSpace gives 0x8800600.
    return static_cast<int>(0x8000000u | static_cast<DWORD>(0x800800 - static_cast<int64_t>(y) * 512 / staffSpace));
}

int TrillAccidental(int kind)
{
    switch (kind) {
    case 2: return 128;
    case 4: return 32;
    case 6: return 8;
    // Kinds without a case give 0, so an unexpected value in a record does not stop the
    // conversion.
    default: return 0;
    }
}

// Ratios in the table show their first number alone, others show both: 3 in the time of 2 gives
// "3", 5 in the time of 3 gives "5:3".
CString TupletLabel(int count, int inTimeOf)
{
    const int pairs[][2] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
    for (const auto& p : pairs)
        if (p[0] == count && p[1] == inTimeOf) return CString(std::to_string(count).c_str());
    CString label;
    label.Format("%i:%i", count, inTimeOf);
    return label;
}

// v truncated toward zero, plus 1 when the rest is at least the distance to the next integer up.
int RoundOld(double v)
{
    const double t = std::trunc(v);
    // For a negative v the rest is zero or below, so the step up does not happen: 2.5 gives 3, but
    // -2.7 gives -2.
    return static_cast<int>(t) + (v - t >= (t + 1) - v ? 1 : 0);
}

} // namespace

// Control points of slurs and ties stored with their two end points only (P2 and P3).
void LegacyOldControlPoints(std::array<int, 8>& p, int top, bool tie)
{
    // Only p[4] to p[7] are read, as the ends A and B; all eight values are written back at the
    // end.
    const int ax = p[4], ay = p[5], bx = p[6], by = p[7];
    // An end at top makes the curve bulge toward larger y, otherwise toward smaller y. The side
    // follows from the direction of travel: with f set the run goes from larger to smaller x,
    // without it from smaller to larger.
    const bool f = by == top || ay == top;
    const bool backwards = (!f && bx < ax) || (f && ax < bx);
    const int a = backwards ? bx : ax, c = backwards ? by : ay;
    const int b = backwards ? ax : bx, d = backwards ? ay : by;
    int near[2] = {0, 0};   // control point near the start (a, c)
    int far[2] = {0, 0};    // near the end (b, d)
    // Coinciding ends would make len 0 and break the division below, so both control points then
    // stay at 0, 0.
    if (a != b || c != d) {
        const double dx = b - a, dy = d - c;
        const double len = std::sqrt(dx * dx + dy * dy);
        // h is the middle of the chord moved sideways by 0.4 of its length, and each control point
        // lies on the way from its end to h. For a slur from (0, 100) to (260, 100) with top 50, h
        // is (130, -4) and r is 0.5, which gives (65, 48) and (195, 48). With top 100 the run is
        // reversed, h is (130, 204) and both control points get y 152.
        const int hx = (a + b) / 2 + RoundOld(0.4 * dy);
        const int hy = (c + d) / 2 - RoundOld(0.4 * dx);
        double r = (tie ? 140.0 : 130.0) / len;
        // Squeezes the range 0.1 to 1 into 0.1 to 0.5: a tie 280 long has r 0.5 and ends near
        // 0.28. Ties of 140 or less have r of at least 1, skip this step and are capped at 0.6
        // below.
        if (tie && r > 0.1 && r < 1) r = (r - 0.1) * 0.4 / 0.9 + 0.1;
        r = std::min(r, tie ? 0.6 : 0.5);
        near[0] = static_cast<int>(r * (hx - a) + a);
        near[1] = static_cast<int>(r * (hy - c) + c);
        far[0] = static_cast<int>(r * (hx - b) + b);
        far[1] = static_cast<int>(r * (hy - d) + d);
    }
    // K2 is the control point nearest A, K3 the one nearest B.
    const int* k2 = backwards ? far : near;
    const int* k3 = backwards ? near : far;
    // With f set the points run from A to B, otherwise from B to A, so callers must not take p[0]
    // and p[1] for the stored first end.
    if (f) p = {ax, ay, k2[0], k2[1], k3[0], k3[1], bx, by};
    else p = {bx, by, k3[0], k3[1], k2[0], k2[1], ax, ay};
}

// Anchor and line are tied by id: the line's id goes into the anchor here, and AddSpanning puts
// the anchor's id into the line. A null result from PlaceChunk is passed on, so callers must test
// it.
CLongChunkEnd* CLegacyScoreReader::MakeAnchor(CLongChunkData* data, DWORD tag, int staff, int x)
{
    CLegacyRecord plain;
    auto* anchor = PlaceChunk(std::make_unique<CLongChunkEnd>(tag, NewId()), staff, x, plain, false);
    if (anchor) anchor->LinkedIds()[1][0] = data->GetId();
    return anchor;
}

// Registers the line with its staff in both directions. r serves only for the hidden flag, so a
// caller can pass a changed copy, as ConvertBeam does.
void CLegacyScoreReader::AddSpanning(CLongChunkData* data, int staff, DWORD startTag, int startX, DWORD endTag, int endX,
                                     const CLegacyRecord& r)
{
    data->SetFirstLinkId(m_staves[static_cast<size_t>(staff)]->GetId());
    m_staves[static_cast<size_t>(staff)]->AddSpanningId(data->GetId());
    if (r.IsHidden()) data->SetHidden(true);
    // A start tag of 0 means no anchors are made here: ties, beams and pedals link notes, stems or
    // steps instead, and tuplets make their own anchors.
    if (!startTag) return;
    CLongChunkEnd* start = MakeAnchor(data, startTag, staff, startX);
    CLongChunkEnd* end = MakeAnchor(data, endTag, staff, endX);
    // An anchor that could not be placed is recorded as id 0.
    data->SetAnchorLinkIds(start ? start->GetId() : 0, end ? end->GetId() : 0);
}

// Handles the lines that need only a kind, a height and two x positions. The switch picks the
// class and translates the stored kind; the shared tail then sets voice, height and anchors, so a
// new tag needs only a case here.
void CLegacyScoreReader::ConvertSpanning(const CLegacyRecord& r, int staff, int staffSpace)
{
    std::unique_ptr<CLongChunkData> made;
    int placement = Placement(r.y2, staffSpace);
    bool withVoice = true;
    switch (r.tag) {
    case LegacyTag("dyna"):
        made = std::make_unique<CHairpinChunkData>(NewId(), r.kind == 1 ? 1 : 2);
        // A hairpin sits halfway between y1 and y2, while the other lines use y2. The sum is taken
        // in 64 bits so that two large values cannot overflow.
        placement = Placement(static_cast<int>((static_cast<int64_t>(r.y1) + r.y2) / 2), staffSpace);
        break;
    case LegacyTag("cres"):
        made = std::make_unique<CCrescendoChunkData>(NewId(), r.kind == 1 ? 1 : 2);
        break;
    case LegacyTag("all8"):
        made = std::make_unique<CAll8ChunkData>(NewId(), r.kind == 4096 ? 5 : 6);
        break;
    case LegacyTag("acct"):
        made = std::make_unique<CAccelerandoChunkData>(NewId(), r.kind == 4 ? 3 : 4);
        withVoice = false;
        break;
    case LegacyTag("ritt"):
        made = std::make_unique<CAccelerandoChunkData>(NewId(), 9);
        withVoice = false;
        break;
    case LegacyTag("tril"): {
        auto trill = std::make_unique<CTrillChunkData>(NewId());
        trill->SetAccidental(TrillAccidental(r.kind));
        made = std::move(trill);
        break;
    }
    default:
        // An unknown tag leaves before an id is drawn or anything is kept, so it has no effect on
        // the score.
        return;
    }
    CLongChunkData* data = Keep(std::move(made));
    if (withVoice) data->SetVoice(r.voice);
    data->SetBasePitch(placement);
    AddSpanning(data, staff, data->GetStartAnchorTag(), r.x1, data->GetEndAnchorTag(), r.x2, r);
}

void CLegacyScoreReader::ConvertSlur(const CLegacyRecord& r, int staff, int staffSpace)
{
    auto* slur = Keep(std::make_unique<CSlurChunkData>(NewId()));
    slur->SetVoice(r.voice);
    std::array<int, 8> p = r.points;
    // Works on the copy p, since the call rewrites the points and the record is const.
    if (m_version < 266) LegacyOldControlPoints(p, r.y1, false);
    const int y0 = Placement(p[1], staffSpace), y1 = Placement(p[3], staffSpace);
    const int y2 = Placement(p[5], staffSpace), y3 = Placement(p[7], staffSpace);
    // Words of damaged records may lie far apart: differences wrap as 32-bit values.
    const auto diff = [](int a, int b) { return static_cast<int>(static_cast<int64_t>(a) - b); };
    // Heights are converted before subtracting, so the offsets are in placement units. Point 1 is
    // relative to the start; point 2 has its x measured back from the end, but its y as control
    // point minus end. With staffSpace 64 and points (0, 100), (65, 152), (195, 152), (260, 100),
    // points 1 and 2 are both (65, -416) and point 3 has x 260.
    slur->SetPoint(0, 0, y0);
    slur->SetPoint(1, diff(p[2], p[0]), diff(y1, y0));
    slur->SetPoint(2, diff(p[6], p[4]), diff(y2, y3));
    slur->SetPoint(3, diff(p[6], p[0]), y3);
    AddSpanning(slur, staff, slur->GetStartAnchorTag(), r.x1 - staffSpace, slur->GetEndAnchorTag(), r.x2, r);
}

// Runs once for each end of a tie, with m_note being the note at that end. The start creates the
// tie and files it under r.link; the other end looks it up there, so the start has to be converted
// first. Both note and tie store each other's id.
void CLegacyScoreReader::ConvertTie(const CLegacyRecord& r, int staff, bool start)
{
    if (!m_note) return;
    if (start) {
        auto* tie = Keep(std::make_unique<CTieChunkData>(NewId()));
        std::array<int, 8> p = r.points;
        if (m_version < 266) LegacyOldControlPoints(p, r.y1, true);
        for (int i = 0; i < 4; ++i) tie->SetPoint(i, p[static_cast<size_t>(2 * i)], p[static_cast<size_t>(2 * i + 1)]);
        // The tie counts as below when its first control point has a larger y than its first end.
        // This holds whichever end LegacyOldControlPoints put first.
        tie->SetProperty(CTieChunkData::PROPERTY_BELOW, p[1] < p[3] ? 1 : 0);
        tie->SetVoice(r.voice);
        AddSpanning(tie, staff, 0, 0, 0, 0, r);
        tie->LinkedIds()[CLongChunkData::LINK_EXTRA][0] = m_note->GetId();
        m_note->InitLinks();
        m_note->LinkedIds()[1][CNoteChunk::LINK_TIE_OUT] = tie->GetId();
        m_ties[r.link] = tie;
        return;
    }
    const auto it = m_ties.find(r.link);
    // An end whose link number has no start is dropped without a trace.
    if (it == m_ties.end()) return;
    it->second->LinkedIds()[CLongChunkData::LINK_EXTRA][1] = m_note->GetId();
    m_note->InitLinks();
    m_note->LinkedIds()[1][CNoteChunk::LINK_TIE_IN] = it->second->GetId();
}

// Runs once per stem of the beam. The starting call creates the beam and then falls through, so
// its own stem joins in the same way as the later ones.
void CLegacyScoreReader::ConvertBeam(const CLegacyRecord& r, int staff, int staffSpace, bool start)
{
    if (start) {
        auto* beam = Keep(std::make_unique<CBeamChunkData>(NewId()));
        CLegacyRecord visible = r;
        visible.flags = 0;   // beams are never hidden
        AddSpanning(beam, staff, 0, 0, 0, 0, visible);
        m_beams[r.link] = beam;
    }
    const auto it = m_beams.find(r.link);
    if (it == m_beams.end() || !m_stem) return;
    CBeamChunkData* beam = it->second;
    beam->AddExtraLinkId(m_stem->GetId());
    // Bit 8 of stemFlags selects which y of the stem record the beam is attached to. m_stemRecord
    // must therefore still be the record of m_stem.
    const int endY = (m_stemRecord.stemFlags & 8) ? m_stemRecord.y1 : m_stemRecord.y2;
    // The count already includes the stem just added. The first stem sets the beginning and each
    // later one overwrites the end, so the last stem decides it.
    if (beam->GetExtraLinkCount() == 1) beam->SetBeginPitch(Placement(endY, staffSpace));
    else beam->SetEndPitch(Placement(endY, staffSpace));
    m_stem->LinkedIds()[CStemChunk::LINK_SPANS].push_back(beam->GetId());
}

void CLegacyScoreReader::ConvertTuplet(const CLegacyRecord& r, int staff, int staffSpace, bool start)
{
    if (!m_event || !m_eventMeasure) return;
    // Positions are held to 0..0x8000: an event at 0 gets its start anchor at 0 instead of -1, and
    // one at 0x8000 keeps its end anchor at 0x8000.
    const auto anchorAt = [&](CLongChunkEnd* anchor, int position) {
        anchor->InitLinks();
        anchor->LinkedIds()[0][0] = m_eventMeasure->GetId();
        anchor->SetPosition(std::clamp(position, 0, 0x8000));
        m_eventMeasure->LinkedIds()[CMeasure::LINK_CHUNKS].push_back(anchor->GetId());
    };
    if (!start) {
        const auto it = m_tuplets.find(r.link);
        if (it == m_tuplets.end()) return;
        // The end moves: the measure that listed it lets it go.
        CLongChunkEnd* end = it->second;
        const auto old = m_measuresById.find(end->GetPendingMeasureId());
        if (old != m_measuresById.end()) {
            auto ids = old->second->LinkedIds()[CMeasure::LINK_CHUNKS];
            ids.erase(std::remove(ids.begin(), ids.end(), end->GetId()), ids.end());
        }
        anchorAt(end, m_eventPosition + 1);
        return;
    }
    auto* tuplet = Keep(std::make_unique<CTupletChunkData>(NewId()));
    const int placement = Placement(static_cast<int>((static_cast<int64_t>(r.y1) + r.y2) / 2), staffSpace);
    tuplet->SetParam(0, placement);
    tuplet->SetParam(1, placement);
    tuplet->SetData(r.count, r.inTimeOf, TupletLabel(r.count, r.inTimeOf));
    if (m_stem) tuplet->SetVoice(m_stem->GetVoice());
    AddSpanning(tuplet, staff, 0, 0, 0, 0, r);
    auto* first = Keep(std::make_unique<CLongChunkEnd>(tuplet->GetStartAnchorTag(), NewId()));
    auto* last = Keep(std::make_unique<CLongChunkEnd>(tuplet->GetEndAnchorTag(), NewId()));
    anchorAt(first, m_eventPosition - 1);
    // At first the tuplet ends just after its first event. m_tuplets keeps this last anchor, and
    // each later record of the same link places it just after its own event.
    anchorAt(last, m_eventPosition + 1);
    first->LinkedIds()[1][0] = tuplet->GetId();
    last->LinkedIds()[1][0] = tuplet->GetId();
    tuplet->SetAnchorLinkIds(first->GetId(), last->GetId());
    m_tuplets[r.link] = last;
}

void CLegacyScoreReader::ConvertPedal(const CLegacyRecord& r, int staff, int staffSpace)
{
    auto* pedal = Keep(std::make_unique<CLongPedalChunkData>(NewId(), r.kind == 16 ? 8 : 7));
    pedal->SetBasePitch(Placement(r.y2, staffSpace));
    // Both heights are divided before subtracting, so the extent matches the rounding of the
    // placement words. With staffSpace 64, y1 100 and y2 164 it is 512.
    const int extent = static_cast<int>((0x800800 - static_cast<int64_t>(r.y1) * 512 / staffSpace) -
                                        (0x800800 - static_cast<int64_t>(r.y2) * 512 / staffSpace));
    pedal->SetMainProperty(extent);
    AddSpanning(pedal, staff, 0, 0, 0, 0, r);
    // Step records hold an x relative to the pedal's start, so the start is kept here along with
    // the step count that limits them.
    m_pedals[r.link] = PedalLink{pedal, r.count, r.x1};
    for (int x : {r.x1, r.x2}) {
        CLegacyRecord plain;
        auto* step = PlaceChunk(std::make_unique<CLongPedalStepChunk>(NewId()), staff, x, plain, false);
        if (!step) continue;
        step->LinkedIds()[1][0] = pedal->GetId();
        pedal->AddExtraLinkId(step->GetId());
    }
}

void CLegacyScoreReader::ConvertPedalStep(const CLegacyRecord& r, int staff)
{
    const auto it = m_pedals.find(r.link);
    // Steps need a pedal converted earlier, kind 16, and an index below steps - 1: with 4 steps,
    // indexes 0 to 2 pass and 3 is dropped.
    if (it == m_pedals.end() || r.kind != 16 || r.stepIndex >= it->second.steps - 1) return;
    CLegacyRecord plain;
    auto* step = PlaceChunk(std::make_unique<CLongPedalStepChunk>(NewId()), staff, r.stepX + it->second.startX, plain, false);
    if (!step) return;
    step->LinkedIds()[1][0] = it->second.pedal->GetId();
    it->second.pedal->AddExtraLinkId(step->GetId());
}

void CLegacyScoreReader::ConvertArpeggio(const CLegacyRecord& r, int staffSpace)
{
    if (!m_event || !m_eventBar) return;
    auto* piece = Keep(std::make_unique<CArpeggioChunk>(NewId(), r.kind != 0 ? 1 : 0));
    piece->InitLinks();
    auto& ids = piece->LinkedIds();
    ids[CArpeggioChunk::kLinkEvent][0] = m_event->GetId();
    m_event->SetPendingVoiceId(piece->GetId(), static_cast<int>(CVerticalEventChunk::kArpeggioSlot));
    // Here one staff space counts 2: y 0 gives 0x88008, y equal to staffSpace gives 0x88006.
    const auto word = [staffSpace](int y) { return static_cast<int>((0x8008 - static_cast<int64_t>(y) * 2 / staffSpace) | 0x80000); };
    piece->SetPitchRange(word(r.y1), word(r.y2));
    // Files before 299 store no play length: the piece keeps the standard one rather than 0,
    // which would silence the arpeggio in playback.
    if (m_version >= 299) piece->SetPlayLength(r.playLength);
    if (r.IsHidden()) piece->SetHidden(true);
    // A piece continues the chain of its link number only within the same bar.
    CSystem* bar = m_eventBar;
    const auto it = m_arpeggios.find(r.link);
    if (it != m_arpeggios.end() && it->second.second == bar) {
        CArpeggioChunk* above = it->second.first;
        above->LinkedIds()[CArpeggioChunk::kLinkPieces][1] = piece->GetId();
        ids[CArpeggioChunk::kLinkPieces][0] = above->GetId();
    }
    // The newest piece replaces the entry whether or not it was chained, so the next piece links
    // to its direct predecessor, and a new bar starts a new chain.
    m_arpeggios[r.link] = {piece, bar};
}
