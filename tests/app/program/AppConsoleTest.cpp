// The playback console in the program on the headless display: Ctrl+9 over a score and over a MIDI
// file, what each shows, and what closing it does to the document.
#include "HeadlessProgram.h"
#include "AppTestSupport.h"
#include "app/program/Kantorel4Doc.h"
#include "app/settings/PropertyIds.h"
#include "console/MidiConsole.h"
#include "playback/MidiPortManager.h"
#include "library/data/InstrumentTemplates.h"
#include "midi/model/MidiTrack.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "tests/midi/convert/MidiFileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace app_console {

using namespace console_ids;

// The 9 goes down and up while Ctrl is held, as on a real keyboard, and the pending messages are
// then handled so that the result can be checked at once. The key switches the console on and off,
// so callers that want it open press it only when there is none.
void PressCtrlNine(CHeadlessProgram& program)
{
    program.KeyEvents({{VK_CONTROL, true}, {'9', true}, {'9', false}, {VK_CONTROL, false}});
    AfxPumpPending();
}

// Reads the control's own visible style, so the answer does not depend on whether its parent
// windows are shown. A control that does not exist counts as not visible.
bool Visible(CWnd& console, UINT id)
{
    CWnd* w = console.GetDlgItem(static_cast<int>(id));
    return w && (w->GetStyle() & WS_VISIBLE);
}

TEST(AppConsole, ScoreDocumentShowsTheDefaultTempoButtonAndTheLock)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console" / "score";
    // The folder is emptied first, so that files of an earlier run cannot influence this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "a.qsn").string();
    apptest::WriteScoreFile(path);
    CHeadlessProgram program(dir);
    ASSERT_TRUE(program.OpenAny(path, CSize(900, 640)));
    // The console may already be up once the document is open; pressing the keys then would close
    // it.
    if (CMidiConsole::GetCurrent() == nullptr)
        PressCtrlNine(program);
    CMidiConsole* console = CMidiConsole::GetCurrent();
    ASSERT_NE(console, nullptr) << "Ctrl+9 showed no console";
    EXPECT_EQ(console->GetStyle() & WS_CAPTION, 0u);
    // A score: no tempo bar; the tempo number and "Default Tempo" exchange places; Lock and the
    // part-name button show.
    EXPECT_FALSE(console->GetTempoBar().GetStyle() & WS_VISIBLE);
    ASSERT_TRUE(Visible(*console, kDefaultTempo));
    CRect label;
    CRect button;
    // Both rectangles are in screen coordinates, so their edges can be compared directly.
    console->GetDlgItem(kTempoValue)->GetWindowRect(&label);
    console->GetDlgItem(kDefaultTempo)->GetWindowRect(&button);
    // The number starts where the button started; the button ends where the number ended.
    EXPECT_LT(label.right, button.right);
    EXPECT_LT(label.left, button.left) << "the number now stands before the button";
    EXPECT_TRUE(Visible(*console, kLock));
    EXPECT_TRUE(Visible(*console, kPartNames));
    EXPECT_FALSE(Visible(*console, kHeadPart));
    CString position;
    console->GetDlgItemText(kPositionValue, position);
    // Nothing has been played yet, so the position stands at its start.
    EXPECT_EQ(position, "1:1");
    AfxPumpPending();
    const fs::path out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "console";
    fs::create_directories(out);
    // The picture goes to a folder shared by the console tests, outside the one this test empties.
    EXPECT_TRUE(program.Display().SaveScreenshot((out / "playback_console_score.png").string()));

    // Ctrl+9 again closes it; a document with its own score is not offered a conversion.
    PressCtrlNine(program);
    EXPECT_EQ(CMidiConsole::GetCurrent(), nullptr);
}

