// The element records of an old-format staff block turned into elements of the current model.
#include "score/model/legacy/LegacyScoreReader.h"

#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Upper bound on the bytes kept of one string. StringAt scans on past it to the terminator, so a
// longer string is cut but its end is still found.
constexpr int kMaxStringBytes = 0xFFFF;

// Placement word of a symbol placed directly in a measure, from a y in score units.
DWORD SymbolPlacement(int y, int staffSpace)
{
    // The word falls as y grows, by 512 for one staff space, so staffSpace must not be zero. With
    // a staff space of 100, y = 200 gives 0x800800 - 1024 = 0x800400. The product is taken in 64
    // bits so that a large y cannot overflow before the division.
    return static_cast<DWORD>(0x800800 - static_cast<int64_t>(y) * 512 / staffSpace);
}

} // namespace

// Records must be converted in the order they were read: a stem joins the latest event and a note
// the latest stem, both remembered in members between calls.
void CLegacyScoreReader::ConvertBlock(int staff, int staffSpace)
{
    // A line without bars has nowhere to put its elements.
    if (!m_bars.empty())
        for (const CLegacyRecord& r : m_records) ConvertRecord(r, staff, staffSpace);
    // Cleared even when there were no bars, so that the records of one block are not converted
    // again with the next.
    m_records.clear();
}

// Links a chunk and the measure at x in both directions and sets its position there. Returns false
// before touching either of them when no measure is found. With hideable false the record's hidden
// flag is ignored, as ConvertEvent asks for its events.
bool CLegacyScoreReader::PlaceKept(CMeasureChunk* chunk, int staff, int x, const CLegacyRecord& r, bool hideable)
{
    int position = 0;
    CMeasure* measure = Place(staff, x, &position);
    if (!measure) return false;
    chunk->InitLinks();
    chunk->LinkedIds()[0][0] = measure->GetId();
    measure->LinkedIds()[CMeasure::LINK_CHUNKS].push_back(chunk->GetId());
    chunk->SetPosition(position);
    if (hideable && r.IsHidden()) chunk->SetHidden(true);
    return true;
}

