// Four small measure symbols: the dynamics mark ('dyns', ppp .. fff, sf, sfz, fp or a text of the
// user's own) with the MIDI velocity that the notes after it are played with; the expression
// ('expr', a free word); the breath mark ('brth'); the rehearsal mark ('fing', one of ten numbered
// marks).
#pragma once

#include "score/elements/SimpleMeasureChunk.h"

#include <span>
#include <vector>

constexpr DWORD TAG_DYNS = MakeTag("dyns");
constexpr DWORD TAG_EXPR = MakeTag("expr");
constexpr DWORD TAG_BRTH = MakeTag("brth");
constexpr DWORD TAG_FING = MakeTag("fing");

class CMeasure;
class CVerticalEventChunk;

// The placement word of the four symbols: above the staff.
constexpr DWORD kSymbolPlacement = 0x8800c00;

class CDynaSymbolChunk : public CSimpleMeasureChunk {
public:
    static constexpr int kLastKind = 15;
    enum UserList : bool { USERS_STARTING = false, USERS_ENDING = true };

    // The kind is clamped to 0..15; the velocity comes from the application's setting for it.
    CDynaSymbolChunk(DWORD id, int kind);
    // Every measure that starts or ends under the mark drops it, and so does every governed event.
    ~CDynaSymbolChunk() override;

    static int DefaultVelocityOfKind(int kind);

    virtual int GetVelocity() const { return m_velocity; }
    virtual void SetVelocity(int velocity) { m_velocity = velocity; }
    // One step "Dynamic symbol properties".
    void ChangeVolume(COperationTransaction* transaction, int velocity);

    // The custom text, drawn instead of the kind's letters; setting it recomputes the width.
    void SetText(const CString& text) override;
    CString GetText() const override { return m_text; }

    // The back-lists of the measures whose start (ending: end) dynamics the mark is; the measures
    // keep them through CMeasure::SetStartDynamics / SetEndDynamics.
    void AddUser(CMeasure* measure, bool ending);
    void RemoveUser(CMeasure* measure, bool ending);
    // Lists from the score objects' pool: a load makes three for every mark.
    using MeasureList = std::vector<CMeasure*, CScorePoolAllocator<CMeasure*>>;
    using EventList = std::vector<CVerticalEventChunk*, CScorePoolAllocator<CVerticalEventChunk*>>;
    const MeasureList& GetUsers(bool ending) const { return ending ? m_endingUsers : m_startingUsers; }
    // The vertical events whose dynamics the mark is; an event keeps its entry when its dynamics
    // change.
    void AddGovernedEvent(CVerticalEventChunk* event);
    void RemoveGovernedEvent(CVerticalEventChunk* event);
    // Removes several events at once (those of a measure that goes): a run that stands in the list
    // as given is cut out in one step, others are removed in one walk over the list.
    void RemoveGovernedEvents(std::span<CVerticalEventChunk* const> events);
    std::vector<CVerticalEventChunk*> GetGovernedEvents() const { return {m_events.begin(), m_events.end()}; }

    // The custom text's length, else the kind's width; kinds 0..2, sf and sfz keep theirs.
    void UpdateWidth() override;
    bool Delete(COperationTransaction* transaction) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override;
    // The symbol's body, the velocity and the custom text.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

protected:
    // The velocity and the custom text (cleared).
    void RecordOwnValues(COperationTransaction& transaction) override;
    void CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const override;

private:
    int m_velocity = 0;
    CString m_text;
    MeasureList m_startingUsers;
    MeasureList m_endingUsers;
    EventList m_events;
};

class CExpressionChunk : public CSimpleMeasureChunk {
public:
    static constexpr UINT kToolId = 16563;

    explicit CExpressionChunk(DWORD id) : CSimpleMeasureChunk(TAG_EXPR, id, kSymbolPlacement) {}

    // Assigns only: the width follows with UpdateWidth.
    void SetText(const CString& text) override { m_text = text; }
    CString GetText() const override { return m_text; }

    void UpdateWidth() override { SetWidth(m_text.GetLength()); }
    // Step "Delete expression": the text is cleared (recorded for undo), then the symbol deleted.
    bool Delete(COperationTransaction* transaction) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return kToolId; }
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

protected:
    void CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const override;

private:
    CString m_text;
};

class CBreathChunk : public CSimpleMeasureChunk {
public:
    static constexpr UINT kToolId = 16551;

    explicit CBreathChunk(DWORD id);

    void UpdateWidth() override {}
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return kToolId; }
};

class CRehearsalChunk : public CSimpleMeasureChunk {
public:
    static constexpr UINT kFirstToolId = 16536;
    static constexpr int kLastNumber = 9;

    // The number is the symbol kind.
    CRehearsalChunk(DWORD id, int number);

    int GetExtentAbove() const override { return 3; }
    void UpdateWidth() override { SetWidth(3); }
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    // The tool of the number; a number beyond 9 from a file answers the last mark's tool.
    UINT GetToolId() const override;
    // The symbol's body and the hidden flag again (read last, the value that counts).
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
};

// A new expression at the position of the measure, with an id from the transaction (step "Insert
// expression" with a history); null when the measure takes no more elements.
CExpressionChunk* InsertExpression(COperationTransaction* transaction, CMeasure* measure, int position);
