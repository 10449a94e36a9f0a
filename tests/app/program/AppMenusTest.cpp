// The menu bars of every document kind, walked as a user meets them: every item is handled by
// something on the command route, and every command the program's message maps handle is reached
// by a menu item, by a key, or is listed here with the reason it is on no menu. Then File > Exit
// and closing the main window: every changed document is asked about, and a Cancel keeps the
// program running.
#include "AppTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/program/Views.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/StringTable.h"
#include "platform/resource/ResourceSet.h"
#include "playback/MidiPortManager.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/Menu.h"
#include "res/strings/StringIds.h"
#include "view/ScoreView.h"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using apptest::AppFixture;

// ---- the tables ----

// Commands only a key starts. Esc is in the main frame's accelerators; the letters are the score
// view's own key table.
struct KeyOnly {
    UINT command;
    UINT key;
    bool accelerator;  // false: the score view's letter table
};
constexpr KeyOnly kKeyOnly[] = {
    {2, VK_ESCAPE, true},  // back to properties mode, palette marks cleared
    {32845, 'C', false},   // insert mode (the menu's "Insert notation object" is 32834)
    {32848, 'D', false},   // dot tool
    {32849, 'V', false},   // multiple-tie tool
    {32850, 'A', false},   // next beam tool
    {32878, 'X', false},   // delete mode toggle
    {32879, 'Z', false},   // cluster tool toggle
    {63502, 'L', false},   // swap stems
    {63547, 'F', false},   // half-beam direction
    {57681, VK_F1 + 5, true},  // Shift+F6: the previous pane of a split frame
};

// Commands whose subsystem is not in the program yet: their update disables them while a score is
// open, and they are on no menu until it comes.
struct Range {
    UINT first;
    UINT last;
};
constexpr Range kNotBuilt[] = {
    {32863, 32863},  // recognise
    {32867, 32868},  // acquire, select scanner
};

// Commands that are handled but on no menu, each for its reason.
struct Elsewhere {
    Range ids;
    const char* why;
};
const Elsewhere kElsewhere[] = {
    {{149, 149}, "the guitar chord library: the score view's command table gives it no menu item"},
    {{300, 304}, "accepted and ignored by the score view"},
    {{1171, 1174}, "the mini console's transport buttons (playback)"},
    {{32922, 32922}, "the Space key's play or pause (playback)"},
    {{32914, 32914}, "the task window's Open Kantorel File button"},
    {{63528, 63528}, "File Open preset to all files: no button or item names it"},
    {{63529, 63530}, "the task window's Open Recent File and Open MIDI File buttons"},
    {{57680, 57680}, "the framework's Next Pane: the keys give only Previous Pane"},
    {{32839, 32839}, "does nothing; the voice colour mode is a tool-box state"},
    {{32949, 32950}, "the scanner interface choice; scanning is not in the program yet"},
    {{33189, 33189}, "the tool box's voice button; View > Voice Colors holds its choices"},
    {{33221, 33223}, "buttons of the Properties dialog's PDF page"},
    {{33212, 33212}, "the Text styles button of the document settings"},
    {{33134, 33134}, "the karaoke view: a blank window so far"},
    {{33224, 33224}, "the MIDI views' way back to the score"},
    {{34110, 34112}, "the tool-box twins of Undo and Redo"},
    {{40286, 40286}, "the largest zoom: no menu item"},
    {{57608, 57608}, "printing without the dialog: nothing starts it"},
    {{57609, 57609}, "the framework's page preview; File > Print Preview is the score's own"},
};

// Ranges the framework fills at run time: one item of the range on a menu stands for all.
constexpr Range kOpenRanges[] = {
    {ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST},
    {AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST},
    {AFX_IDM_FIRST_MDICHILD, AFX_IDM_LAST_MDICHILD},
};

// The palette tools: the palettes and the tool box start them.
constexpr Range kPaletteTools = {16400, 16574};

