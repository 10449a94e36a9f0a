// Writes score files of the old, page-oriented format for the tests: the header, parts, staves,
// pages, page lines and staff blocks with their element records, each from a small table. Field
// gates follow the file version given. Lengths are written in file units of the page (units per
// inch given per file; 9144 keeps them equal to score units).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace legacy_test {

// One element of a staff block. Record writes the tag, a length byte, the offset, the rectangle
// where the tag has one, and then the body.
struct Rec {
    // Record looks at the fourth character to decide whether a rectangle follows, so a shorter tag
    // must not be used.
    std::string tag;                 // four characters
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int xo = 0;
    // Written from version 285 on; in earlier versions it is dropped.
    int flags = 0;
    std::vector<uint8_t> body;       // the body as stored
};

inline Rec Plain(const std::string& tag, int x = 0) { return Rec{tag, x, 0, x, 0, 0, 0, {}}; }

struct Block {
    int left = 0, right = 30000;
    std::vector<Rec> records;        // "send" is added when missing
    std::vector<uint8_t> text;       // the text buffer
};

// The file stores the number of entries but none for the blocks, so both vectors must have the
// same length or what follows is read from the wrong place.
struct Line {
    struct Entry {
        int staff = 0;
        int sizeIndex = 0;
        int gap = 2000;
    };
    std::vector<Entry> entries;
    std::vector<Block> blocks;       // one per entry
};

struct Page {
    std::string imagePath;
    int pageInFile = 1;
    std::vector<Line> lines;
};

struct Staff {
    std::string name = "Staff";
    std::string abbreviation = "St.";
    // Written from version 276 on as a word, where -1 becomes 0xFFFF.
    int templateIndex = -1;
    int programs[4] = {0, 0, 0, 0};
    int flags = 0;
};

struct Part {
    std::string name = "Part";
    std::vector<Staff> staves;
    std::vector<Page> pages;
};

struct Style {
    std::string name;
    int height = 0;
    std::string face = "Arial";
};

struct File {
    int version = 297;
    int unitsPerInch = 9144;
    std::vector<Style> styles;
    std::vector<std::pair<int, int>> staffSizes{{0, 2400}};
    std::string title = "Title";
    std::string composer = "Composer";
    std::vector<Part> parts;
};

// Appends to one buffer in file order; nothing is moved afterwards, and just the length byte of a
// record is filled in later. The gates use the version given to the constructor in some places and
// the one in File in others, so the two must be equal, as WriteFile makes them.
class Writer {
public:
    explicit Writer(int version) : m_version(version) {}
    std::vector<uint8_t>& Bytes() { return m_out; }

