/*
 * Checks single page formats and lists of them: presets, scaling and descriptions, the choice of a
 * format for a page number, edge drags, and the binary records of several file versions. A list
 * holds four default formats, one per slot, and any number of recognised pages; its layout mode
 * decides which of them a page gets. New lists read paper and orientation from the application
 * properties, so the fixture publishes those first. The stream tests write records by hand in an
 * older form, read them back, and compare the result with the original and with what WriteTo
 * produces.
 */
#include "score/model/PageFormat.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The application properties the page formats read: page units, default paper and orientation.
class PageFormatTest : public ::testing::Test {
protected:
    // The tree is built from the outside in, page, group, then values, and is published only when
    // complete. The pointer handed over is to a member of the fixture, so TearDown has to clear it
    // before m_app is destroyed.
    void SetUp() override
    {
        m_app.CreateSchemaTree(false);
        m_app.AddPage(1);
        m_app.AddGroup(2, CRect(0, 0, 100, 50));
        m_app.AddInt(PROP_PAGE_UNITS, false, 0);
        m_app.AddInt(PROP_DEFAULT_PAGE_TYPE, false, PAPER_LETTER);
        m_app.AddInt(PROP_DEFAULT_ORIENTATION, false, ORIENTATION_PORTRAIT);
        SetApplicationProperties(&m_app);
    }
    void TearDown() override { SetApplicationProperties(nullptr); }
    // Paper and orientation reach only lists constructed after this call; a list that already
    // exists keeps the defaults it was built with.
    void Set(int units, int paper, int orientation)
    {
        m_app.SetInt(PROP_PAGE_UNITS, units);
        m_app.SetInt(PROP_DEFAULT_PAGE_TYPE, paper);
        m_app.SetInt(PROP_DEFAULT_ORIENTATION, orientation);
    }
    IPropertiesOwner m_app;
};

CPageFormat Preset(int row)
{
    CPageFormat f;
    f.SetFromPreset(row);
    return f;
}

CPageFormat Sized(int w, int h, int margin, int paper, int orientation, const char* name = "")
{
    CPageFormat f;
    f.SetSize(w, h);
    f.SetMargins(margin, margin, margin, margin);
    f.SetPaperType(paper);
    f.SetOrientation(orientation);
    f.SetName(name);
    return f;
}

// A page record in the form of a file version, written field by field.
void WriteOldRecord(CQsnWriteStream& w, int version, const CPageFormat& f)
{
    // Three sizes result, each plus the name: 21 bytes below 518 (two-byte margins, no offsets),
    // 37 from 518 (four-byte margins, top and bottom offsets) and 45 from 578 (left and right
    // offsets too). From 583 the name is stored differently as well. Negative offsets survive the
    // cast to DWORD, as all 32 bits are written.
    const bool shortForm = version < 518;
    w.Write(static_cast<DWORD>(f.GetWidth()), 4);
    w.Write(static_cast<DWORD>(f.GetHeight()), 4);
    for (int m : {f.GetTopMargin(), f.GetBottomMargin(), f.GetLeftMargin(), f.GetRightMargin()})
        w.Write(static_cast<DWORD>(m), shortForm ? 2 : 4);
    w.Write(static_cast<DWORD>(f.GetPaperType()), 1);
    w.Write(static_cast<DWORD>(f.GetOrientation()), 1);
    if (version >= 583) {
        w.WriteStdString(f.GetName(), QSN_CODE_1252);  // code byte, then the text as UTF-8
    } else {
        // The older form has a two-byte length and then the raw bytes of the name, with nothing to
        // tell their code page.
        w.Write(static_cast<DWORD>(f.GetName().size()), 2);
        w.WriteBytes(f.GetName().data(), f.GetName().size());
    }
    w.Write(static_cast<DWORD>(f.GetSlot()), 1);
    if (shortForm) return;
    w.Write(static_cast<DWORD>(f.GetTopOffset()), 4);
    w.Write(static_cast<DWORD>(f.GetBottomOffset()), 4);
    if (version < 578) return;
    w.Write(static_cast<DWORD>(f.GetLeftOffset()), 4);
    w.Write(static_cast<DWORD>(f.GetRightOffset()), 4);
}