bool In(const Range& r, UINT id) { return id >= r.first && id <= r.last; }
template <class Table>
bool InTable(const Table& table, UINT id)
{
    for (const auto& row : table)
        if (In(row, id))
            return true;
    return false;
}
bool OnNoMenu(UINT id)
{
    for (const auto& row : kElsewhere)
        if (In(row.ids, id))
            return true;
    return false;
}

// The command entries (not their update handlers) of a class's message map and its bases'.
std::vector<Range> CommandEntries(const AFX_MSGMAP* map)
{
    std::vector<Range> out;
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage != 0; ++e)
            if (e->nMessage == WM_COMMAND && e->nCode == CN_COMMAND)
                out.push_back({e->nID, e->nLastID});
    return out;
}

// ---- the menus as the program shows them ----

struct MenuItem {
    UINT id;
    std::string path;  // "Edit > Bars > Add system"
};

void Walk(CMenu* menu, const std::string& path, std::vector<MenuItem>& items, std::vector<std::string>& popups)
{
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        CString text;
        menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        const std::string here = path.empty() ? std::string(text.GetString()) : path + " > " + text.GetString();
        if (CMenu* sub = menu->GetSubMenu(i)) {
            if (path.empty())
                popups.push_back(text.GetString());
            EXPECT_GT(sub->GetMenuItemCount(), 0) << here << " is empty";
            Walk(sub, here, items, popups);
            continue;
        }
        const UINT id = menu->GetMenuItemID(i);
        if (id != 0)
            items.push_back({id, here});
    }
}

std::string Plain(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

// Whether the key an item shows after its tab starts the item's command: through the main frame's
// accelerators, or, for a plain letter, the score view's key table (whose "C" runs the insert mode
// twin 32845 of the menu's 32834). Page Up and Page Down are the view's own keys.
bool KeyStartsCommand(const std::string& text, UINT id)
{
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return true;
    std::string key = text.substr(tab + 1);
    if (key == "PgUp" || key == "PgDn")
        return id == (key == "PgUp" ? 32807u : 32808u);
    // The transport's keys are named in words: the space bar starts the Play-Pause twin 32922.
    if (key == "(Spacebar)" || key == "Comma (,)") {
        const bool space = key == "(Spacebar)";
        const UINT command = space ? 32922u : id;
        if (space && id != 32869u)
            return false;
        for (const auto& e : CResourceSet::Instance().FindAccelerators(128)->entries)
            if (e.command == command && e.key == (space ? VK_SPACE : ',') && ((e.flags & kAccelVirtKey) != 0) == space &&
                (e.flags & (kAccelControl | kAccelShift | kAccelAlt)) == 0)
                return true;
        return false;
    }
    BYTE flags = kAccelVirtKey;
    for (const auto& [name, bit] : {std::pair<std::string, BYTE> {"Ctrl+", kAccelControl}, {"Shift+", kAccelShift}, {"Alt+", kAccelAlt}})
        if (key.rfind(name, 0) == 0) {
            flags |= bit;
            key.erase(0, name.size());
        }
    WORD vk = 0;
    if (key.size() == 1)
        vk = static_cast<WORD>(key[0]);
    else if (key == "Del")
        vk = VK_DELETE;
    else if (key.size() > 1 && key[0] == 'F')
        vk = static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
    else
        return false;
    if (flags == kAccelVirtKey && key.size() == 1) {
        const UINT command = CKantorel4View::KeyCommand(CKantorel4View::KeyIndex(vk), false, false);
        return command == id || (id == 32834 && command == 32845);
    }
    for (const auto& e : CResourceSet::Instance().FindAccelerators(128)->entries)
        if (e.flags == flags && e.key == vk && e.command == id)
            return true;
    return false;
}

class AppMenus : public AppFixture {
protected:
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(App().m_pMainWnd); }

    // The menu bar the main window shows now, walked.
    void ShownMenu(std::vector<MenuItem>& items, std::vector<std::string>& popups)
    {
        CMenuBarWnd* bar = Frame()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        CMenu* menu = CMenu::FromHandle(bar->GetMenuHandle());
        ASSERT_NE(menu, nullptr);
        Walk(menu, "", items, popups);
    }

    // What the route says about a command: an update handler ran, or a command handler exists.
    bool Handled(UINT id)
    {
        CCmdUI state;
        state.m_nID = id;
        if (Frame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr))
            return true;
        AFX_CMDHANDLERINFO info;
        return Frame()->OnCmdMsg(id, CN_COMMAND, nullptr, &info) != FALSE;
    }
    bool Enabled(UINT id)
    {
        CCmdUI state;
        state.m_nID = id;
        state.DoUpdate(Frame(), TRUE);
        return state.m_bEnabled != FALSE;
    }

    CKantorel4Doc* OnlyDocument()
    {
        for (const auto& t : AfxGetDocManager()->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                if (auto* k = dynamic_cast<CKantorel4Doc*>(d))
                    return k;
        return nullptr;
    }

    std::string WriteMidi()
    {
        const std::string path = Path("song.mid");
        const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                       0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return path;
    }
};

