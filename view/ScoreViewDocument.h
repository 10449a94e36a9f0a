// What the score view reads of its document: the score it owns, the undo recorder, the settings and
// the busy flag (loading or a long operation runs). The application's score document implements it.
#pragma once

class CScore;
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
};