    // Keeps the low eight bits, so -1 is stored as 0xFF and larger values lose their upper part
    // without notice.
    void U8(int v) { m_out.push_back(static_cast<uint8_t>(v)); }
    // High byte first: 9144, or 0x23B8, is stored as 23 B8.
    void U16(int v) { U8(v >> 8); U8(v); }
    void U32(uint32_t v) { U16(static_cast<int>(v >> 16)); U16(static_cast<int>(v & 0xFFFF)); }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    // A length word and the characters, with no closing zero; an empty string is two zero bytes.
    void Str(const std::string& s) { U16(static_cast<int>(s.size())); m_out.insert(m_out.end(), s.begin(), s.end()); }
    // A short tag is filled up with spaces and a long one is cut, so a tag takes four bytes in the
    // file.
    void Tag(const std::string& t) { for (size_t i = 0; i < 4; ++i) U8(i < t.size() ? t[i] : ' '); }
    // Low byte first, unlike the words around it; the style entries use this order for their
    // numbers. The cast to unsigned makes the shifts work on the plain bit pattern of a negative
    // height.
    void LE32(int32_t v) { for (int i = 0; i < 4; ++i) U8(static_cast<int>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF)); }

    void Record(const Rec& r)
    {
        // An index and not a pointer, because the buffer may move while the record grows.
        const size_t start = m_out.size();
        Tag(r.tag);
        U8(0);   // length, set below
        // From 285 the header holds a flags byte and a two-byte offset; before that a single
        // offset byte, so larger offsets are cut to their low eight bits.
        if (m_version >= 285) {
            U8(r.flags);
            U16(r.xo);
        } else {
            U8(r.xo);
        }
        // Tags ending in ~ or ^ have no rectangle, so coordinates given in such a Rec are not
        // written.
        if (r.tag[3] != '~' && r.tag[3] != '^') {
            U16(r.x1);
            U16(r.y1);
            U16(r.x2);
            U16(r.y2);
        }
        m_out.insert(m_out.end(), r.body.begin(), r.body.end());
        const size_t length = m_out.size() - start;
        // The length counts from the first tag character to the end of the body and is capped at
        // 127. A plain "send" takes 4+1+1+2+8 = 16 bytes from version 285 and 14 before.
        m_out[start + 4] = static_cast<uint8_t>(std::min<size_t>(length, 127));
    }

    // The parameter type needs its namespace because inside this class the name Block means this
    // function.
    void Block(const legacy_test::Block& b)
    {
        Zeros(2);
        U16(b.left);
        U16(0);
        U16(b.right);
        U16(0);
        if (m_version >= 279) Zeros(2);
        Zeros(4);
        U16(0);
        U16(0);
        U16(0);
        U16(0);   // length bound: every record counts more than it
        // Versions before 266 have neither this length nor the text bytes after the records, so
        // the text of a Block is left out there, just as Event leaves out its lyrics offset.
        if (m_version >= 266) U16(static_cast<int>(b.text.size()));
        bool ended = false;
        for (const Rec& r : b.records) {
            Record(r);
            // Each record overwrites the flag, so just a "send" in last place counts. An empty
            // block, or one that goes on after a "send", gets another at its end.
            ended = r.tag == "send";
        }
        if (!ended) Record(Plain("send"));
        if (m_version >= 266) m_out.insert(m_out.end(), b.text.begin(), b.text.end());
    }

    void OldTable()
    {
        // Up to version 275 an empty table stands here, four zero bytes and a count of zero. It
        // occurs once in the file header and once in each part.
        if (m_version > 275) return;
        Zeros(4);
        U16(0);
    }

    void Write(const File& f)
    {
        Tag("QSN ");
        U16(f.version);
        // Styles exist from version 267. Each takes a fixed 64+4+16+8+32+8 = 132 bytes, so the
        // names are filled up with zeros or cut to their field width.
        if (f.version >= 267) {
            U16(static_cast<int>(f.styles.size()));
            for (const Style& s : f.styles) {
                std::string name = s.name;
                name.resize(64, '\0');
                m_out.insert(m_out.end(), name.begin(), name.end());
                LE32(s.height);
                for (int i = 0; i < 4; ++i) LE32(0);
                Zeros(8);
                std::string face = s.face;
                face.resize(32, '\0');
                m_out.insert(m_out.end(), face.begin(), face.end());
                LE32(0);
                LE32(0);
            }
        }
        U16(static_cast<int>(f.staffSizes.size()));
        for (const auto& [a, b] : f.staffSizes) {
            U16(a);
            U16(b);
        }
        U16(0);   // instrument templates: none
        U16(0);
        if (f.version >= 292) U16(0);   // drum track: no entries (or an empty name)
        Zeros(22);
        OldTable();
        // The number of parts comes before the titles and the gated fields, while the parts
        // themselves follow after them.
        U16(static_cast<int>(f.parts.size()));
        Str(f.title);
        Str(f.composer);
        // These fields are all zero, but their sizes must be exact for the parts to be found: 559
        // bytes at version 297 and two bytes before 265.
        if (f.version >= 286) Zeros(2);
        Zeros(2);
        if (f.version >= 265) Zeros(2);
        if (f.version >= 271) U16(0);
        if (f.version >= 276) Zeros(518);
        if (f.version >= 287) Zeros(33);
        for (const Part& p : f.parts) WritePart(f, p);
    }

    void WritePart(const File& f, const Part& p)
    {
        Zeros(26);
        OldTable();
        Zeros(4);
        U16(static_cast<int>(p.staves.size()));
        // The fixed-size data of all staves comes first and the names follow in a second pass, so
        // the two loops cannot be merged. An entry here takes 11 bytes, or 15 before version 273.
        for (const Staff& s : p.staves) {
            Zeros(3);
            for (int prog : s.programs) U8(prog);
            if (m_version < 273) Zeros(4);
            Zeros(2);
            U16(s.flags);
        }
        for (const Staff& s : p.staves) {
            if (m_version >= 276) U16(s.templateIndex & 0xFFFF);
            Str(s.name);
            Str(s.abbreviation);
        }
        // Forty entries of 32 bytes, or of 36 from version 288: 1280 or 1440 zero bytes.
        if (m_version >= 276) Zeros(40 * (m_version < 288 ? 32 : 36));
        if (m_version >= 282) Zeros(3);
        if (m_version >= 283) Zeros(1);
        Str(p.name);
        Str("");
        U16(static_cast<int>(p.pages.size()));
        for (const Page& page : p.pages) {
            Zeros(2);
            // Page record: eleven words, the fourth the units per inch.
            const int words[11] = {0, 0, 0, f.unitsPerInch, 0, 20000, 28000, 1000, 1000, 1000, 1000};
            for (int w : words) U16(w);
            Str(page.imagePath);
            U16(page.pageInFile);
            U16(static_cast<int>(page.lines.size()));
            for (const Line& line : page.lines) {
                Zeros(6);
                U16(static_cast<int>(line.entries.size()));
                for (const Line::Entry& e : line.entries) {
                    U8(e.staff);
                    U8(0);
                    U8(e.sizeIndex);
                    // With this gap an entry is 11 bytes long, and 15 before version 273.
                    Zeros(m_version < 273 ? 8 : 4);
                    U16(e.gap);
                    Zeros(2);
                }
                Zeros(10);
                for (const legacy_test::Block& b : line.blocks) Block(b);
            }
        }
    }

