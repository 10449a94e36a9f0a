// The page layout editor: paper kinds and orientation, the units of the fields and spins, the
// width and height opened only for custom paper, margin dragging on the preview with its cursors,
// the preview's drawing, a page without size refused, and the page setup's New running it.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/DiagonalCursors.h"
#include "platform/ui/WaitCursor.h"
#include "tests/platform/ui/DialogFixture.h"
#include "ui/pagetempl/PageTemplateSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dlg = CPageTemplateSettings;

// Adds nothing to the base; it gives the tests a settings object of their own to hold the page
// units.
class CSettings : public IPropertiesOwner {};

TEST(PageTemplateKinds, SizesByKindAndOrientation)
{
    // Sizes are in units of 9144 to the inch, so Letter is 8.5 * 9144 = 77724 by 11 * 9144 =
    // 100584. That makes 3600 to the centimetre, so A4 is 21.0 * 3600 = 75600 by 29.7 * 3600 =
    // 106920.
    const struct {
        int kind, orientation, width, height;
    } cases[] = {
        {PAPER_LETTER, ORIENTATION_PORTRAIT, 77724, 100584}, {PAPER_LETTER, ORIENTATION_LANDSCAPE, 100584, 77724},
        {PAPER_A4, ORIENTATION_PORTRAIT, 75600, 106920},     {PAPER_A4, ORIENTATION_LANDSCAPE, 106920, 75600},
        {PAPER_LEGAL, ORIENTATION_PORTRAIT, 77724, 128016},  {PAPER_LEGAL, ORIENTATION_LANDSCAPE, 128016, 77724},
        // Custom keeps its size; only the orientation may swap it.
        {PAPER_CUSTOM, ORIENTATION_PORTRAIT, 50000, 60000},  {PAPER_CUSTOM, ORIENTATION_LANDSCAPE, 60000, 50000},
    };
    for (const auto& c : cases) {
        CPageFormat f;
        // The start size is wider than high, so custom portrait has to swap it to 50000 x 60000
        // while custom landscape leaves it as it is. The standard kinds must replace both numbers.
        f.SetSize(60000, 50000);
        f.SetPaperType(c.kind);
        f.SetOrientation(c.orientation);
        Dlg::ApplyPaperKind(f);
        EXPECT_EQ(c.width, f.GetWidth()) << c.kind << "/" << c.orientation;
        EXPECT_EQ(c.height, f.GetHeight()) << c.kind << "/" << c.orientation;
    }
}

TEST(PageTemplateKinds, HitTestAndCursors)
{
    // Letter portrait, one-inch margins: tolerance 77724 / 8 = 9715.
    CPageFormat f;
    f.SetSize(77724, 100584);
    f.SetMargins(9144, 9144, 9144, 9144);
    // With these margins the lines lie at x = 9144 and 68580 and at y = 9144 and 91440. A corner's
    // mode is the sum of its two sides. In the last row x = 0 is 9144 from the left line, within
    // the tolerance, so it is y that must rule the hit out: 110000 is 18560 below the bottom line.
    const struct {
        CPoint point;
        int mode;
        LPCSTR cursor;
    } cases[] = {
        {{9144, 9144}, Dlg::kDragLeft + Dlg::kDragTop, IDC_SIZENWSE},
        {{68580, 91440}, Dlg::kDragRight + Dlg::kDragBottom, IDC_SIZENWSE},
        {{68580, 9144}, Dlg::kDragRight + Dlg::kDragTop, IDC_SIZENESW},
        {{9144, 91440}, Dlg::kDragLeft + Dlg::kDragBottom, IDC_SIZENESW},
        {{9144, 50000}, Dlg::kDragLeft, IDC_SIZEWE},
        {{40000, 91440}, Dlg::kDragBottom, IDC_SIZENS},
        {{40000, 50000}, 0, IDC_ARROW},
        // Beyond the lines' ends by more than the tolerance.
        {{0, 110000}, 0, IDC_ARROW},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mode, Dlg::HitTest(f, c.point)) << c.point.x << "," << c.point.y;
        EXPECT_EQ(c.cursor, Dlg::CursorOfMode(Dlg::HitTest(f, c.point)));
    }
}

