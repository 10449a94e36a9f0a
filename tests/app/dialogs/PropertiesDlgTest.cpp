/*
 * Drives the Properties dialog over two kinds of owner, the application's preferences and a
 * document's properties, and checks what reaches the values and the registry. The fixture creates
 * the dialog modeless, so a test can send it commands and look at its controls between steps
 * without a modal loop. Edits go into the tree's edit copies first; Apply and OK carry them over
 * to the values, and Cancel drops what has not been applied. Open starts by resetting the edit
 * copies, so every opening begins from the stored values. Global hooks for printers, common dialog
 * answers and the applied report are set for each test and withdrawn after it.
 */
#include "DialogsFixture.h"

#include "app/dialogs/PropertiesDlg.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/CommonDialogs.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace properties_dlg_test {

namespace {

using shelltest::DialogsTest;

class COwner : public IPropertiesOwner {};

class CStandInPrinters : public IPrinterList {
public:
    std::vector<CPrinterEntry> printers;
    std::vector<CPrinterEntry> GetPrinters() const override { return printers; }
    CString GetDefaultPrinter() const override { return printers.empty() ? CString() : printers.front().name; }
};

// changed holds only the latest report, while calls adds up over the whole test. The instance is
// global, so SetUp resets it.
struct AppliedReport {
    int calls = 0;
    bool changed = false;
};
AppliedReport g_applied;
void RecordApplied(CPropertyTree&, bool changed)
{
    ++g_applied.calls;
    g_applied.changed = changed;
}

// The application's preferences and a document's, built from the catalogues over a private registry,
// and the Properties dialog made modeless over one of them.
class PropertiesDlgTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        m_config = std::filesystem::temp_directory_path() / ("kprops-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config);
        setenv("KANTOREL_CONFIG_DIR", m_config.c_str(), 1);
        // The registry is reloaded after the variable names the new empty folder and before
        // BuildApp, so the preferences are not built over entries of an earlier test.
        RegReloadAll();
        printers.printers = {{"Office Laser", {}, false}, {AfxGetPdfPrinterName(), {}, true}};
        AfxSetPrinterList(&printers);
        CCommonDialogAnswers::Instance().Clear();
        g_applied = {};
        SetPropertiesAppliedHandler(&RecordApplied);
        BuildApp();
    }
    void TearDown() override
    {
        CloseDialog();
        SetPropertiesAppliedHandler(nullptr);
        SetApplicationProperties(nullptr);
        AfxSetPrinterList(nullptr);
        CCommonDialogAnswers::Instance().Clear();
        DialogsTest::TearDown();
        std::filesystem::remove_all(m_config);
    }
    void BuildApp()
    {
        prefs.reset();
        prefs = std::make_unique<COwner>();
        CAppCatalogueEnvironment env;
        // Folder, fonts and instrument names are fixed here rather than taken from the machine,
        // which keeps the choices the same wherever the tests run.
        env.documentsFolder = "/tmp/";
        env.fontFaces = {"Arial", "Times New Roman"};
        env.instrumentTemplateNames = {"Piano", "Violin"};
        BuildApplicationPreferencesSchema(*prefs, env);
        RegisterApplicationHiddenSettings(*prefs, env);
        SetApplicationProperties(prefs.get());
    }
    // A new document takes its starting values from the preferences as they stand at this moment,
    // so a test that wants to see a preference carried over must set it before calling this. The
    // caller owns the result.
    std::unique_ptr<COwner> MakeDocument()
    {
        auto doc = std::make_unique<COwner>();
        BuildDocumentPropertySchema(*doc, {"Arial", "Times New Roman"});
        return doc;
    }
    // The dialog over the owner's schema, as ShowDialog opens it (edit copies := values).
    CDialogPropertiesManager& Open(IPropertiesOwner& owner, bool restoreReadsRegistry = false, int initialPage = 0)
    {
        CloseDialog();
        CPropertyTree& tree = *owner.GetSchemaTree();
        // False means revert: edits left in the tree by an earlier dialog are discarded instead of
        // committed.
        tree.CommitOrRevertAll(false);
        dlg = std::make_unique<CDialogPropertiesManager>(restoreReadsRegistry, initialPage, &frame);
        // The tree, its items and the caption must be in place before Create, because the dialog
        // is initialised during that call. The dialog holds pointers into the owner's tree, not a
        // copy of it.
        dlg->m_pTree = &tree;
        dlg->m_pItems = &tree.m_items;
        dlg->m_strCaption = tree.m_title;
        EXPECT_TRUE(dlg->Create(CDialogPropertiesManager::IDD, &frame));
        dlg->ShowWindow(SW_SHOW);
        AfxPumpPending();
        return *dlg;
    }
    void CloseDialog()
    {
        // Covers both a test that never opened a dialog and one whose window is already gone. The
        // window is destroyed before the object that wraps it.
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        AfxPumpPending();
    }
    // The message is sent, not posted, so its effects can be checked on the next line. A command
    // that opens a modal dialog therefore returns only after that dialog has closed.
    void Command(int id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    template <class T>
    T* Control(int id)
    {
        // Null both when there is no control of that id and when it is of another class, so a test
        // can assert on the kind of control as well.
        return dynamic_cast<T*>(dlg->GetDlgItem(id));
    }
    CString Text(int id)
    {
        CString text;
        // A missing control gives an empty string, which then fails the caller's comparison rather
        // than crashing the test.
        if (CWnd* w = dlg->GetDlgItem(id))
            w->GetWindowText(text);
        return text;
    }
    CString SelectedPage()
    {
        CString name;
        auto* list = Control<CListBox>(CDialogPropertiesManager::kPageList);
        // GetCurSel answers -1 when nothing is selected; the name then stays empty.
        if (list && list->GetCurSel() >= 0)
            list->GetText(list->GetCurSel(), name);
        return name;
    }
    void SelectPage(const CString& name)
    {
        auto* list = Control<CListBox>(CDialogPropertiesManager::kPageList);
        ASSERT_NE(nullptr, list);
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            if (text == name) {
                list->SetCurSel(i);
                // Setting the selection from code sends no notification, so the one a user's click
                // would cause is sent by hand. Without it the list would show the new row while
                // the dialog kept the old page.
                dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogPropertiesManager::kPageList, LBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(list->m_hWnd));
                AfxPumpPending();
                return;
            }
        }
        FAIL() << "no page " << name.GetString();
    }
    void SelectCombo(int id, int index)
    {
        auto* combo = Control<CComboBox>(id);
        ASSERT_NE(nullptr, combo);
        combo->SetCurSel(index);
        // As with the page list, SetCurSel alone does not tell the dialog anything; this
        // notification is what triggers its reaction.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
    }

    std::filesystem::path m_config;
    CStandInPrinters printers;
    std::unique_ptr<COwner> prefs;
    // Declared after prefs and therefore destroyed before it, since the dialog may point into the
    // tree of prefs.
    std::unique_ptr<CDialogPropertiesManager> dlg;
};

