/*
 * Turns an old-format score stream into linked model objects in one forward pass: the header, then
 * each part with its staves, pages and page lines. The stream position and the version are the
 * shared state, so a field whose value is dropped must still be consumed, and the version tests
 * decide which fields exist. For each page line the first staff block is parsed ahead to find the
 * bars, the measures are made from them, and then the blocks are read in turn and converted. Each
 * block read replaces the records and text of the one before, so conversion must follow its read
 * directly. Damage unwinds as a false return through every level.
 */
#include "score/model/legacy/LegacyScoreReader.h"

#include "app/settings/Paths.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Measure.h"
#include "score/model/PageFormat.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Upper end of a measure position; Place maps the usable width of a bar onto 0 to this value.
constexpr int kMaxPosition = 0x8000;
constexpr int kMaxStyleCount = 0xFFFF;

// Old barline types to barline kinds.
int BarlineKindOfType(int type)
{
    // Types outside the list become kind 1, the kind BarlineFor also gives to barlines made from
    // records that are not "barl".
    switch (type) {
    case 131: case 146: return 2;
    case 132: case 133: case 142: return 3;
    case 134: case 136: case 143: return 4;
    case 135: case 137: case 144: return 5;
    case 138: case 139: case 140: case 145: return 6;
    default: return 1;
    }
}

} // namespace

CLegacyScoreReader::CLegacyScoreReader(CScore& score, CQsnReadStream& stream, CScoreObjectOwners& loaded,
                                       std::vector<DWORD>& partIds)
    : m_score(score), m_stream(stream), m_loaded(loaded), m_partIds(partIds), m_version(stream.GetVersion())
{
    // The ids only link the objects of this read: the load driver gives every kept object a fresh
    // id from the document's counter afterwards.
    m_counter = &m_ownCounter;
}

bool CLegacyScoreReader::ReadScore(CScore& score, CQsnReadStream& stream, CScoreObjectOwners& loaded,
                                   std::vector<DWORD>& partIds)
{
    CLegacyScoreReader reader(score, stream, loaded, partIds);
    return reader.Read();
}

// Increments before returning, so the first id of a read is 1 and 0 stays free.
DWORD CLegacyScoreReader::NewId()
{
    *m_counter += 1;
    return *m_counter;
}

// The flag lets a void method such as ReadTextStyles report damage too; its caller tests m_failed
// afterwards.
bool CLegacyScoreReader::Damaged()
{
    m_failed = true;
    return false;
}

bool CLegacyScoreReader::Read()
{
    if (!ReadHeader()) return false;
    return !m_failed && !m_stream.IsOverrun();
}

// ---- Score header ----------------------------------------------------------------------------

