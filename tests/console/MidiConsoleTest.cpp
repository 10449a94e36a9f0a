// The playback console on a headless display: its geometry rules, the update codes, the master
// controls with their engine words, the strips' edits (undo steps while stopped) and the close paths.
#include "console/MidiConsole.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiObjectFinder.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "playback/MidiPortManager.h"
#include "playback/PortComboBox.h"
#include "tests/app/settings/TestConfig.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/UndoDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace consoletest2 {

using namespace console_ids;

// Output devices for the port manager; words sent to the engine are kept.
class CEngineLog : public IMidiDeviceEnvironment {
public:
    // One output device as the port manager will read it. The place in the vector is the device
    // index, and port numbers in the tests run one higher because port 0 is the mapper: the first
    // device is port 1, the second port 2.
    struct Device {
        std::string name;
        WORD technology;
        DWORD support;
    };
    std::vector<Device> devices;
    // Words pile up in the order they were sent, across everything a test does, so a test clears
    // the vector just before the action whose words it compares.
    std::vector<DWORD> words;
    UINT GetOutputCount() override { return static_cast<UINT>(devices.size()); }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override
    {
        // A bad index throws from at() and does not read past the vector; a negative index becomes
        // a huge size_t and throws as well.
        const Device& d = devices.at(static_cast<size_t>(device));
        // A name too long for szPname is cut off, and the buffer still ends in a null character.
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", d.name.c_str());
        caps.wTechnology = d.technology;
        caps.dwSupport = d.support;
        return 0;
    }
    UINT GetInputCount() override { return 0; }
    // With an input count of 0 there is no valid index, so this answers nonzero and leaves the
    // caps untouched.
    UINT GetInputCaps(int, tagMidiInputCaps&) override { return 1; }
    // The second argument is dropped, so comparisons of words cover just the word itself. A port
    // shows up in them only where the word carries it.
    int SendEngineMessage(DWORD word, int) override
    {
        words.push_back(word);
        return 0;
    }
    CString GetRememberedNames(const char*) override { return CString(); }
};

// A document holding one song; the commands the console runs are recorded, and its console command
// toggles the console as the program's document does.
class CSongDoc : public CDocument, public IUndoDocument, public IMidiDocument {
public:
    // The members already exist here, so this only ties them together. Song and instrument list
    // point at each other, and both history and song reach the document through their own
    // pointers.
    CSongDoc()
    {
        history.SetDocument(this);
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
        instruments.SetMidi(&song);
    }
    // As the program's document: its console goes with it.
    ~CSongDoc() override
    {
        // The destructor body runs while the members are still alive, so the console lets go of
        // the song before the song is destroyed. The check matters with two documents: when the
        // console has moved on to another song, destroying this document leaves it open.
        if (MidiConsoleShows(&song))
            CloseMidiConsole();
    }
    CScore* GetScore() override { return nullptr; }
    CMidi* GetSong() override { return &song; }
    const IScoreObjectFinder* GetScoreFinder() override { return nullptr; }
    const IMidiObjectFinder* GetMidiFinder() override { return &finder; }
    DWORD* GetIdCounter() override { return &counter; }
    void SetModifiedFlag(BOOL) override {}
    BOOL IsModified() override { return FALSE; }
    void TickAutosave() override {}
    COperationTransaction* GetTransaction() override { return &transaction; }
    void UpdateMidiViews(int, const CMidiHint*) override {}
    bool HasRecordingView() const override { return recordingView; }

    // A part of `tracks` tracks after the master track, each playing through the given channels.
    CMidiPart* AddPart(const std::vector<std::vector<int>>& channels)
    {
        // Using the current part count as the index puts the new part behind the existing ones, so
        // repeated calls build the parts in call order.
        CMidiPart* part = song.CreatePart(song.GetPartCount());
        for (const std::vector<int>& trackChannels : channels) {
            auto* track = part->AppendTrack(std::make_unique<CMidiTrack>(song.NewObjectId(), part, false));
            for (int channel : trackChannels) {
                // The pre-increment takes a new number for each instrument from the same counter
                // that GetIdCounter lends out, then adds 1000 to it.
                auto instrument = std::make_unique<CMidiInstrument>(static_cast<LONG>(++counter + 1000));
                instrument->SetChannel(static_cast<BYTE>(channel));
                instrument->SetPort(0);
                // Ownership goes to the list with the move. The local pointer must not be used
                // afterwards, so the track is given the pointer that the list returns.
                CMidiInstrument* added = instruments.AddInstrument(std::move(instrument));
                track->AddEventUse(added);
            }
        }
        part->AppendSystem(true);
        return part;
    }

    // Ids of the commands that reached this document, in the order they ran. Opening the console
    // through the fixture's Open adds nothing here, because that calls ToggleMidiConsole directly.
    std::vector<UINT> commands;
    bool recordingView = false;
    DWORD counter = 0;
    CMidiObjectFinder finder;
    COperationHistory history;
    // Takes the addresses of history and counter, which is why both are declared above it: members
    // are built in declaration order and destroyed in reverse.
    COperationTransaction transaction{this, &history, &counter};
    // Declared before the song, so on destruction the song goes first and its pointer to this list
    // stays valid to the end.
    CMidiInstrumentList instruments{this};
    CMidi song;

protected:
    // The transport handlers only record their id. No playback starts, and tests see exactly which
    // command a control raised.
    void OnPlayPause() { commands.push_back(kCmdPlayPause); }
    void OnStopCommand() { commands.push_back(kCmdStop); }
    void OnRewind() { commands.push_back(kCmdRewind); }
    // The id is recorded before the toggle runs. When the toggle closes the console and that
    // raises the conversion command, the list therefore reads kCmdShowConsole first and
    // kCmdMidiToScore second.
    void OnConsole()
    {
        commands.push_back(kCmdShowConsole);
        ToggleMidiConsole(&song);
    }
    void OnConvert() { commands.push_back(kCmdMidiToScore); }
    DECLARE_MESSAGE_MAP()
};

