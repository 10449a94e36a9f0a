// The instrument templates dialog: in-place cell editors by column and row kind, Add, Default and
// Reset Default with the user's file, OK and Cancel with colours and the picked name, a user file
// that cannot be written, and the rows and swatches as drawn.
#include "library/data/InstrumentNames.h"
#include "library/data/LibraryFolders.h"
#include "platform/gdi/RecordingDC.h"
#include "playback/MidiPortManager.h"
#include "tests/platform/ui/DialogFixture.h"
#include "ui/colordlg/KRColorDlg.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Dlg = CInstrumentTemplatesDialog;

// Row 0's colour, used both to fill the list and to check that nothing else touched that row. A
// COLORREF keeps red in its low byte, so this blue is 0xFF0000, or 16711680 in the decimal form
// the swatch check prints.
constexpr COLORREF kViolinColor = RGB(0, 0, 255);

// No MIDI devices: the port manager holds only its mapper.
class CNoDevices : public IMidiDeviceEnvironment {
public:
    // Both counts are zero, which leaves no device to enumerate. The caps calls return 1 and leave
    // the structure untouched, so a caller must not read it afterwards.
    UINT GetOutputCount() override { return 0; }
    UINT GetOutputCaps(int, tagEngineMidiOutCaps&) override { return 1; }
    UINT GetInputCount() override { return 0; }
    UINT GetInputCaps(int, tagMidiInputCaps&) override { return 1; }
    int SendEngineMessage(DWORD, int) override { return 0; }
    CString GetRememberedNames(const char*) override { return CString(); }
};

// The instrument settings dialog as a script: it renames custom program 0 and accepts.
int g_settingsRuns = 0;
// Ignores its arguments and changes the process-wide custom names instead, so the test that
// installs it has to call ResetCustomNames at its end. Returning true stands for the user
// accepting the settings.
bool RenameCustomProgram(const CMidiPortManager&, std::vector<tagMidiPort>&, CWnd*)
{
    ++g_settingsRuns;
    SetCustomInstrumentName(0, "Harpsichord 2");
    return true;
}

