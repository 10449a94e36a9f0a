/*
 * Checks the store of typed settings that the application and each document own. An owner holds a
 * schema tree and a hidden tree, filled by Add calls; getters and setters find items by id and
 * kind, and items keep a value, an edit copy for dialogs and a default. Values travel two ways: to
 * registry entries named after the id, and to a tagged byte record in a document stream, whose
 * layout depends on the file version. The tests follow a value along each way, with missing,
 * mismatched and damaged input as well. Tests that need a profile use a fixture whose
 * RestartProgram separates writing from rereading.
 */
#include "app/settings/PropertyStore.h"

#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "score/stream/QsnStream.h"
#include "TestConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Puts a reader over hand-written bytes. The version must match the layout of those bytes, since
// it decides how wide numbers are and how fonts and strings are read.
CQsnReadStream ReaderOver(const std::vector<BYTE>& bytes, WORD version)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetData(bytes);
    r.SetVersion(version);
    return r;
}

LOGFONT MakeFont(const char* face, LONG height)
{
    // Zeroing the whole struct first also supplies the terminator of the face name, because
    // strncpy copies at most LF_FACESIZE - 1 characters and may add none.
    LOGFONT f{};
    f.lfHeight = height;
    f.lfWeight = FW_BOLD;
    f.lfItalic = 1;
    f.lfCharSet = ANSI_CHARSET;
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

// One item of every kind in the schema tree, a few in the hidden tree.
class StoreTest : public ConfigFolderTest {
protected:
    // The order of calls matters: items go into the tree created last, so those added after
    // CreateHiddenTree are hidden ones. With registryBacked, setters also write to the registry;
    // with fromRegistry, an item starts from its stored value and uses the given one only when
    // nothing is stored. The two flags are independent, which lets a document start from the
    // application's settings without changing them.
    void Build(IPropertiesOwner& o, bool registryBacked, bool fromRegistry)
    {
        o.CreateSchemaTree(registryBacked);
        o.AddPage(1);
        o.AddGroup(2, CRect(0, 0, 100, 50));
        o.AddBool(10, fromRegistry, true);
        o.AddInt(11, fromRegistry, 7);
        o.AddDword(12, fromRegistry, 0x00FF8000);
        o.AddDouble(13, fromRegistry, 4.3);
        o.AddString(14, fromRegistry, "Times New Roman");
        o.AddFilePath(15, fromRegistry, "a\\b.txt");
        o.AddFont(16, fromRegistry, MakeFont("Arial", -12));
        o.AddCommand(17, 33221);
        o.CreateHiddenTree(registryBacked);
        o.AddBool(20, fromRegistry, false);
        o.AddInt(21, fromRegistry, 2);
        o.AddString(22, fromRegistry, "");
        o.AddDword(23, fromRegistry, 3);
    }
};

// Two kinds of failure give different values. Without a tree the getters return false, 0, 0.0 and
// empty text; with a tree but no item of the right kind they return false, -1, -1.0 and "error".
// GetDword returns 0 in both cases, so its failure cannot be told from a stored 0.
TEST_F(StoreTest, GettersGiveTheFailureValues)
{
    IPropertiesOwner none;
    IPropertiesOwner o;
    Build(o, false, false);
    struct Case {
        const char* name;
        const IPropertiesOwner& owner;
        int id;
        bool b;
        int i;
        double d;
        const char* s;
        DWORD dw;
    };
    // Columns: GetBool, GetInt, GetDouble, GetString, GetDword of the same id.
    const Case cases[] = {
        {"absent tree", none, 10, false, 0, 0.0, "", 0},
        {"missing id", o, 99, false, -1, -1.0, "error", 0},
        {"bool item", o, 10, true, -1, -1.0, "error", 0},
        {"int item", o, 11, false, 7, -1.0, "error", 0},
        {"dword item", o, 12, false, -1, -1.0, "error", 0x00FF8000},
        {"double item", o, 13, false, -1, 4.3, "error", 0},
        {"string item", o, 14, false, -1, -1.0, "Times New Roman", 0},
        {"file path item", o, 15, false, -1, -1.0, "error", 0},
        {"command item", o, 17, false, -1, -1.0, "error", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.owner.GetBool(c.id), c.b);
        EXPECT_EQ(c.owner.GetInt(c.id), c.i);
        EXPECT_DOUBLE_EQ(c.owner.GetDouble(c.id), c.d);
        EXPECT_EQ(c.owner.GetString(c.id), c.s);
        EXPECT_EQ(c.owner.GetDword(c.id), c.dw);
    }
    // The hidden getters look only at the hidden tree.
    EXPECT_EQ(o.GetHiddenInt(11), -1);
    EXPECT_EQ(o.GetHiddenInt(21), 2);
    EXPECT_EQ(o.GetHiddenString(21), "error");
    // Here the empty text is the item's real value; the same result from the owner without trees
    // below is the failure value.
    EXPECT_EQ(o.GetHiddenString(22), "");
    EXPECT_EQ(o.GetHiddenDword(21), 0u);
    EXPECT_EQ(o.GetHiddenDword(23), 3u);
    EXPECT_FALSE(o.GetHiddenBool(10));
    EXPECT_EQ(none.GetHiddenInt(21), 0);
    EXPECT_EQ(none.GetHiddenString(22), "");
    EXPECT_EQ(o.GetInt(21), -1);
}

TEST_F(StoreTest, SettersNeedTheRightKindAndWriteOnlyRegistryBackedTrees)
{
    IPropertiesOwner app;
    Build(app, true, true);
    app.SetInt(12, 5);  // a dword item: ignored
    EXPECT_EQ(app.GetDword(12), 0x00FF8000u);
    app.SetDword(11, 5);  // an int item: ignored
    EXPECT_EQ(app.GetInt(11), 7);
    app.SetInt(99, 5);  // missing: ignored
    std::vector<std::string> names;
    // The key does not exist yet, which shows that neither building the trees nor the three
    // ignored setters wrote anything.
    EXPECT_FALSE(RegListValues(HKEY_CURRENT_USER, GetProfileKeyPath().str() + "\\Settings", names));

    app.SetInt(11, -3);
    app.SetBool(10, false);
    app.SetDword(12, 0x123456);
    app.SetHiddenString(22, "C:\\docs\\");
    app.SetHiddenInt(21, 9);
    // Entries are named by the id in hexadecimal: 11 is "b", 10 is "a", 12 is "c", 22 is "16" and
    // 21 is "15". The profile returns an unsigned number, so the cast brings -3 back.
    EXPECT_EQ(static_cast<int>(GetProfileInt("Settings", "b", 0)), -3);
    // The fallback of 5 differs from the expected 0, so a missing entry could not pass for a
    // stored false.
    EXPECT_EQ(GetProfileInt("Settings", "a", 5), 0u);
    EXPECT_EQ(GetProfileInt("Settings", "c", 0), 0x123456u);
    EXPECT_EQ(GetProfileString("Settings", "16", ""), "C:\\docs\\");
    EXPECT_EQ(GetProfileInt("Settings", "15", 0), 9u);

    // Setters change the value only.
    CPropertyItem_int* item = static_cast<CPropertyItem_int*>(app.GetSchemaTree()->FindItem(11));
    EXPECT_EQ(item->m_default, 7);

    // A document's trees are not registry-backed: nothing leaves the document.
    IPropertiesOwner doc;
    Build(doc, false, true);
    EXPECT_EQ(doc.GetInt(11), -3);  // but it starts from the application's value
    doc.SetInt(11, 42);
    EXPECT_EQ(doc.GetInt(11), 42);
    RestartProgram();
    EXPECT_EQ(static_cast<int>(GetProfileInt("Settings", "b", 0)), -3);
}

TEST_F(StoreTest, RegistryFormatOfEveryKind)
{
    IPropertiesOwner app;
    Build(app, true, true);
    auto* d = static_cast<CPropertyItem_double*>(app.GetSchemaTree()->FindItem(13));
    struct Case {
        double value;
        DWORD stored;
        double readBack;
    };
    // Doubles are stored as whole hundredths, cut towards zero. So 4.257 becomes 425 and reads
    // back as 4.25, and -0.999 becomes -99, which is 0xFFFFFF9D as an unsigned value.
    const Case cases[] = {{2.5, 250, 2.5}, {4.257, 425, 4.25}, {-1.5, static_cast<DWORD>(-150), -1.5}, {-0.999, 0xFFFFFF9Du, -0.99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        d->m_value = c.value;
        d->SaveToRegistry();
        EXPECT_EQ(GetProfileInt("Settings", "d", 0), c.stored);
        d->LoadFromRegistry(false);
        EXPECT_DOUBLE_EQ(d->m_value, c.readBack);
    }
    // Font: 60 bytes, fields little-endian.
    auto* f = static_cast<CPropertyItem_font*>(app.GetSchemaTree()->FindItem(16));
    f->SaveToRegistry();
    std::vector<BYTE> blob;
    ASSERT_TRUE(GetProfileBinary("Settings", "10", blob));
    ASSERT_EQ(blob.size(), 60u);
    // The height fills bytes 0 to 3, and -12 is 0xFFFFFFF4, so the lowest byte F4 comes first. The
    // weight starts at byte 16, where 700 is 0x02BC, and the face name at byte 28.
    EXPECT_EQ(blob[0], 0xF4);  // -12
    EXPECT_EQ(blob[3], 0xFF);
    EXPECT_EQ(blob[16], 0xBC);  // 700
    EXPECT_EQ(blob[20], 1);     // italic
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob[28])), "Arial");
    // A short blob is not a font: the default stays.
    const BYTE shortBlob[10] = {};
    WriteProfileBinary("Settings", "10", shortBlob, sizeof shortBlob);
    // Overwrites the value first, so that finding "Arial" afterwards proves the load put the
    // default back and did not merely leave the old value.
    f->m_value = MakeFont("X", 1);
    f->LoadFromRegistry(false);
    EXPECT_STREQ(f->m_value.lfFaceName, "Arial");
}