// Each document kind: the menu bar's top-level menus, every item handled on the route, each command
// once per bar, and the menus' texts free of doubled words.
TEST_F(AppMenus, EveryItemOfEveryDocumentKindIsHandled)
{
    struct Kind {
        const char* what;
        UINT menu;
        std::vector<std::string> popups;
    };
    const Kind kinds[] = {
        {"no document", 128, {"File", "Edit", "View", "Playback", "Help"}},
        {"score", 129, {"File", "Edit", "View", "Playback", "Window", "Help"}},
        {"MIDI overview", 20753, {"File", "Edit", "View", "Options", "Playback", "Window", "Help"}},
        {"event list", 20753, {"File", "Edit", "View", "Options", "Playback", "Window", "Help"}},
        {"karaoke", 271, {"File", "View", "Options", "Playback", "Window", "Help"}},
    };
    std::set<UINT> onMenus;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string what = kind.what;
        if (what == "no document") {
            ASSERT_TRUE(Start());
        } else if (what == "score") {
            ASSERT_TRUE(Start({CString(m_score.c_str())}));
        } else {
            ASSERT_TRUE(Start({CString(WriteMidi().c_str())}));
            CKantorel4Doc* doc = OnlyDocument();
            ASSERT_NE(doc, nullptr);
            const int view = what == "karaoke" ? 3 : what == "event list" ? 1 : 2;
            ASSERT_NE(doc->OpenMidiView(view, nullptr, nullptr), nullptr);
            AfxPumpPending();
        }
        std::vector<MenuItem> items;
        std::vector<std::string> popups;
        ShownMenu(items, popups);
        std::vector<std::string> plain;
        for (const auto& p : popups)
            plain.push_back(Plain(p));
        EXPECT_EQ(plain, kind.popups);
        // The bar is the resource's.
        const CMenuTemplate* resource = CResourceSet::Instance().FindMenu(kind.menu);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->items.size(), popups.size());

        std::map<UINT, std::string> seen;
        for (const MenuItem& item : items) {
            EXPECT_TRUE(Handled(item.id)) << item.path << " (" << item.id << ") is handled by nothing";
            const auto [at, fresh] = seen.emplace(item.id, item.path);
            EXPECT_TRUE(fresh) << item.id << " twice: " << at->second << " and " << item.path;
            EXPECT_FALSE(In(kPaletteTools, item.id)) << item.path;
            EXPECT_FALSE(InTable(kNotBuilt, item.id)) << item.path << " belongs to a subsystem not built";
            EXPECT_TRUE(KeyStartsCommand(item.path, item.id)) << item.path << " shows a key that does not start it";
            onMenus.insert(item.id);
        }
        if (what == "score") {
            // With a score, the commands left off the menus for a missing subsystem are disabled.
            for (const Range& r : kNotBuilt)
                for (UINT id = r.first; id <= r.last; ++id)
                    EXPECT_FALSE(Enabled(id)) << id << " is enabled: it belongs on a menu";
            // The view's everyday commands are there and enabled.
            for (UINT id : {57635u, 57634u, 57637u, 57632u, 57642u, 32876u, 40279u, 57665u, 57603u, 57607u})
                EXPECT_TRUE(Enabled(id)) << id;
        }
    }

    // Every command of the program's maps is reached.
    const AFX_MSGMAP* maps[] = {CKantorel4App::GetThisMessageMap(), CDocManager::GetThisMessageMap(),
                                CMainFrame::GetThisMessageMap(),    CEMFFrame::GetThisMessageMap(),
                                CChildFrame::GetThisMessageMap(),   CKantorel4Doc::GetThisMessageMap(),
                                CKantorel4View::GetThisMessageMap(), CMidiScrView::GetThisMessageMap(),
                                CMidiViewBase::GetThisMessageMap(), CMidiKaraokeView::GetThisMessageMap()};
    const CAcceleratorTable* accelerators = CResourceSet::Instance().FindAccelerators(128);
    ASSERT_NE(accelerators, nullptr);
    auto byAccelerator = [&](UINT id, UINT key) {
        for (const auto& e : accelerators->entries)
            if (e.command == id && e.key == key)
                return true;
        return false;
    };
    std::set<UINT> keyOnly;
    for (const KeyOnly& k : kKeyOnly) {
        SCOPED_TRACE(k.command);
        EXPECT_EQ(onMenus.count(k.command), 0u) << "a key-only command is on a menu";
        if (k.accelerator) {
            EXPECT_TRUE(byAccelerator(k.command, k.key));
        } else {
            EXPECT_EQ(CKantorel4View::KeyCommand(CKantorel4View::KeyIndex(k.key), false, false), k.command);
        }
        keyOnly.insert(k.command);
    }
    size_t checked = 0;
    for (const AFX_MSGMAP* map : maps)
        for (const Range& entry : CommandEntries(map)) {
            if (entry.first == kPaletteTools.first)
                continue;
            bool open = false;
            for (const Range& r : kOpenRanges)
                if (In(r, entry.first)) {
                    open = true;
                    bool any = false;
                    for (UINT id : onMenus)
                        any = any || In(entry, id);
                    // The MDI window list is the Window menu's own addition; only the others need an item.
                    if (r.first != AFX_IDM_FIRST_MDICHILD) {
                        EXPECT_TRUE(any) << entry.first << "-" << entry.last << " has no item";
                    }
                }
            if (open)
                continue;
            for (UINT id = entry.first; id <= entry.last; ++id, ++checked) {
                const int ways = (onMenus.count(id) ? 1 : 0) + (keyOnly.count(id) ? 1 : 0) + (InTable(kNotBuilt, id) ? 1 : 0) +
                                 (OnNoMenu(id) ? 1 : 0);
                EXPECT_EQ(ways, 1) << "command " << id << " is " << (ways == 0 ? "on no menu and in no table" : "in more than one place");
            }
        }
    EXPECT_GT(checked, 200u);
    // The exit is on the menus and handled now.
    EXPECT_EQ(onMenus.count(ID_APP_EXIT), 1u);
}