void CLegacyScoreReader::ReadTextStyles()
{
    // Files below version 267 hold no style table, so only the font adjustment at the end applies
    // to them.
    CETextStyleMgr& styles = m_score.GetTextStyles();
    if (m_version >= 267) {
        const int n = m_stream.ReadWord();
        if (!m_stream.FitsCount(static_cast<size_t>(n), 132)) {
            Damaged();
            return;
        }
        styles.SetDefaultStyles();
        // Slots the file does not fill keep the standard styles.
        const bool early = m_version < 298;
        // Below version 298 the slots 2 to 4 have no record in the file. With n = 4 the table
        // needs 7 slots: records 0 and 1 go to slots 0 and 1, records 2 and 3 to slots 5 and 6,
        // and slots 2 to 4 keep their standard styles.
        const int size = early ? n + 3 : n;
        // The table only grows here, so a short file list never removes standard styles. The cap
        // can leave the last shifted records without a slot, which is why the slot is tested
        // before SetAt.
        if (size > styles.GetSize()) styles.SetSize(std::min(size, kMaxStyleCount));
        for (int i = 0; i < n; ++i) {
            BYTE record[132] = {};
            m_stream.ReadBytes(record, sizeof record);
            tagETextStyle style;
            ParseTextStyleRecord(record, style);
            // The record may fill the whole face name array, so the last character is forced to be
            // the terminator.
            style.font.lfFaceName[sizeof style.font.lfFaceName - 1] = 0;
            const int slot = early && i >= 2 ? i + 3 : i;
            if (slot < styles.GetSize()) styles.SetAt(slot, style);
        }
        if (early) {
            const UINT names[2] = {IDS_TEXTSTYLE_DEFAULT, IDS_TEXTSTYLE_LYRIC};
            // The first two styles of early files take their names from the string table instead
            // of the record. Clearing the array first and copying one byte less than its size
            // keeps the name terminated.
            for (int i = 0; i < 2 && i < n; ++i) {
                tagETextStyle& style = styles.ElementAt(i);
                std::memset(style.name, 0, sizeof style.name);
                const CString name = LoadStringText(names[i]);
                std::strncpy(style.name, name.GetString(), sizeof style.name - 1);
            }
        }
    }
    for (int i = 0; i < styles.GetSize(); ++i) {
        LOGFONT& font = styles.ElementAt(i).font;
        // In a LOGFONT a negative height means character height and a positive one cell height, so
        // all slots, the standard ones included, are brought to the same meaning. Width 0 lets the
        // font mapper choose the width.
        font.lfHeight = -std::abs(font.lfHeight);
        font.lfWidth = 0;
    }
}

bool CLegacyScoreReader::SkipOldTable()
{
    // From version 276 on the table is absent and nothing is consumed. The header and each part
    // call this at the point where older files have it.
    if (m_version > 275) return true;
    m_stream.Skip(4);
    const size_t count = m_stream.ReadWord();
    // An entry takes 11 bytes, or 15 before version 273.
    const size_t entry = 7 + (m_version < 273 ? 4 : 0) + 4;
    if (!m_stream.FitsCount(count, entry)) return Damaged();
    m_stream.Skip(count * entry);
    return true;
}

bool CLegacyScoreReader::ReadHeader()
{
    ReadTextStyles();
    if (m_failed) return false;
    const size_t sizes = m_stream.ReadWord();
    // The count is tested before the resize; the rows are later indexed by the size index of each
    // staff entry.
    if (sizes > kMaxStaffSizes || !m_stream.FitsCount(sizes, 4)) return Damaged();
    m_staffSizes.resize(sizes);
    for (auto& row : m_staffSizes) {
        row.first = m_stream.ReadWord();
        row.second = m_stream.ReadWord();
    }
    if (!m_score.GetInstrumentTemplates().Read(m_stream)) return Damaged();
    if (m_version >= 292) m_score.GetDrumTrackSettings().Read(m_stream);
    m_stream.Skip(22);
    if (!SkipOldTable()) return false;
    // The part count comes before the titles and the version-dependent blocks, so it is held until
    // these are passed.
    const int parts = m_stream.ReadWord();
    char title[48] = {};
    char composer[48] = {};
    m_stream.ReadStringToBuffer(title, sizeof title, QSN_CODE_1252);
    m_stream.ReadStringToBuffer(composer, sizeof composer, QSN_CODE_1252);
    m_score.SetTitle(CString(title));
    m_score.SetComposer(CString(composer));
    if (m_version >= 286) m_stream.Skip(2);
    m_stream.Skip(2);
    if (m_version >= 265) m_stream.Skip(2);
    // This block carries its own length: a word, then that many bytes.
    if (m_version >= 271) m_stream.Skip(m_stream.ReadWord());
    if (m_version >= 276) m_stream.Skip(518);
    if (m_version >= 287) m_stream.Skip(33);
    if (m_stream.IsOverrun()) return Damaged();
    for (int i = 0; i < parts; ++i) {
        if (!ReadPart()) return false;
    }
    // Gives true for a good stream; otherwise Damaged sets the flag and supplies the false.
    return !m_stream.IsOverrun() || Damaged();
}