CQsnReadStream ReaderOf(const CQsnWriteStream& w, int version)
{
    CQsnReadStream r(w, nullptr);
    // The version selects the form that ReadFrom expects. Readers made without this call, as in
    // the round trips below, take the current form.
    r.SetVersion(static_cast<WORD>(version));
    return r;
}

} // namespace

TEST_F(PageFormatTest, PresetRows)
{
    struct Row {
        int row, width, height, top, bottom, left, right, paper, orientation;
        const char* name;
    };
    // Rows run in fours, header, centered, left, right, for A4, Letter and Legal, first portrait
    // and then landscape. Row 19 is 12 + 4 + 3: landscape, Letter, right. Sizes are in units of
    // 9144 to the inch, or 360 to the millimetre: Letter is 8.5 * 9144 = 77724 wide and A4 is 210
    // * 360 = 75600.
    const Row rows[] = {
        {0, 75600, 106920, 22860, 6858, 6858, 6858, 1, 0, "Default Header Page"},
        {2, 75600, 106920, 6858, 6858, 6858, 13716, 1, 0, "Default Left"},
        {5, 77724, 100584, 6858, 6858, 6858, 6858, 0, 0, "Default Centered"},
        {7, 77724, 100584, 6858, 6858, 13716, 6858, 0, 0, "Default Right"},
        {10, 77724, 128016, 6858, 6858, 13716, 6858, 2, 0, "Default Left"},  // Legal: wide margin on the left
        {11, 77724, 128016, 6858, 6858, 6858, 13716, 2, 0, "Default Right"},
        {12, 106920, 75600, 22860, 6858, 6858, 6858, 1, 1, "Default Header Page"},
        {19, 100584, 77724, 6858, 6858, 13716, 6858, 0, 1, "Default Right"},
        {22, 128016, 77724, 6858, 6858, 13716, 6858, 2, 1, "Default Left"},
        {23, 128016, 77724, 6858, 6858, 6858, 13716, 2, 1, "Default Right"},
    };
    for (const Row& r : rows) {
        CPageFormat f;
        f.SetOffsets(1, 2, 3, 4);
        f.SetSlot(2);
        f.SetFromPreset(r.row);
        EXPECT_EQ(f.GetWidth(), r.width) << r.row;
        EXPECT_EQ(f.GetHeight(), r.height) << r.row;
        EXPECT_EQ(f.GetTopMargin(), r.top) << r.row;
        EXPECT_EQ(f.GetBottomMargin(), r.bottom) << r.row;
        EXPECT_EQ(f.GetLeftMargin(), r.left) << r.row;
        EXPECT_EQ(f.GetRightMargin(), r.right) << r.row;
        EXPECT_EQ(f.GetPaperType(), r.paper) << r.row;
        EXPECT_EQ(f.GetOrientation(), r.orientation) << r.row;
        EXPECT_EQ(f.GetName(), r.name) << r.row;
        EXPECT_EQ(f.GetTopOffset(), 1) << r.row;  // offsets and slot untouched
        EXPECT_EQ(f.GetRightOffset(), 4) << r.row;
        EXPECT_EQ(f.GetSlot(), 2) << r.row;
    }
    // The rows end at 23. One step outside on either side changes nothing, so the format still
    // equals a new one.
    for (int bad : {-1, 24}) {
        CPageFormat f;
        f.SetFromPreset(bad);
        EXPECT_EQ(f, CPageFormat()) << bad;
    }
}

