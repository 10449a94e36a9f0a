// The recovery copy of a document's unsaved work and the offer to retrieve copies left behind by
// a run that ended abnormally.
//
// Every document holds one CAutosaveFile. It takes a recovery number when the document is made
// (a number whose file already exists in the autosave folder is skipped, so a leftover of a
// crashed run is never overwritten), writes the score to "recover####.qsn" every so many recorded,
// undone or redone actions, and deletes that file when the document goes - but only a file it
// wrote itself. Files left in the folder are offered at the next start; only regular files named
// recover####.qsn count, anything else in the folder is never touched.
#pragma once

#include "platform/core/CString.h"

#include <vector>

class CKantorel4App;
class CKantorel4Doc;

class CAutosaveFile {
public:
    // Takes the next free recovery number (application hidden int 1537 + 1, modulo 10000,
    // skipping numbers whose file exists or that a document of this run holds).
    explicit CAutosaveFile(CKantorel4Doc* document);
    // Deletes the recovery file when this object wrote it.
    ~CAutosaveFile();
    CAutosaveFile(const CAutosaveFile&) = delete;
    CAutosaveFile& operator=(const CAutosaveFile&) = delete;

    // One recorded, undone or redone action: every interval-th one (hidden int 118) saves when
    // the mode (hidden int 112) is 1 or 2. An interval below 1 saves nothing.
    void Tick();
    // Writes the document's score to the recovery path; false without a score or when the file
    // cannot be written (the first failure after a success shows the reason in a box).
    bool Save();
    CString GetPath() const;
    const CString& GetFileName() const { return m_fileName; }
    int GetNumber() const { return m_number; }
    bool HasWritten() const { return m_written; }

private:
    CKantorel4Doc* m_document;
    int m_counter = 0;
    int m_number = 0;
    CString m_fileName;
    bool m_written = false;
    bool m_failureShown = false;
};

// "recover%04d.qsn".
CString RecoveryFileName(int number);
// True for a name of the form recover####.qsn (four decimal digits).
bool IsRecoveryFileName(const CString& name);
// The autosave folder with a trailing separator, created when missing: "Autosave" under $TEMP
// when that variable is set, else the user data folder's "Autosave".
CString GetAutosaveFolder();
// The recovery files left in the autosave folder (regular files named recover####.qsn that no
// document of this run holds), full paths in name order.
std::vector<CString> FindLeftoverRecoveryFiles();
bool HasRecoveryFiles();
// Posts message 2053 to the application's main window.
void PostRecoveryOffer();
// Offers and retrieves the first leftover file: asks once per run (string 36), opens it as an
// untitled, modified document on Yes (which writes its own recovery copy first), then deletes it.
void OfferRecovery(CKantorel4App& app);
