// A score view document over a grid of treble staves in G major, 4/4, with an undo history that
// starts empty: what the view tests of editing drive.
#pragma once

#include "app/settings/Catalogue.h"
#include "platform/ui/DocView.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreViewDocument.h"

namespace grid_view {

// A grid of staves and bars on treble staves in G major, 4/4; its history starts empty.
class CEditingDoc : public CDocument, public IScoreViewDocument {
public:
    CEditingDoc(int staves, int bars) : d(staves, bars)
    {
        m_bAutoDelete = FALSE;
        BuildDocumentPropertySchema(properties, {});
        d.doc.SetDocProperties(&properties);
        if (!d.part) return;
        *d.doc.GetIdCounter() = 9000;
        COperationTransaction setup(&d.doc, &setupHistory, d.doc.GetIdCounter());
        setup.Begin(0);
        for (int s = 0; s < staves; ++s) {
            d.Cell(0, s)->SetClefInRange(&setup, CLEF_TREBLE, 0, -1);
            d.Cell(0, s)->ChangeKeySignature(&setup, 1, CKeySignatureChunk::kSharps, false);
        }
        d.Bar(0)->ChangeTimeSignature(&setup, 4, 4);
        setup.End();
        d.score.Recalc(d.part);
    }
    bool HasScore() const override { return true; }
    CScore* GetScorePtr() const override { return const_cast<CScore*>(&d.score); }
    COperationTransaction* GetTransaction() override { return d.t.get(); }
    IPropertiesOwner* GetDocProperties() override { return &properties; }
    bool IsBusy() const override { return busy; }
    bool* GetBusyFlag() override { return &busy; }
    bool IsReady() const override { return true; }
    bool IsFromRecovery() const override { return false; }
    void ClearFromRecovery() override {}
    void PostRecoveryOffer() override {}
    bool BeginPrintBracket(CView&) override { return true; }
    void EndPrintBracket() override {}

    IPropertiesOwner properties;
    COperationHistory setupHistory;
    grid_document::Document d;
    bool busy = false;
};

}  // namespace grid_view
