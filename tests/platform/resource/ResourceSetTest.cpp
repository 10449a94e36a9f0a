/*
 * Checks the reader of .ui resource text: what it builds from good input, what it reports for bad
 * input, and how the results are looked up by id or name. Text reaches a set either from memory
 * through Parse or from disk through LoadFolder, and problems collect in the set's error list with
 * file name and line. Most tests use a set of their own. The test of the process-wide set is the
 * exception: it replaces what Instance() answers, and its steps depend on their order.
 */
#include "platform/resource/ResourceSet.h"
#include "res/ui/ResourceIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The style a control has before its own flags are applied. The second bit is WS_VISIBLE, which a
// control line can take away again with ~WS_VISIBLE.
constexpr DWORD kChildVisible = 0x40000000 | 0x10000000;

std::string SampleFolder() { return std::string(KANTOREL_SOURCE_DIR) + "/res/ui"; }

// Parse's own result is not looked at, so bad input comes back as a set too, and the caller judges
// it by Errors(). The name given here is the "t.ui" that the expected messages start with. Keep
// the returned set in a variable while using pointers found in it.
CResourceSet ParseOne(const std::string& content)
{
    CResourceSet set;
    set.Parse(content, "t.ui");
    return set;
}

// Joins the messages for the output of a failed check, where the count alone would not tell what
// the reader objected to.
std::string AllErrors(const CResourceSet& set)
{
    std::string s;
    for (const std::string& e : set.Errors()) s += e + "\n";
    return s;
}

// A folder of its own below the test output folder, emptied first.
std::string FreshFolder(const std::string& name)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "resource" / name;
    // Files left by an earlier run would otherwise be read by LoadFolder along with the new ones
    // and change the results.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
    // closed at the end of this statement and can be read right after the call.
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

TEST(ResourceSet, SampleDialogLoadsWithItsControls)
{
    CResourceSet set;
    ASSERT_TRUE(set.LoadFolder(SampleFolder()));
    ASSERT_TRUE(set.Errors().empty()) << AllErrors(set);
    const CDialogTemplate* d = set.FindDialog(9001);
    ASSERT_NE(d, nullptr);
    // Comparing pointers shows that id and name lead to the same object, not to two equal copies.
    EXPECT_EQ(set.FindDialog("IDD_SAMPLE"), d);
    EXPECT_EQ(d->caption, "Sample");
    EXPECT_EQ(d->style, 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u);
    EXPECT_EQ(d->fontFace, "MS Shell Dlg");
    EXPECT_EQ(d->fontPoints, 8);
    EXPECT_EQ(d->rect, CRect(0, 0, 186, 98));
    ASSERT_EQ(d->controls.size(), 10u);

    struct Expected { size_t index; ControlClass kind; int id; const char* text; DWORD style; };
    // A sample of the ten controls, picked by their position in the file. The id -1 appears twice,
    // on the label and the group box, so such controls can only be told apart by index and not
    // through FindControl.
    const Expected expected[] = {
        {0, ControlClass::Static, -1, "&Count (1 to 20):", kChildVisible},
        {1, ControlClass::Edit, 1001, "", kChildVisible | 0x80 | 0x2000 | 0x00800000 | 0x00010000},
        {2, ControlClass::Button, 1002, "&Loop", kChildVisible | 0x3 | 0x00010000},
        {4, ControlClass::ComboBox, 1003, "", kChildVisible | 0x3 | 0x00200000 | 0x00010000},
        {5, ControlClass::Button, -1, "Direction", kChildVisible | 0x7},
        {6, ControlClass::Button, 1004, "&Forward", kChildVisible | 0x9 | 0x00020000 | 0x00010000},
        {8, ControlClass::Button, 1, "OK", kChildVisible | 0x1 | 0x00020000 | 0x00010000},
    };
    for (const Expected& e : expected) {
        const CControlTemplate& c = d->controls[e.index];
        EXPECT_EQ(c.kind, e.kind) << e.index;
        EXPECT_EQ(c.id, e.id) << e.index;
        EXPECT_EQ(c.text, e.text) << e.index;
        EXPECT_EQ(c.style, e.style) << e.index;
    }
    const CControlTemplate* edit = d->FindControl(1001);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->rect, CRect(70, 7, 110, 19));
    EXPECT_EQ(edit->exStyle, 0x200u);
    EXPECT_EQ(edit->name, "IDC_SAMPLE_COUNT");
    // FindId covers the names of controls inside a dialog as well as those of whole resources.
    EXPECT_EQ(set.FindId("IDC_SAMPLE_COUNT"), 1001);
    EXPECT_EQ(set.FindId("IDOK"), 1);
    // The generated names agree with what the reader finds.
    EXPECT_EQ(set.FindDialog(IDD_SAMPLE), d);
    EXPECT_EQ(d->FindControl(IDC_SAMPLE_COUNT), edit);
    EXPECT_NE(set.FindMenu(IDR_SAMPLE), nullptr);
}

