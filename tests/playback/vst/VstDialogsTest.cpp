// The setup dialog of the plug-in list and the parameters dialog of one plug-in, on the headless
// display, with screenshots into the build tree.
#include "platform/ui/DocView.h"
#include "res/ui/ResourceIds.h"
#include "tests/playback/vst/VstPlayerSupport.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using vsttest::PlayerGround;
using vsttest::PluginPath;

// Holds a modeless dialog for tests that look at its state step by step. The helpers below work on
// m_dialog and need Show first. Tests of OK and Cancel need a modal loop, so they build a local
// dialog instead and leave m_dialog null.
class VstSetupDialogTest : public PlayerGround {
protected:
    // The window goes first, then its C++ object, then the base class's part. The handle check
    // covers tests that made no dialog or whose window is already gone.
    void TearDown() override {
        if (m_dialog && m_dialog->GetSafeHwnd() != nullptr) m_dialog->DestroyWindow();
        m_dialog.reset();
        PlayerGround::TearDown();
    }
    // The dialog shown modeless on the current setting, as OnInitDialog leaves it.
    CNativePlaybackSetupDialog& Show() {
        // EXPECT is used below instead of ASSERT because ASSERT cannot be used in a function that
        // returns a value.
        m_dialog = std::make_unique<CNativePlaybackSetupDialog>(&frame);
        EXPECT_TRUE(m_dialog->Create(IDD_VST_PLAYBACK_SETUP, &frame));
        m_dialog->ShowWindow(SW_SHOW);
        // Lets the messages queued by creating and showing the window run before a test looks at
        // its controls.
        AfxPumpPending();
        return *m_dialog;
    }
    CListBox& List() { return *static_cast<CListBox*>(m_dialog->GetDlgItem(IDC_VST_SETUP_LIST)); }
    bool Enabled(int id) { return m_dialog->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    CString Text(int id) {
        CString text;
        m_dialog->GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    // Setting the selection from code sends no selection-change notification, so the handler is
    // called by hand. Without it the buttons would keep the state of the previous selection.
    void Select(int index) {
        List().SetCurSel(index);
        m_dialog->OnSelChange();
    }
    // Reads the entries from the list box itself, so tests compare what the user sees and not the
    // saved setting.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i) {
            CString text;
            List().GetText(i, text);
            out.emplace_back(text.GetString());
        }
        return out;
    }

    std::unique_ptr<CNativePlaybackSetupDialog> m_dialog;
};

// The first entry keeps its place: it can be changed but not removed or moved.
TEST_F(VstSetupDialogTest, ButtonsFollowTheSelection) {
    // Three entries are the fewest that have a first, a middle and a last one. The dialog has to
    // list the paths as they stand, without loading them.
    SetPaths("/a.so\n/b.so\n/c.so\n");
    Show();
    dialogtest::ExpectNothingClipped(*m_dialog, {"setup"});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"/a.so", "/b.so", "/c.so"}));
    // Filling the list from the setting does not count as a change.
    EXPECT_FALSE(m_dialog->IsModified());
    struct Row {
        int sel;
        bool change, remove, up, down;
    };
    // Entry 1 cannot move up, because that would push entry 0 out of its fixed first place. Entry
    // 2 can move up, to place 1, but not down, being the last. With no selection (-1) all four
    // buttons are off.
    const Row rows[] = {
        {-1, false, false, false, false},
        {0, true, false, false, false},
        {1, true, true, false, true},
        {2, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sel);
        Select(row.sel);
        EXPECT_EQ(Enabled(IDC_VST_SETUP_CHANGE), row.change);
        EXPECT_EQ(Enabled(IDC_VST_SETUP_REMOVE), row.remove);
        EXPECT_EQ(Enabled(IDC_VST_SETUP_MOVE_UP), row.up);
        EXPECT_EQ(Enabled(IDC_VST_SETUP_MOVE_DOWN), row.down);
        // Add and OK do not depend on the selection, so they are checked again for each row.
        EXPECT_TRUE(Enabled(IDC_VST_SETUP_ADD));
        EXPECT_TRUE(Enabled(IDOK));
        // No player: nothing to apply to and no windows to show.
        EXPECT_FALSE(Enabled(IDC_VST_SETUP_APPLY));
        EXPECT_FALSE(Enabled(IDC_VST_SETUP_SHOW_EDITOR));
        EXPECT_FALSE(Enabled(IDC_VST_SETUP_SHOW_PARAMETERS));
    }
    Select(1);
    Screenshot("setup-three-entries");
}

