// Named ids of the application and document properties (the registry value name of an
// application property is its id in lower-case hexadecimal). Application ids lie below 0x2000,
// document ids from 0x2000.
#pragma once

// ---- application, schema tree ----
constexpr int PROP_PAGE_UNITS = 48;               // int: 0 inches, 1 cm
constexpr int PROP_LINE_DIALOG_CHANGES_ANSWER = 769;  // int: 0 ask, 1 apply, 2 discard (per-line dialogs)
constexpr int PROP_SYSTEM_MANAGER_ASK_LOSS = 770;     // bool: the system manager asks before changes that lose notes
constexpr int PROP_ZOOM_CALIBRATION = 49;         // double: measured length of the calibration bar
constexpr int PROP_DEFAULT_PAGE_TYPE = 50;        // int: 0 Letter, 1 A4, 2 Legal
constexpr int PROP_DEFAULT_ORIENTATION = 51;      // int: 0 portrait, 1 landscape
constexpr int PROP_CENTER_MUSIC_ON_PAGE = 52;     // bool
constexpr int PROP_PALETTE_RECYCLE = 64;          // bool
constexpr int PROP_SHOW_ACTIVE_STAFF = 65;        // bool
constexpr int PROP_SHOW_MARGINS = 66;             // bool
constexpr int PROP_SHOW_TASK_WINDOW = 67;         // bool
constexpr int PROP_SMART_PALETTES = 68;           // bool
constexpr int PROP_TAB_NUMBER_TIMER = 70;         // int: seconds
constexpr int PROP_TAB_PRINT_NOTE_VALUES = 72;    // bool
constexpr int PROP_MIDI_CHANNEL_COLOR_FIRST = 1284;  // dword: colour of MIDI channel n = id - 1283
constexpr int PROP_KARAOKE_BACKGROUND = 1445;     // dword
constexpr int PROP_KARAOKE_CURRENT_LYRIC = 1446;  // dword
constexpr int PROP_KARAOKE_LYRIC_TEXT = 1447;     // dword
constexpr int PROP_KARAOKE_DASHES = 1448;         // bool
constexpr int PROP_KARAOKE_SCROLL_MODE = 1449;    // int: 0 lyrics, 1 ball
constexpr int PROP_KARAOKE_BALL_FREQUENCY = 1451; // int
constexpr int PROP_KARAOKE_TEXT_SIZE = 1452;      // int
constexpr int PROP_KARAOKE_BALL_COLOR = 1453;     // int
constexpr int PROP_PRINT_COLORS = 1539;           // bool
constexpr int PROP_COLOR_DEFAULT = 1552;          // dword colours of the score view ...
constexpr int PROP_COLOR_ERROR = 1553;
constexpr int PROP_COLOR_VOICE_FIRST = 1554;      // + voice 0..3
constexpr int PROP_COLOR_HIDDEN_SYMBOL = 1558;
constexpr int PROP_COLOR_HIDDEN_VOICE_FIRST = 1559;  // 1559, 1560, 1562, 1563
constexpr int PROP_COLOR_IMAGE_PAGE_BACKGROUND = 1561;
constexpr int PROP_COLOR_SELECTED = 1564;
constexpr int PROP_COLOR_HIGHLIGHTED = 1565;
constexpr int PROP_COLOR_PAGE_BACKGROUND = 1566;
constexpr int PROP_COLOR_HIGHLIGHTED_VERT_EVENT = 1567;
constexpr int PROP_COLOR_SELECTED_MEASURE = 1568;
constexpr int PROP_COLOR_MARGINS = 1569;
constexpr int PROP_MIDI_INSTRUMENT_DEFAULT_FIRST = 1872;  // int: 1872..1881, instrument template indices
constexpr int PROP_PDF_DRIVER = 8336;             // int: 0 none, 1 CutePDF, 2 PDF995, 3 PDFCreator, 4 other
constexpr int PROP_PDF_OTHER_PRINTER = 8337;      // string

