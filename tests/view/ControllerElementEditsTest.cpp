// The editing controller's element edits on a laid-out score with an undo history: each property
// dialog answered by script (Cancel leaves no undo step, OK leaves one with its label whose undo
// gives the saved file back byte for byte), the hide toggle and the voice change.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "library/data/GuitarChordLibrary.h"
#include "library/guitar/GuchMainDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/render/layout/WholeScore.h"
#include "tests/score/spanning/OrnamentFixture.h"
#include "tests/view/ChordSymbols.h"
#include "ui/elementdlg/DialogHelpers.h"
#include "ui/elementdlg/ElementPropDlgs.h"
#include "ui/elementdlg/StemPropDlg.h"
#include "ui/expressiondlg/ExpressionDlg.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the score editing controller's edits against a generated score and judges them by the saved
// bytes and the number of history steps. A typical test lays the score out, picks a screen item as
// the hot item, then starts an edit while a queued callback fills in and closes the modal dialog.
// Screen items belong to one layout, so a test lays out again before it picks after an edit. The
// helpers reach score, history and transaction through pointers, which lets the derived fixture
// turn them and the controller to a second document.
class ControllerElementEditsTest : public ::testing::Test {
protected:
    // Settings, display and clock are put in place before the frame is created, and the score is
    // loaded and laid out before the controller is built on it. A fatal assertion here skips the
    // test body, but TearDown still runs, so it has to cope with a controller that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(UseSourceResources());
        GetPaletteManager().Reset();
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        CMessageBoxService::Instance().ClearShown();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
        winApp.m_pMainWnd = &frame;
        BuildDocumentPropertySchema(properties, {});
        data.SetDocProperties(&properties);
        ASSERT_TRUE(whole_score::LoadAndLayOut(score, data, whole_score::MakeFile(6)));
        score.SetDocument(&data);
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        controller = std::make_unique<CScoreEditController>(&score, &transaction, nullptr);
        // The properties tool is what makes picked elements accept their dialog. With the hand
        // tool the same call opens nothing, as the test without an accepting hot item shows.
        GetPaletteManager().SetToolMode(0xFFFFFFFF, TOOLMODE_PROPERTIES);
        Relayout();
    }
    // The controller goes first, while the score and transaction it points to still exist. The
    // frame is destroyed and its pending messages pumped while the display is still installed.
    // Display, clock and properties are members of the fixture, so the global pointers to them are
    // cleared before the members go away.
    void TearDown() override
    {
        controller.reset();
        winApp.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        GetPaletteManager().Reset();
    }

    // Draws the whole score at zoom 100, so that the line staves know where they were drawn;
    // answers the cursor's line staff.
    CLineStaff* DrawWholeScore()
    {
        // The rectangle passed to Draw is far larger than the canvas, so that staves beyond the
        // image are drawn too. The tests use only the geometry this leaves in the line staves, not
        // the pixels.
        CImageDC canvas(1600, 1200);
        controller->SetZoom(100);
        controller->Draw(canvas, CRect(0, 0, 400000, 400000));
        return controller->GetLineStaff();
    }
    // Lays the score out again after a direct change and lets the controller validate.
    void Relayout()
    {
        // Order matters: the layout is renewed first, the controller then validates against it,
        // and the screen items are rebuilt last because Pick reads them from the line staff's
        // pool. A screen item picked before this call must be picked again afterwards.
        scorePtr->Recalc(scorePtr->GetPart(0));
        controller->ZeroSnapshot();
        // A failed assertion in a helper leaves only the helper. The calling test runs on with the
        // failure recorded, and will usually stop at its next Pick.
        ASSERT_TRUE(controller->EnsureValid());
        // Screen items come with drawing; the tests pick them without a window.
        scorePtr->RebuildScreenItems();
    }
    // The first item of the cursor's line staff that passes the test, made the hot item.
    CScreenItem* Pick(const std::function<bool(const CScreenItem&)>& test)
    {
        CLineStaff* staff = controller->GetLineStaff();
        if (!staff || !staff->GetItemPool()) return nullptr;
        // Both lists hold indexes into the item pool, not items. Plain items are searched before
        // barline items, so a test that would accept either kind gets the plain one.
        for (const std::vector<int>* list : {&staff->GetPlainItems(), &staff->GetBarlineItems()})
            for (int index : *list) {
                CScreenItem* item = staff->GetItemPool()->Get(index);
                // Items without an element are passed over before the test is called, so
                // predicates may use item.element unchecked. The search stops at the first match,
                // which is why a predicate can also store its cast element in a captured variable:
                // after a successful pick it still holds the picked one.
                if (item && item->element && test(*item)) {
                    controller->PickItem(item);
                    return item;
                }
            }
        return nullptr;
    }
    CScreenItem* PickTag(const char* tag)
    {
        // Copies at most four characters into a zeroed buffer, so a shorter tag is padded with
        // zeros and the fifth byte always ends the string. "kysg" fills the first four places.
        char letters[5] = {};
        for (int i = 0; i < 4 && tag[i]; ++i) letters[i] = tag[i];
        const DWORD wanted = MakeTag(letters);
        return Pick([wanted](const CScreenItem& item) { return item.element->GetTag() == wanted; });
    }

    // Presses a dialog button as the user does.
    void Click(CWnd* w) { dialogtest::ClickCentre(display, w); }
    static void Choose(CDialog& dlg, int id, int index)
    {
        CWnd* combo = dlg.GetDlgItem(id);
        ASSERT_NE(nullptr, combo);
        // As in Windows, setting the selection by message sends no CBN_SELCHANGE. The notification
        // is therefore sent by hand with the combo's handle, or the dialog would not learn of the
        // choice. Indexes count from zero.
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }

    // Runs the edit with the script setting the dialog's controls, then ends it with the button;
    // answers whether a dialog came up.
    bool RunDialog(const std::function<void()>& edit, const std::function<void(CDialog&)>& script, int button)
    {
        // The callback is queued before the edit starts, because the edit returns only once its
        // modal dialog has closed. By the time shown is returned, the script has run and the
        // button has been pressed.
        bool shown = false;
        frame.RunWhenUp([&] {
            // When the active window is not a dialog the callback does nothing and shown stays
            // false, which the callers report as a failure.
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            if (!dlg) return;
            shown = true;
            if (script) script(*dlg);
            // The button is clicked through the display instead of ending the dialog directly, so
            // the dialog's own handling of OK and Cancel is part of what is tested.
            Click(dlg->GetDlgItem(button));
        });
        edit();
        return shown;
    }

    // Cancel leaves the file and the history as they were; OK leaves one step with the label,
    // whose undo gives the file back byte for byte and whose redo the edited one.
    void ExpectCancelThenOneStep(const std::function<void()>& edit, const std::function<void(CDialog&)>& script,
                                 UINT label, const std::function<void()>& check = nullptr)
    {
        // The baseline is taken here, so direct changes a test made beforehand belong to it, and
        // undo has to come back to them and not to the loaded score.
        const std::vector<BYTE> before = part_records::SaveScore(*scorePtr);
        const size_t steps = historyPtr->GetCount();
        // The script runs before Cancel as well, so the dialog has changed controls to throw away.
        // Scripts therefore run twice, and a variable they capture ends with the value from the OK
        // run.
        ASSERT_TRUE(RunDialog(edit, script, IDCANCEL));
        EXPECT_EQ(steps, historyPtr->GetCount());
        EXPECT_EQ(before, part_records::SaveScore(*scorePtr));
        ASSERT_TRUE(RunDialog(edit, script, IDOK));
        // A depth of zero shows that the edit closed every transaction it opened. One left open
        // would swallow the steps of later edits.
        EXPECT_EQ(0, transactionPtr->GetDepth());
        ASSERT_EQ(steps + 1, historyPtr->GetCount());
        EXPECT_EQ(label, historyPtr->GetUndoLabelId());
        const std::vector<BYTE> after = part_records::SaveScore(*scorePtr);
        // An edit that changed nothing would pass the undo comparison below without proving
        // anything.
        EXPECT_NE(before, after);
        // The check has to run between the edit and the undo, while the new values are in the
        // score.
        if (check) check();
        ASSERT_TRUE(historyPtr->Undo());
        EXPECT_EQ(before, part_records::SaveScore(*scorePtr));
        // The helper ends on the redo, so the score is left in its edited state. Tests that call
        // it in a loop start the next round from there.
        ASSERT_TRUE(historyPtr->Redo());
        EXPECT_EQ(after, part_records::SaveScore(*scorePtr));
    }
    // The point is left at its default because the hot item decides which dialog opens. Tests that
    // depend on the place of a click pick no item and pass a real point.
    void OpenOnHot() { controller->OpenElementDialog(tagDocPoint{}); }

    CWinApp winApp{"ControllerElementEditsTest"};
    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    dialogtest::CScriptWnd frame;
    IPropertiesOwner properties;
    CScoreModelDocumentData data;
    CScore score;
    COperationHistory history;
    // Members are built in the order of declaration and destroyed in reverse. The transaction
    // takes pointers to the data and the history, so it must stay below both.
    COperationTransaction transaction{&data, &history, data.GetIdCounter()};
    std::unique_ptr<CScoreEditController> controller;
    // The score the helpers work on (a fixture may put the controller on another one).
    CScore* scorePtr = &score;
    // These two and scorePtr must change together. Pointing only some of them at another document
    // would compare one score's bytes with another one's history.
    COperationHistory* historyPtr = &history;
    COperationTransaction* transactionPtr = &transaction;
};