TEST_F(PropertiesDlgTest, TheInitialPageSelectsThePageOfThatName)
{
    // Read from the schema rather than spelled out, so the test does not depend on which page
    // happens to come first.
    const CString first = LoadStringText(prefs->GetSchemaTree()->m_pages.begin()->second->m_labelId);
    const struct {
        int page;
        CString expected;
    } cases[] = {
        {50049, "QSN-PDF"},
        {0, first},
        {-1, first},
        {IDS_MAINFRAME_TITLE, first},  // a string that names no page
    };
    for (const auto& c : cases) {
        Open(*prefs, false, c.page);
        EXPECT_EQ(c.expected, SelectedPage()) << c.page;
        // Only the selected page's controls are shown.
        CWnd* driver = dlg->GetDlgItem(PROP_PDF_DRIVER);
        // The control exists whichever page is selected; changing pages only shows or hides it.
        ASSERT_NE(nullptr, driver);
        EXPECT_EQ(c.expected == "QSN-PDF", driver->IsWindowVisible() != FALSE) << c.page;
    }
}

TEST_F(PropertiesDlgTest, ChangingThePageUnitsConvertsTheCalibration)
{
    Open(*prefs);
    SelectPage(LoadStringText(IDS_UNITS_AND_ZOOM));
    ASSERT_EQ(0, Control<CComboBox>(PROP_PAGE_UNITS)->GetCurSel());
    dlg->GetDlgItem(PROP_ZOOM_CALIBRATION)->SetWindowText("4.30");
    // The factor is 2.54: 4.30 becomes 10.922, shown as 10.92. Choosing the same unit again must
    // not convert a second time, which would give 27.74. Going back, 10.92 / 2.54 is 4.299, shown
    // as 4.30.
    const struct {
        int units;
        const char* expected;
    } steps[] = {{1, "10.92"}, {1, "10.92"}, {0, "4.30"}};
    for (const auto& s : steps) {
        SelectCombo(PROP_PAGE_UNITS, s.units);
        EXPECT_EQ(CString(s.expected), Text(PROP_ZOOM_CALIBRATION)) << s.units;
    }
    Command(CDialogPropertiesManager::kApply);
    // The comparison allows almost no rounding error, so an unrounded 4.299 left over from the
    // conversion would fail here.
    EXPECT_DOUBLE_EQ(4.30, prefs->GetDouble(PROP_ZOOM_CALIBRATION));
    EXPECT_EQ(0, prefs->GetInt(PROP_PAGE_UNITS));
}