TEST(ResourceSet, SampleMenuAndAcceleratorsShareTheirId)
{
    CResourceSet set;
    ASSERT_TRUE(set.LoadFolder(SampleFolder()));
    const CMenuTemplate* menu = set.FindMenu("IDR_SAMPLE");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(set.FindMenu(9100), menu);
    ASSERT_EQ(menu->items.size(), 2u);
    const CMenuItemTemplate& file = menu->items[0];
    EXPECT_TRUE(file.IsPopup());
    EXPECT_EQ(file.text, "&File");
    // Separators and popups count as items of their own, so the separator at 3 and the popup at 4
    // take up places among the seven.
    ASSERT_EQ(file.items.size(), 7u);
    EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
    // The same number is the command of the first accelerator below, so choosing the menu item and
    // pressing Ctrl+N ask for the same thing.
    EXPECT_EQ(file.items[0].id, 57600u);
    EXPECT_EQ(file.items[2].flags, kMenuGrayed);
    EXPECT_TRUE(file.items[3].IsSeparator());
    ASSERT_TRUE(file.items[4].IsPopup());
    EXPECT_EQ(file.items[4].items.at(0).id, 57616u);

    const CAcceleratorTable* accel = set.FindAccelerators(9100);
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(set.FindAccelerators("IDR_SAMPLE"), accel);
    ASSERT_EQ(accel->entries.size(), 5u);
    EXPECT_EQ(accel->entries[0].flags, kAccelVirtKey | kAccelControl);
    // For letters and digits the virtual key code equals the character code of the capital letter
    // or digit, so a character literal can stand for it.
    EXPECT_EQ(accel->entries[0].key, 'N');
    EXPECT_EQ(accel->entries[0].command, 57600);
    EXPECT_EQ(accel->entries[3].flags, kAccelVirtKey | kAccelShift);
    EXPECT_EQ(accel->entries[3].key, 0x2E);
    EXPECT_EQ(set.FindDialog(9100), nullptr);  // ids are per kind
}

TEST(ResourceSet, SampleToolBarNamesItsButtonsAndImageStrip)
{
    CResourceSet set;
    ASSERT_TRUE(set.LoadFolder(SampleFolder()));
    const CToolBarTemplate* bar = set.FindToolBar(9200);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->imageSize, CSize(16, 15));
    // The 0 marks a separator; it cannot be mistaken for a command, because the reader refuses
    // "button 0".
    EXPECT_EQ(bar->buttons, (std::vector<UINT>{57600, 57601, 0, 57603}));
    // The strip is not named by the toolbar itself: it is the bitmap that carries the toolbar's
    // id, so the two ids must stay equal.
    const CImageResource* strip = set.FindImage(ImageKind::Bitmap, 9200);
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->path.empty());
    EXPECT_EQ(set.FindToolBar(9100), nullptr);
}

