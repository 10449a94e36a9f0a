// Path, folder and unit helpers shared by the whole program.
//
// System code builds paths with '\' as separator; the platform's file functions accept '\' and '/'
// alike (platform/core/Path.h, ToNativePath). The folders returned here are native paths ('/')
// that end with a separator, so "GetUserDataPath("pages.krp")" and
// "GetProgramFilePath("Templates\\x.qsn")" can be handed to any file function.
#pragma once

#include "platform/core/CString.h"

// The text before the last separator ('\' or '/'), followed by that separator when withSeparator
// is set; empty when the path has no separator or the folder part would be empty.
CString GetFolderOfPath(const CString& path, bool withSeparator = false);

// The text after the last separator ('\' or '/', whichever occurs later); the whole text when
// neither occurs.
CString GetFileNameOfPath(const CString& path);

// The program folder for shipped data files (the resource folder, GetResourceDir()) with a
// trailing separator, followed by the name.
CString GetProgramFilePath(const CString& fileName);
// GetProgramFilePath of an empty name: the program folder with a trailing separator.
CString GetProgramFolder();

// The user data folder: the folder "Kantorel" under the user's home folder, with a trailing
// separator. Never the file-system root: a missing or unusable $HOME falls back to the password
// database's home, then to a per-user folder under /tmp. Not created here.
CString GetUserDataFolder();
// The user data folder followed by the name.
CString GetUserDataPath(const CString& fileName);
// Creates the user data folder when missing; true when it exists afterwards.
bool CreateUserDataFolder();

// The user's documents folder (XDG "DOCUMENTS"), created when missing, with a trailing separator;
// empty when it cannot be given.
CString GetDocumentsFolder();

// The per-user temporary folder ("TEMP") with a trailing separator; empty when unavailable.
CString GetTempFolder();

// Length units of ConvertUnits.
constexpr int UNIT_DOTS = 0;
constexpr int UNIT_INCHES = 1;
constexpr int UNIT_METRES = 2;

// Converts a length. The resolution is in dots per unit of the other side (dots per inch with
// inches, dots per metre with metres). Dots <-> inches and dots <-> metres divide or multiply by
// the resolution; inches <-> metres use 0.0254 m per inch. Any other pair, or a zero resolution
// where one is needed, gives 0.
double ConvertUnits(double value, int fromUnit, int toUnit, int resolution);