TEST_F(PropertiesDlgTest, CancelDropsAColourChangeAndApplyKeepsIt)
{
    const DWORD before = prefs->GetDword(PROP_COLOR_DEFAULT);
    const COLORREF chosen = RGB(10, 20, 30);
    const CString name = PropertyRegistryName(PROP_COLOR_DEFAULT);

    Open(*prefs);
    // The queued colour answers the chooser that the next command opens, so no chooser has to be
    // operated by hand.
    CCommonDialogAnswers::Instance().PushColor(chosen);
    Command(PROP_COLOR_DEFAULT);
    // The choice is already in the edit copy at this point; the checks after Cancel show that it
    // went no further.
    EXPECT_EQ(chosen, static_cast<COLORREF>(static_cast<CPropertyItem_dword*>(prefs->GetSchemaTree()->FindItem(PROP_COLOR_DEFAULT))->m_edit));
    Command(IDCANCEL);
    EXPECT_EQ(before, prefs->GetDword(PROP_COLOR_DEFAULT));
    // The fallback -7 comes back only if the registry has no entry for this colour, which tells an
    // absent value from one rewritten unchanged.
    EXPECT_EQ(-7, static_cast<int>(GetProfileInt(PROPERTY_REGISTRY_SECTION, name, -7))) << "nothing written";

    Open(*prefs);
    CCommonDialogAnswers::Instance().PushColor(chosen);
    Command(PROP_COLOR_DEFAULT);
    Command(CDialogPropertiesManager::kApply);
    // Cancel after Apply must not undo what was applied, as it only drops later edits.
    Command(IDCANCEL);
    EXPECT_EQ(chosen, prefs->GetDword(PROP_COLOR_DEFAULT));
    EXPECT_EQ(chosen, static_cast<DWORD>(GetProfileInt(PROPERTY_REGISTRY_SECTION, name, -7)));

    // A colour chooser closed with Cancel changes nothing.
    Open(*prefs);
    // No colour is queued this time, and that makes the chooser end as cancelled. OK then commits
    // an edit copy that still equals the stored colour.
    Command(PROP_COLOR_DEFAULT);
    Command(IDOK);
    EXPECT_EQ(chosen, prefs->GetDword(PROP_COLOR_DEFAULT));
}