TEST_F(StoreTest, ValuesSurviveARestart)
{
    {
        IPropertiesOwner app;
        Build(app, true, true);
        EXPECT_EQ(app.GetInt(11), 7);  // first start: defaults
        app.SetInt(11, 12);
        app.SetHiddenDword(23, 0xABCDEF01);
    }
    // The first owner is gone by now, so the second one can only get 12 and 0xABCDEF01 from the
    // registry.
    RestartProgram();
    IPropertiesOwner app;
    Build(app, true, true);
    EXPECT_EQ(app.GetInt(11), 12);
    EXPECT_EQ(app.GetHiddenDword(23), 0xABCDEF01u);
    EXPECT_TRUE(app.GetBool(10));
}

// Walks one item through its value, edit copy and default. The owner's RestoreAllDefaults and
// ReloadAllFromRegistry change the value at once, while the tree's RestoreDefaults changes the
// edit copy alone and needs a commit to take effect. For id 11 the value goes 55, 1, 7, 55 and
// finally 7.
TEST_F(StoreTest, TheThreeCopies)
{
    WriteProfileInt("Settings", "b", 55);  // the application's preference for id 11
    IPropertiesOwner doc;
    Build(doc, false, true);
    doc.SetInt(11, 1);
    doc.RestoreAllDefaults();
    EXPECT_EQ(doc.GetInt(11), 7);
    doc.ReloadAllFromRegistry();
    EXPECT_EQ(doc.GetInt(11), 55);
    EXPECT_DOUBLE_EQ(doc.GetDouble(13), 4.3);  // nothing stored: the default

    // Dialog cycle on one item: open (revert), change the edit copy, cancel, then apply.
    auto* item = static_cast<CPropertyItem_int*>(doc.GetSchemaTree()->FindItem(11));
    // False copies the value into the edit copy, which discards pending edits; true copies the
    // edit copy into the value.
    doc.GetSchemaTree()->CommitOrRevertAll(false);
    EXPECT_EQ(item->m_edit, 55);
    item->m_edit = 3;
    EXPECT_EQ(doc.GetInt(11), 55);
    doc.GetSchemaTree()->RestoreDefaults();
    EXPECT_EQ(item->m_edit, 7);
    EXPECT_EQ(doc.GetInt(11), 55);
    doc.GetSchemaTree()->CommitOrRevertAll(true);
    EXPECT_EQ(doc.GetInt(11), 7);
}