TEST(ResourceSet, AcceleratorKeys)
{
    struct Case { const char* spec; BYTE flags; WORD key; };
    // Unquoted keys are virtual keys and get kAccelVirtKey; quoted ones are characters and do not.
    // Modifiers may come in either order and in lower case. In the \\xE9 row the reader sees a
    // backslash escape, in the last row the two UTF-8 bytes C3 A9, and both must end as the single
    // byte 0xE9.
    const Case cases[] = {
        {"Ctrl+Shift+VK_F5", kAccelVirtKey | kAccelControl | kAccelShift, 0x74},
        {"alt+ctrl+7", kAccelVirtKey | kAccelAlt | kAccelControl, '7'},
        {"VK_RETURN", kAccelVirtKey, 0x0D},
        {"VK_OEM_PLUS", kAccelVirtKey, 0xBB},
        {"\"a\"", 0, 'a'},
        {"\" \"", 0, ' '},
        {"Alt+\"x\"", kAccelAlt, 'x'},
        {"\"\\xE9\"", 0, 0xE9},
        {"\"\xC3\xA9\"", 0, 0xE9},  // UTF-8 in the file, Windows-1252 in memory
    };
    for (const Case& c : cases) {
        // The key stands on a line of its own inside a block, so a spec the reader refuses leaves
        // the table out and the null check below prints the reason.
        const CResourceSet set = ParseOne(std::string("accelerators 5 IDR_A\n key ") + c.spec + " 100 ID_X\nend\n");
        const CAcceleratorTable* a = set.FindAccelerators(5);
        ASSERT_NE(a, nullptr) << c.spec << "\n" << AllErrors(set);
        ASSERT_EQ(a->entries.size(), 1u);
        EXPECT_EQ(a->entries[0].flags, c.flags) << c.spec;
        EXPECT_EQ(a->entries[0].key, c.key) << c.spec;
        EXPECT_EQ(a->entries[0].command, 100);
    }
}

TEST(ResourceSet, StyleExpressions)
{
    struct Case { const char* flags; DWORD style; DWORD exStyle; };
    // Flags are applied on top of kChildVisible, while the extended style starts from 0. For
    // "~WS_VISIBLE | WS_DISABLED", 0x50000000 loses 0x10000000 and gains 0x08000000, which gives
    // 0x48000000. Names and plain numbers mix: 0x10 | SS_NOTIFY adds 0x110, and WS_EX_STATICEDGE |
    // 4 gives 0x20004.
    const Case cases[] = {
        {"", kChildVisible, 0},
        {"WS_TABSTOP|WS_GROUP", kChildVisible | 0x30000, 0},
        {"~WS_VISIBLE | WS_DISABLED", 0x40000000 | 0x08000000, 0},
        {"0x10 | SS_NOTIFY", kChildVisible | 0x110, 0},
        {"SS_SUNKEN exstyle WS_EX_STATICEDGE | 4", kChildVisible | 0x1000, 0x20004},
        {"LBS_STANDARD", kChildVisible | 0x00A00003, 0},
    };
    for (const Case& c : cases) {
        const CResourceSet set =
            ParseOne(std::string("dialog 7 IDD_A 0 0 10 10\n control static -1 \"x\" 0 0 5 5 ") + c.flags + "\nend\n");
        const CDialogTemplate* d = set.FindDialog(7);
        ASSERT_NE(d, nullptr) << c.flags << "\n" << AllErrors(set);
        EXPECT_EQ(d->controls.at(0).style, c.style) << c.flags;
        EXPECT_EQ(d->controls.at(0).exStyle, c.exStyle) << c.flags;
    }
    // An unknown class keeps its name; a known one is matched without regard to case.
    const CResourceSet set = ParseOne("dialog 7 IDD_A 0 0 10 10\n"
                                      " control msctls_trackbar32 10 \"\" 0 0 5 5\n"
                                      " control \"ListBox\" 11 \"\" 0 0 5 5\n"
                                      "end\n");
    const CDialogTemplate* d = set.FindDialog("IDD_A");
    ASSERT_NE(d, nullptr) << AllErrors(set);
    EXPECT_EQ(d->controls[0].kind, ControlClass::Other);
    // With kind Other, className is the one thing that still tells which control was meant, so it
    // must survive as written; a known class is stored in lower case instead.
    EXPECT_EQ(d->controls[0].className, "msctls_trackbar32");
    EXPECT_EQ(d->controls[1].kind, ControlClass::ListBox);
    EXPECT_EQ(d->controls[1].className, "listbox");
}

