// The text style dialogs answered by script: the standard styles kept, a new style's name asked
// again until it is free, deletions and additions carried into the score as one undo step whose
// undo gives the saved file back byte for byte, and the library picked from, removed from and
// saved into. Screenshots of the three dialogs go to the build tree.
#include "ui/textstyledlg/TextStylesDlg.h"

#include "library/data/LibraryFolders.h"
#include "platform/ui/CommonDialogs.h"
#include "res/strings/StringIds.h"
#include "score/elements/TextChunk.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using part_records::SaveScore;

// The default height of -20 and weight of 400 are relied on further down: tests give the library a
// style of the same name with another height or weight and tell by that value which of the two
// survived.
tagETextStyle Style(const char* name, LONG height = -20, LONG weight = 400)
{
    tagETextStyle style;
    std::strncpy(style.name, name, TEXT_STYLE_NAME_SIZE - 1);
    std::strncpy(style.font.lfFaceName, "Arial", sizeof style.font.lfFaceName - 1);
    style.font.lfHeight = height;
    style.font.lfWeight = weight;
    style.font.lfCharSet = 1;
    return style;
}

// Names come in table order, which is the order of the style indices. The dialog's list is sorted
// and so gives another order; use Items for that one.
std::vector<std::string> Names(const CETextStyleMgr& table)
{
    std::vector<std::string> names;
    for (int i = 0; i < table.GetSize(); ++i) names.emplace_back(table.GetAt(i).name);
    return names;
}

class TextStylesDlgTest : public dialogtest::DialogFixture {
protected:
    TextStylesDlgTest() : DialogFixture({"TextStylesDlgTest", CRect(0, 0, 800, 600), false, "text-style-dialogs"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        CCommonDialogAnswers::Instance().Clear();
        // Each test gets a folder named after itself, so no two tests share a library file, and
        // whatever an earlier run left there is wiped.
        m_folder = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) /
                   (std::string("text-styles-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        // The folder has to exist before WriteLibrary, because an ofstream creates the file but
        // not its directory.
        std::filesystem::create_directories(m_folder);
        SetLibraryUserDataFolder(CString(m_folder.string()));
        WriteLibrary({});
    }
    void TearDown() override
    {
        // The library folder is a process-wide setting; left in place it would send later tests to
        // this test's folder.
        ResetLibraryUserDataFolder();
        CCommonDialogAnswers::Instance().Clear();
        DialogFixture::TearDown();
    }

    std::filesystem::path LibraryFile() const { return m_folder / "Kantorel.tsl"; }
    void WriteLibrary(const std::vector<tagETextStyle>& styles) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a dialog opened next reads the complete file.
        std::ofstream(LibraryFile(), std::ios::binary | std::ios::trunc) << CETextStyleLib::FormatLibrary(styles);
    }
    // Reads the names from the bytes on disk, in file order, so a test sees what was really saved
    // and not what a dialog still holds in memory.
    std::vector<std::string> LibraryNames() const
    {
        std::ifstream in(LibraryFile(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<tagETextStyle> styles;
        // EXPECT and not ASSERT: a fatal assertion returns without a value and would not compile
        // in a function that returns one.
        EXPECT_TRUE(CETextStyleLib::ParseLibrary(bytes, styles));
        std::vector<std::string> names;
        for (const tagETextStyle& style : styles) names.emplace_back(style.name);
        return names;
    }

    // The five standard styles and the own ones after them.
    static CETextStyleMgr Table(std::initializer_list<const char*> own)
    {
        CETextStyleMgr table;
        // Own styles follow the five standard ones, so their indices start at 5: Table({"A", "B",
        // "C"}) puts A at 5, B at 6 and C at 7.
        for (const char* name : own) table.Add(Style(name));
        return table;
    }
    // Runs the script in the next dialog that comes up, then presses the button of the dialog
    // (none: the script ends it).
    void Next(std::function<void(CDialog&)> script, int button = 0)
    {
        // The script is armed before the dialog exists, so Next has to come before the call that
        // opens it. For a dialog opened from within another one, the inner Next belongs in the
        // outer script, ahead of the press that opens the inner dialog.
        WhenUp([script = std::move(script), button] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            // A failed ASSERT leaves just this lambda: the script is skipped and the button is not
            // pressed.
            ASSERT_NE(nullptr, dlg);
            script(*dlg);
            if (button) Press(*dlg, button);
        });
    }
    // Sends the command straight to the dialog, so it reaches the handler even when the button is
    // disabled. SendMessage returns after the handler has finished, so a press that opens a modal
    // dialog comes back only when that dialog has closed.
    static void Press(CDialog& dlg, int id)
    {
        CWnd* control = dlg.GetDlgItem(id);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control ? control->GetSafeHwnd() : nullptr));
    }
    // Selects the style of the name in the dialog's list, as a click does.
    static void Pick(CDialog& dlg, const char* name)
    {
        CWnd* list = dlg.GetDlgItem(CTextStylesDlg::kList);
        // Starting at -1 searches the list from its top. The position found is that of the sorted
        // list and not the style's index: Lyric is at position 4 of the full list but has index 1.
        const LRESULT position = list->SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        ASSERT_GE(position, 0) << name;
        list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(position));
        // LB_SETCURSEL moves the selection without notifying the parent, so the notification a
        // click would cause is sent by hand; without it the dialog would go on working with the
        // style picked before.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CTextStylesDlg::kList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static std::vector<std::string> Items(CDialog& dlg, int id)
    {
        std::vector<std::string> items;
        CWnd* list = dlg.GetDlgItem(id);
        const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer length, so the buffer has to be large enough for the
            // longest style name and its terminator.
            char text[TEXT_STYLE_NAME_SIZE + 1] = {};
            list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }
    static void PushFont(const char* face, LONG height, COLORREF color)
    {
        // Zeroed for the same reason as in Style: the copied face name stays terminated. The
        // answer is queued and goes to a font dialog opened later.
        LOGFONT lf{};
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
        lf.lfHeight = height;
        lf.lfWeight = 400;
        CCommonDialogAnswers::Instance().PushFont(CFontAnswer{lf, color});
    }
    static const std::vector<MessageBoxRecord>& Shown() { return CMessageBoxService::Instance().Shown(); }