// Commands reach the recording handlers through this map. A command id without an entry would
// leave no trace in the commands vector, so a new expectation needs an entry here too.
BEGIN_MESSAGE_MAP(CSongDoc, CDocument)
    ON_COMMAND(kCmdPlayPause, OnPlayPause)
    ON_COMMAND(kCmdStop, OnStopCommand)
    ON_COMMAND(kCmdRewind, OnRewind)
    ON_COMMAND(kCmdShowConsole, OnConsole)
    ON_COMMAND(kCmdMidiToScore, OnConvert)
END_MESSAGE_MAP()

class MidiConsoleTest : public ConfigFolderTest {
protected:
    // The properties get their schema, hidden settings and defaults before they are published as
    // the application's. The display is attached before the control classes are registered and
    // before a test creates its first window. The engine starts without devices, so tests call
    // Devices before opening a console.
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        ASSERT_TRUE(UseSourceResources());
        BuildApplicationPreferencesSchema(props, {});
        RegisterApplicationHiddenSettings(props, {});
        props.RestoreAllDefaults();
        SetApplicationProperties(&props);
        AfxSetDisplay(&display);
        AfxRegisterControlClasses();
        SetMidiDeviceEnvironment(&engine);
    }
    // Roughly the reverse of SetUp. The console is closed and its pending messages are delivered
    // while display and properties are still attached, and the port manager is deleted before its
    // device environment is withdrawn. The global pointers are cleared last, before the fixture
    // members they point to are destroyed.
    void TearDown() override
    {
        CloseMidiConsole();
        AfxPumpPending();
        DeleteMidiPortManager();
        SetMidiDeviceEnvironment(nullptr);
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        ConfigFolderTest::TearDown();
    }
    // The port manager over the devices, with the given ports selected (bit 0 the mapper).
    void Devices(std::vector<CEngineLog::Device> devices, DWORD mask)
    {
        // The list is replaced first and the old manager dropped, so that the manager used from
        // here on is made with the new devices. In the mask, bit 1 is the first device and bit 2
        // the second: 0x6 selects two devices without the mapper.
        engine.devices = std::move(devices);
        DeleteMidiPortManager();
        GetMidiPortManager().SetOutputMask(mask);
    }
    // Opens the console on the document's song, or moves an open console over from another song.
    // Calling it for the song already shown would close the console, since it is a toggle. The
    // result can be null, so tests check it before use.
    CMidiConsole* Open(CSongDoc& doc)
    {
        EXPECT_TRUE(ToggleMidiConsole(&doc.song));
        AfxPumpPending();
        return CMidiConsole::GetCurrent();
    }
    CString Text(CWnd& parent, UINT id)
    {
        CString s;
        parent.GetDlgItemText(static_cast<int>(id), s);
        return s;
    }
    bool Visible(CWnd& parent, UINT id)
    {
        // This reads the control's own style bit, so a hidden parent makes no difference. A
        // control that does not exist also answers false, as it does in Checked and Enabled below.
        CWnd* w = parent.GetDlgItem(static_cast<int>(id));
        return w && (w->GetStyle() & WS_VISIBLE);
    }
    bool Checked(CWnd& parent, UINT id)
    {
        CWnd* b = parent.GetDlgItem(static_cast<int>(id));
        return b && b->SendMessage(BM_GETCHECK) == BST_CHECKED;
    }
    bool Enabled(CWnd& parent, UINT id)
    {
        CWnd* w = parent.GetDlgItem(static_cast<int>(id));
        return w && w->IsWindowEnabled();
    }

    // Declared first, so it is built before the other fixture members and destroyed after them.
    CWinApp app;  // the message pump offers keys to the windows through it
    IPropertiesOwner props;
    display::CHeadlessDisplay display;
    CEngineLog engine;
};

// ---- rules without a window ------------------------------------------------------------------

TEST(ConsoleRules, ScrollCodeToMidiValue)
{
    struct Row {
        int current;
        UINT code;
        int position;
        int expected;
    };
    // Line codes step by 1 and page codes by 10, both held within 0 to 127: 15 a page left is 5, 4
    // a page left is 0, 120 a page right is 127. The two thumb codes take the position given. The
    // end-of-scroll row passes position 12 and still keeps 64, so the position is ignored there.
    const Row rows[] = {
        {5, SB_LINELEFT, 0, 4},        {0, SB_LINELEFT, 0, 0},          {126, SB_LINERIGHT, 0, 127},
        {127, SB_LINERIGHT, 0, 127},   {15, SB_PAGELEFT, 0, 5},         {4, SB_PAGELEFT, 0, 0},
        {0, SB_PAGELEFT, 0, 0},        {100, SB_PAGERIGHT, 0, 110},     {120, SB_PAGERIGHT, 0, 127},
        {127, SB_PAGERIGHT, 0, 127},   {3, SB_THUMBPOSITION, 77, 77},   {3, SB_THUMBTRACK, 90, 90},
        {64, SB_LEFT, 0, 0},           {64, SB_RIGHT, 0, 127},          {64, SB_ENDSCROLL, 12, 64},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ScrollCodeToMidiValue(r.current, r.code, r.position), r.expected) << r.current << " code " << r.code;
}

