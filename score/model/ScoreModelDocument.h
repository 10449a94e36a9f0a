// What the score root needs of its document beyond the id counter: the undo view of the document,
// its settings, its palette state, its MIDI instruments and whether it has a view.
// The application's document implements this; CScoreModelDocumentData is a plain stand-in.
#pragma once

#include "app/settings/PropertyStore.h"
#include "platform/gdi/CDC.h"
#include "score/stream/ScoreDocument.h"
#include "ui/palette/PaletteState.h"
#include "undo/core/UndoDocument.h"

#include <memory>

class IVoiceInstrumentList;

class IScoreModelDocument : public IScoreDocument {
public:
    // The document as the undo transaction sees it; null when there is none.
    virtual IUndoDocument* GetUndoDocument() = 0;
    // The document's settings (both property trees); null when there are none.
    virtual IPropertiesOwner* GetDocProperties() = 0;
    virtual CPaletteState* GetPaletteState() = 0;
    // Sets pan and volume of the percussion instrument of the document's MIDI instrument list;
    // false (nothing set) when the document has no list.
    virtual bool SetPercussionPanVolume(int pan, int volume) = 0;
    // The document's MIDI instrument list, which the staves' voice instruments join; null when the
    // document has none.
    virtual IVoiceInstrumentList* GetVoiceInstrumentList() = 0;
    virtual bool HasView() = 0;
    // A device context of the window of the document's first view, released when dropped; null
    // when the document has no view.
    virtual std::unique_ptr<CDC> GetFirstViewDC() = 0;
};

// A document that owns an id counter, document settings and a palette state, and has no view,
// no MIDI instrument list and no undo history.
class CScoreModelDocumentData : public IScoreModelDocument, public CUndoDocumentData {
public:
    CScoreModelDocumentData() = default;
    DWORD* GetIdCounter() override { return CUndoDocumentData::GetIdCounter(); }
    IUndoDocument* GetUndoDocument() override { return this; }
    IPropertiesOwner* GetDocProperties() override { return m_properties; }
    void SetDocProperties(IPropertiesOwner* properties) { m_properties = properties; }
    CPaletteState* GetPaletteState() override { return &m_palette; }
    bool SetPercussionPanVolume(int, int) override { return false; }
    IVoiceInstrumentList* GetVoiceInstrumentList() override { return nullptr; }
    bool HasView() override { return false; }
    std::unique_ptr<CDC> GetFirstViewDC() override { return nullptr; }

private:
    IPropertiesOwner* m_properties = nullptr;
    CPaletteState m_palette;
};
