/*
 * Tests the dialog that sets up a new score or a new part: the parsing and mapping of its system
 * type list, the values shown for a type, and the settings and layout left after OK. Its choices
 * persist in the application's hidden properties, so a test stores the starting type there, runs
 * the dialog with a script and then compares the dialog's members and the properties. For a new
 * score the list position is the type itself; for a part the list holds only the offered types, so
 * position and type may differ.
 */
#include "ScoreDialogFixture.h"

#include "app/dialogs/DocumentPageSetupDlg.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "ui/scoredlg/NewEmfDlg.h"

#include <algorithm>
#include <array>
#include <vector>

namespace newemfdlgtest {

using scoredlgtest::ScoreDialogTest;
using Dlg = CNewEmfDlg;

// The hidden properties the dialog keeps its choices in, missing until a test stores them.
class CHiddenProps : public IPropertiesOwner {
public:
    CHiddenProps()
    {
        CreateHiddenTree(false);
        // The ids from kPropType to kPropBars are used as one unbroken run, and an entry reads as
        // -1 until a value is stored.
        for (int id = Dlg::kPropType; id <= Dlg::kPropBars; ++id)
            AddInt(id, false, -1);
    }
};

TEST(NewEmfDlgList, EntriesTypesAndPositions)
{
    const struct {
        const char* text;
        bool offered;
        int number;
        const char* name;
    } entries[] = {
        {"+01. Solo", true, 1, "Solo"}, {"-05. Orchestra", false, 5, "Orchestra"}, {"+18xxCustom", true, 18, "Custom"},
        {"+00. Gone", true, 0, "Gone"}, {"+1", true, 0, ""},                        {"", false, 0, ""},
        {"+ab. Name", true, 0, "Name"}, {"+12. ", true, 12, ""},
    };
    for (const auto& e : entries) {
        // The first character tells whether the type is offered, the next two are the number, two
        // more are skipped whatever they are, and the rest is the name. So "+18xxCustom" gives 18
        // and Custom. "+1" is too short and gives 0 with no name, while letters in place of digits
        // give 0 but keep the name.
        const Dlg::TypeEntry parsed = Dlg::ParseTypeEntry(e.text);
        EXPECT_EQ(e.offered, parsed.offered) << e.text;
        EXPECT_EQ(e.number, parsed.number) << e.text;
        EXPECT_EQ(CString(e.name), parsed.name) << e.text;
    }
    // Negative values start at type 0; 18 and above, past the last type, start at 1.
    const int starts[][2] = {{-3, 0}, {-1, 0}, {0, 0}, {5, 5}, {17, 17}, {18, 1}, {1000, 1}};
    for (const auto& s : starts)
        EXPECT_EQ(s[1], Dlg::StartingType(s[0])) << s[0];

    // Indexed by type, nonzero meaning offered. With 1, 4 and 17 marked, part position 1 is the
    // second marked type, 4. A position past the marked ones, or the -1 of a list with no
    // selection, gives 0.
    std::array<int, Dlg::kTypes> offered{};
    for (int type : {1, 4, 17})
        offered[static_cast<size_t>(type)] = 1;
    const struct {
        bool newDocument;
        int position, type;
    } positions[] = {{true, 3, 3}, {true, 17, 17}, {false, 0, 1}, {false, 1, 4}, {false, 2, 17}, {false, 3, 0}, {false, -1, 0}};
    for (const auto& p : positions)
        EXPECT_EQ(p.type, Dlg::TypeOfPosition(offered, p.newDocument, p.position)) << p.position;
    EXPECT_EQ(0, Dlg::TypeOfPosition({}, false, 0));
}

// Puts a set of hidden properties in place as the application's own, so what one run of the dialog
// stores is there for the next run in the same test. The templates member is the reference table
// that shown values are compared with.
class NewEmfDlgTest : public ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        SetApplicationProperties(&props);
        CMessageBoxService::Instance().ClearShown();
        ASSERT_EQ(Dlg::kTypes, templates.GetCount());
    }
    void TearDown() override
    {
        // The application was given the address of the props member, so it is withdrawn before the
        // fixture is destroyed.
        SetApplicationProperties(nullptr);
        ScoreDialogTest::TearDown();
    }
    // The list position the user picks, as a selection change of the list.
    static void Choose(Dlg& dlg, int position)
    {
        static_cast<CComboBox*>(dlg.GetDlgItem(Dlg::kTypeList))->SetCurSel(position);
        // SetCurSel sends no notification of its own, so the dialog would not react without this
        // one.
        Command(dlg, Dlg::kTypeList, CBN_SELCHANGE);
    }
    // Runs the dialog for a new part with the script inside its modal loop.
    INT_PTR RunForPart(Dlg& dlg, std::function<void()> script)
    {
        // The script is queued first because DoModalForPart does not return until the dialog
        // closes.
        frame.RunWhenUp(std::move(script));
        return dlg.DoModalForPart(nullptr);
    }
    static int Selected(Dlg& dlg) { return static_cast<CComboBox*>(dlg.GetDlgItem(Dlg::kTypeList))->GetCurSel(); }
    static int Count(Dlg& dlg) { return static_cast<CComboBox*>(dlg.GetDlgItem(Dlg::kTypeList))->GetCount(); }
    static int Number(Dlg& dlg, int id) { return atoi(Text(dlg, id)); }
    // The Letter values of the template the dialog shows for a predefined type.
    void ExpectTemplateShown(Dlg& dlg, int type)
    {
        // The staff distance comes from the first row and the last distance from the last one;
        // with a single row both read rows[0]. The table must hold the type, as the result of
        // GetAt is dereferenced.
        const CSystemTemplate& t = *templates.GetAt(type);
        EXPECT_EQ(t.rowCount, Number(dlg, Dlg::kStaves)) << type;
        EXPECT_EQ(t.scoreValue, Number(dlg, Dlg::kLines)) << type;
        EXPECT_EQ(t.fourthValue, Number(dlg, Dlg::kBars)) << type;
        EXPECT_EQ(t.rows[0].scoreWord, Number(dlg, Dlg::kStaffDistance)) << type;
        EXPECT_EQ(t.rows[static_cast<size_t>(t.rowCount - 1)].scoreWord, Number(dlg, Dlg::kLastDistance)) << type;
        EXPECT_EQ(t.rows[0].scoreByte, Number(dlg, Dlg::kFirstRowSize)) << type;
    }

    CHiddenProps props;
    CSystemTemplates templates;
};

