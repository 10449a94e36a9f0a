// Guitar chord symbols: chord names, the chord record's editing and diagram marks, the record in
// the file with its version gate, the appearance and the room the symbol takes.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/model/Measure.h"
#include "score/model/QsnFactory.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The texts go through SetChord instead of being put into the fields directly, so a quality alias
// is stored in its long form: "mi" arrives in the record as "min".
CGuitarChunkData Chord(BYTE root, BYTE bass, const char* quality, const char* ext1 = "", const char* ext2 = "")
{
    CGuitarChunkData d;
    d.SetChord(root, bass, quality, ext1, ext2);
    return d;
}

// Also checks on each call that the length BuildChordName returns agrees with the string it
// filled. The check is non-fatal, so the name is still returned for the caller's comparison.
std::string Name(const CGuitarChunkData& d, bool longForm)
{
    CString s;
    const int length = d.BuildChordName(s, longForm);
    EXPECT_EQ(length, s.GetLength());
    return s.GetString();
}

// Parses one record with the file's factory at a version.
std::unique_ptr<CScoreObject> ParseOne(const CQsnWriteStream& w, WORD version)
{
    // The version is set by hand because the gates under test depend on it. The caller must pass
    // the version whose layout the bytes in w follow, or the fields shift against each other.
    CQsnReadStream r(w, nullptr);
    r.SetVersion(version);
    CScoreObjectOwners list;
    // A refused record and a stream that yields no object or several all end as nullptr, which
    // callers catch with a single null check.
    if (!QsnChunkFactory(r, list) || list.size() != 1) return nullptr;
    return std::move(list.front());
}

// Returns the complete record as saved, header included, so the result can be compared with a
// hand-built record or fed back to ParseOne.
std::vector<BYTE> Bytes(CChunk& chunk)
{
    CQsnWriteStream w;
    chunk.Write(w, false);
    return w.GetBytes();
}

TEST(GuitarChord, NamesInLongAndShortForm)
{
    struct Case {
        BYTE root;
        BYTE bass;
        const char* quality;
        const char* ext1;
        const char* ext2;
        const char* longName;
        const char* shortName;
    };
    // In the root and bass bytes the low bits pick the letter, 1 to 7 for C D E F G A B, while
    // 0x40 adds a sharp and 0x80 a flat. So 0x42 is 2 plus 0x40, D#, and 0x85 is 5 plus 0x80, Gb.
    // A bass of 0 leaves out the slash part altogether.
    const Case cases[] = {
        {0x42, 0x85, "min", "7", "", "D#min7/Gb", "D#m7/Gb"},
        {0x01, 0, "M", "7", "", "Cmaj7", "CM7"},
        {0x06, 0, "ma", "", "", "Amaj", "AM"},
        {0x07, 0x45, "mi", "7", "b5", "Bmin7b5/G#", "Bm7b5/G#"},
        {0x05, 0, "dim", "", "", "Gdim", "Gdim"},
        {0x04, 0, "Min", "", "", "FMin", "FMin"},        // case-sensitive: not a quality form
        {0x08, 0, "", "", "", "", ""},                    // index 8 has no letter
        {0xFF, 0, "", "", "", "#b", "#b"},                // letter index capped at 8, both signs
        {0x00, 0x03, "", "", "", " /E", " /E"},           // no root: the table's blank
    };
    for (const Case& c : cases) {
        const CGuitarChunkData d = Chord(c.root, c.bass, c.quality, c.ext1, c.ext2);
        EXPECT_EQ(Name(d, true), c.longName) << c.longName;
        EXPECT_EQ(Name(d, false), c.shortName) << c.longName;
    }
}