TEST_F(ControllerElementEditsTest, EachDialogCancelsWithoutAStepAndAppliesOneUndoableStep)
{
    // A control of 0 means that no combo is moved. Those rows get their change from the text the
    // script types, since an unchanged dialog would fail the helper's comparison of the bytes
    // before and after.
    const struct {
        const char* tag;
        int control;   // a combo to move, and the index it takes
        int index;
        UINT label;
    } rows[] = {
        {"kysg", CKeySignaturePropertiesDlg::kType, 10, IDS_PROPERTIES},
        {"tmsg", 0, 0, IDS_PROPERTIES},
        {"temk", 0, 0, IDS_TEMPO_MARK_PROPERTIES},
        {"rest", CStemPropDlg::kDuration, 2, IDS_PROPERTIES},
        {"note", CStemPropDlg::kHead, 3, IDS_PROPERTIES},
    };
    // The rows share one score, and each starts from what the previous one left. The tempo row,
    // for example, runs on a score whose key and time signatures are already changed. Relayout at
    // the end gives the next PickTag current items.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        ASSERT_NE(nullptr, PickTag(r.tag));
        const auto script = [&](CDialog& dlg) {
            if (r.control) Choose(dlg, r.control, r.index);
            // The signature and the tempo take a typed value.
            if (std::string(r.tag) == "tmsg") dlg.SetDlgItemText(CTimeSignaturePropertiesDlg::kType, "3/4");
            if (std::string(r.tag) == "temk") dlg.SetDlgItemText(1152, "96");
        };
        ExpectCancelThenOneStep([&] { OpenOnHot(); }, script, r.label);
        Relayout();
    }
}

