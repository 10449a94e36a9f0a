// The console's hidden view in the document of its song: the updates the document sends to its
// MIDI views reach the console through it. The console owns it and moves it with the song.
#pragma once

#include "midi/views/MidiViewMixins.h"
#include "platform/ui/DocView.h"

class CMidi;

class CMidiConsoleViewProxy : public CView, public CMidiView {
public:
    CMidiConsoleViewProxy();
    ~CMidiConsoleViewProxy() override;

    // Leaves its document and joins the document of the song (none for null). Removing it never
    // closes the document it leaves.
    void Attach(CMidi* song);

    CMidi* GetMidi() const override;
    // Hands the code and its record to the console, with its document as the sender.
    void Refresh(CView* sender, LPARAM hint, const CMidiHint* object) override;

protected:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override {}
    // The console owns the object: the window's end does not delete it.
    void PostNcDestroy() override {}

private:
    void Detach();

    CMidi* m_pSong = nullptr;
};
