// Arpeggios (tag 'arpg'): the wavy line before a chord whose notes then sound one after another.
// An arpeggio belongs to one vertical event and covers its notes between a top and a bottom
// position word. An arpeggio across staves is a chain of pieces, one per vertical event, each
// linked to the piece above and the piece below; the links are always kept both ways and never
// form a circle, and every walk along a chain is bounded as well.
#pragma once

#include "score/elements/Chunk.h"
#include "res/strings/StringIds.h"

#include <memory>
#include <vector>

class CVerticalEventChunk;
class CNoteChunk;

constexpr DWORD TAG_ARPG = MakeTag("arpg");

class CPasteAssociationsMap;

class CArpeggioChunk : public CChunk {
public:
    static constexpr int kOpenTop = 0x7FFFFFFF;
    static constexpr int kOpenBottom = 0;
    // Pieces a walk along a chain visits at most: one per staff of a part, and more than any part
    // holds.
    static constexpr int kMaxPieces = 4096;
    // Linked-id rows.
    static constexpr size_t kLinkEvent = 0;
    static constexpr size_t kLinkPieces = 2;
    // Drag ends, which are also the kinds of the link points at the ends.
    static constexpr int kDragTop = 0;
    static constexpr int kDragBottom = 1;

    // The play length comes from the application setting (32 when it holds none).
    CArpeggioChunk(DWORD id, int style);
    // Leaves the chain: the neighbours lose their link to this piece.
    ~CArpeggioChunk() override;

    int GetStyle() const { return m_style; }
    CArpeggioChunk* GetPieceAbove() const { return m_above; }
    CArpeggioChunk* GetPieceBelow() const { return m_below; }
    CVerticalEventChunk* GetVerticalEvent() const { return m_event; }
    int GetTopPosition() const { return m_top; }
    int GetBottomPosition() const { return m_bottom; }
    int GetPlayLength() const { return m_playLength; }

    // The top (bottom) piece of the chain; this one without neighbours.
    CArpeggioChunk* GetTopPiece();
    CArpeggioChunk* GetBottomPiece();
    // Every piece of the chain from the top one down.
    std::vector<CArpeggioChunk*> GetChain();

    void SetPitchRange(int top, int bottom);
    // Stores the play length on every piece of the chain.
    void SetPlayLength(int length);
    void SetVerticalEvent(CVerticalEventChunk* event) { m_event = event; }
    // Links (or with null unlinks) the piece below / above, both ways; the old neighbours are
    // unlinked. False, nothing changed, when the link would close a circle.
    bool SetNext(CArpeggioChunk* piece);
    bool SetPrevious(CArpeggioChunk* piece);

    // Recorded with a history (the play length in the step "Arpeggio properties"), else stored
    // directly.
    void ChangePitches(COperationTransaction* transaction, int top, int bottom);
    void ChangePlayLength(COperationTransaction* transaction, int length);
    // Breaks the link to the neighbour above or below; nothing for any other piece.
    void Disconnect(COperationTransaction* transaction, CArpeggioChunk* neighbour);

    // The notes the arpeggio spreads: every note of every stem among its event's voices whose
    // position word lies within the range (a bound is open where a piece continues the chain).
    std::vector<CNoteChunk*> GetCoveredNotes() const;

    // Whether the vertical events of this piece and of every piece along the chain in the asked
    // directions may move to the position; moving them all.
    bool CanMoveLinkedEvents(int position, bool upwards, bool downwards);
    void MoveLinkedEvents(COperationTransaction* transaction, int position, bool upwards, bool downwards);

    // Deletes the whole chain: every piece leaves its vertical event, destroyed (with an undo
    // history in the step "Delete arpeggio", recorded so that undo brings every piece back with
    // its range, play length and links). Nothing may use the piece after a true answer.
    bool Delete(COperationTransaction* transaction) override;
    // A copy for the pasted event (same style, range and play length), entered in the
    // associations and linked to the copies of its neighbours pasted before it; recorded with an
    // undo history. Null when the event has one.
    CArpeggioChunk* PasteInto(CVerticalEventChunk& event, COperationTransaction* transaction, CPasteAssociationsMap* associations) const;

    // Moves one end to the note position of the drag point (y >> 8); the other end follows when it
    // would be passed.
    void DragEnd(int end, int y, COperationTransaction* transaction);

    // Whether the links read from the file were broken: a neighbour that does not name this piece
    // back, a piece named as its own neighbour or a chain closing a circle.
    bool HasLoadFault() const { return m_loadFault; }

    // The room the accidentals take before the chord, in quarter head widths: the event's widest
    // accidental column + 2, the largest along the chain in the asked directions.
    int GetAccidentalClearance(bool upwards, bool downwards);
    // The positions the line spans: the stored range, where a bound is open (the defaults of a
    // new arpeggio) the covered notes' highest (lowest) position instead.
    void GetSpan(int& top, int& bottom) const;
    // Layout: one item before the chord (x the event's x on the line), clear of the accidentals
    // of every piece of the chain; its index goes to the list.
    void BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list);
    // At the item's middle: a point (kind 0) at the top unless a piece continues above, one
    // (kind 1) at the bottom unless a piece continues below.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // Drawing (the bottom piece draws the whole line) comes with the element drawing; deleting
    // and pasting a chain with the vertical event that owns each piece.
    // The bottom piece draws the whole line; with allStaves a piece hands the drawing down to it.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD allStaves) override;
    void Select() override;
    void Deselect() override;
    bool MatchesTool(DWORD flags, UINT tool, DWORD extra) const override;
    UINT GetToolId() const override { return IDS_TOOL_ARPEGGIO; }
    void InitLinks() override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;

    // The note group that plays the piece, also its MIDI partner; the piece owns it.
    void AdoptMidiGroup(std::unique_ptr<CMidiSyncObject> group);

private:
    // Records the deletion of this piece and, through the links, of the rest of its chain (at
    // most budget pieces deep).
    void RecordDeletion(COperationTransaction& transaction, int budget);
    CArpeggioChunk* PasteRecorded(CVerticalEventChunk& event, COperationTransaction& transaction,
                                  CPasteAssociationsMap* associations) const;
    // Upper above lower, both ways, unless that closes a circle.
    static bool Link(CArpeggioChunk* upper, CArpeggioChunk* lower);
    // Whether the piece is this one or lies above it in the chain.
    bool IsAtOrAbove(const CArpeggioChunk* piece) const;
    // Pieces along the chain in the asked directions, this one first.
    std::vector<CArpeggioChunk*> Along(bool upwards, bool downwards);

    std::unique_ptr<CMidiSyncObject> m_midiGroup;
    int m_style = 0;
    CArpeggioChunk* m_above = nullptr;
    CArpeggioChunk* m_below = nullptr;
    CVerticalEventChunk* m_event = nullptr;
    int m_top = kOpenTop;
    int m_bottom = kOpenBottom;
    BYTE m_playLength = 32;
    bool m_loadFault = false;
};