TEST(ConsoleRules, HitTestAnswers)
{
    // Pairs of incoming and mapped hit codes. The side borders 10 and 11 turn into caption,
    // because the width is fixed and cannot be dragged. The corners lose their sideways part: 13
    // and 14 become the top border 12, while 16 and 17 become the bottom border 15.
    const UINT rows[][2] = {{HTCLIENT, HTCAPTION}, {10, HTCAPTION}, {11, HTCAPTION}, {13, 12}, {14, 12},
                            {16, 15},             {17, 15},         {12, 12},        {15, 15}, {HTCAPTION, HTCAPTION}};
    for (const auto& r : rows)
        EXPECT_EQ(MapConsoleHitTest(r[0]), r[1]) << r[0];
}

TEST(ConsoleRules, SizingKeepsTheWidthAndTheMinimumHeight)
{
    // The width is forced to 300 whichever edge is dragged, while the height is only raised when
    // it falls below 100. The edge opposite the dragged one stays put: for the left edge, right
    // 400 less 300 gives left 100; for the top edge, bottom 200 less 100 gives top 100.
    struct Row {
        UINT edge;
        CRect in;
        CRect out;
    };
    // Minimum 300 x 100.
    const Row rows[] = {
        {1, CRect(50, 0, 400, 200), CRect(100, 0, 400, 200)},   // left edge: kept at the right
        {2, CRect(0, 0, 500, 200), CRect(0, 0, 300, 200)},      // right edge
        {3, CRect(0, 150, 300, 200), CRect(0, 100, 300, 200)},  // top edge too low: kept at the bottom
        {4, CRect(20, 150, 300, 200), CRect(0, 100, 300, 200)}, // top-left corner
        {6, CRect(0, 0, 300, 40), CRect(0, 0, 300, 100)},       // bottom edge: kept at the top
        {8, CRect(0, 0, 900, 400), CRect(0, 0, 300, 400)},      // a taller console is fine
    };
    for (const Row& r : rows) {
        // The function rewrites its rectangle in place, so each row works on a copy and the table
        // stays constant.
        RECT rect = r.in;
        ApplyConsoleSizing(r.edge, rect, 300, 100);
        EXPECT_EQ(CRect(rect), r.out) << "edge " << r.edge;
    }
}

TEST(ConsoleRules, ColoursAndWorkArea)
{
    // The amount is added to each channel separately and held within 0 to 255: 10 + 75 is 85,
    // while 200 + 75 and 250 + 75 both stop at 255.
    EXPECT_EQ(AdjustColor(RGB(10, 200, 250), 75), RGB(85, 255, 255));
    // Going down, 10 - 60 stops at 0, and the others give 140 and 190. The bits above the three
    // colour channels do not survive into the result.
    EXPECT_EQ(AdjustColor(RGB(10, 200, 250) | 0x7F000000u, -60), RGB(0, 140, 190));
    // Clamped edge by edge, then the minimum size is restored from the right and bottom edges.
    CRect r(-50, 700, 350, 900);
    // Clamping alone would leave 0 to 350 across and 700 to 768 down. The width of 350 is short of
    // 400, so the right edge ends at 400. The height of 68 is short of 150, so the top moves up to
    // 768 - 150 = 618.
    ClampConsoleRect(r, CRect(0, 0, 1024, 768), 400, 150);
    EXPECT_EQ(r, CRect(0, 618, 400, 768));
}

TEST(ConsoleRules, TransportButtonsCentredInOrder)
{
    const CSize sizes[4] = {CSize(31, 24), CSize(29, 24), CSize(29, 24), CSize(31, 24)};
    CRect out[4];
    // Each button starts where the one before it ends: 110 + 31 = 141, + 29 = 170, + 29 = 199, +
    // 31 = 230. The area gives only the top edge and the horizontal centre. The buttons keep their
    // height of 24, so they end at 64, below the area's bottom of 62.
    PlaceTransportButtons(CRect(100, 40, 241, 62), sizes, out);
    // 120 pixels centred on 170.5: the row starts at 170 - 60.
    EXPECT_EQ(out[0], CRect(110, 40, 141, 64));
    EXPECT_EQ(out[1], CRect(141, 40, 170, 64));
    EXPECT_EQ(out[2], CRect(170, 40, 199, 64));
    EXPECT_EQ(out[3], CRect(199, 40, 230, 64));
}

// ---- the port list ---------------------------------------------------------------------------

TEST_F(MidiConsoleTest, PortListLabels)
{
    Devices({{"Synth", 7, 0}, {"Out 2", 1, 0}}, 0x7);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200), nullptr, 0));
    CComboBox box;
    ASSERT_TRUE(box.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 100, 100), &parent, 5));
    // Joins label and item data for each row, so one comparison covers the text, the port behind
    // it and the row order. The cast to int turns the data of the "All devices" row back into -1.
    auto items = [&box] {
        std::vector<std::string> out;
        for (int i = 0; i < box.GetCount(); ++i) {
            CString s;
            box.GetLBText(i, s);
            out.push_back(std::string(s) + "=" + std::to_string(static_cast<int>(box.GetItemData(i))));
        }
        return out;
    };
    const CMidiPortManager& manager = GetMidiPortManager();
    FillPortComboBox(manager, 0x7, box, kPortLabelNumber, true);
    EXPECT_EQ(items(), (std::vector<std::string>{"All devices=-1", "0=0", "1=1", "2=2"}));
    EXPECT_EQ(box.GetCurSel(), 0);
    // Letters follow the port number and not the row: port 1 is B even when it comes first. Each
    // call starts the list afresh, so no rows from the earlier fill remain.
    FillPortComboBox(manager, 0x6, box, kPortLabelLetter, false);
    EXPECT_EQ(items(), (std::vector<std::string>{"B=1", "C=2"}));
    FillPortComboBox(manager, 0x2, box, kPortLabelName, true);  // one port: no "All devices"
    EXPECT_EQ(items(), (std::vector<std::string>{"Synth=1"}));
    FillPortComboBox(manager, 0x1, box, kPortLabelLetter, true);
    EXPECT_EQ(items(), (std::vector<std::string>{"A=0"}));
    parent.DestroyWindow();
}

