// Tablature chords. On a staff with the tablature clef a chord is a tablature stem (tag 'tstm')
// holding tablature notes (tag 'tnot'): each note is a string (0 = the lowest, on the bottom
// line) and a fret, and sounds the string's open pitch plus the fret. The stem keeps its notes in
// insertion order; voice 0 points up, voice 1 down.
#pragma once

#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"

#include <climits>
#include <memory>
#include <vector>

constexpr DWORD TAG_TSTM = MakeTag("tstm");
constexpr DWORD TAG_TNOT = MakeTag("tnot");

class CBeamChunkData;
class CTabulatureStemChunk;

class CTabulatureNoteChunk : public CNoteBaseChunk {
public:
    // Velocity percent and key are stored from this file version on.
    static constexpr WORD kVersionKeyAndVelocity = 579;
    static constexpr int kMaxKeyFret = 24;    // a fret found for a key
    static constexpr int kMaxDragFret = 99;   // a fret reached by dragging
    enum Param { PARAM_VELOCITY = 3, PARAM_FRET = 5, PARAM_STRING = 6 };
    // Linked-id row 0: the owning stem.
    static constexpr size_t kLinkStem = 0;

    explicit CTabulatureNoteChunk(DWORD id);

    CTabulatureStemChunk* GetStem() const { return m_stem; }
    // Only the stem sets this, when it takes or lets go of the note.
    void SetStem(CTabulatureStemChunk* stem) { m_stem = stem; }
    CDurationChunk* GetOwnerEntry() const override;
    CVerticalEventChunk* GetVerticalEvent() const;
    CMeasure* GetMeasure() const;
    int GetString() const { return m_string; }
    int GetFret() const { return m_fret; }
    // Own highlight, or else the stem's; hidden and voice are the stem's.
    BOOL IsHighlighted() const override;
    bool IsHidden() const override;
    int GetVoice() const override;
    int GetGoverningVelocity() const override;

    int GetParam(int id) const override;
    // Fret and string (held in 0..255, what the record keeps); the stem re-lays out its event.
    void SetParam(int id, int value) override;
    // The open pitch of the string plus the fret, from the stem's measure (the default tuning
    // while detached).
    int GetKey() const;
    // The open pitch of a string on the stem's measure.
    int GetOpenPitch(int string) const;
    void RefreshKey() { SetMidiKey(GetKey()); }
    // The fret on the own string, else the nearest lower string, else a higher one, that plays the
    // key at fret 0..24; nothing when none does.
    void SetKey(int key, COperationTransaction* transaction) override;
    // Position word of the note: the string's line, counted from the measure's bottom line.
    int GetNotePosition() const;

    // The vertical drag of the note's point: two steps or more move it one string up or down,
    // keeping its pitch, swapping with a note already on the target string.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    // The note's item around its fret number.
    void BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list);
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    // The fret number over the string line.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    // The note alone, or the stem (or the whole event) when it is the stem's only note and the
    // item is the note's first.
    bool DeleteItem(COperationTransaction* transaction, const CScreenItem* item);
    bool Delete(COperationTransaction* transaction) override { return DeleteItem(transaction, nullptr); }
    // Into voice 0 or 1 (voice mod 2) of the same event.
    void ChangeVoice(COperationTransaction* transaction, int voice) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return 0; }
    bool IsSelectedForOperation() const override { return false; }

    // A tablature note on the same string and fret in the tablature stem; answers it.
    CTabulatureNoteChunk* PasteIntoTabStem(CTabulatureStemChunk* stem, COperationTransaction* transaction,
                                           CPasteAssociationsMap* associations) const;
    // A staff note sounding this note's key in the staff stem; answers it.
    CNoteChunk* PasteIntoStem(CStemChunk* stem, COperationTransaction* transaction, CPasteAssociationsMap* associations) const;

    DWORD GetPendingStemId() const;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    CTabulatureStemChunk* m_stem = nullptr;
    int m_string = 0;
    int m_fret = 0;
};

class CTabulatureStemChunk : public CDurationChunk {
public:
    // The beam link is stored from this file version on.
    static constexpr WORD kVersionBeam = 579;
    // Linked-id rows.
    enum LinkRow { LINK_EVENT = 0, LINK_BEAM = 1, LINK_NOTES = 2 };
    // Tool ids of the duration kinds (16403 for every kind not listed).
    static UINT ToolIdOfKind(int kind);

    CTabulatureStemChunk(DWORD id, int kind, int dots);
    ~CTabulatureStemChunk() override;

