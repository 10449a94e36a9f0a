// The one document class behind the score template and the MIDI templates. It owns the score,
// the undo history and its recorder, the object-id counter and the document's settings, and
// stands for the document towards the score model and the undo core.
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "platform/ui/DocView.h"
#include "score/model/ScoreModelDocument.h"
#include "undo/core/OperationHistory.h"

#include <memory>

class CScore;
class COperationTransaction;

class CKantorel4Doc : public CDocument, public IPropertiesOwner, public IScoreModelDocument, public IUndoDocument {
    DECLARE_DYNCREATE(CKantorel4Doc)
public:
    CKantorel4Doc();
    ~CKantorel4Doc() override;

    BOOL IsModified() override { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) override { m_bModified = bModified; }
    BOOL OnNewDocument() override;
    // A score file (".qsn"); MIDI files are refused with string 313 until the MIDI branch exists;
    // other extensions (".nif", ".qsn.bak", ...) are refused with a message naming the file.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Writes the score; a failure shows the framework's failed-save message with the path and
    // keeps the file on disk, the path and the modified flag.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;

    // The score exists and belongs to this document.
    bool HasScore() const;
    bool HasMidi() const { return false; }
    bool IsBusy() const;
    CScore* GetScorePtr() const { return m_score.get(); }
    COperationTransaction* GetTransaction() const { return m_transaction.get(); }
    COperationHistory& GetHistory() { return m_history; }

    // IScoreModelDocument / IUndoDocument.
    DWORD* GetIdCounter() override { return &m_idCounter; }
    IUndoDocument* GetUndoDocument() override { return this; }
    IPropertiesOwner* GetDocProperties() override { return this; }
    CPaletteState* GetPaletteState() override { return &m_palette; }
    bool SetPercussionPanVolume(int, int) override { return false; }
    IVoiceInstrumentList* GetVoiceInstrumentList() override { return nullptr; }
    bool HasView() override { return !m_views.empty(); }
    std::unique_ptr<CDC> GetFirstViewDC() override;
    CScore* GetScore() override { return m_score.get(); }
    CMidi* GetSong() override { return nullptr; }
    const IScoreObjectFinder* GetScoreFinder() override;
    const IMidiObjectFinder* GetMidiFinder() override { return nullptr; }
    void TickAutosave() override {}

    bool m_bBusy = false;
    bool m_bReady = true;
    bool m_bFromRecovery = false;

private:
    std::unique_ptr<CScore> m_score;
    COperationHistory m_history;
    DWORD m_idCounter = 0;
    std::unique_ptr<COperationTransaction> m_transaction;
    CPaletteState m_palette;
};