TEST_F(PageFormatTest, NewListTakesDefaultsFromTheApplication)
{
    struct Case {
        int paper, orientation;
        int rows[4];  // default 0..3; -1: constructor default
    };
    // Slot 0 takes the centered row and slot 1 the header row, so the first two numbers are
    // swapped against the preset order. Custom paper and orientation 2 have no presets: the
    // formats stay as constructed, but the list still records both values.
    const Case cases[] = {
        {PAPER_LETTER, 0, {5, 4, 6, 7}},
        {PAPER_A4, 1, {13, 12, 14, 15}},
        {PAPER_LEGAL, 0, {9, 8, 10, 11}},
        {PAPER_LETTER, 1, {17, 16, 18, 19}},
        {PAPER_CUSTOM, 0, {-1, -1, -1, -1}},
        {PAPER_A4, 2, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Set(0, c.paper, c.orientation);
        const CPageFormatList list;
        EXPECT_EQ(list.GetLayoutMode(), PAGE_LAYOUT_LOOSE_LEAF);
        EXPECT_EQ(list.GetPaperType(), c.paper);
        EXPECT_EQ(list.GetOrientation(), c.orientation);
        EXPECT_EQ(list.GetRecognizedCount(), 0);
        for (int slot = 0; slot < 4; ++slot) {
            const CPageFormat expected = c.rows[slot] < 0 ? CPageFormat() : Preset(c.rows[slot]);
            EXPECT_EQ(*list.GetDefaultFormat(slot), expected) << c.paper << "/" << c.orientation << " slot " << slot;
        }
    }
    EXPECT_EQ(CPageFormatList().GetDefaultFormat(4), nullptr);
    EXPECT_EQ(CPageFormatList().GetDefaultFormat(-1), nullptr);
}

TEST_F(PageFormatTest, DefaultModesMapPagesToSlots)
{
    CPageFormatList list;
    for (int slot = 0; slot < 4; ++slot) {
        CPageFormat f;
        // The names make the four formats differ, so the comparisons below can tell which slot was
        // used. The slot number is not set on f; SetDefaultFormat puts it into the stored format.
        f.SetName(std::string("slot") + char('0' + slot));
        list.SetDefaultFormat(slot, f);
        EXPECT_EQ(list.GetDefaultFormat(slot)->GetSlot(), slot);
    }
    struct Case {
        int mode;
        std::vector<int> slots;  // slot of pages 0, 1, 2, ...
    };
    // Facing pages alternate between slots 2 and 3 from page 0. A header page takes slot 1 and
    // moves the alternation on by one, so page 1 gets slot 2 and page 2 gets slot 3.
    const Case cases[] = {
        {PAGE_LAYOUT_LOOSE_LEAF, {0, 0, 0, 0}},
        {PAGE_LAYOUT_LOOSE_LEAF_HEADER, {1, 0, 0, 0, 0, 0}},
        {PAGE_LAYOUT_FACING, {2, 3, 2, 3}},
        {PAGE_LAYOUT_FACING_HEADER, {1, 2, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        list.SetLayoutMode(c.mode);
        // NextPageFormat moves the cursor on by one page per call, so each mode has to start again
        // from page 0.
        list.ResetCursor();
        for (size_t page = 0; page < c.slots.size(); ++page) {
            CPageFormat out;
            EXPECT_EQ(list.NextPageFormat(&out), &out);
            EXPECT_EQ(out, *list.GetDefaultFormat(c.slots[page])) << "mode " << c.mode << " page " << page;
        }
        EXPECT_EQ(list.GetCursor(), static_cast<int>(c.slots.size()));
    }
    // Parity is that of a signed page number.
    CPageFormat out;
    list.SetLayoutMode(PAGE_LAYOUT_FACING);
    // Page -1 counts as odd and gets slot 3. In C++ -1 % 2 is -1, so a check for a remainder of 1
    // would pick slot 2 here.
    EXPECT_EQ(list.GetFormatForPage(&out, -1)->GetSlot(), 3);
    // A mode outside the known ones gives a plain constructed format, not the one in the normal
    // slot, whose name was set above.
    list.SetLayoutMode(9);
    EXPECT_EQ(*list.GetFormatForPage(&out, 0), CPageFormat());
}

TEST_F(PageFormatTest, RecognisedModes)
{
    CPageFormatList list;
    for (int w : {70000, 71000, 72000}) list.AddRecognizedPage(Sized(w, 100000, 5000, PAPER_CUSTOM, 0));
    // The pages were added without a name, so the list numbers them from 1: index 2 becomes page
    // 3.
    EXPECT_EQ(list.GetRecognizedPage(2).GetName(), "Recognized page 3");
    list.SetLayoutMode(PAGE_LAYOUT_FROM_RECOGNITION);
    CPageFormat out;
    // Page numbers are clamped to the recognised pages: 7 gives the last of the three and -3 the
    // first.
    EXPECT_EQ(list.GetFormatForPage(&out, 7)->GetWidth(), 72000);
    EXPECT_EQ(list.GetFormatForPage(&out, 1)->GetWidth(), 71000);
    EXPECT_EQ(list.GetFormatForPage(&out, -3)->GetWidth(), 70000);

    // Without recognised pages both modes give the normal default format.
    for (int mode : {PAGE_LAYOUT_FROM_RECOGNITION, PAGE_LAYOUT_CENTER_ON_PAGE}) {
        CPageFormatList empty;
        empty.SetLayoutMode(mode);
        for (int page : {0, 3}) EXPECT_EQ(*empty.GetFormatForPage(&out, page), *empty.GetDefaultFormat(0)) << mode;
    }
}

// Half the difference between the two sheet sizes goes to each side, and then the offset is added.
// Letter is 77724 - 75600 = 2124 wider than A4, so the left margin is 6858 + 1062 = 7920, or 7950
// with an offset of 30. It is 6336 shorter, so the top margin is 6858 - 3168 = 3690.
TEST_F(PageFormatTest, CenterOnPageRecentresOnTheListsPaper)
{
    struct Case {
        int listPaper, listOrientation;
        CPageFormat page;
        int offsets[4];  // top, bottom, left, right
        int width, height, top, bottom, left, right;
    };
    const Case cases[] = {
        {PAPER_LETTER, 0, Sized(75600, 106920, 6858, PAPER_A4, 0), {0, 0, 0, 0}, 77724, 100584, 3690, 3690, 7920, 7920},
        {PAPER_LETTER, 0, Sized(75600, 106920, 6858, PAPER_A4, 0), {10, -20, 30, 40}, 77724, 100584, 3700, 3670, 7950,
         7960},
        {PAPER_A4, 1, Sized(100584, 77724, 6858, PAPER_LETTER, 1), {0, 0, 0, 0}, 106920, 75600, 5796, 5796, 10026,
         10026},
    };
    for (const Case& c : cases) {
        CPageFormatList list;
        list.SetPaperType(c.listPaper);
        list.SetOrientation(c.listOrientation);
        list.SetLayoutMode(PAGE_LAYOUT_CENTER_ON_PAGE);
        CPageFormat page = c.page;
        page.SetOffsets(c.offsets[0], c.offsets[1], c.offsets[2], c.offsets[3]);
        list.AddRecognizedPage(page);
        CPageFormat out;
        // Page 4 is past the single recognised page, so it is built from that page too.
        list.GetFormatForPage(&out, 4);
        EXPECT_EQ(out.GetWidth(), c.width);
        EXPECT_EQ(out.GetHeight(), c.height);
        EXPECT_EQ(out.GetTopMargin(), c.top);
        EXPECT_EQ(out.GetBottomMargin(), c.bottom);
        EXPECT_EQ(out.GetLeftMargin(), c.left);
        EXPECT_EQ(out.GetRightMargin(), c.right);
        EXPECT_EQ(out.GetPaperType(), c.listPaper);
        EXPECT_EQ(out.GetOrientation(), c.listOrientation);
        // The margins already include the offsets, and the result carries them as well; adding
        // them again would count them twice.
        EXPECT_EQ(out.GetLeftOffset(), c.offsets[2]);  // applied, but kept
        EXPECT_EQ(list.GetRecognizedPage(0).GetTopMargin(), 6858);  // the stored page is untouched
    }
}

TEST_F(PageFormatTest, ValueOperations)
{
    CPageFormat f;
    // The margins take up the change in width evenly, which keeps the music area: 75600 - 77724 =
    // -2124, so each side goes from 4572 to 4572 - 1062 = 3510.
    f.SetWidthCentered(75600);
    EXPECT_EQ(f.GetWidth(), 75600);
    EXPECT_EQ(f.GetLeftMargin(), 3510);
    EXPECT_EQ(f.GetRightMargin(), 3510);

    CPageFormat s;
    // The argument is a percentage and applies to margins as well: 4572 becomes 2286. The result
    // no longer matches a named sheet, so the paper type turns to custom.
    s.Scale(50);
    EXPECT_EQ(s.GetWidth(), 38862);
    EXPECT_EQ(s.GetHeight(), 50292);
    EXPECT_EQ(s.GetTopMargin(), 2286);
    EXPECT_EQ(s.GetRightMargin(), 2286);
    EXPECT_EQ(s.GetPaperType(), PAPER_CUSTOM);

    CPageFormat p;
    // Landscape swaps the sides of the sheet, so Legal is 128016 wide. The second call, with
    // orientation 2, changes the paper type but finds no size to apply. The margins stay as they
    // were in both.
    p.SetPaper(PAPER_LEGAL, 1);
    EXPECT_EQ(p.GetWidth(), 128016);
    EXPECT_EQ(p.GetHeight(), 77724);
    p.SetPaper(PAPER_A4, 2);  // no orientation: the size stays
    EXPECT_EQ(p.GetWidth(), 128016);
    EXPECT_EQ(p.GetPaperType(), PAPER_A4);
    EXPECT_EQ(p.GetTopMargin(), CPageFormat::kDefaultMargin);

    CPageFormat r = Preset(4);
    r.SetOffsets(1, 2, 3, 4);
    r.SetSlot(1);
    // Size, margins and paper go back to their constructed values, while the offsets and the name
    // from the preset stay.
    r.ResetToDefault();
    CPageFormat expected;
    expected.SetOffsets(1, 2, 3, 4);
    expected.SetName("Default Header Page");
    EXPECT_EQ(r, expected);

    CPageFormat a = Preset(5), b = Preset(5);
    b.SetSlot(0);
    EXPECT_TRUE(a.IsEqual(b));  // the slot is not compared
    // Offsets do count in the comparison: a difference of one unit is enough.
    b.AddLeftOffset(1);
    EXPECT_FALSE(a.IsEqual(b));
}

TEST_F(PageFormatTest, DescriptionTexts)
{
    struct Case {
        int units;
        CPageFormat f;
        const char* description;
        const char* size;
    };
    // Named paper is described by its name and custom paper by its size. The description gives
    // millimetres without decimals (254 x 127), the size text with one (254.0 x 127.0). Landscape
    // A4 is 106920 / 9144 = 11.69 inches wide and is shown as 11.7.
    const Case cases[] = {
        {0, Sized(77724, 100584, 0, 0, 0, "Default Centered"), "Default Centered (Letter, Portrait)",
         "8.5 x 11.0 in. (Letter, Portrait)"},
        {1, Sized(77724, 100584, 0, 0, 0, "Default Centered"), "Default Centered (Letter, Portrait)",
         "215.9 x 279.4 mm (Letter, Portrait)"},
        {0, Sized(106920, 75600, 0, 1, 1, "X"), "X (A4, Landscape)", "11.7 x 8.3 in. (A4, Landscape)"},
        {1, Sized(77724, 128016, 0, 2, 2, "L"), "L (Legal)", "215.9 x 355.6 mm (Legal, )"},
        {0, Sized(91440, 45720, 0, 3, 0, "C"), "C (10.0 x 5.0 in., Portrait)", "10.0 x 5.0 in. (Portrait)"},
        {1, Sized(91440, 45720, 0, 3, 1, "C"), "C (254 x 127 mm, Landscape)", "254.0 x 127.0 mm (Landscape)"},
        {0, Sized(91440, 45720, 0, 3, 2, "C"), "C (10.0 x 5.0 in.)", "10.0 x 5.0 in."},
        {0, Sized(77724, 100584, 0, 4, 2, "N"), "N", "8.5 x 11.0 in."},
        {0, Sized(77724, 100584, 0, 4, 0, "N"), "N (Portrait)", "8.5 x 11.0 in. (Portrait)"},
    };
    for (const Case& c : cases) {
        // The unit is read when the text is made, so formats built before this call follow it too.
        m_app.SetInt(PROP_PAGE_UNITS, c.units);
        EXPECT_EQ(c.f.GetDescription(), c.description);
        EXPECT_EQ(c.f.GetSizeDescription(), c.size);
    }
}

TEST_F(PageFormatTest, EdgeDragsChangeOffsetsOfRecognisedPages)
{
    CPageFormatList none;
    const CPageFormatList before = none;
    // With no recognised page there is nothing to copy, so the list does not grow and stays as it
    // was.
    none.MoveLeftEdge(4, 100);
    EXPECT_TRUE(none.HasSameContent(before));

    CPageFormatList list;
    list.AddRecognizedPage(Sized(70000, 90000, 1000, PAPER_CUSTOM, 0));
    list.AddRecognizedPage(Sized(71000, 91000, 2000, PAPER_CUSTOM, 0));
    // Page 4 lies beyond the two pages there are. The list is first filled up to five with copies
    // of the last page, and then only page 4 gets the offset.
    list.MoveLeftEdge(4, 250);
    ASSERT_EQ(list.GetRecognizedCount(), 5);
    for (int i = 2; i < 4; ++i) EXPECT_EQ(list.GetRecognizedPage(i), list.GetRecognizedPage(1)) << i;
    EXPECT_EQ(list.GetRecognizedPage(4).GetLeftOffset(), 250);
    EXPECT_EQ(list.GetRecognizedPage(4).GetName(), "Recognized page 2");  // copies keep the name

    struct Case {
        void (CPageFormatList::*move)(int, int);
        int (CPageFormat::*offset)() const;
    };
    // Each mover is paired with the getter of the offset it should change. Moves add up: -30 and
    // then 5 gives -25.
    const Case cases[] = {{&CPageFormatList::MoveTopEdge, &CPageFormat::GetTopOffset},
                          {&CPageFormatList::MoveBottomEdge, &CPageFormat::GetBottomOffset},
                          {&CPageFormatList::MoveLeftEdge, &CPageFormat::GetLeftOffset},
                          {&CPageFormatList::MoveRightEdge, &CPageFormat::GetRightOffset}};
    for (const Case& c : cases) {
        CPageFormatList l;
        l.AddRecognizedPage(CPageFormat());
        (l.*c.move)(0, -30);
        (l.*c.move)(0, 5);
        EXPECT_EQ((l.GetRecognizedPage(0).*c.offset)(), -25);
        (l.*c.move)(-1, 5);  // no such page: nothing
        EXPECT_EQ(l.GetRecognizedCount(), 1);
    }
}

TEST_F(PageFormatTest, RecordFormsReadAndRoundTrip)
{
    // The name holds one character beyond ASCII, in code page 1252, so that its conversion is
    // tested as well. Margins and offsets all differ, and two offsets are negative, so a swapped
    // field or a lost sign would show.
    CPageFormat f = Sized(75600, 106920, 6858, PAPER_A4, 0, "Caf\xE9");
    f.SetMargins(100, 200, 300, 400);
    f.SetOffsets(-11, 22, -33, 44);
    f.SetSlot(2);
    struct Case {
        int version;
        bool shortFormAllowed;
        int offsetsRead;  // 0: none, 2: top and bottom, 4: all
    };
    // The second row has version 517 but does not allow the short form, so the record has to be
    // read as one of 518, top and bottom offsets included. The hand-written record is raised to
    // 518 to match.
    const Case cases[] = {{517, true, 0}, {517, false, 2}, {518, true, 2}, {577, true, 2},
                          {578, true, 4}, {583, true, 4}, {585, true, 4}};
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteOldRecord(w, c.shortFormAllowed ? c.version : std::max(c.version, 518), f);
        CQsnReadStream r = ReaderOf(w, c.version);
        CPageFormat g;
        // Offsets missing from a record must be left alone, so those not read have to show 7
        // afterwards and not 0.
        g.SetOffsets(7, 7, 7, 7);
        g.ReadFrom(r, c.shortFormAllowed);
        EXPECT_FALSE(r.IsOverrun()) << c.version;
        EXPECT_TRUE(r.AtEnd()) << c.version;
        CPageFormat expected = f;
        expected.SetOffsets(c.offsetsRead >= 2 ? -11 : 7, c.offsetsRead >= 2 ? 22 : 7, c.offsetsRead == 4 ? -33 : 7,
                            c.offsetsRead == 4 ? 44 : 7);
        EXPECT_EQ(g, expected) << c.version;
        // The fewest bytes a record takes: all of this one but its name (UTF-8 from 583).
        EXPECT_EQ(CPageFormat::MinRecordSize(c.version, c.shortFormAllowed) + (c.version >= 583 ? 5u : 4u), w.GetLength())
            << c.version;

        // Saving writes the current form, which reads back the same and saves the same bytes.
        CQsnWriteStream w2;
        g.WriteTo(w2);
        CQsnReadStream back(w2, nullptr);
        CPageFormat h;
        h.ReadFrom(back, true);
        EXPECT_TRUE(back.AtEnd() && !back.IsOverrun());
        EXPECT_EQ(h, g) << c.version;
        CQsnWriteStream w3;
        // Comparing the bytes of two saves also catches a stored field that the comparison of
        // formats leaves out.
        h.WriteTo(w3);
        EXPECT_EQ(w3.GetBytes(), w2.GetBytes());
    }
}

TEST_F(PageFormatTest, ListBodyRoundTripsAtEachForm)
{
    Set(0, PAPER_A4, 1);
    CPageFormatList list;
    list.SetLayoutMode(PAGE_LAYOUT_FACING_HEADER);
    list.AddRecognizedPage(Sized(70000, 90000, 1000, PAPER_CUSTOM, 0));
    list.AddRecognizedPage(Sized(71000, 91000, 2000, PAPER_CUSTOM, 1));
    // One right and one top offset are set because they enter the record at different versions: 77
    // is lost below 578, and -5 only below 518.
    list.MoveRightEdge(1, 77);
    list.MoveTopEdge(0, -5);
    for (int version : {517, 518, 578, 585}) {
        // The body as a file of that version holds it.
        CQsnWriteStream w;
        // The body is three two-byte values, the four default formats in slot order, a four-byte
        // count and then the recognised pages.
        w.Write(static_cast<DWORD>(list.GetLayoutMode()), 2);
        w.Write(static_cast<DWORD>(list.GetPaperType()), 2);
        w.Write(static_cast<DWORD>(list.GetOrientation()), 2);
        for (int slot = 0; slot < 4; ++slot) WriteOldRecord(w, version, *list.GetDefaultFormat(slot));
        w.Write(static_cast<DWORD>(list.GetRecognizedCount()), 4);
        for (int i = 0; i < list.GetRecognizedCount(); ++i) WriteOldRecord(w, version, list.GetRecognizedPage(i));
        CQsnReadStream r = ReaderOf(w, version);
        CPageFormatList read;
        read.ReadFrom(r);
        EXPECT_TRUE(r.AtEnd() && !r.IsOverrun()) << version;
        ASSERT_EQ(read.GetRecognizedCount(), 2) << version;
        EXPECT_EQ(read.GetLayoutMode(), PAGE_LAYOUT_FACING_HEADER);
        EXPECT_EQ(read.GetOrientation(), 1);
        EXPECT_EQ(read.GetRecognizedPage(1).GetRightOffset(), version >= 578 ? 77 : 0) << version;
        EXPECT_EQ(read.GetRecognizedPage(0).GetTopOffset(), version >= 518 ? -5 : 0) << version;
        EXPECT_EQ(*read.GetDefaultFormat(3), *list.GetDefaultFormat(3)) << version;
        // Only from 578 on does a record hold all four offsets, so older bodies cannot give back
        // the whole list.
        if (version >= 578) {
            EXPECT_TRUE(read.HasSameContent(list)) << version;
        }
        if (version == 585) {
            CQsnWriteStream mine;
            list.WriteTo(mine);
            EXPECT_EQ(mine.GetBytes(), w.GetBytes());
        }
    }
}

TEST_F(PageFormatTest, DamagedListBodies)
{
    CPageFormatList list;
    list.AddRecognizedPage(Sized(70000, 90000, 1000, PAPER_CUSTOM, 0));
    CQsnWriteStream w;
    list.WriteTo(w);
    const std::vector<BYTE> whole = w.GetBytes();
    // Only the length of this stream is used, to find where the count begins; the zeros stand in
    // for the mode, paper and orientation, which take two bytes each.
    CQsnWriteStream head;  // what stands before the recognised-page count
    for (int i = 0; i < 3; ++i) head.Write(0, 2);
    for (int slot = 0; slot < 4; ++slot) list.GetDefaultFormat(slot)->WriteTo(head);
    const size_t countAt = head.GetLength();

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        // The exact number expected, or -1 where a cut body only has to stay within the limit of 1
        // checked below.
        int recognised;
    };
    std::vector<Case> cases;
    // The cuts fall before the first byte, within the leading values, within the first format,
    // just before the count, in the middle of it, and one byte before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), countAt, countAt + 2, whole.size() - 1})
        cases.push_back({"cut short", std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(cut)), -1});
    // The first count is -1 when taken as signed, the second is the largest int, and the third is
    // just one more than the body holds. Even then the single complete page is not kept: the count
    // is refused as a whole.
    for (DWORD count : {0xFFFFFFFFu, 0x7FFFFFFFu, 2u}) {
        std::vector<BYTE> b = whole;
        // The count is stored with its highest byte first, so i = 0 takes bits 24 to 31.
        for (int i = 0; i < 4; ++i) b[countAt + static_cast<size_t>(i)] = static_cast<BYTE>(count >> (24 - 8 * i));
        cases.push_back({"count beyond the data", b, 0});
    }
    for (const Case& c : cases) {
        CQsnWriteStream in;
        in.WriteBytes(c.bytes.data(), c.bytes.size());
        CQsnReadStream r(in, nullptr);
        CPageFormatList read;
        // A page from before the read makes sure that old content does not add up with what is
        // read.
        read.AddRecognizedPage(CPageFormat());
        read.ReadFrom(r);
        EXPECT_TRUE(r.IsOverrun()) << c.what << " " << c.bytes.size();
        EXPECT_LE(read.GetRecognizedCount(), 1) << c.what;
        if (c.recognised >= 0) {
            EXPECT_EQ(read.GetRecognizedCount(), c.recognised) << c.what;
        }
        CQsnWriteStream again;  // whatever was read can be saved
        read.WriteTo(again);
    }
}