// The Playback menu of every document kind starts with the transport: Play-Pause, Stop and Rewind
// with their texts and keys. Each runs the song's real player through a stand-in engine, whether
// picked from the menu or pressed on the keyboard.
TEST_F(AppMenus, ThePlaybackMenuOfEveryDocumentKindRunsTheTransport)
{
    struct Item {
        UINT id;
        const char* text;
    };
    const Item transport[] = {{32869, "Play-Pause\t(Spacebar)"}, {32870, "Stop"}, {32871, "Rewind\tComma (,)"}};
    struct Kind {
        const char* what;
        int midiView;  // -1: the score's own view
    };
    const Kind kinds[] = {{"score", -1}, {"MIDI overview", 2}, {"karaoke", 3}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        CKantorel4Doc* doc = nullptr;
        if (kind.midiView < 0) {
            ASSERT_TRUE(Start());
            App().OnFileNew();
            AfxPumpPending();
            doc = OnlyDocument();
            ASSERT_NE(doc, nullptr);
            ASSERT_TRUE(doc->HasScore());
            // One note in the song of the new score, so that playing lasts.
            CMidi* song = doc->GetMidi();
            ASSERT_TRUE(song && song->GetPartCount() > 0 && song->GetPart(0)->GetTrackCount() > 0);
            CMidiTrack* track = song->GetPart(0)->GetTrack(song->GetPart(0)->GetTrackCount() - 1);
            ASSERT_NE(track, nullptr);
            auto owned = std::make_unique<CMidiNote>(song->NewObjectId(), 60, 100, 0, 0);
            CMidiNote* note = owned.get();
            ASSERT_TRUE(track->PlaceEvent(std::move(owned), 0));
            track->SetNoteLength(note, 480);
        } else {
            ASSERT_TRUE(Start({CString(WriteMidi().c_str())}));
            doc = OnlyDocument();
            ASSERT_NE(doc, nullptr);
            ASSERT_NE(doc->OpenMidiView(kind.midiView, nullptr, nullptr), nullptr);
            AfxPumpPending();
        }
        CMidi* song = doc->GetMidi();
        ASSERT_NE(song, nullptr);

        // The menu: the transport first, in order, with the texts and keys of the commands.
        CMenu* bar = CMenu::FromHandle(Frame()->GetMenuBar()->GetMenuHandle());
        ASSERT_NE(bar, nullptr);
        CMenu* playback = nullptr;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            CString text;
            bar->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            if (Plain(text.GetString()) == "Playback")
                playback = bar->GetSubMenu(i);
        }
        ASSERT_NE(playback, nullptr);
        ASSERT_GE(playback->GetMenuItemCount(), 4);
        for (int i = 0; i < 3; ++i) {
            CString text;
            playback->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            EXPECT_EQ(playback->GetMenuItemID(i), transport[i].id) << i;
            EXPECT_STREQ(text.GetString(), transport[i].text) << i;
            EXPECT_TRUE(KeyStartsCommand(transport[i].text, transport[i].id)) << transport[i].text;
            EXPECT_TRUE(Enabled(transport[i].id)) << transport[i].text;
        }
        EXPECT_EQ(playback->GetMenuItemID(3), 0u) << "a separator after the transport";

        std::vector<std::string> clock;
        apptest::CStandInEngine engine(&clock);
        CWnd* frame = Frame();
        auto pick = [&](UINT id) { frame->SendMessage(WM_COMMAND, id); };
        auto press = [&](UINT message, WPARAM key) {
            MSG msg {};
            msg.hwnd = frame->GetSafeHwnd();
            msg.message = message;
            msg.wParam = key;
            EXPECT_TRUE(frame->PreTranslateMessage(&msg)) << message << " " << key;
        };
        struct Step {
            const char* what;
            std::function<void()> run;
            bool playing;
            bool paused;
            const char* clockSaid;  // the last word of the engine's clock
            bool cursorCleared;     // Rewind alone clears the play cursor
        };
        const Step steps[] = {
            {"Play-Pause picked plays", [&] { pick(32869); }, true, false, "clock start", false},
            {"the space bar pauses", [&] { press(WM_KEYDOWN, VK_SPACE); }, false, true, "clock stop", false},
            {"Play-Pause picked again resumes", [&] { pick(32869); }, true, false, "clock start", false},
            {"Stop picked stops at the start", [&] { pick(32870); }, false, false, "clock stop", false},
            {"the space bar plays", [&] { press(WM_KEYDOWN, VK_SPACE); }, true, false, "clock start", false},
            {"Rewind picked stops at the start", [&] { pick(32871); }, false, false, "clock stop", true},
            {"Play-Pause picked plays once more", [&] { pick(32869); }, true, false, "clock start", false},
            {"the comma rewinds", [&] { press(WM_CHAR, ','); }, false, false, "clock stop", true},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            song->SetPlayCursor(30);
            step.run();
            AfxPumpPending();
            EXPECT_EQ(song->IsPlaying(), step.playing);
            EXPECT_EQ(song->IsPaused(), step.paused);
            ASSERT_FALSE(clock.empty());
            EXPECT_EQ(clock.back(), step.clockSaid);
            EXPECT_EQ(song->GetPlayCursor(), step.cursorCleared ? -1 : 30);
        }
        song->StopPlayback();
        Finish();
    }
}

