// The drum set editor: the staff and cells it draws, connecting and clearing with the mouse,
// sounding with Shift held, the tabs, templates, and what OK and Cancel hand back.
#include "ElementDlgFixture.h"

#include "library/data/LibraryFolders.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/WinThread.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "platform/audio/AudioTest.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "ui/elementdlg/DrumSetDlg.h"
#include "ui/elementdlg/TemplateDlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using elementdlgtest::ElementDlgTest;
using elementdlgtest::UserFolderDlgTest;

// A surface that records what it sounds instead of playing it.
class CRecordingDrumStatic : public CDrumStatic {
public:
    std::vector<int>* log = nullptr;

protected:
    void Sound(int key) override { log->push_back(key); }
    void Silence() override { log->push_back(0); }
};

// A surface that sounds for real, on the editors' shared instrument.
class CSoundingDrumStatic : public CDrumStatic {
public:
    using CDrumStatic::Silence;
    using CDrumStatic::Sound;
};

class CTestDrumSetDlg : public CDrumSetDlg {
public:
    std::vector<int> sounds;

protected:
    std::unique_ptr<CDrumStatic> MakeSurface() override
    {
        auto surface = std::make_unique<CRecordingDrumStatic>();
        surface->log = &sounds;
        return surface;
    }
};

class DrumSetDlgTest : public UserFolderDlgTest {
protected:
    DrumSetDlgTest() : UserFolderDlgTest("drumset_") {}
    std::string UserFile() const { return UserFileBytes(kDrumSetTemplatesFile); }
    void WriteUserFile(const std::string& bytes) const
    {
        std::ofstream(folder / kDrumSetTemplatesFile, std::ios::binary) << bytes;
    }

    template <class T> void OpenWith(CDialog& owner, int button, std::function<void(T&)> script)
    {
        WhenUp([script] {
            auto* dlg = dynamic_cast<T*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg) << "the dialog did not come up";
            script(*dlg);
        });
        owner.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                          reinterpret_cast<LPARAM>(owner.GetDlgItem(button)->GetSafeHwnd()));
    }

    // Centres of the cells, in screen coordinates.
    static CPoint Screen(CDrumStatic& s, CPoint client)
    {
        s.ClientToScreen(&client);
        return client;
    }
    static CPoint NameAt(int key)
    {
        return key < 60 ? CPoint(408, 373 - 15 * (key - 35) + 6) : CPoint(52, 351 - 15 * (key - 60) + 6);
    }
    static CPoint PlaceAt(int position) { return CPoint(250, 373 - 15 * position + 7); }

    void Button(CDrumStatic& s, CPoint client, display::Button b, bool down)
    {
        display.InjectButton(Screen(s, client), b, down);
        AfxPumpPending();
    }
    void MoveTo(CDrumStatic& s, CPoint client)
    {
        display.InjectMouseMove(Screen(s, client));
        AfxPumpPending();
    }
    // Pressed on one cell, moved over the others, released on the last.
    void Drag(CDrumStatic& s, std::vector<CPoint> path)
    {
        Button(s, path.front(), display::Button::Left, true);
        for (size_t i = 1; i < path.size(); ++i) MoveTo(s, path[i]);
        Button(s, path.back(), display::Button::Left, false);
    }
    static void ChooseTab(CDrumSetDlg& d, int tab)
    {
        auto* tabs = dynamic_cast<CTabCtrl*>(d.GetDlgItem(CDrumSetDlg::kTabs));
        tabs->SetCurSel(tab);
        NMHDR header{tabs->GetSafeHwnd(), CDrumSetDlg::kTabs, TCN_SELCHANGE};
        d.SendMessage(WM_NOTIFY, CDrumSetDlg::kTabs, reinterpret_cast<LPARAM>(&header));
    }

};

std::vector<LONG> Tops(const CRecordingDC& dc, LONG left, LONG right)
{
    std::vector<LONG> tops;
    for (const GdiCall& c : dc.GetCalls())
        if (c.op == "FillSolidRect" && c.args[0] == left && c.args[2] == right && c.args[3] - c.args[1] == 6)
            tops.push_back(c.args[1] + 3);
    std::sort(tops.begin(), tops.end());
    return tops;
}

