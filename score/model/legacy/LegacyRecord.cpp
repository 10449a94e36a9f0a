/*
 * Decodes one tagged record of the old format from the stream into the fields of CLegacyRecord. A
 * common header comes first, then four coordinates for the tags that have them, then a tail whose
 * layout depends on the tag and the file version. Bytes without a field are still skipped, because
 * the stream has to stay aligned for the reads after them. Positions go through LegacyScale on the
 * way in, so users of the record see one unit whatever the file's resolution.
 */
#include "score/model/legacy/LegacyRecord.h"

#include "score/stream/QsnStream.h"

#include <cstdint>

namespace {

// The cast restores the sign of the word: 0xFFFE becomes -2.
int Signed16(CQsnReadStream& s) { return static_cast<int16_t>(s.ReadWord()); }

// The remainder by 4 with the sign kept, as the old program took voices.
int VoiceOf(int value) { return value % 4; }

// The last letter of a tag sits in its lowest byte.
char Fourth(DWORD tag) { return static_cast<char>(tag & 0xFF); }

} // namespace

// Converts to 9144 units per inch, rounding towards zero: 100 at 1200 per inch gives 914400 / 1200
// = 762. The product needs 64 bits. A resolution of zero or less gives 0 instead of a division by
// zero.
int LegacyScale(int value, int unitsPerInch)
{
    if (unitsPerInch <= 0) return 0;
    return static_cast<int>(static_cast<int64_t>(value) * 9144 / unitsPerInch);
}