// Gives each test its own user data folder and a known three-row list. Tests drive the dialog
// through Run, which copies that list, so the member still holds the starting rows when a test
// wants to compare against them.
class InstrumentTemplatesTest : public dialogtest::DialogFixture {
protected:
    InstrumentTemplatesTest() : DialogFixture({"InstrumentTemplatesTest", CRect(0, 0, 900, 600), false, "instrument-templates"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // An unset variable and an empty one are treated alike: both fall back to the system's
        // temporary folder. The null test has to come first because the second operand
        // dereferences the pointer.
        const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
        const std::filesystem::path base = out && *out ? out : std::filesystem::temp_directory_path();
        // The test's name is part of the path, so tests of this fixture do not see each other's
        // instemp.def. Removing the folder before creating it gets rid of what an interrupted run
        // may have left there.
        folder = base / ("insttempl-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // From here on the user's default file is looked up in the test's folder, not in the real
        // user data. Some tests depend on that file being absent at the start.
        SetLibraryUserDataFolder(CString(folder.string()));
        // The shared custom colours and the queued dialog answers outlive a single test, so both
        // are emptied before the dialog can use them.
        CKRColorDlg::ResetSharedCustomColors();
        CCommonDialogAnswers::Instance().Clear();
        // Violin, a drum kit and a transposing clarinet.
        list.SetInstrumentSet(NAMESET_GENERAL_MIDI);
        // Set 7 is not a position in the drum set combo box: the first test finds it selected at
        // index 1, while the drawing test passes 7 itself to GetDrumName.
        list.SetDrumSet(7);
        // The order fixes the row numbers used throughout: 0 is the violin, 1 the drum row and 2
        // the clarinet, the one row with a transposition other than zero.
        AddTemplate("Violin", "Vln", 40, 0, kViolinColor, false);
        AddTemplate("Drums", "Dr", 38, 0, RGB(0, 128, 0), true);
        AddTemplate("Clarinet in Bb", "Cl", 71, -2, RGB(128, 0, 0), false);
    }
    void TearDown() override
    {
        CCommonDialogAnswers::Instance().Clear();
        // The folder setting is put back before the folder is deleted, so nothing is left pointing
        // at a path that is gone.
        ResetLibraryUserDataFolder();
        std::filesystem::remove_all(folder);
        DialogFixture::TearDown();
    }
    void AddTemplate(const char* name, const char* abbreviation, int program, int transposition, COLORREF color, bool drum)
    {
        // Add appends an empty entry and returns its index. The texts go through the list's
        // setters, while the numeric fields are written straight through the entry's pointer,
        // narrowed to SHORT where needed.
        const int i = list.Add();
        list.SetName(i, name);
        list.SetAbbreviation(i, abbreviation);
        tagInstrumentTemplate* t = list.GetAt(i);
        t->program = static_cast<SHORT>(program);
        t->transposition = static_cast<SHORT>(transposition);
        t->color = color;
        t->percussion = drum ? 1 : 0;
    }
    INT_PTR Run(Dlg& dlg, std::function<void()> script)
    {
        // The dialog works on a copy. The script has to be registered before DoModal, which does
        // not return until the dialog is closed, and so the script itself must end by closing it.
        dlg.m_templates = list;
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    // A click on a cell of a row, as the table passes it on.
    static void ClickCell(Dlg& dlg, int row, int column)
    {
        // GetColumnLefts fills four positions, one for each column, in the list's client
        // coordinates.
        int lefts[4] = {};
        dlg.GetColumnLefts(lefts);
        const int height = dlg.GetList().GetItemHeight(0);
        // Aims 6 pixels inside the column and at the middle of the row, counted from the first
        // visible row. With rows 16 high and no scrolling, row 2 gives y = 2 * 16 + 8 = 40. A row
        // above the top index would give a negative y.
        const CPoint p(lefts[column] + 6, (row - dlg.GetList().GetTopIndex()) * height + height / 2);
        // SendMessage returns only after the message is handled, so a cell editor opened by the
        // click can be checked straight after this helper returns.
        dlg.GetList().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        dlg.GetList().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // IsWindowVisible also answers FALSE when a parent is hidden, so this only tells something
    // about a control while the dialog itself is shown.
    static bool Visible(Dlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    // The cast is unchecked: the id must belong to a combo box.
    static CComboBox* Combo(Dlg& dlg, int id) { return static_cast<CComboBox*>(dlg.GetDlgItem(id)); }
    static CString Text(Dlg& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    std::string UserFile() const
    {
        // A missing file yields an empty string, because the stream fails to open and the
        // iterators meet at once; the Cancel test relies on that. Binary mode keeps line ends as
        // they are on disk, which the exact comparison with TextOf needs.
        std::ifstream in(folder / "instemp.def", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string TextOf(const CInstrumentTemplateList& l)
    {
        // Writes through the list's own text writer, so what a list should look like on disk can
        // be compared with UserFile byte for byte.
        std::ostringstream out;
        l.WriteText(out);
        return out.str();
    }
    // The screen point at the middle of a row's swatch.
    static CPoint SwatchPoint(Dlg& dlg, int row)
    {
        // The height comes from the list and the horizontal position from the swatch window. They
        // are separate windows, so both rectangles are brought to screen coordinates before they
        // are combined.
        CRect item;
        dlg.GetList().GetItemRect(row, &item);
        dlg.GetList().ClientToScreen(&item);
        CRect swatches;
        dlg.GetSwatches().GetWindowRect(&swatches);
        return CPoint(swatches.CenterPoint().x, item.CenterPoint().y);
    }

    std::filesystem::path folder;
    // Starts without rows through the EmptyList tag; SetUp adds the three. Tests may alter it
    // before Run, as the custom name set test does.
    CInstrumentTemplateList list{CInstrumentTemplateList::EmptyList{}};
};

// Walks through the cells in one dialog run, so later steps build on earlier ones: the drum row
// keeps program 42 and the clarinet transposition 3 until the end.
TEST_F(InstrumentTemplatesTest, CellEditorsByColumnAndRowKind)
{
    Dlg dlg(&frame);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        EXPECT_EQ(3, dlg.GetList().GetCount());
        EXPECT_EQ(0, dlg.GetList().GetCurSel());
        EXPECT_EQ(CString("GM"), [&] { CString s; Combo(dlg, Dlg::kInstrumentSet)->GetLBText(Combo(dlg, Dlg::kInstrumentSet)->GetCurSel(), s); return s; }());
        EXPECT_EQ(1, Combo(dlg, Dlg::kDrumSet)->GetCurSel());
        EXPECT_EQ(128, Combo(dlg, Dlg::kProgramEditor)->GetCount());
        // The 49 entries run from 24 down to -24, so an entry's index is 24 minus the
        // transposition.
        EXPECT_EQ(49, Combo(dlg, Dlg::kTransposeEditor)->GetCount());
        // The percussion row's instrument cell opens the drum names; committing stores the position.
        ClickCell(dlg, 1, Dlg::kInstrumentColumn);
        EXPECT_EQ(Dlg::kInstrumentColumn, dlg.GetEditColumn());
        EXPECT_TRUE(Visible(dlg, Dlg::kDrumEditor));
        EXPECT_FALSE(Visible(dlg, Dlg::kProgramEditor));
        EXPECT_EQ(38, Combo(dlg, Dlg::kDrumEditor)->GetCurSel());
        // While a cell is being edited the list and Add are disabled, so the row under the editor
        // can neither change nor move before the edit ends.
        EXPECT_FALSE(dlg.GetList().IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(Dlg::kAdd)->IsWindowEnabled());
        Screenshot("drum-editor");
        Combo(dlg, Dlg::kDrumEditor)->SetCurSel(42);
        dlg.SendMessage(WM_COMMAND, IDOK);  // Enter commits the cell
        // An edit column of -1 means that no cell is open. This decides what the next IDOK does:
        // with a cell open it commits, without one it closes the dialog.
        EXPECT_EQ(-1, dlg.GetEditColumn());
        EXPECT_FALSE(Visible(dlg, Dlg::kDrumEditor));
        EXPECT_EQ(42, dlg.m_templates.GetAt(1)->program);
        EXPECT_EQ(1, dlg.GetList().GetCurSel());
        EXPECT_TRUE(dlg.GetList().IsWindowEnabled());
        // It has no transposition editor: the click only selects the row.
        ClickCell(dlg, 1, Dlg::kTransposeColumn);
        EXPECT_EQ(-1, dlg.GetEditColumn());
        EXPECT_FALSE(Visible(dlg, Dlg::kTransposeEditor));
        EXPECT_EQ(1, dlg.GetList().GetCurSel());
        // A melodic row: the transposition list at 24 - transposition, then the name (25 characters).
        ClickCell(dlg, 2, Dlg::kTransposeColumn);
        EXPECT_TRUE(Visible(dlg, Dlg::kTransposeEditor));
        // The clarinet's transposition is -2, and 24 - (-2) = 26.
        EXPECT_EQ(26, Combo(dlg, Dlg::kTransposeEditor)->GetCurSel());
        // The same rule backwards: index 21 stores 24 - 21 = 3.
        Combo(dlg, Dlg::kTransposeEditor)->SetCurSel(21);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(3, dlg.m_templates.GetAt(2)->transposition);
        ClickCell(dlg, 2, Dlg::kNameColumn);
        EXPECT_EQ(CString("Clarinet in Bb"), Text(dlg, Dlg::kTextEditor));
        EXPECT_EQ(25u, static_cast<CEdit*>(dlg.GetDlgItem(Dlg::kTextEditor))->GetLimitText());
        dlg.SetDlgItemText(Dlg::kTextEditor, "Clarinet");
        // Escape only ends the edit.
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
        EXPECT_FALSE(Visible(dlg, Dlg::kTextEditor));
        EXPECT_EQ(CString("Clarinet in Bb"), dlg.m_templates.GetName(2));
        ClickCell(dlg, 0, Dlg::kAbbreviationColumn);
        // Name and abbreviation share one edit control, so the limit has to be set anew each time
        // it opens: 25 for the name just before, 11 here.
        EXPECT_EQ(11u, static_cast<CEdit*>(dlg.GetDlgItem(Dlg::kTextEditor))->GetLimitText());
        dlg.SetDlgItemText(Dlg::kTextEditor, "Vl.");
        // Enter commits the abbreviation.
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(CString("Vl."), dlg.m_templates.GetAbbreviation(0));
        dialogtest::ExpectNothingClipped(dlg);
        // No cell is open any more, so this IDOK closes the dialog and lets Run return.
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    // Read after the window is gone: the committed edit lives in the dialog object, from which a
    // caller takes the list.
    EXPECT_EQ(42, dlg.m_templates.GetAt(1)->program);
}

TEST_F(InstrumentTemplatesTest, AddStartsWithPianoAndEditsTheNewName)
{
    Dlg dlg(&frame);
    // The dialog posts the Add command to itself, so the new row appears only once messages are
    // pumped, as the script does first.
    dlg.m_startWithAdd = true;
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        AfxPumpPending();  // the posted Add
        ASSERT_EQ(4, dlg.m_templates.GetCount());
        EXPECT_EQ(CString("Piano"), dlg.m_templates.GetName(3));
        EXPECT_EQ(CString("Pia"), dlg.m_templates.GetAbbreviation(3));
        // The list's item data carries the row's colour while the dialog is open; a new row starts
        // with 0, which is black.
        EXPECT_EQ(0u, dlg.GetList().GetItemData(3));
        EXPECT_EQ(Dlg::kNameColumn, dlg.GetEditColumn());
        EXPECT_TRUE(Visible(dlg, Dlg::kTextEditor));
        EXPECT_EQ(CString("Piano"), Text(dlg, Dlg::kTextEditor));
        Screenshot("added-row");
        dlg.SetDlgItemText(Dlg::kTextEditor, "Grand Piano");
        // The first IDOK commits the typed name and leaves row 3 selected; the second one below
        // closes the dialog.
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(3, dlg.GetList().GetCurSel());
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    CString picked;
    // The picked name is that of the selected row, in its edited form, and is available after OK.
    ASSERT_TRUE(dlg.GetPickedName(picked));
    EXPECT_EQ(CString("Grand Piano"), picked);
    EXPECT_EQ(0u, dlg.m_templates.GetAt(3)->color);
}

TEST_F(InstrumentTemplatesTest, SwatchDoubleClickChoosesTheColourAndOkWritesIt)
{
    // The answer has to be queued before the dialog runs, since the colour dialog takes it when it
    // is opened from inside the script.
    CCommonDialogAnswers::Instance().PushColor(RGB(10, 20, 30));
    Dlg dlg(&frame);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        // A click beside row 2 selects it; a double click opens the colour dialog.
        display.InjectClick(SwatchPoint(dlg, 2));
        AfxPumpPending();
        EXPECT_EQ(2, dlg.GetList().GetCurSel());
        // A second click on the same point completes the double click. Messages were pumped in
        // between, so the effect of the first click alone could be checked.
        display.InjectClick(SwatchPoint(dlg, 2));
        AfxPumpPending();
        // One entry shows that the colour dialog was opened once, by the double click and not by
        // the single one before it.
        EXPECT_EQ((std::vector<std::string>{"color"}), CCommonDialogAnswers::Instance().Asked());
        // The chosen colour waits in the list's item data; OK is what copies it into the
        // templates. That delay is what makes Cancel drop colours.
        EXPECT_EQ(RGB(10, 20, 30), dlg.GetList().GetItemData(2));
        EXPECT_EQ(RGB(128, 0, 0), dlg.m_templates.GetAt(2)->color);  // until OK
        Screenshot("swatches");
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(RGB(10, 20, 30), dlg.m_templates.GetAt(2)->color);
    EXPECT_EQ(kViolinColor, dlg.m_templates.GetAt(0)->color);
    CString picked;
    ASSERT_TRUE(dlg.GetPickedName(picked));
    EXPECT_EQ(CString("Clarinet in Bb"), picked);
}

TEST_F(InstrumentTemplatesTest, CancelDropsEditsAndColours)
{
    CCommonDialogAnswers::Instance().PushColor(RGB(1, 2, 3));
    // A second copy, standing for the list the caller owns; comparing it with the fixture's at the
    // end shows that the run altered neither.
    CInstrumentTemplateList owned = list;
    Dlg dlg(&frame);
    ASSERT_EQ(IDCANCEL, Run(dlg, [&] {
        dlg.OnSwatchDoubleClick(CPoint(5, 2));
        ClickCell(dlg, 0, Dlg::kNameColumn);
        dlg.SetDlgItemText(Dlg::kTextEditor, "Viola");
        // This commits the name into the dialog's own copy; only the IDCANCEL that follows closes
        // the dialog, since no cell is open by then.
        dlg.SendMessage(WM_COMMAND, IDOK);
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
    }));
    // The caller takes the list only after OK; the colours were never written into the dialog's.
    EXPECT_EQ(kViolinColor, dlg.m_templates.GetAt(0)->color);
    CString picked;
    // After Cancel there is no picked name, even though a row was selected and edited.
    EXPECT_FALSE(dlg.GetPickedName(picked));
    EXPECT_TRUE(owned == list);
    EXPECT_TRUE(UserFile().empty());
}

TEST_F(InstrumentTemplatesTest, ResetDefaultAndDefaultAndTheCheckWriteTheUserFile)
{
    // A separately loaded set of default templates, the reference for what Reset Default writes
    // and shows.
    CInstrumentTemplateList shipped{CInstrumentTemplateList::EmptyList{}};
    ASSERT_TRUE(shipped.LoadDefaultTemplates());
    {
        // Old content shows that the reset replaces the file. The stream is a temporary that
        // closes at the end of the statement, so the text is on disk before the dialog starts.
        std::ofstream(folder / "instemp.def") << "old";
    }
    Dlg dlg(&frame);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        dlg.GetList().SetCurSel(2);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kResetDefault, BN_CLICKED), 0);
        EXPECT_EQ(TextOf(shipped), UserFile());
        EXPECT_EQ(shipped.GetCount(), dlg.GetList().GetCount());
        // The rows are loaded anew, yet the selection set before the reset is kept.
        EXPECT_EQ(2, dlg.GetList().GetCurSel());
        EXPECT_EQ(shipped.GetAt(1)->color, dlg.GetList().GetItemData(1));
        // Default reads the user's file back; the check saves the list at OK.
        dlg.m_templates.SetName(0, "Mine");
        // The name was changed in memory only, so reading the file back brings the original name
        // again. The second change below stays, because nothing is reloaded between it and OK.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kDefault, BN_CLICKED), 0);
        EXPECT_EQ(shipped.GetName(0), dlg.m_templates.GetName(0));
        dlg.m_templates.SetName(0, "Mine");
        dlg.CheckDlgButton(Dlg::kSaveAsDefault, BST_CHECKED);
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    // Failed writes are reported in a message box, so an empty record means that they went
    // through.
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    // Loading into a fresh list proves that the name reached the file and not just the dialog's
    // memory.
    CInstrumentTemplateList saved{CInstrumentTemplateList::EmptyList{}};
    ASSERT_TRUE(saved.LoadUserTemplates());
    EXPECT_EQ(CString("Mine"), saved.GetName(0));
}

TEST_F(InstrumentTemplatesTest, AUserFileThatCannotBeWrittenIsReported)
{
    // The user folder is a plain file: nothing can be written below it.
    const std::filesystem::path blocked = folder / "blocked";
    std::ofstream(blocked) << "x";
    SetLibraryUserDataFolder(CString(blocked.string()));
    // Three ways to the same failed write. Default belongs here because, with no user file to
    // read, it tries to write one. The last case only ticks the check, so its write happens at the
    // IDOK that follows for every case.
    const struct {
        const char* name;
        std::function<void(Dlg&)> act;
    } cases[] = {
        {"reset default", [](Dlg& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kResetDefault, BN_CLICKED), 0); }},
        {"default without a user file", [](Dlg& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kDefault, BN_CLICKED), 0); }},
        {"check at OK", [](Dlg& d) { d.CheckDlgButton(Dlg::kSaveAsDefault, BST_CHECKED); }},
    };
    for (const auto& c : cases) {
        // The record is shared by all cases, so it is emptied for the count below to cover one run
        // alone.
        CMessageBoxService::Instance().ClearShown();
        Dlg dlg(&frame);
        // A failed write does not keep the dialog open: it still returns IDOK.
        EXPECT_EQ(IDOK, Run(dlg, [&] {
            c.act(dlg);
            dlg.SendMessage(WM_COMMAND, IDOK);
        })) << c.name;
        // Asserting the size guards the index [0] just below and also shows that the failure is
        // reported once, not repeated.
        ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size()) << c.name;
        const MessageBoxRecord& shown = CMessageBoxService::Instance().Shown()[0];
        EXPECT_EQ(CString("The instrument templates could not be saved as your default (") +
                      CInstrumentTemplateList::GetUserTemplatesPath() + "). The previous default is kept.",
                  shown.text)
            << c.name;
        EXPECT_EQ(CString("Instrument Templates"), shown.caption);
    }
}

TEST_F(InstrumentTemplatesTest, InstrumentSettingsRunsThePortManagersDialogAndRefillsThePrograms)
{
    CNoDevices devices;
    // The environment is set before the old port manager is deleted, so the next one created finds
    // no devices.
    SetMidiDeviceEnvironment(&devices);
    DeleteMidiPortManager();
    SetInstrumentSettingsRunner(&RenameCustomProgram);
    g_settingsRuns = 0;
    // The programs must be named from the custom set for the renamed program 0 to show up in the
    // combo box.
    list.SetInstrumentSet(NAMESET_CUSTOM);
    Dlg dlg(&frame);
    // A plain expectation, so that a failure here still reaches the clean-up of the global
    // settings at the end.
    EXPECT_EQ(IDOK, Run(dlg, [&] {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kInstrumentSettings, BN_CLICKED), 0);
        EXPECT_EQ(1, g_settingsRuns);
        CString first;
        Combo(dlg, Dlg::kProgramEditor)->GetLBText(0, first);
        EXPECT_EQ(CString("Harpsichord 2"), first);
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    SetInstrumentSettingsRunner(nullptr);
    // The manager goes before the environment is taken away, and both before the local devices
    // object goes out of scope, so neither keeps a pointer to it.
    DeleteMidiPortManager();
    SetMidiDeviceEnvironment(nullptr);
    ResetCustomNames();
}

TEST_F(InstrumentTemplatesTest, RowsAndSwatchesAsDrawn)
{
    Dlg dlg(&frame);
    ASSERT_EQ(IDOK, Run(dlg, [&] {
        int lefts[4] = {};
        dlg.GetColumnLefts(lefts);
        CRect client;
        dlg.GetList().GetClientRect(&client);
        // Calls DrawItem directly on a recording DC and returns the calls made. The row rectangle
        // is fixed at 16 to 32 whatever the row, so expected heights do not depend on where the
        // list would place it.
        const auto draw = [&](int row, UINT state) {
            CRecordingDC dc;
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = Dlg::kList;
            dis.itemID = static_cast<UINT>(row);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = state;
            dis.hwndItem = dlg.GetList().m_hWnd;
            dis.hDC = dc.GetSafeHdc();
            dis.rcItem = CRect(0, 16, client.right, 32);
            dlg.GetList().DrawItem(&dis);
            return dc.GetCalls();
        };
        // The drum row: red text, its drum name, no transposition, each text clipped to its column.
        std::vector<GdiCall> calls = draw(1, 0);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("FillSolidRect", calls[0].op);
        // The background comes first, with its colour as the fifth argument. The mask keeps the
        // three colour bytes, so the value compares cleanly as a LONG.
        EXPECT_EQ(static_cast<LONG>(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF), calls[0].args[4]);
        std::vector<GdiCall> texts;
        for (const GdiCall& c : calls)
            if (c.op == "ExtTextOut") texts.push_back(c);
        ASSERT_EQ(4u, texts.size());
        const CString expected[4] = {"Drums", "Dr", GetDrumName(38, 7), ""};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(expected[i], texts[i].text) << i;
            EXPECT_EQ(RGB(255, 0, 0), texts[i].state.textColor) << i;
            // A column's text ends 2 pixels before the next column starts; the last one has no
            // neighbour and reaches the client edge.
            const LONG right = i < 3 ? lefts[i + 1] - 2 : client.right;
            // The text starts 2 pixels right of the column and 2 below the row's top, 16 + 2 = 18;
            // the clip rectangle follows, with the row's full height.
            EXPECT_EQ((std::vector<LONG>{lefts[i] + 2, 18, ETO_CLIPPED, lefts[i] + 2, 16, right, 32}), texts[i].args) << i;
        }
        // A selected, focused melodic row: highlight colours, its transposition and the focus rectangle.
        calls = draw(2, ODS_SELECTED | ODS_FOCUS);
        EXPECT_EQ(static_cast<LONG>(GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF), calls[0].args[4]);
        texts.clear();
        for (const GdiCall& c : calls)
            if (c.op == "ExtTextOut") texts.push_back(c);
        ASSERT_EQ(4u, texts.size());
        EXPECT_EQ(CString("-2"), texts[3].text);
        EXPECT_EQ(GetInstrumentName(71, 0), texts[2].text);
        EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), texts[0].state.textColor);
        // The focus rectangle is drawn last, so that no background or text covers it.
        EXPECT_EQ("DrawFocusRect", calls.back().op);
        // The swatches: one box per row beside it, then the sunken edge.
        CRecordingDC dc;
        dlg.GetSwatches().Draw(dc);
        std::vector<std::string> boxes;
        for (const GdiCall& c : dc.GetCalls())
            boxes.push_back(c.ToString());
        CRect sw;
        dlg.GetSwatches().GetClientRect(&sw);
        // Becomes the list's client origin in the swatch window's coordinates, so boxes line up
        // with rows even when the two windows start at different heights.
        CPoint offset(0, 0);
        dlg.GetList().ClientToScreen(&offset);
        dlg.GetSwatches().ScreenToClient(&offset);
        std::vector<std::string> want;
        CString s;
        s.Format("FillSolidRect(0,0,%d,%d,%ld)", static_cast<int>(sw.right), static_cast<int>(sw.bottom), static_cast<long>(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF));
        want.push_back(s.GetString());
        const COLORREF colors[] = {kViolinColor, RGB(0, 128, 0), RGB(128, 0, 0)};
        for (int row = 0; row < 3; ++row) {
            // A box is 14 high in a row pitch of 16: row 1 runs from offset + 19 to offset + 33,
            // and the next starts 2 pixels lower. It leaves 4 pixels free on both sides.
            s.Format("FillSolidRect(4,%d,%d,%d,%ld)", static_cast<int>(offset.y) + row * 16 + 3, static_cast<int>(sw.right) - 4,
                     static_cast<int>(offset.y) + row * 16 + 17, static_cast<long>(colors[row]));
            want.push_back(s.GetString());
        }
        // One background, three boxes and two edge rectangles make six; the check protects the
        // iterator range and the two indices below.
        ASSERT_GE(boxes.size(), 6u);
        EXPECT_EQ(want, std::vector<std::string>(boxes.begin(), boxes.begin() + 4));
        // Finding the text at position 0 makes this a prefix check: the edge's origin is fixed,
        // its size and colours are left open.
        EXPECT_EQ(0u, boxes[4].find("Draw3dRect(0,0,"));
        EXPECT_EQ(0u, boxes[5].find("Draw3dRect(1,1,"));
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
}

}  // namespace
