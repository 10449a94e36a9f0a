// The editing controller's range dialogs: velocities of hairpins and crescendo words, values of
// accelerandos, slur extensions, dynamic symbol volumes and tempo symbol tempos. Each works on the
// element under the mouse: the dialog runs modally, and only after OK are the defaults stored and
// the values applied, in one undo step; Cancel leaves the score and the history untouched.
#include "view/ScoreEditController.h"

#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Score.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"
#include "score/spanning/SlurChunk.h"
#include "ui/elementdlg/DynaChunkPropDlg.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"
#include "view/ScoreView.h"

namespace {

constexpr DWORD TAG_HAIRPIN_SEGMENT = MakeTag("dyn~");
constexpr DWORD TAG_CRESCENDO_SEGMENT = MakeTag("cre~");
constexpr DWORD TAG_ACCELERANDO_SEGMENT = MakeTag("acc~");
constexpr DWORD TAG_TEMPO_WORD = MakeTag("temp");

// The hot item's element when it has the tag and the class; null otherwise.
template <class T> T* HotElement(const CScoreEditController& controller, DWORD tag)
{
    const CScreenItem* item = controller.GetHotItem();
    if (!item || !item->element || item->element->GetTag() != tag) return nullptr;
    return dynamic_cast<T*>(item->element);
}

// Runs the dialog over the view; true when it ended with anything but Cancel (or a failure).
bool RunDialog(CScoreEditController& controller, CDynaChunkPropDlg& dlg)
{
    dlg.m_pParentWnd = controller.GetView();
    const INT_PTR result = dlg.DoModal();
    return result > 0 && result != IDCANCEL;
}

// One undo step on the document's transaction; without one (a controller with no document) the
// changes are made directly.
class CEditStep {
public:
    CEditStep(COperationTransaction* transaction, UINT label)
        : m_direct(transaction ? nullptr : std::make_unique<COperationTransaction>(nullptr, nullptr, nullptr)),
          m_transaction(transaction ? transaction : m_direct.get())
    {
        m_transaction->Begin(label);
    }
    ~CEditStep() { m_transaction->End(); }
    CEditStep(const CEditStep&) = delete;
    CEditStep& operator=(const CEditStep&) = delete;

    COperationTransaction& Get() const { return *m_transaction; }
    COperationTransaction* operator->() const { return m_transaction; }

private:
    std::unique_ptr<COperationTransaction> m_direct;
    COperationTransaction* m_transaction;
};

bool IsDynamicsKind(int kind) { return kind == CDynamicsChunkData::KIND_CRESCENDO || kind == CDynamicsChunkData::KIND_DECRESCENDO; }

} // namespace

bool CScoreEditController::EditHairpin()
{
    Refresh();
    auto* segment = HotElement<CHarpinChunk>(*this, TAG_HAIRPIN_SEGMENT);
    CHairpinChunkData* data = segment ? segment->GetHairpin() : nullptr;
    if (!data) return false;
    const int kind = data->GetKind();
    CDynaChunkPropDlg dlg;
    SetupHairpinDialog(dlg, kind, data->GetBeginValue(), data->GetEndValue());
    if (!RunDialog(*this, dlg)) return false;
    StoreHairpinDefaults(dlg);
    {
        CEditStep step(m_transaction, IDS_DYNAMICS_PROPERTIES);
        if (!dlg.m_bApplyToAll)
            data->ChangeBeginEndVelocity(&step.Get(), dlg.m_nRow1, dlg.m_nRow2);
        else if (IsDynamicsKind(kind))
            m_score->SetAllHairpinVelocities(step.Get(), kind, dlg.m_nRow1, dlg.m_nRow2);
    }
    InvalidateView();
    return true;
}

bool CScoreEditController::EditCrescendo()
{
    Refresh();
    auto* segment = HotElement<CCrescendoChunk>(*this, TAG_CRESCENDO_SEGMENT);
    CCrescendoChunkData* data = segment ? segment->GetCrescendo() : nullptr;
    if (!data) return false;
    const int kind = data->GetKind();
    CDynaChunkPropDlg dlg;
    SetupCrescendoDialog(dlg, kind, data->GetBeginValue(), data->GetEndValue(), data->GetUncommonName());
    if (!RunDialog(*this, dlg)) return false;
    StoreCrescendoDefaults(dlg);
    {
        CEditStep step(m_transaction, IDS_DYNAMICS_PROPERTIES);
        if (dlg.m_strName != data->GetUncommonName()) data->ChangeUncommonName(&step.Get(), dlg.m_strName);
        if (!dlg.m_bApplyToAll)
            data->ChangeBeginEndVelocity(&step.Get(), dlg.m_nRow1, dlg.m_nRow2);
        else if (IsDynamicsKind(kind))
            m_score->SetAllCrescendoVelocities(step.Get(), kind, dlg.m_nRow1, dlg.m_nRow2);
    }
    InvalidateView();
    return true;
}