// ---- application, hidden tree ----
constexpr int PROP_IMAGE_ASSOCIATION_CHECK = 96;  // bool
constexpr int PROP_AUTOSAVE_RULE = 112;           // hidden int: 1 or 2 write recovery copies, default 1
constexpr int PROP_AUTOSAVE_ACTION_COUNT = 118;   // hidden int: actions between recovery copies, default 10
constexpr int PROP_RECOGNITIONS_COUNTER = 144;    // int
constexpr int PROP_MIDI_CONVERSIONS_COUNTER = 145;// int
constexpr int PROP_START_COUNTER = 146;           // int
constexpr int PROP_INSTRUMENT_NAMES_FILE = 147;   // string
constexpr int PROP_VOICE_COLORING = 160;          // dword: bits 0-1
constexpr int PROP_FILE_OPEN_FILTER_INDEX = 177;  // int
constexpr int PROP_TOTAL_RUNNING_TIME = 178;      // dword: seconds
constexpr int PROP_IMAGE_INFO_CHOICE = 193;       // int
constexpr int PROP_SCANNER_FLAGS = 208;           // dword
constexpr int PROP_NEW_PART_SYSTEM_TYPE = 224;    // int; 225..230 the custom system values
constexpr int PROP_LAST_DOCUMENT_PATH = 265;      // string
constexpr int PROP_LAST_SCORE_FOLDER = 266;       // string
constexpr int PROP_OPEN_FOLDER_MODE2 = 267;       // string
constexpr int PROP_OPEN_FOLDER_MODE3 = 268;       // string
constexpr int PROP_SAMPLE_FILES_FOLDER = 269;     // string
constexpr int PROP_TRANSPOSE_OPTIONS = 784;       // int; 785..789 further transposition settings
constexpr int PROP_PLAYBACK_DEFAULTS_FIRST = 1025;// ints 1025..1068: playback defaults of score symbols
constexpr int PROP_DYNAMICS_VELOCITY_FIRST = 1031;// + dynamics kind 0..15
constexpr int PROP_TEMPO_BPM_BASE = 1052;         // + tempo kind 1..8
constexpr int PROP_ARPEGGIO_PLAY_LENGTH = 1062;
constexpr int PROP_TENUTO_PERCENT = 1064;
constexpr int PROP_ACCENT_PERCENT = 1065;
constexpr int PROP_FERMATA_PERCENT = 1066;
constexpr int PROP_A_TEMPO_BPM = 1067;
constexpr int PROP_STACCATO_PERCENT = 1068;
constexpr int PROP_CONSOLE_LEFT = 1280;
constexpr int PROP_CONSOLE_TOP = 1281;
constexpr int PROP_MIDI_TIME_DISPLAY = 1282;
constexpr int PROP_MIDI_VELOCITY_DISPLAY = 1283;
constexpr int PROP_DRUM_KIT_KEY_FIRST = 1301;     // dword: + MIDI key 0..127
constexpr int PROP_RECORD_THRU = 1429;            // bools and ints 1429..1444: recording and metronome
constexpr int PROP_METRONOME_CHANNEL = 1439;
constexpr int PROP_MIDI_VIEWS_SYNCHRONIZED = 1444;
constexpr int PROP_PAGE_PRESET_INDEX = 1536;
constexpr int PROP_RECOVERY_COUNTER = 1537;
constexpr int PROP_SCAN_FRAME_MESSAGE = 1809;     // bool
constexpr int PROP_VST_PLUGIN_PATH = 1824;        // string
constexpr int PROP_VELOCITY_AS_MODULATION = 1825; // bool

// ---- document, schema tree ----
constexpr int PROP_CHORD_COLOR = 8193;            // dword
constexpr int PROP_CHORD_APPEARANCE = 8194;       // int
constexpr int PROP_CHORD_LONG_NAMES = 8196;       // bool
constexpr int PROP_CHORD_FONT = 8197;             // string
constexpr int PROP_CHORD_ITALIC = 8198;           // bool
constexpr int PROP_CHORD_BOLD = 8200;             // bool
constexpr int PROP_CHORD_SIZE = 8201;             // int percent
constexpr int PROP_CHORD_SCALE = 8203;            // int percent
constexpr int PROP_TRIPLET_ANGLE = 8208;          // int
constexpr int PROP_TRIPLET_INSIDE_BRACKET = 8209; // bool
constexpr int PROP_OCTAVA_FONT = 8213;            // string
constexpr int PROP_OCTAVA_SIZE = 8214;            // int percent
constexpr int PROP_REHEARSAL_MARK_TYPE = 8224;    // int
constexpr int PROP_OVERLAP_NOTES = 8225;          // bool
constexpr int PROP_SHOW_PART_NAMES = 8240;        // int
constexpr int PROP_NUMBER_FIRST_MEASURE = 8241;   // bool
constexpr int PROP_MEASURE_START_NUMBER = 8242;   // int
constexpr int PROP_MEASURE_NUMBER_APPEARANCE = 8243;  // int
constexpr int PROP_PAGE_NUMBER_SHOW = 8244;       // int
constexpr int PROP_PAGE_NUMBER_HPOS = 8245;       // int
constexpr int PROP_PAGE_NUMBER_VPOS = 8246;       // int
constexpr int PROP_LYRIC_APPEARANCE = 8247;       // int
constexpr int PROP_CROSS_STAFF_LINE_STYLE = 8248; // int
constexpr int PROP_DISPLAY_RHYTHMIC_ERRORS = 8252;// bool
constexpr int PROP_SHOW_CLEFS = 8254;             // int
constexpr int PROP_TEXT_STYLE_FIRST = 8256;       // text rows: font, bold, italic, underline, size
constexpr int PROP_TEXT_STYLE_ROW_STEP = 6;       // rows at 8256, 8262, 8268, 8274, 8280, 8286; measure numbers at 8293
constexpr int PROP_MEASURE_NUMBER_FONT = 8293;
constexpr int PROP_FIRST_PAGE_NUMBER = 8300;      // int
constexpr int PROP_GRACE_NOTES_MODE = 8320;       // int
constexpr int PROP_PLAY_AS_WRITTEN = 8321;        // int
constexpr int PROP_SWING = 8322;                  // bool
constexpr int PROP_RANDOMIZE = 8323;              // bool
constexpr int PROP_RANDOM_START_TIME = 8324;      // int percent
constexpr int PROP_RANDOM_VELOCITY = 8326;        // int percent

// ---- document, hidden tree ----
constexpr int PROP_SAVED_MEASURE_NUMBER_APPEARANCE = 8299;  // int
