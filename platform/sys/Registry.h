// The registry: a tree of keys holding typed values (string, dword, binary), kept per hive in one
// file of the user's configuration folder (GetConfigFolder): HKEY_CURRENT_USER in "user.reg",
// HKEY_CLASSES_ROOT in "classes.reg", HKEY_LOCAL_MACHINE in "machine.reg". A hive is read on first
// use and written whole, atomically (a temporary file in the same folder, renamed over the old
// one): after every change, or, with writes deferred (the program's message loop defers them),
// by a flush that writes each changed hive once however many changes it holds. Setting a value to
// what it already holds is no change. Key and value names compare without regard to ASCII case; a
// key path is separated by '\'. A corrupt or truncated hive file keeps the keys and values read
// whole before the damage and never fails the program; before such a hive is first rewritten, the
// damaged file is kept beside it as "<file>.damaged" (once: a kept copy is never replaced), and a
// line on standard error says so.
//
// All functions are safe to call from any thread.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

inline HKEY RegRootKey(uintptr_t v) { return reinterpret_cast<HKEY>(v); }
#define HKEY_CLASSES_ROOT RegRootKey(0x80000000u)
#define HKEY_CURRENT_USER RegRootKey(0x80000001u)
#define HKEY_LOCAL_MACHINE RegRootKey(0x80000002u)

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Opens the key, creating it and its parents when missing. An empty or null sub-key reopens hKey.
LONG RegCreateKey(HKEY hKey, LPCSTR subKey, PHKEY result);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKey(HKEY hKey, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY hKey);

// Stores a value (null or empty name: the key's default value). REG_SZ data is the text; a
// terminating NUL in the data is not stored.
LONG RegSetValueEx(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value. With data null only the type and the size are given. REG_SZ data comes back
// NUL-terminated and the size counts the NUL. A buffer too small gives ERROR_MORE_DATA and the
// needed size.
LONG RegQueryValueEx(HKEY hKey, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValue(HKEY hKey, LPCSTR valueName);
// Deletes the sub-key with everything below it.
LONG RegDeleteTree(HKEY hKey, LPCSTR subKey);

// The default (unnamed) string value of a sub-key, which is created when missing.
LONG RegSetValue(HKEY hKey, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);

// Convenience readers for callers that want whole values.
bool RegGetString(HKEY root, const std::string& keyPath, const std::string& valueName, std::string& out);
bool RegGetDword(HKEY root, const std::string& keyPath, const std::string& valueName, DWORD& out);
bool RegGetBinary(HKEY root, const std::string& keyPath, const std::string& valueName, std::vector<BYTE>& out);
// The names of the direct sub-keys and of the values of a key (in name order); false when missing.
bool RegListSubKeys(HKEY root, const std::string& keyPath, std::vector<std::string>& names);
bool RegListValues(HKEY root, const std::string& keyPath, std::vector<std::string>& names);

// Defers writes (true): changes stay in memory until RegFlush or RegFlushOnIdle, and are flushed
// at the latest when the process exits normally; a crash loses only what changed since the last
// flush. false writes what is pending and goes back to writing every change at once.
void RegDeferWrites(bool defer);
// Writes every hive changed since its last write; false when a write failed (its changes stay
// pending and the failure is reported on standard error).
bool RegFlush();
// The flush of an idle message loop: as RegFlush, but a hive whose last write failed is not tried
// again before it changes again (an unwritable folder is not retried on every idle).
void RegFlushOnIdle();

// Forgets every hive held in memory; the next access reads the files again (a program restart:
// deferred changes are flushed first). Open handles stay valid.
void RegReloadAll();
// The file of a hive in the current configuration folder (empty for an unknown root).
std::string RegHiveFilePath(HKEY root);

// Hive file content, for the file reader's tests and fuzzing: parses bytes into the hive's keys
// (replacing the hive held in memory without writing it) and reports whether the whole content
// was well formed.
bool RegParseHiveBytes(HKEY root, const std::vector<BYTE>& bytes);
// The bytes a hive file would hold for the hive as it is in memory (empty for an unknown root).
std::vector<BYTE> RegSerialiseHive(HKEY root);