    std::filesystem::path m_folder;
};

TEST_F(TextStylesDlgTest, StandardStylesCannotBeDeletedOrSaved)
{
    CETextStyleMgr table = Table({"Mine"});
    CTextStylesDlg dlg(table, "Let's make music!", 0, &frame);
    Next(
        [&](CDialog& d) {
            EXPECT_EQ(0, dlg.GetCurrentStyle());
            // Sorted by name, the styles whose names begin with a space come first; in the table
            // Default and Lyric lead.
            EXPECT_EQ((std::vector<std::string>{" Composer", " Part names", " Title", "Default", "Lyric", "Mine"}),
                      Items(d, CTextStylesDlg::kList));
            for (const char* name : {"Default", "Lyric", " Title", " Composer", " Part names", "Mine"}) {
                SCOPED_TRACE(name);
                Pick(d, name);
                const bool own = std::string(name) == "Mine";
                EXPECT_EQ(own, Enabled(d, CTextStylesDlg::kDelete));
                EXPECT_EQ(own, Enabled(d, CTextStylesDlg::kSave));
            }
            Screenshot("text-style");
            dialogtest::ExpectNothingClipped(d);
            // Forced on a standard style: refused with the warning.
            Pick(d, "Lyric");
            // The button is disabled for Lyric, yet Press reaches the handler all the same, so
            // this checks the handler's own refusal and not just the greyed button.
            Press(d, CTextStylesDlg::kDelete);
            // Stops the script before Shown()[0] is read if no message came up.
            ASSERT_EQ(1u, Shown().size());
            EXPECT_EQ(CString("You cannot delete standard 'Lyric' style!"), Shown()[0].text);
            EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), Shown()[0].icon());
            // Five standard styles and Mine: the refused deletion took nothing out of the working
            // copy.
            EXPECT_EQ(6, dlg.GetWorkingStyles().GetSize());
        },
        IDOK);
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Lyric was picked last, so OK chooses it. The value is its table index, 1, and not its place
    // in the list.
    EXPECT_EQ(1, dlg.GetChosenStyle());
    EXPECT_TRUE(dlg.GetDeletedStyles().empty());
    EXPECT_EQ(Table({"Mine"}), table);
}