TEST_F(ControllerElementEditsTest, AChordSymbolTakesTheLabelOfTheGuitarChordDialog)
{
    // The folder is a program-wide setting and not part of the fixture, so it is emptied again at
    // the end of the test.
    SetProgramChordLibraryFolder(CString((std::string(KANTOREL_SOURCE_DIR) + "/res").c_str()));
    CMeasure* measure = scorePtr->GetPart(0)->GetGrid()->GetStaff(0)->GetMeasure(0);
    auto* symbol = dynamic_cast<CGuitarChordChunk*>(chord_symbols::Chord(measure, 90001, chord_symbols::kAboveStaff, false));
    ASSERT_NE(nullptr, symbol);
    CGuitarChunkData chord;
    // The record starts with a root other than the one the script chooses, so the edit has
    // something to change. Combo index 3 is expected to be stored as root 4: the index counts from
    // zero, the record from one.
    chord.root = 1;
    chord.ResetDiagram();
    symbol->SetChordRecord(chord);
    Relayout();
    ASSERT_NE(nullptr, PickTag("guch"));
    // F with the library's first F diagram, or none: the label changes the record.
    ExpectCancelThenOneStep([&] { OpenOnHot(); }, [&](CDialog& dlg) { Choose(dlg, guch_label::kRoot, 3); },
                            IDS_INSERT_GUITAR_CHORD, [&] { EXPECT_EQ(symbol->GetChord().root, 4); });
    SetProgramChordLibraryFolder(CString());
}

TEST_F(ControllerElementEditsTest, AnElementEditedThroughItsDialogDoesNotStayHighlighted)
{
    SetProgramChordLibraryFolder(CString((std::string(KANTOREL_SOURCE_DIR) + "/res").c_str()));
    CMeasure* measure = scorePtr->GetPart(0)->GetGrid()->GetStaff(0)->GetMeasure(0);
    ASSERT_NE(nullptr, chord_symbols::Chord(measure, 90001, chord_symbols::kAboveStaff, false));
    Relayout();
    const struct {
        const char* tag;
        int control;  // a combo to move, and the index it takes
        int index;
    } rows[] = {
        {"guch", guch_label::kRoot, 3},
        {"kysg", CKeySignaturePropertiesDlg::kType, 10},
        {"note", CStemPropDlg::kHead, 3},
        {"rest", CStemPropDlg::kDuration, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        CScreenItem* item = PickTag(r.tag);
        ASSERT_NE(nullptr, item);
        // The element is kept apart from its item. The item belongs to the present layout, while
        // the element stays in the score, where its highlight flag can still be read after the
        // next layout.
        CChunk* element = item->element;
        // Hovered: drawn highlighted as the hot item.
        controller->DrawItemHighlight(item, true, true);
        // Without this the later check for a missing highlight would also pass on an element that
        // had never been highlighted.
        ASSERT_TRUE(element->IsHighlighted());
        const size_t steps = historyPtr->GetCount();
        // Only the OK path is run here, since Cancel does not change the score and so gives no
        // reason for a new layout.
        ASSERT_TRUE(RunDialog([&] { OpenOnHot(); }, [&](CDialog& dlg) { Choose(dlg, r.control, r.index); }, IDOK));
        ASSERT_EQ(steps + 1, historyPtr->GetCount());
        // The edit laid the score out again: the hot item is gone, and so is its highlight, which
        // no later hover could take away.
        Relayout();
        EXPECT_EQ(nullptr, controller->GetHotItem());
        EXPECT_FALSE(element->IsHighlighted());
        // Undo and redo while it is hovered lay out again too.
        for (bool undo : {true, false}) {
            // The layout above dropped the hot item, so it is picked anew before the undo and
            // again before the redo. The element is read again too, as the first item with this
            // tag need not be the same one.
            item = PickTag(r.tag);
            ASSERT_NE(nullptr, item);
            element = item->element;
            controller->DrawItemHighlight(item, true, true);
            // Goes through the controller and not straight to the history, because the controller
            // is what holds the hot item and has to take its highlight away.
            ASSERT_TRUE(undo ? controller->Undo() : controller->Redo());
            Relayout();
            EXPECT_FALSE(element->IsHighlighted()) << undo;
        }
    }
    SetProgramChordLibraryFolder(CString());
}

TEST_F(ControllerElementEditsTest, AHoveredElementLosesItsHighlightWhenACommandLaysTheScoreOutAgain)
{
    const struct {
        const char* what;
        std::function<void()> run;
    } rows[] = {
        {"add system", [&] { controller->AddSystem(); }},
        {"nudge", [&] { controller->NudgeSelection(1, 0); }},
    };
    // Neither command opens a dialog. Only the highlight is checked, so the number of history
    // steps they leave does not matter here.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CScreenItem* item = PickTag("note");
        ASSERT_NE(nullptr, item);
        CChunk* element = item->element;
        controller->DrawItemHighlight(item, true, true);
        ASSERT_TRUE(element->IsHighlighted());
        r.run();
        Relayout();
        EXPECT_FALSE(element->IsHighlighted());
    }
}