    // Notes, in insertion order.
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    CTabulatureNoteChunk* GetNote(int i) const;
    CTabulatureNoteChunk* GetFirstNote() const { return m_notes.empty() ? nullptr : m_notes.front().get(); }
    CTabulatureNoteChunk* GetLastNote() const { return m_notes.empty() ? nullptr : m_notes.back().get(); }
    // The first note for null, else the note after it; null at the end or for a stranger.
    CTabulatureNoteChunk* GetNextNote(const CTabulatureNoteChunk* note) const;
    // Takes the note (at the index, else appended) and lays the event out again; answers it.
    CTabulatureNoteChunk* AddNote(std::unique_ptr<CTabulatureNoteChunk> note, int index = -1);
    // The note's index among the notes; -1 for a stranger.
    int GetNoteIndex(const CTabulatureNoteChunk* note) const;
    // Hands the note out (detached); null when it is not the stem's.
    std::unique_ptr<CTabulatureNoteChunk> RemoveNote(CTabulatureNoteChunk* note);
    // A new note on string 0, fret 0 (at the index, else appended).
    CTabulatureNoteChunk* NewNote(DWORD id, int index = -1);
    bool HasNoteOnString(int string) const { return FindNoteOnString(string) != nullptr; }
    CTabulatureNoteChunk* FindNoteOnString(int string) const;
    // The smallest non-zero fret; INT_MAX when none.
    int GetLowestFret() const;
    void CollectNotes(std::vector<CTabulatureNoteChunk*>& list) const;
    void CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const override;
    int GetMinTabFret() const override { return GetLowestFret(); }
    void RefreshKeys();
    // The event places its voices again.
    void RefreshLayout();
    // The beam: set by the beam when the stem joins it (a load confirming its members, or an
    // edit) and cleared when the stem leaves or the beam goes.
    CBeamChunkData* GetBeam() const { return m_beam; }
    void SetLoadedBeam(CBeamChunkData* beam) { m_beam = beam; }
    // In a beam of more than one member (the rhythm then shows no flags).
    bool IsInMultiMemberBeam() const;

    // The voice's entry when it is a stem that is not a rest (returned unchanged), else a new
    // tablature stem of the kind in the voice (a rest there is deleted first); null when the slot
    // cannot take it.
    static CDurationChunk* GetOrCreateTabVoice(COperationTransaction* transaction, CVerticalEventChunk* event, int voice, int kind);
    // As above, null unless the voice then holds a tablature stem.
    static CTabulatureStemChunk* CreateTabStem(COperationTransaction* transaction, CVerticalEventChunk* event, int voice, int kind);
    // A new note on the string in the stem; null without a stem.
    static CTabulatureNoteChunk* CreateTabNote(COperationTransaction* transaction, CTabulatureStemChunk* stem, int string);
    // The notes of the other stem whose strings are free here move into this stem; a longer kind
    // code of the other stem is taken; without a beam this stem takes the other's place in its beam.
    void MergeFrom(COperationTransaction* transaction, CTabulatureStemChunk* other);

    bool IsSounding() const override { return true; }
    int GetWidth() const override { return 0; }
    void MoveVertically(COperationTransaction*, int, int) override {}
    bool IsStemDown() const { return GetVoice() == 1; }
    int GetTopPosition() const override;
    int GetBottomPosition() const override;
    int GetTopExtent(bool ownStemOnly) const override;
    int GetBottomExtent(bool ownStemOnly) const override;
    // The event's x, half a unit further for a stem up (negative unit: the measure's staff space).
    int GetX(int unit) const override;
    void BuildItems(CScreenItemPool* pool, int unit, int xOrigin, int boundsItem, std::vector<DWORD>& list) override;
    // The notes (with all) and the rhythm sign above or below the staff.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD all) override;
    UINT GetToolId() const override { return ToolIdOfKind(GetKind()); }
    // The beam role: 16410 for the beam's first member, 16412 for its last, 16411 between; 0
    // without a beam.
    UINT GetExtraToolId1() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    bool DeleteItem(COperationTransaction* transaction, const CScreenItem* item);
    bool Delete(COperationTransaction* transaction) override { return DeleteItem(transaction, nullptr); }
    // A tablature stem in the voice of a tablature staff's event (voices 0 and 1 only), else a
    // staff stem, with this stem's voice order, dots and notes.
    CDurationChunk* PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                              CPasteAssociationsMap* associations) const override;

    bool HasContent() const override { return !m_notes.empty(); }
    CScoreObject* FindChild(DWORD id) override;
    void UnhighlightAll() override;
    void Select() override;
    void Deselect() override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override { SetMarked(IsSelected()); }
    void CollectObjects(CScoreObjectList& list) override;
    bool HasLoadFault() const override { return m_loadFault; }
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void WriteChildren(CQsnWriteStream& stream, bool markedOnly) override;

private:
    int BottomLine() const;
    int LineCount() const;

    std::vector<std::unique_ptr<CTabulatureNoteChunk>> m_notes;
    CBeamChunkData* m_beam = nullptr;
    CIdIndex m_noteIndex;   // the note ids of the record, while links are resolved
    bool m_loadFault = false;
};

// The note leaves its stem and joins the target stem (the unrecorded move).
bool MoveTabNoteToStem(CTabulatureNoteChunk* note, CTabulatureStemChunk* target, int index = -1);