// Moving entries is a change: OK saves the new order.
TEST_F(VstSetupDialogTest, MovedOrderIsSavedByOk) {
    SetPaths("/a.so\n/b.so\n/c.so\n");
    CNativePlaybackSetupDialog dialog(&frame);
    // DoModal blocks until the dialog closes, so the steps are handed over beforehand and run once
    // it is up. They must end with a click that closes it, or DoModal would not return.
    WhenUp([&] {
        // The controls exist only while the dialog has its window, so they are looked up inside
        // the steps.
        auto* list = static_cast<CListBox*>(dialog.GetDlgItem(IDC_VST_SETUP_LIST));
        list->SetCurSel(2);
        dialog.OnSelChange();
        Click(dialog.GetDlgItem(IDC_VST_SETUP_MOVE_UP));
        // The selection moves with the entry, from place 2 to place 1, so the next click acts on
        // the same entry.
        EXPECT_EQ(list->GetCurSel(), 1);
        EXPECT_TRUE(dialog.IsModified());
        Click(dialog.GetDlgItem(IDC_VST_SETUP_MOVE_DOWN));
        Click(dialog.GetDlgItem(IDC_VST_SETUP_MOVE_DOWN));  // the last entry goes no further
        list->SetCurSel(2);
        // The order is a, b, c again at this point: up made it a, c, b, the first down undid that
        // and the second did nothing. The move up that follows gives a, c, b, which is what OK
        // saves.
        dialog.OnSelChange();
        Click(dialog.GetDlgItem(IDC_VST_SETUP_MOVE_UP));
        Click(dialog.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Paths(), "/a.so\n/c.so\n/b.so\n");
}

// Cancel keeps the setting whatever changed; an empty entry is never saved.
TEST_F(VstSetupDialogTest, EmptyEntriesAreNotSavedAndCancelKeepsTheList) {
    // No such file is created; the path is only the answer the file chooser will give.
    const std::string added = (ConfigFolder() / "added.so").string();
    // The empty line in the middle is shown as an entry of its own, so the list has three entries
    // and /b.so is at index 2.
    SetPaths("/a.so\n\n/b.so\n");
    {
        // Lives in its own block, so that it is gone before the second dialog reads the same
        // setting.
        CNativePlaybackSetupDialog dialog(&frame);
        WhenUp([&] {
            static_cast<CListBox*>(dialog.GetDlgItem(IDC_VST_SETUP_LIST))->SetCurSel(2);
            dialog.OnSelChange();
            Click(dialog.GetDlgItem(IDC_VST_SETUP_REMOVE));
            Click(dialog.GetDlgItem(IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Even the empty line is still there: Cancel does not write the setting at all, not even a
        // tidied copy.
        EXPECT_EQ(Paths(), "/a.so\n\n/b.so\n");
    }
    // Cleared so that the count of prompts below covers this part alone. The answer has to be
    // queued before Add is clicked, because the click asks for the file at once.
    CCommonDialogService::Instance().Clear();
    CCommonDialogService::Instance().PushFileAnswer(CString(added.c_str()));
    CNativePlaybackSetupDialog dialog(&frame);
    WhenUp([&] {
        Click(dialog.GetDlgItem(IDC_VST_SETUP_ADD));
        EXPECT_TRUE(dialog.IsModified());
        // The added path must give the list a horizontal scroll range, so that its end can be
        // reached.
        EXPECT_GT(dialog.GetHorizontalExtent(), 0);
        Screenshot("setup-added");
        Click(dialog.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The setting still had its three lines after the Cancel. OK drops the empty one and puts the
    // added path last.
    EXPECT_EQ(Paths(), "/a.so\n/b.so\n" + added + "\n");
    ASSERT_EQ(CCommonDialogService::Instance().Prompts().size(), 1u);
    // The filter is made of pairs of a description and a pattern, separated by bars and closed by
    // two.
    EXPECT_STREQ(CCommonDialogService::Instance().Prompts()[0].filter, "VST plugins (*.so)|*.so|All Files (*.*)|*.*||");
}

// The button replaces the list with the default plug-in. No instrument library is registered in
// this test, so there is nothing to put in and the old entries go all the same.
TEST_F(VstSetupDialogTest, DefaultPluginsWithoutLibrariesEmptiesTheList) {
    SetPaths("/a.so\n/b.so\n");
    Show();
    // An entry is selected first, so that the Change button is on and the check below shows that
    // it went off with the list.
    Select(1);
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_DEFAULTS));
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(m_dialog->IsModified());
    EXPECT_FALSE(Enabled(IDC_VST_SETUP_CHANGE));
    EXPECT_EQ(Paths(), "/a.so\n/b.so\n");  // nothing saved before OK or Apply
    Screenshot("setup-default-plugins");
}

// With a player: Apply restarts the chain on the new list; the editor button shows and hides the
// selected plug-in's editor and says which it will do.
TEST_F(VstSetupDialogTest, ApplyRestartsTheChainAndButtonsDriveTheWindows) {
    vsttest::ControlModule control("sine");
    const std::string sine = PluginPath("sine");
    CNativeSoundsPlayer* player = Open(sine + "\n");
    ASSERT_NE(player, nullptr);
    // The dialog is shown after the device was opened, so this time it finds a running player and
    // the window buttons can work.
    Show();
    Select(0);
    EXPECT_TRUE(Enabled(IDC_VST_SETUP_SHOW_EDITOR));
    EXPECT_EQ(Text(IDC_VST_SETUP_SHOW_EDITOR), "Show Editor");
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_SHOW_EDITOR));
    EXPECT_TRUE(player->IsEditorVisible(0));
    EXPECT_EQ(Text(IDC_VST_SETUP_SHOW_EDITOR), "Hide Editor");
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_SHOW_PARAMETERS));
    EXPECT_TRUE(player->AreParametersVisible(0));
    EXPECT_EQ(Text(IDC_VST_SETUP_SHOW_PARAMETERS), "Hide Parameters");
    Screenshot("setup-with-windows");
    // Closing the parameters dialog with its close box hides it and the button follows.
    player->GetParametersDialog(0)->SendMessage(WM_CLOSE);
    EXPECT_FALSE(player->AreParametersVisible(0));
    EXPECT_EQ(Text(IDC_VST_SETUP_SHOW_PARAMETERS), "Show Parameters");
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_SHOW_EDITOR));
    EXPECT_FALSE(player->IsEditorVisible(0));

    CCommonDialogService::Instance().Clear();
    // The same plug-in once more: a path may be listed twice, and each entry becomes an instance
    // of its own.
    CCommonDialogService::Instance().PushFileAnswer(CString(sine.c_str()));
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_ADD));
    EXPECT_TRUE(Enabled(IDC_VST_SETUP_APPLY));
    // The list now differs from the running chain, and the editor button is off while the change
    // waits to be applied.
    EXPECT_FALSE(Enabled(IDC_VST_SETUP_SHOW_EDITOR));
    // Taken before Apply, since the plug-in was already opened once with the device. The
    // difference of 2 below shows that both entries were opened afresh and that the first instance
    // was not kept.
    const int opens = control.CountOpcode(effOpen);
    Click(m_dialog->GetDlgItem(IDC_VST_SETUP_APPLY));
    EXPECT_FALSE(m_dialog->IsModified());
    EXPECT_FALSE(Enabled(IDC_VST_SETUP_APPLY));
    EXPECT_EQ(Paths(), sine + "\n" + sine + "\n");
    // Only the chain is rebuilt. The player object stays, so the handle its caller holds is still
    // good for the close at the end.
    EXPECT_EQ(CNativeSoundsPlayer::GetPlayer(), player);
    EXPECT_EQ(player->GetPlugins().size(), 2u);
    EXPECT_TRUE(player->GetEngine().IsRunning());
    EXPECT_EQ(control.CountOpcode(effOpen), opens + 2);
    EXPECT_EQ(player->GetEditorWindow(0), nullptr);  // the windows went with the old chain
    EXPECT_EQ(CloseVstDevice(player), 0u);
}

