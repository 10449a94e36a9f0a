// Instrument and drum names. A program (0-127) or a drum key is turned into a word through a name
// set: sets 0-5 name programs (General Midi, MT32, Roland GS, Yamaha XG, Numeric, Custom), sets 6-11
// name drum keys (No Drums, General Midi Drums, Roland GS Drums, Yamaha XG Drums, Numeric, Custom).
// A drum-set picker's position p stands for set p + 6. The two custom sets are process-wide tables
// of 128 user texts, kept in custom names files (".CIF", an INI text file).
#pragma once

#include "platform/core/CString.h"
#include "res/strings/StringIds.h"

#include <string>

enum NameSet : int {
    NAMESET_GENERAL_MIDI = 0,
    NAMESET_MT32 = 1,
    NAMESET_ROLAND_GS = 2,
    NAMESET_YAMAHA_XG = 3,
    NAMESET_NUMERIC = 4,
    NAMESET_CUSTOM = 5,
    NAMESET_NO_DRUMS = 6,
    NAMESET_GM_DRUMS = 7,
    NAMESET_GS_DRUMS = 8,
    NAMESET_XG_DRUMS = 9,
    NAMESET_DRUM_NUMERIC = 10,
    NAMESET_DRUM_CUSTOM = 11,
};
constexpr int NAMESET_COUNT = 12;
constexpr int NAMESET_FIRST_DRUM_SET = 6;
constexpr int CUSTOM_NAME_COUNT = 128;

// The first string ids of the runs of names; a set's title or a name is found by its offset.
constexpr UINT IDS_NAMESET_TITLE_FIRST = IDS_NAMESET_GENERAL_MIDI;  // titles of sets 0-11
constexpr UINT IDS_GM_PROGRAM_FIRST = IDS_GM_PROGRAM_000;           // General MIDI programs 0-127
constexpr UINT IDS_MT32_PROGRAM_FIRST = IDS_MT32_PROGRAM_000;       // MT-32 programs 0-127
constexpr UINT IDS_GM_DRUM_FIRST = IDS_GM_DRUM_035;                 // General MIDI drum keys 35-81

// The name of a program in a set. Set 5 gives the custom name unchanged (an empty one stays empty);
// the other sets give their string for numbers in their range, else " - %u - " with program + 1.
CString GetInstrumentName(int program, int set);
void GetInstrumentName(CString& result, int program, int set);
// The name of a drum key: set 11 gives the custom drum name unchanged, other sets go to
// GetInstrumentName with the key as program.
CString GetDrumName(int key, int set);
// The title of a set as the set pickers show it.
CString GetNameSetTitle(int set);

// The custom tables. Indexes outside 0-127 are ignored.
void SetCustomInstrumentName(int index, const CString& name);
void SetCustomDrumName(int index, const CString& name);
// Custom instrument name i := the name of i in set 0, custom drum name i := the drum name of i in
// set 7, for every i.
void ResetCustomNames();

// The path of the custom names file last loaded or saved: the hidden application property 147, or
// (while no application properties are set) a path kept in memory for the run.
CString GetCustomNamesPath();

// Custom names file: sections "InstrumentNames" and "DrumNames", keys "0" to "127".
struct CCustomNamesFile {
    CString instruments[CUSTOM_NAME_COUNT];
    CString drums[CUSTOM_NAME_COUNT];

    // Reads the names from the file's text; missing keys give empty names, a value enclosed in a
    // pair of quote marks loses them (as the profile functions read it), every value is cut to
    // 1023 characters and trimmed of white space at both ends. False for text that is not a
    // custom names file at all (larger than kMaxFileSize).
    bool Parse(const std::string& content);
    // The file text (CR LF line ends). Line breaks inside names are written as blanks; a name
    // enclosed in quote marks is written inside one more pair.
    std::string Format() const;

    static constexpr size_t kMaxFileSize = 4u << 20;
};

// Loads the custom tables from the file; false (the tables unchanged) when the file cannot be read.
// On success the path is remembered as the custom names path.
bool LoadCustomNamesFile(const CString& path);
// Writes the names of the two sets (the dialogs pass 5 and 11); false when the file cannot be
// stored whole, the old file then stays. On success the path is remembered.
bool SaveCustomNamesFile(int instrumentSet, int drumSet, const CString& path);
// Start-up: loads the file at the remembered path, or resets the custom tables to the standard names.
void InitCustomNames();