// ---- Parts -------------------------------------------------------------------------------------

void CLegacyScoreReader::ResetPartContext()
{
    // The last barline of a page line is reused as the first of the next, so it must be dropped
    // here or two parts would share one.
    m_pendingBarline = nullptr;
    m_event = nullptr;
    m_eventMeasure = nullptr;
    m_eventBar = nullptr;
    m_stem = nullptr;
    m_note = nullptr;
    // Continuations reach only elements of the same part.
    m_beams.clear();
    m_ties.clear();
    m_tuplets.clear();
    m_arpeggios.clear();
    m_pedals.clear();
}

// The stream holds the fixed-size fields of all staves first and the names of all staves after
// them, hence two loops. The second runs over m_staves, which the caller must have emptied before
// the call.
bool CLegacyScoreReader::ReadStaves(int count)
{
    const DWORD partId = m_part->GetId();
    for (int i = 0; i < count; ++i) {
        auto* staff = Keep(std::make_unique<CStaff>(NewId()));
        staff->SetIndex(i);
        staff->PrepareLinkTable();
        staff->LinkedIds()[CStaff::LINK_PART][0] = partId;
        m_part->AddStaffId(staff->GetId());
        m_staves.push_back(staff);
        m_stream.Skip(3);
        for (int voice = 0; voice < 4; ++voice) staff->SetVoiceProgram(voice, m_stream.ReadByte());
        if (m_version < 273) m_stream.Skip(4);
        m_stream.Skip(2);
        staff->SetGroupingFlags(m_stream.ReadWord());
    }
    for (CStaff* staff : m_staves) {
        // Without a stored index, before version 276, the staff counts as having no template (-1)
        // and takes its names from the file.
        const int templateIndex = m_version >= 276 ? static_cast<int16_t>(m_stream.ReadWord()) : -1;
        char name[128] = {};
        char abbreviation[16] = {};
        m_stream.ReadStringToBuffer(name, sizeof name, QSN_CODE_1252);
        m_stream.ReadStringToBuffer(abbreviation, sizeof abbreviation, QSN_CODE_1252);
        staff->SetInstrumentTemplate(templateIndex);
        // Both strings are read in either case to keep the stream in step; with a template index
        // they are not stored on the staff.
        if (templateIndex == -1) {
            staff->SetName(CString(name));
            staff->SetAbbreviation(CString(abbreviation));
        }
    }
    return !m_stream.IsOverrun() || Damaged();
}