// ---- the parameters dialog ---------------------------------------------------------------------

// An in-process plug-in with many parameters; parameter 0 has integer bounds.
struct ManyParameters {
    // Read by Entry when the instance is made, so it has to be set before that; Show does so.
    static inline int count = 100;
    // Counts the calls of SetParameter, which lets a test prove that the dialog did not touch a
    // value.
    static inline int setCalls = 0;
    // Indices are masked with 127 wherever this is used, so a wrong one stays inside the array:
    // 130 would land on 2.
    static inline float values[128] = {};
    // One object shared by all uses, because the plug-in's functions are plain functions with no
    // object behind them. Only one instance can therefore be in use at a time.
    static inline AEffect effect{};

    static intptr_t Dispatcher(AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, float) {
        switch (opcode) {
        case effGetParamName: std::snprintf(static_cast<char*>(ptr), 32, "P%d", index); return 0;
        // The text is made from the stored value. To learn the texts at the ends of a range, a
        // caller has to set the parameter to 0 and to 1 first.
        case effGetParamDisplay: std::snprintf(static_cast<char*>(ptr), 32, "%.2f", values[index & 127]); return 0;
        case effGetParamLabel: std::strcpy(static_cast<char*>(ptr), "dB"); return 0;
        case effGetProductString: std::strcpy(static_cast<char*>(ptr), "Many"); return 1;
        case effGetVendorString: std::strcpy(static_cast<char*>(ptr), "Makers"); return 1;
        case effGetParameterProperties: {
            // Only parameter 0 describes itself. For the others the answer 0 says that there are
            // no properties, and the dialog has to find the ends another way.
            if (index != 0) return 0;
            auto* p = static_cast<VstParameterProperties*>(ptr);
            // The flag says that the two integer bounds are valid; the dialog then shows -12 and
            // 12 as they are.
            p->flags = kVstParameterUsesIntegerMinMax;
            p->minInteger = -12;
            p->maxInteger = 12;
            return 1;
        }
        default: return 0;
        }
    }
    static void SetParameter(AEffect*, int32_t index, float value) {
        ++setCalls;
        values[index & 127] = value;
    }
    static float GetParameter(AEffect*, int32_t index) { return values[index & 127]; }
    static AEffect* Entry(audioMasterCallback) {
        // Resets what an earlier test left in the shared object before the fields are filled in
        // again.
        effect = AEffect{};
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatcher;
        effect.setParameter = &SetParameter;
        effect.getParameter = &GetParameter;
        effect.numParams = count;
        effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing;
        return &effect;
    }
};

