// A scripted playback console, and the fixture of the document tests: an application started with
// it, new documents by flags, and the dialogs that commands open answered by script.
#pragma once

#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"
#include "app/settings/NewScoreSettings.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/model/Score.h"
#include "platform/ui/Frame.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "res/strings/StringIds.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "score/model/Part.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

namespace doctest_support {

using apptest::AppFixture;
using apptest::ShownTexts;

inline std::vector<std::string>* g_calls = nullptr;
inline void Call(const std::string& s)
{
    if (g_calls) g_calls->push_back(s);
}

// The application with the crash-recovery offer noted instead of run: no recovery file is seen at
// start.
class CScriptedApp : public CKantorel4App {
public:
    bool HasRecoveryFiles() override { return false; }
    void RunRecoveryOffer() override { Call("recovery offer"); }
};

// Selects the track in the dialog's list box (by its item data) as a click would.
inline void PickTrack(CDialog& dlg, int listId, const CMidiTrack* track)
{
    CWnd* list = dlg.GetDlgItem(listId);
    ASSERT_NE(list, nullptr);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int row = 0; row < count; ++row)
        if (reinterpret_cast<const CMidiTrack*>(list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(row))) == track) {
            list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(row));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
            return;
        }
    ADD_FAILURE() << "the track is not listed";
}

// A standard MIDI file: format 0, one track with a note and the end of the track.
inline std::vector<unsigned char> SmallMidiFile()
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
            0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
}

class AppDocument : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_calls = &calls;
        ASSERT_TRUE(Start(std::make_unique<CScriptedApp>()));
        // The documents start without an engine: nothing plays until a test loads one.
        UnloadEngineLibrary();
        ASSERT_TRUE(m_answer.CreateEx(0, nullptr, "Answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    }
    void TearDown() override
    {
        m_answer.DestroyWindow();
        AppFixture::TearDown();
        m_engine.reset();
        g_calls = nullptr;
    }
    // Loads the stand-in engine: the transport then plays the songs through their players.
    void UseEngine() { m_engine = std::make_unique<apptest::CStandInEngine>(&calls); }
    // A MIDI input is selected: the document can record.
    static void AllowRecording() { GetMidiPortManager().SetInputMask(0x2); }
    // The recorder of the document's song (null before the first take).
    static CMidiRecorder* RecorderOf(CKantorel4Doc& doc) { return CMidiPlayer::Of(*doc.GetMidi())->GetRecorder(); }
    static CMidiPlayer* PlayerOf(CKantorel4Doc& doc) { return CMidiPlayer::Of(*doc.GetMidi()); }
    // Notes of key 60 every step ticks from 0 below end on the last track of the song's first part,
    // so that the song has something to play.
    static void PlaceNotes(CMidi& song, int step, int end)
    {
        CMidiPart* part = song.GetPart(0);
        ASSERT_TRUE(part && part->GetTrackCount() > 0);
        CMidiTrack* track = part->GetTrack(part->GetTrackCount() - 1);
        for (int tick = 0; tick < end; tick += step) {
            auto owned = std::make_unique<CMidiNote>(song.NewObjectId(), 60, 100, 0, 0);
            CMidiNote* note = owned.get();
            ASSERT_TRUE(track->PlaceEvent(std::move(owned), tick));
            track->SetNoteLength(note, step / 2);
        }
    }
    // The calls without the console refreshes the player asks for while it starts and stops.
    std::vector<std::string> CallsButConsoles() const
    {
        std::vector<std::string> kept;
        for (const std::string& c : calls)
            if (c.rfind("consoles ", 0) != 0) kept.push_back(c);
        return kept;
    }
    CKantorel4Doc* NewDocument(DWORD flags)
    {
        App().m_dwFlags = flags;
        const int before = App().CountDocuments(1);
        App().OnFileNew();
        const std::vector<CDocument*> docs = App().m_pScoreTemplate->GetDocuments();
        return App().CountDocuments(1) > before ? dynamic_cast<CKantorel4Doc*>(docs.back()) : nullptr;
    }
    std::string WriteBytes(const std::string& leaf, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Path("data/" + leaf);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    bool Called(const std::string& s) const { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
    // Runs the command with the body answering the dialog of the class it opens (the active window
    // then); answers whether that dialog came up.
    template <class Dialog>
    bool Answer(const std::function<void()>& command, const std::function<void(Dialog&)>& body)
    {
        bool came = false;
        m_answer.RunWhenUp([&] {
            auto* dlg = dynamic_cast<Dialog*>(CWnd::GetActiveWindow());
            if (!dlg)
                return;
            came = true;
            body(*dlg);
        });
        command();
        // A command that opened no dialog leaves the answer waiting: take it back.
        m_answer.script = nullptr;
        AfxPumpPending();
        return came;
    }
    // Clicks the dialog's button.
    static void Click(CDialog& dlg, int id)
    {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }

    std::vector<std::string> calls;
    std::unique_ptr<apptest::CStandInEngine> m_engine;
    dialogtest::CScriptWnd m_answer;
};

// Asks the document's update handler of a command; answers whether it enabled the item.
inline bool Enabled(CKantorel4Doc& doc, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&doc, TRUE);
    return ui.m_bEnabled != FALSE;
}

}  // namespace doctest_support