bool CLegacyScoreReader::ReadPart()
{
    auto* part = Keep(std::make_unique<CPart>(NewId()));
    m_part = part;
    m_partIds.push_back(part->GetId());
    m_staves.clear();
    ResetPartContext();
    m_stream.Skip(26);
    if (!SkipOldTable()) return false;
    m_stream.Skip(4);
    const int staves = m_stream.ReadWord();
    // The bytes the first loop of ReadStaves consumes per staff: 3 + 4 + 2 + 2 = 11, and 4 more
    // before version 273. Change both together.
    const size_t staffBytes = 11 + (m_version < 273 ? 4 : 0);
    if (!m_stream.FitsCount(static_cast<size_t>(staves), staffBytes)) return Damaged();
    if (!ReadStaves(staves)) return false;
    if (m_version >= 276) m_stream.Skip(40 * (m_version < 288 ? 32 : 36));
    if (m_version >= 282) m_stream.Skip(3);
    if (m_version >= 283) m_stream.Skip(1);
    char name[128] = {};
    char dropped[16] = {};
    m_stream.ReadStringToBuffer(name, sizeof name, QSN_CODE_1252);
    m_stream.ReadStringToBuffer(dropped, sizeof dropped, QSN_CODE_1252);
    part->SetName(CString(name));
    const int pages = m_stream.ReadWord();
    // Bounds the page count by at least 30 bytes for each page.
    if (!m_stream.FitsCount(static_cast<size_t>(pages), 2 + 22 + 2 + 2 + 2)) return Damaged();
    const CString folder = GetFolderOfPath(m_stream.GetPath(), true);
    for (int page = 0; page < pages; ++page) {
        m_stream.Skip(2);
        CPageFormat format;
        int unitsPerInch = 0;
        format.ReadLegacy(m_stream, &unitsPerInch);
        // All lengths of the page are divided by this unit, and LegacyScale would turn them into 0
        // for a bad one.
        if (unitsPerInch <= 0) return Damaged();
        part->GetPageFormats().AddRecognizedPage(format);
        char path[256] = {};
        m_stream.ReadStringToBuffer(path, sizeof path, QSN_CODE_1252);
        const int pageInFile = m_stream.ReadWord();
        // Only a path with a backslash is taken as an image reference; the page number is consumed
        // either way.
        if (std::strchr(path, '\\')) part->SetPageImage(page, path, pageInFile, folder);
        const int lines = m_stream.ReadWord();
        if (!m_stream.FitsCount(static_cast<size_t>(lines), 10)) return Damaged();
        for (int line = 0; line < lines; ++line)
            if (!ReadPageLine(unitsPerInch)) return false;
    }
    part->GetPageFormats().SetLayoutMode(0);
    return !m_stream.IsOverrun() || Damaged();
}

// ---- Page lines ----------------------------------------------------------------------------------

bool CLegacyScoreReader::ReadPageLine(int unitsPerInch)
{
    m_stream.Skip(2 + 4);
    const size_t count = m_stream.ReadWord();
    // Matches the loop below: 1 + 1 + 1 + 4 + 2 + 2 = 11 bytes, with 8 in place of the 4 before
    // version 273.
    const size_t entryBytes = 11 + (m_version < 273 ? 4 : 0);
    if (!m_stream.FitsCount(count, entryBytes)) return Damaged();
    std::vector<StaffEntry> entries(count);
    for (StaffEntry& e : entries) {
        e.staff = m_stream.ReadByte();
        m_stream.Skip(1);
        e.sizeIndex = m_stream.ReadByte();
        m_stream.Skip(m_version < 273 ? 8 : 4);
        // The gap is a signed 16-bit value. At 1200 units per inch a stored 100 becomes 100 x 9144
        // / 1200 = 762.
        e.gap = LegacyScale(static_cast<int16_t>(m_stream.ReadWord()), unitsPerInch);
        m_stream.Skip(2);
        // Both indices are checked here because the loop over the entries uses them unchecked on
        // m_staffSizes and m_grid.
        if (e.staff >= static_cast<int>(m_staves.size()) || e.sizeIndex >= static_cast<int>(m_staffSizes.size()))
            return Damaged();
    }
    m_stream.Skip(10);
    if (m_stream.IsOverrun()) return Damaged();

    // The pending barline is deliberately not among the values cleared, since it joins this line
    // to the one before.
    m_bars.clear();
    m_widths.clear();
    m_grid.clear();
    m_startBarlines.clear();
    m_endBarlines.clear();
    // A line without staff entries has no staff block to take bars from, so it gets neither bars
    // nor measures.
    if (!entries.empty() && !ReadBars(unitsPerInch)) return false;
    MakeMeasures();

    // Each gap is split between the two staves it separates. With gaps 400 and 300 the first staff
    // gets 0 above and 200 below, the second 200 above and 150 below.
    int previousGap = 0;
    for (const StaffEntry& e : entries) {
        const int sizeValue = m_staffSizes[static_cast<size_t>(e.sizeIndex)].second;
        // The two values differ by truncation and are not interchangeable. For size 70 at 600
        // units per inch, scaling first gives 1066 / 4 = 266, while dividing first gives 17 scaled
        // to 259.
        const int staffSpace = LegacyScale(sizeValue, unitsPerInch) / 4;
        const int measureSpace = LegacyScale(sizeValue / 4, unitsPerInch);
        // MakeMeasures hides every measure; only staves with an entry in this line are shown.
        for (CMeasure* m : m_grid[static_cast<size_t>(e.staff)]) {
            m->SetVisible(true);
            m->SetShownInLine(true);
            m->SetParam(CMeasure::PARAM_STAFF_SPACE, measureSpace);
            m->SetParam(CMeasure::PARAM_SPACE_BELOW, e.gap / 2);
            m->SetParam(CMeasure::PARAM_SPACE_ABOVE, previousGap / 2);
        }
        previousGap = e.gap;
        if (!ReadStaffBlock(unitsPerInch)) return false;
        if (staffSpace <= 0) return Damaged();
        ConvertBlock(e.staff, staffSpace);
    }
    return true;
}

