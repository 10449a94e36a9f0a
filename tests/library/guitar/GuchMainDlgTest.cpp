// The guitar chord dialog driven by script on the headless display: the chord label controls,
// browsing the shipped library by slider and index, deleting, reordering with the "Ready" pop-up
// on the virtual clock, the library file commands, the scale setting and the library written when
// the dialog closes.
#include "library/guitar/GuchMainDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBoxDialog.h"
#include "res/ui/ResourceIds.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace guch_label;
using D = CGuchMainDlg;

// Entry count of the library under res. Indexes shown to the user are one-based while GetCurrent
// is zero-based, so the last entry reads 570 in the index field and 569 in GetCurrent. The tests
// also spell 570 and 569 out as literals, which have to change together with this constant.
constexpr int kShippedChords = 570;

// Each test builds a dialog as a local, hands it to Run with a script, and checks the record, the
// settings or the files afterwards. The script works the controls from inside the modal loop, so
// what it checks is the state of an open dialog.
class GuchMainDlgTest : public dialogtest::DialogFixture {
protected:
    GuchMainDlgTest() : DialogFixture({"GuchMainDlgTest", CRect(0, 0, 900, 700), true, "library-guitar"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Named after the running test, so that a user library written by one test is not picked
        // up by another.
        folder = std::filesystem::path(kantorel_test_paths::OutputDir()) /
                 (std::string("guch-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removed before it is created, because a run that was broken off leaves its files behind
        // and the dialog would load that library in place of the shipped one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Both folders are process-wide. With the user folder empty, a dialog opens on the 570
        // shipped chords; a test that wants other content writes the user library before it calls
        // Run.
        SetLibraryUserDataFolder(CString(folder.string()));
        SetProgramChordLibraryFolder(CString((std::filesystem::path(kantorel_test_paths::SourceDir()) / "res").string()));
        settings.CreateSchemaTree(false);
        // Known starting values for what the tests change: long tonality names on and the scale at
        // 100.
        settings.AddBool(PROP_CHORD_LONG_NAMES, false, true);
        settings.AddInt(PROP_CHORD_SCALE, false, 100);
        settings.AddInt(PROP_CHORD_APPEARANCE, false, 0);
        settings.AddString(PROP_CHORD_FONT, false, CString("Times New Roman"));
        settings.AddInt(PROP_CHORD_SIZE, false, 100);
        settings.AddDword(PROP_CHORD_COLOR, false, 0);
        // The last guitar chord is reached through a free function and so outlives a test; its
        // marker is cleared to start each test without one from before.
        ClearLastGuitarChordMarker();
    }
    void TearDown() override
    {
        // Both process-wide folders are put back before the directory goes, so that later tests do
        // not look for a library in a deleted place.
        SetProgramChordLibraryFolder(CString());
        ResetLibraryUserDataFolder();
        std::filesystem::remove_all(folder);
        DialogFixture::TearDown();
    }

    // A dialog on a chord of the document's settings; the script runs while it is up.
    INT_PTR Run(D& dlg, const CGuitarChunkData& chord, const std::function<void(D&)>& script)
    {
        // The record is in place before DoModal, since the dialog looks its chord up in the
        // library while opening.
        dlg.m_chord.SetPropertiesOwner(&settings);
        dlg.m_chord.SetChordRecord(chord);
        // Queued first because DoModal does not return until the dialog closes. For the same
        // reason each script ends by pressing OK or Cancel.
        WhenUp([&dlg, script] { script(dlg); });
        return dlg.DoModal();
    }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent by hand. Without it the record would keep its old value.
    static void Choose(D& dlg, int id, int index)
    {
        CWnd* combo = dlg.GetDlgItem(id);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    // Sets the whole text at once and then sends the one CBN_EDITCHANGE the dialog reacts to, as
    // if the last character had just been typed.
    static void TypeInCombo(D& dlg, int id, const char* text)
    {
        CWnd* combo = dlg.GetDlgItem(id);
        combo->SetWindowText(text);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    void Press(D& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    static CString Text(const D& dlg, int id)
    {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    static bool Enabled(const D& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // CB_GETLBTEXT takes no buffer size, so the entry has to fit 256 bytes with its terminator.
    // The buffer is zeroed, so an index past the end gives an empty string.
    static CString Item(const D& dlg, int id, int index)
    {
        char buffer[256] = {};
        dlg.GetDlgItem(id)->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
        return CString(buffer);
    }
    // TBM_SETPOS moves the thumb silently; the WM_VSCROLL after it is what makes the dialog
    // follow. The position is zero-based and travels in the high word, so it has to fit 16 bits.
    static void Slide(D& dlg, int position, UINT code = TB_BOTTOM)
    {
        CWnd* slider = dlg.GetDlgItem(D::kSlider);
        slider->SendMessage(TBM_SETPOS, TRUE, position);
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
    }
    // Empty when the dialog has not written a user library, which is how a test tells that nothing
    // was saved.
    std::string UserLibraryBytes() const { return Bytes(folder / "Kantorel.GCL"); }
    // Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened
    // gives an empty string, not an error.
    static std::string Bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A record with a label and no diagram. Root 1 is C and 2 is D, one more than the index in the
    // root list, which is why choosing index 1 gives D. A quality too long for its field is cut,
    // with the terminator kept.
    static CGuitarChunkData Label(BYTE root, const char* quality = "")
    {
        CGuitarChunkData chord;
        chord.root = root;
        std::snprintf(chord.quality, sizeof chord.quality, "%s", quality);
        return chord;
    }

    // Dialogs are given a pointer to this object, so it has to outlive them. As a fixture member
    // it does, since each dialog is a local of a test body.
    IPropertiesOwner settings;
    std::filesystem::path folder;
};

TEST_F(GuchMainDlgTest, LabelControlsMapToTheRecord)
{
    // An empty library: no lookup replaces the label typed.
    ASSERT_EQ(CGuchLibrary().Write(GetUserChordLibraryPath()), 0);
    D dlg;
    Run(dlg, Label(1), [&](D& d) {
        Choose(d, kRoot, 1);   // D
        // CheckDlgButton only draws the check mark; the BN_CLICKED sent next is what updates the
        // record.
        d.CheckDlgButton(kRootSharp, BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kRootSharp, BN_CLICKED), 0);
        // The letter sits in the low bits and the sharp is 0x40: D is 2, so D sharp is 2 + 0x40 =
        // 0x42.
        EXPECT_EQ(d.m_chord.GetChord().root, 0x42);
        // The sharp box is left checked on purpose: the dialog itself has to clear it, as a root
        // cannot carry both signs. The flat is 0x80, so the root becomes 2 + 0x80 = 0x82.
        d.CheckDlgButton(kRootFlat, BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kRootFlat, BN_CLICKED), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(kRootSharp), static_cast<UINT>(BST_UNCHECKED));
        EXPECT_EQ(d.m_chord.GetChord().root, 0x82);
        // The bass boxes count only with a bass letter.
        Choose(d, kBass, 0);
        d.CheckDlgButton(kBassFlat, BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kBassFlat, BN_CLICKED), 0);
        // Entry 0 of the bass list stands for no bass, so the flat box alone leaves the whole byte
        // at 0.
        EXPECT_EQ(d.m_chord.GetChord().bass, 0);
        // An unfinished tonality is completed in the record: "ma" is stored as "maj".
        TypeInCombo(d, kTonality, "ma");
        EXPECT_STREQ(d.m_chord.GetChord().quality, "maj");
        // The record keeps nine characters of an augmentation. The twelve typed here lose their
        // last three, "3)x".
        TypeInCombo(d, kAugmentation, "(add9)(b13)x");
        EXPECT_STREQ(d.m_chord.GetChord().extension2, "(add9)(b1");
        Press(d, IDCANCEL);
    });
    // The hand-typed augmentation is offered by the list at the next opening, and selected.
    D again;
    // Cancel leaves the edited record in m_chord, so the second dialog can open on what the first
    // one was left with.
    Run(again, dlg.m_chord.GetChord(), [&](D& d) {
        const int count = static_cast<int>(d.GetDlgItem(kAugmentation)->SendMessage(CB_GETCOUNT));
        // The typed text comes last, after 19 other entries. It appears in its cut form, because
        // the list gets it from the record and not from what was typed.
        EXPECT_EQ(count, 20);
        EXPECT_TRUE(Item(d, kAugmentation, count - 1) == "(add9)(b1");
        EXPECT_EQ(static_cast<int>(d.GetDlgItem(kAugmentation)->SendMessage(CB_GETCURSEL)), count - 1);
        Press(d, IDCANCEL);
    });
}

TEST_F(GuchMainDlgTest, LongTonalityFormRespellsTheListAndSetsTheDocumentSetting)
{
    D dlg;
    Run(dlg, Label(1, "maj"), [&](D& d) {
        EXPECT_TRUE(Text(d, kTonality) == "maj");
        // The five tonalities keep their order in both spellings, so index 1 is "maj" in the long
        // form and "M" in the short one.
        Choose(d, kTonality, 1);
        d.CheckDlgButton(kLongForm, BST_UNCHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kLongForm, BN_CLICKED), 0);
        // The setting is written on the click, while the dialog is still open.
        EXPECT_FALSE(settings.GetBool(PROP_CHORD_LONG_NAMES));
        const char* const shortForms[5] = {"", "M", "m", "dim", "aug"};
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(Item(d, kTonality, i) == shortForms[i]) << i;
        // Respelling the list must not lose the selection; the index stays valid because the order
        // is the same.
        EXPECT_EQ(static_cast<int>(d.GetDlgItem(kTonality)->SendMessage(CB_GETCURSEL)), 1);
        EXPECT_STREQ(d.m_chord.GetChord().quality, "maj");   // stored in the long form
        // The preview follows the spelling on show, C with "M", although the record still says
        // "maj".
        EXPECT_TRUE(Text(d, kPreview) == "CM");
        Press(d, IDCANCEL);
    });
}

TEST_F(GuchMainDlgTest, OpeningBrowsingAndTheIndexField)
{
    // A diagram the library lacks: no entry, the template text, nothing to change or delete.
    CGuitarChunkData odd = Label(1);
    // These three fields give the record a diagram that matches no shipped entry, so the lookup
    // fails even though the label C is a common one.
    odd.diagramSize = 0x65;
    odd.firstFret = 1;
    odd.strings[0] = 0x0014;
    D dlg;
    Run(dlg, odd, [&](D& d) {
        // -1 means that the chord on show is not a library entry. Change and Delete work on the
        // current entry and are therefore disabled.
        EXPECT_EQ(d.GetCurrent(), -1);
        EXPECT_EQ(d.GetPreview().GetChord(), nullptr);
        EXPECT_FALSE(Enabled(d, D::kChange));
        EXPECT_FALSE(Enabled(d, D::kDelete));
        EXPECT_TRUE(Text(d, D::kIndexLabel) == "&Index (1..570)");
        EXPECT_EQ(d.GetLibrary().GetSize(), kShippedChords);
        Screenshot("guitar-chord-dialog");
        // A label with several diagrams shows its first; the slider walks the whole library.
        Choose(d, kRoot, 1);
        const CGuchLibrary::tagLabelCount count = d.GetLibrary().CountLabel(d.GetCurrent());
        ASSERT_GE(d.GetCurrent(), 0);
        CString expected;
        // The field shows the place among the entries with the same label, then their number; the
        // lookup stops at the first, hence "1/".
        expected.Format("1/%d", count.count);
        EXPECT_TRUE(Text(d, D::kCount) == expected);
        EXPECT_NE(d.GetPreview().GetChord(), nullptr);
        // Position 300 is the 301st entry. Moving there also replaces the record being edited,
        // label and diagram alike.
        Slide(d, 300);
        EXPECT_EQ(d.GetCurrent(), 300);
        EXPECT_TRUE(Text(d, D::kIndex) == "301");
        EXPECT_TRUE(d.m_chord.GetChord() == d.GetLibrary().GetAt(300));
        // Typed numbers are one-based and clamped to 1..570: "0" becomes 1, which is entry 0, and
        // "999" becomes 570, which is entry 569.
        const struct {
            const char* typed;
            const char* shown;
            int current;
        } rows[] = {{"0", "1", 0}, {"999", "570", 569}, {"12", "12", 11}};
        for (const auto& row : rows) {
            // No notification is sent by hand here: setting the text of an edit control already
            // raises its change message, unlike the combo box calls above.
            d.GetDlgItem(D::kIndex)->SetWindowText(row.typed);
            EXPECT_TRUE(Text(d, D::kIndex) == row.shown) << row.typed;
            EXPECT_EQ(d.GetCurrent(), row.current) << row.typed;
            // The slider has to follow the field, or the next scroll would start from a stale
            // position.
            EXPECT_EQ(static_cast<int>(d.GetDlgItem(D::kSlider)->SendMessage(TBM_GETPOS)), row.current) << row.typed;
        }
        Press(d, IDCANCEL);
    });
    // Nothing changed in the library: no user file.
    EXPECT_TRUE(UserLibraryBytes().empty());
}

TEST_F(GuchMainDlgTest, DeletingTheLastDiagramOfALabelKeepsTheLabel)
{
    CGuchLibrary library;
    CGuitarChunkData a = Label(1);
    a.ResetDiagram();
    a.strings[1] = 0x0013;
    // The only entry with the label D minor, so deleting it leaves no other diagram to move on to.
    CGuitarChunkData b = Label(2, "min");
    b.ResetDiagram();
    b.strings[2] = 0x0012;
    library.Append(a);
    library.Append(b);
    // Written before the dialog opens, so that it loads these two entries and not the shipped
    // library. Write returns 0 on success.
    ASSERT_EQ(library.Write(GetUserChordLibraryPath()), 0);
    D dlg;
    Run(dlg, b, [&](D& d) {
        EXPECT_EQ(d.GetCurrent(), 1);
        Press(d, D::kDelete);
        // The dialog does not jump to the remaining chord a. It keeps the label of the deleted
        // entry with the diagram emptied, and Delete is disabled until an entry is current again.
        EXPECT_EQ(d.GetCurrent(), -1);
        EXPECT_EQ(d.m_chord.GetChord().root, 2);
        EXPECT_STREQ(d.m_chord.GetChord().quality, "min");
        EXPECT_EQ(d.m_chord.GetChord().diagramSize, 0);
        EXPECT_FALSE(Enabled(d, D::kDelete));
        Press(d, IDOK);
    });
    // The modified library is written when the dialog closes.
    CGuchLibrary written;
    // Read returns the number of entries it loaded, unlike Write: two were written, one was
    // deleted, so 1.
    EXPECT_EQ(written.Read(GetUserChordLibraryPath()), 1);
    EXPECT_TRUE(written.GetAt(0) == a);
    // Closing with OK also makes the record the last guitar chord.
    EXPECT_TRUE(LastGuitarChord().GetChord() == dlg.m_chord.GetChord());
}

TEST_F(GuchMainDlgTest, ScaleChangeStaysAfterCancelAndMarksTheDocument)
{
    D dlg;
    Run(dlg, Label(1), [&](D& d) {
        EXPECT_TRUE(Text(d, D::kScale) == "100");
        d.GetDlgItem(D::kScale)->SetWindowText("250");
        // The setting follows each change of the text at once, without waiting for OK.
        EXPECT_EQ(settings.GetInt(PROP_CHORD_SCALE), 250);
        EXPECT_EQ(d.m_chord.GetDialogScale(), 100);   // the element's own scale stays within 1..100
        // The document's scale has its upper limit at 500, so 900 is stored as 500.
        d.GetDlgItem(D::kScale)->SetWindowText("900");
        EXPECT_EQ(settings.GetInt(PROP_CHORD_SCALE), 500);
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(settings.GetInt(PROP_CHORD_SCALE), 500);
    // Still readable after the dialog has closed, so a caller can learn of the new scale even when
    // Cancel was pressed.
    EXPECT_TRUE(dlg.IsScaleChanged());
}

TEST_F(GuchMainDlgTest, LibraryButtonsAndFieldsShowTheirToolTips)
{
    D dlg;
    Run(dlg, Label(1), [&](D& d) {
        Choose(d, kRoot, 1);   // D: a current entry, every button enabled
        // Change and Delete are disabled without a current entry, so the chord has to be found
        // before their tips are asked for.
        ASSERT_GE(d.GetCurrent(), 0);
        const struct {
            int control;
            const char* tip;
        } rows[] = {
            {D::kAdd, "Adds new chords (one or more) to the end of the library."},
            {D::kChange, "Changes graphical symbol of current chord."},
            {D::kDelete, "Deletes current chord from the library."},
            {D::kReorder, "Reorders chords in the library."},
            {D::kFile, "Advanced Library Management."},
            {D::kIndex, "Index of current chord in the library."},
            {D::kScale, "Scale of symbol. This affects all chord symbols in the score."},
            // Controls without a tip of their own.
            {IDOK, ""},
            {D::kDisplay, ""},
        };
        for (const auto& r : rows)
            EXPECT_STREQ(dialogtest::ToolTipShownOver(display, clock, d.GetDlgItem(r.control)).GetString(), r.tip) << r.control;
        // The loop ends over a control without a tip, so the tip of Add is brought up again for
        // the picture.
        dialogtest::ToolTipShownOver(display, clock, d.GetDlgItem(D::kAdd));
        Screenshot("guitar-chord-dialog-tool-tip");
        Press(d, IDCANCEL);
    });
}

TEST_F(GuchMainDlgTest, ReorderShowsReadyForHalfASecond)
{
    D dlg;
    bool popupSeen = false;
    Run(dlg, Label(1), [&](D& d) {
        // Queued from inside the running script, so that it is taken by the next window to come
        // up, which is the pop-up.
        WhenUp([&] {
            popupSeen = true;
            // Time stands still unless the test moves it. 499 + 1 makes the 500 of the pop-up,
            // with pending messages handled just before the last step.
            clock.Advance(499);
            AfxPumpPending();
            clock.Advance(1);
        });
        // Sent, not clicked: a click would take the script before the pop-up is up.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kReorder, BN_CLICKED), 0);
        // SendMessage returns only when the command has been handled, so the pop-up has come and
        // gone by this line.
        EXPECT_TRUE(popupSeen);
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(popupSeen);
    // The sorted library was written.
    CGuchLibrary written;
    // The sorted library is saved although the dialog was cancelled, and sorting neither adds nor
    // drops an entry.
    EXPECT_EQ(written.Read(GetUserChordLibraryPath()), kShippedChords);
}

TEST_F(GuchMainDlgTest, FileCommandsClearAndReset)
{
    D dlg;
    Run(dlg, Label(3), [&](D& d) {
        // The advanced dialog is modal inside the handler of the File button, so its script has to
        // be queued before the command is sent.
        WhenUp([&] {
            CWnd* advanced = CWnd::GetActiveWindow();
            ASSERT_NE(advanced, nullptr);
            Screenshot("guitar-chord-library-management");
            // Button 1027 empties the library at once.
            Click(advanced->GetDlgItem(1027));
        });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kFile, BN_CLICKED), 0);
        EXPECT_TRUE(d.GetLibrary().IsEmpty());
        EXPECT_EQ(d.GetCurrent(), -1);
        // Emptying also resets the label: the dialog was opened on root 3 and now shows root 1.
        EXPECT_EQ(d.m_chord.GetChord().root, 1);
        EXPECT_FALSE(Enabled(d, D::kSlider));
        WhenUp([&] {
            CWnd* advanced = CWnd::GetActiveWindow();
            ASSERT_NE(advanced, nullptr);
            // Button 1026 brings the shipped library back and makes its first entry current.
            Click(advanced->GetDlgItem(1026));
        });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kFile, BN_CLICKED), 0);
        EXPECT_EQ(d.GetLibrary().GetSize(), kShippedChords);
        EXPECT_EQ(d.GetCurrent(), 0);
        EXPECT_TRUE(d.m_chord.GetChord() == d.GetLibrary().GetAt(0));
        Screenshot("guitar-chord-dialog-after-reset");
        Press(d, IDOK);
    });
}

// The advanced dialog's export and import through the drawn file dialog: the file exported from the
// shipped library is chords.dat byte for byte, it imports back whole after a clear and is written
// again unchanged as the user's library; a damaged file shows 161 and loads the built-in table.
TEST_F(GuchMainDlgTest, ExportAndImportGoThroughTheFileDialog)
{
    AfxInstallCommonDialogs();
    AfxRemoveMessageBoxDialog();   // boxes are answered at once and recorded
    // The list of shown boxes is shared by the whole process; emptied here, it lets the counts
    // below speak for this test alone.
    CMessageBoxService::Instance().ClearShown();
    const std::string shipped = Bytes(std::filesystem::path(kantorel_test_paths::SourceDir()) / "res" / "chords.dat");
    const std::filesystem::path exported = folder / "mine.GCL";
    const std::filesystem::path damaged = folder / "damaged.GCL";
    // The length is given because the data holds zero bytes, at which a plain C string would end:
    // four letters, one byte 3 and seven zeros make 12.
    std::ofstream(damaged, std::ios::binary) << std::string("gliB\3\0\0\0\0\0\0\0", 12);

    // Opens the advanced dialog; its button `command` opens the file dialog, which takes `path`.
    auto fileCommand = [&](D& d, int command, const std::filesystem::path& path) {
        // Three windows are nested here, and each script is queued just before the call that opens
        // its window. Those calls return only when their window has closed, so the locals captured
        // by reference are still alive when the scripts run.
        WhenUp([&, command] {
            CWnd* advanced = CWnd::GetActiveWindow();
            ASSERT_NE(advanced, nullptr);
            WhenUp([&] {
                CWnd* files = CWnd::GetActiveWindow();
                ASSERT_NE(files, nullptr);
                // Makes sure the file dialog is really on top; otherwise the name and the Return
                // key would go to the advanced dialog.
                ASSERT_NE(files, advanced);
                files->SetDlgItemText(IDC_CD_NAME, path.string().c_str());
                dialogtest::PressKey(display, VK_RETURN);
            });
            // Sent, not clicked: a click would take the script before the file dialog is up.
            advanced->SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kFile, BN_CLICKED), 0);
    };
    D dlg;
    Run(dlg, Label(3), [&](D& d) {
        ASSERT_EQ(d.GetLibrary().GetSize(), kShippedChords);
        // Button 1024 exports and 1025 imports.
        fileCommand(d, 1024, exported);
        ASSERT_TRUE(std::filesystem::exists(exported));
        EXPECT_TRUE(Bytes(exported) == shipped);

        // Clear, then import what was exported.
        WhenUp([&] { Click(CWnd::GetActiveWindow()->GetDlgItem(1027)); });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kFile, BN_CLICKED), 0);
        ASSERT_TRUE(d.GetLibrary().IsEmpty());
        fileCommand(d, 1025, exported);
        EXPECT_EQ(d.GetLibrary().GetSize(), kShippedChords);
        EXPECT_EQ(d.GetCurrent(), 0);
        EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
        Press(d, IDOK);
    });
    // The imported library was modified by the clear and the import: written back unchanged.
    EXPECT_TRUE(UserLibraryBytes() == shipped);

    D again;
    Run(again, Label(3), [&](D& d) {
        // Cleared first, so that 570 entries after the failed import can only come from the
        // built-in table and not from the library loaded before.
        WhenUp([&] { Click(CWnd::GetActiveWindow()->GetDlgItem(1027)); });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(D::kFile, BN_CLICKED), 0);
        ASSERT_TRUE(d.GetLibrary().IsEmpty());
        fileCommand(d, 1025, damaged);
        // The first dialog showed no box, so the only one recorded is the one for the damaged
        // file.
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_NE(CMessageBoxService::Instance().Shown()[0].text.Find("not guitar chord library"), -1);
        EXPECT_EQ(d.GetLibrary().GetSize(), kShippedChords);
        EXPECT_EQ(d.GetCurrent(), 0);
        EXPECT_TRUE(d.m_chord.GetChord() == d.GetLibrary().GetAt(0));
        Press(d, IDCANCEL);
    });
    AfxRemoveCommonDialogs();
}

}  // namespace