// Dispatches one record by its tag; a tag without a case is dropped. Most symbols stand at x1 plus
// the offset, but tempo marks and texts use x1 alone, and chords and jumps the middle of x1 and
// x2.
void CLegacyScoreReader::ConvertRecord(const CLegacyRecord& r, int staff, int staffSpace)
{
    const int x = r.x1 + r.xOffset;
    switch (r.tag) {
    case LegacyTag("vrte"): case LegacyTag("grcn"):
        ConvertEvent(r, staff);
        break;
    case LegacyTag("stem"):
        // Rests share the tag of stems and are told apart only by having no stem flag set.
        if (r.stemFlags == 0) ConvertRest(r, staffSpace);
        else ConvertStem(r, staffSpace);
        break;
    case LegacyTag("not~"):
        ConvertNote(r);
        break;
    case LegacyTag("clef"): case LegacyTag("kysg"): case LegacyTag("tmsg"):
        ConvertSignature(r, staff);
        break;
    case LegacyTag("dyns"):
        if (auto* c = PlaceChunk(std::make_unique<CDynaSymbolChunk>(NewId(), r.kind), staff, x, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    case LegacyTag("temp"):
        if (auto* c = PlaceChunk(std::make_unique<CTempoSymbolChunk>(NewId(), r.kind), staff, x, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    case LegacyTag("brth"):
        if (auto* c = PlaceChunk(std::make_unique<CBreathChunk>(NewId()), staff, x, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    case LegacyTag("fing"):
        // The rehearsal chunk takes a number one lower than the record's kind.
        if (auto* c = PlaceChunk(std::make_unique<CRehearsalChunk>(NewId(), r.kind - 1), staff, x, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    case LegacyTag("pedl"):
        if (auto* c = PlaceChunk(std::make_unique<CPedalChunk>(NewId(), r.kind), staff, x, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    case LegacyTag("temk"): {
        auto mark = std::make_unique<CTempoMarkChunk>(NewId());
        mark->SetTempoMark(r.noteValue, r.dots, r.bpm, true);
        if (auto* c = PlaceChunk(std::move(mark), staff, r.x1, r, true)) c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    }
    case LegacyTag("text"):
        ConvertText(r, staff, staffSpace);
        break;
    case LegacyTag("guch"): {
        // The record keeps root, bass, the three texts in their buffers, size, first fret, words.
        const std::vector<BYTE>& b = r.chord;
        // 24 bytes are the fixed part: root and bass (2), the texts (4 + 6 + 10), size and first
        // fret (2). A shorter record would be read past its end by the copies below.
        if (b.size() < 24) break;
        CGuitarChunkData chord;
        chord.root = b[0];
        chord.bass = b[1];
        std::copy(b.begin() + 2, b.begin() + 6, chord.quality);
        std::copy(b.begin() + 6, b.begin() + 12, chord.extension1);
        std::copy(b.begin() + 12, b.begin() + 22, chord.extension2);
        // The last byte of each buffer is forced to zero so that a text filling its whole buffer
        // still ends.
        chord.quality[sizeof chord.quality - 1] = 0;
        chord.extension1[sizeof chord.extension1 - 1] = 0;
        chord.extension2[sizeof chord.extension2 - 1] = 0;
        chord.diagramSize = b[22];
        chord.firstFret = b[23];
        // The high four bits of the size count the words that follow, high byte first. A size of
        // 0x60 asks for six words, bytes 24 to 35, and bytes 0x12 0x34 give 0x1234. The second
        // condition stops early when the record holds fewer bytes.
        for (size_t i = 0; i < static_cast<size_t>(chord.diagramSize >> 4) && 25 + 2 * i < b.size(); ++i)
            chord.strings[i] = static_cast<WORD>((b[24 + 2 * i] << 8) | b[25 + 2 * i]);
        auto symbol = std::make_unique<CGuitarChordChunk>(NewId());
        symbol->SetChord(chord);
        if (auto* c = PlaceChunk(std::move(symbol), staff, (r.x1 + r.x2) / 2, r, true))
            c->SetVerticalPlacement(SymbolPlacement(r.y2, staffSpace));
        break;
    }
    case LegacyTag("repe"):
        ConvertJump(r, staff);
        break;
    case LegacyTag("dyna"): case LegacyTag("cres"): case LegacyTag("all8"): case LegacyTag("acct"): case LegacyTag("ritt"):
    case LegacyTag("tril"):
        ConvertSpanning(r, staff, staffSpace);
        break;
    case LegacyTag("slur"):
        ConvertSlur(r, staff, staffSpace);
        break;
    // Both tags of a tie go through one method; the flag is true for the first one. Beams and
    // tuplets below do the same.
    case LegacyTag("tieb"): case LegacyTag("tie-"):
        ConvertTie(r, staff, r.tag == LegacyTag("tieb"));
        break;
    case LegacyTag("beam"): case LegacyTag("bea~"):
        ConvertBeam(r, staff, staffSpace, r.tag == LegacyTag("beam"));
        break;
    case LegacyTag("tupl"): case LegacyTag("tup~"):
        ConvertTuplet(r, staff, staffSpace, r.tag == LegacyTag("tupl"));
        break;
    case LegacyTag("pedd"):
        ConvertPedal(r, staff, staffSpace);
        break;
    case LegacyTag("ped^"):
        ConvertPedalStep(r, staff);
        break;
    case LegacyTag("arpg"):
        ConvertArpeggio(r, staffSpace);
        break;
    default:
        break;
    }
}

// ---- Vertical events, stems, rests, notes ------------------------------------------------------

void CLegacyScoreReader::ConvertEvent(const CLegacyRecord& r, int staff)
{
    // Places the event and makes it the current one: the stems and rests that follow attach to
    // m_event until the next event is placed.
    auto* event = PlaceChunk(std::make_unique<CVerticalEventChunk>(NewId()), staff, r.x1 + r.xOffset, r, false);
    if (!event) return;
    // Set before any stem is converted, because ConvertStem shortens the stems of grace events.
    event->SetGrace(r.tag == LegacyTag("grcn"));
    m_event = event;
    m_eventMeasure = m_measuresById[event->GetPendingMeasureId()];
    m_eventBar = m_bars[static_cast<size_t>(BarAt(r.x1 + r.xOffset))];
    m_eventPosition = event->GetPosition();
    // An offset of 0 means that the event has no lyrics.
    if (r.textOffset != 0) ConvertLyrics(*event, r.textOffset);
}

namespace {

// Reads the two lowest bits: 3 gives 1, 2 gives 255, and 0 or 1 gives no fermata.
int FermataOf(BYTE e)
{
    if ((e & 3) == 3) return 1;
    if (e & 2) return 255;
    return 0;
}

// Two bits of a byte as a mark: 255 (above) when the high one is set, 1 (below) when both are.
signed char MarkOf(BYTE value, int highBit)
{
    // The -1 returned below is the 255 of the comment above when seen as a byte. With highBit 7,
    // 0x80 gives -1, 0xC0 gives 1, and 0x40 gives 0 because the low bit alone is no mark.
    const bool high = (value >> highBit) & 1;
    const bool low = (value >> (highBit - 1)) & 1;
    if (!high) return 0;
    return low ? 1 : -1;
}

// Starts from the stem's own defaults, so that bytes not set here keep their values. The first
// record byte holds four marks of two bits each: 0xA0 sets staccato and tenuto to -1 and leaves
// both accents at 0.
tagStemArticulation ArticulationOf(const CLegacyRecord& r, const tagStemArticulation& defaults)
{
    tagStemArticulation a = defaults;
    const auto& v = r.articulation;   // A..F
    a.bytes[0] = MarkOf(v[0], 7);      // staccato
    a.bytes[1] = MarkOf(v[0], 3);      // accent
    a.bytes[2] = MarkOf(v[0], 1);      // soft accent
    a.bytes[4] = MarkOf(v[0], 5);      // tenuto
    a.bytes[3] = MarkOf(v[3], 7);      // turn
    a.bytes[5] = MarkOf(v[1], 7);      // mordent: top bits 10 above, 11 below
    a.bytes[6] = MarkOf(v[2], 7);      // inverted mordent
    a.bytes[7] = static_cast<signed char>(v[5] & 7);
    // Bit 6 wins over bit 7, so 0xC0 gives -2. The two lowest bits of the same byte are the
    // fermata, read by FermataOf.
    if (v[4] & 0x40) a.bytes[8] = -2;
    else if (v[4] & 0x80) a.bytes[8] = -1;
    else a.bytes[8] = 0;
    return a;
}

} // namespace

// Turns a stem record into a stem of the current event and makes it the one that later notes join.
// The voice number is both the slot in the event and the index kept in the stem, so the two must
// agree.
void CLegacyScoreReader::ConvertStem(const CLegacyRecord& r, int)
{
    if (!m_event) return;
    auto* stem = Keep(std::make_unique<CStemChunk>(NewId(), r.duration, r.dots));
    stem->InitLinks();
    stem->LinkedIds()[CStemChunk::LINK_EVENT][0] = m_event->GetId();
    m_event->SetPendingVoiceId(stem->GetId(), r.voice);
    stem->SetVoiceIndex(r.voice);
    stem->SetArticulation(ArticulationOf(r, stem->GetArticulation()));
    // The height is shortened while still positive and negated further down, so both steps
    // combine: a height of 28 becomes 21 for a grace stem, or -21 when it points down.
    if (m_event->IsGrace()) {
        stem->SetStemHeightDirect(stem->GetStemHeight() * 3 / 4);
        stem->PlaceNoteHeads(false);
    }
    stem->SetParam(CDurationChunk::PARAM_FERMATA, FermataOf(r.articulation[4]));
    // Bit 3 clear means stem down, expressed as a negative height. The heads are placed again
    // because they were last placed for the earlier height.
    if (!(r.stemFlags & 8)) {
        // Whole notes and breves have no stem.
        stem->SetStemHeightDirect(r.duration <= 2 ? 0 : -stem->GetStemHeight());
        stem->PlaceNoteHeads(false);
    }
    if (r.IsHidden()) stem->SetHidden(true);
    // The record is kept beside the stem for later use. m_note is reset so that it cannot still
    // point to a note of the previous stem.
    m_stem = stem;
    m_stemRecord = r;
    m_note = nullptr;
}

// Clears the current stem even for a multi-bar rest, so that note records after a rest are dropped
// by ConvertNote instead of joining an older stem.
void CLegacyScoreReader::ConvertRest(const CLegacyRecord& r, int staffSpace)
{
    if (!m_event) return;
    m_stem = nullptr;
    // A duration of 10 or more is not a note value but a rest over several bars, with the count in
    // the low seven bits: 12 and 140 both give 12. It is stored in the event's bar and no rest
    // chunk is made.
    if (r.duration >= 10) {
        if (m_eventBar) m_eventBar->SetMultiRest(r.duration & 127);
        return;
    }
    auto* rest = Keep(std::make_unique<CRestChunk>(NewId(), r.duration, r.dots));
    rest->InitLinks();
    rest->LinkedIds()[0][0] = m_event->GetId();
    m_event->SetPendingVoiceId(rest->GetId(), r.voice);
    rest->SetVoiceIndex(r.voice);
    rest->SetParam(CDurationChunk::PARAM_FERMATA, FermataOf(r.articulation[4]));
    // Durations above 3 are placed by the middle of the record's height, the others by y2.
    const int e = r.duration > 3 ? static_cast<int>((static_cast<int64_t>(r.y1) + r.y2) / 2) : r.y2;
    // The shift by 8 leaves steps of half a staff space, and 0x77 in the constant makes the cut
    // round to about the nearest step. With e at two staff spaces, 0x800877 - 0x400 = 0x800477,
    // which gives 0x8004 = 32772.
    int f = static_cast<int>((0x800877 - static_cast<int64_t>(e) * 512 / staffSpace) >> 8);
    // Rests within one step of 32772 snap to it, so small shifts in the old file do not leave them
    // off by a step: e at two and a half staff spaces gives 32771 and ends at 32772.
    if (f >= 32771 && f <= 32773) f = 32772;
    rest->SetBasePitch(f | 0x80000);
    if (r.IsHidden()) rest->SetHidden(true);
}

// The pitch byte is moved onto the same scale as the base pitch of rests: 132 + 32640 = 32772.
// Without a current stem the note is dropped.
void CLegacyScoreReader::ConvertNote(const CLegacyRecord& r)
{
    if (!m_stem) return;
    auto* note = Keep(std::make_unique<CNoteChunk>(NewId(), 0x80000 | (r.pitch + 32640), r.accidental));
    note->InitLinks();
    note->LinkedIds()[0][0] = m_stem->GetId();
    m_stem->LinkedIds()[CStemChunk::LINK_NOTES].push_back(note->GetId());
    m_note = note;
}

// ---- Clefs and signatures --------------------------------------------------------------------------

void CLegacyScoreReader::ConvertSignature(const CLegacyRecord& r, int staff)
{
    const int x = r.x1 + r.xOffset;
    int position = 0;
    CMeasure* measure = Place(staff, x, &position);
    if (!measure) return;
    // The leading space of the measure in which x2 falls, measured from its bar's start.
    const auto widen = [&](int right) {
        // Works from the bar that holds the given x, which may be a later one than the signature's
        // own. The inset only grows, so several signatures in one place leave the largest: a bar
        // starting at 1000 and an x2 of 1240 ask for at least 240.
        int unused = 0;
        CMeasure* m = Place(staff, right, &unused);
        if (!m) return;
        const int inset = right - BarStart(BarAt(right));
        int& current = StartInset(m);
        current = std::max(current, inset);
    };
    if (r.tag == LegacyTag("clef")) {
        auto* clef = PlaceChunk(std::make_unique<CClefChunk>(NewId()), staff, x, r, true);
        if (!clef) return;
        clef->SetKind(r.clef & 0x7F);
        // Without the top bit the clef belongs at the very start of its measure: it moves to
        // position 0 and the inset must reach past it. With the bit set it stays where it was
        // placed. The low seven bits are the kind.
        if (!(r.clef & 0x80)) {
            clef->SetPosition(0);
            int& current = StartInset(measure);
            current = std::max(current, r.x2 - BarStart(BarAt(x)));
        }
        return;
    }
    if (r.tag == LegacyTag("kysg")) {
        auto key = std::make_unique<CKeySignatureChunk>(NewId());
        // Direction 16 is passed on as 128, any other value as 32.
        key->SetKey(r.keyCount, r.keyDirection == 16 ? 128 : 32, true);
        key->InitLinks();
        key->LinkedIds()[0][0] = measure->GetId();
        if (r.IsHidden()) key->SetHidden(true);
        // A measure has one key slot, so a later key record in the same measure replaces the link.
        // The id is stored before the key is moved into Keep, after which the local pointer is
        // empty.
        measure->LinkedIds()[CMeasure::LINK_KEY][0] = key->GetId();
        Keep(std::move(key));
        widen(r.x2);
        return;
    }
    // Time signature: held by the bar; a second one in the bar only widens the inset.
    widen(r.x2);
    const int bar = BarAt(x);
    if (bar < 0) return;
    CSystem* system = m_bars[static_cast<size_t>(bar)];
    // The first time signature of a bar wins; later ones leave it untouched.
    if (system->LinkedIds()[CSystem::LINK_TIME_SIGNATURE][0] != 0) return;
    auto signature = std::make_unique<CTimeSignatureChunk>(NewId());
    // With a numerator of 0 the denominator moves into first place: bytes 3 and 4 give (3, 4),
    // bytes 0 and 2 give (2, 0).
    if (r.numerator != 0) signature->SetFraction(r.numerator, r.denominator, false);
    else signature->SetFraction(r.denominator, 0, false);
    if (r.IsHidden()) signature->SetHidden(true);
    system->SetTimeSignatureId(signature->GetId());
    Keep(std::move(signature));
}

// ---- Jumps -------------------------------------------------------------------------------------------

void CLegacyScoreReader::ConvertJump(const CLegacyRecord& r, int staff)
{
    // Attaches a jump to a barline of the measure under the middle of the symbol, linked both
    // ways.
    int position = 0;
    const int x = (r.x1 + r.x2) / 2;
    CMeasure* measure = Place(staff, x, &position);
    if (!measure) return;
    // Kind 10 is no jump but a flag of the measure itself, so it needs no barline.
    if (r.kind == 10) {
        measure->SetRepeatLast(true);
        return;
    }
    const int bar = BarAt(x);
    // A position below 0x4000 takes the bar's start barline, any other its end barline. A jump
    // whose barline is absent is dropped.
    CBarlineChunk* barline = position < 0x4000 ? m_startBarlines[static_cast<size_t>(bar)] : m_endBarlines[static_cast<size_t>(bar)];
    if (!barline) return;
    auto* jump = Keep(std::make_unique<CJumpChunk>(NewId(), r.kind));
    jump->InitLinks();
    jump->LinkedIds()[0][0] = barline->GetId();
    barline->LinkedIds()[2].push_back(jump->GetId());
    if (r.IsHidden()) jump->SetHidden(true);
}

// ---- Texts and lyrics --------------------------------------------------------------------------------

bool CLegacyScoreReader::TextWord(long long q, int* value) const
{
    // Both bytes must lie in the text buffer, else value stays unchanged. The word is read low
    // byte first: 0x34 0x12 gives 0x1234.
    if (q < 0 || q + 2 > static_cast<long long>(m_text.size())) return false;
    *value = m_text[static_cast<size_t>(q)] | (m_text[static_cast<size_t>(q) + 1] << 8);
    return true;
}

namespace {

// The zero-ended string from start; false when it does not end inside the buffer.
bool StringAt(const std::vector<BYTE>& text, long long start, std::string* out, size_t* end, bool syllable)
{
    // A start outside the buffer fails before out is touched. On a missing terminator out may
    // already hold text, so callers must go by the result.
    if (start < 0 || start >= static_cast<long long>(text.size())) return false;
    size_t i = static_cast<size_t>(start);
    out->clear();
    // In a syllable a byte of 4 also ends the string. The end index points to the terminator
    // itself, which lets ConvertLyrics tell a 4 from a 0.
    while (i < text.size() && text[i] != 0 && !(syllable && text[i] == 4)) {
        if (out->size() < kMaxStringBytes) out->push_back(static_cast<char>(text[i]));
        ++i;
    }
    if (i >= text.size()) return false;
    if (end) *end = i;
    return true;
}

} // namespace

void CLegacyScoreReader::ConvertText(const CLegacyRecord& r, int staff, int staffSpace)
{
    // Offsets count back from the end of the text buffer. The word found there leads back again to
    // the string: with 500 bytes, an offset of 100 and a word of 40, q is 400 and the string
    // starts at 400 - 40 + 6 = 366.
    const long long q = static_cast<long long>(m_text.size()) - r.textOffset;
    int d = 0;
    int style = 0;
    if (!TextWord(q, &d) || !TextWord(q + 2, &style)) return;
    std::string text;
    const long long start = q - d + 6;
    size_t end = 0;
    if (!StringAt(m_text, start, &text, &end, false)) return;
    // Before version 298 the styles from 2 upwards were numbered three lower, so an old 2 becomes
    // 5 while 0 and 1 stay.
    if (m_version < 298 && style >= 2) style += 3;
    auto chunk = std::make_unique<CTextChunk>(NewId());
    tagTextLines lines;
    lines.style = style;
    lines.lines.push_back(CString(text));
    chunk->SetTextBlock(lines);
    // Texts hang from y1, unlike the other symbols, which use y2.
    if (auto* c = PlaceChunk(std::move(chunk), staff, r.x1, r, true)) c->SetVerticalPlacement(SymbolPlacement(r.y1, staffSpace));
}

// Finds the syllables as ConvertText finds its string, but one byte earlier, at a type byte. Each
// verse is a type byte and a syllable ended by 4 when another verse follows, or by 0 after the
// last. The bytes 14 "Ky" 4 0 "Lo" 0 give "Ky" with a hyphen in verse 0 and "Lo" with a space in
// verse 1.
void CLegacyScoreReader::ConvertLyrics(CVerticalEventChunk& event, int offset)
{
    const long long q = static_cast<long long>(m_text.size()) - offset;
    int d = 0;
    if (!TextWord(q, &d)) return;
    long long typeAt = q - d + 5;
    if (typeAt < 0 || typeAt >= static_cast<long long>(m_text.size())) return;
    for (int verse = 0; verse <= 255; ++verse) {
        const int type = m_text[static_cast<size_t>(typeAt)];
        std::string syllable;
        size_t end = 0;
        // A syllable that does not end inside the buffer stops the reading; the verses already set
        // stay in the event.
        if (!StringAt(m_text, typeAt + 1, &syllable, &end, true)) return;
        char separator = ' ';
        // Only the low four bits choose the separator. For 12 and 15 an empty syllable becomes the
        // separator itself, so that the continuing line still has something to show.
        switch (type & 0x0F) {
        case 12: separator = '-'; if (syllable.empty()) syllable.assign(1, '-'); break;
        case 14: separator = '-'; break;
        case 15: separator = '_'; if (syllable.empty()) syllable.assign(1, '_'); break;
        default: break;
        }
        event.SetLyric(tagVeLyric(CString(syllable), separator, verse), verse);
        if (m_text[end] == 0) return;
        typeAt = static_cast<long long>(end) + 1;
        if (typeAt >= static_cast<long long>(m_text.size())) return;
    }
}