bool CLegacyScoreReader::ReadStaffBlock(int unitsPerInch)
{
    m_records.clear();
    m_text.clear();
    m_stream.Skip(2);
    int values[4] = {};
    // All four values are consumed, but only the first and third are kept, as the left and right
    // edge.
    for (int& v : values) v = LegacyScale(static_cast<int16_t>(m_stream.ReadWord()), unitsPerInch);
    m_left = values[0];
    m_right = values[2];
    if (m_version >= 279) m_stream.Skip(2);
    m_stream.Skip(4 + 6);
    const int bound = m_stream.ReadWord();
    const size_t textLength = m_version >= 266 ? m_stream.ReadWord() : 0;
    int sum = 0;
    // Collects the records up to and including "send", so m_records is never empty after success.
    // Without a "send" the overrun test ends the loop.
    for (;;) {
        CLegacyRecord record;
        record.Read(m_stream, m_version, unitsPerInch);
        if (m_stream.IsOverrun()) return Damaged();
        sum += record.length;
        const bool end = record.tag == LegacyTag("send");
        m_records.push_back(std::move(record));
        if (end) break;
    }
    // Records after "send" are parsed only to move the stream to the text that follows them. The
    // test includes equality: with bound 100, a sum of 100 still reads one more record.
    while (sum <= bound) {
        CLegacyRecord record;
        record.Read(m_stream, m_version, unitsPerInch);
        if (m_stream.IsOverrun()) return Damaged();
        sum += record.length;
    }
    if (!m_stream.FitsCount(textLength, 1)) return Damaged();
    m_text.resize(textLength);
    if (textLength) m_stream.ReadBytes(m_text.data(), textLength);
    return true;
}

// ---- Bars and barlines ---------------------------------------------------------------------------

CBarlineChunk* CLegacyScoreReader::BarlineFor(const CLegacyRecord& r, int k)
{
    // The opening barline of a line is the closing one of the line before, if there is one; it
    // keeps its kind and endings, and this record's are ignored.
    if (k == 0 && m_pendingBarline) return m_pendingBarline;
    const bool barl = r.tag == LegacyTag("barl");
    auto* barline = Keep(std::make_unique<CBarlineChunk>(NewId()));
    barline->InitLinks();
    barline->SetParam(CBarlineChunk::PARAM_KIND, barl ? BarlineKindOfType(r.barlineType) : 1);
    if (barl) {
        barline->StoreEndingEnd(r.repeatByte > 15);
        // The low four bits give the first ending and endingsCount how many follow from it: first
        // 1 with count 2 sets bits 0 and 1 (mask 3), first 2 with count 1 sets bit 1 (mask 2). A
        // first of 0 leaves the mask empty, and the limit of 32 keeps the shift valid.
        const int first = r.repeatByte & 0x0F;
        DWORD mask = 0;
        for (int bit = first - 1; first > 0 && bit <= first + r.endingsCount - 2 && bit < 32; ++bit) mask |= 1u << bit;
        barline->StoreEndingMask(mask);
    }
    m_pendingBarline = barline;
    return barline;
}