TEST_F(StoreTest, BuilderKeepsTheFirstItemOfAnIdAndNumbersControls)
{
    IPropertiesOwner o;
    o.AddLabel(0, CRect(), PROPID_MAIN);  // no tree, no item: nothing happens
    o.CreateSchemaTree(false);
    o.AddLabel(0, CRect(), PROPID_MAIN);  // no item yet: nothing happens
    o.AddPage(100);
    o.AddGroup(101, CRect(0, 0, 500, 70));
    o.AddInt(40, false, 1);
    // Controls attach to the item added last, and the PROPID argument selects the control's
    // number. For item 40 the main control gets 40, the display one 40 + 0x4000 = 16424, a button
    // without a role 0xFFFF and such a label 0.
    o.AddComboBox({"a", "b"}, CRect(1, 2, 3, 4), PROPID_MAIN, false);
    o.AddLabel(0, CRect(), PROPID_DISPLAY);
    o.AddButton(0, CRect(), PROPID_NONE);
    o.AddLabel(0, CRect(), PROPID_NONE);
    o.AddInt(41, false, 0);
    // The last argument is added to the item's id for a main radio button, so item 41 gives 41 + 1
    // = 42. The display one gets 0xFFFF instead.
    o.AddRadioButton(0, CRect(), PROPID_MAIN, 1);
    o.AddRadioButton(0, CRect(), PROPID_DISPLAY, 2);
    o.AddPage(102);
    o.AddGroup(103, CRect());
    // The id already belongs to the first page, so this item does not enter the new group, which
    // stays empty. The check box added next must not land on the first item 40 either: its control
    // count remains four.
    o.AddInt(40, false, 99);  // taken: never found
    o.AddCheckBox(0, CRect(), PROPID_MAIN);

    const CPropertyTree* tree = o.GetSchemaTree();
    EXPECT_EQ(o.GetInt(40), 1);
    const CPropertyItem* item = tree->FindItem(40);
    ASSERT_EQ(item->m_controls.size(), 4u);
    EXPECT_EQ(item->m_mainControlKind, PROPCTRL_COMBO);
    EXPECT_EQ(item->m_controls[0]->m_controlId, 40);
    EXPECT_EQ(item->m_controls[1]->m_controlId, 40 + 0x4000);
    EXPECT_EQ(item->m_controls[2]->m_controlId, 0xFFFF);
    EXPECT_EQ(item->m_controls[3]->m_controlId, 0);
    const CPropertyItem* radio = tree->FindItem(41);
    EXPECT_EQ(radio->m_controls[0]->m_controlId, 42);
    EXPECT_EQ(radio->m_controls[1]->m_controlId, 0xFFFF);
    ASSERT_EQ(tree->m_pages.size(), 2u);
    EXPECT_EQ(tree->m_pages.at(1)->m_labelId, 102u);
    // Group numbers run across pages.
    EXPECT_EQ(tree->m_pages.at(1)->m_groups.begin()->first, 1);
    EXPECT_TRUE(tree->m_pages.at(1)->m_groups.begin()->second->m_items.empty());
    EXPECT_EQ(tree->m_pages.at(0)->m_groups.at(0)->m_items.size(), 2u);
    EXPECT_EQ(item->m_group, tree->m_pages.at(0)->m_groups.at(0).get());
}