// The score's Playback menu offers recording: each command with its text and status text, enabled
// and checked by its update rule. With the engine and a MIDI input but no new-track dialog yet,
// Record is never enabled, the drum kit is for a song without a score, and step time needs the
// dialog; the options show their settings and toggle them; Record New Track arms a new track.
TEST_F(AppMenus, TheScorePlaybackMenuOffersRecording)
{
    ASSERT_TRUE(Start());
    App().OnFileNew();
    AfxPumpPending();
    CKantorel4Doc* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasScore());
    std::vector<std::string> clock;
    apptest::CStandInEngine engine(&clock);
    GetMidiPortManager().SetInputMask(0x2);
    App().SetHiddenBool(1430, false);
    App().SetHiddenBool(1440, false);
    App().SetHiddenBool(1431, true);

    CMenu* bar = CMenu::FromHandle(Frame()->GetMenuBar()->GetMenuHandle());
    ASSERT_NE(bar, nullptr);
    CMenu* playback = nullptr;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        CString text;
        bar->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (Plain(text.GetString()) == "Playback")
            playback = bar->GetSubMenu(i);
    }
    ASSERT_NE(playback, nullptr);
    auto textOf = [&](UINT id) {
        CString text;
        playback->GetMenuString(id, text, MF_BYCOMMAND);
        return std::string(text.GetString());
    };
    auto checked = [&](UINT id) {
        CCmdUI state;
        state.m_nID = id;
        state.DoUpdate(Frame(), TRUE);
        return state.m_nCheck != 0;
    };
    struct Row {
        UINT id;
        const char* text;
        const char* status;
        bool enabled, checked;
    };
    const Row rows[] = {
        {22442, "Re&cord", "Start recording on Play command", true, false},
        {33176, "Record &New Track", "Start recording new track on Play command", true, false},
        {32883, "Record Virtual &Drum Kit", "Start recording Virtual Drum Kit on Play command", false, false},
        {22459, "S&tep Time Record", "Step Time Recording", true, false},
        {22450, "E&xternal timer", "Recording timed by external timer messages", true, false},
        {22451, "Synchro st&art", "Start recording when 1-st external message comes", true, false},
        {22453, "&Metronome", "Play metronome ticks during recording", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(textOf(row.id), row.text);
        const std::string prompt = LoadStringText(row.id).GetString();
        EXPECT_EQ(prompt.substr(0, prompt.find('\n')), row.status);
        EXPECT_EQ(Enabled(row.id), row.enabled);
        EXPECT_EQ(checked(row.id), row.checked);
    }
    // Picked from the menu: the options toggle their settings; a new track is armed.
    CWnd* frame = Frame();
    frame->SendMessage(WM_COMMAND, 22450);
    frame->SendMessage(WM_COMMAND, 22453);
    EXPECT_TRUE(App().GetHiddenBool(1430));
    EXPECT_FALSE(App().GetHiddenBool(1431));
    EXPECT_TRUE(checked(22450));
    EXPECT_FALSE(checked(22453));
    const int tracks = doc->GetMidi()->GetPart(0)->GetTrackCount();
    frame->SendMessage(WM_COMMAND, 33176);
    AfxPumpPending();
    EXPECT_EQ(doc->GetMidi()->GetPart(0)->GetTrackCount(), tracks + 1);
    EXPECT_TRUE(doc->HasRecordTarget());
    EXPECT_TRUE(checked(33176));
    // Armed, picked again: disarmed.
    frame->SendMessage(WM_COMMAND, 33176);
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_FALSE(checked(33176));
    Finish();
}