bool CLegacyScoreReader::ReadBars(int unitsPerInch)
{
    const size_t start = m_stream.GetPosition();
    if (!ReadStaffBlock(unitsPerInch)) return false;
    // Rewinds so that the loop in ReadPageLine reads this block again for conversion. The bar
    // indices set below are lost then and serve only this method.
    m_stream.SetPosition(start);

    // Numbers the barlines from 0. For sbeg, barl, note, barl, note, send the two "barl" get 0 and
    // 1 and "send" gets 2, which makes two bars.
    int counter = -1;
    bool afterBarline = false;
    for (size_t i = 0; i < m_records.size(); ++i) {
        CLegacyRecord& r = m_records[i];
        if (r.tag == LegacyTag("barl")) {
            afterBarline = true;
            r.barIndex = ++counter;
        } else if (r.tag == LegacyTag("send")) {
            // A "send" right after a barline would close an empty bar, so it gets no index;
            // otherwise it acts as the closing barline.
            r.barIndex = afterBarline ? -1 : ++counter;
            break;
        } else {
            afterBarline = false;
            if (r.tag == LegacyTag("sbeg")) {
                counter = -1;
            } else if (counter == -1) {
                counter = 0;
                // An element came before any barline, so the first record of the block stands in
                // as opening barline 0.
                m_records.front().barIndex = 0;
            }
            r.barIndex = counter;
        }
    }
    // The last barline number equals the number of bars, as n bars lie between n + 1 barlines.
    // With no barline, or just the opening one, there are none.
    const int barCount = std::max(counter, 0);
    for (int b = 0; b < barCount; ++b) {
        auto* bar = Keep(std::make_unique<CSystem>(NewId()));
        bar->PrepareLinkTable();
        bar->LinkedIds()[CSystem::LINK_PART][0] = m_part->GetId();
        m_part->AddSystemId(bar->GetId());
        m_bars.push_back(bar);
    }
    m_widths.assign(m_bars.size(), 0);
    m_startBarlines.assign(m_bars.size(), nullptr);
    m_endBarlines.assign(m_bars.size(), nullptr);

    int running = 0;
    for (const CLegacyRecord& r : m_records) {
        const bool send = r.tag == LegacyTag("send");
        if (r.tag != LegacyTag("sbeg") && r.tag != LegacyTag("barl") && !send) continue;
        const int k = r.barIndex;
        // A later "sbeg" restarts the numbering, so earlier records can hold an index above the
        // final count.
        if (k < 0 || k > barCount) continue;
        CBarlineChunk* barline = BarlineFor(r, k);
        auto& links = barline->LinkedIds();
        if (k == 0) running = 0;
        if (k >= 1) {
            // Widths are differences of barline positions, the first measured from 0 and not from
            // the opening barline's own x. Barlines at 5000 and 9000 give the widths 5000 and
            // 4000.
            const int x = send ? m_right - m_left : r.x1 + r.xOffset;
            CSystem* before = m_bars[static_cast<size_t>(k - 1)];
            before->LinkedIds()[CSystem::LINK_BARLINES][1] = barline->GetId();
            m_endBarlines[static_cast<size_t>(k - 1)] = barline;
            m_widths[static_cast<size_t>(k - 1)] = x - running;
            before->SetWidth(x - running);
            running = x;
            links[0][0] = before->GetId();
        }
        // Barline k closes bar k - 1 and opens bar k. A barline reused from the previous line gets
        // only the second link here and keeps its link to that line's last bar.
        if (k < barCount) {
            CSystem* after = m_bars[static_cast<size_t>(k)];
            after->LinkedIds()[CSystem::LINK_BARLINES][0] = barline->GetId();
            m_startBarlines[static_cast<size_t>(k)] = barline;
            links[0][1] = after->GetId();
        }
        links[1][0] = m_part->GetId();
    }
    return true;
}