// SetChord returns true only if a stored field differs afterwards. It compares after normalising
// the quality, so "min" following "mi" is no change, and a null text leaves its field as it was
// instead of emptying it.
TEST(GuitarChord, SetChordStoresLongQualitiesAndReportsChanges)
{
    CGuitarChunkData d;
    EXPECT_TRUE(d.SetChord(0x02, 0, "mi", "7", "9"));
    EXPECT_STREQ(d.quality, "min");
    EXPECT_FALSE(d.SetChord(0x02, 0, "min", "7", "9"));   // nothing differs
    EXPECT_FALSE(d.SetChord(0x02, 0, nullptr, nullptr, nullptr));
    EXPECT_STREQ(d.extension1, "7");
    EXPECT_TRUE(d.SetChord(0x02, 0, "dim", nullptr, nullptr));
    EXPECT_STREQ(d.quality, "dim");
    // Fields keep room for their terminator.
    EXPECT_TRUE(d.SetChord(0x02, 0, "augm", "add9sus4", "b13#11add"));
    // The buffers hold 4, 6 and 10 bytes, leaving 3, 5 and 9 characters beside the terminator.
    // "augm" is cut to "aug" and "add9sus4" to "add9s", while "b13#11add" has exactly 9 characters
    // and fits.
    EXPECT_STREQ(d.quality, "aug");
    EXPECT_STREQ(d.extension1, "add9s");
    EXPECT_STREQ(d.extension2, "b13#11add");
    // Resetting turns root 2 into 1, the letter C. The second call finds 1 already there and so
    // reports no change.
    EXPECT_TRUE(d.ResetRoot());
    EXPECT_EQ(d.root, 1);
    EXPECT_FALSE(d.ResetRoot());
}

// Each string's word packs two marks. The low nibble is the row, with 0x10 for played and 0x20 for
// muted; 0x80 flags a barre, whose row is in bits 8 to 11 and whose last string is in bits 12 to
// 15. The size byte has strings in the high nibble and frets in the low one. Strings and rows
// count from 0.
TEST(GuitarChord, DiagramMarksAsDrawn)
{
    using M = tagChordMark;
    struct Case {
        const char* name;
        BYTE size;
        std::vector<WORD> words;
        std::vector<M> marks;
    };
    // A mark lists its kind, string, row and last string. Word 0x3197 with size 0x65 has its own
    // mark on row 7, which is outside 5 frets and dropped, but its barre on row 1 reaches string 3
    // and stays. Rows must be below the fret count, so row 4 is drawn with 5 frets and not with 4.
    // In the 3-string case the barre's last string 9 is lowered to 2.
    const Case cases[] = {
        {"row beyond the frets, barre to string 3", 0x65, {0x3197}, {{M::BARRE, 0, 1, 3}}},
        {"open string, dot, cross", 0x65, {0x0010, 0x0012, 0x0020}, {{M::OPEN, 0, 0, 0}, {M::DOT, 1, 2, 1}, {M::CROSS, 2, 0, 2}}},
        {"barre without a further string draws nothing", 0x65, {0x0090, 0x1180}, {{M::OPEN, 0, 0, 0}}},
        {"barre row at the fret count", 0x64, {0x3480}, {}},
        {"barre beyond the last string ends there", 0x35, {0x9180}, {{M::BARRE, 0, 1, 2}}},
        {"no strings and no frets: 6 strings, 5 frets", 0x00, {0, 0, 0, 0, 0, 0x0014}, {{M::DOT, 5, 4, 5}}},
        {"words past the string count are not read", 0x25, {0, 0, 0x0011}, {}},
    };
    for (const Case& c : cases) {
        CGuitarChunkData d;
        d.diagramSize = c.size;
        // Strings without a listed word keep the value of a fresh record, which draws nothing.
        for (size_t i = 0; i < c.words.size(); ++i) d.strings[i] = c.words[i];
        const CGuitarChunkData before = d;
        EXPECT_EQ(d.GetDiagramMarks(), c.marks) << c.name;
        EXPECT_EQ(d, before) << c.name;   // reading the diagram changes nothing
    }
}