// Runs the editor modally and drives it from a script by sending the messages its controls would
// send. The helpers take the dialog as an argument, so they serve both a dialog made by the test
// and one found on screen.
class PageTemplateTest : public dialogtest::DialogFixture {
protected:
    PageTemplateTest() : DialogFixture({"PageTemplateTest", CRect(0, 0, 800, 600), false, "page-template"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        settings.CreateSchemaTree(false);
        // 0 stands for inches and is the default here; a test that wants centimetres sets 1 before
        // it makes its dialog.
        settings.AddInt(PROP_PAGE_UNITS, false, 0);
        SetApplicationProperties(&settings);
    }
    void TearDown() override
    {
        // The settings object is a member and dies with the fixture, so the application must let
        // go of it first.
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }
    INT_PTR Run(CDialog& dlg, std::function<void()> script)
    {
        // The script has to be in place before DoModal, which does not return until the dialog
        // ends. Scripts may therefore capture the test's locals by reference, and each must bring
        // about the end of the dialog itself.
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    static void Type(CDialog& dlg, int id, const char* text)
    {
        dlg.SetDlgItemText(id, text);
        // SendMessage returns after the handler has run, so a test can check the stored format
        // straight after typing.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }
    static void Choose(CDialog& dlg, int id, int position)
    {
        // SetCurSel does not notify the parent, so the selection change is sent by hand. Callers
        // pass the PAPER_ and ORIENTATION_ constants as positions, which ties the order of the
        // list entries to those values.
        static_cast<CComboBox*>(dlg.GetDlgItem(id))->SetCurSel(position);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }
    // Edits and spins are numbered in the same field order, so one field index finds both.
    // Positions count tenths of the current unit: 29.7 cm is 297.
    static int SpinPos(CDialog& dlg, int field) { return static_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(Dlg::kFirstSpin + field))->GetPos32(); }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // A spin arrow pressed, as the control notifies it.
    static LRESULT Step(CDialog& dlg, int field, int delta)
    {
        NMUPDOWN step;
        step.hdr.hwndFrom = dlg.GetDlgItem(Dlg::kFirstSpin + field)->GetSafeHwnd();
        step.hdr.idFrom = static_cast<UINT_PTR>(Dlg::kFirstSpin + field);
        step.hdr.code = UDN_DELTAPOS;
        // The notification carries the position before the step, with the change apart in iDelta.
        // The result goes back to the caller because a nonzero answer to UDN_DELTAPOS stops the
        // control from moving by itself.
        step.iPos = SpinPos(dlg, field);
        step.iDelta = delta;
        return dlg.SendMessage(WM_NOTIFY, static_cast<WPARAM>(Dlg::kFirstSpin + field), reinterpret_cast<LPARAM>(&step));
    }
    // A preview point (client coordinates) of a page point.
    static CPoint PreviewPointOf(Dlg& dlg, CPoint page)
    {
        CRect client;
        dlg.m_preview.GetClientRect(&client);
        CRect rect;
        double scale = 0;
        // Takes the page rectangle and scale from the preview itself, so the points stay right
        // whatever size the control has. It fails the test if the page has no size to show.
        EXPECT_TRUE(dlg.m_preview.GetPageRect(client, rect, scale));
        return CPoint(rect.left + static_cast<int>(page.x * scale + 0.5), rect.top + static_cast<int>(page.y * scale + 0.5));
    }
    // The point must be in the client coordinates of the window that gets the message.
    static void Mouse(CWnd& w, UINT message, UINT keys, CPoint p) { w.SendMessage(message, keys, MAKELPARAM(p.x, p.y)); }

    CSettings settings;
};

TEST_F(PageTemplateTest, A4LandscapeInCentimetres)
{
    settings.SetInt(PROP_PAGE_UNITS, 1);
    Dlg dlg(&frame);
    dlg.m_format.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    dlg.m_format.SetName("  Concert  ");
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        // The name was set with blanks around it and has to appear trimmed.
        EXPECT_EQ(CString("Concert"), Text(dlg, Dlg::kName));
        // A name typed before the paper changes is kept.
        Type(dlg, Dlg::kName, "Concert A4");
        Choose(dlg, Dlg::kPaperKind, PAPER_A4);
        Choose(dlg, Dlg::kOrientation, ORIENTATION_LANDSCAPE);
        EXPECT_EQ(CString("Concert A4"), Text(dlg, Dlg::kName));
        // Landscape puts the long side in the width: 106920 / 3600 = 29.7 and 75600 / 3600 = 21.0.
        EXPECT_EQ(CString("29.7"), Text(dlg, Dlg::kFirstEdit + Dlg::kWidth));
        EXPECT_EQ(CString("21.0"), Text(dlg, Dlg::kFirstEdit + Dlg::kHeight));
        EXPECT_EQ(297, SpinPos(dlg, Dlg::kWidth));
        // These controls show the unit's name and must follow the units setting together.
        for (int id : {1088, 1089, 1090, 1092, 1093, 1094})
            EXPECT_EQ(CString("cm"), Text(dlg, id)) << id;
        // The sizes of a standard paper are not typed.
        EXPECT_FALSE(Enabled(dlg, Dlg::kFirstEdit + Dlg::kWidth));
        EXPECT_FALSE(Enabled(dlg, Dlg::kFirstSpin + Dlg::kHeight));
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("a4-landscape-cm");
        dlg.EndDialog(IDOK);
    }));
    EXPECT_EQ(106920, dlg.m_format.GetWidth());
    EXPECT_EQ(75600, dlg.m_format.GetHeight());
    EXPECT_EQ(PAPER_A4, dlg.m_format.GetPaperType());
    EXPECT_EQ(std::string("Concert A4"), dlg.m_format.GetName());
}