void CLegacyScoreReader::MakeMeasures()
{
    // Makes one measure for every staff of the part in every bar, also for staves without an entry
    // in this line, so each grid row is as long as m_bars and Place can index it by bar.
    m_grid.assign(m_staves.size(), {});
    for (size_t s = 0; s < m_staves.size(); ++s) {
        CStaff* staff = m_staves[s];
        for (CSystem* bar : m_bars) {
            auto* measure = Keep(std::make_unique<CMeasure>(NewId()));
            measure->InitLinks();
            auto& ids = measure->LinkedIds();
            ids[CMeasure::LINK_STAFF][0] = staff->GetId();
            ids[CMeasure::LINK_BAR][0] = bar->GetId();
            measure->SetVisible(false);
            measure->SetShownInLine(false);
            staff->AddMeasureId(measure->GetId());
            bar->AddMeasureId(measure->GetId());
            m_grid[s].push_back(measure);
            m_measuresById[measure->GetId()] = measure;
        }
    }
}

// ---- Positions -------------------------------------------------------------------------------------

int CLegacyScoreReader::BarAt(int x) const
{
    // Finds the first bar whose end lies beyond x, so an x on a barline belongs to the bar after
    // it. With widths 5000 and 4000, 4999 gives bar 0 and 5000 gives bar 1; an x past the end
    // gives the last bar, and a line without bars gives -1.
    long long accumulated = 0;
    for (size_t b = 0; b < m_widths.size(); ++b) {
        accumulated += m_widths[b];
        if (accumulated > x) return static_cast<int>(b);
    }
    return static_cast<int>(m_widths.size()) - 1;
}

int CLegacyScoreReader::BarStart(int bar) const
{
    long long start = 0;
    for (int b = 0; b < bar && b < static_cast<int>(m_widths.size()); ++b) start += m_widths[static_cast<size_t>(b)];
    // The sum is kept in 64 bits and clamped, so extreme widths cannot overflow the result.
    return static_cast<int>(std::clamp<long long>(start, INT32_MIN, INT32_MAX));
}

int CLegacyScoreReader::StartInset(CMeasure* measure) const
{
    // Looks up without inserting, unlike the non-const overload, which creates an entry of 0.
    const auto it = m_insets.find(measure);
    return it == m_insets.end() ? 0 : it->second;
}

CMeasure* CLegacyScoreReader::Place(int staff, int x, int* position) const
{
    const int bar = BarAt(x);
    if (bar < 0 || staff < 0 || static_cast<size_t>(staff) >= m_grid.size()) return nullptr;
    CMeasure* measure = m_grid[static_cast<size_t>(staff)][static_cast<size_t>(bar)];
    // Only the width after the start inset counts. In a bar from 5000 with width 4000 and inset
    // 800, x = 7400 gives (2400 - 800) x 32768 / 3200 = 16384. An x within the inset becomes 0, as
    // does any x when no room is left. The inset is read at the call, so a later change does not
    // move positions already handed out.
    const double inBar = static_cast<double>(x) - BarStart(bar);
    const double inset = StartInset(measure);
    const double room = static_cast<double>(m_widths[static_cast<size_t>(bar)]) - inset;
    int p = 0;
    if (room > 0) {
        const double value = (inBar - inset) * 32768.0 / room;
        p = static_cast<int>(std::clamp(value, 0.0, static_cast<double>(kMaxPosition)));
    }
    if (position) *position = p;
    return measure;
}

// The load driver's reader for old files.
namespace {
struct LegacyRegistration {
    LegacyRegistration() { RegisterLegacyScoreReader(&CLegacyScoreReader::ReadScore); }
};
} // namespace

void RegisterLegacyScoreReaderOnce()
{
    // The constructor of a function-local static runs on the first call only, which makes the
    // registration happen once.
    static LegacyRegistration registration;
}
