#include "app/settings/Catalogue.h"

#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"

namespace {

constexpr bool kReadRegistry = true;

// Colour rows of the "Color settings" and "Karaoke settings" pages.
struct ColumnLayout {
    int labelLeft, labelRight, buttonLeft, buttonRight, swatchLeft, swatchRight;
};
constexpr ColumnLayout kColorLeft{0, 130, 130, 200, 206, 233};
constexpr ColumnLayout kColorRight{242, 375, 378, 448, 453, 480};
constexpr ColumnLayout kChannelLeft{0, 130, 130, 200, 206, 235};
constexpr ColumnLayout kChannelRight{255, 375, 375, 445, 451, 480};
constexpr UINT kChangeButton = 52004;

void AddColorRow(IPropertiesOwner& o, int id, COLORREF def, const CString& label, const ColumnLayout& c, int top)
{
    o.AddDword(id, kReadRegistry, def);
    o.AddLabelText(label, CRect(c.labelLeft, top, c.labelRight, top + 20), PROPID_NONE);
    o.AddButton(kChangeButton, CRect(c.buttonLeft, top, c.buttonRight, top + 20), PROPID_MAIN);
    // The swatch is an unfilled value display, so that it paints the edit copy of the colour (a filled
    // label would always paint its fixed fill colour).
    o.AddLabelText(CString(), CRect(c.swatchLeft, top, c.swatchRight, top + 20), PROPID_DISPLAY);
}

void AddCheck(IPropertiesOwner& o, int id, bool def, UINT caption, const CRect& rect, bool fromRegistry = kReadRegistry)
{
    o.AddBool(id, fromRegistry, def);
    o.AddCheckBox(caption, rect, PROPID_MAIN);
}

void AddComboInt(IPropertiesOwner& o, int id, int def, const std::vector<CString>& entries, const CRect& combo, UINT label,
                 const CRect& labelRect, bool fromRegistry = kReadRegistry)
{
    o.AddInt(id, fromRegistry, def);
    o.AddComboBox(entries, combo, PROPID_MAIN, false);
    o.AddLabel(label, labelRect, PROPID_NONE);
}

void BuildUserInterfacePage(IPropertiesOwner& o)
{
    o.AddPage(50002);
    o.AddGroup(51003, CRect(0, 0, 500, 70));
    AddCheck(o, PROP_PALETTE_RECYCLE, true, 52019, CRect(0, 0, 230, 20));
    AddCheck(o, PROP_SMART_PALETTES, true, 52044, CRect(0, 20, 230, 40));
    o.AddGroup(52029, CRect(0, 80, 500, 170));
    AddCheck(o, PROP_SHOW_ACTIVE_STAFF, false, 52030, CRect(0, 0, 500, 20));
    AddCheck(o, PROP_SHOW_MARGINS, false, 52032, CRect(0, 20, 500, 40));
    o.AddGroup(52035, CRect(0, 180, 500, 250));
    AddCheck(o, PROP_SHOW_TASK_WINDOW, true, 52036, CRect(0, 0, 430, 20));
}

void BuildPageTypePage(IPropertiesOwner& o)
{
    o.AddPage(50028);
    o.AddGroup(50029, CRect(0, 0, 500, 80));
    AddComboInt(o, PROP_DEFAULT_PAGE_TYPE, 0, {"Letter (8.5 x 11 in.)", "A4 (210 x 297 mm)", "Legal (8.5 x 14 in.)"},
                CRect(300, 0, 480, 200), 52040, CRect(0, 0, 300, 20));
    AddComboInt(o, PROP_DEFAULT_ORIENTATION, 0, {"Portrait", "Landscape"}, CRect(300, 30, 480, 230), 52041, CRect(0, 30, 300, 50));
    o.AddGroup(50066, CRect(0, 90, 500, 170));
    AddCheck(o, PROP_CENTER_MUSIC_ON_PAGE, true, 50067, CRect(0, 15, 300, 35));
}

void BuildUnitsPage(IPropertiesOwner& o)
{
    o.AddPage(50000);
    o.AddGroup(51000, CRect(0, 0, 500, 50));
    AddComboInt(o, PROP_PAGE_UNITS, 0, {"inches", "cm"}, CRect(160, 0, 240, 200), 52002, CRect(0, 0, 150, 20));
    o.AddGroup(51001, CRect(0, 50, 500, 160));
    o.AddDouble(PROP_ZOOM_CALIBRATION, kReadRegistry, 4.3);
    o.AddLabel(0, CRect(20, 0, 460, 3), PROPID_DISPLAY, true, RGB(0, 0, 0));  // the bar to measure
    o.AddLabel(52003, CRect(0, 10, 480, 58), PROPID_NONE);
    o.AddEdit(CRect(0, 58, 50, 82), PROPID_MAIN, PROPEDIT_PLAIN, 0, 0);
}

void BuildTablaturePage(IPropertiesOwner& o)
{
    o.AddPage(52046);
    o.AddGroup(52046, CRect(0, 0, 500, 70));
    AddCheck(o, PROP_TAB_PRINT_NOTE_VALUES, true, 52047, CRect(0, 0, 400, 20));
    o.AddInt(PROP_TAB_NUMBER_TIMER, kReadRegistry, 4);
    o.AddEdit(CRect(170, 25, 220, 45), PROPID_MAIN, PROPEDIT_SPIN, 0, 60);
    o.AddLabel(52048, CRect(0, 25, 160, 45), PROPID_NONE);
}

void BuildColorPage(IPropertiesOwner& o)
{
    o.AddPage(50001);
    o.AddGroup(51002, CRect(0, 0, 500, 308));
    struct Row {
        int id;
        COLORREF def;
        UINT label;
        bool right;
        int row;
    };
    const Row rows[] = {
        {1552, RGB(0, 0, 0), 52005, false, 0},        {1553, RGB(255, 170, 255), 52006, false, 1},
        {1554, RGB(0, 0, 0), 52007, false, 2},        {1555, RGB(204, 0, 0), 52008, false, 3},
        {1556, RGB(0, 204, 0), 52009, false, 4},      {1557, RGB(0, 0, 204), 52010, false, 5},
        {1558, RGB(153, 153, 153), 52011, false, 6},  {1569, RGB(128, 128, 128), 52033, false, 7},
        {1559, RGB(153, 153, 153), 52012, true, 0},   {1560, RGB(255, 153, 153), 52013, true, 1},
        {1562, RGB(153, 255, 153), 52014, true, 2},   {1563, RGB(153, 153, 255), 52015, true, 3},
        {1564, RGB(128, 128, 64), 52016, true, 4},    {1568, RGB(215, 237, 249), 52031, true, 5},
        {1565, RGB(255, 255, 0), 52017, true, 6},     {1567, RGB(57, 214, 255), 52027, true, 7},
        {1566, RGB(255, 255, 255), 52018, true, 8},   {1561, RGB(255, 255, 192), 52028, true, 9},
    };
    for (const Row& r : rows) AddColorRow(o, r.id, r.def, LoadStringText(r.label), r.right ? kColorRight : kColorLeft, 28 * r.row);
    o.AddGroup(52042, CRect(0, 320, 500, 370));
    AddCheck(o, PROP_PRINT_COLORS, false, 52043, CRect(0, 0, 450, 20));
}

void BuildMidiPage(IPropertiesOwner& o, const CAppCatalogueEnvironment& env)
{
    o.AddPage(50005);
    o.AddGroup(12001, CRect(0, 0, 500, 150));
    // Cell (parts per system p, staff s): id, default. Rows start at top 25 p, staff columns at 100 s.
    struct Cell {
        int id, parts, staff, def;
    };
    const Cell cells[] = {{1872, 1, 1, 9}, {1873, 2, 1, 0}, {1874, 2, 2, 1}, {1875, 3, 1, 21}, {1876, 3, 2, 0},
                          {1877, 3, 3, 1}, {1878, 4, 1, 66}, {1879, 4, 2, 67}, {1880, 4, 3, 0}, {1881, 4, 4, 1}};
    auto column = [](int c) { return CRect(100 * c, 0, c == 4 ? 485 : 100 * c + 99, 0); };
    for (const Cell& cell : cells) {
        const int top = 25 * cell.parts;
        o.AddInt(cell.id, kReadRegistry, cell.def);
        if (cell.id == 1872) {
            // The grid's column headers belong to the group; they travel with its first cell.
            for (int c = 0; c <= 4; ++c) {
                const CRect col = column(c);
                o.AddLabel(12002 + c, CRect(col.left, 0, col.right, 20), PROPID_NONE);
            }
        }
        if (cell.staff == 1) o.AddLabel(12006 + cell.parts, CRect(0, top, 99, top + 20), PROPID_NONE);
        const CRect col = column(cell.staff);
        o.AddComboBox(env.instrumentTemplateNames, CRect(col.left, top, col.right, top + 200), PROPID_MAIN, false);
    }

    o.AddGroup(51005, CRect(0, 160, 500, 392));
    const COLORREF channelColors[16] = {RGB(0, 0, 0),       RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                        RGB(0, 255, 255),   RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 128, 0),
                                        RGB(128, 128, 128), RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),
                                        RGB(0, 128, 128),   RGB(128, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192)};
    const CString format = LoadStringText(51006);
    for (int n = 1; n <= 16; ++n) {
        CString label;
        label.Format(format.GetString(), static_cast<unsigned>(n));
        const bool right = n > 8;
        AddColorRow(o, PROP_MIDI_CHANNEL_COLOR_FIRST + n - 1, channelColors[n - 1], label, right ? kChannelRight : kChannelLeft,
                    26 * ((n - 1) % 8));
    }
}

