/*
 * Declares the settings of the application and of a document, with their ids and defaults, and
 * lays out the preference pages that edit them. Controls are given no setting id, so the order of
 * calls ties them together: an item is registered first and the controls that follow belong to it.
 * Pages, groups and items likewise go into whatever was opened last, which makes the sequence of
 * calls part of the meaning. The two pages common to documents and program, and the page number
 * page with them, come from one builder that both schemas call.
 */
#include "app/settings/Catalogue.h"

#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

namespace {

// The default for the helpers' last argument. Document items that must not start from the registry
// have to pass false explicitly.
constexpr bool kReadRegistry = true;

// Colour rows of the "Color settings" and "Karaoke settings" pages.
struct ColumnLayout {
    // Left and right edges of a colour row's label, button and swatch; the vertical place comes
    // from the caller.
    int labelLeft, labelRight, buttonLeft, buttonRight, swatchLeft, swatchRight;
};
constexpr ColumnLayout kColorLeft{0, 130, 130, 200, 206, 233};
constexpr ColumnLayout kColorRight{242, 375, 378, 448, 453, 480};
constexpr ColumnLayout kChannelLeft{0, 130, 130, 200, 206, 235};
constexpr ColumnLayout kChannelRight{255, 375, 375, 445, 451, 480};
constexpr UINT kChangeButton = IDS_CHANGE;

// Registers the colour before its controls, since the button and the swatch find it only by
// following it. The row is 20 units high, so callers must step by more than that: the pages here
// use 26 and 28.
void AddColorRow(IPropertiesOwner& o, int id, COLORREF def, const CString& label, const ColumnLayout& c, int top)
{
    o.AddDword(id, kReadRegistry, def);
    o.AddLabelText(label, CRect(c.labelLeft, top, c.labelRight, top + 20), PROPID_NONE);
    o.AddButton(kChangeButton, CRect(c.buttonLeft, top, c.buttonRight, top + 20), PROPID_MAIN);
    // The swatch is an unfilled value display, so that it paints the edit copy of the colour (a filled
    // label would always paint its fixed fill colour).
    o.AddLabelText(CString(), CRect(c.swatchLeft, top, c.swatchRight, top + 20), PROPID_DISPLAY);
}

// A caption of 0 makes a box without text of its own, as in the text symbol grid, where column
// headers name the boxes.
void AddCheck(IPropertiesOwner& o, int id, bool def, UINT caption, const CRect& rect, bool fromRegistry = kReadRegistry)
{
    o.AddBool(id, fromRegistry, def);
    o.AddCheckBox(caption, rect, PROPID_MAIN);
}

// No mapping is passed besides the entries, so the stored integer stands for a position counted
// from 0. With def 2, the page number list starts at "None". Reordering or inserting entries
// therefore changes what saved values mean; new entries belong at the end. The combo rectangles
// are mostly much taller than one line because a Win32 combo box counts its drop-down list in its
// height.
void AddComboInt(IPropertiesOwner& o, int id, int def, const std::vector<CString>& entries, const CRect& combo, UINT label,
                 const CRect& labelRect, bool fromRegistry = kReadRegistry)
{
    o.AddInt(id, fromRegistry, def);
    o.AddComboBox(entries, combo, PROPID_MAIN, false);
    o.AddLabel(label, labelRect, PROPID_NONE);
}

// The last two settings have no control on the page, yet they are registered here so that the
// dialogs using them find a sensible default.
void BuildUserInterfacePage(IPropertiesOwner& o)
{
    o.AddPage(IDS_USER_INTERFACE);
    o.AddGroup(IDS_PALETTE_OPTIONS, CRect(0, 0, 500, 70));
    AddCheck(o, PROP_PALETTE_RECYCLE, true, IDS_RECYCLE, CRect(0, 0, 230, 20));
    AddCheck(o, PROP_SMART_PALETTES, true, IDS_ACTIVATE_SMART_PALETTES, CRect(0, 20, 230, 40));
    // Coordinates start again at 0 in each group: this one begins at 80 on the page, while its
    // first check box is at top 0.
    o.AddGroup(IDS_SCORE_EDITING, CRect(0, 80, 500, 170));
    AddCheck(o, PROP_SHOW_ACTIVE_STAFF, false, IDS_SHOW_ACTIVE_STAFF, CRect(0, 0, 500, 20));
    AddCheck(o, PROP_SHOW_MARGINS, false, IDS_SHOW_MARGINS, CRect(0, 20, 500, 40));
    o.AddGroup(IDS_STARTING_PROGRAM, CRect(0, 180, 500, 250));
    AddCheck(o, PROP_SHOW_TASK_WINDOW, true, IDS_SHOW_TASK_WINDOW_ON_START, CRect(0, 0, 430, 20));
    // The per-line dialogs' remembered answer to their question about unapplied changes. Unregistered
    // it would read -1, which those dialogs take as "discard": every change would be lost unasked.
    o.AddInt(PROP_LINE_DIALOG_CHANGES_ANSWER, kReadRegistry, 0);
    // The system manager's question before changes that lose notes; asked until turned off there.
    o.AddBool(PROP_SYSTEM_MANAGER_ASK_LOSS, kReadRegistry, true);
}

void BuildPageTypePage(IPropertiesOwner& o)
{
    o.AddPage(IDS_PAGE_TYPE_AND_PRINTING);
    o.AddGroup(IDS_PAGE_TYPE_DEFAULT_SETTINGS, CRect(0, 0, 500, 80));
    AddComboInt(o, PROP_DEFAULT_PAGE_TYPE, 0, {"Letter (8.5 x 11 in.)", "A4 (210 x 297 mm)", "Legal (8.5 x 14 in.)"},
                CRect(300, 0, 480, 200), IDS_DEFAULT_PAGE_TYPE, CRect(0, 0, 300, 20));
    AddComboInt(o, PROP_DEFAULT_ORIENTATION, 0, {"Portrait", "Landscape"}, CRect(300, 30, 480, 230), IDS_DEFAULT_PAGE_ORIENTATION, CRect(0, 30, 300, 50));
    o.AddGroup(IDS_PRINTING_AND_MUSICXML_OUTPUT, CRect(0, 90, 500, 170));
    AddCheck(o, PROP_CENTER_MUSIC_ON_PAGE, true, IDS_CENTER_MUSIC_ON_PAGE, CRect(0, 15, 300, 35));
}

// The calibration value is registered before the bar, the help text and the edit field, with no
// other item in between, so that the edit at the end still belongs to it.
void BuildUnitsPage(IPropertiesOwner& o)
{
    o.AddPage(IDS_UNITS_AND_ZOOM);
    o.AddGroup(IDS_DISPLAY_UNITS, CRect(0, 0, 500, 50));
    AddComboInt(o, PROP_PAGE_UNITS, 0, {"inches", "cm"}, CRect(160, 0, 240, 200), IDS_PAGE_UNITS, CRect(0, 0, 150, 20));
    o.AddGroup(IDS_ZOOM_CALIBRATION, CRect(0, 50, 500, 160));
    o.AddDouble(PROP_ZOOM_CALIBRATION, kReadRegistry, 4.3);
    o.AddLabel(0, CRect(20, 0, 460, 3), PROPID_DISPLAY, true, RGB(0, 0, 0));  // the bar to measure
    o.AddLabel(IDS_ZOOM_CALIBRATION_HELP, CRect(0, 10, 480, 58), PROPID_NONE);
    o.AddEdit(CRect(0, 58, 50, 82), PROPID_MAIN, PROPEDIT_PLAIN, 0, 0);
}

void BuildTablaturePage(IPropertiesOwner& o)
{
    o.AddPage(IDS_TABULATURE);
    o.AddGroup(IDS_TABULATURE, CRect(0, 0, 500, 70));
    AddCheck(o, PROP_TAB_PRINT_NOTE_VALUES, true, IDS_PRINT_NOTE_VALUES, CRect(0, 0, 400, 20));
    // The spin field below accepts 0 to 60, so the default has to stay within that range.
    o.AddInt(PROP_TAB_NUMBER_TIMER, kReadRegistry, 4);
    o.AddEdit(CRect(170, 25, 220, 45), PROPID_MAIN, PROPEDIT_SPIN, 0, 60);
    o.AddLabel(IDS_TAB_NUMBER_TIMER, CRect(0, 25, 160, 45), PROPID_NONE);
}

void BuildColorPage(IPropertiesOwner& o)
{
    o.AddPage(IDS_COLOR_SETTINGS);
    o.AddGroup(IDS_SCORE_COLORS, CRect(0, 0, 500, 308));
    struct Row {
        int id;
        COLORREF def;
        UINT label;
        bool right;
        int row;
    };
    // Column and row are given apart from the id, because the ids don't follow the layout: 1561 is
    // the last row on the right, while 1560 and 1562 are rows 1 and 2. Move a colour by its last
    // two fields and keep its id, under which the value is saved.
    const Row rows[] = {
        {1552, RGB(0, 0, 0), IDS_DEFAULT_COLOR, false, 0},        {1553, RGB(255, 170, 255), IDS_ERROR, false, 1},
        {1554, RGB(0, 0, 0), IDS_1ST_VOICE, false, 2},        {1555, RGB(204, 0, 0), IDS_2ND_VOICE, false, 3},
        {1556, RGB(0, 204, 0), IDS_3RD_VOICE, false, 4},      {1557, RGB(0, 0, 204), IDS_4TH_VOICE, false, 5},
        {1558, RGB(153, 153, 153), IDS_HIDDEN_SYMBOL, false, 6},  {1569, RGB(128, 128, 128), IDS_MARGINS, false, 7},
        {1559, RGB(153, 153, 153), IDS_1ST_HIDDEN_VOICE, true, 0},   {1560, RGB(255, 153, 153), IDS_2ND_HIDDEN_VOICE, true, 1},
        {1562, RGB(153, 255, 153), IDS_3RD_HIDDEN_VOICE, true, 2},   {1563, RGB(153, 153, 255), IDS_4TH_HIDDEN_VOICE, true, 3},
        {1564, RGB(128, 128, 64), IDS_SELECTED, true, 4},    {1568, RGB(215, 237, 249), IDS_SELECTED_MEASURE, true, 5},
        {1565, RGB(255, 255, 0), IDS_HIGHLIGHTED, true, 6},     {1567, RGB(57, 214, 255), IDS_HIGHLIGHTED_VERT_EVENT, true, 7},
        {1566, RGB(255, 255, 255), IDS_QSN_PAGE_BACKGROUND, true, 8},   {1561, RGB(255, 255, 192), IDS_IMAGE_PAGE_BACKGROUND, true, 9},
    };
    // Rows are 28 apart, so row 9 covers 252 to 272 and still fits the group's height of 308.
    for (const Row& r : rows) AddColorRow(o, r.id, r.def, LoadStringText(r.label), r.right ? kColorRight : kColorLeft, 28 * r.row);
    o.AddGroup(IDS_PRINTING, CRect(0, 320, 500, 370));
    AddCheck(o, PROP_PRINT_COLORS, false, IDS_PRINT_COLORS, CRect(0, 0, 450, 20));
}

void BuildMidiPage(IPropertiesOwner& o, const CAppCatalogueEnvironment& env)
{
    o.AddPage(IDS_MIDI);
    o.AddGroup(IDS_MIDI_INSTRUMENT_DEFAULTS, CRect(0, 0, 500, 150));
    // Cell (parts per system p, staff s): id, default. Rows start at top 25 p, staff columns at 100 s.
    struct Cell {
        int id, parts, staff, def;
    };
    // A triangular grid: a system of p parts has staves 1 to p, which gives 1 + 2 + 3 + 4 = 10
    // cells. The defaults are positions in env.instrumentTemplateNames, the highest being 67, so
    // the order of that list matters to saved values.
    const Cell cells[] = {{1872, 1, 1, 9}, {1873, 2, 1, 0}, {1874, 2, 2, 1}, {1875, 3, 1, 21}, {1876, 3, 2, 0},
                          {1877, 3, 3, 1}, {1878, 4, 1, 66}, {1879, 4, 2, 67}, {1880, 4, 3, 0}, {1881, 4, 4, 1}};
    // Column 0 holds the row headings. Column 2 spans 200 to 299, and the last one stops at 485 to
    // stay inside the group.
    auto column = [](int c) { return CRect(100 * c, 0, c == 4 ? 485 : 100 * c + 99, 0); };
    for (const Cell& cell : cells) {
        const int top = 25 * cell.parts;
        o.AddInt(cell.id, kReadRegistry, cell.def);
        if (cell.id == 1872) {
            // The grid's column headers belong to the group; they travel with its first cell.
            for (int c = 0; c <= 4; ++c) {
                const CRect col = column(c);
                // The five header texts must have consecutive string ids starting with
                // IDS_STAVES_PER_SYSTEM.
                o.AddLabel(IDS_STAVES_PER_SYSTEM + c, CRect(col.left, 0, col.right, 20), PROPID_NONE);
            }
        }
        // A row gets its heading with its first staff. The text ids must be consecutive too: three
        // parts use IDS_1_PART_PER_SYSTEM + 2. These labels stand between the item and its combo
        // box but take PROPID_NONE, so they don't claim the value.
        if (cell.staff == 1) o.AddLabel(IDS_1_PART_PER_SYSTEM - 1 + cell.parts, CRect(0, top, 99, top + 20), PROPID_NONE);
        const CRect col = column(cell.staff);
        // The top is that of the row and the extra 200 is for the opened list, which reaches over
        // the rows below.
        o.AddComboBox(env.instrumentTemplateNames, CRect(col.left, top, col.right, top + 200), PROPID_MAIN, false);
    }

    o.AddGroup(IDS_CHANNEL_COLORS, CRect(0, 160, 500, 392));
    // Indexed from 0, while channels are counted from 1: channel 1 takes the first colour.
    const COLORREF channelColors[16] = {RGB(0, 0, 0),       RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                        RGB(0, 255, 255),   RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 128, 0),
                                        RGB(128, 128, 128), RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),
                                        RGB(0, 128, 128),   RGB(128, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192)};
    const CString format = LoadStringText(IDS_CHANNEL_N);
    for (int n = 1; n <= 16; ++n) {
        CString label;
        // The cast fixes the type handed to the variadic Format, which can't check it against the
        // loaded format text.
        label.Format(format.GetString(), static_cast<unsigned>(n));
        const bool right = n > 8;
        // Eight channels per column. Channel 12 goes to the right with top 26 * (11 % 8) = 78, and
        // its id is the first channel id + 11.
        AddColorRow(o, PROP_MIDI_CHANNEL_COLOR_FIRST + n - 1, channelColors[n - 1], label, right ? kChannelRight : kChannelLeft,
                    26 * ((n - 1) % 8));
    }
}