TEST_F(PageTemplateTest, InchesLegalToCustomAndTypingAndSpins)
{
    settings.SetInt(PROP_PAGE_UNITS, 0);
    Dlg dlg(&frame);
    dlg.m_format.SetPaper(PAPER_LEGAL, ORIENTATION_PORTRAIT);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        EXPECT_EQ(CString("8.5"), Text(dlg, Dlg::kFirstEdit + Dlg::kWidth));
        EXPECT_EQ(85, SpinPos(dlg, Dlg::kWidth));
        EXPECT_EQ(CString("inches"), Text(dlg, 1088));
        int lower = 0, upper = 0;
        static_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(Dlg::kFirstSpin + Dlg::kWidth))->GetRange32(lower, upper);
        // The range is in tenths too, so the width spin runs from 4.0 to 16.0 inches.
        EXPECT_EQ(40, lower);
        EXPECT_EQ(160, upper);
        // Going to custom paper must start from the size already there, 8.5 x 14.0, and open the
        // size fields.
        Choose(dlg, Dlg::kPaperKind, PAPER_CUSTOM);
        EXPECT_EQ(CString("8.5"), Text(dlg, Dlg::kFirstEdit + Dlg::kWidth));
        EXPECT_EQ(CString("14.0"), Text(dlg, Dlg::kFirstEdit + Dlg::kHeight));
        EXPECT_TRUE(Enabled(dlg, Dlg::kFirstEdit + Dlg::kWidth));
        EXPECT_TRUE(Enabled(dlg, Dlg::kFirstSpin + Dlg::kHeight));
        // Typed values are stored even outside the spin's range.
        Type(dlg, Dlg::kFirstEdit + Dlg::kWidth, "20.0");
        // 20.0 * 9144 = 182880, although 200 tenths is past the spin's upper end of 160.
        EXPECT_EQ(182880, dlg.m_format.GetWidth());
        Type(dlg, Dlg::kFirstEdit + Dlg::kLeft, "1.25");
        EXPECT_EQ(11430, dlg.m_format.GetLeftMargin());
        // 1.25 inches is 12.5 tenths, which the spin rounds up to 13 while the format keeps the
        // exact 11430.
        EXPECT_EQ(13, SpinPos(dlg, Dlg::kLeft));
        // A spin step inside the range writes the field; past the range it changes nothing.
        EXPECT_EQ(1, Step(dlg, Dlg::kLeft, 1));
        // The step starts from the spin's rounded 13, not from the typed 1.25, and so gives 14
        // tenths. The stored margin is cut to a whole number: 1.4 * 9144 = 12801.6 becomes 12801.
        EXPECT_EQ(CString("1.4"), Text(dlg, Dlg::kFirstEdit + Dlg::kLeft));
        EXPECT_EQ(static_cast<int>(1.4 * 9144), dlg.m_format.GetLeftMargin());
        Type(dlg, Dlg::kFirstEdit + Dlg::kTop, "0");
        Step(dlg, Dlg::kTop, -1);
        EXPECT_EQ(0, dlg.m_format.GetTopMargin());
        // The text is still the typed "0" and not "0.0", which shows that the refused step did not
        // rewrite the field.
        EXPECT_EQ(CString("0"), Text(dlg, Dlg::kFirstEdit + Dlg::kTop));
        dlg.EndDialog(IDOK);
    }));
    EXPECT_EQ(PAPER_CUSTOM, dlg.m_format.GetPaperType());
    EXPECT_EQ(128016, dlg.m_format.GetHeight());
}

