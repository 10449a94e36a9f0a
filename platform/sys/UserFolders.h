// Per-user folders: the home folder, the configuration folder that holds the registry files, the
// temporary folder and the XDG user folders that stand in for the shell's special folders.
// Every folder here is per-user and never the file-system root, whatever the environment holds:
// a missing or unusable $HOME falls back to the password database, then to a per-user folder
// under /tmp. Paths are native ('/'), without a trailing separator.
#pragma once

#include <string>

// The user's home folder: $HOME, else the password database's home, else GetFallbackHomeFolder().
// A value that is empty, relative or the root "/" is not used.
std::string GetUserHomeFolder();

// The home used when neither $HOME nor the password database gives one: the per-user temporary
// folder (GetUserTempFolder), or, when another user holds its name, a fresh private folder beside
// it made once per run. Always a folder of this user, never the root.
std::string GetFallbackHomeFolder();

// The configuration folder of this program: $KANTOREL_CONFIG_DIR when set, else
// $XDG_CONFIG_HOME/kantorel4, else <home>/.config/kantorel4. Not created here.
std::string GetConfigFolder();

// The per-user temporary folder ("TEMP"): <$TMPDIR or /tmp>/kantorel-<uid>, created with mode 0700
// when missing. Empty when it cannot be created or belongs to another user.
std::string GetUserTempFolder();

// An XDG user folder ("DOCUMENTS", "DESKTOP", "MUSIC", "PICTURES", ...): $XDG_<NAME>_DIR when set,
// else the entry of user-dirs.dirs in the XDG configuration folder, else the given fallback under
// the home folder ("Documents" and so on). Not created here.
std::string GetXdgUserFolder(const std::string& name, const std::string& fallbackLeaf);

// Special folder ids of the shell that system code asks for.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;  // documents
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;

// The program's own fonts folder, which stands in for the system fonts folder: $KANTOREL_FONT_DIR
// when set, else the first existing of <executable folder>/fonts, <executable folder>/../fonts,
// <executable folder>/../share/kantorel4/fonts and <resource folder>/../fonts.
std::string GetProgramFontsFolder();

// The folder of a special folder id; with create set it is created when missing (empty when that
// fails), without it the path is given whether or not it exists. Fonts map to the program's fonts
// folder. Empty for unknown ids.
std::string GetSpecialFolder(int csidl, bool create);

// Creates a folder and its parents (mode 0700 for new folders); true when it exists afterwards.
bool CreateFolderTree(const std::string& path);