TEST_F(StoreTest, DocumentRecordRoundTripsWithItsBytes)
{
    IPropertiesOwner doc;
    Build(doc, false, false);
    doc.SetBool(10, false);
    doc.SetInt(11, -123456);
    doc.SetDword(12, 0xFEDCBA98);
    static_cast<CPropertyItem_double*>(doc.GetSchemaTree()->FindItem(13))->m_value = -2.5;
    // The byte E9 is one character in memory. The record stores text as UTF-8, so this also covers
    // the conversion in both directions.
    static_cast<CPropertyItem_string*>(doc.GetSchemaTree()->FindItem(14))->m_value = "Caf\xe9";
    doc.SetHiddenInt(21, 300);
    CQsnWriteStream w;
    doc.WriteToStream(w);

    // Built with the untouched defaults, so each changed value found here must have come from the
    // record.
    IPropertiesOwner back;
    Build(back, false, false);
    CQsnReadStream r(w, nullptr);
    ASSERT_TRUE(back.ReadFromStream(r));
    // The reader has to stop exactly after the end marker of the hidden part; bytes left over
    // would mean that some entry was read too short.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(back.GetBool(10));
    EXPECT_EQ(back.GetInt(11), -123456);
    EXPECT_EQ(back.GetDword(12), 0xFEDCBA98u);
    EXPECT_DOUBLE_EQ(back.GetDouble(13), -2.5);
    EXPECT_EQ(back.GetString(14), "Caf\xe9");
    LOGFONT f{};
    ASSERT_TRUE(back.GetFont(16, f));
    EXPECT_STREQ(f.lfFaceName, "Arial");
    EXPECT_EQ(f.lfHeight, -12);
    EXPECT_EQ(f.lfWeight, FW_BOLD);
    EXPECT_EQ(back.GetHiddenInt(21), 300);

    // A double of 2.5: 'd' and 00 00 00 FA.
    IPropertiesOwner one;
    one.CreateSchemaTree(false);
    one.AddDouble(0x2010, false, 2.5);
    one.AddCommand(0x2011, 1);
    one.AddString(0x2012, false, "\xe9");
    CQsnWriteStream w2;
    one.WriteToStream(w2);
    // An entry is a four-byte id with the high byte first, a kind letter and the body. The string
    // body is a code byte, a two-byte length counted in encoded bytes and the text, so one
    // character takes length 2 here.
    const std::vector<BYTE> expected = {0, 0, 0x20, 0x10, 'd', 0, 0, 0, 0xFA,  // the double
                                        0, 0, 0x20, 0x11,                      // a command: its id alone
                                        0, 0, 0x20, 0x12, 's', 3, 0, 2, 0xC3, 0xA9,  // UTF-8 text
                                        0, 0, 0, 0};                                 // end; no hidden tree
    EXPECT_EQ(w2.GetBytes(), expected);
}