TEST_F(PageTemplateTest, DraggingTheTopLeftCornerMovesBothMargins)
{
    Dlg dlg(&frame);
    dlg.m_format.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    dlg.m_format.SetMargins(9144, 9144, 9144, 9144);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        // The preview passes its mouse on to the dialog.
        Mouse(dlg.m_preview, WM_MOUSEMOVE, 0, PreviewPointOf(dlg, CPoint(10000, 10000)));
        EXPECT_EQ(Dlg::kDragLeft + Dlg::kDragTop, dlg.GetDragMode());
        EXPECT_EQ(::LoadCursor(nullptr, IDC_SIZENWSE), ::GetCursor());
        Mouse(dlg.m_preview, WM_LBUTTONDOWN, MK_LBUTTON, PreviewPointOf(dlg, CPoint(10000, 10000)));
        EXPECT_EQ(&dlg, CWnd::GetCapture());
        // With the capture the dialog itself gets the moves.
        CPoint to = PreviewPointOf(dlg, CPoint(18288, 27432));
        dlg.m_preview.ClientToScreen(&to);
        dlg.ScreenToClient(&to);
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, to);
        Mouse(dlg, WM_LBUTTONUP, 0, to);
        EXPECT_EQ(nullptr, CWnd::GetCapture());
        // Mouse positions are whole pixels, each covering many page units, so the dragged margins
        // can only be near the target. The two margins not dragged must stay exact.
        EXPECT_NEAR(18288, dlg.m_format.GetLeftMargin(), 400);
        EXPECT_NEAR(27432, dlg.m_format.GetTopMargin(), 400);
        EXPECT_EQ(9144, dlg.m_format.GetRightMargin());
        EXPECT_EQ(9144, dlg.m_format.GetBottomMargin());
        // The edit field has to follow the drag and show the new margin in the same form as
        // LengthText.
        EXPECT_EQ(Dlg::LengthText(dlg.m_format.GetLeftMargin()), Text(dlg, Dlg::kFirstEdit + Dlg::kLeft));
        Screenshot("dragged-corner");
        // Away from the lines the arrow comes back.
        Mouse(dlg.m_preview, WM_MOUSEMOVE, 0, PreviewPointOf(dlg, CPoint(40000, 50000)));
        EXPECT_EQ(0, dlg.GetDragMode());
        EXPECT_EQ(::LoadCursor(nullptr, IDC_ARROW), ::GetCursor());
        dlg.EndDialog(IDOK);
    }));
}

TEST_F(PageTemplateTest, PreviewDrawsPageShadowAndMarginLinesInsideThePage)
{
    Dlg dlg(&frame);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        // A 1000 x 2000 page with margins 100 left, 200 top, 300 right and a bottom margin past
        // the top one, in a 200 x 200 client: scale 0.095, page 95 x 190 at (52, 5).
        dlg.m_preview.SetPage(1000, 2000, 100, 200, 300, 2500, true);
        // The preview draws into a recorder with a client rectangle given by the test, so the
        // numbers do not depend on the real size of the control.
        CRecordingDC dc;
        dlg.m_preview.Draw(dc, CRect(0, 0, 200, 200));
        std::vector<std::string> calls;
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "FillSolidRect" || c.op == "Rectangle" || c.op == "MoveTo" || c.op == "LineTo")
                calls.push_back(c.ToString());
        const std::string face = std::to_string(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
        const std::string shadow = std::to_string(GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF);
        EXPECT_EQ((std::vector<std::string>{"FillSolidRect(0,0,200,200," + face + ")", "FillSolidRect(56,9,151,199," + shadow + ")",
                                            "Rectangle(52,5,147,195)", "MoveTo(61,5)", "LineTo(61,195)",
                                            "MoveTo(118,5)", "LineTo(118,195)", "MoveTo(52,24)", "LineTo(147,24)",
                                            "MoveTo(52,5)", "LineTo(147,5)"}),
                  calls);
        for (const GdiCall& c : dc.GetCalls()) {
            if (c.op == "Rectangle") {
                EXPECT_EQ(RGB(255, 255, 255), c.state.brush.color);
                EXPECT_EQ(RGB(0, 0, 0), c.state.pen.color);
            }
            if (c.op == "LineTo") {
                EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), c.state.pen.color);
            }
        }
        // A page without width: the background only, and no drag.
        dlg.m_preview.SetPage(0, 2000, 100, 200, 300, 400, true);
        // The recorder keeps adding calls, so the first drawing must be cleared before the count
        // of one means anything.
        dc.ClearCalls();
        dlg.m_preview.Draw(dc, CRect(0, 0, 200, 200));
        ASSERT_EQ(1u, dc.GetCalls().size());
        EXPECT_EQ("FillSolidRect", dc.GetCalls()[0].op);
        CPoint page;
        EXPECT_FALSE(dlg.m_preview.ClientToPage(CPoint(50, 50), page));
        dlg.EndDialog(IDOK);
    }));
}