// ---- the console window ------------------------------------------------------------------------

TEST_F(MidiConsoleTest, MidiOnlySongOpensAtTheStart)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}, {1, 2}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(MidiConsoleShows(&doc.song));
    // Captionless, at the start, tempo bar shown and its button hidden, no Lock without a score.
    EXPECT_EQ(console->GetStyle() & WS_CAPTION, 0u);
    EXPECT_EQ(Text(*console, kPositionValue), "1:1");
    EXPECT_TRUE(console->GetTempoBar().GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(Visible(*console, kDefaultTempo));
    EXPECT_FALSE(Visible(*console, kLock));
    EXPECT_TRUE(Visible(*console, kHeadPart));
    EXPECT_FALSE(Visible(*console, kPartNames));
    // One strip per instrument; a single port has no "All devices".
    EXPECT_EQ(console->GetTrackPanel().GetStripCount(), 3);
    EXPECT_EQ(console->GetPortBox().GetCount(), 1);
    // 49 transposition entries, "0" selected.
    EXPECT_EQ(console->GetTransposeBox().GetCount(), 49);
    // The cast reads the low byte of the item data as a signed number. Without it a stored 0xE8
    // would read as 232 and not as -24.
    EXPECT_EQ(static_cast<int>(static_cast<signed char>(console->GetTransposeBox().GetItemData(console->GetTransposeBox().GetCurSel()))), 0);
}

TEST_F(MidiConsoleTest, TransportButtonsAreSizedAndCentred)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    // The buttons from left to right. The loop relies on this order when it compares each left
    // edge with the right edge of the button before.
    const UINT order[4] = {kRewind, kPlay, kStop, kRecord};
    CRect previous;
    for (int i = 0; i < 4; ++i) {
        CVZButton& b = console->GetTransportButton(order[i]);
        CRect r;
        b.GetWindowRect(&r);
        EXPECT_EQ(r.Size(), b.GetMaxBitmapSize()) << i;
        EXPECT_TRUE(b.GetStyle() & WS_VISIBLE);
        if (i > 0) {
            EXPECT_EQ(r.left, previous.right) << i;
            EXPECT_EQ(r.top, previous.top) << i;
        }
        previous = r;
    }
    EXPECT_FALSE(console->GetTransportButton(kRecord).IsWindowEnabled());
    EXPECT_TRUE(console->GetTransportButton(kPlay).IsWindowEnabled());
}

TEST_F(MidiConsoleTest, AViewArmedForRecordingLightsRecordUntilItIsDisarmed)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->GetTransportButton(kRecord).GetState(), 0);
    doc.recordingView = true;
    // Changing the flag alone does not touch the console. The button follows on the next code 13,
    // in both directions.
    UpdateMidiConsole(&doc, 13);
    EXPECT_EQ(console->GetTransportButton(kRecord).GetState(), 1);
    doc.recordingView = false;
    UpdateMidiConsole(&doc, 13);
    EXPECT_EQ(console->GetTransportButton(kRecord).GetState(), 0);
}

TEST_F(MidiConsoleTest, UpdateCodes)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}, {1}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    // Above 19 the code comes back; listed codes answer 0.
    EXPECT_EQ(UpdateMidiConsole(&doc, 20), 20);
    EXPECT_EQ(UpdateMidiConsole(&doc, 77), 77);
    for (int code : {0, 1, 4, 7, 10, 12, 13, 14, 15, 16, 17, 18})
        EXPECT_EQ(UpdateMidiConsole(&doc, code), 0) << code;
    // 5, 6, 8, 9 and 19 rebuild the panel: a new track shows up; the same code twice leaves the same state.
    doc.AddPart({{5}});
    // Two tracks were there when the console opened and a third has been added, so the first pass
    // must show it. The later passes must keep the count at 3, neither losing nor doubling strips.
    for (int code : {5, 6, 8, 9, 19}) {
        EXPECT_EQ(UpdateMidiConsole(&doc, code), 0);
        EXPECT_EQ(console->GetTrackPanel().GetStripCount(), 3) << code;
    }
    // Code 0 shows the song's lock state.
    doc.song.SetAllInstrumentsLocked(true);
    UpdateMidiConsole(&doc, 0);
    EXPECT_TRUE(Checked(*console, kLock));
    doc.song.SetAllInstrumentsLocked(false);
    UpdateMidiConsole(&doc, 0);
    UpdateMidiConsole(&doc, 0);
    EXPECT_FALSE(Checked(*console, kLock));
    // Without a console nothing answers.
    CloseMidiConsole();
    // Without a console the answer is 0 even for a code above 19, so the code is echoed only while
    // a console is open.
    EXPECT_EQ(UpdateMidiConsole(&doc, 25), 0);
}