void BuildKaraokePage(IPropertiesOwner& o)
{
    o.AddPage(51007);
    o.AddGroup(51008, CRect(0, 0, 500, 130));
    AddColorRow(o, PROP_KARAOKE_BACKGROUND, RGB(255, 255, 255), LoadStringText(51009), kChannelLeft, 0);
    AddColorRow(o, PROP_KARAOKE_CURRENT_LYRIC, RGB(255, 0, 128), LoadStringText(51010), kChannelLeft, 28);
    AddColorRow(o, PROP_KARAOKE_LYRIC_TEXT, RGB(64, 0, 128), LoadStringText(51011), kChannelLeft, 56);
    o.AddInt(PROP_KARAOKE_BALL_COLOR, kReadRegistry, 0);
    o.AddLabel(51016, CRect(0, 84, 130, 104), PROPID_NONE);
    o.AddComboBox({"For light background", "For dark background"}, CRect(130, 84, 300, 200), PROPID_MAIN, false);
    o.AddGroup(51012, CRect(0, 140, 500, 245));
    AddCheck(o, PROP_KARAOKE_DASHES, false, 51013, CRect(0, 0, 250, 20));
    o.AddInt(PROP_KARAOKE_SCROLL_MODE, kReadRegistry, 0);
    o.AddRadioButton(51015, CRect(0, 28, 250, 50), PROPID_MAIN, 0);
    o.AddRadioButton(51014, CRect(0, 50, 250, 75), PROPID_MAIN, 1);
    AddComboInt(o, PROP_KARAOKE_BALL_FREQUENCY, 0, {"Quarter", "Eighth", "Sixteenth"}, CRect(350, 0, 480, 200), 54064,
                CRect(250, 0, 350, 20));
    AddComboInt(o, PROP_KARAOKE_TEXT_SIZE, 2, {"Smallest", "Smaller", "Medium", "Larger", "Largest"}, CRect(350, 28, 480, 228), 54065,
                CRect(250, 28, 350, 50));
}