// Each input has one fault; the reader names its line, leaves the faulty resource out and reads on.
TEST(ResourceSet, CorruptInputIsReportedByLine)
{
    const std::string dlg = "dialog 7 IDD_A 0 0 10 10\n";
    std::string deep = "menu 3 IDR_M\n";
    for (int i = 0; i < 9; ++i) deep += "popup \"p\"\n";
    for (int i = 0; i < 9; ++i) deep += "end\n";
    deep += "end\n";
    struct Case { std::string content; const char* error; };
    const Case cases[] = {
        {"window 1 IDD_X\n", "t.ui:1: expected dialog"},
        {"end\n", "t.ui:1: end without a block"},
        {"dialog 0 IDD_X 0 0 1 1\nend\n", "t.ui:1: expected an id"},
        {"dialog 65536 IDD_X 0 0 1 1\nend\n", "t.ui:1: expected an id"},
        {"dialog 7 9X 0 0 1 1\nend\n", "t.ui:1: expected a name"},
        {"dialog 7 IDD_A 0 0 -1 1\nend\n", "t.ui:1: expected a width"},
        {"dialog 7 IDD_A 0 0 1 1 2\nend\n", "t.ui:1: unexpected text"},
        {dlg + "caption \"open\n end\n", "t.ui:2: text without closing quote"},
        {dlg + "caption \"a\\q\"\nend\n", "t.ui:2: unknown escape"},
        {dlg + "caption \"a\\x4\"\nend\n", "t.ui:2: \\x needs two"},
        {dlg + "style WS_POPUP | WS_NOSUCH\nend\n", "t.ui:2: unknown style flag WS_NOSUCH"},
        {dlg + "style WS_POPUP WS_CAPTION\nend\n", "t.ui:2: expected | between"},
        {dlg + "style WS_POPUP |\nend\n", "t.ui:2: style flags end with |"},
        {dlg + "font 0 \"Arial\"\nend\n", "t.ui:2: expected a point size"},
        {dlg + "font 8 \"\"\nend\n", "t.ui:2: face name empty"},
        {dlg + "control edit 5 \"\" 0 0 1 1\ncontrol edit 5 \"\" 0 0 1 1\nend\n", "t.ui:3: control id 5 used twice"},
        {dlg + "control edit -2 \"\" 0 0 1 1\nend\n", "t.ui:2: expected a control id"},
        {dlg + "control edit 5 \"\" 0 0 1\nend\n", "t.ui:2: expected a height"},
        {dlg + "control edit 5 IDC_A \"\" 0 0 1 1 exstyle\nend\n", "t.ui:2: expected style flags after exstyle"},
        {dlg + "item 1 \"x\"\nend\n", "t.ui:2: expected caption"},
        {dlg + "control edit 5 \"\" 0 0 1 1\n", "t.ui:3: missing end of the block begun at line 1"},
        {dlg + "menu 3 IDR_M\n", "t.ui:2: missing end of the block begun at line 1"},
        {"menu 3 IDR_M\npopup \"&File\"\nitem 5 \"x\"\nend\n", "t.ui:5: missing end"},
        {"menu 3 IDR_M\nitem 5 \"x\" bold\nend\n", "t.ui:2: unknown menu flag bold"},
        {"menu 3 IDR_M\nitem x \"x\"\nend\n", "t.ui:2: expected a command id"},
        {"menu 3 IDR_M\nseparator 2\nend\n", "t.ui:2: unexpected text after separator"},
        {deep, "t.ui:10: popups nested deeper than 8"},
        {"accelerators 4 IDR_A\nkey Ctrl+\"a\" 5\nend\n", "t.ui:2: a character key takes Alt only"},
        {"accelerators 4 IDR_A\nkey Ctrl+VK_NOPE 5\nend\n", "t.ui:2: unknown key VK_NOPE"},
        {"accelerators 4 IDR_A\nkey Meta+A 5\nend\n", "t.ui:2: unknown modifier Meta"},
        {"accelerators 4 IDR_A\nkey \"ab\" 5\nend\n", "t.ui:2: expected one character"},
        {"accelerators 4 IDR_A\nkey Ctrl+A 70000\nend\n", "t.ui:2: expected a command id"},
        {"bitmap 4 IDB_A \"../x.png\"\n", "t.ui:1: the image must be a .png file below"},
        {"bitmap 4 IDB_A \"/tmp/x.png\"\n", "t.ui:1: the image must be a .png file below"},
        {"icon 4 IDI_A \"x.bmp\"\n", "t.ui:1: the image must be a .png file below"},
        {"cursor 4 IDC_A \"x.png\" 300 1\n", "t.ui:1: expected the hot spot's x"},
        {"toolbar 6 IDR_T 0 15\nend\n", "t.ui:1: expected the image width"},
        {"toolbar 6 IDR_T 16 300\nend\n", "t.ui:1: expected the image height"},
        {"toolbar 6 IDR_T 16 15 4\nend\n", "t.ui:1: unexpected text after the image size"},
        {"toolbar 6 IDR_T 16 15\nbutton 0\nend\n", "t.ui:2: expected a command id"},
        {"toolbar 6 IDR_T 16 15\nbutton 5 ID_X \"x\"\nend\n", "t.ui:2: unexpected text after the command"},
        {"toolbar 6 IDR_T 16 15\nitem 5\nend\n", "t.ui:2: expected button, separator or end"},
        {"toolbar 6 IDR_T 16 15\nbutton 5\n", "t.ui:3: missing end of the block begun at line 1"},
        {"toolbar 6 IDR_T 16 15\n" + [] {
             std::string many;
             for (int i = 0; i < 257; ++i) many += "separator\n";
             return many;
         }() + "end\n",
         "t.ui:258: more than 256 buttons"},
        {dlg + "caption \"" + std::string(5000, 'x') + "\"\nend\n", "t.ui:2: line longer than 4096"},
    };
    for (const Case& c : cases) {
        // The faulty resource comes first; a good one after it must still load.
        const CResourceSet set = ParseOne(c.content + "dialog 99 IDD_GOOD 0 0 5 5\nend\n");
        ASSERT_FALSE(set.Errors().empty()) << c.content;
        // rfind with position 0 can match only at the start, so this is a "starts with" check.
        // Only the first message is compared, since one fault may bring others after it.
        EXPECT_EQ(set.Errors()[0].rfind(c.error, 0), 0u) << set.Errors()[0] << "\nexpected: " << c.error;
        // The total over the five kinds must be 1, the good dialog alone: a faulty resource may
        // not stay behind half read, under whichever kind.
        EXPECT_EQ(set.DialogCount() + set.MenuCount() + set.AcceleratorCount() + set.ImageCount() + set.ToolBarCount(), 1u)
            << c.content;
        EXPECT_NE(set.FindDialog("IDD_GOOD"), nullptr) << c.content << AllErrors(set);
    }
}