// The three colour rows borrow the left channel columns, spaced by 28; the ball colour continues
// at 84 but is a choice of two entries, so it is an integer with a combo box instead of a colour
// row.
void BuildKaraokePage(IPropertiesOwner& o)
{
    o.AddPage(IDS_KARAOKE_SETTINGS);
    o.AddGroup(IDS_COLORS, CRect(0, 0, 500, 130));
    AddColorRow(o, PROP_KARAOKE_BACKGROUND, RGB(255, 255, 255), LoadStringText(IDS_BACKGROUND), kChannelLeft, 0);
    AddColorRow(o, PROP_KARAOKE_CURRENT_LYRIC, RGB(255, 0, 128), LoadStringText(IDS_CURRENT_LYRIC), kChannelLeft, 28);
    AddColorRow(o, PROP_KARAOKE_LYRIC_TEXT, RGB(64, 0, 128), LoadStringText(IDS_LYRIC_TEXT), kChannelLeft, 56);
    o.AddInt(PROP_KARAOKE_BALL_COLOR, kReadRegistry, 0);
    o.AddLabel(IDS_BALL_COLOR, CRect(0, 84, 130, 104), PROPID_NONE);
    o.AddComboBox({"For light background", "For dark background"}, CRect(130, 84, 300, 200), PROPID_MAIN, false);
    o.AddGroup(IDS_OPTIONS, CRect(0, 140, 500, 245));
    AddCheck(o, PROP_KARAOKE_DASHES, false, IDS_SHOW_DASHES_AND_UNDERLINES, CRect(0, 0, 250, 20));
    // One integer serves both radio buttons. Their last argument is the value each stands for, so
    // 0 starts with scrolling lyrics and 1 means the scrolling ball.
    o.AddInt(PROP_KARAOKE_SCROLL_MODE, kReadRegistry, 0);
    o.AddRadioButton(IDS_SCROLL_LYRICS, CRect(0, 28, 250, 50), PROPID_MAIN, 0);
    o.AddRadioButton(IDS_SCROLL_BALL, CRect(0, 50, 250, 75), PROPID_MAIN, 1);
    AddComboInt(o, PROP_KARAOKE_BALL_FREQUENCY, 0, {"Quarter", "Eighth", "Sixteenth"}, CRect(350, 0, 480, 200), IDS_BALL_FREQUENCY,
                CRect(250, 0, 350, 20));
    AddComboInt(o, PROP_KARAOKE_TEXT_SIZE, 2, {"Smallest", "Smaller", "Medium", "Larger", "Largest"}, CRect(350, 28, 480, 228), IDS_TEXT_SIZE,
                CRect(250, 28, 350, 50));
}