TEST_F(StoreTest, OldFileVersionsReadNarrowNumbersAndRawFonts)
{
    IPropertiesOwner doc;
    Build(doc, false, false);
    // Version 527: ints and doubles one byte each; fonts field by field; strings without a code byte.
    std::vector<BYTE> v527 = {0, 0, 0, 11, 'i', 200, 0, 0, 0, 13, 'd', 250, 0, 0, 0, 12, '2', 0, 0, 1, 0, 0, 0, 0, 0};
    // Inserting four bytes before the end keeps the zero id that closes the schema part last.
    v527.insert(v527.end() - 4, {0, 0, 0, 14, 's', 0, 3, 'a', 'b', 'c'});
    v527.insert(v527.end() - 4, {0, 0, 0, 21, 'i', 9});  // hidden id 21 in the schema part: skipped as one byte
    v527.insert(v527.end(), {0, 0, 0, 21, 'i', 8, 0, 0, 0, 0});
    CQsnReadStream r = ReaderOver(v527, 527);
    ASSERT_TRUE(doc.ReadFromStream(r));
    EXPECT_EQ(doc.GetInt(11), 200);
    EXPECT_DOUBLE_EQ(doc.GetDouble(13), 2.5);
    EXPECT_EQ(doc.GetDword(12), 256u);
    EXPECT_EQ(doc.GetString(14), "abc");
    EXPECT_EQ(doc.GetHiddenInt(21), 8);

    // Version 525: a font is a 2-byte length and a raw block; only its first 60 bytes count.
    BYTE raw[70] = {};
    LOGFONT big = MakeFont("Courier New", 20);
    BYTE rec[60];
    LogFontToBytes(big, rec);
    std::memcpy(raw, rec, 60);
    // The ten filler bytes must be consumed as well: a reader that stopped after 60 would take
    // them for ids and miss the int that follows.
    std::memset(raw + 60, 0x7A, 10);
    std::vector<BYTE> v525 = {0, 0, 0, 16, 'f', 0, 70};
    v525.insert(v525.end(), raw, raw + 70);
    v525.insert(v525.end(), {0, 0, 0, 11, 'i', 5, 0, 0, 0, 0, 0, 0, 0, 0});
    // The same document is read again and keeps whatever a record does not mention, so each record
    // carries numbers that differ from the ones before.
    r = ReaderOver(v525, 525);
    ASSERT_TRUE(doc.ReadFromStream(r));
    LOGFONT f{};
    ASSERT_TRUE(doc.GetFont(16, f));
    EXPECT_STREQ(f.lfFaceName, "Courier New");
    EXPECT_EQ(f.lfHeight, 20);
    EXPECT_EQ(doc.GetInt(11), 5);

    // Version 526: the font is field by field already, while ints are still one byte.
    std::vector<BYTE> v526 = {0, 0, 0, 16, 'f', 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x90,
                              0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 'L', 'u', 'c', 'a', 0, 0, 0, 11, 'i', 6, 0, 0, 0, 0, 0, 0, 0, 0};
    r = ReaderOver(v526, 526);
    ASSERT_TRUE(doc.ReadFromStream(r));
    ASSERT_TRUE(doc.GetFont(16, f));
    EXPECT_STREQ(f.lfFaceName, "Luca");
    EXPECT_EQ(f.lfHeight, 9);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfUnderline, 1);
    EXPECT_EQ(doc.GetInt(11), 6);

    // Version 528 onwards: four bytes, and a stored negative double reads back negative.
    std::vector<BYTE> v528 = {0, 0, 0, 13, 'd', 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0, 11, 'i', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    r = ReaderOver(v528, 528);
    ASSERT_TRUE(doc.ReadFromStream(r));
    EXPECT_DOUBLE_EQ(doc.GetDouble(13), -1.5);
    EXPECT_EQ(doc.GetInt(11), 256);
}