TEST(ResourceSet, AFileOfGarbageStopsAfterAHundredErrors)
{
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += "x\n";
    const CResourceSet set = ParseOne(garbage + "dialog 7 IDD_A 0 0 1 1\nend\n");
    ASSERT_EQ(set.Errors().size(), CResourceSet::kMaxErrorsPerFile + 2);
    EXPECT_EQ(set.Errors().back(), "t.ui:101: too many errors; the rest of the file is not read");
    EXPECT_EQ(set.DialogCount(), 0u);
}

TEST(ResourceSet, NamesKeepOneIdAndIdsOneResource)
{
    // The same name and id on a menu, its accelerators and an icon is the usual case, and allowed.
    CResourceSet ok = ParseOne("menu 128 IDR_MAINFRAME\nitem 5 ID_GO \"&Go\"\nend\n"
                               "accelerators 128 IDR_MAINFRAME\nkey VK_F5 5 ID_GO\nend\n"
                               "icon 128 IDR_MAINFRAME \"main.png\"\n");
    // main.png does not exist, yet there is no error: text parsed from memory is not checked
    // against the disk, unlike a folder read with LoadFolder.
    EXPECT_TRUE(ok.Errors().empty()) << AllErrors(ok);
    EXPECT_NE(ok.FindImage(ImageKind::Icon, "IDR_MAINFRAME"), nullptr);
    // Images are kept apart by kind, so the icon with id 128 is not found as a bitmap.
    EXPECT_EQ(ok.FindImage(ImageKind::Bitmap, 128), nullptr);

    struct Case { const char* content; const char* error; };
    const Case cases[] = {
        {"dialog 7 IDD_A 0 0 1 1\ncontrol edit 5 IDC_X \"\" 0 0 1 1\nend\n"
         "dialog 8 IDD_B 0 0 1 1\ncontrol edit 6 IDC_X \"\" 0 0 1 1\nend\n",
         "t.ui:5: IDC_X already means 5 (t.ui:2)"},
        {"menu 3 IDR_M\nitem 5 ID_A \"a\"\nitem 6 ID_A \"b\"\nend\n", "t.ui:3: ID_A already means 5 (t.ui:2)"},
        {"dialog 7 IDD_A 0 0 1 1\nend\ndialog 7 IDD_B 0 0 1 1\nend\n", "t.ui:3: id 7 or name IDD_B already used"},
        {"dialog 7 IDD_A 0 0 1 1\nend\ndialog 8 IDD_A 0 0 1 1\nend\n", "t.ui:3: id 8 or name IDD_A already used"},
        {"bitmap 4 IDB_A \"a.png\"\nbitmap 4 IDB_B \"b.png\"\n", "t.ui:2: id or name already used"},
    };
    for (const Case& c : cases) {
        const CResourceSet set = ParseOne(c.content);
        // Exactly one error: turning a resource down must not set off further messages about the
        // lines inside it.
        ASSERT_EQ(set.Errors().size(), 1u) << AllErrors(set);
        EXPECT_EQ(set.Errors()[0].rfind(c.error, 0), 0u) << set.Errors()[0] << "\nexpected: " << c.error;
    }
    // The rejected dialog leaves none of its names behind.
    const CResourceSet set = ParseOne("dialog 7 IDD_A 0 0 1 1\nend\ndialog 7 IDD_B 0 0 1 1\ncontrol edit 5 IDC_Q \"\" 0 0 1 1\nend\n");
    // Names met while reading a dialog may count only once the dialog is accepted; otherwise IDC_Q
    // would stay bound to 5 and clash with a later, valid use of the name.
    EXPECT_FALSE(set.FindId("IDC_Q").has_value());
    EXPECT_FALSE(set.FindId("IDD_B").has_value());
}

