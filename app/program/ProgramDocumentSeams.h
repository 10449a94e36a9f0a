// The document's playback console as this program has it.
#pragma once

#include "app/program/DocumentSeams.h"

class CProgramDocumentSeams : public IDocumentSeams {
public:
    // Code 13 refreshes the main frame's mini console from the active document's song; the playback
    // console takes every code while it shows the document's song.
    void UpdateConsoles(CKantorel4Doc& doc, int code) override;
    // The playback console: shown, switched, closed by the user (Escape, the document command) or
    // with its document.
    bool HasPlaybackConsole() const override { return true; }
    bool ConsoleShows(CKantorel4Doc& doc) const override;
    void ShowPlaybackConsole(CKantorel4Doc& doc) override;
    void ClosePlaybackConsole() override;
    void DestroyConsoleOf(CKantorel4Doc& doc) override;
};
