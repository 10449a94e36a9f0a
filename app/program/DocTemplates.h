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
class CKantorel4Doc;
class CPart;

class CKantorelMultiDocTemplate : public CMultiExtDocTemplate {
    DECLARE_DYNAMIC(CKantorelMultiDocTemplate)
public:
    using CMultiExtDocTemplate::CMultiExtDocTemplate;
    // A new score document in its own frame, filled with a copy of the source's part (every part
    // when null) and shown. Null, after the framework's message 61700, when it cannot be made.
    CKantorel4Doc* OpenCopyOfPart(CKantorel4Doc& source, const CPart* part);
};

// True when both paths name the same existing file (device and inode).
bool IsSameFile(const CString& a, const CString& b);