class VstParametersDialogTest : public PlayerGround {
protected:
    // The dialog is given a bare pointer to the plug-in, so it has to be destroyed first and the
    // plug-in after it.
    void TearDown() override {
        if (m_dialog && m_dialog->GetSafeHwnd() != nullptr) m_dialog->DestroyWindow();
        m_dialog.reset();
        m_plugin.reset();
        PlayerGround::TearDown();
    }
    CNativeEffectParamsDialog& Show(int parameters) {
        // Has to come before CreateInstance, because the entry function copies the count into the
        // effect.
        ManyParameters::count = parameters;
        ManyParameters::setCalls = 0;
        // A quarter is neither end of the range nor the middle. A value left at 0 or 1 by a look
        // at the end texts would show, and an untouched slider stands at 25.
        for (int i = 0; i < 128; ++i) ManyParameters::values[i] = 0.25f;
        m_plugin = std::make_unique<CVstPlugin>();
        EXPECT_TRUE(m_plugin->Bind(&ManyParameters::Entry));
        EXPECT_TRUE(m_plugin->CreateInstance());
        m_dialog = std::make_unique<CNativeEffectParamsDialog>(m_plugin.get(), &frame);
        EXPECT_TRUE(m_dialog->Create(IDD_VST_PARAMETERS, &frame));
        m_dialog->ShowWindow(SW_SHOW);
        AfxPumpPending();
        return *m_dialog;
    }
    // The panel has rows only for the parameters in view, so this gives the visible names from top
    // to bottom and not those of the whole plug-in.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const auto& row : m_dialog->GetPanel().GetRows()) {
            CString text;
            row->NameLabel().GetWindowText(text);
            out.emplace_back(text.GetString());
        }
        return out;
    }
    // GetWindowRect answers in screen coordinates but MoveWindow wants those of the parent, hence
    // the conversion. Only the height changes. The pump lets the panel rebuild its rows before the
    // test counts them.
    void SetPanelHeight(int height) {
        CRect r;
        m_dialog->GetPanel().GetWindowRect(&r);
        m_dialog->ScreenToClient(&r);
        m_dialog->GetPanel().MoveWindow(r.left, r.top, r.Width(), height);
        AfxPumpPending();
    }

    // Declared before the dialog, so that on destruction, which runs in reverse order, the dialog
    // goes first here too.
    std::unique_ptr<CVstPlugin> m_plugin;
    std::unique_ptr<CNativeEffectParamsDialog> m_dialog;
};

