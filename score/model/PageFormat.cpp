/*
 * Computes the size and margins of each page of a part, and saves and loads them. A page format
 * holds one page's lengths, paper and name; the list holds four default formats by slot, the
 * formats of recognised pages, and a layout mode that decides which of them a page number gets.
 * Edge moves are kept as offsets beside the margins and are added in only when a recognised page
 * is centred on its paper. The write and read methods have to agree byte for byte, and the reader
 * also accepts shorter records of older versions.
 */
#include "score/model/PageFormat.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>

namespace {

// Lengths keep 32-bit wrap-around arithmetic (values read from a file may be anything) without
// signed overflow.
int Add32(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int Mul32(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Four in the order A4, Letter, Legal, portrait then landscape: header page, centred, left, right.
constexpr tagPagePreset kPresets[PAGE_PRESET_COUNT] = {
    {75600, 106920, 22860, 6858, 6858, 6858, 1, 0, 0},   {75600, 106920, 6858, 6858, 6858, 6858, 1, 0, 1},
    {75600, 106920, 6858, 6858, 6858, 13716, 1, 0, 2},   {75600, 106920, 6858, 6858, 13716, 6858, 1, 0, 3},
    {77724, 100584, 22860, 6858, 6858, 6858, 0, 0, 0},   {77724, 100584, 6858, 6858, 6858, 6858, 0, 0, 1},
    {77724, 100584, 6858, 6858, 6858, 13716, 0, 0, 2},   {77724, 100584, 6858, 6858, 13716, 6858, 0, 0, 3},
    {77724, 128016, 22860, 6858, 6858, 6858, 2, 0, 0},   {77724, 128016, 6858, 6858, 6858, 6858, 2, 0, 1},
    {77724, 128016, 6858, 6858, 13716, 6858, 2, 0, 2},   {77724, 128016, 6858, 6858, 6858, 13716, 2, 0, 3},
    {106920, 75600, 22860, 6858, 6858, 6858, 1, 1, 0},   {106920, 75600, 6858, 6858, 6858, 6858, 1, 1, 1},
    {106920, 75600, 6858, 6858, 6858, 13716, 1, 1, 2},   {106920, 75600, 6858, 6858, 13716, 6858, 1, 1, 3},
    {100584, 77724, 22860, 6858, 6858, 6858, 0, 1, 0},   {100584, 77724, 6858, 6858, 6858, 6858, 0, 1, 1},
    {100584, 77724, 6858, 6858, 6858, 13716, 0, 1, 2},   {100584, 77724, 6858, 6858, 13716, 6858, 0, 1, 3},
    {128016, 77724, 22860, 6858, 6858, 6858, 2, 1, 0},   {128016, 77724, 6858, 6858, 6858, 6858, 2, 1, 1},
    {128016, 77724, 6858, 6858, 13716, 6858, 2, 1, 2},   {128016, 77724, 6858, 6858, 6858, 13716, 2, 1, 3},
};

// Indexed by the last column of the preset rows, so the order here has to match the values 0 to 3
// used there.
constexpr UINT kPresetNameIds[4] = {IDS_DEFAULT_HEADER_PAGE, IDS_DEFAULT_CENTERED, IDS_DEFAULT_LEFT,
                                    IDS_DEFAULT_RIGHT};

// Both scales describe the same unit, since 9144 / 25.4 = 360. A4's 75600 is thus 210 mm and
// Letter's 77724 is 8.5 inches.
constexpr int kUnitsPerInch = 9144;
constexpr int kUnitsPerMm = 360;

// First version whose page record has 4-byte margins and the top and bottom offsets, and the first
// with the left and right offsets.
constexpr int kVersionLongMargins = 518;
constexpr int kVersionSideOffsets = 578;

bool MetricUnits() { return AppGetInt(PROP_PAGE_UNITS) != 0; }

// Whole millimetres come from integer division and are cut, not rounded: 77724 gives 215, while
// the other form shows 215.9. The flag has no effect on inches.
CString SizeText(int width, int height, bool wholeMillimetres)
{
    CString s;
    if (MetricUnits()) {
        if (wholeMillimetres)
            s.Format("%d x %d mm", width / kUnitsPerMm, height / kUnitsPerMm);
        else
            s.Format("%.1lf x %.1lf mm", width / 360.0, height / 360.0);
    } else {
        s.Format("%.1lf x %.1lf in.", width / 9144.0, height / 9144.0);
    }
    return s;
}

} // namespace

// Every type but A4 gets the 8.5 inch side that Letter and Legal share, a custom paper included.
int PaperShortSide(int paperType) { return paperType == PAPER_A4 ? 75600 : 77724; }

int PaperLongSide(int paperType)
{
    if (paperType == PAPER_A4) return 106920;
    if (paperType == PAPER_LEGAL) return 128016;
    return 100584;
}

// Gives null for a row outside the table, which callers have to check.
const tagPagePreset* GetPagePreset(int row)
{
    if (row < 0 || row >= PAGE_PRESET_COUNT) return nullptr;
    return &kPresets[row];
}

// ---- CPageFormat ------------------------------------------------------------------------------

void CPageFormat::ResetToDefault()
{
    // The defaults come from a freshly built format, so they are defined in one place. The name
    // and the four offsets are not reset.
    const CPageFormat d;
    m_width = d.m_width;
    m_height = d.m_height;
    m_topMargin = d.m_topMargin;
    m_bottomMargin = d.m_bottomMargin;
    m_leftMargin = d.m_leftMargin;
    m_rightMargin = d.m_rightMargin;
    m_paperType = d.m_paperType;
    m_orientation = d.m_orientation;
    m_slot = d.m_slot;
}

// The slot is left out: two formats that differ only in their slot count as equal.
bool CPageFormat::IsEqual(const CPageFormat& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_topMargin == other.m_topMargin &&
           m_bottomMargin == other.m_bottomMargin && m_leftMargin == other.m_leftMargin &&
           m_rightMargin == other.m_rightMargin && m_topOffset == other.m_topOffset &&
           m_bottomOffset == other.m_bottomOffset && m_leftOffset == other.m_leftOffset &&
           m_rightOffset == other.m_rightOffset && m_paperType == other.m_paperType &&
           m_orientation == other.m_orientation && m_name == other.m_name;
}

// With an orientation that is neither portrait nor landscape, the type and orientation are stored
// but the size stays as it was.
void CPageFormat::SetPaper(int paperType, int orientation)
{
    m_paperType = paperType;
    m_orientation = orientation;
    if (orientation == ORIENTATION_PORTRAIT) {
        m_width = PaperShortSide(paperType);
        m_height = PaperLongSide(paperType);
    } else if (orientation == ORIENTATION_LANDSCAPE) {
        m_width = PaperLongSide(paperType);
        m_height = PaperShortSide(paperType);
    }
}

// Changes the width while the area between the margins keeps its size, by giving both sides half
// of what is left over. From width 70000 with margins 5000 and 7000 to 75600, each margin becomes
// (75600 + 5000 + 7000 - 70000) / 2 = 8800, and the area is still 58000. A paper narrower than the
// area gives negative margins.
void CPageFormat::SetWidthCentered(int width)
{
    const int old = m_width;
    m_width = width;
    m_leftMargin = m_rightMargin = Add32(Add32(width, m_leftMargin), Add32(m_rightMargin, Mul32(old, -1))) / 2;
}

void CPageFormat::SetHeightCentered(int height)
{
    // The old height is needed after the new one is stored, because the margins are derived from
    // the difference.
    const int old = m_height;
    m_height = height;
    m_topMargin = m_bottomMargin = Add32(Add32(height, m_topMargin), Add32(m_bottomMargin, Mul32(old, -1))) / 2;
}

// Adds the offsets into the margins but does not clear them, so a second call on the same format
// would shift the margins again. The list calls it on the copy it hands out, not on the stored
// page.
void CPageFormat::ApplyOffsets()
{
    m_topMargin = Add32(m_topMargin, m_topOffset);
    m_bottomMargin = Add32(m_bottomMargin, m_bottomOffset);
    m_leftMargin = Add32(m_leftMargin, m_leftOffset);
    m_rightMargin = Add32(m_rightMargin, m_rightOffset);
}

// Multiplies before dividing, so that percentages below 100 do not become 0; the result is cut
// towards zero, as in 6858 * 33 / 100 = 2263. Repeated scaling adds up these losses. The paper
// type turns custom even at 100 percent.
void CPageFormat::Scale(int percent)
{
    for (int* v : {&m_width, &m_height, &m_topMargin, &m_bottomMargin, &m_leftMargin, &m_rightMargin, &m_topOffset,
                   &m_bottomOffset, &m_leftOffset, &m_rightOffset})
        *v = Mul32(*v, percent) / 100;
    m_paperType = PAPER_CUSTOM;
}

// An unknown row changes nothing. The offsets and the slot keep their values, as a preset has
// none.
void CPageFormat::SetFromPreset(int row)
{
    const tagPagePreset* p = GetPagePreset(row);
    if (!p) return;
    m_width = p->width;
    m_height = p->height;
    SetMargins(p->top, p->bottom, p->left, p->right);
    m_paperType = p->paperType;
    m_orientation = p->orientation;
    m_name = LoadStringText(kPresetNameIds[p->nameKind]).GetString();
}

// Builds the name followed by paper and orientation in one pair of brackets. The flag tells
// whether the paper part has already opened the bracket, which decides the separator and whether a
// closing bracket is still due.
CString CPageFormat::GetDescription() const
{
    CString s(m_name);
    bool open = true;
    switch (m_paperType) {
    case PAPER_A4: s += " (A4"; break;
    case PAPER_LETTER: s += " (Letter"; break;
    case PAPER_LEGAL: s += " (Legal"; break;
    case PAPER_CUSTOM: s += " (" + SizeText(m_width, m_height, true); break;
    default: open = false; break;
    }
    // A paper that is not set opens no size part; its orientation then stands alone in brackets.
    const char* separator = open ? ", " : " (";
    if (m_orientation == ORIENTATION_LANDSCAPE)
        s += separator + LoadStringText(IDS_LANDSCAPE) + ")";
    else if (m_orientation == ORIENTATION_PORTRAIT)
        s += separator + LoadStringText(IDS_PORTRAIT) + ")";
    else if (open)
        s += ")";
    return s;
}

CString CPageFormat::GetSizeDescription() const
{
    CString bracket;
    switch (m_paperType) {
    case PAPER_A4: bracket = " (A4, "; break;
    case PAPER_LETTER: bracket = " (Letter, "; break;
    case PAPER_LEGAL: bracket = " (Legal, "; break;
    // A custom paper gets no name here, because the size already leads the text.
    default: bracket = " ("; break;
    }
    if (m_orientation == ORIENTATION_LANDSCAPE)
        bracket += LoadStringText(IDS_LANDSCAPE) + ")";
    else if (m_orientation == ORIENTATION_PORTRAIT)
        bracket += LoadStringText(IDS_PORTRAIT) + ")";
    else
        bracket += ")";
    CString s = SizeText(m_width, m_height, false);
    // With neither a known paper nor an orientation the bracket is empty and is dropped, leaving
    // the size alone.
    if (bracket != " ()") s += bracket;
    return s;
}

// Writes the longest form of the record, with 4-byte margins and all four offsets. Field order and
// widths have to stay in step with ReadFrom and MinRecordSize.
void CPageFormat::WriteTo(CQsnWriteStream& stream, bool /*unused*/) const
{
    stream.Write(static_cast<DWORD>(m_width), 4);
    stream.Write(static_cast<DWORD>(m_height), 4);
    for (int m : {m_topMargin, m_bottomMargin, m_leftMargin, m_rightMargin}) stream.Write(static_cast<DWORD>(m), 4);
    stream.Write(static_cast<DWORD>(m_paperType), 1);
    stream.Write(static_cast<DWORD>(m_orientation), 1);
    stream.WriteStdString(m_name, QSN_CODE_1252);
    stream.Write(static_cast<DWORD>(m_slot), 1);
    for (int o : {m_topOffset, m_bottomOffset, m_leftOffset, m_rightOffset}) stream.Write(static_cast<DWORD>(o), 4);
}

// Reads three forms of the record. The short form has 2-byte margins and no offsets, versions
// below 578 have only the top and bottom offsets, and later ones have all four. Offsets a record
// lacks keep the values the object had before the call.
void CPageFormat::ReadFrom(CQsnReadStream& stream, bool shortFormAllowed)
{
    const int version = stream.GetVersion();
    const bool shortForm = shortFormAllowed && version < kVersionLongMargins;
    m_width = static_cast<int>(stream.ReadDword());
    m_height = static_cast<int>(stream.ReadDword());
    const int marginBytes = shortForm ? 2 : 4;
    for (int* m : {&m_topMargin, &m_bottomMargin, &m_leftMargin, &m_rightMargin})
        *m = static_cast<int>(stream.ReadUnsigned(marginBytes));
    m_paperType = stream.ReadByte();
    m_orientation = stream.ReadByte();
    m_name = stream.ReadStdString(QSN_CODE_1252);
    m_slot = stream.ReadByte();
    if (shortForm) return;
    m_topOffset = static_cast<int>(stream.ReadDword());
    m_bottomOffset = static_cast<int>(stream.ReadDword());
    if (version < kVersionSideOffsets) return;
    m_leftOffset = static_cast<int>(stream.ReadDword());
    m_rightOffset = static_cast<int>(stream.ReadDword());
}

// Counts the bytes of the smallest record ReadFrom can meet, so it has to change with that method.
// The short form without a name code takes 8 + 8 + 5 = 21 bytes; from version 578 the long form
// takes 8 + 16 + 5 + 16 = 45, plus 1 with the code byte.
size_t CPageFormat::MinRecordSize(int version, bool shortFormAllowed)
{
    const bool shortForm = shortFormAllowed && version < kVersionLongMargins;
    size_t n = 4 + 4 + 4 * (shortForm ? 2 : 4) + 1 + 1 + 2 + 1;  // sizes, margins, bytes, empty name
    if (version >= QSN_VERSION_STRING_CODES) n += 1;                // the name's code byte
    if (!shortForm) n += version >= kVersionSideOffsets ? 16 : 8;
    return n;
}

void CPageFormat::ReadLegacy(CQsnReadStream& stream, int* unitsPerInch)
{
    WORD v[11] = {};
    // All eleven words are read before any is judged, so the stream stands behind the record even
    // when the units are 0. Words 0, 2 and 4 are not used.
    for (WORD& w : v) w = stream.ReadWord();
    const int units = v[3];
    if (unitsPerInch) *unitsPerInch = units;
    m_orientation = v[1];
    // A record without units per inch gives no lengths; the old ones stay rather than dividing by 0.
    if (units == 0) return;
    // Converts by way of inches: at 300 units per inch, 2550 becomes 2550 * 9144 / 300 = 77724.
    // The largest word times 9144 is about 599 million and still fits an int.
    auto length = [units](WORD value) { return static_cast<int>(value) * kUnitsPerInch / units; };
    m_width = length(v[5]);
    m_height = length(v[6]);
    SetMargins(length(v[7]), length(v[8]), length(v[9]), length(v[10]));
}

// The offsets do not count here until ApplyOffsets has added them to the margins. Margins wider
// than the page give a negative area.
int CPageFormat::GetAreaWidth() const { return Add32(m_width, Mul32(Add32(m_leftMargin, m_rightMargin), -1)); }
int CPageFormat::GetAreaHeight() const { return Add32(m_height, Mul32(Add32(m_topMargin, m_bottomMargin), -1)); }

void CPageFormat::SetMargins(int top, int bottom, int left, int right)
{
    m_topMargin = top;
    m_bottomMargin = bottom;
    m_leftMargin = left;
    m_rightMargin = right;
}

void CPageFormat::SetOffsets(int top, int bottom, int left, int right)
{
    m_topOffset = top;
    m_bottomOffset = bottom;
    m_leftOffset = left;
    m_rightOffset = right;
}

// Moves are summed up in the offset, and the margin itself stays untouched.
void CPageFormat::AddTopOffset(int delta) { m_topOffset = Add32(m_topOffset, delta); }
void CPageFormat::AddBottomOffset(int delta) { m_bottomOffset = Add32(m_bottomOffset, delta); }
void CPageFormat::AddLeftOffset(int delta) { m_leftOffset = Add32(m_leftOffset, delta); }
void CPageFormat::AddRightOffset(int delta) { m_rightOffset = Add32(m_rightOffset, delta); }

// ---- CPageFormatList --------------------------------------------------------------------------

CPageFormatList::CPageFormatList() { SetPresets(); }

void CPageFormatList::SetPresets()
{
    // These three values are stored before the checks below, so a setting outside the known ranges
    // still changes them while the four default formats stay as they were.
    m_layoutMode = PAGE_LAYOUT_LOOSE_LEAF;
    m_paperType = AppGetInt(PROP_DEFAULT_PAGE_TYPE);
    m_orientation = AppGetInt(PROP_DEFAULT_ORIENTATION);
    if (m_orientation != ORIENTATION_PORTRAIT && m_orientation != ORIENTATION_LANDSCAPE) return;
    if (m_paperType < PAPER_LETTER || m_paperType > PAPER_LEGAL) return;
    // First row of the group: A4 0, Letter 4, Legal 8; landscape 12 further on.
    static constexpr int kGroupStart[3] = {4, 0, 8};
    // The range check above keeps the index inside the three entries. A4 in landscape gives 0 + 12
    // = 12, so the front page takes row 12, the normal page 13, the left 14 and the right 15.
    const int c = kGroupStart[m_paperType] + (m_orientation == ORIENTATION_LANDSCAPE ? 12 : 0);
    m_defaults[PAGE_SLOT_NORMAL].SetFromPreset(c + 1);
    m_defaults[PAGE_SLOT_FRONT].SetFromPreset(c);
    m_defaults[PAGE_SLOT_LEFT].SetFromPreset(c + 2);
    m_defaults[PAGE_SLOT_RIGHT].SetFromPreset(c + 3);
}

// Fills the caller's format for a page counted from 0 and returns the same pointer; a null pointer
// comes straight back. The stored formats are copied, so changes to the result do not reach the
// list.
CPageFormat* CPageFormatList::GetFormatForPage(CPageFormat* out, int page) const
{
    if (!out) return out;
    const bool odd = page % 2 != 0;
    switch (m_layoutMode) {
    case PAGE_LAYOUT_FROM_RECOGNITION:
    case PAGE_LAYOUT_CENTER_ON_PAGE: {
        // A file may hold these modes without recognised pages: such pages get the normal format.
        if (m_recognized.empty()) {
            *out = m_defaults[PAGE_SLOT_NORMAL];
            break;
        }
        // Pages past the last recognised one repeat its format, and a negative number gets the
        // first.
        const int last = GetRecognizedCount() - 1;
        *out = m_recognized[static_cast<size_t>(std::clamp(page, 0, last))];
        // The order matters: centring evens out both margins, so offsets added before it would
        // lose the shift between opposite sides. They are therefore applied last. Without
        // centring, the recognised format is given out with its offsets not added.
        if (m_layoutMode == PAGE_LAYOUT_CENTER_ON_PAGE) {
            if (m_orientation == ORIENTATION_LANDSCAPE) {
                out->SetHeightCentered(PaperShortSide(m_paperType));
                out->SetWidthCentered(PaperLongSide(m_paperType));
            } else {
                out->SetWidthCentered(PaperShortSide(m_paperType));
                out->SetHeightCentered(PaperLongSide(m_paperType));
            }
            // The size already matches for portrait and landscape; this call records the paper
            // type and orientation in the copy.
            out->SetPaper(m_paperType, m_orientation);
            out->ApplyOffsets();
        }
        break;
    }
    case PAGE_LAYOUT_LOOSE_LEAF: *out = m_defaults[PAGE_SLOT_NORMAL]; break;
    case PAGE_LAYOUT_LOOSE_LEAF_HEADER: *out = m_defaults[page == 0 ? PAGE_SLOT_FRONT : PAGE_SLOT_NORMAL]; break;
    // Page 0 is a left page here.
    case PAGE_LAYOUT_FACING: *out = m_defaults[odd ? PAGE_SLOT_RIGHT : PAGE_SLOT_LEFT]; break;
    // The front page takes the first place, so the sides swap against the mode above: page 1 is
    // left and page 2 is right.
    case PAGE_LAYOUT_FACING_HEADER:
        *out = m_defaults[page == 0 ? PAGE_SLOT_FRONT : (odd ? PAGE_SLOT_LEFT : PAGE_SLOT_RIGHT)];
        break;
    default: *out = CPageFormat(); break;
    }
    return out;
}

// Hands out pages in sequence; the cursor moves on with each call, even when the pointer is null.
// It is neither saved nor compared with the list's content.
CPageFormat* CPageFormatList::NextPageFormat(CPageFormat* out)
{
    const int page = m_cursor;
    m_cursor = Add32(m_cursor, 1);
    return GetFormatForPage(out, page);
}

CPageFormat* CPageFormatList::GetDefaultFormat(int slot)
{
    return slot >= 0 && slot < 4 ? &m_defaults[static_cast<size_t>(slot)] : nullptr;
}

const CPageFormat* CPageFormatList::GetDefaultFormat(int slot) const
{
    return slot >= 0 && slot < 4 ? &m_defaults[static_cast<size_t>(slot)] : nullptr;
}

// The slot is written into the format too, so that it agrees with its place in the array. Other
// slots are ignored.
void CPageFormatList::SetDefaultFormat(int slot, CPageFormat format)
{
    if (slot < 0 || slot >= 4) return;
    format.SetSlot(slot);
    m_defaults[static_cast<size_t>(slot)] = std::move(format);
}

void CPageFormatList::AddRecognizedPage(CPageFormat format)
{
    CString name;
    // The number is taken before the page is added, so the first page is named with 1.
    name.Format(LoadStringText(IDS_RECOGNIZED_PAGE).GetString(), GetRecognizedCount() + 1);
    format.SetName(name.GetString());
    m_recognized.push_back(std::move(format));
}

// The list's own paper type stays, so centring afterwards still uses the real paper's size.
void CPageFormatList::Scale(int percent)
{
    for (CPageFormat& f : m_recognized) f.Scale(percent);
    for (CPageFormat& f : m_defaults) f.Scale(percent);
}

void CPageFormatList::ExtendRecognizedPages(int index)
{
    if (m_recognized.empty() || index < 0) return;
    // New pages are full copies of the last one, its name and offsets included. With 2 pages,
    // index 4 makes 5, of which the last three are alike. An empty list has nothing to copy and
    // stays empty.
    const CPageFormat last = m_recognized.back();
    if (static_cast<size_t>(index) >= m_recognized.size()) m_recognized.resize(static_cast<size_t>(index) + 1, last);
}

void CPageFormatList::MoveEdge(Edge edge, int index, int delta)
{
    if (m_recognized.empty() || index < 0) return;
    ExtendRecognizedPages(index);
    // Taken only after the extension, because growing the vector can move its elements and would
    // leave an earlier reference dangling.
    CPageFormat& f = m_recognized[static_cast<size_t>(index)];
    switch (edge) {
    case Edge::Top: f.AddTopOffset(delta); break;
    case Edge::Bottom: f.AddBottomOffset(delta); break;
    case Edge::Left: f.AddLeftOffset(delta); break;
    case Edge::Right: f.AddRightOffset(delta); break;
    }
}

void CPageFormatList::MoveTopEdge(int index, int delta) { MoveEdge(Edge::Top, index, delta); }
void CPageFormatList::MoveBottomEdge(int index, int delta) { MoveEdge(Edge::Bottom, index, delta); }
void CPageFormatList::MoveLeftEdge(int index, int delta) { MoveEdge(Edge::Left, index, delta); }
void CPageFormatList::MoveRightEdge(int index, int delta) { MoveEdge(Edge::Right, index, delta); }

// The four default formats carry no count, so their number is part of the file layout; the
// recognised pages follow behind theirs.
void CPageFormatList::WriteTo(CQsnWriteStream& stream) const
{
    stream.Write(static_cast<DWORD>(m_layoutMode), 2);
    stream.Write(static_cast<DWORD>(m_paperType), 2);
    stream.Write(static_cast<DWORD>(m_orientation), 2);
    for (const CPageFormat& f : m_defaults) f.WriteTo(stream, true);
    stream.Write(static_cast<DWORD>(m_recognized.size()), 4);
    for (const CPageFormat& f : m_recognized) f.WriteTo(stream, true);
}

void CPageFormatList::ReadFrom(CQsnReadStream& stream)
{
    m_layoutMode = stream.ReadWord();
    m_paperType = stream.ReadWord();
    m_orientation = stream.ReadWord();
    for (CPageFormat& f : m_defaults) f.ReadFrom(stream, true);
    const DWORD count = stream.ReadDword();
    // A count whose records cannot fit in what is left is a damaged file: the stream ends there.
    if (!stream.FitsCount(count, CPageFormat::MinRecordSize(stream.GetVersion(), true))) {
        // The modes and default formats read so far stay in place; only the recognised pages are
        // emptied.
        m_recognized.clear();
        return;
    }
    // Memory is requested only after the check, so a damaged count cannot cause a huge allocation.
    m_recognized.resize(count);
    for (CPageFormat& f : m_recognized) f.ReadFrom(stream, true);
}

bool CPageFormatList::HasSameContent(const CPageFormatList& other) const
{
    return m_recognized == other.m_recognized && m_defaults == other.m_defaults &&
           m_layoutMode == other.m_layoutMode && m_paperType == other.m_paperType &&
           m_orientation == other.m_orientation;
}
