/*
 * Checks that the catalogue registers exactly the expected settings for the application and for a
 * document, and that values travel correctly between them. The row functions hold the expected id,
 * kind and default of each item, and CheckTree compares them with a tree built from the fixed
 * environment in Env(). ChangeAll and HoldsChangedValue form a pair: one moves items off their
 * defaults, the other recognises the result after a restart, a new document or a stream round
 * trip. The remaining tests cover commits from the edit copy, dialog layout and drum key codes.
 */
#include "app/settings/Catalogue.h"

#include "app/settings/PropertyIds.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "score/stream/QsnStream.h"
#include "TestConfig.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// One expected item. kind is compared with GetType(), so it must be the same character, and it
// also decides which member counts: text for 's', def for the other kinds, neither for 'c', where
// only presence and kind are checked. A double holds every 32-bit DWORD exactly, so colours lose
// nothing in def.
struct Expected {
    int id;
    char kind;
    double def;            // numbers (bool 0/1, colours as numbers)
    const char* text = nullptr;  // strings
};

// RGB puts red in the lowest byte, so C(204, 0, 0) is 204 and C(0, 0, 204) is 204 * 65536 =
// 13369344. Keep this in mind when comparing with rows that give a colour as a plain number.
constexpr DWORD C(int r, int g, int b) { return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)); }

// The application's "Program Preferences" items, transcribed from the catalogue's tables.
std::vector<Expected> AppSchemaRows()
{
    std::vector<Expected> rows = {
        {64, 'b', 1}, {68, 'b', 1}, {65, 'b', 0}, {66, 'b', 0}, {67, 'b', 1}, {769, 'i', 0}, {770, 'b', 1}, {50, 'i', 0}, {51, 'i', 0}, {52, 'b', 1},
        {48, 'i', 0}, {49, 'd', 4.3}, {72, 'b', 1}, {70, 'i', 4},
        {1552, '2', C(0, 0, 0)}, {1553, '2', C(255, 170, 255)}, {1554, '2', C(0, 0, 0)}, {1555, '2', C(204, 0, 0)},
        {1556, '2', C(0, 204, 0)}, {1557, '2', C(0, 0, 204)}, {1558, '2', C(153, 153, 153)}, {1569, '2', C(128, 128, 128)},
        {1559, '2', C(153, 153, 153)}, {1560, '2', C(255, 153, 153)}, {1562, '2', C(153, 255, 153)}, {1563, '2', C(153, 153, 255)},
        {1564, '2', C(128, 128, 64)}, {1568, '2', C(215, 237, 249)}, {1565, '2', C(255, 255, 0)}, {1567, '2', C(57, 214, 255)},
        {1566, '2', C(255, 255, 255)}, {1561, '2', C(255, 255, 192)}, {1539, 'b', 0},
        {1872, 'i', 9}, {1873, 'i', 0}, {1874, 'i', 1}, {1875, 'i', 21}, {1876, 'i', 0}, {1877, 'i', 1}, {1878, 'i', 66},
        {1879, 'i', 67}, {1880, 'i', 0}, {1881, 'i', 1},
        {1445, '2', C(255, 255, 255)}, {1446, '2', C(255, 0, 128)}, {1447, '2', C(64, 0, 128)}, {1453, 'i', 0},
        {1448, 'b', 0}, {1449, 'i', 0}, {1451, 'i', 0}, {1452, 'i', 2},
        {8336, 'i', 2}, {8337, 's', 0, ""}, {8339, 'c', 0}, {8340, 'c', 0}, {8341, 'c', 0},
    };
    // Indexed from zero, so entry n belongs to id 1284 + n. Channel 10 is entry 9, id 1293, with
    // C(128, 0, 0).
    const DWORD channels[16] = {C(0, 0, 0),       C(255, 0, 0),   C(0, 255, 0),   C(0, 0, 255),   C(0, 255, 255),   C(255, 0, 255),
                                C(255, 255, 0),   C(255, 128, 0), C(128, 128, 128), C(128, 0, 0), C(0, 128, 0),     C(0, 0, 128),
                                C(0, 128, 128),   C(128, 0, 128), C(128, 128, 0), C(192, 192, 192)};
    for (int n = 0; n < 16; ++n) rows.push_back({1284 + n, '2', static_cast<double>(channels[n])});
    return rows;
}

