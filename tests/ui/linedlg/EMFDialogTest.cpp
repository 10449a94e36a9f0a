// The per-line dialog frame on a three-part score: the step buttons' enabling, stepping over parts,
// pages and lines, the question before changed data is left (application property 769), and
// in-place editing of a list row. A small dialog of the test's own stands in for the real ones.
#include "tests/ui/linedlg/LineDialogFixture.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/DataExchange.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"
#include "tests/render/layout/WholeScore.h"
#include "ui/linedlg/EMFDialog.h"
#include "ui/linedlg/ScrollListBox.h"
#include "view/ScoreEditController.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

using linedlgtest::LineDialogTest;

// Ids of the test's own table and edit control, used by the template, the data exchange and the
// in-place editing calls alike.
constexpr int kList = 1100;
constexpr int kEdit = 1101;
// The order is that of the captions in LineDialogTemplate, which pairs the two by index;
// reordering one without the other would put wrong texts on the buttons.
constexpr int kStepIds[] = {CEMFPrevNextDialog::kPrevPart, CEMFPrevNextDialog::kPrevPage, CEMFPrevNextDialog::kPrevLine,
                            CEMFPrevNextDialog::kNextLine, CEMFPrevNextDialog::kNextPage, CEMFPrevNextDialog::kNextPart};

CControlTemplate Control(ControlClass kind, int id, const char* text, CRect rect, DWORD style)
{
    CControlTemplate c;
    c.kind = kind;
    // Anything that is neither a button nor an edit control gets the class name of a list box, so
    // another kind would need a branch of its own.
    c.className = kind == ControlClass::Button ? "button" : kind == ControlClass::Edit ? "edit" : "listbox";
    c.id = id;
    c.text = text;
    c.rect = rect;
    // Every control starts out as a visible child; one that should be hidden has to have the bit
    // removed afterwards, as the edit control does.
    c.style = WS_CHILD | WS_VISIBLE | style;
    return c;
}

// The step buttons in two rows, a table with an edit control over it, and Apply, OK and Cancel.
CDialogTemplate LineDialogTemplate()
{
    CDialogTemplate t;
    t.caption = "Lines";
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, 262, 170);
    const char* texts[] = {"<< Prev Pa&rt", "<< Prev Pag&e", "<< Prev S&ystem", "Next &System >>", "Next Pa&ge >>",
                           "Next &Part >>"};
    for (int k = 0; k < 6; ++k) {
        // Three buttons to a row, 84 units apart. For k = 4, x is 7 + 1 * 84 = 91 and y is 25, the
        // second row.
        const int x = 7 + (k % 3) * 84, y = k < 3 ? 7 : 25;
        t.controls.push_back(Control(ControlClass::Button, kStepIds[k], texts[k], CRect(x, y, x + 80, y + 14), WS_TABSTOP));
    }
    // The list draws its own rows but keeps their strings, which is what lets ListTexts read them
    // back with GetText.
    t.controls.push_back(Control(ControlClass::ListBox, kList, "", CRect(7, 45, 255, 125),
                                 LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP));
    CControlTemplate edit = Control(ControlClass::Edit, kEdit, "", CRect(0, 0, 40, 12), ES_AUTOHSCROLL | WS_BORDER);
    // The edit control stays hidden until BeginItemEdit moves it over a cell, so the rectangle
    // given above is only a placeholder.
    edit.style &= ~WS_VISIBLE;
    t.controls.push_back(edit);
    t.controls.push_back(Control(ControlClass::Button, CEMFPrevNextDialog::kApply, "App&ly", CRect(7, 149, 57, 163), WS_TABSTOP));
    t.controls.push_back(Control(ControlClass::Button, IDOK, "OK", CRect(149, 149, 199, 163), BS_DEFPUSHBUTTON | WS_TABSTOP));
    t.controls.push_back(Control(ControlClass::Button, IDCANCEL, "Cancel", CRect(205, 149, 255, 163), WS_TABSTOP));
    return t;
}