TEST_F(StoreTest, UnknownAndMismatchedEntriesDoNotDerailTheFollowingIds)
{
    // A newer program wrote ids this build does not know, of every known kind.
    IPropertiesOwner newer;
    newer.CreateSchemaTree(false);
    newer.AddBool(1, false, true);
    newer.AddInt(2, false, 1);
    newer.AddDword(3, false, 2);
    newer.AddDouble(4, false, 3.5);
    newer.AddString(5, false, "x");
    newer.AddFilePath(6, false, "y");
    newer.AddFont(7, false, MakeFont("Z", 3));
    newer.AddInt(11, false, 77);
    // The reader finds the id but a different kind letter, so it must skip the string by the
    // letter in the record, not by its own kind, and leave the dword at 9.
    newer.AddString(12, false, "kind changed");  // a dword here
    newer.AddInt(13, false, 66);
    newer.CreateHiddenTree(false);
    newer.AddInt(21, false, 55);
    CQsnWriteStream w;
    newer.WriteToStream(w);

    IPropertiesOwner doc;
    doc.CreateSchemaTree(false);
    doc.AddInt(11, false, 0);
    doc.AddDword(12, false, 9);
    doc.AddInt(13, false, 0);
    doc.CreateHiddenTree(false);
    doc.AddInt(21, false, 0);
    CQsnReadStream r(w, nullptr);
    ASSERT_TRUE(doc.ReadFromStream(r));
    EXPECT_EQ(doc.GetInt(11), 77);
    EXPECT_EQ(doc.GetDword(12), 9u);
    EXPECT_EQ(doc.GetInt(13), 66);
    EXPECT_EQ(doc.GetHiddenInt(21), 55);

    // An id that is a command here but carried a value in the writing build: its entry is skipped.
    IPropertiesOwner commands;
    commands.CreateSchemaTree(false);
    commands.AddCommand(2, 1);
    commands.AddInt(11, false, 0);
    commands.AddCommand(12, 1);
    commands.AddInt(13, false, 0);
    commands.CreateHiddenTree(false);
    commands.AddInt(21, false, 0);
    // After a command's id the reader has to look at the next byte. In these records it is either
    // a kind letter, whose body must be skipped, or the zero that starts the next id, which must
    // stay unread.
    CQsnReadStream rc(w, nullptr);
    ASSERT_TRUE(commands.ReadFromStream(rc));
    EXPECT_TRUE(rc.AtEnd());
    EXPECT_EQ(commands.GetInt(11), 77);
    EXPECT_EQ(commands.GetInt(13), 66);
    EXPECT_EQ(commands.GetHiddenInt(21), 55);
    const std::vector<BYTE> boolUnderCommand = {0, 0, 0, 2, 'b', 0, 0, 0, 0, 11, 'i', 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    CQsnReadStream rb = ReaderOver(boolUnderCommand, 585);
    ASSERT_TRUE(commands.ReadFromStream(rb));
    EXPECT_EQ(commands.GetInt(11), 7);
    // A command entry written by this build (its id alone) reads back between value entries.
    CQsnWriteStream wc;
    commands.SetInt(11, 5);
    commands.WriteToStream(wc);
    // Cleared so that the 5 expected below can only come from the record.
    commands.SetInt(11, 0);
    CQsnReadStream rc2(wc, nullptr);
    ASSERT_TRUE(commands.ReadFromStream(rc2));
    EXPECT_TRUE(rc2.AtEnd());
    EXPECT_EQ(commands.GetInt(11), 5);
    EXPECT_EQ(commands.GetInt(13), 66);

    // An unknown id followed by an unknown letter consumes nothing: the next 4 bytes are the next id.
    const std::vector<BYTE> odd = {0, 0, 0, 99, 0, 0, 0, 11, 'i', 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    CQsnReadStream r2 = ReaderOver(odd, 585);
    ASSERT_TRUE(doc.ReadFromStream(r2));
    EXPECT_EQ(doc.GetInt(11), 4);
}

// A record that ends before its closing marker must make the read return false and leave the
// stream in the overrun state, wherever the cut falls. Each case gets a fresh target, so no values
// carry over from the one before.
TEST_F(StoreTest, DamagedRecordsEndSafely)
{
    IPropertiesOwner doc;
    Build(doc, false, false);
    CQsnWriteStream w;
    doc.WriteToStream(w);
    const std::vector<BYTE> good = w.GetBytes();
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // In the garbage case each id is followed by an unknown letter that consumes nothing, so 37
    // bytes give nine ids and one byte too few for a tenth. Dropping nine bytes from the good
    // record removes the final marker and the letter and body of hidden dword 23, leaving its bare
    // id.
    std::vector<Case> cases = {
        {"empty", {}},
        {"id cut short", {0, 0}},
        {"letter missing", {0, 0, 0, 11}},
        {"body cut short", {0, 0, 0, 11, 'i', 0, 0}},
        {"string longer than the data", {0, 0, 0, 14, 's', 3, 0xFF, 0xFF, 'a'}},
        {"no end marker", {0, 0, 0, 11, 'i', 0, 0, 0, 1}},
        {"garbage ids", std::vector<BYTE>(37, 0x41)},
        {"truncated record", std::vector<BYTE>(good.begin(), good.end() - 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPropertiesOwner target;
        Build(target, false, false);
        CQsnReadStream r = ReaderOver(c.bytes, 585);
        EXPECT_FALSE(target.ReadFromStream(r));
        EXPECT_TRUE(r.IsOverrun());
    }
}

TEST(PropertyNamesTest, RegistryNamesAreLowerCaseHexWithoutLeadingZeros)
{
    const std::pair<int, const char*> cases[] = {{1552, "610"}, {8336, "2090"}, {48, "30"}, {1562, "61a"}, {0x2000, "2000"}, {1, "1"}};
    for (const auto& [id, name] : cases) EXPECT_EQ(PropertyRegistryName(id), name);
}

// Both ends clamp to the 32-bit limits, and a value that is not a number, made here by 0.0 / 0.0,
// gives 0. Ordinary fractions are cut towards zero on either side.
TEST(PropertyNamesTest, HundredthsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(DoubleToHundredths(1e12), 2147483647);
    EXPECT_EQ(DoubleToHundredths(-1e12), -2147483647 - 1);
    EXPECT_EQ(DoubleToHundredths(0.0 / 0.0 * 0), 0);
    EXPECT_EQ(DoubleToHundredths(4.257), 425);
    EXPECT_EQ(DoubleToHundredths(-4.257), -425);
}

TEST(PropertyNamesTest, StoredHundredthsReadBackAreStoredAgainUnchanged)
{
    // 647.68 * 100 is 64767.999... in binary arithmetic; truncating it lost a hundredth per save.
    for (const LONG stored : {64768, 1, 29, 57, 115, 100001, -64768, -29, 2147483647, -2147483647 - 1})
        EXPECT_EQ(DoubleToHundredths(HundredthsToDouble(stored)), stored) << stored;
    // 0.999 * 100 is 99.9, so plain rounding would give 100. The correction for binary error must
    // be small enough to leave such fractions alone.
    EXPECT_EQ(DoubleToHundredths(0.999), 99);  // a real fraction still truncates
}

// With no application set, the App getters answer like an owner without trees. Once one is set, a
// wrong kind gives -1 again, as for dword 12.
TEST_F(StoreTest, ApplicationPointerMayBeNull)
{
    SetApplicationProperties(nullptr);
    EXPECT_EQ(AppGetInt(11), 0);
    EXPECT_EQ(AppGetString(14), "");
    IPropertiesOwner app;
    Build(app, false, false);
    SetApplicationProperties(&app);
    EXPECT_EQ(AppGetInt(11), 7);
    EXPECT_EQ(AppGetInt(12), -1);
    EXPECT_EQ(AppGetHiddenInt(21), 2);
    // The pointer refers to a local object, so it has to be cleared before that object goes out of
    // scope.
    SetApplicationProperties(nullptr);
}

}  // namespace

namespace {
int g_dialogRuns = 0;
// Stands in for the dialog. It leaves the tree as it is and returns 1, which ShowPropertiesDialog
// passes on to its caller.
int RunChangingInt(CPropertyTree& tree, CWnd*, bool, int)
{
    ++g_dialogRuns;
    // What the dialog saw: the values in the edit copies.
    EXPECT_EQ(7, static_cast<CPropertyItem_int*>(tree.FindItem(11, 'i'))->m_edit);
    return 1;
}
}  // namespace

TEST_F(StoreTest, ADialogStartsFromTheValuesAndNoDialogCancels)
{
    IPropertiesOwner o;
    Build(o, false, false);
    CPropertyTree& tree = *o.GetSchemaTree();
    // Plants a stale edit that differs from the value 7. Opening the dialog must discard it even
    // when no runner is set and the result is 2.
    static_cast<CPropertyItem_int*>(tree.FindItem(11, 'i'))->m_edit = 99;
    SetPropertiesDialogRunner(nullptr);
    EXPECT_EQ(2, o.ShowPropertiesDialog(nullptr, false, 0));
    EXPECT_FALSE(tree.HasEditChanges()) << "the edit copies were reset to the values";
    SetPropertiesDialogRunner(&RunChangingInt);
    EXPECT_EQ(1, o.ShowPropertiesDialog(nullptr, true, 50049));
    EXPECT_EQ(1, g_dialogRuns);
    // The runner outlives the test, so it is removed here to keep later tests from calling it.
    SetPropertiesDialogRunner(nullptr);
    IPropertiesOwner empty;
    EXPECT_EQ(2, empty.ShowPropertiesDialog(nullptr, false, 0));
}

TEST_F(StoreTest, EditChangesAreSeenForEveryKind)
{
    IPropertiesOwner o;
    Build(o, false, false);
    CPropertyTree& tree = *o.GetSchemaTree();
    // The functions capture nothing, so they convert to plain function pointers. The dword shares
    // its class with the int and the path shares its class with the string, hence the same casts.
    const struct {
        const char* name;
        void (*change)(CPropertyTree&);
    } cases[] = {
        {"bool", [](CPropertyTree& t) { static_cast<CPropertyItem_bool*>(t.FindItem(10))->m_edit = 0; }},
        {"int", [](CPropertyTree& t) { static_cast<CPropertyItem_int*>(t.FindItem(11))->m_edit = 8; }},
        {"dword", [](CPropertyTree& t) { static_cast<CPropertyItem_int*>(t.FindItem(12))->m_edit = 1; }},
        {"double", [](CPropertyTree& t) { static_cast<CPropertyItem_double*>(t.FindItem(13))->m_edit = 4.31; }},
        {"string", [](CPropertyTree& t) { static_cast<CPropertyItem_string*>(t.FindItem(14))->m_edit = "Arial"; }},
        {"path", [](CPropertyTree& t) { static_cast<CPropertyItem_string*>(t.FindItem(15))->m_edit = "c.txt"; }},
        {"font", [](CPropertyTree& t) { static_cast<CPropertyItem_font*>(t.FindItem(16))->m_edit.lfWeight = 400; }},
    };
    for (const auto& c : cases) {
        // Each round starts with equal copies, sees one edit make them differ and commits it,
        // which makes them equal again. A kind left out of the comparison would fail in its own
        // round.
        tree.CommitOrRevertAll(false);
        EXPECT_FALSE(tree.HasEditChanges()) << c.name;
        c.change(tree);
        EXPECT_TRUE(tree.HasEditChanges()) << c.name;
        tree.CommitOrRevertAll(true);
        EXPECT_FALSE(tree.HasEditChanges()) << c.name;
    }
    // A bool's edit copy counts any non-zero value as true.
    static_cast<CPropertyItem_bool*>(tree.FindItem(10))->m_edit = 1;
    tree.CommitOrRevertAll(true);
    // The committed value is true and 5 also counts as true, so comparing the raw numbers 1 and 5
    // would report a change that does not exist.
    static_cast<CPropertyItem_bool*>(tree.FindItem(10))->m_edit = 5;
    EXPECT_FALSE(tree.HasEditChanges());
}