TEST_F(ControllerElementEditsTest, ARepeatBarlineTakesTheChosenRepeatCount)
{
    CBarlineChunk* barline = nullptr;
    // The predicate fills barline as it searches. Items that are not barlines set it to null, and
    // a barline of another kind is replaced by the next candidate.
    ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) {
                  barline = dynamic_cast<CBarlineChunk*>(item.element);
                  return barline && barline->GetKind() == 4;
              }));
    bool repeatEnabled = false;
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // The state of the combo can be read only while the dialog is open, so it is carried
            // out in a captured variable and checked after the helper returns.
            repeatEnabled = dlg.GetDlgItem(CBarlinePropertiesDlg::kRepeat)->IsWindowEnabled();
            // Index 3 is expected to give a repeat count of 5, so index and count differ by two
            // and must not be confused when the choices change.
            Choose(dlg, CBarlinePropertiesDlg::kRepeat, 3);
        },
        IDS_PROPERTIES, [&] { EXPECT_EQ(5, barline->GetRepeatCount()); });
    EXPECT_TRUE(repeatEnabled);
}

TEST_F(ControllerElementEditsTest, AWholeNotesHeadIsWithheldWhileItsDurationStillChanges)
{
    CNoteChunk* note = nullptr;
    ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) {
                  note = dynamic_cast<CNoteChunk*>(item.element);
                  return note != nullptr;
              }));
    // The duration is set directly, without a transaction, and so leaves no step. It becomes part
    // of the baseline the helper saves.
    note->GetStem()->SetKind(2);
    Relayout();
    // The item found above belongs to the layout before the duration changed, so the note is
    // picked again, this time by identity.
    ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) { return item.element == note; }));
    // Starts as true so that the final check can pass only if the script really ran and found the
    // head combo hidden.
    bool headShown = true;
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // Visibility is read before the duration is chosen, because that choice may change
            // which controls are shown.
            headShown = dlg.GetDlgItem(CStemPropDlg::kHead)->IsWindowVisible();
            Choose(dlg, CStemPropDlg::kDuration, 2);
        },
        IDS_PROPERTIES, [&] {
            // Duration index 2 stands for kind 3, one more than the index. The starting kind 2 is
            // therefore index 1, and the choice is a real change. The head kind must stay 0
            // although the duration was edited.
            EXPECT_EQ(3, note->GetStem()->GetKind());
            EXPECT_EQ(0, note->GetHeadKind());
        });
    EXPECT_FALSE(headShown);
}

TEST_F(ControllerElementEditsTest, AnArpeggioTakesTheSliderLengthAloneOrWithEveryOther)
{
    // Arpeggios before the first chord of bars 0 and 1 of the first staff.
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    std::vector<CArpeggioChunk*> arpeggios;
    std::vector<CDurationChunk*> chords;
    for (int j = 0; j < 2; ++j) {
        // The first index selects the bar and the second the staff, so this visits bars 0 and 1 of
        // staff 0. The inner loop stops at the first event with an entry in voice slot 0, which
        // gives at most one arpeggio per bar.
        CMeasure* measure = grid->GetSystem(j)->GetMeasure(0);
        for (int c = 0; c < measure->GetChunkCount(); ++c)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(c)); event && event->GetVoiceEntry(0)) {
                // The event takes ownership of the new arpeggio. The raw pointer kept for the
                // checks is read back from the event.
                event->SetArpeggio(std::make_unique<CArpeggioChunk>(grid->NewObjectId(), 0));
                arpeggios.push_back(event->GetArpeggio());
                chords.push_back(event->GetVoiceEntry(0));
                break;
            }
    }
    ASSERT_EQ(2u, arpeggios.size());
    const struct {
        bool all;
        int expectedOther;
    } rows[] = {{false, 32}, {true, 128}};
    // The first row leaves arpeggio 0 at 128 and arpeggio 1 at 32. In the second row the picked
    // one is already at 128, so the change in the saved bytes comes from the other going from 32
    // to 128.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.all);
        Relayout();
        ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) { return item.element == arpeggios[0]; }));
        ExpectCancelThenOneStep(
            [&] { OpenOnHot(); },
            [&](CDialog& dlg) {
                // Slider position 4 is expected to come out as a play length of 128. No scroll
                // message follows, so the dialog has to read the position itself when it is
                // confirmed.
                dlg.SendDlgItemMessage(CArpeggioPropDlg::kSlider, TBM_SETPOS, TRUE, 4);
                Click(dlg.GetDlgItem(CArpeggioPropDlg::kKeepForFuture));
                if (r.all) Click(dlg.GetDlgItem(CArpeggioPropDlg::kApplyToAll));
            },
            IDS_ARPEGGIO_PROPERTIES, [&] {
                EXPECT_EQ(128, arpeggios[0]->GetPlayLength());
                EXPECT_EQ(r.expectedOther, arpeggios[1]->GetPlayLength());
            });
        // The kept default is an application setting and not part of the score, so the helper's
        // undo does not take it back. It is set to 32 again so that the second row starts from the
        // same default as the first.
        EXPECT_EQ(128, AppGetHiddenInt(CArpeggioPropDlg::kDefaultSetting));
        elementdlg::SetSetting(CArpeggioPropDlg::kDefaultSetting, 32);
    }
}