TEST_F(DrumSetDlgTest, StaffLinesAndLedgersAreDrawnForEachLineCount)
{
    const struct {
        int lines;
        std::vector<LONG> ys;
        int ledgersEachSide;
    } rows[] = {
        {1, {200}, 6},
        {2, {170, 230}, 5},
        {3, {170, 200, 230}, 5},
        {4, {155, 185, 215, 245}, 5},
        {5, {140, 170, 200, 230, 260}, 4},
    };
    const CDrumMap map;
    for (const auto& row : rows) {
        CDrumStatic surface;
        surface.SetMap(map, row.lines);
        CRecordingDC dc(CDrumStatic::kWidth, CDrumStatic::kHeight);
        surface.Draw(dc);
        EXPECT_EQ(row.ys, Tops(dc, 168, 292)) << row.lines;
        const std::vector<LONG> ledgers = Tops(dc, 208, 292);
        ASSERT_EQ(static_cast<size_t>(2 * row.ledgersEachSide), ledgers.size()) << row.lines;
        EXPECT_EQ(row.ys.front() - 30 * row.ledgersEachSide, ledgers.front()) << row.lines;
        EXPECT_EQ(row.ys.back() + 30 * row.ledgersEachSide, ledgers.back()) << row.lines;
    }
}

TEST_F(DrumSetDlgTest, CellsHoldTheDefaultKeysAndJoinTheirNamesByTheNearestAnchors)
{
    const CDrumMap map;
    CDrumStatic surface;
    surface.SetMap(map, 5);
    ASSERT_EQ(47u, surface.NameCells().size());
    ASSERT_EQ(25u, surface.StaffCells().size());
    const CDrumField& lowest = surface.StaffCells()[0];
    EXPECT_EQ(36, lowest.key);
    EXPECT_EQ(CPoint(208, 380), lowest.anchorA);
    EXPECT_EQ(CPoint(291, 380), lowest.anchorB);
    EXPECT_EQ(49, surface.StaffCells()[12].key);
    EXPECT_EQ(CPoint(168, 200), surface.StaffCells()[12].anchorA);
    EXPECT_EQ(81, surface.StaffCells()[24].key);
    EXPECT_EQ(CRect(358, 373, 458, 386), surface.NameCells()[0].rect);
    EXPECT_EQ(CRect(2, 351, 102, 364), surface.NameCells()[25].rect);
    EXPECT_EQ(&surface.StaffCells()[3], surface.HitTest(CPoint(250, 373 - 45 + 7)));
    EXPECT_EQ(nullptr, surface.HitTest(CPoint(190, 380)));

    CRecordingDC dc(CDrumStatic::kWidth, CDrumStatic::kHeight);
    surface.Draw(dc);
    const std::vector<std::string> calls = dc.GetCallStrings();
    auto joined = [&](const char* from, const char* to) {
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            if (calls[i] == from && calls[i + 1] == to)
                return true;
        return false;
    };
    // Position 0 (key 36) to the right column's name; position 2 (key 60) to the left column's.
    EXPECT_TRUE(joined("MoveTo(291,380)", "LineTo(358,364)"));
    EXPECT_TRUE(joined("MoveTo(208,350)", "LineTo(102,357)"));
    // The middle line's position (key 49) is on the staff: its left anchor is at the staff's left.
    EXPECT_TRUE(joined("MoveTo(291,200)", "LineTo(358,169)"));

    surface.SetMap(map, 1);
    for (int p = 0; p < 25; ++p)
        EXPECT_EQ(p >= 8 && p <= 16, surface.WorkingRow()[p] != 0) << p;
}