void BuildPdfPage(IPropertiesOwner& o, const CAppCatalogueEnvironment& env)
{
    o.AddPage(IDS_QSN_PDF);
    o.AddGroup(IDS_QSN_TO_PDF_CONVERSION, CRect(0, 0, 500, 250));
    // The default depends on the machine: the environment supplies a position in this list, so its
    // numbering must match the order here, with 0 for "None".
    AddComboInt(o, PROP_PDF_DRIVER, env.firstInstalledPdfDriver, {"None", "CutePDF", "PDF995", "PDFCreator", "Other"},
                CRect(200, 0, 480, 200), IDS_SAVE_AS_PDF_DRIVER, CRect(0, 0, 200, 20));
    // The printer name has no edit field. The empty label displays the value, and the button is
    // the control attached to it.
    o.AddString(PROP_PDF_OTHER_PRINTER, kReadRegistry, CString());
    o.AddLabel(IDS_OTHER_PRINTER_NAME, CRect(0, 25, 200, 45), PROPID_NONE);
    o.AddLabelText(CString(), CRect(200, 25, 420, 45), PROPID_DISPLAY);
    o.AddButton(IDS_CHOOSE, CRect(420, 25, 480, 45), PROPID_MAIN);
    const struct {
        int id;
        UINT command, caption;
        int top;
    } installers[] = {{8339, 33221, IDS_INSTALL_CUTEPDF, 130}, {8340, 33222, IDS_INSTALL_PDF995, 160}, {8341, 33223, IDS_INSTALL_PDFCREATOR, 190}};
    // Each installer is a command item followed by its button, so the button runs the command
    // registered just before it.
    for (const auto& i : installers) {
        o.AddCommand(i.id, i.command);
        o.AddButton(i.caption, CRect(200, i.top, 480, i.top + 25), PROPID_MAIN);
    }
}

}  // namespace