TEST_F(MidiConsoleTest, TheHiddenViewPassesTheDocumentsCodesAndMovesWithTheSong)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc first;
    first.AddPart({{0}});
    // Destroyed before the first document, because locals go in reverse order. Each destructor
    // closes the console only if its own song is shown.
    CSongDoc second;
    second.AddPart({{1}, {2}});
    CMidiConsole* console = Open(first);
    ASSERT_NE(console, nullptr);
    CMidiConsoleViewProxy* proxy = console->GetViewProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(first.GetViews(), (std::vector<CView*>{proxy}));
    EXPECT_EQ(proxy->GetMidi(), &first.song);
    CString name;
    proxy->GetWindowText(name);
    EXPECT_EQ(name, "MidiConsoleViewProxy");
    EXPECT_FALSE(proxy->GetStyle() & WS_VISIBLE);
    // A code through the view and again from the document: the same state as once.
    first.AddPart({{5}});
    first.song.SetAllInstrumentsLocked(true);
    for (int code : {5, 0}) {
        // The same code arrives twice, once through the view and once directly. Code 5 must still
        // give two strips, one per track, and code 0 must still leave the lock box ticked.
        proxy->Refresh(nullptr, code, nullptr);
        UpdateMidiConsole(&first, code);
    }
    EXPECT_EQ(console->GetTrackPanel().GetStripCount(), 2);
    EXPECT_TRUE(Checked(*console, kLock));
    // Switched to another song, the view goes to that song's document.
    ASSERT_TRUE(ToggleMidiConsole(&second.song));
    // Toggling with a different song keeps the same console object and moves it over; only
    // toggling with the song already shown closes it.
    EXPECT_EQ(CMidiConsole::GetCurrent(), console);
    EXPECT_TRUE(first.GetViews().empty());
    EXPECT_EQ(second.GetViews(), (std::vector<CView*>{proxy}));
    EXPECT_EQ(proxy->GetMidi(), &second.song);
    // Closed, the view leaves its document, which stays open.
    CloseMidiConsole();
    EXPECT_TRUE(second.GetViews().empty());
    EXPECT_EQ(UpdateMidiConsole(&second, 5), 0);
}

TEST_F(MidiConsoleTest, UserCloseOffersConversionOnlyForAMidiOnlySong)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    // Escape runs the document's console command, which closes the console: a user close.
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    console->SetActiveWindow();
    // Focus sits on a child button when the key arrives, so Escape has to be caught by the console
    // on the key's way through the message pump.
    console->GetTransportButton(kPlay).SetFocus();
    display.InjectKey(VK_ESCAPE, true);
    display.InjectKey(VK_ESCAPE, false);
    AfxPumpPending();
    EXPECT_EQ(CMidiConsole::GetCurrent(), nullptr);
    // The order matters: the console command closes the window, and that close raises the
    // conversion command.
    EXPECT_EQ(doc.commands, (std::vector<UINT>{kCmdShowConsole, kCmdMidiToScore}));
    // Closed because another window asked for it: no conversion.
    doc.commands.clear();
    Open(doc);
    CloseMidiConsole();
    EXPECT_EQ(CMidiConsole::GetCurrent(), nullptr);
    EXPECT_TRUE(doc.commands.empty());
}

TEST_F(MidiConsoleTest, PlacementIsSavedOnlyForUserMoves)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    // Both values are set before the console opens, because the opening position is taken from
    // them.
    props.SetHiddenInt(kPropLeft, 40);
    props.SetHiddenInt(kPropTop, 30);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CRect r;
    console->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(40, 30));
    // A refresh moves nothing into the properties.
    props.SetHiddenInt(kPropLeft, 1);
    // Code 5 rebuilds the panel while the window stands at 40. The property was set to 1
    // beforehand, so a position saved by mistake would show up as 40.
    UpdateMidiConsole(&doc, 5);
    EXPECT_EQ(props.GetHiddenInt(kPropLeft), 1);
    // A move by the user does.
    console->MoveWindow(120, 90, r.Width(), r.Height());
    AfxPumpPending();
    EXPECT_EQ(props.GetHiddenInt(kPropLeft), 120);
    EXPECT_EQ(props.GetHiddenInt(kPropTop), 90);
    // The height never goes below the fixed part; the width is fixed.
    const CRect minimum = console->GetMinRect();
    // Asks for 50 pixels more than the fixed width and a height of only 5, from 90 to 95.
    RECT sizing = CRect(120, 90, 120 + r.Width() + 50, 95);
    // The message carries a pointer to the rectangle, and the console corrects it in place. The
    // test then reads the corrected size from its own variable.
    console->SendMessage(0x0214, 8, reinterpret_cast<LPARAM>(&sizing));
    EXPECT_EQ(sizing.right - sizing.left, minimum.Width());
    EXPECT_EQ(sizing.bottom - sizing.top, minimum.Height());
    EXPECT_LT(minimum.Height(), r.Height());
}

TEST_F(MidiConsoleTest, CaptionlessConsoleIsDraggedByItsBackground)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CRect before;
    console->GetWindowRect(&before);
    CRect client;
    console->GetClientRect(&client);
    console->ClientToScreen(&client);
    // No caption: the client area starts at the window's top-left corner.
    EXPECT_EQ(client.TopLeft(), before.TopLeft());
    const CPoint grab = client.TopLeft() + CPoint(1, 1);
    // Messages are pumped after each input step, so that the press is handled before the pointer
    // moves and the move before the release.
    display.InjectButton(grab, display::Button::Left, true);
    AfxPumpPending();
    display.InjectMouseMove(grab + CPoint(30, 20));
    AfxPumpPending();
    display.InjectButton(grab + CPoint(30, 20), display::Button::Left, false);
    AfxPumpPending();
    CRect after;
    console->GetWindowRect(&after);
    EXPECT_EQ(after.TopLeft(), before.TopLeft() + CPoint(30, 20));
    EXPECT_EQ(after.Size(), before.Size());
    // Dragging counts as a move by the user, so the new place goes into the properties.
    EXPECT_EQ(props.GetHiddenInt(kPropLeft), after.left);
    EXPECT_EQ(props.GetHiddenInt(kPropTop), after.top);
    // The non-client answer of the free client area is the caption's.
    const CPoint inside = client.TopLeft() + CPoint(1, 1) + CPoint(30, 20);
    // The message takes screen coordinates packed into one value. The point is the grab point
    // shifted by the drag, so it is the same spot of the moved window.
    EXPECT_EQ(console->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCAPTION);
}

