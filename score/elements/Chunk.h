// CChunk: the base of every element kept in a bar's grid (measure elements, barlines, jumps). It
// adds the hidden flag, the record frame that every element writes through, and the virtual slots
// that the grid, the layout and the editor use to treat all elements alike.
#pragma once

#include "score/model/ScoreObject.h"

class CQsnReadStream;
class CQsnWriteStream;

// Editor flags that MatchesTool receives.
constexpr DWORD TOOL_FLAG_TOOL = 0x10;
constexpr DWORD TOOL_FLAG_PALETTE = 0x40;
constexpr DWORD TOOL_FLAG_ALL = 0x100;
constexpr DWORD TOOL_FLAG_SYMBOLS = 0x10000;
constexpr DWORD TOOL_FLAG_ANY = 0x100000;

class CChunk : public CScoreObject {
public:
    CChunk(DWORD tag, DWORD id) : CScoreObject(tag, id) {}

    virtual bool IsHidden() const { return m_hidden; }
    virtual void SetHidden(bool hidden) { m_hidden = hidden; }
    // The id that names the element's data (spanning elements answer their data object's id).
    virtual DWORD GetDataId() const { return GetId(); }
    virtual bool HasContent() const { return true; }
    // -1: the element belongs to no voice.
    virtual int GetVoice() const { return -1; }
    virtual CScoreObject* FindChild(DWORD) { return nullptr; }
    // Whether a palette tool or command (tool id, editor flags and extra bits) applies to it.
    virtual bool MatchesTool(DWORD, UINT, DWORD) const { return false; }
    // String-table id of the palette tool that stands for the element.
    virtual UINT GetToolId() const = 0;

    // The record: tag, length and id, the body, then the records of what the element owns.
    virtual void Write(CQsnWriteStream& stream, bool markedOnly);
    virtual void WriteChildren(CQsnWriteStream&, bool) {}
    // Sizes the linked-id table to three rows; ids already there stay.
    virtual void InitLinks();
    virtual void WriteBody(CQsnWriteStream&, bool) {}

    void Read(CQsnReadStream& stream) override;

private:
    bool m_hidden = false;
};