TEST_F(PageFormatTest, LegacyPageRecord)
{
    struct Case {
        WORD values[11];
        int units, width, height, top, right, orientation;
    };
    // The fourth value is the number of units to the inch: 12240 * 9144 / 1440 = 77724 and 360 *
    // 9144 / 1440 = 2286. When it is 0 there is nothing to divide by, so the sizes in the record
    // are not used and the right margin stays at 4572.
    const Case cases[] = {
        {{0, 1, 0, 1440, 0, 12240, 15840, 720, 720, 1080, 360}, 1440, 77724, 100584, 4572, 2286, 1},
        {{0, 0, 0, 0, 0, 12240, 15840, 720, 720, 1080, 360}, 0, 77724, 100584, 4572, 4572, 0},  // no units
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        for (WORD v : c.values) w.Write(v, 2);
        CQsnReadStream r = ReaderOf(w, 300);
        CPageFormat f;
        f.SetName("keep");
        // Starting from -1 shows that the units are handed back even when they are 0.
        int units = -1;
        f.ReadLegacy(r, &units);
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(f.GetWidth(), c.width);
        EXPECT_EQ(f.GetHeight(), c.height);
        EXPECT_EQ(f.GetTopMargin(), c.top);
        EXPECT_EQ(f.GetRightMargin(), c.right);
        EXPECT_EQ(f.GetOrientation(), c.orientation);
        EXPECT_EQ(f.GetName(), "keep");
        EXPECT_EQ(f.GetPaperType(), PAPER_NOT_SET);
    }
}

TEST_F(PageFormatTest, ScalingAListScalesEveryFormat)
{
    CPageFormatList list;
    list.AddRecognizedPage(Sized(70000, 90000, 1000, PAPER_A4, 0));
    // The four default formats are scaled along with the recognised pages. Slot 1 holds the Letter
    // header preset, so its top margin goes from 22860 to 45720, and its paper becomes custom like
    // the others.
    list.Scale(200);
    EXPECT_EQ(list.GetRecognizedPage(0).GetWidth(), 140000);
    EXPECT_EQ(list.GetRecognizedPage(0).GetPaperType(), PAPER_CUSTOM);
    EXPECT_EQ(list.GetDefaultFormat(1)->GetTopMargin(), 45720);
    EXPECT_EQ(list.GetDefaultFormat(3)->GetPaperType(), PAPER_CUSTOM);
}