TEST(AppConsole, MidiDocumentShowsTheTempoBar)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console" / "midi";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fixture = midi_file_test::FixtureFolder();
    // Without the sample file there is nothing to open, so the test is skipped, not failed.
    if (fixture.empty() || !fs::exists(fixture / "test-c-major-scale.mid"))
        GTEST_SKIP() << "the MIDI fixtures are not there";
    const std::string path = (dir / "scale.mid").string();
    // The program opens a copy, so nothing it does can change the sample file.
    fs::copy_file(fixture / "test-c-major-scale.mid", path, fs::copy_options::overwrite_existing);
    CHeadlessProgram program(dir);
    ASSERT_TRUE(program.OpenAny(path, CSize(900, 640)));
    if (CMidiConsole::GetCurrent() == nullptr)
        PressCtrlNine(program);
    CMidiConsole* console = CMidiConsole::GetCurrent();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->GetTempoBar().GetStyle() & WS_VISIBLE);
    // The opposite of a score: the tempo bar is shown, and the "Default Tempo" button and Lock are
    // hidden.
    EXPECT_FALSE(Visible(*console, kDefaultTempo));
    EXPECT_FALSE(Visible(*console, kLock));
    EXPECT_GE(console->GetTrackPanel().GetStripCount(), 1);
    AfxPumpPending();
    const fs::path out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "console";
    fs::create_directories(out);
    EXPECT_TRUE(program.Display().SaveScreenshot((out / "playback_console_program_midi.png").string()));
    // The console is closed while the program object still exists; that object is destroyed at the
    // end of the test.
    CloseMidiConsole();
}

// The part-name box of a score's strip: the staves' names and the templates' names, the track's
// name selected; a template name typed in any case renames the staff in the template's case and
// gives it that template, as one undoable step.
TEST(AppConsole, PartNameBoxListsNamesAndAppliesATemplateName)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console" / "part-name";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "trio.qsn").string();
    // Works on a copy of the template, because the test renames a staff in the open document.
    fs::copy_file(fs::path(KANTOREL_SOURCE_DIR) / "res" / "Templates" / "StringTrio.qsn", path, fs::copy_options::overwrite_existing);
    CHeadlessProgram program(dir);
    ASSERT_TRUE(program.OpenAny(path, CSize(900, 640)));
    if (CMidiConsole::GetCurrent() == nullptr)
        PressCtrlNine(program);
    CMidiConsole* console = CMidiConsole::GetCurrent();
    ASSERT_NE(console, nullptr);
    auto* doc = dynamic_cast<CKantorel4Doc*>(console->GetSongDocument());
    ASSERT_NE(doc, nullptr);
    CScore* score = doc->GetScore();
    ASSERT_NE(score, nullptr);
    ASSERT_GE(console->GetTrackPanel().GetStripCount(), 3);
    CTrPlStrip* strip = console->GetTrackPanel().GetStrip(0);
    CMidiTrack* track = strip->GetTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(track->GetStaff(), nullptr);
    // A copy of the name, kept for the check after the undo, when the track has been renamed in
    // between.
    const CString before = track->GetName();

    const CInstrumentTemplateList& templates = score->GetInstrumentTemplates();
    const std::vector<CString>& names = strip->PartNames();
    ASSERT_GE(templates.GetCount(), 2);
    // Ensures that the subtraction below cannot wrap around, as both values are unsigned.
    ASSERT_GE(names.size(), static_cast<size_t>(templates.GetCount()));
    // The templates' names close the list, in their order.
    const size_t first = names.size() - static_cast<size_t>(templates.GetCount());
    for (int i = 0; i < templates.GetCount(); ++i) EXPECT_EQ(names[first + static_cast<size_t>(i)], templates.GetName(i));
    const int sel = strip->PartNameBox().GetCurSel();
    ASSERT_GE(sel, 0);
    // Compared without regard to case, since the list may spell the name differently from the
    // track.
    EXPECT_EQ(names[static_cast<size_t>(sel)].CompareNoCase(before), 0);

    // A template other than the staff's, typed in lower case.
    int chosen = -1;
    // Takes the first template that differs from the staff's both in index and in name. With the
    // same name or the same template, one of the later checks would pass without any change having
    // happened.
    for (int i = 0; i < templates.GetCount() && chosen < 0; ++i)
        if (i != track->GetStaff()->GetInstrumentTemplate() && templates.GetName(i).CompareNoCase(before) != 0) chosen = i;
    ASSERT_GE(chosen, 0);
    CString typed = templates.GetName(chosen);
    typed.MakeLower();
    ASSERT_NE(strip->PartNameBox().GetEdit(), nullptr);
    // Setting the text stands for typing. It must not be completed or corrected while the box is
    // still being edited.
    strip->PartNameBox().GetEdit()->SetWindowText(typed);
    AfxPumpPending();
    CString shown;
    strip->PartNameBox().GetEdit()->GetWindowText(shown);
    EXPECT_EQ(shown, typed) << "the typed text stays as typed";
    // Leaving the box is what applies the name. The typed text was in lower case, so a track name
    // equal to the template's shows that the template's spelling was taken.
    strip->OnCommand(strip_columns::kColPartName, CBN_KILLFOCUS, 0, true);
    AfxPumpPending();
    EXPECT_EQ(track->GetName(), templates.GetName(chosen));
    EXPECT_EQ(track->GetStaff()->GetInstrumentTemplate(), chosen);
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), static_cast<UINT>(IDS_UNDO_CHANGE_STAFF_NAME));
    // A single undo has to bring the old name back, so the change may not be split into several
    // steps.
    ASSERT_TRUE(doc->GetHistory().Undo());
    AfxPumpPending();
    EXPECT_EQ(track->GetName(), before);
    CloseMidiConsole();
}