void BuildPdfPage(IPropertiesOwner& o, const CAppCatalogueEnvironment& env)
{
    o.AddPage(50049);
    o.AddGroup(50050, CRect(0, 0, 500, 250));
    AddComboInt(o, PROP_PDF_DRIVER, env.firstInstalledPdfDriver, {"None", "CutePDF", "PDF995", "PDFCreator", "Other"},
                CRect(200, 0, 480, 200), 50056, CRect(0, 0, 200, 20));
    o.AddString(PROP_PDF_OTHER_PRINTER, kReadRegistry, CString());
    o.AddLabel(50057, CRect(0, 25, 200, 45), PROPID_NONE);
    o.AddLabelText(CString(), CRect(200, 25, 420, 45), PROPID_DISPLAY);
    o.AddButton(50058, CRect(420, 25, 480, 45), PROPID_MAIN);
    const struct {
        int id;
        UINT command, caption;
        int top;
    } installers[] = {{8339, 33221, 50059, 130}, {8340, 33222, 50060, 160}, {8341, 33223, 50061, 190}};
    for (const auto& i : installers) {
        o.AddCommand(i.id, i.command);
        o.AddButton(i.caption, CRect(200, i.top, 480, i.top + 25), PROPID_MAIN);
    }
}

}  // namespace

