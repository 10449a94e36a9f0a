// The application profile: values under HKEY_CURRENT_USER\Software\<maker>\<application>\<section>,
// read and written by section and entry. The maker and application names default to the strings
// IDS_MAKER_NAME and AFX_IDS_APP_TITLE and can be set once at start-up.
#pragma once

#include "platform/core/CString.h"

#include <vector>

// Sets the maker ("Brevandt") and application ("Kantorel Player") names of the profile key.
void SetProfileKeyNames(const CString& maker, const CString& application);
// "Software\<maker>\<application>".
CString GetProfileKeyPath();

// The dword value of the entry; the default when it is missing or not a dword.
UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
// The string value; the default when it is missing or not a string.
CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
// The binary value; false (and data emptied) when it is missing or not binary.
BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data);

BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
// A null entry deletes the whole section; a null value deletes the entry.
BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size);
