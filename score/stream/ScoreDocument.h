// What the score model needs of the document that owns it. The application's document implements
// this; tests and tools that work without a document use CScoreDocumentData.
#pragma once

#include "platform/core/Types.h"

class IScoreDocument {
public:
    virtual ~IScoreDocument() = default;

    // The document's object-id counter. A new id is the counter plus one, and the counter keeps it.
    virtual DWORD* GetIdCounter() = 0;
};

// Hands out the next object id from a counter: increments it and answers the new value.
inline DWORD NextObjectId(DWORD& counter) { return ++counter; }

// A document stand-in that owns nothing but an id counter.
class CScoreDocumentData : public IScoreDocument {
public:
    explicit CScoreDocumentData(DWORD counter = 0) : m_idCounter(counter) {}
    DWORD* GetIdCounter() override { return &m_idCounter; }
    DWORD NewObjectId() { return NextObjectId(m_idCounter); }

private:
    DWORD m_idCounter;
};
