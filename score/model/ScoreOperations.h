// Undoable changes of the score root's own settings. Each atom captures the old value from the
// live score and finds the score again through the document when it runs.
#pragma once

#include "library/data/InstrumentTemplates.h"
#include "library/data/TextStyles.h"
#include "tools/drum/DrumTrackSettings.h"
#include "undo/core/ValueSwapOperation.h"

class CPart;
class CScore;

// One score parameter (key 0: the score's one flag; other keys change nothing).
class COpScoreParam : public CValueSwapOperation<COpScoreParam, int> {
public:
    COpScoreParam(CScore* score, int key, int value);

protected:
    void WriteValue(const int& value) override;

private:
    int m_key;
};

// The default tempo: beat unit, dots and beats per minute.
struct CScoreTempo {
    int beatUnit = 4;
    int dots = 0;
    int bpm = 120;
    bool operator==(const CScoreTempo&) const = default;
};

class COpScoreDefaultTempo : public CValueSwapOperation<COpScoreDefaultTempo, CScoreTempo> {
public:
    COpScoreDefaultTempo(CScore* score, int beatUnit, int dots, int bpm);

protected:
    void WriteValue(const CScoreTempo& tempo) override;
};

// The score's text style table becomes a copy of the new one.
class COpScoreTextStylesChange : public CValueSwapOperation<COpScoreTextStylesChange, CETextStyleMgr> {
public:
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& newStyles);

protected:
    void WriteValue(const CETextStyleMgr& styles) override;
};

// The score's title and composer.
struct CScoreHeader {
    CString title;
    CString composer;
    bool operator==(const CScoreHeader&) const = default;
};

class COpScoreTitleComposer : public CValueSwapOperation<COpScoreTitleComposer, CScoreHeader> {
public:
    COpScoreTitleComposer(CScore* score, const CString& title, const CString& composer);

protected:
    void WriteValue(const CScoreHeader& header) override;
};

// The score's instrument template table becomes a copy of the new one.
class COpScoreVoicesChange : public CValueSwapOperation<COpScoreVoicesChange, CInstrumentTemplateList> {
public:
    COpScoreVoicesChange(CScore* score, const CInstrumentTemplateList& templates);

protected:
    void WriteValue(const CInstrumentTemplateList& templates) override;
};

// The automatic drum track: its settings and the part that carries it (none: no part). The part
// is kept by id; one that is gone when the atom runs leaves the settings without a part. The
// inverse is built from the score as it is then, with the old settings and part.
class COpScoreDrumTrack : public CScoreAtomOperation {
public:
    COpScoreDrumTrack(CScore* score, const CDrumTrackSettings& settings, CPart* part);
    std::unique_ptr<COperation> CreateInverse() const override;

    LONG GetOldPartId() const { return m_oldPartId; }
    LONG GetNewPartId() const { return m_newPartId; }

protected:
    bool Apply() override;

private:
    CDrumTrackSettings m_old;
    CDrumTrackSettings m_new;
    LONG m_oldPartId = -1;
    LONG m_newPartId = -1;
};
