// Vertical events (tag 'vert'): one time slice of one measure. The event owns up to four voice
// entries (stems and rests) that start at its position, holds its lyrics (one syllable per verse),
// its grace flag, and the accidental state of its staff before and after it. CVeBaseChunk is the
// part that a visiting copy on a neighbouring staff will share.
#pragma once

#include "score/elements/DurationChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/StemChunk.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CClefChunk;
class COperationTransaction;

// One syllable of a verse.
struct tagVeLyric {
    CString text;
    char separator = ' ';   // '-' hyphen to the next syllable, '_' extender, else the word ends
    int width = 0;          // drawn width, measured by the layout; never stored
    int verse = 0;          // stored in one byte
    bool empty = true;

    tagVeLyric() = default;
    tagVeLyric(const CString& t, char sep, int v) : text(t), separator(sep), verse(v), empty(t.IsEmpty()) {}
    CString GetText() const { return text; }
};

class CVeBaseChunk : public CMeasureChunk {
public:
    CVeBaseChunk(DWORD tag, DWORD id);

    // The clef in force at the event: the last clef of the measure standing before it, else the
    // measure's start clef; null without either (callers use the default clef then).
    const CClefChunk* GetClef() const;
    const CAccidentalState& GetAccidentalStateBefore() const { return m_stateBefore; }
    const CAccidentalState& GetAccidentalStateAfter() const { return m_stateAfter; }

    // Copies the running state in as the state before the event, lets the stems write their
    // notes' accidentals into it, and keeps the result as the state after.
    virtual void ApplyAccidentals(CAccidentalState& state);

protected:
    virtual void ApplyVoiceAccidentals(CAccidentalState&) {}

private:
    CAccidentalState m_stateBefore{};
    CAccidentalState m_stateAfter{};
};

class CVerticalEventChunk : public CVeBaseChunk {
public:
    static constexpr int kVoices = 4;
    static constexpr int kMaxVerses = 255;
    // Linked-id row 2: the four voices, then the arpeggio.
    static constexpr size_t kLinkVoices = 2;
    static constexpr size_t kArpeggioSlot = 4;

    explicit CVerticalEventChunk(DWORD id);
    ~CVerticalEventChunk() override;

    // Voices.
    CDurationChunk* GetVoiceEntry(int voice) const;
    // Takes the entry into the slot (-1: the first free one); the slot is written back. Null,
    // the entry freed, when the slot is taken or does not exist.
    CDurationChunk* AddDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot);
    // Hands the entry out of its slot (detached, voice -1); null when it is not this event's.
    std::unique_ptr<CDurationChunk> RemoveDurationChunk(CDurationChunk* entry);
    // Moves the entry of one slot to another; false when a slot does not exist, the source is
    // empty or the target taken.
    bool MoveVoice(int from, int to);
    int CountVoices(bool stemsOnly) const;
    int GetFirstFreeVoice() const;
    // The longest duration of the voices (0 with none); the shortest non-zero one.
    int GetDuration(bool full) const;
    int GetShortestDuration(bool full) const;
    // The occupied slots ascending by voice order (a later one moves forward only when strictly
    // smaller); answers the count.
    int SortVoicesByVoiceOrder(std::array<int, kVoices>& order) const;

    // Voice order (defined with the voice-order finder): the order the finder gives is applied
    // (with an undo history it is recorded); false when the voices stay where they are.
    bool ReorderVoices(COperationTransaction* transaction, bool fixSpans = false);
    // New slot i takes the voice of old slot order[i]; an order that is not a permutation of
    // 0..3 changes nothing. The bar's times are recomputed.
    void ApplyVoiceOrder(const std::array<int, kVoices>& order);

    bool IsGrace() const { return m_grace != 0; }
    void SetGrace(bool grace) { m_grace = grace ? 1 : 0; }
    int GetStartTime() const { return m_startTime; }
    void SetStartTime(int time) { m_startTime = time; }
    // An event's time is its start time (elements between events take theirs from it).
    int GetTime() const override { return m_startTime; }
    int GetGraceLeadIn() const { return m_graceLeadIn; }
    void SetGraceLeadIn(int ticks) { m_graceLeadIn = ticks; }
    void ResetGraceLeadIns();
    // Velocity of the dynamics mark that governs the event; -1 none. Stands in for the dynamics
    // symbol until dynamics elements exist.
    int GetDynamicsVelocity() const { return m_dynamicsVelocity; }
    void SetDynamicsVelocity(int velocity) { m_dynamicsVelocity = velocity; }

    // Lyrics: a verse past the end reads as an empty record.
    int GetLyricCount() const { return static_cast<int>(m_lyrics.size()); }
    tagVeLyric GetLyric(int verse) const;
    int GetLyricWidth(int verse) const;
    // Stores a record at a verse (0..255; others refused: the answer is the current count).
    // An empty record past the end changes nothing; an empty one trims trailing empty records.
    int SetLyric(const tagVeLyric& lyric, int verse);
    void TrimLyrics();

    // A vertical event may not come nearer to the vertical events and clefs around it than the
    // measure's minimum position gap and a quarter, nor stand at 0: the answer is false with the
    // nearest position allowed.
    bool CanPlaceAt(int position, int& proposal) const override;

    // The base's pass, then every note of the stems takes its step, alteration and key.
    void ApplyAccidentals(CAccidentalState& state) override;

    bool HasLoadFault() const;
    bool HasContent() const override { return CountVoices(false) > 0; }
    CScoreObject* FindChild(DWORD id) override;
    UINT GetToolId() const override { return 0; }
    void Deselect() override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override;
    // The voices' objects, then the event.
    void CollectObjects(CScoreObjectList& list) override;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void WriteChildren(CQsnWriteStream& stream, bool markedOnly) override;

protected:
    void ApplyVoiceAccidentals(CAccidentalState& state) override;

private:
    std::array<std::unique_ptr<CDurationChunk>, kVoices> m_voices;
    std::vector<tagVeLyric> m_lyrics;
    int m_startTime = 0;
    int m_graceLeadIn = 0;
    int m_dynamicsVelocity = -1;
    BYTE m_grace = 0;
    bool m_loadFault = false;
};