TEST_F(PropertiesDlgTest, RestoreDefaultShowsPreferencesInTheDocumentAndDefaultsInTheApplication)
{
    prefs->SetInt(PROP_MEASURE_START_NUMBER, 7);  // the preference, written to the registry
    auto doc = MakeDocument();
    ASSERT_EQ(7, doc->GetInt(PROP_MEASURE_START_NUMBER));
    // The document now differs from the preference. Its 3 must not reach the registry, or the
    // first case below would restore 3 instead of 7.
    doc->SetInt(PROP_MEASURE_START_NUMBER, 3);
    // The flag handed to Open selects the source of the restored value: the document reads the
    // preference 7 from the registry, the application falls back to the schema's default 1. The
    // stored values, 3 and 7, stay as they are because only the edit copies are touched.
    const struct {
        bool document;
        const char* shown;
    } cases[] = {{true, "7"}, {false, "1"}};
    for (const auto& c : cases) {
        IPropertiesOwner& owner = c.document ? static_cast<IPropertiesOwner&>(*doc) : *prefs;
        const int value = owner.GetInt(PROP_MEASURE_START_NUMBER);
        Open(owner, c.document, 0);
        Command(CDialogPropertiesManager::kRestoreDefault);
        EXPECT_EQ(CString(c.shown), Text(PROP_MEASURE_START_NUMBER)) << c.document;
        EXPECT_EQ(value, owner.GetInt(PROP_MEASURE_START_NUMBER)) << "nothing changes before Apply";
        Command(IDCANCEL);
        EXPECT_EQ(value, owner.GetInt(PROP_MEASURE_START_NUMBER));
    }
}

TEST_F(PropertiesDlgTest, TheSpinButtonStopsAtTheEndsOfItsRange)
{
    auto doc = MakeDocument();
    doc->SetInt(PROP_CHORD_SCALE, 499);
    Open(*doc);
    const int spinId = PROP_CHORD_SCALE + 1;
    auto* spin = Control<CSpinButtonCtrl>(spinId);
    ASSERT_NE(nullptr, spin);
    // The range is 10 to 500. From 499, +1 gives 500; the next +1 and +5 are held at 500; and
    // -1000 would give -500, which is raised to 10.
    const struct {
        int delta;
        const char* shown;
    } steps[] = {{1, "500"}, {1, "500"}, {5, "500"}, {-1000, "10"}};
    for (const auto& s : steps) {
        // Builds the notification a spin button sends before it moves, carrying the current
        // position and the proposed change. The position is taken from the edit field, so each
        // step continues from the result of the one before.
        NMUPDOWN change;
        change.hdr.hwndFrom = spin->m_hWnd;
        change.hdr.idFrom = spinId;
        change.hdr.code = UDN_DELTAPOS;
        change.iPos = std::atoi(Text(PROP_CHORD_SCALE).GetString());
        change.iDelta = s.delta;
        dlg->SendMessage(WM_NOTIFY, spinId, reinterpret_cast<LPARAM>(&change));
        EXPECT_EQ(CString(s.shown), Text(PROP_CHORD_SCALE)) << s.delta;
    }
    // The last step left 10 in the field. Typing 500 checks that OK accepts the upper limit
    // itself.
    dlg->GetDlgItem(PROP_CHORD_SCALE)->SetWindowText("500");
    Command(IDOK);
    EXPECT_EQ(500, doc->GetInt(PROP_CHORD_SCALE));
}

TEST_F(PropertiesDlgTest, TheSliderLabelShowsItsFormattedPosition)
{
    auto doc = MakeDocument();
    Open(*doc);
    auto* slider = Control<CSliderCtrl>(PROP_RANDOM_START_TIME);
    ASSERT_NE(nullptr, slider);
    // The label is a control of its own, with the id following the slider's.
    EXPECT_EQ(CString("5%"), Text(PROP_RANDOM_START_TIME + 1));  // loaded with the value
    slider->SetPos(15);
    // SetPos moves the thumb without notifying the parent, so the scroll message of a drag is sent
    // by hand. The label follows at once, before anything is applied.
    dlg->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 15), reinterpret_cast<LPARAM>(slider->m_hWnd));
    EXPECT_EQ(CString("15%"), Text(PROP_RANDOM_START_TIME + 1));
    Command(CDialogPropertiesManager::kApply);
    EXPECT_EQ(15, doc->GetInt(PROP_RANDOM_START_TIME));
}