// Confirming the device dialog must close the console and make a new one for the same song. The
// test therefore compares the song, which must be equal, and the window handle, which must differ.
TEST(AppConsole, TheDeviceDialogsOkShowsTheConsoleAgainForTheActiveDocument)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console" / "devices";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "a.qsn").string();
    apptest::WriteScoreFile(path);
    CHeadlessProgram program(dir);
    ASSERT_TRUE(program.OpenAny(path, CSize(900, 640)));
    if (CMidiConsole::GetCurrent() == nullptr)
        PressCtrlNine(program);
    CMidiConsole* before = CMidiConsole::GetCurrent();
    ASSERT_NE(before, nullptr);
    // The song and the handle are noted now, because the console object may be gone once the
    // dialog has been confirmed.
    CMidi* song = before->GetSong();
    const HWND shown = before->GetSafeHwnd();
    // Thru off: restarting it succeeds without an engine.
    GetApplicationProperties()->SetHiddenBool(PROP_RECORD_THRU, false);
    // OK with the modulation wheel option turned on.
    dialogtest::CScriptWnd answer;
    ASSERT_TRUE(answer.CreateEx(0, nullptr, "Devices answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    bool ran = false;
    // The answer is set up before the command is sent: the dialog is modal, so the SendMessage
    // below does not return until something closes it.
    answer.RunWhenUp([&] {
        CWnd* dlg = CWnd::GetActiveWindow();
        // A failed assertion here leaves only this function, not the test; ran then stays false
        // and the check after the dialog reports it.
        ASSERT_NE(dlg, nullptr);
        CString caption;
        dlg->GetWindowText(caption);
        // Confirms that the active window really was the device dialog and not some other one.
        ran = caption == "Midi devices";
        dlg->CheckDlgButton(2124, BST_CHECKED);
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, 22433);
    AfxPumpPending();
    answer.DestroyWindow();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(AppGetHiddenBool(PROP_VELOCITY_AS_MODULATION));
    // Fetched again, since the earlier pointer belongs to the closed console.
    CMidiConsole* after = CMidiConsole::GetCurrent();
    ASSERT_NE(after, nullptr) << "the console was not shown again";
    EXPECT_EQ(after->GetSong(), song);
    EXPECT_NE(after->GetSafeHwnd(), shown) << "the console was not closed and made again";
    CloseMidiConsole();
}

}  // namespace app_console
