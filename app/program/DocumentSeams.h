// The playback console as the document reaches it; the console's own change replaces this.
#pragma once

class CKantorel4Doc;
class CView;

class IDocumentSeams {
public:
    virtual ~IDocumentSeams() = default;

    // The playback console: shows it for the document's song; its view when it shows this
    // document's song (else null); refreshes it and the mini console with a code; destroys it
    // when it shows this document's song.
    virtual void ShowPlaybackConsole(CKantorel4Doc&) {}
    virtual CView* GetConsoleView(CKantorel4Doc&) { return nullptr; }
    virtual void UpdateConsoles(CKantorel4Doc&, int /*code*/) {}
    virtual void DestroyConsoleOf(CKantorel4Doc&) {}
    // Whether the console is part of the program; whether it shows this document's song; closes it.
    // ShowPlaybackConsole switches an open console to the document's song or creates it.
    virtual bool HasPlaybackConsole() const { return false; }
    virtual bool ConsoleShows(CKantorel4Doc&) const { return false; }
    virtual void ClosePlaybackConsole() {}
};
