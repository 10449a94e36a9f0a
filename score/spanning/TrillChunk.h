// CTrillChunkData: a trill line, the "tr" sign with an optional accidental and a wavy line over a
// run of chords of one staff. Its member chords are the stems of the covered vertical events in
// its voice; when played, the MIDI note group that is its sync partner alternates each member note
// with the note one step above. CTrillChunk is its segment in one bar.
//
// The trill also holds the bodies that the tuplet and the octave line share with it: the segment
// geometry with the total length, and the walk over the vertical events between the anchors.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <functional>
#include <memory>
#include <vector>

class CDurationChunk;
class CStemChunk;

constexpr DWORD TAG_TRILL_DATA = MakeTag("tri-");
constexpr DWORD TAG_TRILL_START = MakeTag("tri[");
constexpr DWORD TAG_TRILL_END = MakeTag("tri]");
constexpr DWORD TAG_TRILL_SEGMENT = MakeTag("tri~");

// What the trill asks of its MIDI partner, the note group that plays it: the MIDI model's trill
// group implements this and is linked to the record as its sync partner.
class ITrillNoteGroup {
public:
    virtual ~ITrillNoteGroup() = default;
    // Builds the group's notes again from the trill's members, speed and accidental.
    virtual void Regenerate() = 0;
};

class CTrillChunkData : public CLongChunkData {
public:
    static constexpr int kDefaultBasePitch = 0x8801000;
    static constexpr int kSpeedMask = 0x3F;
    static constexpr int kDefaultSpeedSetting = 1030;
    static constexpr int kDefaultSpeed = 5;   // the setting's registered default
    // Versions from which the file holds the voice and base position, and the accidental.
    static constexpr WORD kVoiceVersion = 529;
    static constexpr WORD kAccidentalVersion = 520;
    // A voice of this value makes the trill take no member.
    static constexpr int kNoMemberVoice = 0x7FFFFFFF;

    explicit CTrillChunkData(DWORD id);
    // Members leave; the base removes the segments and lets the anchors go.
    ~CTrillChunkData() override;

    // The shared bodies.
    // The common geometry of the record's segments; answers the sum of their widths, at least 1,
    // or 0 when there is no segment (the caller keeps its total then).
    static int UpdateSpanGeometry(CLongChunkData& record);
    // Calls the function for each entry of the given voice (every voice for -1) of each vertical
    // event from the start anchor up to, not including, the end anchor, across bars.
    static void ForEachCoveredEntry(const CLongChunkData& record, int voice, const std::function<void(CDurationChunk*)>& fn);

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return true; }
    void BuildSegments() override;
    // With both anchors attached the element builds its segments and takes its members.
    bool AttachAnchor(CLongChunkEnd* anchor) override;
    // The members leave with an anchor.
    void DetachAnchor(CLongChunkEnd* anchor) override;
    void UpdateSegments() override;
    int GetTotalLength() const { return m_totalLength; }

    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int pitch) override { m_basePitch = pitch; }
    int GetVoice() const override { return m_voice; }
    void SetVoice(int voice) override { m_voice = voice; }
    int GetAccidental() const override { return m_accidental; }
    // Stores the accidental and lets the MIDI partner play the new upper note.
    void SetAccidental(int accidental);
    // The speed masked to its six meaningful bits.
    int GetValue() const { return m_speed & kSpeedMask; }
    // The speed as stored (a file may hold more bits than are meaningful).
    int GetStoredSpeed() const { return m_speed; }
    // Stores the speed and lets the MIDI partner regenerate.
    void SetValue(int speed);
    // The wavy line's end stands 9/8 of a line spacing right of the end anchor.
    int GetEndExtension(int lineSpacing) const override { return lineSpacing * 9 / 8; }

    // Recording edits, each in its own action.
    void ChangeValue(COperationTransaction* transaction, int speed);
    void ChangeAccidental(COperationTransaction* transaction, int accidental);
    // Voice, speed and accidental (position and visibility stay).
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;

    // Members: the stems under the trill. AddMember and RemoveMember are called by the stem, which
    // keeps its own list.
    void AddMember(CStemChunk* stem);
    void RemoveMember(CStemChunk* stem);
    void ClearMembers();
    void CollectMembers();
    void RebuildMembers() override { CollectMembers(); }
    void HighlightMembers(bool on) override;
    const std::vector<CStemChunk*>& GetMembers() const { return m_members; }
    // The MIDI partner as a note group; null while none is linked.
    ITrillNoteGroup* GetMidiTrill() const;

protected:
    UINT GetDeleteLabel() const override;
    void RecordResetAtoms(COperationTransaction* transaction) override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    std::vector<CStemChunk*> m_members;
    int m_totalLength = 1;
    int m_basePitch = kDefaultBasePitch;
    int m_voice = -1;
    int m_speed = 0;
    BYTE m_accidental = 0;
};

class CTrillChunk : public CLongChunk {
public:
    static constexpr UINT kToolId = 16440;

    CTrillChunk(DWORD id, CTrillChunkData* data) : CLongChunk(TAG_TRILL_SEGMENT, id, data) {}

    CTrillChunkData* GetTrill() const { return static_cast<CTrillChunkData*>(GetData()); }
    int GetVoice() const override { return GetData() ? GetData()->GetVoice() : -1; }
    UINT GetToolId() const override { return kToolId; }
    bool MatchesTool(DWORD mode, UINT tool, DWORD extra) const override;
    bool Delete(COperationTransaction* transaction) override { return GetData() && GetData()->Delete(transaction, 0); }
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;

    // The item of a line-drawing segment (trill and octave line): from the segment's start to its
    // end plus the end extension, one staff step around the base position.
    static void BuildLineItem(CLongChunk& segment, CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list);
};