TEST_F(DrumSetDlgTest, MouseConnectsClearsAndSoundsAndCancelKeepsTheMap)
{
    const CDrumMap given;
    CTestDrumSetDlg dlg;
    dlg.m_map = given;
    dlg.m_nLines = 5;
    Run<CTestDrumSetDlg>(dlg, [&](CTestDrumSetDlg& d) {
        CDrumStatic& s = d.Surface();
        EXPECT_EQ(4, dynamic_cast<CTabCtrl*>(d.GetDlgItem(CDrumSetDlg::kTabs))->GetCurSel());
        EXPECT_STREQ("<default>", d.TemplateName());
        // A drum dragged to a place leaves the place it had.
        Drag(s, {NameAt(38), PlaceAt(10), PlaceAt(3)});
        EXPECT_EQ(38, s.WorkingRow()[3]);
        EXPECT_EQ(0, s.WorkingRow()[6]);
        EXPECT_EQ(38, d.WorkingTemplate().Get(4, 3));
        EXPECT_STREQ("", Text(d, CDrumSetDlg::kTemplateName));
        // From a place to a name works the same way.
        Drag(s, {PlaceAt(20), NameAt(81)});
        EXPECT_EQ(81, s.WorkingRow()[20]);
        EXPECT_EQ(0, s.WorkingRow()[24]);
        // Over a place and on over another name: the target is dropped, nothing changes.
        std::vector<BYTE> before(s.WorkingRow(), s.WorkingRow() + 25);
        Drag(s, {NameAt(42), PlaceAt(10), NameAt(44)});
        EXPECT_EQ(before, std::vector<BYTE>(s.WorkingRow(), s.WorkingRow() + 25));
        EXPECT_FALSE(s.IsDragging());
        // Right click: during a drag it cancels the drag, else it clears the place.
        Button(s, NameAt(42), display::Button::Left, true);
        MoveTo(s, PlaceAt(12));
        Button(s, PlaceAt(12), display::Button::Right, true);
        EXPECT_FALSE(s.IsDragging());
        Button(s, PlaceAt(12), display::Button::Left, false);
        EXPECT_EQ(49, s.WorkingRow()[12]);
        Button(s, PlaceAt(12), display::Button::Right, true);
        Button(s, PlaceAt(12), display::Button::Right, false);
        EXPECT_EQ(0, s.WorkingRow()[12]);
        Screenshot(d, "drum-set");
        // Shift+click sounds the key under the pointer; moving on changes it; leaving stops it.
        display.InjectKey(VK_SHIFT, true);
        AfxPumpPending();
        Button(s, PlaceAt(0), display::Button::Left, true);
        MoveTo(s, PlaceAt(1));
        MoveTo(s, CPoint(190, 380));
        Button(s, CPoint(190, 380), display::Button::Left, false);
        display.InjectKey(VK_SHIFT, false);
        AfxPumpPending();
        EXPECT_EQ((std::vector<int>{36, 61, 0}), d.sounds);
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(given, dlg.m_map);
}

TEST_F(DrumSetDlgTest, OkAfterLoadingChangesOnlyTheVisitedRowsAndSavesUnderscoredNames)
{
    CDrumMap kit;
    for (int r = 0; r < 5; ++r) kit.Set(r, 12, 40);
    CDrumSetTemplateStore store;
    store["Jazz Kit"] = {"Jazz_Kit", kit};
    ASSERT_TRUE(store.SaveDrumSetTemplates());

    const CDrumMap given;
    CTestDrumSetDlg dlg;
    dlg.m_map = given;
    dlg.m_nLines = 3;
    Run<CTestDrumSetDlg>(dlg, [&](CTestDrumSetDlg& d) {
        OpenWith<CLoadTemplateDlg>(d, CDrumSetDlg::kLoad, [&](CLoadTemplateDlg& load) {
            EXPECT_STREQ("Jazz Kit", SelectedText(load, CLoadTemplateDlg::kList));
            Press(load, IDOK);
        });
        EXPECT_STREQ("Jazz_Kit", d.TemplateName());
        EXPECT_EQ(40, d.Surface().WorkingRow()[12]);
        ChooseTab(d, 1);
        EXPECT_EQ(2, d.Surface().Lines());
        EXPECT_EQ(40, d.Surface().WorkingRow()[12]);
        OpenWith<CSaveTemplateDlg>(d, CDrumSetDlg::kSave, [&](CSaveTemplateDlg& save) {
            Type(save, CSaveTemplateDlg::kName, "Rock Kit");
            Press(save, IDOK);
        });
        Press(d, IDOK);
    });
    for (int r = 0; r < 5; ++r) {
        for (int p = 0; p < 25; ++p) {
            const bool visited = r == 1 || r == 2;
            EXPECT_EQ(visited ? kit.Get(r, p) : given.Get(r, p), dlg.m_map.Get(r, p)) << r << " " << p;
        }
    }
    EXPECT_NE(std::string::npos, UserFile().find("\nRock_Kit "));
    EXPECT_NE(std::string::npos, UserFile().find("\nJazz_Kit "));

    // A file whose second header number is 6 offers only "<default>".
    WriteUserFile("0\n6\n25");
    CTestDrumSetDlg again;
    Run<CTestDrumSetDlg>(again, [&](CTestDrumSetDlg& d) {
        OpenWith<CLoadTemplateDlg>(d, CDrumSetDlg::kLoad, [&](CLoadTemplateDlg& load) {
            auto* list = dynamic_cast<CComboBox*>(load.GetDlgItem(CLoadTemplateDlg::kList));
            EXPECT_EQ(1, list->GetCount());
            EXPECT_STREQ("<default>", SelectedText(load, CLoadTemplateDlg::kList));
            Press(load, IDCANCEL);
        });
        Press(d, IDOK);
    });
    EXPECT_EQ(CDrumMap(), again.m_map);
}

// The last editor going deletes the shared instrument: a key still held then must not leave the
// audition note or the port manager pointing at it (the sanitizer build sees any later use).
TEST_F(DrumSetDlgTest, TheLastEditorClosingEndsTheNoteSoundingOnTheSharedInstrument)
{
    const CMidiInstrument* instrument = nullptr;
    {
        auto first = std::make_unique<CSoundingDrumStatic>();
        auto second = std::make_unique<CSoundingDrumStatic>();
        second->Sound(36);
        CMidiPlayback* window = GetMidiPlayback(false);
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, window->GetAuditionNote());
        instrument = window->GetAuditionNote()->GetInstrument();
        ASSERT_NE(nullptr, instrument);
        EXPECT_TRUE(instrument->IsPercussion());
        EXPECT_TRUE(GetMidiPortManager().IsRegistered(instrument));
        // Another editor closing leaves the note sounding.
        first.reset();
        EXPECT_EQ(instrument, window->GetAuditionNote() ? window->GetAuditionNote()->GetInstrument() : nullptr);
    }
    EXPECT_FALSE(GetMidiPortManager().IsRegistered(instrument));
    EXPECT_EQ(nullptr, GetMidiPlayback(false)->GetAuditionNote());
    // Stopping again and the next audition touch nothing of the gone instrument.
    StopAuditionNote();
    PlayAuditionNote(38, 0, nullptr, true);
    StopAuditionNote();
    EXPECT_EQ(nullptr, GetMidiPlayback(false)->GetAuditionNote());
    playback_test::UnloadEngineForPlayback(false);
}

#ifdef KANTOREL_ENGINE_MODULE
// The editor's real surface sounding through the engine module, whose capture keeps the words it
// is handed.
class DrumSetAuditionTest : public DrumSetDlgTest {
protected:
    void SetUp() override
    {
        DrumSetDlgTest::SetUp();
        // A port manager and playback window of an earlier test know none of this test's devices.
        playback_test::UnloadEngineForPlayback(false);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Audition Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback(false));
        const int port = playback_test::EnginePortNamed("Audition Out");
        ASSERT_GT(port, 0);
        GetMidiPortManager().SetOutputMask(EngineDeviceBit(port - 1));
        audio::StartMidiCapture();
    }
    void TearDown() override
    {
        playback_test::UnloadEngineForPlayback(false);
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        DrumSetDlgTest::TearDown();
    }
    // The note messages the engine was handed so far (the capture's word lines), as
    // "ch<channel> on|off <key>".
    static std::vector<std::string> CapturedNotes()
    {
        std::vector<std::string> notes;
        for (const std::string& line : audio::TakeMidiCapture()) {
            unsigned msg = 0;
            if (std::sscanf(line.c_str(), "word at=%*u msg=%x", &msg) != 1) continue;
            const unsigned kind = msg & 0xF0;
            if (kind != 0x90 && kind != 0x80) continue;
            const bool on = kind == 0x90 && (msg >> 16 & 0x7F) != 0;
            notes.push_back("ch" + std::to_string((msg & 0x0F) + 1) + (on ? " on " : " off ") + std::to_string(msg >> 8 & 0x7F));
        }
        return notes;
    }
};

// Shift+click sounds the key under the pointer on the drum channel, moving to another place sounds
// that one instead, and leaving the places stops the sound.
TEST_F(DrumSetAuditionTest, ShiftClickSoundsOnTheDrumChannelAndLeavingStops)
{
    CDrumSetDlg dlg;
    dlg.m_nLines = 5;
    std::vector<std::string> whileHeld;
    Run<CDrumSetDlg>(dlg, [&](CDrumSetDlg& d) {
        CDrumStatic& s = d.Surface();
        display.InjectKey(VK_SHIFT, true);
        AfxPumpPending();
        Button(s, PlaceAt(0), display::Button::Left, true);
        MoveTo(s, PlaceAt(1));
        whileHeld = CapturedNotes();
        MoveTo(s, CPoint(190, 380));
        Button(s, CPoint(190, 380), display::Button::Left, false);
        display.InjectKey(VK_SHIFT, false);
        AfxPumpPending();
        Press(d, IDCANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"ch10 on 36", "ch10 off 36", "ch10 on 61"}), whileHeld);
    EXPECT_EQ((std::vector<std::string>{"ch10 off 61"}), CapturedNotes());
}
#endif

}  // namespace