// Gives the Windows virtual key code for a character, with 0x100 added when shift is needed.
// Letter keys have the codes of the capitals, so 'a' becomes 0x41 and 'A' becomes 0x141; digits
// keep their own code. Characters not covered give 0, the same value that unassigned MIDI keys
// have in the drum kit's table.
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

// The tree is created before anything is added to it. The page builders then run in the order in
// which the pages are added, with the shared pages last.
void BuildApplicationPreferencesSchema(IPropertiesOwner& app, const CAppCatalogueEnvironment& env)
{
    app.CreateSchemaTree(true);
    app.SetDialogTitle(LoadStringText(IDS_PROGRAM_PREFERENCES));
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

// Registers the program's settings that have no page, as the hidden tree is opened first and no
// controls are added. An id used through calls such as GetHiddenBool gets its default from the
// tables here.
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
        // Recovery copies: on, every 10 recorded, undone or redone actions.
        {PROP_AUTOSAVE_RULE, 1}, {PROP_AUTOSAVE_ACTION_COUNT, 10},
        // Playback defaults of score symbols.
        {1025, 50}, {1026, 105}, {1027, 25}, {1028, 50}, {1029, 105}, {1030, 5}, {1047, 100}, {1048, 150}, {1049, 100},
        {1050, 35}, {1051, 100}, {1052, 50}, {1067, 0}, {1062, 32}, {1068, 50}, {1064, 30}, {1066, 50}, {1065, 25},
    };
    for (const IntRow& r : ints) app.AddInt(r.id, kReadRegistry, r.def);
    // One default per dynamics id, by position: the id PROP_DYNAMICS_VELOCITY_FIRST + 5 starts at
    // 65. The values stay within MIDI's velocity range of 0 to 127.
    static const int dynamicsVelocity[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    for (int k = 0; k < 16; ++k) app.AddInt(PROP_DYNAMICS_VELOCITY_FIRST + k, kReadRegistry, dynamicsVelocity[k]);
    // Counts from 1, so the base id itself is not registered here. The defaults go from 30 to 240
    // in steps of 30; k = 4 gives 120.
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
    // Ids 520 and 521 are the only ones that skip the registry and start from their default. The
    // document's recording commands toggle 1430 (external timer), 1431 (metronome) and 1440
    // (synchro start), of which only the metronome starts switched on.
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
    // The two parts are joined as they are, with no separator added, so one of them has to bring
    // it.
    app.AddString(PROP_SAMPLE_FILES_FOLDER, kReadRegistry, documents + LoadStringText(IDS_SAMPLE_FILES_FOLDER));
    app.AddString(PROP_VST_PLUGIN_PATH, kReadRegistry, env.defaultVstPluginPath);

    // The virtual drum kit's computer keys, one per MIDI key.
    DWORD keys[128] = {};
    const struct {
        char ch;
        int key;
    } drumKeys[] = {{'z', 35}, {'x', 36}, {'c', 38}, {'v', 40}, {'a', 41}, {'n', 42}, {'m', 44}, {'s', 45},
                    {',', 46}, {'d', 48}, {'j', 49}, {'h', 51}, {'b', 54}, {'g', 63}, {'f', 64}, {'k', 81}};
    // The MIDI key is the index and the computer key the value: 'c' puts 0x43 at position 38.
    for (const auto& k : drumKeys) keys[k.key] = DrumKitKeyForCharacter(k.ch);
    // All 128 ids are registered, including the unassigned ones, so that every MIDI key has an
    // item of its own. The id is the first one plus the MIDI key number.
    for (int n = 0; n < 128; ++n) app.AddDword(PROP_DRUM_KIT_KEY_FIRST + n, kReadRegistry, keys[n]);
}

