// The chord edit sheet driven by script: mouse clicks and drags injected on the preview at the
// string and fret positions of its last painting, the tools, the lists, the fret clipboard, the
// Add state against the library, the question before a second diagram of a label, and resizing.
#include "library/guitar/GuchEditSheet.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/MessageBoxDialog.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using S = CGuchEditSheet;

// Run opens a modal sheet and hands it to a script; the helpers turn strings and fret spaces into
// mouse messages for its preview.
class GuchEditSheetTest : public dialogtest::DialogFixture {
protected:
    GuchEditSheetTest() : DialogFixture({"GuchEditSheetTest", CRect(0, 0, 900, 700), true, "library-guitar"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        settings.CreateSchemaTree(false);
        settings.AddBool(PROP_CHORD_LONG_NAMES, false, true);
        settings.AddInt(PROP_CHORD_SCALE, false, 100);
        settings.AddString(PROP_CHORD_FONT, false, CString("Times New Roman"));
        settings.AddInt(PROP_CHORD_SIZE, false, 100);
        // The fret clipboard outlives a sheet and would carry a diagram from one test into the
        // next, where Paste is expected to start out disabled.
        GuitarChordClipboard().Clear();
    }

    static CGuitarChunkData Chord()
    {
        CGuitarChunkData c;
        c.root = 1;
        c.ResetDiagram();
        // A marker on string 1 in fret space 3: 0x10 is the marker and the low four bits hold the
        // space.
        c.strings[1] = 0x0013;
        return c;
    }
    INT_PTR Run(S& sheet, const CGuitarChunkData& chord, const std::function<void(S&)>& script)
    {
        sheet.m_chord.SetPropertiesOwner(&settings);
        sheet.m_chord.SetChordRecord(chord);
        // DoModal blocks until the sheet closes, so the script is registered first and has to end
        // by pressing a button. The captured sheet reference stays valid because Run does not
        // return before that.
        WhenUp([&sheet, script] { script(sheet); });
        return sheet.DoModal();
    }
    // The point of the preview between strings and fret lines: a string, and the space above
    // fret line k (0: above the nut).
    static CPoint At(const CGuchTabDlg& page, int string, int space)
    {
        // The positions are those of the last painting, so a repaint is forced before they are
        // read; after a change of page or size the old ones could miss.
        CWnd* preview = const_cast<CGuchCtrl*>(&page.GetPreview());
        preview->Invalidate();
        preview->UpdateWindow();
        AfxPumpPending();
        const std::vector<int>& xs = page.GetPreview().GetStringXs();
        const std::vector<int>& ys = page.GetPreview().GetFretYs();
        // Space k lies between lines k - 1 and k: for 3 it is the middle of ys[2] and ys[3]. Space
        // 0 has no line above it, so a point 4 pixels above the nut is taken.
        const int y = space == 0 ? ys[0] - 4 : (ys[static_cast<size_t>(space - 1)] + ys[static_cast<size_t>(space)]) / 2;
        return CPoint(xs[static_cast<size_t>(string)], y);
    }
    static void Mouse(const CGuchTabDlg& page, UINT message, CPoint p)
    {
        // SendMessage returns after the preview has handled the event, so the chord can be checked
        // at once. The left button flag goes with moves too, which makes them drags.
        const_cast<CGuchCtrl&>(page.GetPreview()).SendMessage(message, message == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    // The tool numbers double as the control IDs of their buttons.
    static void Tool(CGuchFretsDlg& page, int tool) { page.SendMessage(WM_COMMAND, MAKEWPARAM(tool, BN_CLICKED), 0); }
    static bool AddEnabled(S& sheet)
    {
        AfxPumpPending();
        return sheet.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
    }

    IPropertiesOwner settings;
};

TEST_F(GuchEditSheetTest, MouseEditsTheDiagram)
{
    S sheet(S::IDS_CHANGE_CAPTION, nullptr, 0, nullptr);
    Run(sheet, Chord(), [&](S& s) {
        CGuchFretsDlg& frets = s.GetFretsPage();
        // A barre dragged from string 1 to 5 in fret space 3.
        Tool(frets, kGuchToolBarre);
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 1, 3));
        Mouse(frets, WM_MOUSEMOVE, At(frets, 5, 3));
        Mouse(frets, WM_LBUTTONUP, At(frets, 5, 3));
        // The barre is kept with its start string: 5 in the top four bits is the end string, 3 in
        // the next four the fret space, and 0x80 marks a barre. The mask leaves out the string's
        // own marker, 0x0013.
        EXPECT_EQ(s.m_chord.GetChord().strings[1] & 0xFF80, 0x5380);
        // Released on its start string, a barre goes.
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 2, 2));
        Mouse(frets, WM_LBUTTONUP, At(frets, 2, 2));
        EXPECT_EQ(s.m_chord.GetChord().strings[2] & 0xFF80, 0);
        // The mute tool in a fret space is the string marker there; above the nut a cross.
        Tool(frets, kGuchToolMute);
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 3, 2));
        Mouse(frets, WM_LBUTTONUP, At(frets, 3, 2));
        // The marker bit 0x10 plus space 2. The click has also switched the tool to the string
        // marker, so the mute tool is chosen again below.
        EXPECT_EQ(s.m_chord.GetChord().strings[3], 0x0012);
        EXPECT_EQ(GetGuchTool(), kGuchToolString);
        Tool(frets, kGuchToolMute);
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 0, 0));
        EXPECT_EQ(s.m_chord.GetChord().strings[0], 0x0020);
        Tool(frets, kGuchToolString);
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 4, 0));
        EXPECT_EQ(s.m_chord.GetChord().strings[4], 0x0010);
        // A right click empties the string, mark and barre.
        Mouse(frets, WM_RBUTTONDOWN, At(frets, 1, 1));
        // The click was in space 1 though the marker and barre are in space 3: the string decides,
        // not the space.
        EXPECT_EQ(s.m_chord.GetChord().strings[1], 0);
        s.PressButton(PSBTN_OK);
    });
}