// The name is asked three times: "DEFAULT" is refused because it matches Default regardless of
// case, the empty name is refused as well, and 70 letters n are taken but cut to 63.
TEST_F(TextStylesDlgTest, NewStyleNameIsAskedAgainUntilFreeAndKeeps63Characters)
{
    const std::string longName(70, 'n');
    CETextStyleMgr table = Table({});
    CTextStylesDlg dlg(table, "Let's make music!", 0, &frame);
    std::vector<std::string> asked;
    Next(
        [&](CDialog& d) {
            // The font dialog cancelled: no name is asked.
            CCommonDialogAnswers::Instance().PushFont(std::nullopt);
            Press(d, CTextStylesDlg::kAdd);
            // Queued for the second press of Add, the one that goes on to ask for a name.
            PushFont("Liberation Serif", -24, RGB(0, 128, 0));
            Next(
                [&](CDialog& name) {
                    Screenshot("style-name");
                    dialogtest::ExpectNothingClipped(name);
                    name.SetDlgItemText(CTextStylesNewDlg::kName, "DEFAULT");
                    // Each script arms the next one while its own dialog is still up, because the
                    // OK pressed right after the script is what makes the name be asked again.
                    Next(
                        [&](CDialog& again) {
                            CString shown;
                            again.GetDlgItemText(CTextStylesNewDlg::kName, shown);
                            // Records what the second dialog shows when it opens: the refused name
                            // is offered again for correction instead of an empty field.
                            asked.push_back(shown.str());
                            again.SetDlgItemText(CTextStylesNewDlg::kName, "");
                            Next(
                                [&](CDialog& third) { third.SetDlgItemText(CTextStylesNewDlg::kName, longName.c_str()); },
                                IDOK);
                        },
                        IDOK);
                },
                IDOK);
            // Returns after the font dialog and all three name dialogs have closed, so the checks
            // below already see the new style.
            Press(d, CTextStylesDlg::kAdd);
            // The table held only the five standard styles, 0 to 4, so the added one gets index 5
            // and becomes the current style.
            EXPECT_EQ(5, dlg.GetCurrentStyle());
            EXPECT_TRUE(Enabled(d, CTextStylesDlg::kDelete));
        },
        IDOK);
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(std::vector<std::string>{"DEFAULT"}, asked);
    ASSERT_EQ(6, table.GetSize());
    const tagETextStyle& added = table.GetAt(5);
    EXPECT_EQ(longName.substr(0, 63), std::string(added.name));
    EXPECT_STREQ("Liberation Serif", added.font.lfFaceName);
    EXPECT_EQ(-24, added.font.lfHeight);
    EXPECT_EQ(RGB(0, 128, 0), added.color);
    EXPECT_EQ(5, dlg.GetChosenStyle());
}

