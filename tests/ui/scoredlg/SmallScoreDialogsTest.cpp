/*
 * Drives the first page dialog and the add empty pages dialog by script and compares what they
 * show with what they leave in their members. Each scripted case sets the members first, then Run
 * shows the dialog and plays the script inside its modal loop, and the members are read back once
 * DoModal has returned. Font choices and message boxes go through process-wide services, so what
 * one case leaves there has to be cleared before the next one reads it.
 */
#include "ScoreDialogFixture.h"

#include "platform/ui/CommonDialogs.h"
#include "ui/scoredlg/AddEmptyPagesDlg.h"
#include "ui/scoredlg/FirstPageDlg.h"

#include <cstring>

namespace small_score_dialogs_test {

namespace {

using scoredlgtest::ScoreDialogTest;

// The LOGFONT starts zeroed and strncpy stops one byte short, so a face name that is too long is
// cut but still ends in a zero byte.
LOGFONT Font(const char* face, LONG height)
{
    LOGFONT lf{};
    std::strncpy(lf.lfFaceName, face, sizeof(lf.lfFaceName) - 1);
    lf.lfHeight = height;
    lf.lfWeight = 400;
    return lf;
}

class FirstPageDlgTest : public ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        // Font answers wait in a singleton, so they are dropped on both sides of a test: a
        // leftover would be handed to the next font dialog opened.
        CCommonDialogAnswers::Instance().Clear();
    }
    void TearDown() override
    {
        CCommonDialogAnswers::Instance().Clear();
        ScoreDialogTest::TearDown();
    }
};

TEST_F(FirstPageDlgTest, TheFirstCharacterTypedTicksItsBox)
{
    using Dlg = CFirstPageDlg;
    const struct {
        int edit;
        int box;
        const char* typed;
        bool ticked;
    } cases[] = {
        {Dlg::kTitle, Dlg::kShowTitle, "S", true},
        {Dlg::kComposer, Dlg::kShowComposer, "J", true},
        {Dlg::kPartName, Dlg::kPartNameBox, "V", true},
        {Dlg::kTitle, Dlg::kShowTitle, "Sonata", false},  // pasted whole: the box stays as it was
        {Dlg::kComposer, Dlg::kShowComposer, "", false},
    };
    for (const auto& c : cases) {
        Dlg dlg(&frame);
        // This box starts ticked, unlike the other two, so it is cleared to let every row begin
        // unticked.
        dlg.m_partNameBox = 0;
        Run(dlg, [&] {
            EXPECT_FALSE(Checked(dlg, c.box));
            Type(dlg, c.edit, c.typed);
            EXPECT_EQ(c.ticked, Checked(dlg, c.box)) << c.edit << " " << c.typed;
            Command(dlg, IDOK);
        });
        // After OK the member that belongs to the row's box has to carry the same tick as the
        // control did.
        EXPECT_EQ(c.ticked ? 1 : 0, c.box == Dlg::kShowTitle ? dlg.m_showTitle : c.box == Dlg::kShowComposer ? dlg.m_showComposer : dlg.m_partNameBox);
    }
}