TEST_F(NewEmfDlgTest, OnlyTheCustomTypeOpensTheValuesAndOthersShowTheirTemplate)
{
    props.SetHiddenInt(Dlg::kPropType, 1);
    Dlg dlg(&frame);
    const INT_PTR result = Run(dlg, [&] {
        EXPECT_EQ(Dlg::kTypes, Count(dlg));
        EXPECT_EQ(1, Selected(dlg));
        EXPECT_EQ(CString("Piano"), [&] {
            CString name;
            static_cast<CComboBox*>(dlg.GetDlgItem(Dlg::kTypeList))->GetLBText(1, name);
            return name;
        }());
        EXPECT_TRUE(Enabled(dlg, Dlg::kTitle));
        EXPECT_TRUE(Enabled(dlg, Dlg::kMore));
        // Each selection is written to the properties at once, before OK. The custom type is left
        // out of the template check because its values come from the properties, not from a
        // template.
        for (int type = 0; type < Dlg::kTypes; ++type) {
            Choose(dlg, type);
            EXPECT_EQ(type, props.GetHiddenInt(Dlg::kPropType));
            for (int id : Dlg::kCustomControls)
                EXPECT_EQ(type == Dlg::kCustom, Enabled(dlg, id)) << type << " " << id;
            if (type != Dlg::kCustom)
                ExpectTemplateShown(dlg, type);
            if (type == 1)
                Screenshot("new-score");
        }
        int lower = 0, upper = 0;
        const int ranges[][3] = {{Dlg::kStavesSpin, 1, 32},        {Dlg::kLinesSpin, 1, 32},
                                 {Dlg::kBarsSpin, 1, 16},          {Dlg::kStaffDistanceSpin, 72, 720},
                                 {Dlg::kLastDistanceSpin, 120, 1200}, {Dlg::kFirstRowSizeSpin, 18, 180}};
        for (const auto& r : ranges) {
            SpinRange(dlg, r[0], lower, upper);
            EXPECT_EQ(r[1], lower) << r[0];
            EXPECT_EQ(r[2], upper) << r[0];
        }
        Screenshot("new-score-custom");
        ExpectNothingClipped(dlg);
        Type(dlg, Dlg::kTitle, "Sonata");
        Type(dlg, Dlg::kComposer, "Anon");
        Choose(dlg, 2);
        Command(dlg, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    EXPECT_EQ(2, dlg.m_settings.m_systemType);
    EXPECT_EQ(CString("Sonata"), dlg.m_settings.m_title);
    EXPECT_EQ(CString("Anon"), dlg.m_settings.m_composer);
    EXPECT_EQ(3, dlg.m_layout.m_rowCount);
    EXPECT_EQ(templates.GetAt(2)->rows[1].value1, dlg.m_settings.m_clefs[1]);
    // A predefined type leaves the custom values stored before alone.
    EXPECT_EQ(-1, props.GetHiddenInt(Dlg::kPropStaves));
}

// The last distance is raised to the staff distance when it is smaller: with 300 and 150 typed it
// becomes 300, while 100 and 500 leave 500. The raised value goes into the settings, the last row
// of the layout and the properties alike.
TEST_F(NewEmfDlgTest, CustomValuesAreStoredRaisedAndBuildTheLayout)
{
    const struct {
        const char* staves;
        const char* distance;
        const char* last;
        int lastWanted;
    } cases[] = {{"3", "300", "150", 300}, {"1", "100", "500", 500}, {"4", "72", "120", 120}};
    for (const auto& c : cases) {
        // With the custom type stored, the dialog opens with its value fields enabled and filled
        // from the properties below, so they must be set before Run.
        props.SetHiddenInt(Dlg::kPropType, Dlg::kCustom);
        props.SetHiddenInt(Dlg::kPropStaves, 2);
        props.SetHiddenInt(Dlg::kPropLines, 3);
        props.SetHiddenInt(Dlg::kPropBars, 4);
        props.SetHiddenInt(Dlg::kPropStaffDistance, 317);
        props.SetHiddenInt(Dlg::kPropLastDistance, 400);
        props.SetHiddenInt(Dlg::kPropFirstRowSize, 50);
        Dlg dlg(&frame);
        const INT_PTR result = Run(dlg, [&] {
            EXPECT_EQ(Dlg::kCustom, Selected(dlg));
            // The stored custom values are shown, not the custom template's.
            EXPECT_EQ(2, Number(dlg, Dlg::kStaves));
            EXPECT_EQ(317, Number(dlg, Dlg::kStaffDistance));
            EXPECT_EQ(50, Number(dlg, Dlg::kFirstRowSize));
            EXPECT_TRUE(Enabled(dlg, Dlg::kStaves));
            Type(dlg, Dlg::kStaves, c.staves);
            Type(dlg, Dlg::kLines, "2");
            Type(dlg, Dlg::kBars, "5");
            Type(dlg, Dlg::kStaffDistance, c.distance);
            Type(dlg, Dlg::kLastDistance, c.last);
            Type(dlg, Dlg::kFirstRowSize, "80");
            Command(dlg, IDOK);
        });
        ASSERT_EQ(IDOK, result) << c.staves;
        const int staves = atoi(c.staves);
        const int distance = atoi(c.distance);
        EXPECT_EQ(c.lastWanted, dlg.m_settings.m_lastStaffDistance) << c.staves;
        EXPECT_EQ(staves, dlg.m_layout.m_rowCount);
        EXPECT_EQ(2, dlg.m_layout.m_header);
        EXPECT_EQ(5, dlg.m_layout.m_fourth);
        for (int r = 0; r < staves; ++r) {
            // Rows before the last carry the staff distance and the last row its own: four staves
            // with 72 and 120 give 72, 72, 72, 120.
            EXPECT_EQ(r == staves - 1 ? c.lastWanted : distance, dlg.m_layout.m_rows[static_cast<size_t>(r)].value) << r;
            EXPECT_EQ(r, dlg.m_layout.m_rows[static_cast<size_t>(r)].second) << r;
        }
        const int stored[][2] = {{Dlg::kPropStaves, staves},         {Dlg::kPropLines, 2},
                                 {Dlg::kPropBars, 5},                {Dlg::kPropStaffDistance, distance},
                                 {Dlg::kPropLastDistance, c.lastWanted}, {Dlg::kPropFirstRowSize, 80}};
        for (const auto& s : stored)
            EXPECT_EQ(s[1], props.GetHiddenInt(s[0])) << s[0];
        EXPECT_EQ(Dlg::kCustom, dlg.m_settings.m_systemType);
    }
}

// Each field is tried at or just past a limit of its spin range. An accepted row stores its values
// for the rows after it: 32 staves are still there when the lines are tested. A staff distance of
// 720 also lifts a smaller last distance to 720, which is within the 1200 allowed.
TEST_F(NewEmfDlgTest, AValueOutOfRangeIsRefusedAndTheDialogStaysOpen)
{
    const struct {
        int id;
        const char* text;
        bool accepted;
    } cases[] = {
        {Dlg::kStaves, "0", false},         {Dlg::kStaves, "33", false},         {Dlg::kStaves, "32", true},
        {Dlg::kLines, "33", false},         {Dlg::kBars, "17", false},           {Dlg::kBars, "16", true},
        {Dlg::kStaffDistance, "71", false}, {Dlg::kStaffDistance, "720", true}, {Dlg::kLastDistance, "1201", false},
        {Dlg::kFirstRowSize, "17", false},  {Dlg::kFirstRowSize, "181", false}, {Dlg::kFirstRowSize, "18", true},
    };
    for (const auto& c : cases) {
        CMessageBoxService::Instance().ClearShown();
        props.SetHiddenInt(Dlg::kPropType, Dlg::kCustom);
        Dlg dlg(&frame);
        bool stayed = false;
        const INT_PTR result = Run(dlg, [&] {
            Type(dlg, c.id, c.text);
            Command(dlg, IDOK);
            stayed = !CMessageBoxService::Instance().Shown().empty();
            if (stayed)
                Command(dlg, IDCANCEL);
        });
        EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, result) << c.id << " " << c.text;
        EXPECT_EQ(!c.accepted, stayed) << c.id << " " << c.text;
    }
}

TEST_F(NewEmfDlgTest, ANewPartListsTheOfferedTypesAndMapsThePositionBack)
{
    std::vector<int> offered;
    for (int type = 0; type < Dlg::kTypes; ++type)
        if (LoadStringText(Dlg::kFirstTypeText + static_cast<UINT>(type))[0] == '+')
            offered.push_back(type);
    // The single-staff and small-ensemble types at least.
    for (int type : {0, 1, 2, 3, 6, 17})
        EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), type)) << type;
    // If all types were offered, position and type would be equal and the mapping below would
    // prove nothing.
    ASSERT_LT(offered.size(), static_cast<size_t>(Dlg::kTypes));
    for (size_t position = 0; position < offered.size(); ++position) {
        // A new score would start at type 4 with this value, yet the part list opens at position
        // 0.
        props.SetHiddenInt(Dlg::kPropType, 4);
        Dlg dlg(&frame);
        const INT_PTR result = RunForPart(dlg, [&] {
            EXPECT_EQ(static_cast<int>(offered.size()), Count(dlg));
            EXPECT_EQ(0, Selected(dlg));
            CString caption;
            dlg.GetWindowText(caption);
            EXPECT_EQ(CString("New Part Settings"), caption);
            EXPECT_EQ(CString("System Type in Part"), Text(dlg, Dlg::kTypeLabel));
            EXPECT_FALSE(Enabled(dlg, Dlg::kTitle));
            EXPECT_FALSE(Enabled(dlg, Dlg::kComposer));
            EXPECT_FALSE(Enabled(dlg, Dlg::kMore));
            if (position == 0) {
                Screenshot("new-part");
                ExpectNothingClipped(dlg);
            }
            Choose(dlg, static_cast<int>(position));
            // The property holds the list position here, not the type; m_settings.m_systemType
            // gets the type it stands for.
            EXPECT_EQ(static_cast<int>(position), props.GetHiddenInt(Dlg::kPropType));
            Command(dlg, IDOK);
        });
        ASSERT_EQ(IDOK, result);
        EXPECT_EQ(offered[position], dlg.m_settings.m_systemType) << position;
        EXPECT_FALSE(dlg.IsNewDocument());
    }
}