TEST_F(PropertiesDlgTest, AnIntComboWithoutSelectionSavesMinusOne)
{
    prefs->SetInt(PROP_PDF_DRIVER, 2);
    Open(*prefs, false, 50049);
    EXPECT_EQ(2, Control<CComboBox>(PROP_PDF_DRIVER)->GetCurSel());
    // The stored value of this combo is its row index, and -1 is how a combo reports no selection.
    // It is saved as it is, not replaced by 0 or by the former 2.
    Control<CComboBox>(PROP_PDF_DRIVER)->SetCurSel(-1);
    Command(IDOK);
    EXPECT_EQ(-1, prefs->GetInt(PROP_PDF_DRIVER));
}

TEST_F(PropertiesDlgTest, ChoosingAPrinterNamesItAndSelectsOther)
{
    prefs->SetInt(PROP_PDF_DRIVER, 0);
    Open(*prefs, false, 50049);
    // The three choices are made in turn in one open dialog: a cancelled one, an OK with no
    // printer selected, and a real one. The checks after the loop look at the state that all three
    // leave behind.
    const struct {
        bool ok;
        const char* printer;  // the choice of the printer dialog; null: none
    } cases[] = {{false, "Office Laser"}, {true, nullptr}, {true, "Office Laser"}};
    for (const auto& c : cases) {
        // Queued before the command, because the printer dialog is modal and Command does not
        // return until the script has closed it.
        WhenUp([&] {
            CWnd* choice = CWnd::GetActiveWindow();
            ASSERT_NE(nullptr, choice);
            auto* list = dynamic_cast<CComboBox*>(choice->GetDlgItem(2036));
            ASSERT_NE(nullptr, list);
            // A search starting at -1 covers the whole list from its first row, and selecting -1
            // clears the selection.
            list->SetCurSel(c.printer ? list->FindStringExact(-1, c.printer) : -1);
            choice->SendMessage(WM_COMMAND, c.ok ? IDOK : IDCANCEL);
        });
        Command(PROP_PDF_OTHER_PRINTER);
    }
    // The id of the property belongs to the button, so the chosen name is shown in a separate
    // control at a fixed offset from it. Choosing a printer also moves the driver combo from 0 to
    // 4.
    EXPECT_EQ(CString("Office Laser"), Text(PROP_PDF_OTHER_PRINTER + PROPERTY_VALUE_DISPLAY_ID_OFFSET));
    EXPECT_EQ(4, Control<CComboBox>(PROP_PDF_DRIVER)->GetCurSel());
    EXPECT_EQ(0, prefs->GetInt(PROP_PDF_DRIVER)) << "nothing changes before Apply";
    Command(IDOK);
    EXPECT_EQ(4, prefs->GetInt(PROP_PDF_DRIVER));
    EXPECT_EQ(CString("Office Laser"), prefs->GetString(PROP_PDF_OTHER_PRINTER));
}

TEST_F(PropertiesDlgTest, ApplyReportsWhetherAValueChanged)
{
    auto doc = MakeDocument();
    Open(*doc);
    Command(CDialogPropertiesManager::kApply);
    // The handler is called on every Apply, even one with nothing to save; only its flag tells the
    // two cases apart.
    EXPECT_EQ(1, g_applied.calls);
    EXPECT_FALSE(g_applied.changed);
    dlg->GetDlgItem(PROP_MEASURE_START_NUMBER)->SetWindowText("12");
    Command(CDialogPropertiesManager::kApply);
    EXPECT_EQ(2, g_applied.calls);
    EXPECT_TRUE(g_applied.changed);
    EXPECT_EQ(12, doc->GetInt(PROP_MEASURE_START_NUMBER));
    // A document's values stay outside the registry.
    EXPECT_EQ(1u, GetProfileInt(PROPERTY_REGISTRY_SECTION, PropertyRegistryName(PROP_MEASURE_START_NUMBER), 1));
}