// A per-line dialog of the test's own: its table shows where the cursor is; CanLeave asks
// ConfirmChanges as the real dialogs do.
class CTestLineDlg : public CEMFPrevNextDialog {
public:
    // The id is 0 because there is no dialog resource: the tests show the dialog with
    // DoModalIndirect and the template built above.
    explicit CTestLineDlg(CWnd* parent) : CEMFPrevNextDialog(0, parent) {}

    CScrollListBox m_list;
    // The dialog's own data, kept apart from the strings in the list. A change here shows in the
    // list only after Fill, or after an edit ends and GetItemText supplies the row.
    std::vector<CString> rows;
    // Counts the calls of LoadCurrent. The first filling in OnInitDialog bypasses it, so one step
    // leaves exactly 1 here.
    int loads = 0;
    int applies = 0;

    BOOL OnInitDialog() override
    {
        // The base call has to come first: it runs the data exchange that attaches m_list to its
        // window, without which the tab stops and rows would have nowhere to go.
        CEMFPrevNextDialog::OnInitDialog();
        // The stops are in dialog units, not pixels; the last test checks the conversion.
        int stops[] = {60, 120};
        m_list.SetTabStops(2, stops);
        Fill();
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        CEMFPrevNextDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kList, m_list);
    }
    // Reached after a successful step. Refilling throws away whatever was edited in rows, which is
    // why the question about changes must come before the step.
    void LoadCurrent() override
    {
        ++loads;
        Fill();
    }
    void ApplyChanges() override
    {
        ++applies;
        // Applying clears the flag itself; the table of answers expects 0 after an apply, whether
        // it was asked for or remembered.
        m_bModified = 0;
    }
    // Refusing here stops the step, so the cursor and the rows stay as they were.
    BOOL CanLeave() override { return ConfirmChanges(); }
    // The at call throws for a row outside the data; a negative row turns into a huge index and is
    // caught the same way.
    CString GetItemText(int row) override { return rows.at(static_cast<size_t>(row)); }

    void Fill()
    {
        // Starts from empty, so rows and the list always end up with the same three lines. Without
        // a controller the position reads 0, 0, 0, which cannot be mistaken for a real one, as
        // those are shown from 1.
        rows.clear();
        CString where;
        where.Format("Part %d\tPage %d\tLine %d", m_pController ? m_pController->GetPartIndex() + 1 : 0,
                     m_pController ? m_pController->GetPageIndex() + 1 : 0,
                     m_pController ? m_pController->GetLineIndex() + 1 : 0);
        rows.push_back(where);
        rows.push_back("Flute\tFl.\t1");
        rows.push_back("Oboe\tOb.\t2");
        m_list.ResetContent();
        for (const CString& r : rows) m_list.AddString(r);
    }
    // Reads the control and not the rows member, so the tests compare what the list really holds.
    std::vector<CString> ListTexts() const
    {
        std::vector<CString> out;
        for (int i = 0; i < m_list.GetCount(); ++i) {
            CString s;
            m_list.GetText(i, s);
            out.push_back(s);
        }
        return out;
    }
};

// The whole-score fixture's three pages as one part, and empty one-page parts inserted at the
// indices given (in order).
struct ScoreDocument {
    explicit ScoreDocument(std::vector<int> inserts)
    {
        // Properties, document data and score are linked in this order before the file is loaded,
        // as loading and layout are given both score and data.
        BuildDocumentPropertySchema(properties, {});
        data.SetDocProperties(&properties);
        score.SetDocument(&data);
        ok = whole_score::LoadAndLayOut(score, data, whole_score::MakeFile(32));
        // An inserted part takes six consecutive ids, 900001 to 900006 for the first. Stepping by
        // 10 starts the next at 900011, so the ranges do not overlap.
        DWORD id = 900001;
        // Indices refer to the score as it is after earlier inserts. {1, 2} leaves the loaded part
        // first; {0, 2} pushes it to index 1 and adds the other behind it.
        for (int at : inserts) {
            // Once one insert has failed, the && skips the rest, so ok stands for the whole
            // construction.
            ok = ok && score.InsertPartAt(at, id, id + 1, id + 2, id + 3, id + 4, id + 5);
            id += 10;
        }
        score.Recalc(nullptr);
    }
    // Members are destroyed in reverse order, so the score goes before the data it points to, and
    // the data before the properties. Keep this order when adding members.
    IPropertiesOwner properties;
    CScoreModelDocumentData data;
    CScore score;
    bool ok = false;
};