TEST(ResourceSet, ImagesNameFilesBelowTheFolder)
{
    const std::string dir = FreshFolder("images");
    // The content is no PNG image on purpose: loading the set checks that the file is there but
    // does not decode it.
    WriteFile(dir + "/pics/tool.png", "not read here");
    // Bitmap and cursor can share id 200 because they are different kinds. The cursor's path holds
    // an escaped backslash in the file, and the reader turns it into a forward slash, as the check
    // of cur->file shows.
    WriteFile(dir + "/a.ui", "bitmap 200 IDB_TOOL \"pics/tool.png\"\n"
                             "cursor 200 IDC_HAND \"pics\\\\tool.png\" 4 9\n"
                             "icon 201 IDI_GONE \"gone.png\"\n");
    // This text would be an error in a .ui file, so the single error expected below also proves
    // that other files are passed over.
    WriteFile(dir + "/ignored.txt", "dialog x\n");
    CResourceSet set;
    // A folder that could be read counts as loaded even when a file in it has errors; only the
    // missing folder at the end gives false. Callers who care about the content must look at
    // Errors().
    ASSERT_TRUE(set.LoadFolder(dir));
    ASSERT_EQ(set.Errors().size(), 1u) << AllErrors(set);
    EXPECT_EQ(set.Errors()[0], "a.ui:3: image file gone.png not found");
    const CImageResource* bmp = set.FindImage(ImageKind::Bitmap, 200);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->path, dir + "/pics/tool.png");
    const CImageResource* cur = set.FindImage(ImageKind::Cursor, "IDC_HAND");
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->file, "pics/tool.png");
    EXPECT_EQ(cur->hotSpot, CPoint(4, 9));
    EXPECT_EQ(set.FindImage(ImageKind::Icon, 201), nullptr);
    EXPECT_FALSE(CResourceSet().LoadFolder(dir + "/none"));
}