// Called for the program's preferences and for each document schema, with the same ids in both.
// Every item here is registered with kReadRegistry, also in a document, unlike the document's own
// items. A setting added here therefore appears in both dialogs.
void BuildSharedDocumentPages(IPropertiesOwner& o, const std::vector<CString>& fontFaces)
{
    // "Systems"
    o.AddPage(IDS_SYSTEMS);
    o.AddGroup(IDS_PART_NAMES, CRect(0, 0, 500, 50));
    AddComboInt(o, PROP_SHOW_PART_NAMES, 3,
                {"Names and abbreviations", "Names only", "Abbreviations only", "Abbreviate only 1st system", "Part numbers",
                 "Don't show"},
                CRect(180, 0, 480, 270), IDS_SHOW_PART_NAMES, CRect(0, 0, 175, 20));
    o.AddGroup(IDS_MEASURE_NUMBERS, CRect(0, 55, 250, 155));
    AddCheck(o, PROP_NUMBER_FIRST_MEASURE, true, IDS_NUMBER_FIRST_MEASURE, CRect(0, 0, 230, 20));
    // The item comes after the check box that precedes it, and its label and edit follow at once;
    // placing another item between them would attach the edit to that one.
    o.AddInt(PROP_MEASURE_START_NUMBER, kReadRegistry, 1);
    o.AddLabel(IDS_STARTING_NUMBER, CRect(0, 25, 85, 40), PROPID_NONE);
    o.AddEdit(CRect(90, 20, 130, 40), PROPID_MAIN, PROPEDIT_PLAIN, 0, 0);
    // The default 2 selects "Every measure". BuildDocumentPropertySchema uses the same default for
    // the saved copy of this value, so the two should change together.
    o.AddInt(PROP_MEASURE_NUMBER_APPEARANCE, kReadRegistry, 2);
    o.AddLabel(IDS_APPEARANCE, CRect(0, 45, 85, 60), PROPID_NONE);
    o.AddComboBox({"None", "Every staff", "Every measure"}, CRect(90, 45, 230, 270), PROPID_MAIN, false);
    o.AddGroup(IDS_CLEFS, CRect(255, 55, 500, 105));
    o.AddInt(PROP_SHOW_CLEFS, kReadRegistry, 0);
    o.AddLabel(IDS_SHOW_CLEFS, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"in all systems.", "in first system only."}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(IDS_LYRIC, CRect(0, 160, 250, 210));
    o.AddInt(PROP_LYRIC_APPEARANCE, kReadRegistry, 0);
    o.AddLabel(IDS_LYRIC_APPEARANCE, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"Show and Print", "Don't show or print"}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(IDS_CROSS_STAFF_VOICING, CRect(255, 160, 500, 210));
    o.AddInt(PROP_CROSS_STAFF_LINE_STYLE, kReadRegistry, 0);
    o.AddLabel(IDS_LINE_STYLE, CRect(0, 0, 85, 15), PROPID_NONE);
    o.AddComboBox({"Solid", "Dotted"}, CRect(90, 0, 230, 270), PROPID_MAIN, false);
    o.AddGroup(IDS_EDITING, CRect(0, 270, 500, 365));
    AddCheck(o, PROP_DISPLAY_RHYTHMIC_ERRORS, true, IDS_DISPLAY_RHYTHMIC_ERRORS, CRect(0, 25, 300, 45));

    // "Score symbols"
    o.AddPage(IDS_SCORE_SYMBOLS);
    o.AddGroup(IDS_TRIPLET, CRect(0, 0, 250, 80));
    AddComboInt(o, PROP_TRIPLET_ANGLE, 0, {"Flat", "Beamed", "Round", "None"}, CRect(110, 0, 230, 270), IDS_TRIPLET_ANGLE, CRect(0, 0, 100, 20));
    AddCheck(o, PROP_TRIPLET_INSIDE_BRACKET, false, IDS_INSIDE_BRACKET, CRect(0, 30, 200, 50));
    o.AddGroup(IDS_OCTAVAS, CRect(0, 90, 250, 160));
    // A font is stored as text, so its combo box passes true where the boxes for integer choices
    // pass false.
    o.AddString(PROP_OCTAVA_FONT, kReadRegistry, "Times New Roman");
    o.AddLabel(IDS_FONT_NAME, CRect(0, 0, 90, 20), PROPID_NONE);
    o.AddComboBox(fontFaces, CRect(100, 0, 230, 260), PROPID_MAIN, true);
    o.AddInt(PROP_OCTAVA_SIZE, kReadRegistry, 100);
    o.AddLabel(IDS_SIZE_PERCENT, CRect(0, 25, 90, 45), PROPID_NONE);
    o.AddEdit(CRect(100, 25, 200, 45), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);
    o.AddGroup(IDS_OVERLAP_MODE, CRect(260, 0, 500, 50));
    AddCheck(o, PROP_OVERLAP_NOTES, true, IDS_OVERLAP_NOTES, CRect(0, 0, 200, 20));
    o.AddGroup(IDS_REHEARSAL_MARKS, CRect(260, 60, 500, 110));
    AddComboInt(o, PROP_REHEARSAL_MARK_TYPE, 0, {"Numbers", "Letters"}, CRect(110, 0, 220, 270), IDS_SYMBOL_TYPE, CRect(0, 0, 100, 20));

    // "Page numbers"
    o.AddPage(IDS_PAGE_NUMBERS);
    o.AddGroup(IDS_PAGE_NUMBERS, CRect(0, 0, 350, 140));
    // With 2 the numbers start hidden. The position defaults below, "Middle" and "Bottom", apply
    // once another entry is chosen.
    AddComboInt(o, PROP_PAGE_NUMBER_SHOW, 2, {"All pages", "Without first page", "None"}, CRect(160, 0, 330, 270), IDS_SHOW,
                CRect(0, 0, 150, 20));
    AddComboInt(o, PROP_PAGE_NUMBER_HPOS, 2, {"Left", "Right", "Middle", "Inside", "Outside"}, CRect(160, 30, 330, 300), IDS_HORIZONTAL_POSITION,
                CRect(0, 30, 150, 50));
    AddComboInt(o, PROP_PAGE_NUMBER_VPOS, 1, {"Top", "Bottom"}, CRect(160, 60, 330, 300), IDS_VERTICAL_POSITION, CRect(0, 60, 150, 80));
    o.AddInt(PROP_FIRST_PAGE_NUMBER, kReadRegistry, 1);
    o.AddEdit(CRect(160, 90, 330, 110), PROPID_MAIN, PROPEDIT_SPIN, 1, 10000);
    o.AddLabel(IDS_SET_BEGINNING_PAGE_NUMBER, CRect(0, 90, 150, 110), PROPID_NONE);
}

