// The program's document templates: every extension of the ';'-separated filter-extension list
// matches, and an open document is recognised by its file's identity (device and inode), so two
// names of one file match and two files whose names differ only in case do not.
#pragma once

#include "platform/ui/DocView.h"

class CMultiExtDocTemplate : public CMultiDocTemplate {
    DECLARE_DYNAMIC(CMultiExtDocTemplate)
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    // yesAlreadyOpen (5) with the open document, yesAttemptNative (4) for a listed extension
    // (compared without case), yesAttemptForeign (3) otherwise.
    Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch) override;
};

// The score template, told apart from the MIDI ones by its class.
class CKantorelMultiDocTemplate : public CMultiExtDocTemplate {
    DECLARE_DYNAMIC(CKantorelMultiDocTemplate)
public:
    using CMultiExtDocTemplate::CMultiExtDocTemplate;
};

// True when both paths name the same existing file (device and inode).
bool IsSameFile(const CString& a, const CString& b);