// Two initial styles deleted (the lower first) send their texts to Default; a style added in the
// dialog and chosen goes to the selected texts; all of it is one undo step.
TEST_F(TextStylesDlgTest, OkIsOneUndoStepOverDeletionsAndTheChosenStyle)
{
    grid_document::Document d(1, 1);
    ASSERT_NE(nullptr, d.part);
    CETextStyleMgr styles = Table({"A", "B", "C"});
    d.score.SetTextStyles(styles);
    std::vector<CTextChunk*> texts;
    // One text for each of the styles A, B and C, at 5 to 7, and one with Default, at 0.
    const int kinds[] = {5, 6, 7, 0};
    for (int i = 0; i < 4; ++i) {
        auto text = std::make_unique<CTextChunk>(7000 + static_cast<DWORD>(i));
        text->SetPosition(0x1000 * (i + 1));
        text->SetTextBlock(tagTextLines{{CString("text")}, kinds[i]});
        // The cell takes over the chunk; the pointers kept here are only for looking at it later
        // and stay usable while the chunk remains in the score.
        texts.push_back(static_cast<CTextChunk*>(d.Cell(0, 0)->AddChunk(std::move(text))));
    }
    // Only the texts with C and Default are selected. Those with A and B are left out, so any
    // change to them must come from the deletions and not from the chosen style.
    texts[2]->Select();
    texts[3]->Select();
    const std::vector<BYTE> before = SaveScore(d.score);

    // Cancel: nothing changes.
    Next([](CDialog& dlg) { Press(dlg, CTextStylesDlg::kDelete); }, IDCANCEL);
    // Cancelling answers -1, although the script had pressed Delete; neither the score nor the
    // history may show a trace of it.
    EXPECT_EQ(-1, EditScoreTextStyles(d.score, *d.t, &frame));
    EXPECT_FALSE(d.history.CanUndo());
    EXPECT_EQ(before, SaveScore(d.score));
    // Drops any message the cancelled run has shown, so that the count of two below belongs to the
    // second run alone.
    CMessageBoxService::Instance().ClearShown();

    PushFont("Arial", -30, RGB(255, 0, 0));
    Next(
        [&](CDialog& dlg) {
            Pick(dlg, "A");
            Press(dlg, CTextStylesDlg::kDelete);
            Pick(dlg, "B");
            Press(dlg, CTextStylesDlg::kDelete);
            EXPECT_EQ((std::vector<std::string>{" Composer", " Part names", " Title", "C", "Default", "Lyric"}),
                      Items(dlg, CTextStylesDlg::kList));
            // C is picked just before Add, yet the result below is 8 and not 7: the added style
            // takes over as the chosen one.
            Pick(dlg, "C");
            Next([](CDialog& name) { name.SetDlgItemText(CTextStylesNewDlg::kName, "New"); }, IDOK);
            Press(dlg, CTextStylesDlg::kAdd);
        },
        IDOK);
    // A, B and C keep their places 5 to 7 even though two of them are deleted, so the new style
    // goes to index 8, which is also the answer.
    EXPECT_EQ(8, EditScoreTextStyles(d.score, *d.t, &frame));
    ASSERT_EQ(2u, Shown().size());
    EXPECT_EQ(CString("All texts associated with 'A' style will be associated with default style.\n"), Shown()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), Shown()[1].icon());
    // The deleted styles stay in the table; no text uses them any more.
    EXPECT_EQ((std::vector<std::string>{"Default", "Lyric", " Title", " Composer", " Part names", "A", "B", "C", "New"}),
              Names(d.score.GetTextStyles()));
    // A's text goes from 5 to 0 and B's from 6 to 0. B was deleted when A had already left the
    // dialog's list, so this also checks that B's texts are still found by its index in the score.
    EXPECT_EQ(0, texts[0]->GetStyle());
    EXPECT_EQ(0, texts[1]->GetStyle());
    // Both selected texts take the chosen style, whether they had C (7) or Default (0) before.
    EXPECT_EQ(8, texts[2]->GetStyle());
    EXPECT_EQ(8, texts[3]->GetStyle());
    EXPECT_EQ(-30, d.score.GetTextStyles().GetAt(8).font.lfHeight);
    ASSERT_TRUE(d.history.CanUndo());
    EXPECT_EQ(IDS_CHANGE_TEXT_STYLES, d.history.GetUndoLabelId());
    const std::vector<BYTE> after = SaveScore(d.score);
    ASSERT_TRUE(d.history.Undo());
    // Nothing is left to undo after a single Undo, which proves that deletions, addition and
    // assignment were one step.
    EXPECT_FALSE(d.history.CanUndo());
    EXPECT_EQ(before, SaveScore(d.score));
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(after, SaveScore(d.score));
}

TEST_F(TextStylesDlgTest, LoadStylesSkipsAStyleEqualButForWeight)
{
    // The library's Mine differs from the table's only in weight, 700 against 400. It counts as
    // present already, so selecting both entries brings in Other alone.
    WriteLibrary({Style("Mine", -20, 700), Style("Other")});
    CETextStyleMgr table = Table({"Mine"});
    CTextStylesDlg dlg(table, "Let's make music!", 0, &frame);
    Next(
        [&](CDialog& d) {
            Pick(d, "Lyric");
            Next(
                [&](CDialog& lib) {
                    EXPECT_EQ((std::vector<std::string>{"Mine", "Other"}), Items(lib, CTextStylesLibDialog::kList));
                    // LB_SETSEL marks entries one at a time in a multiple-selection list, so both
                    // end up selected.
                    for (int i = 0; i < 2; ++i) lib.GetDlgItem(CTextStylesLibDialog::kList)->SendMessage(LB_SETSEL, TRUE, i);
                    Screenshot("text-style-library");
                    dialogtest::ExpectNothingClipped(lib);
                },
                IDOK);
            Press(d, CTextStylesDlg::kLoad);
            EXPECT_EQ((std::vector<std::string>{" Composer", " Part names", " Title", "Default", "Lyric", "Mine", "Other"}),
                      Items(d, CTextStylesDlg::kList));
            // The list position chosen before stays chosen.
            EXPECT_EQ(1, dlg.GetCurrentStyle());
        },
        IDOK);
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(Names(Table({"Mine", "Other"})), Names(table));
    // Still the table's own weight; 700 here would mean that the library's Mine had replaced it.
    EXPECT_EQ(400, table.GetAt(5).font.lfWeight);
}