// Builds a document's visible pages first and its hidden tree at the end. The application's owner
// has to be set up separately, since nothing here registers program-wide settings such as the
// colours.
void BuildDocumentPropertySchema(IPropertiesOwner& doc, const std::vector<CString>& fontFaces)
{
    constexpr bool kOwn = false;  // the document's own items start from their defaults
    doc.CreateSchemaTree(false);
    doc.SetDialogTitle(LoadStringText(IDS_DOCUMENT_PREFERENCES));

    // "Text symbols": one row per kind of score text.
    doc.AddPage(IDS_TEXT_SYMBOLS);
    doc.AddGroup(IDS_TEXT_SYMBOLS, CRect(0, 0, 500, 260));
    struct TextRow {
        UINT label;
        int fontId;
        const char* font;
        bool bold, italic;
    };
    // Each row takes five ids from its font id on: font, bold, italic, underline and size. The
    // font ids are therefore spaced by 6, except for the last: 8292 is the text styles command, so
    // measure numbers start at 8293. A new row needs five free ids in a run.
    const TextRow rows[] = {{IDS_MULTIMEASURE_RESTS, 8256, "Times New Roman", true, true}, {IDS_TUPLETS, 8262, "Times New Roman", true, true},
                            {IDS_DYNAMICS, 8268, "Times New Roman", true, true}, {IDS_CODA_MARKINGS, 8274, "Times New Roman", true, true},
                            {IDS_TEMPO, 8280, "Times New Roman", true, true}, {IDS_EXPRESSION, 8286, "Times New Roman", false, true},
                            {IDS_MEASURE_NUMBERS, 8293, "Arial", false, false}};
    for (size_t k = 0; k < std::size(rows); ++k) {
        const TextRow& r = rows[k];
        // The first 30 units are for the headers; the seventh row (k = 6) lies at 210 to 230,
        // inside the group's 260.
        const int top = 30 + 30 * static_cast<int>(k);
        doc.AddString(r.fontId, kOwn, r.font);
        if (k == 0) {
            // Column headers of the grid travel with its first row.
            const struct {
                UINT id;
                int left, right;
            } headers[] = {{IDS_FONT_NAME, 120, 280}, {IDS_BOLD, 280, 330}, {IDS_ITALIC, 330, 370}, {IDS_UNDERLINE, 370, 430}, {IDS_SIZE_PERCENT, 430, 487}};
            for (const auto& h : headers) doc.AddLabel(h.id, CRect(h.left, 0, h.right, 29), PROPID_NONE);
        }
        doc.AddLabel(r.label, CRect(0, top, 120, top + 20), PROPID_NONE);
        doc.AddComboBox(fontFaces, CRect(120, top, 280, top + 20), PROPID_MAIN, true);
        AddCheck(doc, r.fontId + 1, r.bold, 0, CRect(290, top, 330, top + 20), kOwn);
        AddCheck(doc, r.fontId + 2, r.italic, 0, CRect(340, top, 380, top + 20), kOwn);
        AddCheck(doc, r.fontId + 3, false, 0, CRect(390, top, 430, top + 20), kOwn);
        // The size is a percentage, 100 for unchanged, and its spin field allows 10 to 300.
        doc.AddInt(r.fontId + 4, kOwn, 100);
        doc.AddEdit(CRect(430, top, 490, top + 20), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);
    }
    doc.AddCommand(8292, 33212);
    // Its top of 280 is beyond the group's height of 260, so the button stands below the frame.
    doc.AddButton(IDS_TEXT_STYLES, CRect(330, 280, 490, 300), PROPID_MAIN);

    // Placed here, the shared pages come between the text symbols and the chord symbols.
    BuildSharedDocumentPages(doc, fontFaces);

    // "Chord symbols"
    doc.AddPage(IDS_CHORD_SYMBOLS);
    doc.AddGroup(IDS_GENERAL, CRect(0, 0, 500, 100));
    // The explicit kOwn overrides the helper's default, which would read the registry.
    AddComboInt(doc, PROP_CHORD_APPEARANCE, 0, {"Chord name and fretboard", "Fretboard only", "Chord name only", "None"},
                CRect(200, 0, 400, 270), IDS_CHORD_SYMBOL_APPEARANCE, CRect(0, 0, 190, 20), kOwn);
    AddCheck(doc, PROP_CHORD_LONG_NAMES, true, IDS_LONG_TONALITY_CHORD_NAMES, CRect(0, 20, 200, 40), kOwn);
    doc.AddInt(PROP_CHORD_SCALE, kOwn, 100);
    doc.AddLabel(IDS_GUITAR_CHORDS_SCALE, CRect(0, 45, 190, 65), PROPID_NONE);
    doc.AddEdit(CRect(200, 45, 300, 65), PROPID_MAIN, PROPEDIT_SPIN, 10, 500);
    doc.AddGroup(IDS_CHORD_NAME, CRect(0, 110, 500, 180));
    doc.AddString(PROP_CHORD_FONT, kOwn, "Times New Roman");
    doc.AddLabel(IDS_FONT_NAME, CRect(0, 0, 160, 20), PROPID_NONE);
    doc.AddLabel(IDS_BOLD, CRect(300, 0, 350, 20), PROPID_NONE);
    doc.AddLabel(IDS_ITALIC, CRect(350, 0, 410, 20), PROPID_NONE);
    doc.AddLabel(IDS_SIZE_PERCENT, CRect(430, 0, 488, 20), PROPID_NONE);
    doc.AddComboBox(fontFaces, CRect(0, 20, 160, 230), PROPID_MAIN, true);
    // Written out instead of using AddColorRow, which would read the registry and add a label and
    // a fixed column layout that don't fit this row.
    doc.AddDword(PROP_CHORD_COLOR, kOwn, RGB(0, 0, 0));
    doc.AddButton(IDS_COLOR, CRect(170, 20, 245, 40), PROPID_MAIN);
    doc.AddLabelText(CString(), CRect(250, 20, 280, 40), PROPID_DISPLAY);  // swatch of the edit copy
    AddCheck(doc, PROP_CHORD_BOLD, false, 0, CRect(310, 20, 350, 40), kOwn);
    AddCheck(doc, PROP_CHORD_ITALIC, false, 0, CRect(360, 20, 400, 40), kOwn);
    doc.AddInt(PROP_CHORD_SIZE, kOwn, 100);
    doc.AddEdit(CRect(430, 20, 490, 40), PROPID_MAIN, PROPEDIT_SPIN, 10, 300);

    // "Playback"
    doc.AddPage(IDS_PLAYBACK);
    doc.AddGroup(IDS_GRACE_NOTES, CRect(0, 0, 500, 50));
    AddComboInt(doc, PROP_GRACE_NOTES_MODE, 1, {"On the Beat (Accaciatura)", "Before the Beat"}, CRect(200, 0, 450, 300), IDS_SOUND_GRACE_NOTES,
                CRect(0, 0, 200, 20), kOwn);
    doc.AddGroup(IDS_TIME_SIGNATURE, CRect(0, 55, 500, 105));
    // The stored number is 0 for locking to the time signature and 1 for playing as written, so a
    // nonzero value agrees with the id's name and not with the label.
    AddComboInt(doc, PROP_PLAY_AS_WRITTEN, 0, {"Lock to Time Signature", "Play all measures as written"}, CRect(200, 0, 450, 300),
                IDS_LOCK_TO_TIME_SIGNATURE, CRect(0, 0, 200, 20), kOwn);
    doc.AddGroup(IDS_SWING, CRect(0, 110, 500, 160));
    AddCheck(doc, PROP_SWING, false, IDS_SWING_PAIRS_OF_BEAMED_NOTES, CRect(0, 0, 400, 20), kOwn);
    doc.AddGroup(IDS_RANDOMIZER, CRect(0, 165, 500, 260));
    AddCheck(doc, PROP_RANDOMIZE, false, IDS_RANDOMIZE_START_AND_VELOCITY, CRect(0, 0, 300, 20), kOwn);
    doc.AddInt(PROP_RANDOM_START_TIME, kOwn, 5);
    doc.AddLabel(IDS_START_TIME, CRect(0, 25, 200, 45), PROPID_NONE);
    // The format shows the value beside the slider, so the default of 5 reads "5%". The slider
    // runs from 1 to 50; switching the effect off is left to the check box above.
    doc.AddSlider(CRect(200, 25, 450, 45), 1, 50, PROPID_MAIN, PROPSLIDER_VALUE_LABEL, CRect(455, 25, 480, 45), "%d%%");
    doc.AddInt(PROP_RANDOM_VELOCITY, kOwn, 15);
    doc.AddLabel(IDS_VELOCITY, CRect(0, 50, 200, 70), PROPID_NONE);
    doc.AddSlider(CRect(200, 50, 450, 70), 1, 50, PROPID_MAIN, PROPSLIDER_VALUE_LABEL, CRect(455, 50, 480, 70), "%d%%");

    // Opened last, because items added from here on go into the hidden tree and no longer onto the
    // playback page.
    doc.CreateHiddenTree(false);
    doc.AddInt(PROP_SAVED_MEASURE_NUMBER_APPEARANCE, kOwn, 2);
}
