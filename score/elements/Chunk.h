// CChunk: the base of every element kept in a bar's grid (measure elements, barlines, jumps). It
// adds the hidden flag, the record frame that every element writes through, the element's lists of
// screen items and link points, and the virtual slots that the grid, the layout and the editor use
// to treat all elements alike.
#pragma once

#include "score/model/CompactList.h"
#include "score/model/ScoreObject.h"

#include <vector>

class CQsnReadStream;
class CQsnWriteStream;
class COperationTransaction;
class CScoreDrawer;
class CLineStaff;
// The layout's pooled records; the element keeps only indices into them.
class CScreenItemPool;
class CLinkPointPool;
class CScreenItem;
struct CDragDescriptor;

// Editor flags that MatchesTool receives.
constexpr DWORD TOOL_FLAG_TOOL = 0x10;
constexpr DWORD TOOL_FLAG_PALETTE = 0x40;
constexpr DWORD TOOL_FLAG_ALL = 0x100;
constexpr DWORD TOOL_FLAG_SYMBOLS = 0x10000;
constexpr DWORD TOOL_FLAG_ANY = 0x100000;

class CChunk : public CScoreObject {
public:
    CChunk(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    // Every screen item and link point still registered goes back to its pool, and the line staff
    // that listed it forgets it.
    ~CChunk() override;

    virtual bool IsHidden() const { return m_chunkHidden; }
    virtual void SetHidden(bool hidden) { m_chunkHidden = hidden ? 1 : 0; }
    // The id that names the element's data (spanning elements answer their data object's id).
    virtual DWORD GetDataId() const { return GetId(); }
    // Remembers the pool and appends the index.
    virtual void AddLinkPoint(CLinkPointPool* pool, DWORD index);
    // Drops the index from the list and clears the record's element; with free the record also
    // leaves its line staff and its partner and goes back onto the pool's free stack.
    virtual void RemoveLinkPoint(DWORD index, bool free);
    // The editor drags the element: x in layout units, value the dragged placement word.
    virtual void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction);
    // Appends the element's link points on a line staff to the list (built with the layout).
    virtual void BuildLinkPoints(CLinkPointPool*, std::vector<DWORD>&, CLineStaff*) {}
    // The link points of one of the element's items. By default the element's first item on the
    // item's line staff makes them (BuildLinkPoints), the others none, so an element with several
    // items on a line staff makes its points once; elements whose points follow each item override.
    virtual void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item);
    // The lyric line start of the item's line staff: one point of kind 8, layer 1, at x 0 on the
    // line staff's lyric position, when the line staff has lyrics.
    void BuildLineStartLink(CLinkPointPool* pool, std::vector<DWORD>& list, const CScreenItem* lineItem);
    // Draws one screen item; every kind gets its drawing with the element drawing work.
    virtual void Draw(CScoreDrawer*, CScreenItem*, DWORD /*flags*/, DWORD /*extra*/) {}
    // False: the base deletes nothing.
    virtual bool Delete(COperationTransaction*) { return false; }
    // Drops the index from the list and clears the record's element; with free the record also
    // leaves its line staff's lists and goes back onto the pool's free stack.
    virtual void RemoveScreenItem(DWORD index, bool free);
    // Forgets the indices without touching the pool (the layout rebuilds them).
    virtual void ClearScreenItems() { m_screenItems.clear(); }
    virtual void AddScreenItem(CScreenItemPool* pool, DWORD index);
    virtual void ChangeVoice(COperationTransaction*, int) {}
    virtual bool HasContent() const { return true; }
    // -1: the element belongs to no voice.
    virtual int GetVoice() const { return -1; }
    virtual CScoreObject* FindChild(DWORD) { return nullptr; }
    // Whether a palette tool or command (tool id, editor flags and extra bits) applies to it.
    virtual bool MatchesTool(DWORD, UINT, DWORD) const { return false; }
    // String-table id of the palette tool that stands for the element.
    virtual UINT GetToolId() const = 0;
    // Tool ids of further attributes the element shows (0 = none).
    virtual UINT GetExtraToolId1() const { return 0; }
    virtual UINT GetExtraToolId2() const { return 0; }
    virtual UINT GetExtraToolId3() const { return 0; }
    virtual UINT GetExtraToolId4() const { return 0; }
    virtual bool IsSimpleMeasureChunk() const { return false; }
    virtual bool IsMeasureChunk() const { return false; }

    // The record: tag, length and id, the body, then the records of what the element owns.
    virtual void Write(CQsnWriteStream& stream, bool markedOnly);
    virtual void WriteChildren(CQsnWriteStream&, bool) {}
    // Sizes the linked-id table to three rows; ids already there stay.
    virtual void InitLinks();
    virtual bool IsSelectedForOperation() const { return IsSelected() != 0; }
    virtual bool IsLongChunkEnd() const { return false; }
    virtual void WriteBody(CQsnWriteStream&, bool) {}

    void Read(CQsnReadStream& stream) override;

    const CCompactList<DWORD>& GetScreenItems() const { return m_screenItems; }
    const CCompactList<DWORD>& GetLinkPoints() const { return m_linkPoints; }
    CScreenItemPool* GetScreenItemPool() const { return m_screenItemPool; }
    CLinkPointPool* GetLinkPointPool() const { return m_linkPointPool; }

    // Drawing
    // Every screen item drawn on its own line staff (made current, its x origin taken), with flag 8
    // when that line staff is the given one (always with none); the drawer's line staff and x
    // origin are restored.
    void DrawScreenItems(CScoreDrawer* drawer, const CLineStaff* lineStaff, DWORD flags, DWORD extra);
    // The same for the items on the line staff only, flag 8 when it is the current one given.
    void DrawScreenItemsOf(const CLineStaff* lineStaff, CScoreDrawer* drawer, const CLineStaff* current, DWORD flags,
                           DWORD extra);

private:
    // Empty for every element until a layout runs: a list costs one pointer here.
    CCompactList<DWORD> m_screenItems;
    CCompactList<DWORD> m_linkPoints;
    CScreenItemPool* m_screenItemPool = nullptr;
    CLinkPointPool* m_linkPointPool = nullptr;
};