// The context menu of the score view holds what its Part gives it.
TEST_F(AppMenus, ScoreContextMenu)
{
    const CMenuTemplate* menu = CResourceSet::Instance().FindMenu(22502);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 1u);
    ASSERT_EQ(menu->items[0].items.size(), 2u);
    EXPECT_EQ(menu->items[0].items[0].id, 32876u);
    EXPECT_EQ(menu->items[0].items[1].id, 32970u);
}

// File > Exit and closing the main window: a changed score is asked about as File > Close asks;
// Cancel keeps everything, No closes without saving, Yes saves first; then the program ends.
TEST_F(AppMenus, ExitAndCloseAskForEveryChangedDocument)
{
    struct Row {
        const char* what;
        bool viaMenu;
        int answer;
        bool ends;
        bool saved;
    };
    const Row rows[] = {
        {"Exit, Cancel", true, IDCANCEL, false, false},
        {"Exit, No", true, IDNO, true, false},
        {"Exit, Yes", true, IDYES, true, true},
        {"close, Cancel", false, IDCANCEL, false, false},
        {"close, No", false, IDNO, true, false},
        {"close, Yes", false, IDYES, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        apptest::WriteScoreFile(m_score);
        const auto before = fs::last_write_time(m_score);
        const auto sizeBefore = fs::file_size(m_score);
        ASSERT_TRUE(Start({CString(m_score.c_str())}));
        CKantorel4Doc* doc = OnlyDocument();
        ASSERT_NE(doc, nullptr);
        doc->SetModifiedFlag(TRUE);
        // A second, unchanged document is closed without a word.
        App().OnFileNew();
        AfxPumpPending();
        auto& boxes = CMessageBoxService::Instance();
        boxes.ClearShown();
        boxes.PushAnswer(row.answer);
        CWnd* main = App().m_pMainWnd;
        ASSERT_NE(main, nullptr);
        if (row.viaMenu) {
            ASSERT_TRUE(Enabled(ID_APP_EXIT));
            main->SendMessage(WM_COMMAND, ID_APP_EXIT);
        } else {
            main->SendMessage(WM_CLOSE);
        }
        // The message loop is told to end when the main window goes.
        MSG msg {};
        bool quit = false;
        while (!quit && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            quit = msg.message == WM_QUIT;
        if (!row.ends)
            AfxPumpPending();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(std::string(boxes.Shown()[0].text.GetString()).find("a.qsn"), std::string::npos) << boxes.Shown()[0].text.GetString();
        if (row.ends) {
            EXPECT_EQ(App().m_pMainWnd, nullptr);
            size_t open = 0;
            for (const auto& t : AfxGetDocManager()->GetTemplates())
                open += t->GetDocuments().size();
            EXPECT_EQ(open, 0u);
            EXPECT_TRUE(quit) << "the message loop is told to end";
        } else {
            EXPECT_FALSE(quit);
            EXPECT_EQ(App().m_pMainWnd, main);
            EXPECT_EQ(OnlyDocument(), doc);
            EXPECT_TRUE(doc->IsModified());
        }
        const bool written = fs::last_write_time(m_score) != before || fs::file_size(m_score) != sizeBefore;
        EXPECT_EQ(written, row.saved);
        Finish();
        // Nothing of the ended run reaches the next one.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

}  // namespace