TEST_F(GuchEditSheetTest, BaseFretListAndClipboard)
{
    CGuitarChunkData copied;
    S first(S::IDS_CHANGE_CAPTION, nullptr, 0, nullptr);
    Run(first, Chord(), [&](S& s) {
        CGuchFretsDlg& frets = s.GetFretsPage();
        CWnd* position = frets.GetDlgItem(CGuchFretsDlg::kPosition);
        position->SendMessage(CB_SETCURSEL, 10);
        // CB_SETCURSEL sends no notification, so CBN_SELCHANGE has to be sent by hand for the page
        // to take up the choice. Item 10 stands for fret 12.
        frets.SendMessage(WM_COMMAND, MAKEWPARAM(CGuchFretsDlg::kPosition, CBN_SELCHANGE), reinterpret_cast<LPARAM>(position->GetSafeHwnd()));
        EXPECT_EQ(s.m_chord.GetChord().firstFret & 0x0F, 12);
        CRecordingDC dc;
        const_cast<CGuchCtrl&>(frets.GetPreview()).Draw(dc, 200, 300);
        bool shown = false;
        for (const GdiCall& call : dc.GetCalls()) shown = shown || (call.op == "TextOut" && call.text == "12fr.");
        EXPECT_TRUE(shown);
        EXPECT_FALSE(frets.GetDlgItem(CGuchFretsDlg::kPaste)->IsWindowEnabled());
        Click(frets.GetDlgItem(CGuchFretsDlg::kCopy));
        EXPECT_TRUE(frets.GetDlgItem(CGuchFretsDlg::kPaste)->IsWindowEnabled());
        copied = s.m_chord.GetChord();
        s.PressButton(PSBTN_CANCEL);
    });
    S second(S::IDS_CHANGE_CAPTION, nullptr, 0, nullptr);
    CGuitarChunkData other;
    other.root = 5;
    other.ResetDiagram();
    EXPECT_EQ(IDOK, Run(second, other, [&](S& s) {
        CGuchFretsDlg& frets = s.GetFretsPage();
        EXPECT_TRUE(frets.GetDlgItem(CGuchFretsDlg::kPaste)->IsWindowEnabled());
        Click(frets.GetDlgItem(CGuchFretsDlg::kPaste));
        s.PressButton(PSBTN_OK);
    }));
    // Paste takes over the first fret and the strings but leaves the root alone: it stays 5, not
    // the copied 1.
    EXPECT_EQ(second.m_chord.GetChord().root, 5);
    EXPECT_EQ(second.m_chord.GetChord().firstFret, copied.firstFret);
    EXPECT_TRUE(std::equal(std::begin(copied.strings), std::end(copied.strings), std::begin(second.m_chord.GetChord().strings)));
}

