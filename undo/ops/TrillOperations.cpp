/*
 * Each operation here reads the record's present value as the old one while it is constructed and
 * passes it with the new one to the CLongChunkValueOperation base. Values reach the record through
 * WriteValue, which casts the base's record back to the trill or tuplet type. A null record
 * supplies a default old value and is skipped on writing.
 */
#include "undo/ops/TrillOperations.h"

#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

namespace {

template <class T>
T* As(CLongChunkData* record)
{
    return dynamic_cast<T*>(record);
}

// A null record gives the struct's defaults: 3 in the time of 2, with an empty label.
tagTupletData DataOf(const CTupletChunkData* record)
{
    return record ? tagTupletData{record->GetCount(), record->GetInTimeOf(), record->GetLabel()} : tagTupletData{};
}

} // namespace

COpTrillChangeValue::COpTrillChangeValue(CTrillChunkData* record, int speed)
    : CLongChunkValueOperation(record, record ? record->GetStoredSpeed() : 0, speed)
{
}

void COpTrillChangeValue::WriteValue(const int& speed)
{
    if (auto* trill = As<CTrillChunkData>(Record())) trill->SetValue(speed);
}

COpTrillChangeAccdt::COpTrillChangeAccdt(CTrillChunkData* record, int accidental)
    : CLongChunkValueOperation(record, record ? record->GetAccidental() : 0, accidental)
{
}

void COpTrillChangeAccdt::WriteValue(const int& accidental)
{
    if (auto* trill = As<CTrillChunkData>(Record())) trill->SetAccidental(accidental);
}

// The old height is read with the parameter key, since m_key is set only after the base is
// constructed.
COpTupletParam::COpTupletParam(CTupletChunkData* record, int key, int value)
    : CLongChunkValueOperation(record, record ? record->GetParam(key) : 0, value), m_key(key)
{
}

void COpTupletParam::WriteValue(const int& value) { SetTupletParam(As<CTupletChunkData>(Record()), m_key, value); }

COpTupletSetData::COpTupletSetData(CTupletChunkData* record, int count, int inTimeOf, const CString& label)
    : CLongChunkValueOperation(record, DataOf(record), tagTupletData{count, inTimeOf, label})
{
}

void COpTupletSetData::WriteValue(const tagTupletData& data)
{
    if (auto* tuplet = As<CTupletChunkData>(Record())) tuplet->SetData(data.count, data.inTimeOf, data.label);
}

bool SetTupletParam(CTupletChunkData* record, int key, int value)
{
    if (record) record->SetParam(key, value);
    return true;
}