TEST(GuitarChord, DiagramEditingKeepsTheOtherBitsAndStaysInside)
{
    CGuitarChunkData d;
    d.ResetDiagram();
    EXPECT_EQ(d.diagramSize, 0x65);
    EXPECT_EQ(d.firstFret, 1);
    // StartBarre sets only the barre flag and row, 0x0280, and the played mark on row 3 then adds
    // 0x0013. Each editor has to leave the other's bits alone, which gives 0x0293.
    d.StartBarre(1, 2);
    d.SetStringMark(1, 3, CGuitarChunkData::kPlayed);
    EXPECT_EQ(d.strings[1], 0x0293);
    d.ExtendBarre(1, 4);
    EXPECT_EQ(d.strings[1], 0x4293);
    // The barre flag and row survive this call and only the top nibble is cleared, so the barre
    // can still be extended again while the edit goes on.
    d.ExtendBarre(1, 0);   // not beyond the string: the last string goes
    EXPECT_EQ(d.strings[1], 0x0293);
    d.StartBarre(3, 1);
    d.ExtendBarre(3, 5);
    // Ending the edit removes barres without a last string. String 1 loses 0x0280 and keeps its
    // played mark 0x0013, while string 3, whose barre runs to string 5, is untouched.
    d.EndBarreEdit();      // string 1's barre reaches nowhere
    EXPECT_EQ(d.strings[1], 0x0013);
    EXPECT_EQ(d.strings[3], 0x5180);
    // Strings and rows outside the diagram are taken as the nearest inside.
    d.SetStringMark(99, 99, CGuitarChunkData::kMuted);
    // In a diagram of 6 strings and 5 frets, 99 and 99 become string 5 and row 4, and the muted
    // bit 0x20 makes 0x0024.
    EXPECT_EQ(d.strings[5], 0x0024);
    d.SetStringMark(-5, -5, 0xFFFF);
    // Both negative indexes become 0, and only two bits of the mark 0xFFFF are kept, giving
    // 0x0030. Without that mask the excess bits would run into the barre fields.
    EXPECT_EQ(d.strings[0], 0x0030);
    // The slot just behind the sixth string must stay empty, so the clamped calls wrote nothing
    // past the diagram.
    EXPECT_EQ(d.strings[6], 0);
    d.ClearString(3);
    EXPECT_EQ(d.strings[3], 0);
    d.ClearDiagram();
    // No chord name was ever set on d, so clearing the diagram has to bring it back to a freshly
    // constructed record.
    EXPECT_EQ(d, CGuitarChunkData());
}

// The record of a symbol: the placed-symbol body, then the chord; the display mode from 515.
void WriteChordRecord(CQsnWriteStream& w, DWORD placement, BYTE size, const std::vector<WORD>& words, WORD version,
                      BYTE mode)
{
    // Write takes a value and its width in bytes, and the order of these calls is the file layout.
    // 77 is the object's id, and 0x1000 below is what GetPosition returns after loading.
    w.BeginRecord(TAG_GUCH, 77);
    w.Write(0, 4);
    w.Write(0x1000, 4);
    w.Write(placement, 4);
    // The hidden byte exists from 582 on. It is written as 1, so a loaded symbol is hidden exactly
    // when its version has the byte.
    if (version >= 582) w.Write(1, 1);
    w.Write(0x42, 1);
    w.Write(0x85, 1);
    // Fixed buffers, written whole; strings carry their code byte from 583 on.
    const std::pair<const char*, size_t> texts[] = {{"min", 4}, {"7", 6}, {"", 10}};
    for (const auto& [text, bufferSize] : texts) {
        if (version >= 583) w.Write(QSN_CODE_1252, 1);
        std::string whole(text);
        whole.resize(bufferSize, '\0');
        // The length counts the whole padded buffer, not the visible text: "min" is stored with
        // length 4.
        w.Write(static_cast<DWORD>(bufferSize), 2);
        w.WriteBytes(whole.data(), whole.size());
    }
    w.Write(size, 1);
    w.Write(3, 1);
    // No count is written before the words. Their number must equal the high nibble of size, or
    // the display mode behind them is read from the wrong place.
    for (WORD word : words) w.Write(word, 2);
    if (version >= 515) w.Write(mode, 1);
    w.EndRecord();
}