// Fields that the tag or version does not supply keep their previous values, so a fresh record is
// expected for each call.
void CLegacyRecord::Read(CQsnReadStream& s, int version, int unitsPerInch)
{
    tag = s.ReadDword();
    const int lengthByte = s.ReadByte();
    // Before version 285 only the low seven bits are the length: 0x92 means 18.
    length = version < 285 ? (lengthByte & 0x7F) : lengthByte;
    flags = version >= 285 ? s.ReadByte() : 0;
    // From version 285 the offset is a signed word in file units; before that it is one byte,
    // taken unscaled.
    xOffset = version >= 285 ? LegacyScale(Signed16(s), unitsPerInch) : s.ReadByte();
    // Tags ending in ~ or ^ carry no coordinates, so reading them would eat into the tail.
    if (Fourth(tag) != '~' && Fourth(tag) != '^') {
        x1 = LegacyScale(Signed16(s), unitsPerInch);
        y1 = LegacyScale(Signed16(s), unitsPerInch);
        x2 = LegacyScale(Signed16(s), unitsPerInch);
        y2 = LegacyScale(Signed16(s), unitsPerInch);
    }
    // Shared end of several tails: one byte to pass over from the given version on, then the voice
    // from 291 on. The start version differs by tag, 290 for dynamics and 292 for trills.
    const auto tail = [&](int from) {
        if (version >= from) s.Skip(1);
        if (version >= 291) voice = VoiceOf(Signed16(s));
    };

    // Of these records only the voice is kept, and only for two of the four tags; the skips add up
    // to each version's size.
    switch (tag) {
    case LegacyTag("acc^"): case LegacyTag("all^"): case LegacyTag("cre^"): case LegacyTag("rit^"):
        s.Skip(6);
        if (version < 278) s.Skip(1);
        if (version >= 284) s.Skip(2);
        if ((tag == LegacyTag("cre^") || tag == LegacyTag("acc^")) && version >= 290) s.Skip(2);
        if (tag == LegacyTag("rit^") && version >= 297) s.Skip(2);
        if ((tag == LegacyTag("cre^") || tag == LegacyTag("all^")) && version >= 291) voice = VoiceOf(Signed16(s));
        break;
    case LegacyTag("acct"): case LegacyTag("all8"): case LegacyTag("cres"): case LegacyTag("ritt"):
        a = s.ReadWord();
        b = s.ReadWord();
        // The kind grew from a byte to a word in version 278.
        kind = version < 278 ? s.ReadByte() : s.ReadWord();
        // These skips must come before the voice, which is the last word of the tail.
        if ((tag == LegacyTag("cres") || tag == LegacyTag("acct")) && version >= 290) s.Skip(2);
        if (tag == LegacyTag("ritt") && version >= 297) s.Skip(2);
        if ((tag == LegacyTag("cres") || tag == LegacyTag("all8")) && version >= 291) voice = VoiceOf(Signed16(s));
        break;
    case LegacyTag("arpg"):
        link = s.ReadWord();
        s.Skip(2);
        kind = s.ReadByte();
        if (version >= 299) playLength = s.ReadByte();
        break;
    case LegacyTag("barl"):
        s.Skip(4);
        barlineType = s.ReadByte();
        s.Skip(1);
        repeatByte = s.ReadByte();
        endingsCount = s.ReadByte();
        break;
    case LegacyTag("beam"):
        link = s.ReadWord();
        s.Skip(2);
        if (version >= 280) s.Skip(4);
        break;
    case LegacyTag("bea~"):
        link = s.ReadWord();
        s.Skip(2);
        break;
    case LegacyTag("bowg"): case LegacyTag("brth"): case LegacyTag("fing"): case LegacyTag("pedl"):
        kind = s.ReadByte();
        break;
    case LegacyTag("clef"):
        clef = s.ReadByte();
        s.Skip(1);
        break;
    case LegacyTag("dyn-"):
        s.Skip(3);
        tail(290);
        break;
    case LegacyTag("dyna"):
        link = s.ReadWord();
        kind = s.ReadByte();
        tail(290);
        break;
    case LegacyTag("dyns"):
        kind = s.ReadByte();
        s.Skip(1);
        break;
    case LegacyTag("grcn"): case LegacyTag("vrte"):
        s.Skip(6);
        // Older records have no such word, which leaves the offset unset and the event without
        // lyrics.
        if (version >= 266) textOffset = s.ReadWord();
        break;
    case LegacyTag("guch"): {
        // Kept as the bytes of the chord layout: two bytes, three strings, two bytes, n words.
        chord.clear();
        const auto byte = [&] { chord.push_back(s.ReadByte()); return chord.back(); };
        byte();
        byte();
        // Each text takes its full size in the chord bytes, padded with the zeros of the buffer,
        // so that the later fields have fixed places: size at byte 22, first fret at 23, words
        // from 24.
        for (size_t size : {4u, 6u, 10u}) {
            char buffer[16] = {};
            s.ReadStringToBuffer(buffer, size, QSN_CODE_1252);
            for (size_t i = 0; i < size; ++i) chord.push_back(static_cast<BYTE>(buffer[i]));
        }
        // The high four bits count the words: 0x60 gives six, so twelve more bytes. The loop also
        // ends when the stream runs out.
        const int n = byte() >> 4;
        byte();
        for (int i = 0; i < n && !s.IsOverrun(); ++i) {
            byte();
            byte();
        }
        break;
    }
    case LegacyTag("kysg"):
        s.Skip(4);
        keyDirection = s.ReadByte();
        keyCount = s.ReadByte();
        s.Skip(1);
        break;
    case LegacyTag("not~"):
        s.Skip(1);
        pitch = s.ReadByte();
        s.Skip(2);
        accidental = s.ReadByte();
        s.Skip(version < 290 ? 1 : 2);
        if (version >= 274) s.Skip(2);
        break;
    case LegacyTag("ped^"): case LegacyTag("ped~"):
        // Before version 275 the fields come in another order and the step index is one byte. The
        // tag is rewritten to ped^ so that both old tags convert as pedal steps; from 275 on ped~
        // keeps its own tag, which the converter passes over.
        if (version < 275) {
            link = s.ReadWord();
            stepIndex = s.ReadByte();
            kind = s.ReadByte();
            stepX = LegacyScale(Signed16(s), unitsPerInch);
            tag = LegacyTag("ped^");
        } else {
            stepX = LegacyScale(Signed16(s), unitsPerInch);
            link = s.ReadWord();
            stepIndex = s.ReadWord();
            kind = s.ReadByte();
        }
        break;
    case LegacyTag("pedd"):
        link = s.ReadWord();
        count = version < 275 ? s.ReadByte() : s.ReadWord();
        kind = s.ReadByte();
        break;
    case LegacyTag("rep-"): case LegacyTag("rept"):
        s.Skip(3);
        break;
    case LegacyTag("repe"):
        kind = s.ReadByte();
        s.Skip(1);
        break;
    case LegacyTag("slu-"): case LegacyTag("slur"): case LegacyTag("tie-"): case LegacyTag("tieb"): {
        link = s.ReadWord();
        s.Skip(1);
        // The curve's points are in file units like the coordinates and need the same scaling.
        for (int& p : points) p = LegacyScale(Signed16(s), unitsPerInch);
        s.Skip(4);
        const bool slur = tag == LegacyTag("slur") || tag == LegacyTag("slu-");
        // Slurs got their voice in version 291, ties only in 294.
        if ((slur && version >= 291) || (!slur && version >= 294)) voice = VoiceOf(Signed16(s));
        if (slur && version >= 295) s.Skip(1);
        break;
    }
    case LegacyTag("stem"):
        duration = s.ReadByte();
        dots = s.ReadByte();
        stemFlags = s.ReadByte();
        // Taken from an unsigned byte, the voice is 0 to 3 here: 6 gives 2. Voices read as signed
        // words in other records can be negative.
        voice = VoiceOf(s.ReadByte());
        s.Skip(1);
        articulation[0] = s.ReadByte();
        // Before version 273 only the first articulation byte exists in this form; the two bytes
        // after it are passed over and the rest of the array stays as it was.
        if (version < 273) s.Skip(2);
        else
            for (size_t i = 1; i < articulation.size(); ++i) articulation[i] = s.ReadByte();
        if (version >= 289) s.Skip(3);
        s.Skip(1);
        if (version >= 293) s.Skip(1);
        if (version >= 296) s.Skip(4);
        break;
    case LegacyTag("temk"): {
        // One word packs both values: 0x0103 is note value 3 with one dot.
        const int note = s.ReadWord();
        noteValue = note & 0xFF;
        dots = note >> 8;
        bpm = s.ReadWord();
        break;
    }
    case LegacyTag("temp"):
        kind = s.ReadByte();
        s.Skip(1);
        if (version >= 290) s.Skip(4);
        break;
    case LegacyTag("text"):
        textOffset = s.ReadWord();
        s.Skip(2);
        break;
    case LegacyTag("tmsg"):
        s.Skip(2);
        numerator = s.ReadByte();
        denominator = s.ReadByte();
        break;
    case LegacyTag("tri-"):
        s.Skip(3);
        if (version >= 291) voice = VoiceOf(Signed16(s));
        break;
    case LegacyTag("tril"):
        link = s.ReadWord();
        kind = s.ReadByte();
        tail(292);
        break;
    case LegacyTag("tupl"):
        link = s.ReadWord();
        s.Skip(2);
        if (version >= 280) s.Skip(4);
        count = s.ReadByte();
        inTimeOf = s.ReadByte();
        s.Skip(4);
        break;
    case LegacyTag("tup~"):
        link = s.ReadWord();
        s.Skip(6);
        break;
    // An unknown tag ends after the header and coordinates, with nothing of its tail read.
    default:
        break;
    }
}