TEST_F(ControllerElementEditsTest, TheNoteDialogAppliesHeadAndStaccatoToAllWhenAsked)
{
    CNoteChunk* note = nullptr;
    ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) {
                  note = dynamic_cast<CNoteChunk*>(item.element);
                  // The script below types into whichever tab is shown first and counts on that
                  // being the staccato's, so the picked note has to carry an articulation in this
                  // byte.
                  return note && note->GetStem()->GetArticulation().bytes[0] != 0;
              }));
    // Remembered before the edit, because the check uses it to tell which chords count as similar
    // to the picked one.
    const int kind = note->GetStem()->GetKind();
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    // Every chord of the score, with its staff.
    const auto chords = [&] {
        // Goes through the staves, then the bars, the events and the four voice slots. An empty
        // slot or an entry that is not a CStemChunk gives a null cast and is left out.
        std::vector<std::pair<int, CStemChunk*>> list;
        for (int s = 0; s < grid->GetStaffCount(); ++s)
            for (int j = 0; j < grid->GetSystemCount(); ++j) {
                CMeasure* measure = grid->GetSystem(j)->GetMeasure(s);
                for (int c = 0; c < measure->GetChunkCount(); ++c)
                    if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(c)))
                        for (int v = 0; v < 4; ++v)
                            if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(v))) list.emplace_back(s, stem);
            }
        return list;
    };
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // Here the combo index and the stored head kind are the same number: index 5 is
            // expected as kind 5.
            Choose(dlg, CStemPropDlg::kHead, 5);
            Click(dlg.GetDlgItem(CStemPropDlg::kAllSimilar));
            // The first tab shown is the staccato's.
            dlg.SetDlgItemText(CStemPropDlg::kValue, "70");
            Click(dlg.GetDlgItem(CStemPropDlg::kApplyToAll));
        },
        IDS_PROPERTIES, [&] {
            int same = 0;
            // The two options reach differently far. The staccato value must arrive at every chord
            // of every staff, while the head changes only for chords of staff 0 with the picked
            // note's kind. Heads elsewhere must still be 0.
            for (const auto& [s, stem] : chords()) {
                EXPECT_EQ(70, stem->GetParam(CStemChunk::PARAM_STACCATO_PERCENT));
                const bool similar = s == 0 && stem->GetKind() == kind;
                same += similar ? 1 : 0;
                for (int n = 0; n < stem->GetNoteCount(); ++n)
                    EXPECT_EQ(similar ? 5 : 0, stem->GetNote(n)->GetHeadKind()) << s;
            }
            // More than one similar chord must have been found, or the test would show only that
            // the picked note itself was changed.
            EXPECT_GT(same, 1);
        });
}

TEST_F(ControllerElementEditsTest, HideToggleAndVoiceChangeAreOneStepEach)
{
    // These commands open no dialog, so there is no Cancel to try and the sequence of step, label,
    // undo and redo is written out below instead of using the helper.
    const struct {
        const char* tag;
        bool hide;
        UINT label;
    } rows[] = {{"note", true, IDS_CHANGE_CHUNK_VISIBILITY}, {"kysg", true, IDS_CHANGE_CHUNK_VISIBILITY},
                {"rest", false, IDS_UNDO_CHANGE_VOICE}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        CScreenItem* item = PickTag(r.tag);
        ASSERT_NE(nullptr, item);
        CChunk* element = item->element;
        // The rest moves out of its voice 2 slot into voice 1's (the current voice).
        if (!r.hide) {
            auto* rest = dynamic_cast<CDurationChunk*>(element);
            ASSERT_NE(nullptr, rest);
            // Voice slots count from zero. A rest already in slot 0 would have nowhere to move, so
            // it is first put into slot 1 directly, without a history step, and picked again after
            // the new layout.
            if (rest->GetVoice() == 0) {
                rest->ChangeVoice(nullptr, 1);
                Relayout();
                ASSERT_NE(nullptr, Pick([&](const CScreenItem& i) { return i.element == element; }));
            }
        }
        // Taken after any preparation of the rest, so undo has to return to slot 1 and not to
        // where the score file had it.
        const std::vector<BYTE> before = part_records::SaveScore(score);
        const size_t steps = history.GetCount();
        if (r.hide)
            controller->ToggleHidden(tagDocPoint{});
        else
            controller->ChangeVoice(tagDocPoint{});
        EXPECT_EQ(0, transaction.GetDepth());
        ASSERT_EQ(steps + 1, history.GetCount());
        EXPECT_EQ(r.label, history.GetUndoLabelId());
        const std::vector<BYTE> after = part_records::SaveScore(score);
        EXPECT_NE(before, after);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(before, part_records::SaveScore(score));
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(after, part_records::SaveScore(score));
        Relayout();
    }
}