TEST_F(MidiConsoleTest, PortVolumeAndTransposeWords)
{
    // A plain MIDI port and a synth with separate left and right volume.
    Devices({{"Plain", 1, 0}, {"Synth", 7, 0x3}}, 0x6);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CVZComboBox& ports = console->GetPortBox();
    // One row for all devices and one for each of the two selected ports. As the mapper is left
    // out, row 1 is port 1 and row 2 is port 2, which the selections below rely on.
    ASSERT_EQ(ports.GetCount(), 3);
    EXPECT_EQ(static_cast<int>(static_cast<LONG_PTR>(ports.GetItemData(0))), -1);
    EXPECT_EQ(ports.GetCurSel(), 0);
    // "All devices": L and R checked and disabled.
    EXPECT_TRUE(Checked(*console, kLeft) && Checked(*console, kRight));
    EXPECT_FALSE(Enabled(*console, kLeft));

    // A plain MIDI port: both sides set, only the 0x85 word goes out.
    ports.SetCurSel(1);
    // Selecting a row from code sends no change notification, so the volume controls are brought
    // up to date by hand.
    console->UpdateVolume();
    engine.words.clear();
    console->OnVolumeScroll(SB_THUMBPOSITION, 40);
    // The word holds 0x85 in the top byte, the port in the byte below and the percentage in the
    // lowest: port 1 at 40 gives 0x85010028. The song keeps the volume on a scale to 65535, where
    // 40 percent is 26214.
    EXPECT_EQ(engine.words, (std::vector<DWORD>{0x85u << 24 | 1u << 16 | 40u}));
    EXPECT_EQ(doc.song.GetPortVolumeLeft(1), 40 * 65535 / 100);
    EXPECT_EQ(doc.song.GetPortVolumeRight(1), 40 * 65535 / 100);
    EXPECT_EQ(Text(*console, kVolumeValue), "40%");
    EXPECT_FALSE(Enabled(*console, kRight));

    // The synth: L and R enabled; a click on the only checked side moves the check to the other.
    ports.SetCurSel(2);
    console->UpdateVolume();
    EXPECT_TRUE(Enabled(*console, kLeft));
    console->OnLeftClick(true);  // double click: L alone
    EXPECT_TRUE(Checked(*console, kLeft));
    EXPECT_FALSE(Checked(*console, kRight));
    console->OnLeftClick(false);  // L was the only one: R takes over
    EXPECT_FALSE(Checked(*console, kLeft));
    EXPECT_TRUE(Checked(*console, kRight));
    console->OnRightClick(true);
    EXPECT_TRUE(Checked(*console, kRight));
    EXPECT_FALSE(Checked(*console, kLeft));
    engine.words.clear();
    console->OnVolumeScroll(SB_THUMBPOSITION, 50);
    EXPECT_EQ(doc.song.GetPortVolumeRight(2), 50 * 65535 / 100);
    // Only R is checked at this point, so the left side must not take on the new value of 32767.
    EXPECT_NE(doc.song.GetPortVolumeLeft(2), 50 * 65535 / 100);
    ASSERT_FALSE(engine.words.empty());
    // Only the last word is compared, so for this device other words may go out ahead of it.
    EXPECT_EQ(engine.words.back(), 0x85u << 24 | 2u << 16 | 50u);

    // General transposition -24.
    CVZComboBox& transpose = console->GetTransposeBox();
    transpose.SetCurSel(48);
    engine.words.clear();
    console->OnTranspositionChange();
    // The top byte is 0x82 and the lower 24 bits hold -24 in two's complement, which is 0xFFFFE8.
    // The last of the 49 rows stands for -24.
    EXPECT_EQ(engine.words, (std::vector<DWORD>{0x82FFFFE8u}));
    EXPECT_EQ(doc.song.GetTransposition(), -24);
}

TEST_F(MidiConsoleTest, PositionThumbOnlyRelabelsAndSkipsTwoUpdates)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    const int before = console->GetPositionBar().GetPos();
    console->OnPositionScroll(SB_THUMBTRACK, 480);
    EXPECT_TRUE(console->IsThumbDragging());
    EXPECT_EQ(console->GetPositionBar().GetPos(), before);
    EXPECT_EQ(Text(*console, kPositionValue), FormatConsolePosition(doc.song, 480));
    // While the thumb is held, an update from playback leaves the skip count at 2.
    console->UpdatePlayPosition();
    EXPECT_EQ(CMidiConsole::GetSkipCount(), 2);
    console->OnPositionScroll(SB_THUMBPOSITION, 480);
    EXPECT_FALSE(console->IsThumbDragging());
    // After the release the two updates use up the count, one each, which brings it from 2 to 0.
    console->UpdatePlayPosition();
    console->UpdatePlayPosition();
    EXPECT_EQ(CMidiConsole::GetSkipCount(), 0);
}

// ---- the panel and its strips ------------------------------------------------------------------

