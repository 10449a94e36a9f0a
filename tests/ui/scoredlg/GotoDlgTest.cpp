/*
 * Exercises the dialog that jumps to a part, page or bar. The chosen kind is static and outlives
 * each dialog, so every test sets it first and puts kPage back at the end; minimum, maximum and
 * current number are kept per kind in the dialog itself. Scripts passed to Run switch kinds and
 * type numbers, and after IDOK GetTarget gives the number held within the range of the chosen
 * kind.
 */
#include "ScoreDialogFixture.h"

#include "ui/scoredlg/GotoDlg.h"

namespace goto_dlg_test {

namespace {

using scoredlgtest::ScoreDialogTest;
using Dlg = CGotoDlg;

// Bits 8 and 9 of the flags carry the request as kind plus one, 0 meaning none. For 0x2301 the
// field is 3, so the kind becomes 2 (bar), and clearing the field leaves 0x2001. The constructor
// does both, so no window is needed.
TEST(GotoDlgFlags, TheStatusBarRequestPreselectsTheKindAndIsCleared)
{
    const struct {
        DWORD flags;
        int remembered;
        int kind;
        DWORD after;
    } cases[] = {
        {0x000, 2, 2, 0x000},           // no request: the remembered kind
        {0x100, 2, 0, 0x000},           // part
        {0x200, 0, 1, 0x000},           // page
        {0x300, 0, 2, 0x000},           // bar
        {0x2001 | 0x300, 1, 2, 0x2001}, // other flags stay
        {0x2401, 1, 1, 0x2401},         // bit 10 is not the field
    };
    for (const auto& c : cases) {
        Dlg::SetKind(c.remembered);
        DWORD flags = c.flags;
        Dlg dlg(nullptr, &flags);
        EXPECT_EQ(c.kind, Dlg::GetKind()) << std::hex << c.flags;
        EXPECT_EQ(c.after, flags) << std::hex << c.flags;
    }
    Dlg::SetKind(7);  // not a kind: ignored
    // The last row above left the kind at 1, so 1 shows that the call changed nothing.
    EXPECT_EQ(1, Dlg::GetKind());
    Dlg::SetKind(Dlg::kPage);
}

class GotoDlgTest : public ScoreDialogTest {
protected:
    static void Fill(Dlg& dlg)
    {
        // 3 parts, 12 pages, bars 5 to 64; the cursor on part 2, page 7, a line starting at bar 33.
        const int max[] = {3, 12, 64}, min[] = {1, 1, 5}, cur[] = {2, 7, 33};
        for (int k = 0; k < Dlg::kKinds; ++k) {
            dlg.m_max[k] = max[k];
            dlg.m_min[k] = min[k];
            dlg.m_current[k] = cur[k];
        }
    }
};

// OK pulls the number to the nearest end of the range: page 40 becomes 12, and bar 2 becomes 5
// because the bars start at 5. An empty field leaves the current page 7.
TEST_F(GotoDlgTest, TheNumberIsKeptWithinTheRangeOfTheChosenKind)
{
    const struct {
        int kind;
        int radio;  // clicked before typing (0: none)
        const char* typed;
        int answerKind;
        int target;
        const char* range;
    } cases[] = {
        {Dlg::kPage, 0, "0", Dlg::kPage, 1, "1 ... 12"},
        {Dlg::kPage, 0, "40", Dlg::kPage, 12, "1 ... 12"},
        {Dlg::kPage, 0, "9", Dlg::kPage, 9, "1 ... 12"},
        {Dlg::kPage, 0, "", Dlg::kPage, 7, "1 ... 12"},  // no number: unchanged
        {Dlg::kPart, 0, "-4", Dlg::kPart, 1, "1 ... 3"},
        {Dlg::kPage, Dlg::kBarRadio, "2", Dlg::kBar, 5, "5 ... 64"},
        {Dlg::kBar, Dlg::kPartRadio, "3", Dlg::kPart, 3, "1 ... 3"},
    };
    for (const auto& c : cases) {
        Dlg::SetKind(c.kind);
        Dlg dlg(&frame);
        Fill(dlg);
        const INT_PTR result = Run(dlg, [&] {
            EXPECT_FALSE(Visible(dlg, Dlg::kNewView));
            // The radio ids follow each other in the order of the kinds, so kPartRadio plus the
            // kind is its button.
            EXPECT_TRUE(Checked(dlg, Dlg::kPartRadio + c.kind));
            const int cur[] = {2, 7, 33};
            EXPECT_EQ(CString(std::to_string(cur[c.kind]).c_str()), Text(dlg, Dlg::kNumber));
            if (c.radio) {
                Click(dlg, c.radio);
                EXPECT_EQ(CString(std::to_string(cur[c.radio - Dlg::kPartRadio]).c_str()), Text(dlg, Dlg::kNumber));
            }
            EXPECT_EQ(CString(c.range), Text(dlg, Dlg::kRange));
            int lower = 0, upper = 0;
            SpinRange(dlg, Dlg::kNumberSpin, lower, upper);
            // The label's text is rebuilt from the spin's limits, so the two have to agree.
            EXPECT_EQ(CString(c.range), CString((std::to_string(lower) + " ... " + std::to_string(upper)).c_str()));
            if (c.kind == Dlg::kPage && c.radio == 0 && std::string(c.typed) == "9") {
                Screenshot("go-to");
                ExpectNothingClipped(dlg);
            }
            Type(dlg, Dlg::kNumber, c.typed);
            Command(dlg, IDOK);
        });
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.answerKind, Dlg::GetKind()) << c.typed;
        EXPECT_EQ(c.target, dlg.GetTarget()) << c.typed;
        EXPECT_FALSE(dlg.m_newView);
    }
    Dlg::SetKind(Dlg::kPage);
}

// Switching kinds stores the typed number under the kind being left. Both that number and the
// chosen kind survive a cancel: the page stays 11 in the first dialog, and the second dialog opens
// on bar.
TEST_F(GotoDlgTest, TheKindChosenLastTimeIsPreselectedAndSwitchingKeepsEachNumber)
{
    Dlg::SetKind(Dlg::kPage);
    {
        Dlg dlg(&frame);
        Fill(dlg);
        Run(dlg, [&] {
            Type(dlg, Dlg::kNumber, "11");
            Click(dlg, Dlg::kBarRadio);  // the page typed is kept for the page kind
            Click(dlg, Dlg::kPageRadio);
            EXPECT_EQ(CString("11"), Text(dlg, Dlg::kNumber));
            Click(dlg, Dlg::kBarRadio);
            Command(dlg, IDCANCEL);
        });
        EXPECT_EQ(11, dlg.m_current[Dlg::kPage]);
    }
    Dlg dlg(&frame);
    Fill(dlg);
    Run(dlg, [&] {
        EXPECT_TRUE(Checked(dlg, Dlg::kBarRadio));
        EXPECT_EQ(CString("5 ... 64"), Text(dlg, Dlg::kRange));
        // The opener may ask for a new view through the hidden box.
        dlg.CheckDlgButton(Dlg::kNewView, BST_CHECKED);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(Dlg::kBar, Dlg::GetKind());
    EXPECT_EQ(33, dlg.GetTarget());
    EXPECT_TRUE(dlg.m_newView);
    Dlg::SetKind(Dlg::kPage);
}

TEST_F(GotoDlgTest, ALineJoinsTheCheckedKindToTheNumber)
{
    Dlg::SetKind(Dlg::kPart);
    Dlg dlg(&frame);
    Fill(dlg);
    Run(dlg, [&] {
        // Whether a dark pixel lies near the middle of the line from a radio to the label.
        auto joined = [&](int radio) {
            // Pending painting must be finished first, or the composed screen could still show the
            // line of the radio chosen before.
            dlg.UpdateWindow();
            AfxPumpPending();
            CBitmap screen;
            display.ComposeScreen(&screen);
            CRect from, to;
            dlg.GetDlgItem(radio)->GetWindowRect(&from);
            dlg.GetDlgItem(Dlg::kNumberLabel)->GetWindowRect(&to);
            const CPoint mid((from.right + to.left) / 2, (from.CenterPoint().y + to.CenterPoint().y) / 2);
            // The 3 x 3 pixels around the computed middle allow for rounding in the halved
            // coordinates and in the drawn line.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (screen.GetPixel(mid.x + dx, mid.y + dy) == RGB(0, 0, 0))
                        return true;
            return false;
        };
        // The dialog opens on part, so clicking bar, page and then part changes the kind each
        // time.
        for (int radio : {Dlg::kBarRadio, Dlg::kPageRadio, Dlg::kPartRadio}) {
            Click(dlg, radio);
            for (int other : {Dlg::kPartRadio, Dlg::kPageRadio, Dlg::kBarRadio})
                EXPECT_EQ(other == radio, joined(other)) << radio << " " << other;
        }
        Command(dlg, IDCANCEL);
    });
    Dlg::SetKind(Dlg::kPage);
}

}  // namespace

}  // namespace goto_dlg_test