TEST_F(FirstPageDlgTest, FilledEditedAndTheFontsChosenOnlyWhenAccepted)
{
    using Dlg = CFirstPageDlg;
    Dlg dlg(&frame);
    dlg.m_title = "Old title";
    dlg.m_composer = "Anon.";
    dlg.m_partName = "Piano";
    dlg.m_showTitle = 1;
    dlg.m_titleFont = Font("Times New Roman", -32);
    dlg.m_titleColor = RGB(0, 0, 0);
    dlg.m_composerFont = Font("Arial", -16);
    dlg.m_composerColor = RGB(1, 2, 3);
    EXPECT_EQ(1, CFirstPageDlg(&frame).m_partNameBox);  // the part name box starts ticked
    // Answers are used up in the order they are pushed, so the title's font has to be clicked
    // before the composer's below.
    CCommonDialogAnswers::Instance().PushFont(CFontAnswer{Font("Arial", -40), RGB(200, 0, 0)});
    CCommonDialogAnswers::Instance().PushFont(std::nullopt);  // the composer's font dialog cancelled
    const INT_PTR result = Run(dlg, [&] {
        EXPECT_EQ(CString("Old title"), Text(dlg, Dlg::kTitle));
        EXPECT_EQ(CString("Anon."), Text(dlg, Dlg::kComposer));
        EXPECT_EQ(CString("Piano"), Text(dlg, Dlg::kPartName));
        EXPECT_TRUE(Checked(dlg, Dlg::kShowTitle));
        EXPECT_FALSE(Checked(dlg, Dlg::kShowComposer));
        EXPECT_TRUE(Checked(dlg, Dlg::kPartNameBox));
        Screenshot("title-and-composer");
        ExpectNothingClipped(dlg);
        Type(dlg, Dlg::kTitle, "New title");
        Click(dlg, Dlg::kTitleFont);
        Click(dlg, Dlg::kComposerFont);
        Click(dlg, Dlg::kShowComposer);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // The cancelled dialog counts as asked too, hence two entries although only one font was
    // taken.
    EXPECT_EQ((std::vector<std::string>{"font", "font"}), CCommonDialogAnswers::Instance().Asked());
    EXPECT_EQ(CString("New title"), dlg.m_title);
    EXPECT_EQ(1, dlg.m_showComposer);
    EXPECT_STREQ("Arial", dlg.m_titleFont.lfFaceName);
    EXPECT_EQ(-40, dlg.m_titleFont.lfHeight);
    EXPECT_EQ(RGB(200, 0, 0), dlg.m_titleColor);
    EXPECT_STREQ("Arial", dlg.m_composerFont.lfFaceName);
    EXPECT_EQ(-16, dlg.m_composerFont.lfHeight);
    EXPECT_EQ(RGB(1, 2, 3), dlg.m_composerColor);
}

class AddEmptyPagesDlgTest : public ScoreDialogTest {};

TEST_F(AddEmptyPagesDlgTest, CountsWithinTheirRanges)
{
    using Dlg = CAddEmptyPagesDlg;
    EXPECT_EQ(3, Dlg().m_systems);
    EXPECT_EQ(3, Dlg().m_barsPerSystem);
    // The rows sit on and just past the edges of 1 to 100 systems and 1 to 10 bars; each refused
    // row has one bad field only, so the refusal can be put down to it.
    const struct {
        const char* systems;
        const char* bars;
        bool accepted;
    } cases[] = {
        {"1", "1", true}, {"100", "10", true}, {"6", "4", true},
        {"0", "4", false}, {"101", "4", false}, {"6", "0", false}, {"6", "11", false}, {"x", "4", false},
    };
    for (const auto& c : cases) {
        // The record of message boxes outlives a row; without this one refusal would make the
        // later rows look refused too.
        CMessageBoxService::Instance().ClearShown();
        Dlg dlg(&frame);
        dlg.m_systems = 5;
        dlg.m_barsPerSystem = 4;
        bool refused = false;
        const INT_PTR result = Run(dlg, [&] {
            EXPECT_EQ(CString("5"), Text(dlg, Dlg::kSystems));
            EXPECT_EQ(CString("4"), Text(dlg, Dlg::kBarsPerSystem));
            int lower = 0, upper = 0;
            SpinRange(dlg, Dlg::kSystemsSpin, lower, upper);
            EXPECT_EQ(1, lower);
            EXPECT_EQ(100, upper);
            SpinRange(dlg, Dlg::kBarsPerSystemSpin, lower, upper);
            EXPECT_EQ(1, lower);
            EXPECT_EQ(10, upper);
            if (c.accepted && std::string(c.systems) == "6") {
                Screenshot("add-empty-pages");
                ExpectNothingClipped(dlg);
            }
            Type(dlg, Dlg::kSystems, c.systems);
            Type(dlg, Dlg::kBarsPerSystem, c.bars);
            Command(dlg, IDOK);
            // A refused OK shows a message and leaves the dialog open, so the script has to cancel
            // it or DoModal would not return.
            refused = !CMessageBoxService::Instance().Shown().empty();
            if (refused)
                Command(dlg, IDCANCEL);
        });
        EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, result) << c.systems << " " << c.bars;
        EXPECT_EQ(!c.accepted, refused);
        if (c.accepted) {
            EXPECT_EQ(atoi(c.systems), dlg.m_systems);
            EXPECT_EQ(atoi(c.bars), dlg.m_barsPerSystem);
        }
    }
}

}  // namespace

}  // namespace small_score_dialogs_test