TEST(GuitarChord, RecordGatesAndNormalisedDiagram)
{
    struct Case {
        const char* name;
        WORD version;
        DWORD placement;
        BYTE size;
        std::vector<WORD> words;
        BYTE mode;
        DWORD wantPlacement;
        BYTE wantSize;
        bool hidden;
    };
    // Each nibble of the size is filled in separately when it is 0: 0x00 becomes 0x65, while 0x20
    // keeps its 2 strings and gets 5 frets, 0x25. The 514 placement comes back with 0x08 in its
    // top byte, but the 0x01 of the 515 record is kept.
    const Case cases[] = {
        {"current", QSN_CURRENT_VERSION, 0x08800c00, 0x44, {1, 2, 3, 0x3197}, 3, 0x08800c00, 0x44, true},
        {"514: no display mode, no hidden byte", 514, 0x800c00, 0x44, {1, 2, 3, 4}, 0, 0x08800c00, 0x44, false},
        {"515: display mode", 515, 0x01800c00, 0x44, {1, 2, 3, 4}, 2, 0x01800c00, 0x44, false},
        {"no strings, no frets", QSN_CURRENT_VERSION, 0x08800c00, 0x00, {}, 0, 0x08800c00, 0x65, true},
        {"strings without frets", QSN_CURRENT_VERSION, 0x08800c00, 0x20, {7, 8}, 0, 0x08800c00, 0x25, true},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteChordRecord(w, c.placement, c.size, c.words, c.version, c.mode);
        auto object = ParseOne(w, c.version);
        // The cast of a null pointer is null too, so the assertion below covers a failed parse as
        // well as an object of the wrong class.
        auto* chord = dynamic_cast<CGuitarChordChunk*>(object.get());
        ASSERT_NE(chord, nullptr) << c.name;
        EXPECT_EQ(chord->GetVerticalPlacement(), c.wantPlacement) << c.name;
        EXPECT_EQ(chord->IsHidden(), c.hidden) << c.name;
        EXPECT_EQ(chord->GetPosition(), 0x1000) << c.name;
        EXPECT_EQ(chord->GetDisplayMode(), c.mode) << c.name;
        EXPECT_EQ(chord->GetChord().diagramSize, c.wantSize) << c.name;
        EXPECT_EQ(chord->GetChord().firstFret, 3) << c.name;
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(chord->GetChord().strings[i], c.words[i]) << c.name;
        EXPECT_EQ(Name(chord->GetChord(), true), "D#min7/Gb") << c.name;
        // Saved and read again: the same bytes.
        const std::vector<BYTE> saved = Bytes(*chord);
        CQsnWriteStream again;
        again.WriteBytes(saved.data(), saved.size());
        // Saving uses the current layout whatever version the case was loaded from, so the second
        // read needs the current version and not c.version. For the same reason the comparison is
        // with the first save, not with the hand-built record.
        auto reread = ParseOne(again, QSN_CURRENT_VERSION);
        ASSERT_NE(reread, nullptr) << c.name;
        EXPECT_EQ(Bytes(static_cast<CChunk&>(*reread)), saved) << c.name;
    }
}

// The chord's texts are fixed buffers: the file holds each whole (its terminator and the bytes
// after it) with code 1, unconverted. A record that another writer stored so saves to the very same
// bytes; the trimmed UTF-8 form of earlier saves loads and is saved whole.
TEST(GuitarChord, TextBuffersAreStoredWholeAsCode1)
{
    using namespace std::string_literals;
    using Field = std::pair<BYTE, std::string>;   // code byte and the stored bytes
    // Builds a record in the current layout with free choice of each text's code byte and stored
    // bytes. The length is taken from the stored bytes, so the trimmed "min" is written as 3 and a
    // whole buffer as 4.
    const auto record = [](const Field& quality, const Field& extension1, const Field& extension2, DWORD position = 0x1000,
                           BYTE firstFret = 1, WORD word = 0x11) {
        CQsnWriteStream w;
        w.BeginRecord(TAG_GUCH, 77);
        w.Write(0, 4);
        w.Write(position, 4);
        w.Write(0x08800c00, 4);
        w.Write(0, 1);
        w.Write(0x42, 1);
        w.Write(0x85, 1);
        for (const Field* f : {&quality, &extension1, &extension2}) {
            w.Write(f->first, 1);
            w.Write(static_cast<DWORD>(f->second.size()), 2);
            w.WriteBytes(f->second.data(), f->second.size());
        }
        w.Write(0x65, 1);
        w.Write(firstFret, 1);
        for (int i = 0; i < 6; ++i) w.Write(word, 2);
        w.Write(0, 1);
        w.EndRecord();
        return w.GetBytes();
    };
    // Even an empty text is saved as its full buffer, here ten zero bytes.
    const Field noExtension2{QSN_CODE_1252, std::string(10, '\0')};
    struct Case {
        const char* name;
        std::vector<BYTE> stored;
        std::vector<BYTE> saved;
        std::string chordName;
    };
    // The s suffix makes these std::string literals, which keep the bytes after an embedded zero;
    // a plain char pointer would end there. The sizes come to exactly 4, 6 and 10, the lengths of
    // the three buffers.
    const std::vector<BYTE> otherWriter = record({1, "m\0\x7Fz"s}, {1, "7\0abcd"s}, {1, "add9\0\x01\x02\x03\x04\x05"s});
    const std::vector<BYTE> windows1252 = record({1, "\xB0\0\0\0"s}, {1, "7\0\0\0\0\0"s}, noExtension2);
    // The stored quality "m" is named "min" in the long form yet saved as "m", so loading must not
    // normalise it the way SetChord does. The expected names with \xB0 are split into two literals
    // because the 7 would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"another writer's buffers with bytes after their terminators", otherWriter, otherWriter, "D#min7add9/Gb"},
        {"Windows-1252 bytes stay unconverted", windows1252, windows1252, "D#\xB0" "7/Gb"},
        {"earlier trimmed UTF-8 form", record({3, "min"}, {3, "7"}, {3, ""}),
         record({1, "min\0"s}, {1, "7\0\0\0\0\0"s}, noExtension2), "D#min7/Gb"},
        {"UTF-8 text turns into Windows-1252", record({3, "\xC2\xB0"}, {3, "7"}, {3, ""}), windows1252, "D#\xB0" "7/Gb"},
        {"a text filling its buffer keeps room for the terminator", record({1, "maj7"}, {1, "9\0\0\0\0\0"s}, noExtension2),
         record({1, "maj\0"s}, {1, "9\0\0\0\0\0"s}, noExtension2), "D#maj9/Gb"},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        w.WriteBytes(c.stored.data(), c.stored.size());
        auto object = ParseOne(w, QSN_CURRENT_VERSION);
        auto* chord = dynamic_cast<CGuitarChordChunk*>(object.get());
        ASSERT_NE(chord, nullptr) << c.name;
        EXPECT_EQ(Name(chord->GetChord(), true), c.chordName) << c.name;
        EXPECT_EQ(Bytes(*chord), c.saved) << c.name;
    }

    // A symbol made here is written the same way.
    CGuitarChordChunk made(77);
    made.SetChord(Chord(0x42, 0x85, "mi", "7"));
    // Shows what a new symbol holds besides its chord: position, first fret, string words and
    // display mode are all 0, yet the diagram size is saved as 0x65.
    EXPECT_EQ(Bytes(made), record({1, "min\0"s}, {1, "7\0\0\0\0\0"s}, noExtension2, 0, 0, 0));
}