// None is for steps where no question is expected. Should one come up after all, Step presses the
// third button for it, as it does for Cancel.
enum class Answer { None, Apply, Discard, Cancel };

class EMFDialogTest : public LineDialogTest {
protected:
    void SetUp() override
    {
        LineDialogTest::SetUp();
        app.CreateSchemaTree(false);
        // The remembered answer starts at 0, which means ask. It has to exist in the schema before
        // the properties are installed for the application.
        app.AddInt(CEMFPrevNextDialog::kChangesAnswerProperty, false, 0);
        SetApplicationProperties(&app);
        ASSERT_TRUE(doc.ok);
        // One loaded part and two inserted ones. The tests count on this and on the first part
        // having at least two pages, so SetUp stops here if either is untrue.
        ASSERT_EQ(3, doc.score.GetPartCount());
        ASSERT_GE(doc.score.GetPart(0)->GetPageCount(), 2);
        controller = std::make_unique<CScoreEditController>(&doc.score, nullptr, nullptr);
        ASSERT_TRUE(controller->EnsureValid());
    }
    void TearDown() override
    {
        // The application must let go of the properties here, because they are a member of this
        // fixture and end with it.
        SetApplicationProperties(nullptr);
        LineDialogTest::TearDown();
    }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Collects all six states, so a test can compare the whole picture with one expectation.
    static std::map<int, bool> Buttons(CDialog& dlg)
    {
        std::map<int, bool> on;
        for (int id : kStepIds) on[id] = Enabled(dlg, id);
        return on;
    }
    static CCheckedMessageBox* ActiveBox()
    {
        // Answers null when the active window is something else, such as the line dialog itself;
        // Step reads that as no question asked.
        CWnd* w = CWnd::GetActiveWindow();
        return w && w->IsKindOf(RUNTIME_CLASS(CCheckedMessageBox)) ? static_cast<CCheckedMessageBox*>(w) : nullptr;
    }
    // Presses a step button; when a question comes up it is answered (ticked first when asked).
    // Answers whether a question came up.
    bool Step(CDialog& dlg, int id, Answer answer = Answer::None, bool tick = false)
    {
        bool asked = false;
        // Posted and not sent: a question runs its own modal loop inside the command, and a sent
        // message would not return until somebody had answered it.
        dlg.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->m_hWnd));
        frame.RunWhenUp([&] {
            CCheckedMessageBox* box = ActiveBox();
            if (!box) return;
            asked = true;
            if (boxShot) {
                Screenshot(boxShot);
                // Cleared after use, so only the first question after a name was set is saved.
                boxShot = nullptr;
            }
            // The texts are copied before a button is pressed, as the box may be gone afterwards.
            // The order is caption, text, check text and the three button captions.
            lastBox = {box->m_strCaption, box->m_strText, box->m_strCheckText, box->m_strCaption1, box->m_strCaption2,
                       box->m_strCaption3};
            if (tick) Click(box->GetDlgItem(CCheckedMessageBox::kCheck));
            // The button ids do not match the captions: Discard sits on IDCANCEL, and the caption
            // Cancel belongs to the third button.
            const int button = answer == Answer::Apply     ? IDOK
                               : answer == Answer::Discard ? IDCANCEL
                                                           : CCheckedMessageBox::kThirdButton;
            Click(box->GetDlgItem(button));
        });
        // Lets the step finish after the box has closed, so callers can check the cursor and the
        // counters at once.
        AfxPumpPending();
        return asked;
    }

    IPropertiesOwner app;
    ScoreDocument doc{{1, 2}};
    // Declared after doc, so it is destroyed before the score it works on.
    std::unique_ptr<CScoreEditController> controller;
    std::vector<CString> lastBox;
    // The next question is saved under this name.
    const char* boxShot = nullptr;
};