// Items that appear in both the application's and a document's schema tree. The tests append them
// to either side's own rows, so an id listed here must not be repeated in AppSchemaRows() or
// DocumentOwnRows(), or CheckTree reports it as listed twice. This list also decides which
// document items are expected to follow the application's saved values.
std::vector<Expected> SharedRows()
{
    return {{8240, 'i', 3}, {8241, 'b', 1}, {8242, 'i', 1}, {8243, 'i', 2}, {8254, 'i', 0}, {8247, 'i', 0},
            {8248, 'i', 0}, {8252, 'b', 1}, {8208, 'i', 0}, {8209, 'b', 0}, {8213, 's', 0, "Times New Roman"},
            {8214, 'i', 100}, {8225, 'b', 1}, {8224, 'i', 0}, {8244, 'i', 2}, {8245, 'i', 2}, {8246, 'i', 1},
            {8300, 'i', 1}};
}

// Items found only in a document's schema tree. A new document is expected to start them from
// their defaults and never from the registry, so moving a row between this list and SharedRows()
// changes what the persistence test demands.
std::vector<Expected> DocumentOwnRows()
{
    std::vector<Expected> rows;
    // First id of each font group; the loop adds the next four ids. The spacing is uneven, six
    // between most groups but seven from 8286 to 8293, because 8292 is a separate item listed
    // below. That is why the ids are written out and not computed.
    const int fonts[] = {8256, 8262, 8268, 8274, 8280, 8286, 8293};
    const bool bold[] = {true, true, true, true, true, false, false};
    const bool italic[] = {true, true, true, true, true, true, false};
    // Each pass yields five rows: face name, three switches and a number. For k = 6 these are ids
    // 8293 to 8297, with "Arial", all three switches off and 100.
    for (int k = 0; k < 7; ++k) {
        rows.push_back({fonts[k], 's', 0, k == 6 ? "Arial" : "Times New Roman"});
        rows.push_back({fonts[k] + 1, 'b', bold[k] ? 1.0 : 0.0});
        rows.push_back({fonts[k] + 2, 'b', italic[k] ? 1.0 : 0.0});
        rows.push_back({fonts[k] + 3, 'b', 0});
        rows.push_back({fonts[k] + 4, 'i', 100});
    }
    const std::vector<Expected> more = {
        {8292, 'c', 0},   {8194, 'i', 0},   {8196, 'b', 1},   {8203, 'i', 100}, {8197, 's', 0, "Times New Roman"},
        {8193, '2', 0},   {8200, 'b', 0},   {8198, 'b', 0},   {8201, 'i', 100}, {8320, 'i', 1},
        {8321, 'i', 0},   {8322, 'b', 0},   {8323, 'b', 0},   {8324, 'i', 5},   {8326, 'i', 15}};
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Expected content of the application's hidden tree. The path defaults are built from the values
// in Env(), for example id 269 is the documents folder "/docs/" followed by "Kantorel Sample
// Files", so a change there has to be matched here.
std::vector<Expected> AppHiddenRows()
{
    std::vector<Expected> rows = {
        {144, 'i', 0}, {145, 'i', 0}, {146, 'i', 0}, {147, 's', 0, ""}, {160, '2', 3}, {176, '2', 4194560}, {177, 'i', 0},
        {178, '2', 0}, {96, 'b', 1}, {224, 'i', 0}, {225, 'i', 2}, {226, 'i', 3}, {230, 'i', 4}, {227, 'i', 317},
        {228, 'i', 400}, {229, 'i', 50}, {193, 'i', 0}, {194, 'i', 1}, {195, 'i', 1}, {197, '2', 0}, {196, '2', 13369376},
        {208, '2', 406}, {264, 'i', 0}, {265, 's', 0, ""}, {266, 's', 0, "/docs/"}, {267, 's', 0, "/docs/"},
        {268, 's', 0, "/docs/"}, {269, 's', 0, "/docs/Kantorel Sample Files"}, {1809, 'b', 1}, {1824, 's', 0, "/vst/x.so"},
        {1825, 'b', 0}, {513, 'i', 0}, {525, 'i', 1}, {515, 'b', 0}, {516, 'b', 0}, {534, 'b', 0}, {535, 'b', 0},
        {517, 'b', 1}, {533, 'b', 1}, {522, 'b', 0}, {519, 'b', 0}, {523, 'b', 0}, {529, 'b', 0}, {520, 'b', 0},
        {521, 'b', 0}, {524, 'i', 0}, {784, 'i', 6}, {785, 'i', 1}, {786, 'i', 2}, {787, 'i', 0}, {788, 'i', 0},
        {789, 'i', 1}, {1280, 'i', 100}, {1281, 'i', 100}, {1282, 'i', 0}, {1283, 'i', 1}, {1429, 'b', 1},
        {1430, 'b', 0}, {1431, 'b', 1}, {1432, 'b', 1}, {1433, 'b', 1}, {1434, 'i', 42}, {1435, 'i', 42},
        {1436, 'i', 120}, {1437, 'i', 90}, {1438, 'i', 0}, {1439, 'i', 9}, {1440, 'b', 0}, {1441, 'i', 2},
        {1444, 'b', 0}, {1536, 'i', 0}, {1537, 'i', 0}, {112, 'i', 1}, {118, 'i', 10},
        {1025, 'i', 50}, {1026, 'i', 105}, {1027, 'i', 25}, {1028, 'i', 50}, {1029, 'i', 105}, {1030, 'i', 5},
        {1047, 'i', 100}, {1048, 'i', 150}, {1049, 'i', 100}, {1050, 'i', 35}, {1051, 'i', 100}, {1052, 'i', 50},
        {1067, 'i', 0}, {1062, 'i', 32}, {1068, 'i', 50}, {1064, 'i', 30}, {1066, 'i', 50}, {1065, 'i', 25},
    };
    // Covers ids 1031 to 1046. The values follow no formula, so they are tabulated: entry 13, for
    // instance, makes id 1044 expect 35.
    const int velocity[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    for (int k = 0; k < 16; ++k) rows.push_back({1031 + k, 'i', static_cast<double>(velocity[k])});
    // Ids 1053 to 1060 with 30, 60 and so on up to 240. The loop must stop at 8, since 1061 is one
    // of the ids that UnregisteredIdsAlwaysFail expects to be absent.
    for (int k = 1; k <= 8; ++k) rows.push_back({1052 + k, 'i', 30.0 * k});
    // Drum kit keys: letters give their capital's key code, ',' the comma key.
    std::vector<DWORD> keys(128, 0);
    // The first number is an index into keys and ends up as an id offset: {35, 'Z'} makes id 1301
    // + 35 = 1336 expect 90. Indexes not named here keep 0, and their items must still exist with
    // that default.
    const std::pair<int, DWORD> drum[] = {{35, 'Z'}, {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'}, {42, 'N'}, {44, 'M'}, {45, 'S'},
                                          {46, 0xBC}, {48, 'D'}, {49, 'J'}, {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'}};
    for (const auto& [key, code] : drum) keys[static_cast<size_t>(key)] = code;
    for (int n = 0; n < 128; ++n) rows.push_back({1301 + n, '2', static_cast<double>(keys[static_cast<size_t>(n)])});
    return rows;
}

CAppCatalogueEnvironment Env()
{
    CAppCatalogueEnvironment env;
    env.firstInstalledPdfDriver = 2;
    env.documentsFolder = "/docs/";
    env.defaultVstPluginPath = "/vst/x.so";
    env.instrumentTemplateNames = {"Piano", "Strings"};
    env.fontFaces = {"Arial", "Times New Roman"};
    return env;
}

// Fills both trees of the owner, the schema tree first and then the hidden one. Tests that restart
// the program call it again on a fresh owner, which is when saved values are picked up.
void BuildApp(IPropertiesOwner& app)
{
    BuildApplicationPreferencesSchema(app, Env());
    RegisterApplicationHiddenSettings(app, Env());
}

void BuildDoc(IPropertiesOwner& doc) { BuildDocumentPropertySchema(doc, Env().fontFaces); }

// The default of an item as a number (strings compare separately).
double DefaultOf(const CPropertyItem& item)
{
    switch (item.GetType()) {
    case 'b': return static_cast<const CPropertyItem_bool&>(item).m_default;
    case 'i': return static_cast<const CPropertyItem_int&>(item).m_default;
    // Going through DWORD makes the number unsigned, like the expected colours, before it becomes
    // a double.
    case '2': return static_cast<DWORD>(static_cast<const CPropertyItem_dword&>(item).m_default);
    case 'd': return static_cast<const CPropertyItem_double&>(item).m_default;
    // Strings and commands end up here. CheckTree does not ask for their number, so the 0 is never
    // compared.
    default: return 0;
    }
}

// The current value, as opposed to the default. Reading m_value and not m_edit matters, since the
// edit copy can differ until it is committed.
double ValueOf(const CPropertyItem& item)
{
    switch (item.GetType()) {
    case 'b': return static_cast<const CPropertyItem_bool&>(item).m_value;
    case 'i': return static_cast<const CPropertyItem_int&>(item).m_value;
    case '2': return static_cast<const CPropertyItem_dword&>(item).GetValue();
    case 'd': return static_cast<const CPropertyItem_double&>(item).m_value;
    default: return 0;
    }
}

// Proves that tree and rows hold the same set of ids: each row must be found, no id may repeat,
// and the counts must agree. It also requires value and default to be equal, so it suits only
// trees built while nothing has been saved. A failing ASSERT leaves this function but not the
// calling test, so the caller still goes on to its next check.
void CheckTree(const CPropertyTree* tree, const std::vector<Expected>& rows, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_NE(tree, nullptr);
    std::set<int> ids;
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.id);
        // Needed for the final count to mean anything. With three rows of which two are the same
        // id, a tree of three items would match in size although one of its items is not listed.
        EXPECT_TRUE(ids.insert(e.id).second) << "listed twice";
        const CPropertyItem* item = tree->FindItem(e.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetType(), e.kind);
        if (e.kind == 's') {
            // An 's' row has to set text, even if only to "", because it is compared as a string
            // here.
            EXPECT_EQ(static_cast<const CPropertyItem_string*>(item)->m_default, e.text);
            EXPECT_EQ(static_cast<const CPropertyItem_string*>(item)->m_value, e.text);  // first start
        } else if (e.kind != 'c') {
            EXPECT_DOUBLE_EQ(DefaultOf(*item), e.def);
            EXPECT_DOUBLE_EQ(ValueOf(*item), e.def);  // first start: the value is the default
        }
    }
    EXPECT_EQ(tree->m_items.size(), rows.size()) << "items the tables do not list";
}

// The tests rely on starting without saved settings, as the first-start checks expect values equal
// to the defaults.
class CatalogueTest : public ConfigFolderTest {};

TEST_F(CatalogueTest, EveryApplicationIdWithKindAndDefault)
{
    IPropertiesOwner app;
    BuildApp(app);
    std::vector<Expected> schema = AppSchemaRows();
    for (const Expected& e : SharedRows()) schema.push_back(e);
    CheckTree(app.GetSchemaTree(), schema, "schema");
    CheckTree(app.GetHiddenTree(), AppHiddenRows(), "hidden");
    EXPECT_TRUE(app.GetSchemaTree()->IsRegistryBacked());
    EXPECT_TRUE(app.GetHiddenTree()->IsRegistryBacked());
    EXPECT_EQ(app.GetSchemaTree()->m_pages.size(), 11u);
    // First start: the getters give the defaults.
    EXPECT_DOUBLE_EQ(app.GetDouble(PROP_ZOOM_CALIBRATION), 4.3);
    EXPECT_EQ(app.GetDword(1555), C(204, 0, 0));
    EXPECT_EQ(app.GetHiddenString(266), "/docs/");
    EXPECT_EQ(app.GetHiddenInt(1439), 9);
}

TEST_F(CatalogueTest, EveryDocumentIdWithKindAndDefault)
{
    IPropertiesOwner doc;
    BuildDoc(doc);
    std::vector<Expected> schema = DocumentOwnRows();
    for (const Expected& e : SharedRows()) schema.push_back(e);
    CheckTree(doc.GetSchemaTree(), schema, "schema");
    CheckTree(doc.GetHiddenTree(), {{8299, 'i', 2}}, "hidden");
    EXPECT_FALSE(doc.GetSchemaTree()->IsRegistryBacked());
    EXPECT_FALSE(doc.GetHiddenTree()->IsRegistryBacked());
    EXPECT_EQ(doc.GetSchemaTree()->m_pages.size(), 6u);
    // Shared ids are in this tree too, so they must also lie in the document range, although the
    // application registers them as well.
    for (const auto& [id, item] : doc.GetSchemaTree()->m_items) EXPECT_GE(id, FIRST_DOCUMENT_PROPERTY_ID);
}

TEST_F(CatalogueTest, UnregisteredIdsAlwaysFail)
{
    IPropertiesOwner app;
    BuildApp(app);
    IPropertiesOwner doc;
    BuildDoc(doc);
    // Each id is set before it is read, so false shows that the setter stored nothing, and not
    // merely that the item is off by default. Several of them sit in gaps between registered ids,
    // such as 1063 between 1062 and 1064.
    for (int id : {73, 81, 530, 1061, 1063, 8249, 8250, 8251}) {
        app.SetBool(id, true);
        EXPECT_FALSE(app.GetBool(id)) << id;
        doc.SetBool(id, true);
        EXPECT_FALSE(doc.GetBool(id)) << id;
    }
    // The per-line dialogs' remembered answer is registered: asking is the default, and a choice stays.
    EXPECT_EQ(app.GetInt(PROP_LINE_DIALOG_CHANGES_ANSWER), 0);
    app.SetInt(PROP_LINE_DIALOG_CHANGES_ANSWER, 2);
    EXPECT_EQ(app.GetInt(PROP_LINE_DIALOG_CHANGES_ANSWER), 2);
    // The recovery copy's mode and interval are hidden settings, not preferences.
    EXPECT_EQ(app.GetInt(PROP_AUTOSAVE_RULE), -1);
    EXPECT_EQ(app.GetInt(PROP_AUTOSAVE_ACTION_COUNT), -1);
    EXPECT_EQ(app.GetHiddenInt(PROP_AUTOSAVE_RULE), 1);
    EXPECT_EQ(app.GetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT), 10);
}

// Sets every item to a value unlike its default.
void ChangeAll(CPropertyTree& tree)
{
    for (auto& [id, item] : tree.m_items) {
        switch (item->GetType()) {
        case 'b': { auto& b = static_cast<CPropertyItem_bool&>(*item); b.m_value = b.m_default ? 0 : 1; break; }
        case 'i':
        // Colours are handled through the int item as well, so id 1555 goes from 204 to 205.
        case '2': { auto& i = static_cast<CPropertyItem_int&>(*item); i.m_value = i.m_default + 1; break; }
        case 'd': { auto& d = static_cast<CPropertyItem_double&>(*item); d.m_value = d.m_default + 1.25; break; }
        case 's': { auto& s = static_cast<CPropertyItem_string&>(*item); s.m_value = s.m_default + "x"; break; }
        default: break;
        }
    }
}

// The same, each item saved the way a setter does.
void ChangeAndSaveAll(CPropertyTree& tree)
{
    ChangeAll(tree);
    for (auto& [id, item] : tree.m_items) item->SaveToRegistry();
}

bool HoldsChangedValue(const CPropertyItem& item)
{
    switch (item.GetType()) {
    case 'b': { auto& b = static_cast<const CPropertyItem_bool&>(item); return b.m_value != b.m_default; }
    case 'i':
    case '2': { auto& i = static_cast<const CPropertyItem_int&>(item); return i.m_value == i.m_default + 1; }
    // Exact comparison is intended: the sum is computed just as in ChangeAll, so a saved or
    // streamed double has to come back bit for bit.
    case 'd': { auto& d = static_cast<const CPropertyItem_double&>(item); return d.m_value == d.m_default + 1.25; }
    case 's': { auto& s = static_cast<const CPropertyItem_string&>(item); return s.m_value == s.m_default + "x"; }
    // Commands give false, which is why callers skip kind 'c' before asking.
    default: return false;
    }
}

TEST_F(CatalogueTest, ApplicationValuesPersistAndDocumentsTakeOnlyTheSharedOnes)
{
    {
        // The inner block destroys the first owner before the restart, so the second one can learn
        // the changed values only from what was saved.
        IPropertiesOwner app;
        BuildApp(app);
        ChangeAndSaveAll(*app.GetSchemaTree());
        ChangeAndSaveAll(*app.GetHiddenTree());
    }
    RestartProgram();
    IPropertiesOwner app;
    BuildApp(app);
    for (const CPropertyTree* tree : {app.GetSchemaTree(), app.GetHiddenTree()}) {
        for (const auto& [id, item] : tree->m_items) {
            if (item->GetType() == 'c') continue;
            // 520 and 521 are registered without reading the registry.
            const bool expectChanged = id != 520 && id != 521;
            EXPECT_EQ(HoldsChangedValue(*item), expectChanged) << id;
        }
    }
    // A new document: the shared pages start from the application's values, its own items from
    // their defaults, whatever the registry holds under their names.
    for (const Expected& e : DocumentOwnRows()) {
        // Plants values under the names of the document's own items, so that the registry really
        // holds something a new document has to ignore.
        if (e.kind == 'i') WriteProfileInt("Settings", PropertyRegistryName(e.id), 12345);
        if (e.kind == 's') WriteProfileString("Settings", PropertyRegistryName(e.id), "Wingdings");
    }
    IPropertiesOwner doc;
    // The document is not handed the application object; shared values reach it through the saved
    // settings. Id 8240 has default 3, was saved as 4, and must therefore start at 4 here.
    BuildDoc(doc);
    std::set<int> shared;
    for (const Expected& e : SharedRows()) shared.insert(e.id);
    for (const auto& [id, item] : doc.GetSchemaTree()->m_items) {
        if (item->GetType() == 'c') continue;
        EXPECT_EQ(HoldsChangedValue(*item), shared.count(id) > 0) << id;
    }
    // Compared with the literal default, because "Wingdings" was planted under this id's name
    // above.
    EXPECT_EQ(doc.GetString(8256), "Times New Roman");
}

TEST_F(CatalogueTest, TheDocumentRecordCarriesEveryDocumentProperty)
{
    IPropertiesOwner doc;
    BuildDoc(doc);
    // Moving every value off its default is what makes the round trip meaningful: a property left
    // out of the record would come back as its default in the second document and be noticed.
    ChangeAll(*doc.GetSchemaTree());
    ChangeAll(*doc.GetHiddenTree());
    CQsnWriteStream w;
    doc.WriteToStream(w);
    EXPECT_FALSE(w.HasFailed());

    IPropertiesOwner back;
    BuildDoc(back);
    CQsnReadStream r(w, nullptr);
    ASSERT_TRUE(back.ReadFromStream(r));
    // Reading must use up exactly what was written. Bytes left over would mean that writer and
    // reader disagree about the layout of the record.
    EXPECT_TRUE(r.AtEnd());
    for (const CPropertyTree* tree : {back.GetSchemaTree(), back.GetHiddenTree()}) {
        for (const auto& [id, item] : tree->m_items) {
            if (item->GetType() == 'c') continue;
            EXPECT_TRUE(HoldsChangedValue(*item)) << id;
        }
    }
    // Nothing of it reached the registry.
    std::vector<std::string> names;
    EXPECT_FALSE(RegListValues(HKEY_CURRENT_USER, GetProfileKeyPath().str() + "\\Settings", names));
}

TEST_F(CatalogueTest, NewDocumentsFollowTheApplicationPreference)
{
    IPropertiesOwner app;
    BuildApp(app);
    // "Show part names:" set to "Part numbers" in the Program Preferences and applied.
    auto* names = static_cast<CPropertyItem_int*>(app.GetSchemaTree()->FindItem(PROP_SHOW_PART_NAMES));
    // Works as the dialog does: the edit copy is changed, the commit moves it into the value, and
    // only then is it saved. Saving writes the value, so without the commit first the old one
    // would be stored.
    names->m_edit = 4;
    app.GetSchemaTree()->CommitOrRevertAll(true);
    app.GetSchemaTree()->SaveAllToRegistry();

    IPropertiesOwner doc;
    BuildDoc(doc);
    // Order matters: defaults first, then the registry on top. Reversed, the saved 4 would be
    // overwritten by the built-in 3.
    doc.RestoreAllDefaults();
    doc.ReloadAllFromRegistry();
    EXPECT_EQ(doc.GetInt(PROP_SHOW_PART_NAMES), 4);

    // Changing a document's text font writes nothing: the next document starts again from the default.
    auto* font = static_cast<CPropertyItem_string*>(doc.GetSchemaTree()->FindItem(8256));
    font->m_edit = "Arial";
    doc.GetSchemaTree()->CommitOrRevertAll(true);
    // Has no effect on the registry because a document's tree is not registry-backed, in contrast
    // to the same call on the application's tree above.
    doc.GetSchemaTree()->SaveAllToRegistry();
    IPropertiesOwner second;
    BuildDoc(second);
    second.RestoreAllDefaults();
    second.ReloadAllFromRegistry();
    EXPECT_EQ(second.GetString(8256), "Times New Roman");

    // "Restore default" with registry reading shows the preference for shared ids, the built-in
    // default for the others.
    doc.SetInt(PROP_SHOW_PART_NAMES, 0);
    doc.GetSchemaTree()->RestoreDefaults();
    // With true the registry values go into the edit copies, which is why m_edit is checked. For
    // the font nothing is read, so the default set by RestoreDefaults remains.
    doc.GetSchemaTree()->LoadAllFromRegistry(true);
    EXPECT_EQ(static_cast<CPropertyItem_int*>(doc.GetSchemaTree()->FindItem(PROP_SHOW_PART_NAMES))->m_edit, 4);
    EXPECT_EQ(font->m_edit, "Times New Roman");
    // The application's own "Restore default" shows the built-in default.
    app.GetSchemaTree()->RestoreDefaults();
    // The registry still holds 4, but no load follows the restore here, so the built-in 3 stays
    // visible.
    EXPECT_EQ(names->m_edit, 3);
}

TEST_F(CatalogueTest, DialogLayoutPieces)
{
    IPropertiesOwner app;
    BuildApp(app);
    const CPropertyTree* tree = app.GetSchemaTree();
    EXPECT_EQ(tree->m_title, "Program Preferences");
    EXPECT_EQ(tree->m_pages.at(0)->m_labelId, 50002u);
    EXPECT_EQ(tree->m_pages.at(7)->m_labelId, 50049u);
    EXPECT_EQ(tree->m_pages.at(8)->m_labelId, 53002u);
    // A channel colour row: label text, "Change" button as the main control, swatch as value display.
    const CPropertyItem* ch10 = tree->FindItem(1293);
    ASSERT_EQ(ch10->m_controls.size(), 3u);
    EXPECT_EQ(ch10->m_controls[0]->m_texts.at(0), "Channel 10");
    EXPECT_EQ(ch10->m_controls[0]->m_rect, CRect(255, 26, 375, 46));
    EXPECT_EQ(ch10->m_controls[1]->m_controlId, 1293);
    EXPECT_EQ(ch10->m_mainControlKind, PROPCTRL_BUTTON);
    // The value display has its own id, the item's id plus 0x4000, here 1293 + 16384 = 17677. It
    // therefore cannot be confused with the button, which carries the item's id itself.
    EXPECT_EQ(ch10->m_controls[2]->m_controlId, 1293 + 0x4000);
    // The karaoke scroll mode is a radio pair.
    const CPropertyItem* scroll = tree->FindItem(1449);
    EXPECT_EQ(scroll->m_mainControlKind, PROPCTRL_RADIO);
    // The second button takes the id after the item's own, so 1450 is in use as a control id and
    // no item is listed under it.
    EXPECT_EQ(scroll->m_controls[1]->m_controlId, 1450);
    // The MIDI instrument cells list the instrument templates.
    const CPropertyItem* cell = tree->FindItem(1881);
    // Same names in the same order as Env() supplies them.
    EXPECT_EQ(cell->m_controls.back()->m_texts, (std::vector<CString>{"Piano", "Strings"}));
    EXPECT_EQ(cell->m_controls.back()->m_rect.left, 400);
    EXPECT_EQ(cell->m_controls.back()->m_rect.right, 485);
    EXPECT_EQ(static_cast<const CPropertyItem_command*>(tree->FindItem(8340))->m_command, 33222u);

    // Colour swatches are unfilled value displays (the dialog paints them in the edit copy's
    // colour); the calibration bar is a filled black display.
    IPropertiesOwner doc;
    BuildDoc(doc);
    const struct {
        const CPropertyTree* tree;
        int id;
    } swatches[] = {{tree, 1552}, {tree, 1561}, {tree, 1284}, {tree, 1445}, {doc.GetSchemaTree(), PROP_CHORD_COLOR}};
    for (const auto& s : swatches) {
        SCOPED_TRACE(s.id);
        const CPropertyItem* item = s.tree->FindItem(s.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_mainControlKind, PROPCTRL_BUTTON);
        // The swatch has to be the last control of its row; the calibration bar below is instead
        // the first control of its item.
        const CPropertyControl& swatch = *item->m_controls.back();
        EXPECT_EQ(swatch.m_kind, PROPCTRL_LABEL);
        EXPECT_EQ(swatch.m_controlId, s.id + PROPERTY_VALUE_DISPLAY_ID_OFFSET);
        EXPECT_FALSE(swatch.m_filled);
    }
    const CPropertyControl& bar = *tree->FindItem(PROP_ZOOM_CALIBRATION)->m_controls.front();
    EXPECT_TRUE(bar.m_filled);
    EXPECT_EQ(bar.m_fillColour, RGB(0, 0, 0));
    EXPECT_EQ(bar.m_controlId, PROP_ZOOM_CALIBRATION + PROPERTY_VALUE_DISPLAY_ID_OFFSET);
    EXPECT_EQ(bar.m_rect, CRect(20, 0, 460, 3));
}

TEST(DrumKitKeysTest, CharactersToKeyCodes)
{
    EXPECT_EQ(DrumKitKeyForCharacter('z'), static_cast<DWORD>('Z'));
    EXPECT_EQ(DrumKitKeyForCharacter(','), 0xBCu);
    // A lower-case letter gives the plain code of its capital, while a capital adds 0x100: 'Q' is
    // 0x51, hence 0x151. A character without a key gives 0.
    EXPECT_EQ(DrumKitKeyForCharacter('Q'), 0x151u);
    EXPECT_EQ(DrumKitKeyForCharacter('\x01'), 0u);
}

}  // namespace