TEST(GuitarChord, CutRecordIsCorrupted)
{
    CQsnWriteStream w;
    // 15 strings is the most the size byte can state. The fields then end in 30 bytes of words and
    // one display mode byte, 31 in all, which is as far as the longest cut goes.
    WriteChordRecord(w, 0x08800c00, 0xF5, std::vector<WORD>(15, 0x11), QSN_CURRENT_VERSION, 0);
    std::vector<BYTE> bytes = w.GetBytes();
    for (size_t cut : {1, 2, 20, 31}) {
        CQsnReadStream r(w, nullptr);
        r.SetVersion(QSN_CURRENT_VERSION);
        // The stream is first built on the whole record, then its data is replaced by the
        // shortened copy. The loader must report failure instead of returning a symbol with
        // missing fields filled in.
        r.SetData(std::vector<BYTE>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut)));
        CScoreObjectOwners list;
        EXPECT_FALSE(QsnChunkFactory(r, list)) << cut;
    }
}

TEST(GuitarChord, AppearanceNameFormAndRoomTaken)
{
    IPropertiesOwner doc;
    // The chord reads these properties through the pointer given to SetPropertiesOwner. Since doc
    // is declared before chord it is also destroyed after it.
    doc.CreateSchemaTree(false);
    doc.AddInt(PROP_CHORD_APPEARANCE, false, 2);
    doc.AddBool(PROP_CHORD_LONG_NAMES, false, false);
    doc.AddInt(PROP_CHORD_SCALE, false, 100);
    CGuitarChordChunk chord;
    chord.SetPropertiesOwner(&doc);
    CGuitarChunkData data = Chord(0x42, 0x85, "min", "7");
    chord.SetChord(data);

    struct Case {
        BYTE mode;
        int appearance;
    };
    // 0 and anything above 4 take the document's appearance.
    for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, 2}, Case{255, 2}}) {
        // Modes 1 to 4 map to appearance mode minus 1. Mode 3 therefore gives 2 by its own rule,
        // the same figure as the document's setting.
        chord.SetDisplayMode(c.mode);
        EXPECT_EQ(chord.GetAppearance(), c.appearance) << int(c.mode);
    }
    CString name;
    // The long names property is false, so the quality "min" comes out in its short form "m".
    chord.GetChordName(name);
    EXPECT_STREQ(name.GetString(), "D#m7/Gb");

    // Diagram only, 6 strings of 5 frets at 100 %, a unit of 20: exact figures.
    chord.SetDisplayMode(2);
    EXPECT_EQ(chord.ComputeExtent(20, 10), (tagChordExtent{510, 3061, -1275, 284}));
    // Nothing: no room.
    chord.SetDisplayMode(4);
    // Mode 4 is appearance 3, which draws neither name nor diagram, so the extent equals a
    // value-initialised one.
    EXPECT_EQ(chord.ComputeExtent(20, 10), tagChordExtent{});
    // A unit too small to halve counts as 2; the result is the same for 0, 1 and negative units.
    for (BYTE mode : {1, 2, 3}) {
        chord.SetDisplayMode(mode);
        const tagChordExtent reference = chord.ComputeExtent(2, 10);
        for (int unit : {0, 1, -7}) EXPECT_EQ(chord.ComputeExtent(unit, 10), reference) << int(mode) << ' ' << unit;
    }
    // A first fret above 1 widens the item (and more above 9).
    chord.SetDisplayMode(2);
    data.firstFret = 5;
    chord.SetChord(data);
    // With a unit of 20 the right edge moves from 3061 to 3101, two units, and for first fret 12
    // to 3121, three units.
    EXPECT_EQ(chord.ComputeExtent(20, 10).right, 3101);
    data.firstFret = 12;
    chord.SetChord(data);
    EXPECT_EQ(chord.ComputeExtent(20, 10).right, 3121);
}

