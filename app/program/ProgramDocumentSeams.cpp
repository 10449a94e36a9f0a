#include "app/program/ProgramDocumentSeams.h"

#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/program/ProgramSeams.h"
#include "console/MidiConsole.h"
#include "midi/model/Midi.h"
#include "platform/ui/WinThread.h"
#include "playback/PlayHints.h"

void CProgramDocumentSeams::UpdateConsoles(CKantorel4Doc& doc, int code)
{
    if (MidiConsoleShows(doc.GetSong())) {
        // The player's time hint of every period moves the console's position.
        if (code == MIDI_HINT_PLAY_TIME) UpdateMidiConsolePosition(doc.GetSong());
        ::UpdateMidiConsole(&doc, code);
    }
    if (code != kMiniConsoleHint) return;
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->RefreshMiniConsole();
}

bool CProgramDocumentSeams::ConsoleShows(CKantorel4Doc& doc) const { return MidiConsoleShows(doc.GetSong()); }

void CProgramDocumentSeams::ShowPlaybackConsole(CKantorel4Doc& doc)
{
    CMidi* song = doc.GetSong();
    if (!song || MidiConsoleShows(song)) return;
    // The document's user close offers the conversion of a song without a score of its own.
    SetMidiConsoleClosedHandler([](CDocument* closed) {
        if (auto* k = dynamic_cast<CKantorel4Doc*>(closed)) k->OnConsoleClosed();
    });
    ToggleMidiConsole(song);
}

void CProgramDocumentSeams::ClosePlaybackConsole()
{
    if (CMidiConsole* console = CMidiConsole::GetCurrent()) console->OnBnClickedClose();
}

void CProgramDocumentSeams::DestroyConsoleOf(CKantorel4Doc& doc)
{
    if (MidiConsoleShows(doc.GetSong())) CloseMidiConsole();
}

int IProgramSeams::UpdateMidiConsole(int code) { return ::UpdateMidiConsole(nullptr, code); }