TEST_F(ControllerElementEditsTest, AClickInABarWithAMultiMeasureRestEditsItsCount)
{
    CSystem* bar = scorePtr->GetPart(0)->GetGrid()->GetSystem(1);
    bar->SetMultiRest(4);
    Relayout();
    // A hot item would decide the dialog before the position of the click counted.
    controller->PickItem(nullptr);
    // The click is placed from where the staff was drawn.
    CLineStaff* staff = DrawWholeScore();
    ASSERT_NE(nullptr, staff);
    const tagDrawnStaffGeometry g = staff->GetDrawnGeometry();
    // Walks right from the staff's left edge in steps of 20 until the hit measure belongs to the
    // wanted bar. Reaching the right edge means the bar was not found on this staff.
    int x = g.left;
    CMeasure* measure = nullptr;
    while (x < g.right && !(staff->HitMeasure(x, &measure, nullptr, false) && measure && measure->GetSystem() == bar)) x += 20;
    ASSERT_LT(x, g.right);
    // Moves on from the bar's first hit position, so that the click lies within the bar and not at
    // its very start.
    x += 100;
    CScoreDrawer& drawer = controller->GetDrawer();
    // The drawer turns staff positions into y values for its current line staff, so this must be
    // set before the lambda below is used.
    drawer.SetCurrentLineStaff(staff);
    const double zoom = controller->GetZoom();
    const auto at = [&](int position) {
        const int y = drawer.StaffPositionToY(position);
        // Only x is scaled here; y is used as the drawer returns it. At the zoom of 100 set while
        // drawing, the factor is 1 and an x of 340 stays 340.
        return CScoreEditController::MakeDocPoint(CPoint(static_cast<int>(x * zoom / 100), y), zoom);
    };
    // Far above the staff nothing opens; on the middle line the count is edited.
    bool shown = false;
    frame.RunWhenUp([&] {
        if (auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow())) {
            shown = true;
            dlg->EndDialog(IDCANCEL);
        }
    });
    // Staff positions grow upwards from 0x8004, the middle line, so adding 12 puts the click well
    // above the staff.
    controller->OpenElementDialog(at(0x8004 + 12));
    // Clears the callback that found no dialog. Left in the queue, it could cancel the dialog that
    // the next call opens.
    AfxPumpPending();
    EXPECT_FALSE(shown);
    ExpectCancelThenOneStep([&] { controller->OpenElementDialog(at(0x8004)); },
                            [&](CDialog& dlg) { dlg.SetDlgItemText(CPalCustomRestDlg::kValue, "6"); }, IDS_PROPERTIES,
                            [&] { EXPECT_EQ(6, bar->GetMultiRest()); });
}

TEST_F(ControllerElementEditsTest, AClickOnTheStaffLabelOpensTheStaffDialogAndCancelLeavesNoStep)
{
    controller->PickItem(nullptr);
    CLineStaff* staff = DrawWholeScore();
    ASSERT_NE(nullptr, staff);
    CScoreDrawer& drawer = controller->GetDrawer();
    drawer.SetCurrentLineStaff(staff);
    const int left = staff->GetDrawnGeometry().left;
    const auto at = [&](int x, int position) {
        // The zoom is written as 100 because DrawWholeScore sets just that. Another zoom there
        // would need the same value here.
        return CScoreEditController::MakeDocPoint(CPoint(x, drawer.StaffPositionToY(position)), 100);
    };
    const std::vector<BYTE> before = part_records::SaveScore(score);
    // Beside the staff lines, left of the staff: the label opens the staff dialog. Far below: not.
    int shown = 0;
    const auto cancelAny = [&] {
        if (auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow())) {
            ++shown;
            dlg->EndDialog(IDCANCEL);
        }
    };
    frame.RunWhenUp(cancelAny);
    // The result is true although the dialog is cancelled: it tells that the click was taken by a
    // dialog, not that anything was changed.
    EXPECT_TRUE(controller->OpenElementDialog(at(left - 200, 0x8004)));
    AfxPumpPending();
    EXPECT_EQ(1, shown);
    // A queued callback serves for one run, so it is queued again for the second click. The
    // counter staying at 1 then proves that no second dialog came up.
    frame.RunWhenUp(cancelAny);
    EXPECT_FALSE(controller->OpenElementDialog(at(left - 200, 0x8004 - 20)));
    AfxPumpPending();
    EXPECT_EQ(1, shown);
    EXPECT_EQ(0u, history.GetCount());
    EXPECT_EQ(before, part_records::SaveScore(score));
}

// The expression element's dialog starts with its text; OK with another text is one step "Change
// expression", OK with an empty text changes nothing.
TEST_F(ControllerElementEditsTest, TheExpressionDialogChangesTheElementsText)
{
    // Starts from a language other than the text's, so that finding German later shows that
    // opening the dialog on "Ruhig" selected it.
    CExpressionDlg::SetSelectedLanguage(EXPR_ITALIAN);
    CLineStaff* staff = controller->GetLineStaff();
    ASSERT_NE(nullptr, staff);
    CExpressionChunk* expression = InsertExpression(nullptr, staff->GetMeasure(0), 0x100);
    ASSERT_NE(nullptr, expression);
    expression->SetText("Ruhig");
    // The width depends on the text, so it is renewed after the text is set and before the score
    // is laid out.
    expression->UpdateWidth();
    Relayout();
    ASSERT_NE(nullptr, PickTag("expr"));
    CString shown;
    int language = -1;
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // The starting text is read before it is overwritten. The helper runs this twice, and
            // the second run sees "Ruhig" again only because the cancelled first run kept nothing.
            dlg.GetDlgItemText(CExpressionDlg::kText, shown);
            language = CExpressionDlg::GetSelectedLanguage();
            dlg.SetDlgItemText(CExpressionDlg::kText, "cantabile");
        },
        IDS_CHANGE_EXPRESSION, [&] { EXPECT_EQ(CString("cantabile"), expression->GetText()); });
    EXPECT_EQ(CString("Ruhig"), shown);
    EXPECT_EQ(EXPR_GERMAN, language);
    // The selected language is static and would outlast this test, so it is put back.
    CExpressionDlg::SetSelectedLanguage(EXPR_ITALIAN);
    // An emptied text is not taken.
    Relayout();
    ASSERT_NE(nullptr, PickTag("expr"));
    const std::vector<BYTE> before = part_records::SaveScore(score);
    const size_t steps = history.GetCount();
    // The dialog does come up and close with OK, but an empty text must leave both the history and
    // the saved bytes as they were.
    ASSERT_TRUE(RunDialog([&] { OpenOnHot(); }, [](CDialog& dlg) { dlg.SetDlgItemText(CExpressionDlg::kText, ""); }, IDOK));
    EXPECT_EQ(steps, history.GetCount());
    EXPECT_EQ(before, part_records::SaveScore(score));
}

