// What the score view reads of its document: the score it owns, the undo recorder, the settings and
// the busy flag (loading or a long operation runs), the ready and recovery flags its start-up timer
// waits for, and the print bracket. The application's score document implements it.
#pragma once

class CScore;
class CView;
class COperationTransaction;
class IPropertiesOwner;

class IScoreViewDocument {
public:
    virtual ~IScoreViewDocument() = default;
    // The score exists and belongs to this document.
    virtual bool HasScore() const = 0;
    virtual CScore* GetScorePtr() const = 0;
    virtual COperationTransaction* GetTransaction() = 0;
    virtual IPropertiesOwner* GetDocProperties() = 0;
    virtual bool IsBusy() const = 0;
    // The flag a long operation raises while it runs under progress; null when there is none.
    virtual bool* GetBusyFlag() { return nullptr; }

    // The document is set up (not loading or being built); the view's start-up timer waits for it.
    virtual bool IsReady() const { return true; }
    // The document was opened from a crash-recovery file; the view clears the flag when it posts
    // the recovery offer to the main window.
    virtual bool IsFromRecovery() const { return false; }
    virtual void ClearFromRecovery() {}
    virtual void PostRecoveryOffer() {}
    // The bracket around a print with the music centred on the page: Begin notes the history's
    // position and edits the pages in the view's preview; End drops what was undone meanwhile.
    virtual bool BeginPrintBracket(CView&) { return false; }
    virtual void EndPrintBracket() {}
    // The document's song is playing: every staff is drawn active.
    virtual bool IsSongPlaying() const { return false; }
    // Moves the song's player by bars (negative: back) while it plays and does not record; false
    // when it did not (the keys then scroll as usual).
    virtual bool StepPlayer(int /*bars*/) { return false; }
};