private:
    int m_version;
    std::vector<uint8_t> m_out;
};

// The entry point for the tests: one version feeds both the writer's gates and those taken from
// the file, and the bytes are returned as a copy.
inline std::vector<uint8_t> WriteFile(const File& f)
{
    Writer w(f.version);
    w.Write(f);
    return w.Bytes();
}

// Record bodies, by version, as the old program stored them.
struct Body {
    int version;
    std::vector<uint8_t> b;
    // Each call returns the body itself, so the fields of a record can be chained in stored order.
    Body& U8(int v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    Body& U16(int v) { U8(v >> 8); return U8(v); }
    Body& Z(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

inline Rec Event(int version, int x, int lyricsOffset = 0, bool grace = false)
{
    // The lyrics offset counts back from the end of the block's text, as TextBuffer::Offset gives
    // it. It is stored from version 266 on.
    Body body{version, {}};
    body.Z(6);
    if (version >= 266) body.U16(lyricsOffset);
    return Rec{grace ? "grcn" : "vrte", x, 0, x + 200, 0, 0, 0, body.b};
}

// A stem (stemFlags non-zero) or a rest (stemFlags 0) with articulation bytes A..F.
inline Rec Stem(int version, int kind, int dots, int stemFlags, int voice, int y1 = 0, int y2 = 0,
                std::vector<int> articulation = {0, 0, 0, 0, 0, 0})
{
    Body body{version, {}};
    body.U8(kind).U8(dots).U8(stemFlags).U8(voice).Z(1).U8(articulation[0]);
    // Before 273 just the first articulation byte is stored, followed by two spare bytes; from 273
    // all six are. The vector must therefore hold six values. The body grows from 9 bytes in the
    // oldest form to 20 at version 296.
    if (version < 273) body.Z(2);
    else
        for (size_t i = 1; i < 6; ++i) body.U8(articulation[i]);
    if (version >= 289) body.Z(3);
    body.Z(1);
    if (version >= 293) body.Z(1);
    if (version >= 296) body.Z(4);
    return Rec{"stem", 0, y1, 0, y2, 0, 0, body.b};
}

inline Rec Note(int version, int p, int accidental)
{
    Body body{version, {}};
    // The tag ends in ~, so this body follows the record header directly, without a rectangle.
    body.Z(1).U8(p).Z(2).U8(accidental).Z(version < 290 ? 1 : 2);
    if (version >= 274) body.Z(2);
    return Rec{"not~", 0, 0, 0, 0, 0, 0, body.b};
}

inline Rec Barline(int x, int type = 0, int repeat = 0, int endings = 0)
{
    Body body{0, {}};
    body.Z(4).U8(type).Z(1).U8(repeat).U8(endings);
    return Rec{"barl", x, 0, x + 50, 0, 0, 0, body.b};
}


inline Rec Clef(int x, int x2, int clefByte)
{
    Body body{0, {}};
    body.U8(clefByte).Z(1);
    return Rec{"clef", x, 0, x2, 0, 0, 0, body.b};
}

inline Rec Key(int x, int x2, int direction, int count)
{
    Body body{0, {}};
    body.Z(4).U8(direction).U8(count).Z(1);
    return Rec{"kysg", x, 0, x2, 0, 0, 0, body.b};
}

inline Rec Time(int x, int x2, int numerator, int denominator)
{
    Body body{0, {}};
    body.Z(2).U8(numerator).U8(denominator);
    return Rec{"tmsg", x, 0, x2, 0, 0, 0, body.b};
}

inline Rec Jump(int x1, int x2, int kind)
{
    Body body{0, {}};
    body.U8(kind).Z(1);
    return Rec{"repe", x1, 0, x2, 0, 0, 0, body.b};
}

inline Rec TextRec(int x, int y, int offset)
{
    Body body{0, {}};
    body.U16(offset).Z(2);
    return Rec{"text", x, y, x + 100, y + 100, 0, 0, body.b};
}

inline Rec Symbol(const std::string& tag, int x, int y2, int kind, int version = 297)
{
    Body body{version, {}};
    // The tail depends on the tag: "dyns" has one spare byte, "temp" has one and four more from
    // version 290, and other tags have the kind alone.
    if (tag == "dyns") body.U8(kind).Z(1);
    else if (tag == "temp") {
        body.U8(kind).Z(1);
        if (version >= 290) body.Z(4);
    } else body.U8(kind);
    return Rec{tag, x, y2 - 100, x + 100, y2, 0, 0, body.b};
}

// A text buffer holding entries; each entry's offset (end of buffer - q) is returned in order.
// A text entry: 2 bytes d (0), 2 bytes style, 2 spare, then the bytes and a zero.
// A lyrics entry: 2 bytes d (0), 3 spare bytes, then the syllables with their type bytes.
struct TextBuffer {
    std::vector<uint8_t> bytes;
    // Positions from the front of the buffer; Offset turns them into the distance from the end
    // that the records store.
    std::vector<int> starts;
    void AddText(const std::string& text, int style)
    {
        starts.push_back(static_cast<int>(bytes.size()));
        bytes.push_back(0); bytes.push_back(0);   // d = 0: the string starts at q + 6
        // The style is stored low byte first, unlike the words that the Writer puts out.
        bytes.push_back(static_cast<uint8_t>(style)); bytes.push_back(static_cast<uint8_t>(style >> 8));
        bytes.push_back(0); bytes.push_back(0);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // Syllables with their type bytes: d = 0 puts the first type byte at q + 5.
    void AddLyrics(const std::vector<std::pair<std::string, int>>& syllables)
    {
        starts.push_back(static_cast<int>(bytes.size()));
        bytes.push_back(0); bytes.push_back(0);
        bytes.push_back(0); bytes.push_back(0); bytes.push_back(0);
        for (size_t i = 0; i < syllables.size(); ++i) {
            // A byte 4 separates the syllables. "Hal" with type 12 and "le" with type 0 become
            // five zero bytes, 12, Hal, 4, 0, le and a closing zero, 14 bytes in all.
            if (i > 0) bytes.push_back(4);
            bytes.push_back(static_cast<uint8_t>(syllables[i].second));
            bytes.insert(bytes.end(), syllables[i].first.begin(), syllables[i].first.end());
        }
        bytes.push_back(0);
    }
    // Call this after the last entry has been added, since each addition moves the end. With the
    // 14-byte lyrics entry and the 12-byte "dolce" entry of FullScore the offsets are 26 and 12.
    int Offset(size_t entry) const { return static_cast<int>(bytes.size()) - starts[entry]; }
};

// Slurs ("slur", "slu-") and ties ("tieb", "tie-"): link, four points, the voice where stored.
inline Rec Arc(int version, const std::string& tag, int link, std::vector<int> points, int voice, int x1 = 0, int y1 = 0,
               int x2 = 0, int y2 = 0)
{
    Body body{version, {}};
    body.U16(link).Z(1);
    // The four points always take eight words; missing ones become zero, so the closing half of a
    // tie can pass an empty list.
    points.resize(8, 0);
    for (int p : points) body.U16(p);
    body.Z(4);
    const bool slur = tag == "slur" || tag == "slu-";
    // Slurs store their voice from 291 and ties from 294, so between these versions the two bodies
    // differ in length.
    if ((slur && version >= 291) || (!slur && version >= 294)) body.U16(voice);
    if (slur && version >= 295) body.Z(1);
    return Rec{tag, x1, y1, x2, y2, 0, 0, body.b};
}

inline Rec BeamRec(int version, bool start, int link)
{
    Body body{version, {}};
    // The link number is what joins a start record to its end record. The end has the tag "bea~"
    // and therefore no rectangle.
    body.U16(link).Z(2);
    if (start && version >= 280) body.Z(4);
    return Rec{start ? "beam" : "bea~", 0, 0, 0, 0, 0, 0, body.b};
}

inline Rec TupletRec(int version, bool start, int link, int count = 3, int inTimeOf = 2)
{
    Body body{version, {}};
    // The end record carries just the link; the count and its "in time of" value are stored at the
    // start.
    if (!start) {
        body.U16(link).Z(6);
        return Rec{"tup~", 0, 0, 0, 0, 0, 0, body.b};
    }
    body.U16(link).Z(2);
    if (version >= 280) body.Z(4);
    body.U8(count).U8(inTimeOf).Z(4);
    return Rec{"tupl", 0, 100, 0, 300, 0, 0, body.b};
}

// A hairpin ("dyna", the tail from 290) or a trill ("tril", the tail from 292).
inline Rec LineRec(int version, const std::string& tag, int x1, int x2, int kind, int voice)
{
    Body body{version, {}};
    body.U16(1).U8(kind);
    // The spare byte comes in at different versions for the two tags, but the voice at 291 for
    // both: a trill at 291 has a voice and no spare byte.
    if (version >= (tag == "tril" ? 292 : 290)) body.Z(1);
    if (version >= 291) body.U16(voice);
    return Rec{tag, x1, 100, x2, 300, 0, 0, body.b};
}

// "acct", "all8", "cres" and "ritt": two values, the kind, the gated spare bytes and voice.
inline Rec KindLine(int version, const std::string& tag, int x1, int x2, int kind, int voice)
{
    Body body{version, {}};
    body.U16(0).U16(0);
    // The kind widens from a byte to a word at 278. A kind of 4096 is stored as 10 00 from then
    // on, and as a zero byte before.
    if (version < 278) body.U8(kind);
    else body.U16(kind);
    // The gates differ by tag: "cres" has both the spare bytes and the voice, "acct" just the
    // spare bytes, "all8" just the voice, and "ritt" gets its spare bytes at 297.
    if ((tag == "cres" || tag == "acct") && version >= 290) body.Z(2);
    if (tag == "ritt" && version >= 297) body.Z(2);
    if ((tag == "cres" || tag == "all8") && version >= 291) body.U16(voice);
    return Rec{tag, x1, 100, x2, 300, 0, 0, body.b};
}

inline Rec PedalRec(int version, int link, int steps, int kind, int x1, int x2)
{
    Body body{version, {}};
    body.U16(link);
    if (version < 275) body.U8(steps);
    else body.U16(steps);
    body.U8(kind);
    return Rec{"pedd", x1, 200, x2, 400, 0, 0, body.b};
}

inline Rec PedalStepRec(int version, int link, int index, int kind, int stepX)
{
    Body body{version, {}};
    // Version 275 changes the order as well as the widths: the position moves from last to first
    // and the index becomes a word, so 6 bytes turn into 7. The tag changes with it, and neither
    // form has a rectangle.
    if (version < 275) body.U16(link).U8(index).U8(kind).U16(stepX);
    else body.U16(stepX).U16(link).U16(index).U8(kind);
    return Rec{version < 275 ? "ped~" : "ped^", 0, 0, 0, 0, 0, 0, body.b};
}

inline Rec ArpeggioRec(int version, int link, int kind, int playLength)
{
    Body body{version, {}};
    body.U16(link).Z(2).U8(kind);
    // Stored from version 299 on; for earlier versions the argument has no effect.
    if (version >= 299) body.U8(playLength);
    return Rec{"arpg", 0, 100, 0, 900, 0, 0, body.b};
}

inline Rec TempoMarkRec(int x, int noteValue, int dots, int bpm)
{
    Body body{0, {}};
    // Dots and note value share one word, dots in the high byte: value 4 with one dot is 0x0104.
    body.U16((dots << 8) | noteValue).U16(bpm);
    return Rec{"temk", x, 0, x + 300, 200, 0, 0, body.b};
}

inline Rec ChordRec(int x, int root, const std::string& quality, std::vector<int> strings)
{
    Body body{0, {}};
    body.U8(root).U8(0);
    for (const std::string& text : {quality, std::string("7"), std::string()}) {
        body.U16(static_cast<int>(text.size()));
        body.b.insert(body.b.end(), text.begin(), text.end());
    }
    // The number of strings sits in the upper four bits, with 5 in the lower: six strings give
    // 0x65. More than 15 would not fit.
    body.U8(static_cast<int>(strings.size() << 4) | 5).U8(1);
    for (int w : strings) body.U16(w);
    return Rec{"guch", x, 0, x + 400, 300, 0, 0, body.b};
}

// One logical score: two parts, the first a piano staff pair over two pages (a tie and a beam
// across the barline, lyrics, texts, every converted tag), the second one staff.
inline File FullScore(int v)
{
    File f;
    f.version = v;
    f.styles = {Style{"s0", 120}, Style{"s1", 100}, Style{"s2", 140}};
    f.staffSizes = {{0, 2400}, {0, 2000}};
    TextBuffer text;
    // Both entries must be in the buffer before the records below ask for their offsets.
    text.AddLyrics({{"Hal", 12}, {"le", 0}});
    text.AddText("dolce", 2);
    const auto note = [v](int p) { return Note(v, p, 0); };
    // Link numbers are counted per kind of element, so beam 1, tuplet 1 and arpeggio 1 do not
    // clash. Tie 2 and tuplet 1 open in the event at 5000 and close at 9000, beyond the barline at
    // 8000, while beam 1 closes at 5000.
    std::vector<Rec> upper = {
        Plain("sbeg"), Clef(100, 600, 2), Key(700, 1200, 16, 2), Time(1300, 2000, 3, 4),
        Event(v, 3000, text.Offset(0)), Stem(v, 5, 0, 8, 0, 100, 900, {0xC0, 0x80, 0, 0x80, 0x03, 2}), BeamRec(v, true, 1),
        note(100), note(104), ArpeggioRec(v, 1, 1, 40),
        Event(v, 5000), Stem(v, 5, 0, 8, 0, 100, 900), BeamRec(v, false, 1), note(102),
        Arc(v, "tieb", 2, {0, 100, 0, 200, 0, 0, 0, 0}, 0), TupletRec(v, true, 1, 3, 2),
        Symbol("dyns", 3000, 1500, 3), Symbol("temp", 3200, 1500, 2, v), Symbol("brth", 6000, 0, 1), Symbol("fing", 6500, 0, 2),
        TempoMarkRec(2500, 4, 0, 120), TextRec(4000, 100, text.Offset(1)), ChordRec(3000, 3, "m", {0x11, 0x12, 0x13, 0x20, 0x11, 0x11}), LineRec(v, "dyna", 3000, 7000, 1, 0),
        KindLine(v, "cres", 3000, 9000, 1, 0), KindLine(v, "all8", 3000, 7000, 4096, 0), KindLine(v, "acct", 3000, 7000, 4, 0),
        KindLine(v, "ritt", 3000, 7000, 0, 0), LineRec(v, "tril", 3000, 6000, 2, 0),
        Arc(v, "slur", 3, {3000, 500, 3500, 300, 6500, 300, 7000, 500}, 0, 3000, 300, 7000, 500), Jump(7500, 7500, 10),
        Barline(8000, 134, 0x11, 1),
        Event(v, 9000), Stem(v, 5, 0, 8, 0, 100, 900), note(102), Arc(v, "tie-", 2, {}, 0), TupletRec(v, false, 1),
        Event(v, 11000), Stem(v, 4, 1, 0, 1, 100, 500), Jump(12000, 12000, 3),
        Plain("send")};
    // The arpeggio has link 1 as in the upper staff. The pedal and its step record share a link
    // too, and the event at 9000 is a grace event.
    std::vector<Rec> lower = {
        Plain("sbeg"), Clef(100, 600, 1), Event(v, 3000), Stem(v, 4, 0, 1, 0), note(90), ArpeggioRec(v, 1, 1, 40),
        PedalRec(v, 1, 3, 16, 3000, 12000), PedalStepRec(v, 1, 0, 16, 2000), Symbol("pedl", 3000, 1200, 1),
        Event(v, 9000, 0, true), Stem(v, 6, 0, 8, 0), note(92), Plain("send")};
    Part piano;
    piano.name = "Piano";
    piano.staves = {Staff{"Right", "R.", -1, {1, 0, 0, 0}, 1}, Staff{"Left", "L.", v >= 276 ? 5 : -1, {1, 0, 0, 0}, 2}};
    Page first;
    first.imagePath = "C:\\scans\\one.tif";
    Line line1;
    line1.entries = {{0, 0, 2000}, {1, 1, 2400}};
    line1.blocks = {Block{0, 14000, upper, text.bytes}, Block{0, 14000, lower, {}}};
    first.lines.push_back(line1);
    Page second;
    Line line2;
    // The second page shows staff 0 alone, so a reader cannot count on each line holding all
    // staves of the part.
    line2.entries = {{0, 0, 2000}};
    line2.blocks = {Block{0, 14000, {Plain("sbeg"), Event(v, 1000), Stem(v, 2, 0, 0, 0, 0, 300), Barline(7000),
                                     Event(v, 8000), Stem(v, 12, 0, 0, 0), Plain("send")}, {}}};
    second.lines.push_back(line2);
    piano.pages = {first, second};
    Part solo;
    solo.name = "Flute";
    solo.staves = {Staff{"Flute", "Fl.", -1, {73, 0, 0, 0}, 0}};
    Page page;
    Line line;
    line.entries = {{0, 0, 2000}};
    // The beam end with link 1 and the tie end with link 2 have no start in this part, although
    // the first part uses the same numbers.
    line.blocks = {Block{0, 14000, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), BeamRec(v, false, 1), note(110),
                                    Arc(v, "tie-", 2, {}, 0), Plain("send")}, {}}};
    page.lines.push_back(line);
    solo.pages = {page};
    f.parts = {piano, solo};
    return f;
}

} // namespace legacy_test