TEST_F(GuchEditSheetTest, AddStateAndTheSecondDiagramQuestion)
{
    CGuchLibrary library;
    // The same chord as the sheet's, so there is nothing new to add at first and Add is disabled.
    library.Append(Chord());
    S sheet(S::IDS_ADD_CAPTION, nullptr, 0, &library);
    Run(sheet, Chord(), [&](S& s) {
        EXPECT_EQ(s.GetPageCount(), 2);
        CString text;
        s.GetDlgItem(IDOK)->GetWindowText(text);
        EXPECT_TRUE(text == "Add");
        s.GetDlgItem(IDCANCEL)->GetWindowText(text);
        EXPECT_TRUE(text == "Done");
        EXPECT_FALSE(AddEnabled(s));
        Screenshot("guitar-chord-sheet-label");
        s.SetActivePage(1);
        CGuchFretsDlg& frets = s.GetFretsPage();
        // A marker on string 5 makes the diagram differ from the library's, which enables Add; the
        // label is still the same, so adding asks first.
        Mouse(frets, WM_LBUTTONDOWN, At(frets, 5, 2));
        EXPECT_TRUE(AddEnabled(s));
        // The label has a diagram already: question 104; No adds nothing.
        AfxRemoveMessageBoxDialog();   // the box is answered at once and recorded
        CMessageBoxService::Instance().ClearShown();
        // The answer has to be queued before the command, as the question comes up while
        // SendMessage is still running.
        CMessageBoxService::Instance().PushAnswer(IDNO);
        s.SendMessage(WM_COMMAND, IDOK, 0);
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_EQ(library.GetSize(), 1);
        s.PressButton(PSBTN_CANCEL);
    });
}

TEST_F(GuchEditSheetTest, ResizingKeepsTheControlsAnchored)
{
    S sheet(S::IDS_CHANGE_CAPTION, nullptr, 0, nullptr);
    Run(sheet, Chord(), [&](S& s) {
        CRect client, ok;
        s.GetClientRect(&client);
        s.GetDlgItem(IDOK)->GetWindowRect(&ok);
        s.ScreenToClient(&ok);
        // The distance from the button's top left corner to the client area's bottom right, which
        // must stay the same when the window grows by 120 by 80. Window rectangles are in screen
        // coordinates, hence the conversion.
        const CPoint offset(client.right - ok.left, client.bottom - ok.top);
        CRect window;
        s.GetWindowRect(&window);
        s.MoveWindow(window.left, window.top, window.Width() + 120, window.Height() + 80);
        s.GetClientRect(&client);
        s.GetDlgItem(IDOK)->GetWindowRect(&ok);
        s.ScreenToClient(&ok);
        EXPECT_EQ(CPoint(client.right - ok.left, client.bottom - ok.top), offset);
        Screenshot("guitar-chord-sheet-frets");
        s.PressButton(PSBTN_CANCEL);
    });
}

TEST_F(GuchEditSheetTest, ToolButtonsShowTheirToolTips)
{
    S sheet(S::IDS_CHANGE_CAPTION, nullptr, 0, nullptr);
    Run(sheet, Chord(), [&](S& s) {
        CGuchFretsDlg& frets = s.GetFretsPage();
        const struct {
            int control;
            const char* tip;
        } rows[] = {
            {kGuchToolString, "String Marker"}, {kGuchToolMute, "Mute String Marker"}, {kGuchToolBarre, "Barre Marker"},
            {CGuchFretsDlg::kClear, "Clear all"}, {CGuchFretsDlg::kCopy, "Copy"},
            // The lists carry none.
            {CGuchFretsDlg::kLayout, ""},
        };
        for (const auto& r : rows)
            EXPECT_STREQ(dialogtest::ToolTipShownOver(display, clock, frets.GetDlgItem(r.control)).GetString(), r.tip) << r.control;
        // Paste, once the clipboard is filled.
        Click(frets.GetDlgItem(CGuchFretsDlg::kCopy));
        // Checked after the table because Paste is disabled until something is copied.
        EXPECT_STREQ(dialogtest::ToolTipShownOver(display, clock, frets.GetDlgItem(CGuchFretsDlg::kPaste)).GetString(), "Paste");
        Screenshot("guitar-chord-sheet-tool-tip");
        s.PressButton(PSBTN_CANCEL);
    });
}

}  // namespace