TEST_F(EMFDialogTest, StepButtonsAreEnabledByWhereTheCursorIs)
{
    using P = CEMFPrevNextDialog;
    const std::map<int, bool> atStart = {{P::kPrevPart, false}, {P::kPrevPage, false}, {P::kPrevLine, false},
                                         {P::kNextLine, true},  {P::kNextPage, true},  {P::kNextPart, true}};
    CTestLineDlg dlg(&frame);
    dlg.m_pController = controller.get();
    WhenUp([&] {
        EXPECT_EQ(atStart, Buttons(dlg));
        EXPECT_EQ(CString("Part 1\tPage 1\tLine 1"), dlg.ListTexts().at(0));
        Screenshot("per-line-frame");
        // FALSE turns all six off whatever the position; TRUE does not simply turn them on but
        // works out each one from the cursor.
        dlg.EnableStepButtons(FALSE);
        for (int id : kStepIds) EXPECT_FALSE(Enabled(dlg, id)) << id;
        dlg.EnableStepButtons(TRUE);
        // In the last part: no next part, every way back open.
        ASSERT_TRUE(controller->GoTo(0, 3));
        // The controller was moved behind the dialog's back, so the buttons have to be worked out
        // again.
        dlg.EnableStepButtons(TRUE);
        EXPECT_FALSE(Enabled(dlg, P::kNextPart));
        for (int id : {P::kPrevPart, P::kPrevPage, P::kPrevLine}) EXPECT_TRUE(Enabled(dlg, id)) << id;
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModalIndirect(LineDialogTemplate()));

    // A one-part score: both part buttons off, wherever the cursor is.
    ScoreDocument one({});
    ASSERT_TRUE(one.ok);
    CScoreEditController onePart(&one.score, nullptr, nullptr);
    // The first argument selects what is counted, 1 for pages and 0 for parts, and the second
    // counts from 1. Page 2 is chosen so that Prev Page is open while both part buttons are off.
    ASSERT_TRUE(onePart.GoTo(1, 2));
    CTestLineDlg single(&frame);
    single.m_pController = &onePart;
    WhenUp([&] {
        EXPECT_FALSE(Enabled(single, P::kPrevPart));
        EXPECT_FALSE(Enabled(single, P::kNextPart));
        EXPECT_TRUE(Enabled(single, P::kPrevPage));
        single.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, single.DoModalIndirect(LineDialogTemplate()));
}

TEST_F(EMFDialogTest, PrevPartFromTheSecondPartLandsOnTheLastPageOfTheFirst)
{
    // Pages are indexed across the whole score from 0, so the first part's page count is also the
    // index of the second part's first page: with three pages, index 3, and 2 for the last page of
    // the first part.
    const int firstPartPages = doc.score.GetPart(0)->GetPageCount();
    ASSERT_TRUE(controller->GoTo(0, 2));
    ASSERT_EQ(firstPartPages, controller->GetPageIndex());
    CTestLineDlg dlg(&frame);
    dlg.m_pController = controller.get();
    WhenUp([&] {
        EXPECT_FALSE(Step(dlg, CEMFPrevNextDialog::kPrevPart));
        EXPECT_EQ(0, controller->GetPartIndex());
        EXPECT_EQ(firstPartPages - 1, controller->GetPageIndex());
        EXPECT_EQ(0, controller->GetLineIndex());
        EXPECT_EQ(1, dlg.loads);
        CString want;
        want.Format("Part 1\tPage %d\tLine 1", firstPartPages);
        EXPECT_EQ(want, dlg.ListTexts().at(0));
        EXPECT_FALSE(Enabled(dlg, CEMFPrevNextDialog::kPrevPart));
        EXPECT_TRUE(Enabled(dlg, CEMFPrevNextDialog::kNextPart));
        // Next Line from a page's last line goes to the next page's first line.
        const int lines = doc.score.GetPage(firstPartPages - 1)->GetLineCount();
        for (int k = 1; k < lines; ++k) Step(dlg, CEMFPrevNextDialog::kNextLine);
        EXPECT_EQ(lines - 1, controller->GetLineIndex());
        Step(dlg, CEMFPrevNextDialog::kNextLine);
        EXPECT_EQ(firstPartPages, controller->GetPageIndex());
        EXPECT_EQ(0, controller->GetLineIndex());
        EXPECT_EQ(1, controller->GetPartIndex());
        // Leaving by Cancel does not take the steps back; the check after the dialog reads the
        // position again.
        Click(dlg.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModalIndirect(LineDialogTemplate()));
    // The position reached stays after the dialog closes.
    EXPECT_EQ(firstPartPages, controller->GetPageIndex());
}

TEST_F(EMFDialogTest, EachButtonTakesItsOwnStep)
{
    // The three-page part in the middle; the cursor on its second page, first line.
    ScoreDocument middle({0, 2});
    ASSERT_TRUE(middle.ok);
    // Page 0 is the first part, pages 1 to 3 are the middle one and page 4 is the last.
    ASSERT_EQ(5, middle.score.GetPageCount());
    const int lastLineOfPage2 = middle.score.GetPage(1)->GetLineCount() - 1;
    // With a single line on that page, Prev Line and Prev Page would land in the same place and
    // the table could not tell them apart.
    ASSERT_GT(lastLineOfPage2, 0);
    using P = CEMFPrevNextDialog;
    struct Case {
        int button;
        int part, page, line;
    };
    const Case cases[] = {
        {P::kPrevPart, 0, 0, 0},  // the previous part's last (only) page, not the previous page
        {P::kPrevPage, 1, 1, 0},
        {P::kPrevLine, 1, 1, lastLineOfPage2},
        {P::kNextLine, 1, 2, 1},
        {P::kNextPage, 1, 3, 0},
        {P::kNextPart, 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh cursor for each case, so one step does not shift the starting point of the next.
        CScoreEditController cursor(&middle.score, nullptr, nullptr);
        ASSERT_TRUE(cursor.GoTo(1, 3));
        CTestLineDlg dlg(&frame);
        dlg.m_pController = &cursor;
        WhenUp([&] {
            Step(dlg, c.button);
            EXPECT_EQ(c.part, cursor.GetPartIndex());
            EXPECT_EQ(c.page, cursor.GetPageIndex());
            EXPECT_EQ(c.line, cursor.GetLineIndex());
            EXPECT_EQ(1, dlg.loads);
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(IDOK, dlg.DoModalIndirect(LineDialogTemplate()));
    }
    // Without a controller a step only re-enables the buttons (all off: nothing to ask).
    CTestLineDlg alone(&frame);
    WhenUp([&] {
        Step(alone, P::kNextLine);
        EXPECT_EQ(0, alone.loads);
        for (int id : kStepIds) EXPECT_FALSE(Enabled(alone, id)) << id;
        alone.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, alone.DoModalIndirect(LineDialogTemplate()));
}

TEST_F(EMFDialogTest, ChangedDataIsAppliedDiscardedOrKeptByTheRememberedAnswer)
{
    // The first fields set the scene: the stored answer, the modified flag, and what to press and
    // tick. From asked onward they hold what is expected afterwards.
    struct Case {
        const char* what;
        int remembered;
        int modified;
        Answer answer;
        bool tick;
        bool asked;
        int applies;
        bool stepped;
        int modifiedAfter;
        int rememberedAfter;
    };
    const Case cases[] = {
        {"ask, apply", 0, 1, Answer::Apply, false, true, 1, true, 0, 0},
        {"ask, apply, ticked", 0, 1, Answer::Apply, true, true, 1, true, 0, 1},
        {"ask, discard", 0, 1, Answer::Discard, false, true, 0, true, 0, 0},
        {"ask, discard, ticked", 0, 1, Answer::Discard, true, true, 0, true, 0, 2},
        {"ask, cancel", 0, 1, Answer::Cancel, false, true, 0, false, 1, 0},
        {"ask, cancel, ticked", 0, 1, Answer::Cancel, true, true, 0, false, 1, 0},
        {"remembered apply", 1, 1, Answer::None, false, false, 1, true, 0, 1},
        {"remembered discard: the flag stays", 2, 1, Answer::None, false, false, 0, true, 1, 2},
        {"any other remembered value discards", -1, 1, Answer::None, false, false, 0, true, 1, -1},
        {"nothing changed: no question", 0, 0, Answer::None, false, false, 0, true, 0, 0},
    };
    boxShot = "changes-question";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.SetInt(CEMFPrevNextDialog::kChangesAnswerProperty, c.remembered);
        // Back to the first page and its first line, since earlier cases moved the shared
        // controller.
        ASSERT_TRUE(controller->GoTo(1, 1));
        CTestLineDlg dlg(&frame);
        dlg.m_pController = controller.get();
        WhenUp([&] {
            dlg.m_bModified = c.modified;
            // Only the data is changed, not the list, so the two differ on purpose: a reload would
            // replace the edited text, and a cancelled step must leave both as they are.
            dlg.rows[1] = "edited\tby\tthe user";
            const std::vector<CString> before = dlg.ListTexts();
            EXPECT_EQ(c.asked, Step(dlg, CEMFPrevNextDialog::kNextLine, c.answer, c.tick));
            EXPECT_EQ(c.applies, dlg.applies);
            EXPECT_EQ(c.stepped ? 1 : 0, controller->GetLineIndex());
            EXPECT_EQ(c.stepped ? 1 : 0, dlg.loads);
            if (!c.stepped) {
                EXPECT_EQ(before, dlg.ListTexts());
                EXPECT_EQ(CString("edited\tby\tthe user"), dlg.rows[1]);
            }
            // The flag tells two kinds of discarding apart: choosing Discard in the question
            // clears it, while a remembered answer steps on and leaves it at 1.
            EXPECT_EQ(c.modifiedAfter, dlg.m_bModified);
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(IDOK, dlg.DoModalIndirect(LineDialogTemplate()));
        // The tick stores 1 for Apply and 2 for Discard. Ticking and then cancelling stores
        // nothing, so the question comes up again next time.
        EXPECT_EQ(c.rememberedAfter, app.GetInt(CEMFPrevNextDialog::kChangesAnswerProperty));
    }
    // The question's wording.
    ASSERT_EQ(6u, lastBox.size());
    EXPECT_EQ(CString("Kantorel Player"), lastBox[0]);
    EXPECT_EQ(CString("Some changes were done.\nYou can now apply these changes, discard them or \n"
                      "cancel changing current system, page or part."),
              lastBox[1]);
    EXPECT_EQ(CString("Do not display this dialog box in the future"), lastBox[2]);
    EXPECT_EQ((std::vector<CString>{"Apply", "Discard", "Cancel"}), std::vector<CString>(lastBox.begin() + 3, lastBox.end()));
}

TEST_F(EMFDialogTest, InPlaceEditingMovesShowsAndHidesTheEditAndRestoresTheRow)
{
    CTestLineDlg dlg(&frame);
    dlg.m_pController = controller.get();
    WhenUp([&] {
        CWnd* edit = dlg.GetDlgItem(kEdit);
        ASSERT_NE(nullptr, edit);
        EXPECT_FALSE(edit->IsWindowVisible());
        dlg.m_list.SetCurSel(1);
        // The row is disabled on purpose before the edit, so that the check at the end can show
        // that ending an edit leaves it enabled.
        dlg.m_list.SetRowEnabled(1, FALSE);
        edit->SetWindowText("Fl.");
        const CRect cell(100, 90, 190, 108);
        // The cell is given in the dialog's client coordinates, which is why the edit's window
        // rectangle is converted back before comparing.
        dlg.BeginItemEdit(dlg.m_list, kEdit, cell);
        CRect placed;
        edit->GetWindowRect(&placed);
        dlg.ScreenToClient(&placed);
        EXPECT_EQ(cell, placed);
        EXPECT_TRUE(edit->IsWindowVisible());
        EXPECT_EQ(edit, CWnd::GetFocus());
        // EM_GETSEL packs the start into the low word and the end into the high word. For the
        // three characters of "Fl." a full selection reads 0 and 3, so typing replaces the old
        // text.
        const DWORD sel = static_cast<DWORD>(edit->SendMessage(EM_GETSEL));
        EXPECT_EQ(0, LOWORD(sel));
        EXPECT_EQ(3, HIWORD(sel));
        EXPECT_FALSE(dlg.m_list.IsWindowEnabled());
        // The selection is dropped during the edit, so the list cannot say which row was being
        // edited; the caller has to pass the row to EndItemEdit.
        EXPECT_EQ(LB_ERR, dlg.m_list.GetCurSel());
        // The dialog takes the edit's text into its data; ending puts the row's new text in place.
        dlg.rows[1] = "Flute\tFlt.\t1";
        dlg.EndItemEdit(dlg.m_list, kEdit, 0, 1);
        EXPECT_FALSE(edit->IsWindowVisible());
        EXPECT_TRUE(dlg.m_list.IsWindowEnabled());
        EXPECT_EQ(1, dlg.m_list.GetCurSel());
        // The text of row 1 came through GetItemText, and the other rows were left alone, so data
        // and list agree again.
        EXPECT_EQ(dlg.rows, dlg.ListTexts());
        EXPECT_EQ(1, dlg.m_list.IsRowEnabled(1));
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModalIndirect(LineDialogTemplate()));
}

TEST_F(EMFDialogTest, ScrollListBoxInADialog)
{
    CTestLineDlg dlg(&frame);
    dlg.m_pController = controller.get();
    WhenUp([&] {
        // Added behind the three rows of Fill, so rows 2 and 3 below are the last of those and the
        // first of these. They exist in the list only, not in the rows member.
        for (int i = 0; i < 8; ++i) dlg.m_list.AddString("A staff with a long name\tAbbr.\tmore text");
        // The options and the row and column states that follow are there for the screenshot; the
        // tab stops are the only thing compared by value.
        dlg.m_list.SetOptions(CScrollListBox::kEllipsis | CScrollListBox::kRowColorsWin);
        dlg.m_list.SetLeftGap(3);
        dlg.m_list.SetRowEnabled(2, FALSE);
        dlg.m_list.SetRowColor(3, RGB(200, 0, 0));
        dlg.m_list.SetColumnEnabled(2, FALSE);
        dlg.m_list.SetCurSel(1);
        // Stops in dialog units map through the dialog's base units.
        CRect stop(60, 0, 120, 0);
        // One rectangle carries both stops, as left and right. Horizontal units are scaled by a
        // quarter of the base width: at a base width of 6 pixels, 60 becomes 90 and 120 becomes
        // 180.
        dlg.MapDialogRect(&stop);
        EXPECT_EQ((std::vector<int>{stop.left, stop.right}), dlg.m_list.GetTabStopPixels());
        Screenshot("scroll-list-box");
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModalIndirect(LineDialogTemplate()));
}

}  // namespace
