// The Expression dialog answered by script: the language of the text passed in, the list of the
// language chosen, the definition of the text typed or picked, the language kept for the next
// dialog, and OK and Cancel.
#include "ui/expressiondlg/ExpressionDlg.h"

#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives each test a small library of its own and a known starting language. The helpers drive the
// dialog through window messages, so its own handlers do the work, and Run opens it with a script
// that has to close it.
class ExpressionDlgTest : public dialogtest::DialogFixture {
protected:
    ExpressionDlgTest() : DialogFixture({"ExpressionDlgTest", CRect(0, 0, 640, 480), false, "expression-dialog"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The chosen language is static and outlives the dialog, so it is set here and again in
        // TearDown to keep one test from steering the next.
        CExpressionDlg::SetSelectedLanguage(EXPR_ITALIAN);
        m_folder = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "expression-dialog-library";
        std::filesystem::create_directories(m_folder);
        // Entries are text and definition split by a bar, and a line with @ starts another
        // language. The entries before the first @ are Italian, and the headings differ in case on
        // purpose. "adagio" stands under both Italian and German, with different definitions, to
        // show which one is found. The temporary stream closes at the end of the statement, so the
        // file is complete before a dialog reads it.
        std::ofstream(m_folder / "expressions.dat", std::ios::binary)
            << "allegro|Fast\r\nadagio|Slow\r\n@German\r\nRuhig|Calm\r\nSchnell|Fast\r\nadagio|Langsam\r\n"
               "@french\r\nVif|Lively\r\n@english\r\nSlow|Not fast\r\n";
    }
    void TearDown() override
    {
        CExpressionDlg::SetSelectedLanguage(EXPR_ITALIAN);
        DialogFixture::TearDown();
    }
    CString Library() const { return CString((m_folder / "expressions.dat").string()); }

    // Runs a dialog on the small library with the text; the script sees it up.
    INT_PTR Run(CExpressionDlg& dlg, const char* text, std::function<void()> script)
    {
        dlg.m_libraryPath = Library();
        dlg.m_strExpression = text;
        // Queued first, because DoModal does not return until the script has closed the dialog.
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    static CComboBox& Combo(CExpressionDlg& dlg) { return *static_cast<CComboBox*>(dlg.GetDlgItem(CExpressionDlg::kText)); }
    static std::vector<std::string> Items(CExpressionDlg& dlg)
    {
        std::vector<std::string> items;
        CWnd* combo = dlg.GetDlgItem(CExpressionDlg::kText);
        const int count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXT is given no buffer size, so an entry has to fit into 255 characters and
            // its terminator.
            char text[256] = {};
            combo->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }
    static CString Text(CExpressionDlg& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    static void Notify(CExpressionDlg& dlg, int id, UINT code)
    {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }
    static void Type(CExpressionDlg& dlg, const char* text)
    {
        // Sets the text, then sends the change notification explicitly so that the dialog looks up
        // the definition.
        dlg.SetDlgItemText(CExpressionDlg::kText, text);
        Notify(dlg, CExpressionDlg::kText, CBN_EDITCHANGE);
    }
    static int CheckedLanguage(CExpressionDlg& dlg)
    {
        // Relies on the four button ids being consecutive and in the order of the EXPR_ values, so
        // that the offset from the first is the language itself. -1 means that no button is
        // checked.
        for (int id = CExpressionDlg::kItalian; id <= CExpressionDlg::kEnglish; ++id)
            if (dlg.IsDlgButtonChecked(id)) return id - CExpressionDlg::kItalian;
        return -1;
    }

    std::filesystem::path m_folder;
};

TEST_F(ExpressionDlgTest, TextPassedInChoosesItsLanguage)
{
    // Covers a match that ignores case, a text found in a later language, a text found in two
    // languages and a text found in none.
    const struct {
        const char* text;
        int language;
        std::vector<std::string> items;
        const char* definition;
    } cases[] = {
        {"ruhig", EXPR_GERMAN, {"adagio", "Ruhig", "Schnell"}, "Calm"},  // sorted ignoring case
        {"Slow", EXPR_ENGLISH, {"Slow"}, "Not fast"},
        {"adagio", EXPR_ITALIAN, {"adagio", "allegro"}, "Slow"},  // the first entry in file order
        {"unknown", EXPR_ITALIAN, {"adagio", "allegro"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a language that no case expects, so every result has to come from the text.
        // The unknown text therefore shows a real change to Italian and not a leftover choice.
        CExpressionDlg::SetSelectedLanguage(EXPR_FRENCH);
        CExpressionDlg dlg(&frame);
        Run(dlg, c.text, [&] {
            EXPECT_EQ(c.language, CheckedLanguage(dlg));
            EXPECT_EQ(c.items, Items(dlg));
            // The text keeps the case it was passed in: "ruhig" is not replaced by the library's
            // "Ruhig".
            EXPECT_EQ(CString(c.text), Text(dlg, CExpressionDlg::kText));
            EXPECT_EQ(CString(c.definition), Text(dlg, CExpressionDlg::kDefinition));
            if (c.language == EXPR_GERMAN) {
                Screenshot("german-text");
                dialogtest::ExpectNothingClipped(dlg);
            }
            dlg.EndDialog(IDCANCEL);
        });
        // The language found from the text is kept even though the dialog was cancelled.
        EXPECT_EQ(c.language, CExpressionDlg::GetSelectedLanguage());
    }
}

TEST_F(ExpressionDlgTest, TypingAndPickingShowTheDefinitionOfAnyLanguage)
{
    CExpressionDlg dlg(&frame);
    const INT_PTR result = Run(dlg, "", [&] {
        EXPECT_EQ(EXPR_ITALIAN, CheckedLanguage(dlg));
        EXPECT_EQ(CString(), Text(dlg, CExpressionDlg::kDefinition));
        // Only the list changes with the button; the lookup of a typed text still covers all
        // languages, as the next step shows.
        Click(dlg.GetDlgItem(CExpressionDlg::kEnglish));
        EXPECT_EQ(std::vector<std::string>{"Slow"}, Items(dlg));
        Type(dlg, "VIF");  // French, found while English is chosen
        EXPECT_EQ(CString("Lively"), Text(dlg, CExpressionDlg::kDefinition));
        // The start of an entry is not enough for a match, and the earlier definition has to be
        // cleared.
        Type(dlg, "Vi");
        EXPECT_EQ(CString(), Text(dlg, CExpressionDlg::kDefinition));
        Click(dlg.GetDlgItem(CExpressionDlg::kItalian));
        EXPECT_EQ(CString("Vi"), Text(dlg, CExpressionDlg::kText));  // the text typed stays
        // SetCurSel does not notify the parent, so CBN_SELCHANGE is sent after it. Item 1 of the
        // sorted Italian list is "allegro".
        Combo(dlg).SetCurSel(1);
        Notify(dlg, CExpressionDlg::kText, CBN_SELCHANGE);
        EXPECT_EQ(CString("allegro"), Text(dlg, CExpressionDlg::kText));
        EXPECT_EQ(CString("Fast"), Text(dlg, CExpressionDlg::kDefinition));
        Screenshot("picked");
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CString("allegro"), dlg.m_strExpression);
    EXPECT_EQ(EXPR_ITALIAN, CExpressionDlg::GetSelectedLanguage());
    LOGFONT lf{};
    // The font belongs to the dialog object, not to its window, so it can still be read after
    // DoModal has returned.
    dlg.GetComboFont().GetLogFont(&lf);
    EXPECT_STREQ("Arial", lf.lfFaceName);
    EXPECT_EQ(15, lf.lfHeight);
    EXPECT_EQ(1, lf.lfItalic);
}

TEST_F(ExpressionDlgTest, LanguageCarriesToTheNextDialogAndCancelKeepsTheText)
{
    {
        CExpressionDlg dlg(&frame);
        const INT_PTR result = Run(dlg, "", [&] {
            // Choosing a language takes effect for later dialogs at once, so the Cancel below
            // discards only the text.
            Click(dlg.GetDlgItem(CExpressionDlg::kFrench));
            Type(dlg, "Vif");
            Click(dlg.GetDlgItem(IDCANCEL));
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(CString(), dlg.m_strExpression);
    }
    CExpressionDlg next(&frame);
    // An empty text does not choose a language, so the French one kept from the first dialog
    // stays. An unknown text, by contrast, goes to Italian in the test above.
    Run(next, "", [&] {
        EXPECT_EQ(EXPR_FRENCH, CheckedLanguage(next));
        EXPECT_EQ(std::vector<std::string>{"Vif"}, Items(next));
        next.EndDialog(IDCANCEL);
    });
}

TEST_F(ExpressionDlgTest, MissingLibraryStillTakesATypedText)
{
    CExpressionDlg dlg(&frame);
    dlg.m_strExpression = "dolce";
    // Set directly, since Run would put the path of the small library here.
    dlg.m_libraryPath = CString((m_folder / "missing.dat").string());
    WhenUp([&] {
        EXPECT_TRUE(Items(dlg).empty());
        Type(dlg, "con brio");
        // With nothing to look up, the definition stays empty, but OK still returns the typed
        // text.
        EXPECT_EQ(CString(), Text(dlg, CExpressionDlg::kDefinition));
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString("con brio"), dlg.m_strExpression);
}

// The shipped library behind a German text.
TEST_F(ExpressionDlgTest, ShippedLibraryOpensGerman)
{
    // m_libraryPath is left as the dialog sets it, so this run does not use the fixture's small
    // library.
    CExpressionDlg dlg(&frame);
    dlg.m_strExpression = "Lebhaft";
    WhenUp([&] {
        EXPECT_EQ(EXPR_GERMAN, CheckedLanguage(dlg));
        // A lower bound, so entries can be added to the library without changing the test.
        EXPECT_GE(Items(dlg).size(), 40u);
        EXPECT_EQ(CString("Lively"), Text(dlg, CExpressionDlg::kDefinition));
        Screenshot("shipped-german");
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
}

}  // namespace