TEST_F(ControllerElementEditsTest, WithoutAnAcceptingHotItemNothingOpens)
{
    // A dialog that came up by mistake is cancelled; the queued script is dropped otherwise.
    bool shown = false;
    // A dialog opened by mistake would wait for input that never comes, so the callback ends it
    // and lets the test fail instead of hang.
    const auto cancelAny = [&] {
        if (auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow())) {
            shown = true;
            dlg->EndDialog(IDCANCEL);
        }
    };
    controller->PickItem(nullptr);
    frame.RunWhenUp(cancelAny);
    EXPECT_FALSE(controller->OpenElementDialog(tagDocPoint{}));
    AfxPumpPending();
    // The hand tool is not one a key signature takes.
    ASSERT_NE(nullptr, PickTag("kysg"));
    // The key signature stays the hot item and only the tool changes, so the refusal that follows
    // is due to the tool. SetUp resets the palette for the next test.
    GetPaletteManager().SetToolMode(0xFFFFFFFF, TOOLMODE_HAND);
    frame.RunWhenUp(cancelAny);
    EXPECT_FALSE(controller->OpenElementDialog(tagDocPoint{}));
    AfxPumpPending();
    EXPECT_FALSE(shown);
    // With a key signature as the hot item there is neither a tuplet nor an expression to edit, so
    // both calls have to report that nothing was done.
    EXPECT_FALSE(controller->EditTuplet());
    EXPECT_FALSE(controller->EditExpression());
    EXPECT_EQ(0u, history.GetCount());
}

// One staff of three bars with a trill in bar 0 and tuplets 3:2 in bars 1 and 2, laid out.
class ControllerSpanningEditsTest : public ControllerElementEditsTest {
protected:
    // The base SetUp still runs in full for the settings, display and frame. Its score stays
    // loaded but is no longer the one edited, so tests of this fixture must use the pointers and
    // not the members score, history and transaction.
    void SetUp() override
    {
        ControllerElementEditsTest::SetUp();
        using namespace ornament_fixture;
        const auto tuplet = [](int bar) {
            return Span{TAG_TUPLET_DATA, {bar, 0x1000}, {bar, 0x6000}, TupletBody(-1, 2, 3, "3:2", 0x8801000, 0x8801000)};
        };
        // The order of the list sets the indexes used later: the trill is 0, and the tuplets are 1
        // and 2, which here are also their bar numbers.
        spans = std::make_unique<Document>(
            3, std::vector<Span>{{TAG_TRILL_DATA, {0, 0x1000}, {0, 0x6000}, TrillBody(-1, 4, 0, 0x8801000)}, tuplet(1), tuplet(2)});
        ASSERT_TRUE(spans->loaded);
        spans->doc.SetDocProperties(&properties);
        CSystemManager* grid = spans->Grid();
        // This transaction has no history behind it, so arranging the events leaves no step in the
        // document that the tests then count from.
        COperationTransaction direct(&spans->doc, nullptr, nullptr);
        for (int j = 0; j < grid->GetSystemCount(); ++j) grid->GetSystem(j)->ArrangeEvents(direct);
        scorePtr = &spans->score;
        historyPtr = &spans->history;
        transactionPtr = &spans->t;
        // Replaces the controller that the base fixture built on its own score. The pointers are
        // moved first, since both the new controller and Relayout work through them.
        controller = std::make_unique<CScoreEditController>(scorePtr, transactionPtr, nullptr);
        Relayout();
    }
    void TearDown() override
    {
        // The controller points into spans, a member of this class and so destroyed before the
        // base's members. It must be gone before that happens.
        controller.reset();
        ControllerElementEditsTest::TearDown();
    }
    CTupletChunkData* Tuplet(int i) const { return spans->As<CTupletChunkData>(i); }
    // A drawn segment of the tuplet made the hot item.
    CScreenItem* PickTuplet(int i)
    {
        // The screen shows segments, and the label and other values belong to the tuplet behind
        // them. The pick therefore compares the segment's owner, and the first segment found will
        // do.
        return Pick([&](const CScreenItem& item) {
            auto* segment = dynamic_cast<CTupletChunk*>(item.element);
            return segment && segment->GetTuplet() == Tuplet(i);
        });
    }

    std::unique_ptr<ornament_fixture::Document> spans;
};

