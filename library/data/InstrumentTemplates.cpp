/*
 * Keeps a list of up to 256 instrument templates in a fixed array and moves it between memory, a
 * text file and the binary score stream. A new list reads the user's file and turns to the
 * program's file when that fails; both go through ReadText, which writes rows over those already
 * present and trims the count last. Names read or set go through CopyToField, which leaves a field
 * terminated and zero-filled, and the binary form stores such fields whole. Merge appends another
 * list's missing templates and reports where each one ended up, so that indexes into that list can
 * be translated.
 */
#include "library/data/InstrumentTemplates.h"

#include "library/data/InstrumentNames.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

constexpr const char* kUserFileName = "instemp.def";
constexpr const char* kDefaultFileName = "instemp.dat";
// Room for 1023 characters and the terminator; a row as WriteText lays it out is far shorter.
constexpr size_t kLineBuffer = 1024;

// The decimal number at the start of text (leading blanks and a sign allowed, anything after the
// digits ignored; 0 when there are none), clamped to 32 bits.
long long LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        // Clamping after each digit keeps value * 10 within long long however many digits follow.
        // The limit is the full unsigned 32-bit range because colours are read through here as
        // well.
        if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
    }
    return negative ? -value : value;
}

// LeadingNumber can return up to 4294967295 in either direction, which an int cannot hold.
int ToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// Reads one line into at most kLineBuffer - 1 characters (the rest of a longer line is skipped),
// without its line end. A line missing at the end of the file reads as an empty line.
std::string ReadLine(std::istream& in)
{
    std::string line;
    if (!in.good()) return line;
    char buffer[kLineBuffer];
    in.getline(buffer, sizeof buffer);
    line.assign(buffer, std::strlen(buffer));
    // When the buffer fills before a line end is found, getline sets failbit alone. The flag has
    // to be cleared first, or ignore and all later reads would do nothing.
    if (in.fail() && !in.eof() && !in.bad()) {
        // The line was longer than the buffer: drop its rest.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    // LoadFromFile passes the raw file bytes, so the CR of a CR LF line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The text of a quoted field: from pos (just after the opening quote), of the first span characters
// everything before the last backslash. Returns where the field's text ends in line: that
// backslash, or for a field written without the "\0" ending its closing quote; npos when neither
// is there.
size_t TakeQuoted(const std::string& line, size_t pos, size_t span, std::string& text)
{
    text.clear();
    if (pos > line.size()) return std::string::npos;
    // A padded name is 25 characters plus the two of "\0", which makes the span of 27 passed for
    // it, so the window ends just before the closing quote. For Piano, the backslash is at offset
    // 5 and the five characters before it are the text. Searching for the last backslash lets a
    // name contain one itself.
    const std::string window = line.substr(pos, span);
    size_t end = window.rfind('\\');
    if (end == std::string::npos) end = window.find('"');
    if (end == std::string::npos) return std::string::npos;
    text = window.substr(0, end);
    return pos + end;
}

std::string Quoted(const char* field, size_t size)
{
    // The search for the terminator stops at the field's end, and a field without one is cut to
    // size - 1 characters. Full stops then fill the text to that length: Piano in a 26-byte field
    // gets 26 - 1 - 5 = 20 of them.
    std::string text(field, strnlen(field, size));
    if (text.size() > size - 1) text.resize(size - 1);
    // A line break (possible in a name taken from a score file) would split the row.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "\"" + text + "\\0" + std::string(size - 1 - text.size(), '.') + "\"";
}

bool SameTemplate(const tagInstrumentTemplate& a, const tagInstrumentTemplate& b)
{
    // Text is compared only up to its terminator, so bytes behind it do not matter. The number is
    // not compared, because equal templates may stand at different indexes in two lists.
    return std::strncmp(a.name, b.name, sizeof a.name) == 0 &&
           std::strncmp(a.abbreviation, b.abbreviation, sizeof a.abbreviation) == 0 && a.program == b.program &&
           a.transposition == b.transposition && a.color == b.color && (a.percussion != 0) == (b.percussion != 0);
}

CString FieldText(const char* field, size_t size) { return CString(field, static_cast<int>(strnlen(field, size))); }

} // namespace

void CopyToField(char* field, size_t size, const char* text)
{
    // Clearing the whole field supplies the terminator and gives the unused bytes a fixed value,
    // which matters because Write stores them too. The text must not lie inside the field, since
    // it would be erased before it is copied. Of a 30-character text, a 26-byte field keeps 25.
    std::memset(field, 0, size);
    if (!text || size == 0) return;
    std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

CInstrumentTemplateList::CInstrumentTemplateList()
{
    // Rows of a user's file that fails part-way stay in the array. A successful read of the
    // program's file starts again at row 0 and cuts the count to its own, so none of them remain.
    if (!LoadUserTemplates()) LoadDefaultTemplates();
}

const tagInstrumentTemplate* CInstrumentTemplateList::GetAt(int index) const
{
    return index >= 0 && index < m_count ? &m_templates[index] : nullptr;
}

tagInstrumentTemplate* CInstrumentTemplateList::GetAt(int index)
{
    return index >= 0 && index < m_count ? &m_templates[index] : nullptr;
}

CString CInstrumentTemplateList::GetUserTemplatesPath() { return LibraryFilePath(GetLibraryUserDataFolder(), kUserFileName); }

CString CInstrumentTemplateList::GetDefaultTemplatesPath() { return LibraryFilePath(GetLibraryProgramFolder(), kDefaultFileName); }

bool CInstrumentTemplateList::LoadUserTemplates() { return LoadFromFile(GetUserTemplatesPath()); }

bool CInstrumentTemplateList::LoadDefaultTemplates() { return LoadFromFile(GetDefaultTemplatesPath()); }

bool CInstrumentTemplateList::SaveUserTemplates() const { return SaveToFile(GetUserTemplatesPath()); }

bool CInstrumentTemplateList::LoadFromFile(const CString& path)
{
    if (path.IsEmpty()) return false;
    const auto bytes = ReadFileBytes(ToNativePath(path), kMaxLibraryFileSize);
    if (!bytes) return false;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    return ReadText(in);
}

bool CInstrumentTemplateList::SaveToFile(const CString& path) const
{
    if (path.IsEmpty()) return false;
    std::ostringstream out;
    // The text is complete in memory before the file is touched, so a formatting failure does not
    // affect the file on disk.
    if (!WriteText(out)) return false;
    const std::string text = out.str();
    return WriteFileAtomically(path, text.data(), text.size());
}

bool CInstrumentTemplateList::ReadText(std::istream& in)
{
    // Header: count, instrument name set, drum name set.
    const std::string header = ReadLine(in);
    const size_t c1 = header.find(',');
    const long long headerCount = LeadingNumber(header.substr(0, c1));
    // Refused before anything changes. A failure further down keeps the rows read so far, but
    // leaves both name sets as they were.
    if (headerCount <= 0) return false;
    long long instrumentSet = 0;
    long long drumSet = 0;
    if (c1 != std::string::npos) {
        const size_t c2 = header.find(',', c1 + 1);
        instrumentSet = LeadingNumber(header.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
        if (c2 != std::string::npos) {
            std::string rest = header.substr(c2 + 1);
            if (!rest.empty()) rest.pop_back();
            drumSet = LeadingNumber(rest);
        }
    }

    for (long long i = 0; i < headerCount; ++i) {
        // Rows below m_count overwrite existing templates and need no room. Only a row to be
        // appended can meet the limit, so row 256, the 257th, fails.
        if (i >= m_count && m_count >= MAX_INSTRUMENT_TEMPLATES) return false;
        const std::string line = ReadLine(in);
        size_t comma = line.find(',');
        // The row number must equal its position. A file that ends early yields empty lines, which
        // read as 0 and so fail here for any row after the first.
        if (LeadingNumber(line.substr(0, comma)) != i) return false;

        std::string name;
        std::string abbreviation;
        size_t cursor = line.find('"');
        size_t slash = std::string::npos;
        // From here on npos is handed along: once a quote mark or comma is missing, the later
        // searches are skipped and the remaining fields stay empty or 0.
        if (cursor != std::string::npos) slash = TakeQuoted(line, cursor + 1, INSTRUMENT_TEMPLATE_NAME_SIZE + 1, name);
        cursor = slash;
        // Searching from the end of the name's text keeps a comma inside the name from being taken
        // for a separator.
        if (cursor != std::string::npos) cursor = line.find(',', cursor);
        if (cursor != std::string::npos) cursor = line.find('"', cursor);
        slash = std::string::npos;
        if (cursor != std::string::npos)
            slash = TakeQuoted(line, cursor + 1, INSTRUMENT_TEMPLATE_ABBREV_SIZE + 1, abbreviation);

        // program, transposition, percussion (written as 0 by older files), colour.
        long long numbers[4] = {0, 0, 0, 0};
        cursor = slash == std::string::npos ? std::string::npos : line.find(',', slash);
        // Each pass takes the text between two commas: ", 40, -2, 1, 255," gives program 40,
        // transposition -2, percussion on and colour 255. Numbers missing at the end of the row
        // stay 0.
        for (long long& number : numbers) {
            if (cursor == std::string::npos) break;
            const size_t next = line.find(',', cursor + 1);
            number = LeadingNumber(line.substr(cursor + 1, next == std::string::npos ? std::string::npos : next - cursor - 1));
            cursor = next;
        }

        // A carriage return inside a field is kept as the blank the writer puts in its place, so a
        // template reads back as it was written.
        for (std::string* field : {&name, &abbreviation}) std::replace(field->begin(), field->end(), '\r', ' ');

        const int index = static_cast<int>(i);
        // Rows come in sequence, so an index not below m_count equals it and the list grows
        // without gaps. InitTemplate also sets the template's number, which the code below does
        // not.
        if (index >= m_count) {
            ++m_count;
            InitTemplate(index);
        }
        tagInstrumentTemplate& t = m_templates[index];
        CopyToField(t.name, sizeof t.name, name.c_str());
        CopyToField(t.abbreviation, sizeof t.abbreviation, abbreviation.c_str());
        t.program = static_cast<SHORT>(ToInt(numbers[0]));
        t.transposition = static_cast<SHORT>(ToInt(numbers[1]));
        t.percussion = numbers[2] != 0 ? 1 : 0;
        // WriteText prints the colour as a signed number, so 0xFFFFFFFF is written as -1; the mask
        // turns -1 back into 0xFFFFFFFF.
        t.color = static_cast<COLORREF>(static_cast<uint32_t>(numbers[3] & 0xFFFFFFFFLL));
    }
    // A longer old list is cut only after every row has been read: 3 rows read over 5 templates
    // leave 3.
    if (m_count > headerCount) m_count = static_cast<SHORT>(headerCount);
    m_instrumentSet = static_cast<SHORT>(ToInt(instrumentSet));
    m_drumSet = static_cast<SHORT>(ToInt(drumSet));
    return true;
}

bool CInstrumentTemplateList::WriteText(std::ostream& out) const
{
    CString line;
    line.Format("%d, %d, %d,\r\n", m_count, m_instrumentSet, m_drumSet);
    out << line.GetString();
    for (int i = 0; i < m_count; ++i) {
        const tagInstrumentTemplate& t = m_templates[i];
        const std::string name = Quoted(t.name, sizeof t.name);
        const std::string abbreviation = Quoted(t.abbreviation, sizeof t.abbreviation);
        // The four numbers after the abbreviation must keep the order in which ReadText fills its
        // numbers array. The last three columns are constant, and ReadText does not look at them.
        line.Format("        %3d, %s, %s, %3d, %3d, %d, %3d, \"\\000\", \"\\000\", 0,\r\n", i, name.c_str(),
                    abbreviation.c_str(), t.program, t.transposition, t.percussion ? 1 : 0,
                    static_cast<int32_t>(t.color));
        out << line.GetString();
    }
    out.flush();
    return static_cast<bool>(out);
}

int CInstrumentTemplateList::Add()
{
    if (m_count >= MAX_INSTRUMENT_TEMPLATES) return -1;
    const int index = m_count++;
    InitTemplate(index);
    return index;
}

void CInstrumentTemplateList::InitTemplate(int index)
{
    // The check is against the array size, not m_count, so a slot beyond the current count is
    // accepted too.
    if (index < 0 || index >= MAX_INSTRUMENT_TEMPLATES) return;
    tagInstrumentTemplate& t = m_templates[index];
    const CString piano = LoadStringText(IDS_NEW_TEMPLATE_NAME);
    t.number = static_cast<SHORT>(index);
    // The same text goes into both fields, cut to 11 characters here and to 25 for the name.
    CopyToField(t.abbreviation, sizeof t.abbreviation, piano.GetString());
    CopyToField(t.name, sizeof t.name, piano.GetString());
    t.program = 0;
    t.transposition = 0;
    t.percussion = 0;
}

CString CInstrumentTemplateList::GetName(int index) const
{
    const tagInstrumentTemplate* t = GetAt(index);
    return t ? FieldText(t->name, sizeof t->name) : CString();
}

CString CInstrumentTemplateList::GetAbbreviation(int index) const
{
    const tagInstrumentTemplate* t = GetAt(index);
    return t ? FieldText(t->abbreviation, sizeof t->abbreviation) : CString();
}

CString CInstrumentTemplateList::GetProgramName(int index) const
{
    const tagInstrumentTemplate* t = GetAt(index);
    // The percussion flag is not consulted. The caller chooses between this and
    // GetPercussionProgramName, which takes the same program number as a drum key.
    return t ? GetInstrumentName(t->program, m_instrumentSet) : CString();
}

CString CInstrumentTemplateList::GetPercussionProgramName(int index) const
{
    const tagInstrumentTemplate* t = GetAt(index);
    return t ? GetDrumName(t->program, m_drumSet) : CString();
}

void CInstrumentTemplateList::SetName(int index, const CString& name)
{
    if (tagInstrumentTemplate* t = GetAt(index)) CopyToField(t->name, sizeof t->name, name.GetString());
}

void CInstrumentTemplateList::SetAbbreviation(int index, const CString& abbreviation)
{
    if (tagInstrumentTemplate* t = GetAt(index))
        CopyToField(t->abbreviation, sizeof t->abbreviation, abbreviation.GetString());
}

int CInstrumentTemplateList::IndexOfEqual(const CInstrumentTemplateList& other, int otherIndex) const
{
    const tagInstrumentTemplate* wanted = other.GetAt(otherIndex);
    if (!wanted) return -1;
    for (int i = 0; i < m_count; ++i) {
        if (SameTemplate(m_templates[i], *wanted)) return i;
    }
    return -1;
}

void CInstrumentTemplateList::Merge(const CInstrumentTemplateList& other, int* map)
{
    if (!map) return;
    for (int i = 0; i < other.m_count; ++i) {
        // The search includes templates appended earlier in this loop, so duplicates in the other
        // list share one copy. If this list has 2 templates and the other holds one equal to
        // template 1 followed by two equal new ones, map becomes 1, 2, 2. A full list still maps
        // the templates it already has.
        int index = IndexOfEqual(other, i);
        if (index < 0 && m_count < MAX_INSTRUMENT_TEMPLATES) {
            index = m_count++;
            m_templates[index] = other.m_templates[i];
            m_templates[index].number = static_cast<SHORT>(index);
        }
        map[i] = index;
    }
}

int CInstrumentTemplateList::FindByProgramAndName(const CString& name, int program) const
{
    for (int i = 0; i < m_count; ++i) {
        // Testing the program first avoids building a CString for templates that cannot match. The
        // name is compared with the stored, possibly cut text, so one longer than the field is not
        // found.
        if (m_templates[i].program == program && GetName(i) == name) return i;
    }
    return -1;
}

void CInstrumentTemplateList::Write(CQsnWriteStream& stream) const
{
    // The drum name set is not part of this form, and Read leaves m_drumSet as it was.
    stream.Write(static_cast<WORD>(m_count), 2);
    stream.Write(static_cast<WORD>(m_instrumentSet), 2);
    for (int i = 0; i < m_count; ++i) {
        const tagInstrumentTemplate& t = m_templates[i];
        // The number and the percussion flag share one word: template 3 with percussion is stored
        // as 0x8003. Read separates them with the same two masks.
        stream.Write((static_cast<WORD>(t.number) & 0x7FFFu) | (t.percussion ? 0x8000u : 0u), 2);
        // Fixed fields go in whole (terminator and trailing bytes included) as Windows-1252, so a
        // reader that copies the stored bytes into a field of the same size gets them unchanged.
        stream.WriteStringData(t.name, sizeof t.name, QSN_CODE_1252);
        stream.WriteStringData(t.abbreviation, sizeof t.abbreviation, QSN_CODE_1252);
        stream.Write(static_cast<WORD>(t.program), 2);
        // A negative transposition keeps its bits: -2 is stored as 0xFFFE, and the cast to SHORT
        // in Read makes it -2 again.
        stream.Write(static_cast<WORD>(t.transposition), 2);
        stream.Write(t.color, 4);
    }
}

bool CInstrumentTemplateList::Read(CQsnReadStream& stream)
{
    // Taken as signed, so a stored 0xFFFF becomes -1 and is refused below.
    const int count = static_cast<SHORT>(stream.ReadWord());
    const SHORT instrumentSet = static_cast<SHORT>(stream.ReadWord());
    // The smallest template: number, two strings of no bytes, program, (pad), transposition, colour.
    const bool codes = stream.GetVersion() >= QSN_VERSION_STRING_CODES;
    const bool pad = stream.GetVersion() < QSN_VERSION_TEMPLATE_NO_PAD;
    // An empty string takes 3 bytes with a code and 2 without. That makes 2 + 6 + 2 + 2 + 4 = 16
    // bytes for a version with codes and no pad, and 2 + 4 + 2 + 4 + 2 + 4 = 18 for one with the
    // pad and no codes.
    const size_t smallest = 2 + 2 * (codes ? 3 : 2) + 2 + (pad ? 4 : 0) + 2 + 4;
    // Tested before any member is changed, so a refused count leaves the list as it was.
    if (stream.IsOverrun() || count < 0 || count > MAX_INSTRUMENT_TEMPLATES ||
        !stream.FitsCount(static_cast<size_t>(count), smallest)) {
        stream.SetOverrun();
        return false;
    }
    // From here the old list is being replaced. If the data runs out later, the result is false
    // but the new count and the rows stay.
    m_count = static_cast<SHORT>(count);
    m_instrumentSet = instrumentSet;
    for (int i = 0; i < count; ++i) {
        tagInstrumentTemplate& t = m_templates[i];
        const WORD numberAndFlag = stream.ReadWord();
        t.number = static_cast<SHORT>(numberAndFlag & 0x7FFF);
        t.percussion = (numberAndFlag & 0x8000) ? 1 : 0;
        // Any code is accepted: whole strings are converted first and cut to the field afterwards,
        // so no character is split.
        CopyToField(t.name, sizeof t.name, stream.ReadStdString(QSN_CODE_1252).c_str());
        CopyToField(t.abbreviation, sizeof t.abbreviation, stream.ReadStdString(QSN_CODE_1252).c_str());
        t.program = static_cast<SHORT>(stream.ReadWord());
        // The extra bytes of older versions lie between program and transposition, so the skip
        // must stay between these two reads.
        if (pad) stream.Skip(4);
        t.transposition = static_cast<SHORT>(stream.ReadWord());
        t.color = stream.ReadDword();
    }
    return !stream.IsOverrun();
}

bool CInstrumentTemplateList::operator==(const CInstrumentTemplateList& other) const
{
    if (m_count != other.m_count || m_instrumentSet != other.m_instrumentSet || m_drumSet != other.m_drumSet) return false;
    for (int i = 0; i < m_count; ++i) {
        const tagInstrumentTemplate& a = m_templates[i];
        const tagInstrumentTemplate& b = other.m_templates[i];
        // Stricter than SameTemplate alone: the numbers must match as well, and the percussion
        // bytes must be identical, where SameTemplate only asks whether both are zero or both are
        // not.
        if (a.number != b.number || a.percussion != b.percussion || !SameTemplate(a, b)) return false;
    }
    return true;
}