TEST(GuitarChord, MatchesTheTools)
{
    struct Case {
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool match;
    };
    // 16531 is the symbol's own tool id. Flag 0x10 alone demands that id; together with 0x10000 it
    // also accepts tool 0, but still not 16529. Flag 0x40 accepts 0 or the own id, 0x100 and
    // 0x100000 match even the unrelated tool 5, and without flags a nonzero extra is what matches.
    const Case cases[] = {
        {0, 0, 1, true},          {0x40, 0, 0, true},       {0x40, 16531, 0, true},  {0x40, 16556, 0, false},
        {0x100, 5, 0, true},      {0x100000, 5, 0, true},   {0x10, 16531, 0, true},  {0x10, 0, 0, false},
        {0x10010, 0, 0, true},    {0x10010, 16529, 0, false}, {0, 16531, 0, false},
    };
    const CGuitarChordChunk chord(1);
    for (const Case& c : cases) EXPECT_EQ(chord.MatchesTool(c.flags, c.tool, c.extra), c.match) << std::hex << c.flags << ' ' << std::dec << c.tool;
    EXPECT_EQ(chord.GetToolId(), 16531u);
}

TEST(GuitarChord, PasteCopiesTheChordAndDeleteRemovesIt)
{
    CSystem bar(100);
    CMeasure measure(1000);
    measure.SetSystem(&bar, true);
    auto source = std::make_unique<CGuitarChordChunk>(5);
    source->SetPosition(0x2000);
    source->SetChord(Chord(0x42, 0x85, "min", "7"));
    source->SetDisplayMode(3);
    source->SetVerticalPlacement(0x01801000);
    // Ownership moves into the measure here and source is empty afterwards, so the raw pointer
    // returned is the only way left to reach the original.
    CGuitarChordChunk* original = static_cast<CGuitarChordChunk*>(measure.AddChunk(std::move(source)));

    // The transaction takes new ids from this counter through the pointer and raises it before
    // use, so the copy gets 41.
    DWORD counter = 40;
    COperationTransaction direct(nullptr, nullptr, &counter);
    CPasteAssociationsMap associations;
    // The last argument is added to the position, 0x2000 + 0x100 = 0x2100. The map records the
    // copy under the original's id 5, so that other pasted objects can find their new partner.
    CGuitarChordChunk* copy = original->PasteInto(&measure, &direct, &associations, 0x100);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), 41u);
    EXPECT_EQ(copy->GetPosition(), 0x2100);
    EXPECT_EQ(copy->GetChord(), original->GetChord());
    EXPECT_EQ(copy->GetDisplayMode(), 3);
    EXPECT_EQ(copy->GetVerticalPlacement(), 0x01801000u);
    EXPECT_EQ(associations.Find(5), copy);
    EXPECT_EQ(measure.GetChunkCount(), 2);

    // The copy pointer is not used after this call. The result is checked on the measure alone,
    // which must still hold the original as its single chunk.
    EXPECT_TRUE(copy->Delete(nullptr));
    EXPECT_EQ(measure.GetChunkCount(), 1);
    EXPECT_EQ(measure.GetChunk(0), original);
}

} // namespace