TEST_F(MidiConsoleTest, NumbersBandsAndColourBoxes)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    struct Case {
        int parts;
        std::vector<std::string> numbers;
    };
    // The second track plays through two channels and so has two strips with the same number. With
    // two parts the numbering simply starts again at 1; with three, each label also carries the
    // part, as in "2:1".
    const Case cases[] = {{1, {"1", "2", "2"}}, {2, {"1", "2", "2", "1"}}, {3, {"1:1", "1:2", "1:2", "2:1", "3:1"}}};
    for (const Case& c : cases) {
        CSongDoc doc;
        doc.AddPart({{0}, {4, 3}});
        if (c.parts > 1)
            doc.AddPart({{6}});
        if (c.parts > 2)
            doc.AddPart({{7}});
        CMidiConsole* console = Open(doc);
        ASSERT_NE(console, nullptr);
        CTrPlDlg& panel = console->GetTrackPanel();
        ASSERT_EQ(panel.GetStripCount(), static_cast<int>(c.numbers.size()));
        for (int i = 0; i < panel.GetStripCount(); ++i) {
            CString text;
            panel.GetStrip(i)->NumberLabel().GetWindowText(text);
            EXPECT_EQ(std::string(text), c.numbers[static_cast<size_t>(i)]) << c.parts << " parts, row " << i;
        }
        // The second track's strips are ordered by channel and show channel + 1.
        EXPECT_EQ(panel.GetStrip(1)->ColourBox().GetNumber(), 3);
        // The channels were given as 4 and 3 and come out as 3 and 4. GetNumber answers the
        // channel value as it was set.
        EXPECT_EQ(panel.GetStrip(2)->ColourBox().GetNumber(), 4);
        CloseMidiConsole();
    }
}

TEST_F(MidiConsoleTest, BandsFollowTheTracks)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}, {1, 2}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CTrPlDlg& panel = console->GetTrackPanel();
    const auto bands = panel.ComputeBands(300, 400);
    ASSERT_EQ(bands.size(), 3u);  // track 1, track 2, the rest
    EXPECT_EQ(bands[0].brush, 0);
    EXPECT_EQ(bands[1].brush, 1);
    EXPECT_EQ(bands[2].brush, 0);
    const CRect first = panel.GetStrip(0)->Row();
    const CRect second = panel.GetStrip(1)->Row();
    // The border lies two thirds of the way from the bottom of the first row to the top of the
    // second. With a bottom of 20 and a top of 26, it would be (20 + 52) / 3 = 24.
    EXPECT_EQ(bands[0].rect.bottom, (first.bottom + 2 * second.top) / 3);
    EXPECT_EQ(panel.GetStrip(1)->GetBrush(), panel.GetStrip(2)->GetBrush());
    EXPECT_NE(panel.GetStrip(0)->GetBrush(), panel.GetStrip(1)->GetBrush());

    // No instruments: one area of brush 1.
    CSongDoc empty;
    empty.AddPart({{}});
    // The console still shows the first song here, so this moves it to the empty one without
    // closing it.
    console = Open(empty);
    ASSERT_NE(console, nullptr);
    const auto none = console->GetTrackPanel().ComputeBands(300, 400);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].brush, 1);
    EXPECT_EQ(none[0].rect, CRect(0, 0, 300, 400));
}

TEST_F(MidiConsoleTest, StoppedVolumeDragRecordsOneStepOnRelease)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CTrPlStrip* strip = console->GetTrackPanel().GetStrip(0);
    CMidiInstrument* instrument = strip->GetInstrument();
    const int volume = instrument->GetVolume();
    // During the drag only the bar and its label move. The instrument keeps its volume and the
    // history stays empty until the release.
    strip->OnCommand(strip_columns::kColVolume, SB_THUMBTRACK, 90, true);
    EXPECT_EQ(strip->VolumeBar().GetPos(), 90);
    CString label;
    strip->VolumeLabel().GetWindowText(label);
    EXPECT_EQ(label, "90");
    EXPECT_EQ(instrument->GetVolume(), volume);
    EXPECT_EQ(doc.history.GetCount(), 0u);
    strip->OnCommand(strip_columns::kColVolume, SB_THUMBPOSITION, 90, true);
    // The release arrives as two codes, the final position and the end of the scroll, and together
    // they must record one undo step, not two.
    strip->OnCommand(strip_columns::kColVolume, SB_ENDSCROLL, 0, true);
    EXPECT_EQ(instrument->GetVolume(), 90);
    ASSERT_EQ(doc.history.GetCount(), 1u);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44147u);
    // A page click only moves the bar.
    strip->OnCommand(strip_columns::kColVolume, SB_PAGELEFT, 0, true);
    EXPECT_EQ(doc.history.GetCount(), 1u);
}

TEST_F(MidiConsoleTest, MuteDuringSoloTurnsTheSoloIntoMutes)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}, {1}, {2}});
    for (int i = 0; i < doc.instruments.GetCount(); ++i)
        doc.instruments.GetAt(i)->AddUse();
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CTrPlDlg& panel = console->GetTrackPanel();
    ASSERT_EQ(panel.GetStripCount(), 3);
    CMidiInstrument* soloed = panel.GetStrip(0)->GetInstrument();
    // The box is set by hand to the state a real click would leave, and the click is then
    // delivered to the strip as a command.
    panel.GetStrip(0)->SoloBox().SetChecked(TRUE);
    panel.GetStrip(0)->OnCommand(strip_columns::kColSolo, BN_CLICKED, 0, true);
    ASSERT_TRUE(soloed->IsSolo());
    // A mute click on the third strip, box unchecked: the solo ends, the others are muted, the
    // clicked one takes its box's state.
    panel.GetStrip(2)->MuteBox().SetChecked(FALSE);
    panel.GetStrip(2)->OnCommand(strip_columns::kColMute, BN_CLICKED, 0, true);
    EXPECT_EQ(doc.instruments.GetSolo(), nullptr);
    EXPECT_FALSE(soloed->IsMuted());
    EXPECT_TRUE(panel.GetStrip(1)->GetInstrument()->IsMuted());
    EXPECT_FALSE(panel.GetStrip(2)->GetInstrument()->IsMuted());
    // The boxes follow the instruments: the second strip's mute box is ticked although nobody
    // clicked it, and the first strip's solo box is cleared.
    EXPECT_TRUE(panel.GetStrip(1)->MuteBox().GetChecked());
    EXPECT_FALSE(panel.GetStrip(0)->SoloBox().GetChecked());
}