TEST_F(VstParametersDialogTest, HundredParametersScrollToTheEnd) {
    Show(100);
    CString label;
    m_dialog->PluginLabel().GetWindowText(label);
    EXPECT_EQ(label, "Plugin: Many");
    m_dialog->MakerLabel().GetWindowText(label);
    EXPECT_EQ(label, "Manufacturer: Makers");
    // A row is 24 high, so 240 gives exactly ten rows, which is also the size of a page when
    // scrolling.
    SetPanelHeight(240);
    ASSERT_EQ(m_dialog->GetPanel().GetRows().size(), 10u);
    EXPECT_EQ(Names().front(), "P0");
    EXPECT_EQ(Names().back(), "P9");
    // Row ids: 20000 + 7 x position, children the next six.
    EXPECT_EQ(m_dialog->GetPanel().GetRows()[3]->GetDlgCtrlID(), 20021);
    // Row 3 has the id 20000 + 7 x 3 = 20021, and its value box, the fifth of the six children,
    // 20021 + 5 = 20026.
    EXPECT_EQ(m_dialog->GetPanel().GetRows()[3]->ValueBox().GetDlgCtrlID(), 20026);
    Screenshot("parameters-top");

    struct Step {
        UINT code;
        // Used by the two thumb codes only; the other codes work from the current position.
        UINT position;
        int first;
    };
    // The steps build on each other, so their order matters. From 1, a page down adds ten rows and
    // gives 11. From 10, a page up gives 0, where a line up changes nothing. The thumb at 95 is
    // held at 90, because 100 parameters less 10 rows is the last start that fills the panel.
    const Step steps[] = {
        {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 11}, {SB_LINEUP, 0, 10}, {SB_PAGEUP, 0, 0}, {SB_LINEUP, 0, 0},
        {SB_THUMBTRACK, 42, 42}, {SB_THUMBPOSITION, 95, 90}, {SB_TOP, 0, 0}, {SB_ENDSCROLL, 0, 0}, {SB_BOTTOM, 0, 90},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        m_dialog->SendMessage(WM_VSCROLL, MAKEWPARAM(step.code, step.position),
                              reinterpret_cast<LPARAM>(m_dialog->GetScrollBar().GetSafeHwnd()));
        EXPECT_EQ(m_dialog->GetPanel().GetFirstParameter(), step.first);
        // The panel and the bar each keep a position, and the two have to agree after every step.
        EXPECT_EQ(m_dialog->GetScrollBar().GetScrollPos(), step.first);
    }
    std::vector<std::string> end;
    for (int p = 90; p < 100; ++p) end.push_back("P" + std::to_string(p));
    EXPECT_EQ(Names(), end);
    Screenshot("parameters-end");

    // Automation reaches only a shown row.
    m_dialog->SetParameterValue(95, 0.5f);
    EXPECT_EQ(m_dialog->GetPanel().GetRows()[5]->Slider().GetPos(), 50);
    // Parameter 3 is scrolled out of view and 100 is one past the last, so neither call may change
    // a row. Parameter 95 was in row 95 - 90 = 5, where 0.5 put the slider at 50.
    m_dialog->SetParameterValue(3, 1.0f);
    m_dialog->SetParameterValue(100, 1.0f);
    for (const auto& row : m_dialog->GetPanel().GetRows()) {
        if (row->GetParameter() != 95) {
            EXPECT_EQ(row->Slider().GetPos(), 25) << row->GetParameter();
        }
    }

    // A panel lower than a row shows none, and the scroll bar stays.
    SetPanelHeight(23);
    // The panel was made 23 high, one less than a row, and 23 / 24 leaves no whole row.
    EXPECT_TRUE(m_dialog->GetPanel().GetRows().empty());
}