TEST(ResourceSet, TheProcessSetReadsTheResourceFolderOrAGivenOne)
{
    // Must come before LoadInstanceFrom below: it shows what the process-wide set holds when no
    // folder was chosen.
    EXPECT_NE(CResourceSet::Instance().FindDialog("IDD_SAMPLE"), nullptr);
    const std::string dir = FreshFolder("instance");
    WriteFile(dir + "/x.ui", "dialog 3 IDD_OTHER 0 0 1 1\nend\n");
    EXPECT_FALSE(CResourceSet::InstanceReadFrom(dir));
    // A failed load must leave the current set in place, which the two checks after it confirm.
    EXPECT_FALSE(CResourceSet::LoadInstanceFrom(dir + "/none"));
    EXPECT_FALSE(CResourceSet::InstanceReadFrom(dir + "/none"));
    EXPECT_NE(CResourceSet::Instance().FindDialog("IDD_SAMPLE"), nullptr);
    // From here on the process-wide set holds this folder's content. Code that runs later in the
    // same process and wants the sample through Instance() has to load its folder again.
    ASSERT_TRUE(CResourceSet::LoadInstanceFrom(dir));
    EXPECT_TRUE(CResourceSet::InstanceReadFrom(dir));
    // The question is about the folder that was loaded, so a file inside it does not count.
    EXPECT_FALSE(CResourceSet::InstanceReadFrom(dir + "/x.ui"));
    EXPECT_NE(CResourceSet::Instance().FindDialog(3), nullptr);
    // Loading replaces the earlier content and does not add to it.
    EXPECT_EQ(CResourceSet::Instance().FindDialog("IDD_SAMPLE"), nullptr);
}

TEST(ResourceSet, CommentsBlankLinesAndLineEnds)
{
    // Packs several cases into one input: a UTF-8 byte order mark before the first comment, CRLF
    // line ends, a blank line, a comment after code, and a last line without a line end. Inside
    // quotes # is plain text and \" does not close the string, so the caption keeps both.
    const CResourceSet set = ParseOne("\xEF\xBB\xBF# header\r\n\r\n"
                                      "dialog 7 IDD_A 0 0 10 10   # trailing\r\n"
                                      "  caption \"a # b \\\"q\\\"\"\r\n"
                                      "end");
    ASSERT_TRUE(set.Errors().empty()) << AllErrors(set);
    ASSERT_NE(set.FindDialog(7), nullptr);
    EXPECT_EQ(set.FindDialog(7)->caption, "a # b \"q\"");
}