bool CScoreEditController::EditAccelerando()
{
    Refresh();
    auto* segment = HotElement<CAccelerandoChunk>(*this, TAG_ACCELERANDO_SEGMENT);
    CAccelerandoChunkData* data = segment ? segment->GetAccelerando() : nullptr;
    if (!data) return false;
    const int kind = data->GetKind();
    CDynaChunkPropDlg dlg;
    SetupAccelerandoDialog(dlg, kind, data->GetBeginValue(), data->GetEndValue(), data->GetUncommonName());
    if (!RunDialog(*this, dlg)) return false;
    StoreAccelerandoDefaults(dlg, kind);
    {
        CEditStep step(m_transaction, IDS_ACCELERANDO_PROPERTIES);
        if (dlg.m_strName != data->GetUncommonName()) data->ChangeUncommonName(&step.Get(), dlg.m_strName);
        // The score's pass leaves kinds other than 3, 4 and 9 alone.
        if (dlg.m_bApplyToAll)
            m_score->SetAllAccelerandoValues(step.Get(), kind, dlg.m_nRow1, dlg.m_nRow2);
        else
            data->ChangeBeginEndValues(&step.Get(), dlg.m_nRow1, dlg.m_nRow2);
    }
    InvalidateView();
    return true;
}

bool CScoreEditController::EditSlur()
{
    Refresh();
    auto* segment = HotElement<CSlurChunk>(*this, CSlurChunkData::kSegmentTag);
    CSlurChunkData* data = segment ? segment->GetSlur() : nullptr;
    if (!data) return false;
    CDynaChunkPropDlg dlg;
    SetupSlurDialog(dlg, data->GetExtendDuration(), data->GetExtendDurationBit() != 0);
    if (!RunDialog(*this, dlg)) return false;
    StoreSlurDefaults(dlg);
    const int value = SlurExtension(dlg);
    const bool on = !dlg.m_bNone;
    {
        CEditStep step(m_transaction, IDS_SLUR_PROPERTIES);
        if (dlg.m_bApplyToAll)
            m_score->SetAllSlurExtensions(step.Get(), value, on);
        else
            data->ChangeExtendDurationValue(&step.Get(), value, on);
    }
    InvalidateView();
    return true;
}

bool CScoreEditController::EditDynamicSymbol()
{
    Refresh();
    auto* symbol = HotElement<CDynaSymbolChunk>(*this, TAG_DYNS);
    if (!symbol) return false;
    const int kind = symbol->GetKind();
    CDynaChunkPropDlg dlg;
    SetupDynamicSymbolDialog(dlg, kind, symbol->GetVelocity(), symbol->GetText());
    if (!RunDialog(*this, dlg)) return false;
    {
        CEditStep step(m_transaction, IDS_DYNAMIC_SYMBOL_PROPERTIES);
        if (dlg.m_strName != symbol->GetText()) ChangeMeasureChunkUncommonName(symbol, &step.Get(), dlg.m_strName);
        StoreDynamicSymbolDefaults(dlg, kind);
        // Every part sets the volume of its marks of this kind.
        if (dlg.m_bApplyToAll)
            m_score->ChangeDynamicSymbols(step.Get(), dlg.m_nRow2, kind);
        else
            symbol->ChangeVolume(&step.Get(), dlg.m_nRow2);
    }
    // A new text changes the symbol's width.
    UpdateLayout();
    InvalidateView();
    return true;
}

bool CScoreEditController::EditTempoSymbol()
{
    Refresh();
    auto* word = HotElement<CTempoSymbolChunk>(*this, TAG_TEMPO_WORD);
    if (!word) return false;
    const int kind = word->GetKind();
    CDynaChunkPropDlg dlg;
    SetupTempoSymbolDialog(dlg, kind, word->GetBpm(), m_score->GetQuarterTempo(), word->GetText());
    if (!RunDialog(*this, dlg)) return false;
    const int tempo = TempoSymbolResult(dlg);
    {
        CEditStep step(m_transaction, IDS_TEMPO_PROPERTIES);
        if (dlg.m_strName != word->GetText()) ChangeMeasureChunkUncommonName(word, &step.Get(), dlg.m_strName);
        StoreTempoSymbolDefaults(dlg, kind);
        // Every part sets the tempo of its words of this kind.
        if (dlg.m_bApplyToAll)
            m_score->ChangeTempoSymbols(step.Get(), tempo, kind);
        else
            word->ChangeTempo(&step.Get(), tempo);
    }
    UpdateLayout();
    InvalidateView();
    return true;
}