TEST_F(VstParametersDialogTest, IntegerBoundsLeaveTheValueAlone) {
    Show(2);
    // A reference to the panel's own list, good only while the rows are not rebuilt; nothing below
    // scrolls or resizes the panel.
    const auto& rows = m_dialog->GetPanel().GetRows();
    ASSERT_GE(rows.size(), 2u);
    CString text;
    rows[0]->MinimumLabel().GetWindowText(text);
    EXPECT_EQ(text, "-12");
    rows[0]->MaximumLabel().GetWindowText(text);
    EXPECT_EQ(text, "12");
    rows[0]->UnitLabel().GetWindowText(text);
    EXPECT_EQ(text, "dB");
    // Parameter 1 has no bounds: its ends are its display texts at 0 and 1, and its value goes back.
    rows[1]->MinimumLabel().GetWindowText(text);
    // This text comes from the plug-in's display function, so the dialog must have set the
    // parameter to 0 for a moment, and to 1 for the other end.
    EXPECT_EQ(text, "0.00");
    rows[1]->MaximumLabel().GetWindowText(text);
    EXPECT_EQ(text, "1.00");
    EXPECT_FLOAT_EQ(ManyParameters::values[0], 0.25f);
    // Proves that the value was put back after both ends were tried.
    EXPECT_FLOAT_EQ(ManyParameters::values[1], 0.25f);
    // Building the dialog has already set parameter 1 a few times, so only the difference from
    // here on tells something about row 0.
    const int setsBefore = ManyParameters::setCalls;
    rows[0]->LoadData();
    EXPECT_EQ(ManyParameters::setCalls, setsBefore);  // the integer bounds touch nothing
    Screenshot("parameters-bounds");
}

