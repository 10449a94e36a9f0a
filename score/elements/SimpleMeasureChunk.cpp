/*
 * Gives simple symbols their screen item, deletion, pasting and storage. Deleting and pasting each
 * have two paths: with a history they add operations to the transaction, without one they change
 * the measure directly. Either way, a pasted symbol is looked up by its id and then given the
 * source's values.
 */
#include "score/elements/SimpleMeasureChunk.h"

#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/SymbolOperations.h"

void CSimpleMeasureChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !GetsScreenItems()) return;
    const long long x = GetItemX(xOffset);
    const long long placement = GetPlacementHeight();
    // With x 1000, unit 10 and width 3 the item runs from 995 to 1030.
    NewScreenItem(pool, list, x - unit / 2, placement - GetExtentBelow() * 256LL, x + static_cast<long long>(m_width) * unit,
                  placement + GetExtentAbove() * 256LL, static_cast<int>(x));
}

bool CSimpleMeasureChunk::Delete(COperationTransaction* transaction)
{
    if (!GetMeasure()) return false;
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_DELETE_SYMBOL);
        RecordVerticalPlacement(transaction, GetVerticalPlacement());
        // A hidden symbol is shown before the deletion, so that undoing this step hides the
        // re-created one again.
        ChangeHidden(transaction, false);
        RecordOwnValues(*transaction);
        const bool deleted = transaction->Add(std::make_unique<COpSimpleMeasureChunkDel>(this));
        transaction->End();
        return deleted;
    }
    return DeleteSimpleMeasureChunk(this);   // destroyed here
}

CSimpleMeasureChunk* CSimpleMeasureChunk::PasteInto(CMeasure* measure, COperationTransaction* transaction,
                                                    CPasteAssociationsMap* associations, int offset) const
{
    if (!measure) return nullptr;
    CSystemManager* grid = measure->GetSystemManager();
    // The id is settled before the symbol is made, because the lookup below relies on it on both
    // paths.
    const DWORD id = transaction ? transaction->NewObjectId() : grid ? grid->NewObjectId() : 0;
    const int position = static_cast<int>(static_cast<long long>(GetPosition()) + offset);
    const bool recorded = transaction && transaction->HasHistory();
    if (recorded) {
        if (!transaction->Add(std::make_unique<COpSimpleMeasureChunkIns>(measure, GetTag(), m_kind, id, position))) return nullptr;
    } else if (!CreateSimpleMeasureChunk(measure, GetTag(), m_kind, id, position)) {
        return nullptr;
    }
    auto* copy = dynamic_cast<CSimpleMeasureChunk*>(measure->FindChunkById(id));
    if (!copy) return nullptr;
    copy->RecordVerticalPlacement(transaction, GetVerticalPlacement());
    CopyOwnValuesTo(*copy, transaction);
    if (IsHidden()) copy->ChangeHidden(transaction, true);
    // The entry maps the source's id to the copy, once the copy has its values.
    if (associations) associations->Add(GetId(), copy);
    return copy;
}

void CSimpleMeasureChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureSimplePosChunk::WriteBody(stream, markedOnly);
    stream.Write(m_kind, 2);
}

void CSimpleMeasureChunk::Read(CQsnReadStream& stream)
{
    CMeasureSimplePosChunk::Read(stream);
    // The kind follows the base body, as in WriteBody. The width is not stored; AfterLoad derives
    // it through UpdateWidth.
    m_kind = stream.ReadWord();
}