TEST_F(TextStylesDlgTest, RemovedLibraryStylesComeBackAtTheEndAfterCancel)
{
    WriteLibrary({Style("A"), Style("B"), Style("C")});
    CETextStyleMgr table = Table({});
    CTextStylesDlg dlg(table, "Let's make music!", 0, &frame);
    Next(
        [&](CDialog& d) {
            Next(
                [&](CDialog& lib) {
                    // Position 0 is A.
                    lib.GetDlgItem(CTextStylesLibDialog::kList)->SendMessage(LB_SETSEL, TRUE, 0);
                    // The entry leaves the list while the library dialog is still open, and the
                    // cancel that follows brings it back behind the others: A, B, C becomes B, C,
                    // A.
                    Press(lib, CTextStylesLibDialog::kRemove);
                    EXPECT_EQ((std::vector<std::string>{"B", "C"}), Items(lib, CTextStylesLibDialog::kList));
                },
                IDCANCEL);
            Press(d, CTextStylesDlg::kLoad);
            EXPECT_EQ(5, dlg.GetWorkingStyles().GetSize());
        },
        IDCANCEL);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"B", "C", "A"}), LibraryNames());
    EXPECT_EQ(Table({}), table);
}

TEST_F(TextStylesDlgTest, SaveStyleAddsOrOverwritesTheLibraryStyleWhateverTheDialogsEnd)
{
    // The same name with height -10 here and -20 in the table, so the height shows which version
    // the library holds.
    WriteLibrary({Style("Old", -10)});
    CETextStyleMgr table = Table({"Mine", "Old"});
    CTextStylesDlg dlg(table, "Let's make music!", 0, &frame);
    Next(
        [&](CDialog& d) {
            Pick(d, "Mine");
            // The library has no Mine yet, so it is added without a question and lands behind Old.
            Press(d, CTextStylesDlg::kSave);
            Pick(d, "Old");
            CMessageBoxService::Instance().PushAnswer(IDNO);
            Press(d, CTextStylesDlg::kSave);
            // Answered No: the library still has its own Old with height -10. The table is read
            // through a new CETextStyleLib, apart from the open dialog.
            EXPECT_EQ(-10, CETextStyleLib().GetAt(0).font.lfHeight);
            CMessageBoxService::Instance().PushAnswer(IDYES);
            Press(d, CTextStylesDlg::kSave);
        },
        IDCANCEL);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    // Saving takes effect at once, so cancelling the dialog does not take it back; overwriting
    // keeps Old in its place.
    EXPECT_EQ((std::vector<std::string>{"Old", "Mine"}), LibraryNames());
    EXPECT_EQ(-20, CETextStyleLib().GetAt(0).font.lfHeight);
    // Four messages in order: Mine added, the question answered No, the question answered Yes, Old
    // added. The No is followed by no message of its own.
    ASSERT_EQ(4u, Shown().size());
    EXPECT_EQ(CString("Mine has been successfully added to text styles library and can be imported to each QSN document."),
              Shown()[0].text);
    EXPECT_EQ(0u, Shown()[0].icon());
    EXPECT_EQ(CString("Text style exists"), Shown()[1].caption);
    EXPECT_EQ(CString("Text style named Old already exists in library. Do you want to overwrite the old style with the new one?"),
              Shown()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), Shown()[1].type);
    EXPECT_EQ(CString("Text style exists"), Shown()[2].caption);
    EXPECT_EQ(CString("Old has been successfully added to text styles library and can be imported to each QSN document."),
              Shown()[3].text);
    EXPECT_EQ(Table({"Mine", "Old"}), table);
}

// The preview: white, then the text from the top-left corner in the style's font and colour.
TEST_F(TextStylesDlgTest, PreviewDrawsTheTextInTheStylesColourOnWhite)
{
    CETextStyleMgr table = Table({});
    // Style 1 is Lyric, which the test expects in blue; the larger height makes its letters bigger
    // on the canvas.
    table.ElementAt(1).font.lfHeight = -40;
    CTextCtrl preview;
    preview.SetStyles(&table, 1, "Let's make music!");
    CImageDC canvas(300, 60);
    preview.Draw(canvas, 300, 60);
    // The last pixel of the canvas, at the corner opposite the text's start, so the white has to
    // reach the far edges.
    EXPECT_EQ(RGB(255, 255, 255), canvas.GetPixel(299, 59));
    bool blue = false;
    // Stops at the first pixel of pure blue. The comparison is exact, so pixels blended with the
    // white at the edges of letters do not count.
    for (int y = 0; y < 60 && !blue; ++y)
        for (int x = 0; x < 300 && !blue; ++x) blue = canvas.GetPixel(x, y) == RGB(0, 0, 255);
    EXPECT_TRUE(blue);
}

}  // namespace