TEST_F(ControllerSpanningEditsTest, ATupletWithoutItsValueNumberIsLabelledByItsDivisionAlone)
{
    ASSERT_NE(nullptr, PickTuplet(1));
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // Both scope combos keep their starting choice here, which limits the change to the
            // picked tuplet. Hiding the value turns the label "3:2" into "3".
            Click(dlg.GetDlgItem(CTupletPropertiesDlg::kHideValue));
            Click(dlg.GetDlgItem(CTupletPropertiesDlg::kHideSymbol));
        },
        IDS_PROPERTIES, [&] {
            EXPECT_EQ(CString("3"), Tuplet(1)->GetLabel());
            EXPECT_TRUE(Tuplet(1)->GetStoredHidden());
            // "This symbol" only: the other tuplet keeps its label and stays shown.
            EXPECT_EQ(CString("3:2"), Tuplet(2)->GetLabel());
            EXPECT_FALSE(Tuplet(2)->GetStoredHidden());
        });
}

TEST_F(ControllerSpanningEditsTest, ATupletLabelAppliedToAllReachesEveryTupletOfItsRatio)
{
    ASSERT_NE(nullptr, PickTuplet(1));
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            Click(dlg.GetDlgItem(CTupletPropertiesDlg::kHideValue));
            // Scope index 1 widens the change to the other tuplets, and text and symbol have a
            // scope each. Both have to be set for tuplet 2 to take the label "3" and be hidden as
            // well.
            Choose(dlg, CTupletPropertiesDlg::kTextScope, 1);
            Click(dlg.GetDlgItem(CTupletPropertiesDlg::kHideSymbol));
            Choose(dlg, CTupletPropertiesDlg::kSymbolScope, 1);
        },
        IDS_PROPERTIES, [&] {
            EXPECT_EQ(CString("3"), Tuplet(2)->GetLabel());
            EXPECT_TRUE(Tuplet(2)->GetStoredHidden());
        });
}

TEST_F(ControllerSpanningEditsTest, ATrillTakesTheSliderLevel)
{
    CTrillChunkData* trill = spans->As<CTrillChunkData>(0);
    ASSERT_NE(nullptr, trill);
    ASSERT_NE(nullptr, Pick([&](const CScreenItem& item) {
                  auto* segment = dynamic_cast<CTrillChunk*>(item.element);
                  return segment && segment->GetTrill() == trill;
              }));
    ExpectCancelThenOneStep(
        [&] { OpenOnHot(); },
        [&](CDialog& dlg) {
            // Setting the slider by message sends no notification, so the scroll message a user's
            // drag would cause is sent after it, with the position 7 in the high word and the
            // slider's handle.
            dlg.SendDlgItemMessage(CTrillPropDlg::kSlider, TBM_SETPOS, TRUE, 7);
            dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7),
                            reinterpret_cast<LPARAM>(dlg.GetDlgItem(CTrillPropDlg::kSlider)->GetSafeHwnd()));
        },
        IDS_TRILL_PROPERTIES, [&] { EXPECT_EQ(7, trill->GetValue()); });
}

// The part-wide changes reach every measure of every staff of each part, as one step that undoes
// to the same file bytes.
TEST_F(ControllerElementEditsTest, PartWideArpeggioAndStemChangesAreOneUndoableStep)
{
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    std::vector<CArpeggioChunk*> arpeggios;
    std::vector<CDurationChunk*> chords;
    for (int j = 0; j < 2; ++j) {
        CMeasure* measure = grid->GetSystem(j)->GetMeasure(0);
        for (int c = 0; c < measure->GetChunkCount(); ++c)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(c)); event && event->GetVoiceEntry(0)) {
                event->SetArpeggio(std::make_unique<CArpeggioChunk>(grid->NewObjectId(), 0));
                // The pointers stay usable through the rows below, because undo takes back the
                // changed values and not the arpeggios, which were added without a transaction.
                arpeggios.push_back(event->GetArpeggio());
                chords.push_back(event->GetVoiceEntry(0));
                break;
            }
    }
    ASSERT_EQ(2u, arpeggios.size());
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> check;
    } rows[] = {
        {"arpeggios", [&] { score.ChangeArpeggioPlayLengths(transaction, 96); },
         [&] {
             for (CArpeggioChunk* a : arpeggios) EXPECT_EQ(96, a->GetPlayLength());
         }},
        {"stems", [&] { score.ChangeStemParams(transaction, CDurationChunk::PARAM_FERMATA_PERCENT, 77, true, false); },
         [&] {
             // Rests are left out of the check, so the row makes no statement about what happens
             // to their parameter.
             for (CDurationChunk* d : chords)
                 if (d->GetTag() != TAG_REST) {
                     EXPECT_EQ(77, d->GetParam(CDurationChunk::PARAM_FERMATA_PERCENT));
                 }
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BYTE> before = part_records::SaveScore(score);
        // The score's functions are called without a dialog, so the test opens and closes the
        // transaction itself. Begin and End enclose the whole change, which makes it one step with
        // this label.
        transaction.Begin(IDS_PROPERTIES);
        row.change();
        transaction.End();
        EXPECT_EQ(IDS_PROPERTIES, history.GetUndoLabelId());
        EXPECT_NE(before, part_records::SaveScore(score));
        if (row.check) row.check();
        // Unlike the dialog helper, this loop ends on the undo, so the stems row starts from the
        // same score as the arpeggio row.
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(before, part_records::SaveScore(score));
    }
}

}  // namespace