TEST_F(VstParametersDialogTest, SliderSetsTheParameter) {
    Show(2);
    // Row 1 belongs to the parameter without integer bounds.
    CNativeEffectParamControls& row = *m_dialog->GetPanel().GetRows()[1];
    const HWND slider = row.Slider().GetSafeHwnd();
    struct Step {
        UINT code;
        UINT position;
        float value;
    };
    // The slider runs from 0 to 100 and the parameter from 0 to 1, so 75 sets 0.75. A thumb
    // position of 130 is held at the end and gives 1.0. The end-of-scroll code carries no new
    // position and must leave the value as it is.
    const Step steps[] = {{SB_THUMBPOSITION, 75, 0.75f}, {SB_BOTTOM, 0, 1.0f}, {SB_TOP, 0, 0.0f},
                          {SB_THUMBTRACK, 130, 1.0f}, {SB_ENDSCROLL, 0, 1.0f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        // Sent to the row and not to the slider, because a slider reports its movement to its
        // parent window.
        row.SendMessage(WM_HSCROLL, MAKEWPARAM(step.code, step.position), reinterpret_cast<LPARAM>(slider));
        EXPECT_FLOAT_EQ(ManyParameters::values[1], step.value);
    }
    CString text;
    row.ValueBox().GetWindowText(text);
    EXPECT_EQ(text, "1.00");
    // The keyboard moves the slider and the parameter with it.
    row.Slider().SetFocus();
    // The key goes to the window with the focus. One step left takes the slider from 100 to 99,
    // which is 0.99 for the parameter.
    dialogtest::PressKey(display, VK_LEFT);
    EXPECT_FLOAT_EQ(ManyParameters::values[1], 0.99f);
}

// With a null plug-in the dialog still has to come up: the label stands without a name, there are
// no rows, and the scroll bar is off because there is nothing to scroll.
TEST_F(VstParametersDialogTest, WithoutAPluginTheDialogShowsNoRows) {
    m_dialog = std::make_unique<CNativeEffectParamsDialog>(nullptr, &frame);
    ASSERT_TRUE(m_dialog->Create(IDD_VST_PARAMETERS, &frame));
    CString label;
    m_dialog->PluginLabel().GetWindowText(label);
    EXPECT_EQ(label, "Plugin:");
    EXPECT_TRUE(m_dialog->GetPanel().GetRows().empty());
    EXPECT_FALSE(m_dialog->GetScrollBar().IsWindowEnabled());
}

TEST_F(VstParametersDialogTest, SizingKeepsThePanelAndTheButtons) {
    Show(20);
    CRect outer;
    m_dialog->GetWindowRect(&outer);
    // Taller: more rows; far too low or narrow: the dragged edge is pushed back.
    CRect taller(outer.left, outer.top, outer.right + 100, outer.bottom + 120);
    // The first argument names the dragged edge as in WM_SIZING: 6 is the bottom and 1 the left.
    // The rectangle is corrected in place, so it is passed on to MoveWindow only afterwards.
    m_dialog->OnSizing(6, &taller);
    m_dialog->MoveWindow(&taller);
    AfxPumpPending();
    CRect panel;
    m_dialog->GetPanel().GetClientRect(&panel);
    // The panel shows as many whole rows as fit, but no more than there are parameters: a height
    // of 300 would give 300 / 24 = 12, and a height of 480 or more gives 20.
    EXPECT_EQ(static_cast<int>(m_dialog->GetPanel().GetRows().size()), std::min(20, panel.Height() / 24));
    CRect low(outer.left, outer.top, outer.right, outer.top + 40);
    m_dialog->OnSizing(6, &low);
    EXPECT_GT(low.Height(), 40);
    // Only the dragged bottom edge may move. Shifting the top instead would make the window wander
    // while it is being sized.
    EXPECT_EQ(low.top, outer.top);
    CRect narrow(outer.left, outer.top, outer.left + 30, outer.bottom);
    m_dialog->OnSizing(1, &narrow);
    EXPECT_GT(narrow.Width(), 30);
    // Here the left edge is dragged, so the right one stays where it was and the width is gained
    // on the left.
    EXPECT_EQ(narrow.right, outer.left + 30);
}

// A Debian instrument's parameters dialog through the player: its slider moves its parameter.
TEST_F(VstParametersDialogTest, KarsParameterFollowsItsSlider) {
    const char* kars = "/usr/lib/vst/Kars-vst.so";
    // The test needs an installed plug-in, so on a machine without it the test is skipped instead
    // of failing.
    if (!std::filesystem::exists(kars)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
    CNativeSoundsPlayer* player = Open(std::string(kars) + "\n");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ShowParameters(0));
    CNativeEffectParamsDialog* dialog = player->GetParametersDialog(0);
    ASSERT_NE(dialog, nullptr);
    // Its third parameter is continuous (the first is an on/off switch).
    ASSERT_EQ(dialog->GetPanel().GetRows().size(), 3u);
    CNativeEffectParamControls& row = *dialog->GetPanel().GetRows()[2];
    row.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), reinterpret_cast<LPARAM>(row.Slider().GetSafeHwnd()));
    // Starts outside the range of 0 to 1, so a call that reported success without writing a value
    // would still be noticed.
    float value = -1.0f;
    // Read back from the instance itself, which shows that the slider's move reached the plug-in
    // and not just the dialog.
    ASSERT_TRUE(player->GetPlugin(0)->GetEffect().GetParameter(2, value));
    EXPECT_NEAR(value, 0.30f, 1e-3);
    EXPECT_EQ(row.Slider().GetPos(), 30);
    // Automation from the render thread reaches the row once the GUI thread takes it, but only
    // through an open editor window; the player's GUI-thread path updates at once.
    player->UpdateParameterRow(0, 2, 0.8f);
    // 0.8 x 100, with no pumping needed, since the call was made on the GUI thread.
    EXPECT_EQ(row.Slider().GetPos(), 80);
    Screenshot("parameters-kars");
    EXPECT_EQ(CloseVstDevice(player), 0u);
}