TEST_F(NewEmfDlgTest, AStoredTypeOutsideTheListStartsWithinIt)
{
    const int cases[][2] = {{18, 1}, {-3, 0}, {-1, 0}, {99, 1}, {16, 16}};
    for (const auto& c : cases) {
        props.SetHiddenInt(Dlg::kPropType, c[0]);
        Dlg dlg(&frame);
        Run(dlg, [&] {
            EXPECT_EQ(c[1], Selected(dlg)) << c[0];
            ExpectTemplateShown(dlg, c[1]);
            Command(dlg, IDOK);
        });
        EXPECT_EQ(c[1], dlg.m_settings.m_systemType) << c[0];
    }
}

TEST_F(NewEmfDlgTest, ThePageSetupEditsTheListButTheLayoutKeepsTheLetterValues)
{
    const auto wantA4 = LoadStringText(46007);
    props.SetHiddenInt(Dlg::kPropType, 3);
    Dlg dlg(&frame);
    // Taken before the dialog runs, so the later check can show that A4 was a change and not the
    // starting paper.
    int paperBefore = dlg.m_pageFormats.GetPaperType();
    const INT_PTR result = Run(dlg, [&] {
        // This script is queued before the page setup command, which blocks until the inner dialog
        // closes. It runs inside the inner loop, where the page setup is the active window.
        frame.RunWhenUp([&] {
            auto* setup = dynamic_cast<CDialogDocumentPageSetup*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
            ASSERT_NE(nullptr, setup);
            EXPECT_FALSE(Visible(*setup, CDialogDocumentPageSetup::kAllParts));
            Screenshot("new-score-page-setup");
            setup->Combo(CDialogDocumentPageSetup::kPaper)->SelectString(-1, wantA4);
            Command(*setup, CDialogDocumentPageSetup::kPaper, CBN_SELCHANGE);
            Command(*setup, IDOK);
        });
        Command(dlg, Dlg::kPageSetup);
        ExpectTemplateShown(dlg, 3);
        Command(dlg, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    EXPECT_NE(paperBefore, PAPER_A4);
    // m_pageFormats takes the A4 choice, while m_pageFormat keeps its default width, and the
    // layout's header and first row distance stay those of template 3.
    EXPECT_EQ(PAPER_A4, dlg.m_pageFormats.GetPaperType());
    EXPECT_EQ(4, dlg.m_pageFormat.GetPaperType());
    EXPECT_EQ(CPageFormat::kDefaultWidth, dlg.m_pageFormat.GetWidth());
    EXPECT_EQ(templates.GetAt(3)->scoreValue, dlg.m_layout.m_header);
    EXPECT_EQ(templates.GetAt(3)->rows[0].scoreWord, dlg.m_layout.m_rows[0].value);
}

TEST_F(NewEmfDlgTest, ATypeTheTableDoesNotHoldLoadsNothing)
{
    Dlg dlg(&frame);
    // A table cut short after two templates.
    dlg.m_templates.Parse("2\nA a.qsn 4 5 1 3 T P\n90 80 7 150 160 0x0007 1 0\n"
                          "B b.qsn 6 7 2 4 T P\n100 100 0 120 120 0x0303 1 0\n100 100 0 220 220 0x0505 2 0\n");
    // The leading 2 is the template count. Types count from 0, so B is type 1; of its numbers 6 is
    // shown as lines and 2 as staves, and 2 is also how many row lines follow it. The 220 of its
    // last row is the last distance.
    ASSERT_EQ(2, dlg.m_templates.GetCount());
    // 5 lies within the list, so it is kept as the starting type although no template answers to
    // it.
    props.SetHiddenInt(Dlg::kPropType, 5);
    const INT_PTR result = Run(dlg, [&] {
        // Type 5 has no template: the values stay the settings' own.
        EXPECT_EQ(1, Number(dlg, Dlg::kStaves));
        Choose(dlg, 1);
        EXPECT_EQ(2, Number(dlg, Dlg::kStaves));
        EXPECT_EQ(6, Number(dlg, Dlg::kLines));
        // Type 9 has no template either, so B's values stay, and OK builds the layout from them:
        // two rows and a header of 6.
        Choose(dlg, 9);
        EXPECT_EQ(2, Number(dlg, Dlg::kStaves));
        EXPECT_EQ(220, Number(dlg, Dlg::kLastDistance));
        Command(dlg, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    EXPECT_EQ(2, dlg.m_layout.m_rowCount);
    EXPECT_EQ(6, dlg.m_layout.m_header);
}

}  // namespace newemfdlgtest