TEST_F(MidiConsoleTest, PanelScrollingLeavesNoGapAboveTheFirstRow)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}, {1}, {2}, {3}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CTrPlDlg& panel = console->GetTrackPanel();
    const CRect first = panel.GetStrip(0)->Row();
    // All rows fit: nothing scrolls either way.
    EXPECT_EQ(panel.ScrollContent(0, 40), CSize(0, 0));
    EXPECT_EQ(panel.ScrollContent(0, -40), CSize(0, 0));
    EXPECT_EQ(panel.GetStrip(0)->Row(), first);
    // Made shorter than its rows, it scrolls down by whole rows and back no further than the top.
    CRect r;
    // The window rectangle comes in screen coordinates, while moving a child window needs its
    // parent's client coordinates. Without the conversion the panel would also change its place.
    panel.GetWindowRect(&r);
    console->ScreenToClient(&r);
    // Room for two of the four rows, so there is something to scroll.
    panel.MoveWindow(r.left, r.top, r.Width(), panel.GetRowPitch() * 2);
    panel.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(panel.GetStrip(0)->Row().top, first.top - panel.GetRowPitch());
    // Only one row has been scrolled away, so the page step has to stop at the top and may not
    // leave a gap there.
    panel.SendMessage(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(panel.GetStrip(0)->Row(), first);
    EXPECT_EQ(panel.GetContentRect().top, 0);
}

TEST_F(MidiConsoleTest, DefaultSavesThePlaceAndShowsTheLock)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    console->MoveWindow(200, 150, console->GetMinRect().Width(), 300);
    // The properties are changed after the move, so 200 and 150 can only come back through the
    // button. The lock is likewise set on the song without an update code, so the box shows it
    // only if the button refreshes it.
    props.SetHiddenInt(kPropLeft, 5);
    props.SetHiddenInt(kPropTop, 5);
    doc.song.SetAllInstrumentsLocked(true);
    console->SendMessage(WM_COMMAND, MAKEWPARAM(kDefault, BN_CLICKED),
                         reinterpret_cast<LPARAM>(console->GetDlgItem(kDefault)->GetSafeHwnd()));
    EXPECT_EQ(props.GetHiddenInt(kPropLeft), 200);
    EXPECT_EQ(props.GetHiddenInt(kPropTop), 150);
    EXPECT_TRUE(Checked(*console, kLock));
}

// Both instrument controls run the port manager's settings dialog with the console as parent; what
// it changed is applied to the ports.
std::vector<CWnd*> g_settingsParents;
// Takes the dialog's place: it notes the parent, changes one value in the ports it was handed and
// answers true as if the user had accepted. The at() calls throw if there is no port or no bank.
bool AnswerSettings(const CMidiPortManager&, std::vector<tagMidiPort>& ports, CWnd* parent)
{
    g_settingsParents.push_back(parent);
    ports.at(0).banks.at(0).instrumentSet = 3;
    return true;
}

TEST_F(MidiConsoleTest, InstrumentButtonsRunTheInstrumentSettings)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    // The list is global and keeps its contents when the tests are repeated in one process.
    g_settingsParents.clear();
    SetInstrumentSettingsRunner(&AnswerSettings);
    for (UINT id : {kInstrumentsButton, kInstrumentsLabel})
        console->SendMessage(WM_COMMAND, MAKEWPARAM(id, id == kInstrumentsLabel ? STN_CLICKED : BN_CLICKED),
                             reinterpret_cast<LPARAM>(console->GetDlgItem(static_cast<int>(id))->GetSafeHwnd()));
    // The runner is global too, so it is taken out before the checks and later tests do not run
    // into it.
    SetInstrumentSettingsRunner(nullptr);
    EXPECT_EQ(g_settingsParents, (std::vector<CWnd*> {console, console}));
    EXPECT_EQ(GetMidiPortManager().GetPort(0)->banks.at(0).instrumentSet, 3);
}

TEST_F(MidiConsoleTest, RecordingDisablesAndReenablesTransposition)
{
    Devices({{"Synth", 7, 0}}, 0x2);
    CSongDoc doc;
    doc.AddPart({{0}});
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    CTrPlStrip* strip = console->GetTrackPanel().GetStrip(0);
    strip->SetRecording(true);
    EXPECT_FALSE(strip->TransposeBox().IsWindowEnabled());
    // Switching the panel's recording state on and off again must reach the strip and re-enable
    // its box, although the strip was put into recording directly.
    console->GetTrackPanel().SetRecordingDuringPlayback(true);
    console->GetTrackPanel().SetRecordingDuringPlayback(false);
    EXPECT_TRUE(strip->TransposeBox().IsWindowEnabled());
}

TEST_F(MidiConsoleTest, Screenshot)
{
    Devices({{"Synth", 7, 0x3}}, 0x3);
    CSongDoc doc;
    doc.AddPart({{0}, {1, 2}});
    doc.AddPart({{3}});
    doc.AddPart({{9}});
    // Set before the console opens, so the strips are created from a song that already has a solo.
    doc.instruments.GetAt(1)->SetSolo(true);
    CMidiConsole* console = Open(doc);
    ASSERT_NE(console, nullptr);
    console->RefreshStrips(0, strip_columns::kCount - 1);
    // Pending messages, painting among them, are handled before the picture is taken.
    AfxPumpPending();
    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/console";
    std::filesystem::create_directories(dir);
    // Only the saving is checked; the picture is left for a person to look at and is not compared
    // with anything.
    EXPECT_TRUE(display.SaveScreenshot(dir + "/playback_console_midi.png"));
}

}  // namespace consoletest2