// A plug-in's automation call from the render thread is posted to its editor window.
TEST_F(VstParametersDialogTest, AutomationFromTheRenderThreadIsPosted) {
    vsttest::ControlModule control("sine");
    CNativeSoundsPlayer* player = Open(PluginPath("sine") + "\n");
    ASSERT_NE(player, nullptr);
    AEffect* instance = player->GetPlugin(0)->GetEffect().GetAEffect();
    ASSERT_TRUE(player->ShowParameters(0));
    // Row 1 shows parameter 1, the one named in the automation calls below.
    CNativeEffectParamControls& row = *player->GetParametersDialog(0)->GetPanel().GetRows()[1];
    // The starting position is the plug-in's own, so the test remembers it instead of assuming a
    // number.
    const int before = row.Slider().GetPos();
    // Without an open editor window nothing happens.
    VstAudioMasterCallback(instance, audioMasterAutomate, 1, 0, nullptr, 0.6f);
    // Pumped although nothing should be waiting: a message posted in spite of the missing editor
    // window would be handled here and move the slider.
    AfxPumpPending();
    EXPECT_EQ(row.Slider().GetPos(), before);
    ASSERT_TRUE(player->ShowEditor(0));
    std::thread render([&] { VstAudioMasterCallback(instance, audioMasterAutomate, 1, 0, nullptr, 0.6f); });
    render.join();
    // The render thread has finished, yet the row has not moved: the call only left a message for
    // the GUI thread.
    EXPECT_EQ(row.Slider().GetPos(), before);
    AfxPumpPending();
    EXPECT_EQ(row.Slider().GetPos(), 60);
    VstAudioMasterCallback(instance, audioMasterAutomate, 1, 0, nullptr, 0.2f);
    // Made on the GUI thread, this call takes effect at once, without a pump: 0.2 gives 20.
    EXPECT_EQ(row.Slider().GetPos(), 20);
    EXPECT_EQ(CloseVstDevice(player), 0u);
}

}  // namespace