DWORD DrumKitKeyForCharacter(char ch)
{
    if (ch >= 'a' && ch <= 'z') return static_cast<DWORD>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return 0x100u | static_cast<DWORD>(ch);  // with shift
    if (ch >= '0' && ch <= '9') return static_cast<DWORD>(ch);
    switch (ch) {
    case ',': return 0xBC;  // the comma key
    case '.': return 0xBE;
    case '-': return 0xBD;
    case ' ': return 0x20;
    default: return 0;
    }
}

void BuildApplicationPreferencesSchema(IPropertiesOwner& app, const CAppCatalogueEnvironment& env)
{
    app.CreateSchemaTree(true);
    app.SetDialogTitle(LoadStringText(54017));
    BuildUserInterfacePage(app);
    BuildPageTypePage(app);
    BuildUnitsPage(app);
    BuildTablaturePage(app);
    BuildColorPage(app);
    BuildMidiPage(app, env);
    BuildKaraokePage(app);
    BuildPdfPage(app, env);
    BuildSharedDocumentPages(app, env.fontFaces);
}

void RegisterApplicationHiddenSettings(IPropertiesOwner& app, const CAppCatalogueEnvironment& env)
{
    app.CreateHiddenTree(true);
    const CString documents = env.documentsFolder;

    struct IntRow {
        int id, def;
    };
    static const IntRow ints[] = {
        {144, 0}, {145, 0}, {146, 0}, {177, 0}, {224, 0}, {225, 2}, {226, 3}, {230, 4}, {227, 317}, {228, 400}, {229, 50},
        {193, 0}, {194, 1}, {195, 1}, {264, 0}, {513, 0}, {525, 1}, {524, 0}, {784, 6}, {785, 1}, {786, 2}, {787, 0},
        {788, 0}, {789, 1}, {1280, 100}, {1281, 100}, {1282, 0}, {1283, 1}, {1434, 42}, {1435, 42}, {1436, 120},
        {1437, 90}, {1438, 0}, {1439, 9}, {1441, 2}, {1536, 0}, {1537, 0},
        // Playback defaults of score symbols.
        {1025, 50}, {1026, 105}, {1027, 25}, {1028, 50}, {1029, 105}, {1030, 5}, {1047, 100}, {1048, 150}, {1049, 100},
        {1050, 35}, {1051, 100}, {1052, 50}, {1067, 0}, {1062, 32}, {1068, 50}, {1064, 30}, {1066, 50}, {1065, 25},
    };
    for (const IntRow& r : ints) app.AddInt(r.id, kReadRegistry, r.def);
    static const int dynamicsVelocity[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    for (int k = 0; k < 16; ++k) app.AddInt(PROP_DYNAMICS_VELOCITY_FIRST + k, kReadRegistry, dynamicsVelocity[k]);
    for (int k = 1; k <= 8; ++k) app.AddInt(PROP_TEMPO_BPM_BASE + k, kReadRegistry, 30 * k);

    struct DwordRow {
        int id;
        DWORD def;
    };
    static const DwordRow dwords[] = {{160, 3}, {176, 4194560}, {178, 0}, {197, 0}, {196, 13369376}, {208, 406}};
    for (const DwordRow& r : dwords) app.AddDword(r.id, kReadRegistry, r.def);

    struct BoolRow {
        int id;
        bool def;
        bool fromRegistry;
    };
    static const BoolRow bools[] = {
        {96, true, true},    {515, false, true},  {516, false, true},  {534, false, true},  {535, false, true},
        {517, true, true},   {533, true, true},   {522, false, true},  {519, false, true},  {523, false, true},
        {529, false, true},  {520, false, false}, {521, false, false}, {1429, true, true},  {1430, false, true},
        {1431, true, true},  {1432, true, true},  {1433, true, true},  {1440, false, true}, {1444, false, true},
        {1809, true, true},  {1825, false, true},
    };
    for (const BoolRow& r : bools) app.AddBool(r.id, r.fromRegistry, r.def);

    app.AddString(PROP_INSTRUMENT_NAMES_FILE, kReadRegistry, CString());
    app.AddString(PROP_LAST_DOCUMENT_PATH, kReadRegistry, CString());
    app.AddString(PROP_LAST_SCORE_FOLDER, kReadRegistry, documents);
    app.AddString(PROP_OPEN_FOLDER_MODE2, kReadRegistry, documents);
    app.AddString(PROP_OPEN_FOLDER_MODE3, kReadRegistry, documents);
    app.AddString(PROP_SAMPLE_FILES_FOLDER, kReadRegistry, documents + LoadStringText(63539));
    app.AddString(PROP_VST_PLUGIN_PATH, kReadRegistry, env.defaultVstPluginPath);

    // The virtual drum kit's computer keys, one per MIDI key.
    DWORD keys[128] = {};
    const struct {
        char ch;
        int key;
    } drumKeys[] = {{'z', 35}, {'x', 36}, {'c', 38}, {'v', 40}, {'a', 41}, {'n', 42}, {'m', 44}, {'s', 45},
                    {',', 46}, {'d', 48}, {'j', 49}, {'h', 51}, {'b', 54}, {'g', 63}, {'f', 64}, {'k', 81}};
    for (const auto& k : drumKeys) keys[k.key] = DrumKitKeyForCharacter(k.ch);
    for (int n = 0; n < 128; ++n) app.AddDword(PROP_DRUM_KIT_KEY_FIRST + n, kReadRegistry, keys[n]);
}

void BuildSharedDocumentPages(IPropertiesOwner& o, const std::vector<CString>& fontFaces)
{
    // "Systems"
    o.AddPage(53002);
    o.AddGroup(53003, CRect(0, 0, 500, 50));
    AddComboInt(o, PROP_SHOW_PART_NAMES, 3,
                {"Names and abbreviations", "Names only", "Abbreviations only", "Abbreviate only 1st system", "Part numbers",
                 "Don't show"},
                CRect(180, 0, 480, 270), 53004, CRect(0, 0, 175, 20));
    o.AddGroup(53010, CRect(0, 55, 250, 155));
    AddCheck(o, PROP_NUMBER_FIRST_MEASURE, true, 53011, CRect(0, 0, 230, 20));
    o.AddInt(PROP_MEASURE_START_NUMBER, kReadRegistry, 1);
    o.AddLabel(53012, CRect(0, 25, 85, 40), PROPID_NONE);
    o.AddEdit(CRect(90, 20, 130, 40), PROPID_MAIN, PROPEDIT_PLAIN, 0, 0);
    o.AddInt(PROP_MEASURE_NUMBER_APPEARANCE, kReadRegistry, 2);
    o.AddLabel(53016, CRect(0, 45, 85, 60), PROPID_NONE);
    o.AddComboBox({"None", "Every staff", "Every measure"}, CRect(90, 45, 230, 270), PROPID_MAIN, false);
    o.AddGroup(53022, CRect(255, 55, 500, 105));
    o.AddInt(PROP_SHOW_CLEFS, kReadRegistry, 0);
    o.AddLabel(53023, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"in all systems.", "in first system only."}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(54033, CRect(0, 160, 250, 210));
    o.AddInt(PROP_LYRIC_APPEARANCE, kReadRegistry, 0);
    o.AddLabel(54034, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"Show and Print", "Don't show or print"}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(54037, CRect(255, 160, 500, 210));
    o.AddInt(PROP_CROSS_STAFF_LINE_STYLE, kReadRegistry, 0);
    o.AddLabel(54038, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"Solid", "Dotted"}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(54053, CRect(0, 270, 500, 365));
    AddCheck(o, PROP_DISPLAY_RHYTHMIC_ERRORS, true, 54066, CRect(0, 25, 300, 45));

    // "Score symbols"
    o.AddPage(53001);
    o.AddGroup(54001, CRect(0, 0, 250, 80));
    AddComboInt(o, PROP_TRIPLET_ANGLE, 0, {"Flat", "Beamed", "Round", "None"}, CRect(110, 0, 230, 270), 55012, CRect(0, 0, 100, 20));
    AddCheck(o, PROP_TRIPLET_INSIDE_BRACKET, false, 55024, CRect(0, 30, 200, 50));
    o.AddGroup(54070, CRect(0, 90, 250, 160));
    o.AddString(PROP_OCTAVA_FONT, kReadRegistry, "Times New Roman");
    o.AddLabel(54011, CRect(0, 0, 90, 20), PROPID_NONE);
    o.AddComboBox(fontFaces, CRect(100, 0, 230, 260), PROPID_MAIN, true);
    o.AddInt(PROP_OCTAVA_SIZE, kReadRegistry, 100);
    o.AddLabel(54015, CRect(0, 25, 90, 45), PROPID_NONE);
    o.AddEdit(CRect(100, 25, 200, 45), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);
    o.AddGroup(54003, CRect(260, 0, 500, 50));
    AddCheck(o, PROP_OVERLAP_NOTES, true, 54004, CRect(0, 0, 200, 20));
    o.AddGroup(54002, CRect(260, 60, 500, 110));
    AddComboInt(o, PROP_REHEARSAL_MARK_TYPE, 0, {"Numbers", "Letters"}, CRect(110, 0, 220, 270), 55015, CRect(0, 0, 100, 20));

    // "Page numbers"
    o.AddPage(54019);
    o.AddGroup(54019, CRect(0, 0, 350, 140));
    AddComboInt(o, PROP_PAGE_NUMBER_SHOW, 2, {"All pages", "Without first page", "None"}, CRect(160, 0, 330, 270), 54032,
                CRect(0, 0, 150, 20));
    AddComboInt(o, PROP_PAGE_NUMBER_HPOS, 2, {"Left", "Right", "Middle", "Inside", "Outside"}, CRect(160, 30, 330, 300), 54029,
                CRect(0, 30, 150, 50));
    AddComboInt(o, PROP_PAGE_NUMBER_VPOS, 1, {"Top", "Bottom"}, CRect(160, 60, 330, 300), 54028, CRect(0, 60, 150, 80));
    o.AddInt(PROP_FIRST_PAGE_NUMBER, kReadRegistry, 1);
    o.AddEdit(CRect(160, 90, 330, 110), PROPID_MAIN, PROPEDIT_SPIN, 1, 10000);
    o.AddLabel(55025, CRect(0, 90, 150, 110), PROPID_NONE);
}

void BuildDocumentPropertySchema(IPropertiesOwner& doc, const std::vector<CString>& fontFaces)
{
    constexpr bool kOwn = false;  // the document's own items start from their defaults
    doc.CreateSchemaTree(false);
    doc.SetDialogTitle(LoadStringText(54016));

    // "Text symbols": one row per kind of score text.
    doc.AddPage(54005);
    doc.AddGroup(54005, CRect(0, 0, 500, 260));
    struct TextRow {
        UINT label;
        int fontId;
        const char* font;
        bool bold, italic;
    };
    const TextRow rows[] = {{54006, 8256, "Times New Roman", true, true}, {54007, 8262, "Times New Roman", true, true},
                            {54008, 8268, "Times New Roman", true, true}, {54009, 8274, "Times New Roman", true, true},
                            {54010, 8280, "Times New Roman", true, true}, {54018, 8286, "Times New Roman", false, true},
                            {53010, 8293, "Arial", false, false}};
    for (size_t k = 0; k < std::size(rows); ++k) {
        const TextRow& r = rows[k];
        const int top = 30 + 30 * static_cast<int>(k);
        doc.AddString(r.fontId, kOwn, r.font);
        if (k == 0) {
            // Column headers of the grid travel with its first row.
            const struct {
                UINT id;
                int left, right;
            } headers[] = {{54011, 120, 280}, {54012, 280, 330}, {54013, 330, 370}, {54014, 370, 430}, {54015, 430, 487}};
            for (const auto& h : headers) doc.AddLabel(h.id, CRect(h.left, 0, h.right, 29), PROPID_NONE);
        }
        doc.AddLabel(r.label, CRect(0, top, 120, top + 20), PROPID_NONE);
        doc.AddComboBox(fontFaces, CRect(120, top, 280, top + 20), PROPID_MAIN, true);
        AddCheck(doc, r.fontId + 1, r.bold, 0, CRect(290, top, 330, top + 20), kOwn);
        AddCheck(doc, r.fontId + 2, r.italic, 0, CRect(340, top, 380, top + 20), kOwn);
        AddCheck(doc, r.fontId + 3, false, 0, CRect(390, top, 430, top + 20), kOwn);
        doc.AddInt(r.fontId + 4, kOwn, 100);
        doc.AddEdit(CRect(430, top, 490, top + 20), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);
    }
    doc.AddCommand(8292, 33212);
    doc.AddButton(46033, CRect(330, 280, 490, 300), PROPID_MAIN);

    BuildSharedDocumentPages(doc, fontFaces);

    // "Chord symbols"
    doc.AddPage(53000);
    doc.AddGroup(53027, CRect(0, 0, 500, 100));
    AddComboInt(doc, PROP_CHORD_APPEARANCE, 0, {"Chord name and fretboard", "Fretboard only", "Chord name only", "None"},
                CRect(200, 0, 400, 270), 55005, CRect(0, 0, 190, 20), kOwn);
    AddCheck(doc, PROP_CHORD_LONG_NAMES, true, 55007, CRect(0, 20, 200, 40), kOwn);
    doc.AddInt(PROP_CHORD_SCALE, kOwn, 100);
    doc.AddLabel(55006, CRect(0, 45, 190, 65), PROPID_NONE);
    doc.AddEdit(CRect(200, 45, 300, 65), PROPID_MAIN, PROPEDIT_SPIN, 10, 500);
    doc.AddGroup(53028, CRect(0, 110, 500, 180));
    doc.AddString(PROP_CHORD_FONT, kOwn, "Times New Roman");
    doc.AddLabel(54011, CRect(0, 0, 160, 20), PROPID_NONE);
    doc.AddLabel(54012, CRect(300, 0, 350, 20), PROPID_NONE);
    doc.AddLabel(54013, CRect(350, 0, 410, 20), PROPID_NONE);
    doc.AddLabel(54015, CRect(430, 0, 488, 20), PROPID_NONE);
    doc.AddComboBox(fontFaces, CRect(0, 20, 160, 230), PROPID_MAIN, true);
    doc.AddDword(PROP_CHORD_COLOR, kOwn, RGB(0, 0, 0));
    doc.AddButton(55001, CRect(170, 20, 245, 40), PROPID_MAIN);
    doc.AddLabelText(CString(), CRect(250, 20, 280, 40), PROPID_DISPLAY);  // swatch of the edit copy
    AddCheck(doc, PROP_CHORD_BOLD, false, 0, CRect(310, 20, 350, 40), kOwn);
    AddCheck(doc, PROP_CHORD_ITALIC, false, 0, CRect(360, 20, 400, 40), kOwn);
    doc.AddInt(PROP_CHORD_SIZE, kOwn, 100);
    doc.AddEdit(CRect(430, 20, 490, 40), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);

    // "Playback"
    doc.AddPage(53017);
    doc.AddGroup(53018, CRect(0, 0, 500, 50));
    AddComboInt(doc, PROP_GRACE_NOTES_MODE, 1, {"On the Beat (Accaciatura)", "Before the Beat"}, CRect(200, 0, 450, 300), 53021,
                CRect(0, 0, 200, 20), kOwn);
    doc.AddGroup(61607, CRect(0, 55, 500, 105));
    AddComboInt(doc, PROP_PLAY_AS_WRITTEN, 0, {"Lock to Time Signature", "Play all measures as written"}, CRect(200, 0, 450, 300),
                61604, CRect(0, 0, 200, 20), kOwn);
    doc.AddGroup(61610, CRect(0, 110, 500, 160));
    AddCheck(doc, PROP_SWING, false, 61611, CRect(0, 0, 400, 20), kOwn);
    doc.AddGroup(61612, CRect(0, 165, 500, 260));
    AddCheck(doc, PROP_RANDOMIZE, false, 61613, CRect(0, 0, 300, 20), kOwn);
    doc.AddInt(PROP_RANDOM_START_TIME, kOwn, 5);
    doc.AddLabel(61614, CRect(0, 25, 200, 45), PROPID_NONE);
    doc.AddSlider(CRect(200, 25, 450, 45), 1, 50, PROPID_MAIN, PROPSLIDER_VALUE_LABEL, CRect(455, 25, 480, 45), "%d%%");
    doc.AddInt(PROP_RANDOM_VELOCITY, kOwn, 15);
    doc.AddLabel(61615, CRect(0, 50, 200, 70), PROPID_NONE);
    doc.AddSlider(CRect(200, 50, 450, 70), 1, 50, PROPID_MAIN, PROPSLIDER_VALUE_LABEL, CRect(455, 50, 480, 70), "%d%%");

    doc.CreateHiddenTree(false);
    doc.AddInt(PROP_SAVED_MEASURE_NUMBER_APPEARANCE, kOwn, 2);
}
