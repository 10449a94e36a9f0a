// Undoable changes of the duration entries of a vertical event (stems and rests): their voice,
// settings, visibility, rest position, stem height and articulations, and their creation,
// deletion and move to another event. The plain routines make the same changes unrecorded.
#pragma once

#include "score/elements/StemChunk.h"
#include "undo/core/ValueSwapOperation.h"
#include "undo/ops/ElementPathOperation.h"

class CDurationChunk;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

// Plain routines.
// The entry takes the voice slot; an entry already there takes the entry's old slot.
bool SetDurationChunkVoice(CDurationChunk* entry, int voice);
// The entry leaves its event and is destroyed.
bool DeleteDurationChunk(CDurationChunk* entry);
// Stores the stem's own height and places its heads again.
bool SetStemHeight(CStemChunk* stem, int height);
// A new stem ('stem'), tablature stem ('tstm') or rest ('rest') of the kind, without dots, under the id, in
// the voice of the event (-1: the first free one); voice answers the slot it got. False, nothing made, for
// another tag or when the slot cannot take it.
bool CreateDurationChunk(CVerticalEventChunk* event, int& voice, DWORD tag, int kind, DWORD id);
bool SetDurationChunkParam(CDurationChunk* entry, int id, int value);

// Moves an entry into a voice of another event (-1: its first free one).
class COpDurationChunkChangeVe : public CElementPathOperation {
public:
    COpDurationChunkChangeVe(CDurationChunk* entry, CVerticalEventChunk* target, int voice);

    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool Apply() override;

private:
    COpDurationChunkChangeVe() = default;

    CScorePath m_target;
    int m_newVoice = -1;
    int m_oldVoice = -1;
};

class COpDurationChunkPermanentVoice : public CValueSwapOperation<COpDurationChunkPermanentVoice, int, CElementPathOperation> {
public:
    COpDurationChunkPermanentVoice(CDurationChunk* entry, int voice);

protected:
    void WriteValue(const int& voice) override;
};

class COpDurationChunkVoice : public CValueSwapOperation<COpDurationChunkVoice, int, CElementPathOperation> {
public:
    COpDurationChunkVoice(CDurationChunk* entry, int voice);

protected:
    void WriteValue(const int& voice) override;
};

class COpHideDurationChunk : public CValueSwapOperation<COpHideDurationChunk, BYTE, CElementPathOperation> {
public:
    COpHideDurationChunk(CDurationChunk* entry, bool hidden);

protected:
    void WriteValue(const BYTE& hidden) override;
};

// Successive moves of one rest merge.
class COpRestBasePitch : public CValueSwapOperation<COpRestBasePitch, int, CElementPathOperation> {
public:
    COpRestBasePitch(CRestChunk* rest, int position);

protected:
    void WriteValue(const int& position) override;
};

class COpStemParamChg : public CValueSwapOperation<COpStemParamChg, int, CElementPathOperation> {
public:
    COpStemParamChg(CDurationChunk* entry, int id, int value);
    int GetParamId() const { return m_paramId; }

protected:
    void WriteValue(const int& value) override;

private:
    int m_paramId;
};

// Successive drags of one stem merge.
class COpStemHeight : public CValueSwapOperation<COpStemHeight, int, CElementPathOperation> {
public:
    COpStemHeight(CStemChunk* stem, int height);

protected:
    void WriteValue(const int& height) override;
};

// The articulation record is copied by value.
class COpStemArticulationChg : public CValueSwapOperation<COpStemArticulationChg, tagStemArticulation, CElementPathOperation> {
public:
    COpStemArticulationChg(CStemChunk* stem, const tagStemArticulation& articulation);

protected:
    void WriteValue(const tagStemArticulation& articulation) override;
};

// Creates an entry under a given id in a vertical event; its inverse deletes it again.
class COpStemIns : public CElementPathOperation {
public:
    COpStemIns(CVerticalEventChunk* event, int voice, DWORD tag, int kind, DWORD id);
    // The insert that undoes a deletion: the deletion's path with the deleted entry's id.
    COpStemIns(const CScoreAtomOperation& deletion, int voice, DWORD tag, int kind);

    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_voice;
    int m_kind;
    DWORD m_tag;
};

class COpStemDel : public CElementPathOperation {
public:
    explicit COpStemDel(CDurationChunk* entry);
    // The deletion that undoes an insert, on the insert's path.
    COpStemDel(const CScoreAtomOperation& insert, int voice, DWORD tag, int kind);

    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_voice = -1;
    DWORD m_tag = 0;
    int m_kind = 0;
};