TEST_F(PropertiesDlgTest, TextThatDoesNotConvertKeepsTheDialogOpen)
{
    Open(*prefs);
    SelectPage(LoadStringText(IDS_UNITS_AND_ZOOM));
    AfxRemoveMessageBoxDialog();  // the message is recorded, not run as a dialog
    CMessageBoxService::Instance().ClearShown();
    // A word cannot be read as a number, so OK must stop before committing: the dialog stays up, a
    // message is recorded, the applied handler is not called and the calibration keeps its 4.3.
    dlg->GetDlgItem(PROP_ZOOM_CALIBRATION)->SetWindowText("four");
    Command(IDOK);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(CMessageBoxService::Instance().Shown().empty());
    EXPECT_EQ(0, g_applied.calls);
    EXPECT_DOUBLE_EQ(4.3, prefs->GetDouble(PROP_ZOOM_CALIBRATION));
}

// Every page of both dialogs, with every control inside the dialog and above its buttons.
TEST_F(PropertiesDlgTest, EveryPageFitsTheDialog)
{
    auto doc = MakeDocument();
    const struct {
        IPropertiesOwner* owner;
        const char* name;
    } dialogs[] = {{prefs.get(), "program-preferences"}, {doc.get(), "document-preferences"}};
    for (const auto& d : dialogs) {
        Open(*d.owner);
        CRect client;
        dlg->GetClientRect(&client);
        // The top of the OK button is the lower limit for the page's controls, and the right edge
        // of the page list is their left limit.
        const CRect buttons = ClientRectOf(dlg.get(), IDOK);
        const CRect list = ClientRectOf(dlg.get(), CDialogPropertiesManager::kPageList);
        auto* pages = Control<CListBox>(CDialogPropertiesManager::kPageList);
        ASSERT_EQ(static_cast<int>(d.owner->GetSchemaTree()->m_pages.size()), pages->GetCount());
        for (int i = 0; i < pages->GetCount(); ++i) {
            pages->SetCurSel(i);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogPropertiesManager::kPageList, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(pages->m_hWnd));
            CString page;
            pages->GetText(i, page);
            for (CWnd* w = dlg->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
                // Hidden controls belong to other pages. Ids up to 4, among them IDOK and
                // IDCANCEL, as well as the page list and title bar are part of the dialog's frame
                // and are not measured.
                if (!w->IsWindowVisible() || w->GetDlgCtrlID() <= 4 || w->GetDlgCtrlID() == CDialogPropertiesManager::kPageList ||
                    w->GetDlgCtrlID() == CDialogPropertiesManager::kTitleBar)
                    continue;
                CRect r;
                w->GetWindowRect(&r);
                // GetWindowRect answers in screen coordinates, while the limits are in the
                // dialog's client area, so the rectangle is converted before comparing.
                dlg->ScreenToClient(&r);
                CString text;
                w->GetWindowText(text);
                EXPECT_GE(r.left, list.right) << d.name << " / " << page.GetString() << ": " << text.GetString();
                EXPECT_LE(r.right, client.right) << d.name << " / " << page.GetString() << ": " << text.GetString();
                EXPECT_LE(r.bottom, buttons.top) << d.name << " / " << page.GetString() << ": " << text.GetString();
            }
            CString shot;
            // Numbered from 1 with two digits, such as document-preferences-01, so the pictures
            // sort in page order.
            shot.Format("%s-%02d", d.name, i + 1);
            Screenshot(shot.GetString());
        }
    }
}

}  // namespace

}  // namespace properties_dlg_test