TEST_F(PageTemplateTest, AZeroOrNegativeSizeRefusesOk)
{
    Dlg dlg(&frame);
    dlg.m_format.SetPaper(PAPER_CUSTOM, ORIENTATION_PORTRAIT);
    dlg.m_format.SetSize(77724, 100584);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        // Text that is no number has to count as a size of 0, and a negative number is refused in
        // the same way.
        for (const char* typed : {"0", "-3", "abc"}) {
            // Boxes shown in an earlier round would spoil the count of exactly one below.
            CMessageBoxService::Instance().ClearShown();
            Type(dlg, Dlg::kFirstEdit + Dlg::kWidth, typed);
            // With no page size there are no margin lines to catch, so a move over the preview
            // must leave the drag mode at 0.
            Mouse(dlg.m_preview, WM_MOUSEMOVE, 0, CPoint(10, 10));
            EXPECT_EQ(0, dlg.GetDragMode()) << typed;
            dlg.SendMessage(WM_COMMAND, IDOK);
            ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size()) << typed;
            EXPECT_EQ(CString("The page width and height must be greater than 0."), CMessageBoxService::Instance().Shown()[0].text);
            EXPECT_TRUE(dlg.IsWindowVisible()) << typed;
        }
        Screenshot("zero-width");
        // A good width after the refusals must let the same dialog close with OK: 8.5 * 9144 =
        // 77724.
        Type(dlg, Dlg::kFirstEdit + Dlg::kWidth, "8.5");
        Type(dlg, Dlg::kName, "Wide");
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(77724, dlg.m_format.GetWidth());
    EXPECT_EQ(std::string("Wide"), dlg.m_format.GetName());
}

TEST_F(PageTemplateTest, ThePageSetupsNewRunsTheEditor)
{
    CPageTemplateEditor editor;
    CPageFormat layout;
    layout.SetPaper(PAPER_A4, ORIENTATION_PORTRAIT);
    layout.SetName("New Layout");
    WhenUp([&] {
        // EditLayout makes its dialog itself, so the script has to find it as the active window;
        // the cast also proves that it is the page layout editor.
        auto* dlg = dynamic_cast<Dlg*>(CWnd::FromHandle(::GetActiveWindow()));
        ASSERT_NE(nullptr, dlg);
        EXPECT_EQ(CString("New Layout"), Text(*dlg, Dlg::kName));
        Type(*dlg, Dlg::kName, "Choir");
        Type(*dlg, Dlg::kFirstEdit + Dlg::kBottom, "2.0");
        dlg->SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_TRUE(editor.EditLayout(layout, &frame));
    EXPECT_EQ(std::string("Choir"), layout.GetName());
    // 2.0 inches is 2 * 9144 = 18288. OK copies the edits back into the caller's layout, and the
    // A4 width nobody touched stays 75600.
    EXPECT_EQ(18288, layout.GetBottomMargin());
    EXPECT_EQ(75600, layout.GetWidth());
    // Cancel leaves the layout alone.
    WhenUp([&] { CWnd::FromHandle(::GetActiveWindow())->SendMessage(WM_COMMAND, IDCANCEL); });
    EXPECT_FALSE(editor.EditLayout(layout, &frame));
    EXPECT_EQ(std::string("Choir"), layout.GetName());
}

}  // namespace
