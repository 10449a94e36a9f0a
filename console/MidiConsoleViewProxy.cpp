#include "console/MidiConsoleViewProxy.h"

#include "console/MidiConsole.h"
#include "midi/model/Midi.h"

CMidiConsoleViewProxy::CMidiConsoleViewProxy()
{
    // A hidden window without style, cursor, brush or icon. It has no parent or owner: the document
    // finds the frames it closes through its views' parents, and the main window is none of them.
    CreateEx(0, AfxRegisterWndClass(0), "MidiConsoleViewProxy", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
}

CMidiConsoleViewProxy::~CMidiConsoleViewProxy()
{
    Detach();
    if (m_hWnd)
        DestroyWindow();
}

void CMidiConsoleViewProxy::Detach()
{
    CDocument* doc = GetDocument();
    if (!doc)
        return;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    doc->RemoveView(this);
    doc->m_bAutoDelete = autoDelete;
}

void CMidiConsoleViewProxy::Attach(CMidi* song)
{
    Detach();
    m_pSong = song;
    if (auto* doc = song ? dynamic_cast<CDocument*>(song->GetDocument()) : nullptr)
        doc->AddView(this);
}

CMidi* CMidiConsoleViewProxy::GetMidi() const { return GetDocument() ? m_pSong : nullptr; }

void CMidiConsoleViewProxy::Refresh(CView*, LPARAM hint, const CMidiHint* object)
{
    UpdateMidiConsole(GetDocument(), static_cast<int>(hint), object);
}
