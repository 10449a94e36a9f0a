// Duration elements: what takes time in one voice of a vertical event. CDurationChunk holds what a
// voice entry needs whatever it is (duration kind and dots, voice, permanent voice, voice order,
// fermata, the region of a scanned page it was recognised from) and the duration arithmetic;
// CRestChunk (tag 'rest') is the rest. The vertical event owns its entries.
#pragma once

#include "image/pages/RecogRect.h"
#include "score/elements/Chunk.h"

#include <span>

constexpr DWORD TAG_REST = MakeTag("rest");
constexpr DWORD TAG_STEM = MakeTag("stem");
constexpr DWORD TAG_NOTE = MakeTag("note");

class CMeasure;
class COperationTransaction;
class CVerticalEventChunk;

// One tuplet an entry belongs to: `count` notes in the time of `inTimeOf` (a triplet is 3 in the
// time of 2). The tuplet data of the spanning elements hands these to the arithmetic.
struct tagTupletRatio {
    int count = 1;
    int inTimeOf = 1;
};

class CDurationChunk : public CChunk {
public:
    static constexpr int kMinKind = 1;
    static constexpr int kMaxKind = 9;
    static constexpr int kMaxDots = 6;
    static constexpr int kBreveLength = 344064;
    static constexpr int kDefaultFermataPercent = 50;
    // Element parameters.
    enum Param { PARAM_DOTS = 0, PARAM_VOICE_ORDER = 1, PARAM_KIND = 2, PARAM_FERMATA = 3, PARAM_FERMATA_PERCENT = 4 };

    CDurationChunk(DWORD tag, DWORD id, int kind, int dots);
    ~CDurationChunk() override;

    static int ClampKind(int kind);
    static int ClampDots(int dots);
    // The notated length of a kind with dots (each dot adds half of what the previous one added,
    // every term truncated), scaled by each tuplet in order (product first; counts below 1 count
    // as 1), halved in a two-stem tremolo, a third of it for a grace entry.
    static int ComputeLength(int kind, int dots, std::span<const tagTupletRatio> tuplets, bool tremolo, bool grace);
    // full: the notated length; else the sounding one (less the event's grace lead-in and this
    // entry's grace tail). A grace entry always answers its grace length.
    int GetDuration(bool full) const;

    CVerticalEventChunk* GetVerticalEvent() const { return m_event; }
    // Only the vertical event sets this, when it takes or lets go of the entry.
    void SetVerticalEvent(CVerticalEventChunk* event) { m_event = event; }
    CMeasure* GetMeasure() const;
    // The vertical event's position in its measure; 0 when detached.
    int GetPosition() const;

    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = ClampKind(kind); }
    int GetDots() const { return m_dots; }
    void SetDots(int dots) { m_dots = ClampDots(dots); }
    // With relative the count is added to the current dots; the result is held in 0..6.
    void SetDots(COperationTransaction* transaction, int count, bool relative);

    int GetVoice() const override { return m_voice; }
    // Stores the voice; a voice order still 0 becomes voice + 1.
    void SetVoiceIndex(int voice);
    int GetPermanentVoice() const { return m_permanentVoice; }
    void SetPermanentVoice(int voice) { m_permanentVoice = voice; }
    int GetVoiceOrder() const { return m_voiceOrder; }
    int GetFermata() const { return m_fermata; }
    int GetFermataPercent() const { return m_fermataPercent; }
    int GetGraceTail() const { return m_graceTail; }
    void SetGraceTail(int ticks) { m_graceTail = ticks; }
    int GetXOffset() const { return m_xOffset; }
    void SetXOffset(int offset) { m_xOffset = offset; }
    const tagRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect = rect; }
    // The tuplets the entry belongs to, in the order they were added.
    const std::vector<tagTupletRatio>& GetTuplets() const { return m_tuplets; }
    void AddTuplet(const tagTupletRatio& tuplet) { m_tuplets.push_back(tuplet); }

    // Settings by number (dots, voice order, kind, fermata, fermata percent); other ids read 0.
    virtual int GetParam(int id) const;
    virtual void SetParam(int id, int value);

    virtual bool IsSounding() const = 0;
    virtual bool IsGrace() const;
    virtual bool HasTremolo() const { return false; }
    // Staff position words of the entry's top and bottom (a rest's own position).
    virtual int GetTopPosition() const = 0;
    virtual int GetBottomPosition() const = 0;
    // Placement units (position words shifted left by 8).
    virtual int GetTopExtent(bool ownStemOnly) const = 0;
    virtual int GetBottomExtent(bool ownStemOnly) const = 0;
    // Quarter note-head widths.
    virtual int GetWidth() const = 0;
    // Whether a file's links broke an ownership rule inside the entry.
    virtual bool HasLoadFault() const { return false; }

    // The id of the vertical event the record names (linked-id row 0).
    DWORD GetPendingEventId() const;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    CVerticalEventChunk* m_event = nullptr;
    int m_kind;
    int m_dots;
    int m_voice = -1;
    int m_permanentVoice = -1;
    int m_graceTail = 0;
    int m_xOffset = 0;
    int m_voiceOrder = 0;
    int m_fermata = 0;
    int m_fermataPercent = kDefaultFermataPercent;
    std::vector<tagTupletRatio> m_tuplets;
    tagRecogRect m_recogRect;
};

class CRestChunk : public CDurationChunk {
public:
    static constexpr int kDefaultPosition = 0x88004;

    CRestChunk(DWORD id, int kind, int dots);

    int GetBasePitch() const { return m_position; }
    // Stores the position word (the vertical event's voice layout follows with the layout).
    void SetBasePitch(int position) { m_position = position; }

    // Steps above and below the position and the width (quarter head widths) of a rest kind.
    static int TopStepsOfKind(int kind);
    static int BottomStepsOfKind(int kind);
    static int WidthOfKind(int kind);
    static UINT ToolIdOfKind(int kind);

    bool IsSounding() const override { return false; }
    int GetTopPosition() const override { return m_position; }
    int GetBottomPosition() const override { return m_position; }
    int GetTopExtent(bool ownStemOnly) const override;
    int GetBottomExtent(bool ownStemOnly) const override;
    int GetWidth() const override { return WidthOfKind(GetKind()) + GetXOffset(); }
    bool IsOnUpperStaff() const { return (m_position & 0x2F0000) == 0x200000; }
    bool IsOnLowerStaff() const { return (m_position & 0x2F0000) == 0x10000; }
    bool IsOnOwnStaff() const { return (m_position & 0x2F0000) == 0x80000; }

    UINT GetToolId() const override { return ToolIdOfKind(GetKind()); }
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    int m_position = kDefaultPosition;
};
