// The system manager on the laid-out four-staff score (with a second part where it matters): rows
// of other parts locked, the name, abbreviation and program editors, the question before notes
// are lost and its two ways out, names only, message 167, voices emptied in the scope's bars,
// inserting and deleting staves, and a score of many rows.
#include "tests/platform/ui/DialogFixture.h"
#include "tests/ui/linedlg/LineScoreDocument.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "library/data/InstrumentTemplates.h"
#include "render/layout/LineStaff.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "ui/linedlg/SystemDlg.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using linedlgtest::LineScoreDocument;
using linedlgtest::SameBytes;

// Runs the real system manager modally: a script queued by Run edits rows and presses buttons
// through messages, and the test then checks the score, the undo history and the message boxes
// recorded by CMessageBoxService. The helpers send the notifications that controls do not send
// when code sets their state. Checks after Undo compare saved bytes, once the score has been laid
// out again.
class SystemDlgTest : public dialogtest::DialogFixture {
protected:
    SystemDlgTest() : DialogFixture({"SystemDlgTest", CRect(0, 0, 900, 700), false, "ui-linedlg"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        app.CreateSchemaTree(false);
        app.AddInt(CEMFPrevNextDialog::kChangesAnswerProperty, false, 0);
        // Turns on the question before a loss, which OkAnswering waits for.
        app.AddBool(PROP_SYSTEM_MANAGER_ASK_LOSS, false, true);
        // The playback defaults new score symbols take (undo makes deleted ones anew).
        RegisterApplicationHiddenSettings(app, {});
        SetApplicationProperties(&app);
        ASSERT_TRUE(doc.ok);
        // The message box service is one shared instance, so boxes shown in an earlier test would
        // otherwise still be listed.
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override
    {
        // app is a member of this fixture, so the published pointer is cleared before app goes
        // away.
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }
    // A second part (one staff) after the first.
    static void AddPart(LineScoreDocument& d, DWORD id = 900001)
    {
        ASSERT_TRUE(d.score.InsertPartAt(1, id, id + 1, id + 2, id + 3, id + 4, id + 5));
        d.score.Recalc(nullptr);
        // The new part changes the layout, so the controller drops its remembered state and finds
        // a valid position again.
        d.controller->ZeroSnapshot();
        ASSERT_TRUE(d.controller->EnsureValid());
    }
    // A button of 0 means that the script closes the dialog itself. With the default Cancel,
    // changes already applied stay, because Apply has closed their action. The result is also kept
    // in last for callers that ignore the return value.
    int Run(LineScoreDocument& d, std::function<void(CEMFSystemDlg&)> script, int button = IDCANCEL)
    {
        CEMFSystemDlg dlg(&frame);
        dlg.m_pController = d.controller.get();
        WhenUp([&] {
            script(dlg);
            // A script may have ended the dialog with OK, and then there is no window to send to.
            if (button && dlg.m_hWnd) dlg.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        const int result = static_cast<int>(dlg.DoModal());
        last = result;
        return result;
    }
    static void Press(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Check(CEMFSystemDlg& dlg, int id, bool on)
    {
        // Setting the check by code sends no notification. The command that follows goes to the
        // dialog and not to the button, so it does not toggle the box again; the handler sees the
        // state set here.
        dlg.SetCheckById(id, on);
        Press(dlg, id);
    }
    static void ChooseScope(CEMFSystemDlg& dlg, int list, int entry)
    {
        dlg.SetComboSelById(list, entry);
        // A combo box does not report a selection made by code, so the change message is sent by
        // hand with the list as its sender.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(list)->m_hWnd));
    }
    // Types into an open editor and closes it.
    static void Edit(CEMFSystemDlg& dlg, int row, int column, const char* text)
    {
        ASSERT_TRUE(dlg.BeginEdit(row, column)) << row << "," << column;
        // Column 1 is the name; another column is taken as the abbreviation. The program column
        // has its own control and is opened directly by the test that needs it.
        const int id = column == 1 ? CEMFSystemDlg::kNameEditor : CEMFSystemDlg::kAbbreviationEditor;
        dlg.SetDlgItemText(id, text);
        EXPECT_TRUE(dlg.CloseEditor());
    }
    // Presses OK with the answer to the question before a loss queued (the question's first,
    // second or third button); answers whether the question came.
    bool OkAnswering(CEMFSystemDlg& dlg, int button)
    {
        CMessageBoxService::Instance().ClearShown();
        // The answer has to be queued before OK is pressed, because the question is answered
        // during that call. 0 maps to Yes, 1 to No and 2 to Cancel.
        CMessageBoxService::Instance().PushAnswer(button == 0 ? IDYES : button == 1 ? IDNO : IDCANCEL);
        Press(dlg, IDOK);
        const auto& shown = CMessageBoxService::Instance().Shown();
        // The list was cleared just above, so an empty list means that this press raised no
        // question.
        if (shown.empty()) return false;
        question = shown.back().text;
        return true;
    }

    // After undo the view lays the score out again.
    static void LayOutAfterUndo(LineScoreDocument& d) { d.score.Recalc(nullptr); }

    IPropertiesOwner app;
    LineScoreDocument doc;
    // Text of the question last seen by OkAnswering, kept so it can be checked after the dialog
    // has closed.
    CString question;
    int last = 0;
};

TEST_F(SystemDlgTest, OtherPartsRowsAreShownLockedAndDisabled)
{
    AddPart(doc);
    Run(doc, [&](CEMFSystemDlg& dlg) {
        // Four rows of the first part and one of the second, which therefore is row 4.
        EXPECT_EQ(5, dlg.m_list.GetCount());
        EXPECT_EQ(0, dlg.m_firstRow);
        EXPECT_EQ(FALSE, dlg.m_list.IsRowEnabled(4));
        EXPECT_TRUE(dlg.m_rowState[4] & CEMFSystemDlg::kLocked);
        Screenshot("system-manager");
        // A locked row ignores the change, so it is still ticked on the next line.
        dlg.SetRowTicked(4, false);
        EXPECT_TRUE(dlg.m_rowState[4] & CEMFSystemDlg::kTicked);
        EXPECT_FALSE(dlg.BeginEdit(4, 1));
        // The tick boxes have consecutive ids from kFirstBox, one per visible row. Box 4 belongs
        // to the locked row and is disabled; box 5 has no row and is hidden.
        EXPECT_FALSE(dlg.GetDlgItem(CEMFSystemDlg::kFirstBox + 4)->IsWindowEnabled());
        EXPECT_TRUE(dlg.GetDlgItem(CEMFSystemDlg::kFirstBox)->IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(CEMFSystemDlg::kFirstBox + 5)->IsWindowVisible());
    });
}

TEST_F(SystemDlgTest, EditorsCommitTrimAndRewriteTheirRow)
{
    CInstrumentTemplateList templates = doc.score.GetInstrumentTemplates();
    const int t = templates.Add();
    ASSERT_GE(t, 0);
    std::snprintf(templates.GetAt(t)->name, INSTRUMENT_TEMPLATE_NAME_SIZE, "Celesta");
    std::snprintf(templates.GetAt(t)->abbreviation, INSTRUMENT_TEMPLATE_ABBREV_SIZE, "Cel.");
    templates.GetAt(t)->program = 8;
    doc.score.SetInstrumentTemplates(templates);
    // Taken after the template is added, since adding it is not an undo step and Undo will not
    // remove it.
    const std::vector<BYTE> withTemplate = doc.Save();
    Run(
        doc,
        [&](CEMFSystemDlg& dlg) {
            // The spaces around the name are dropped and the abbreviation follows from the name,
            // with its last word shortened.
            Edit(dlg, 0, 1, "  Bassoon and Clarinet ");
            EXPECT_EQ(CString("Bassoon and Clarinet"), dlg.m_rows.GetName(0));
            EXPECT_EQ(CString("Bassoon and Cl."), dlg.m_rows.GetAbbreviation(0));
            CString row;
            dlg.m_list.GetText(0, row);
            // A position of 0 means the row text starts with the tab: the first column is empty
            // and name and abbreviation follow.
            EXPECT_EQ(0, row.Find("\tBassoon and Clarinet\tBassoon and Cl.\t"));
            // Changed before the next edit on purpose: the row that takes over the Oboe's data
            // must get this edited "Obb.", not the abbreviation still in the score.
            Edit(dlg, 1, 2, " Obb. ");
            EXPECT_EQ(CString("Obb."), dlg.m_rows.GetAbbreviation(1));
            Edit(dlg, 2, 1, "OBOE");  // another row's name: that row's data
            EXPECT_EQ(CString("Oboe"), dlg.m_rows.GetName(2));
            EXPECT_EQ(CString("Obb."), dlg.m_rows.GetAbbreviation(2));
            Edit(dlg, 3, 1, "celesta");  // a template's name: its program for every voice
            EXPECT_EQ(CString("Cel."), dlg.m_rows.GetAbbreviation(3));
            for (int v = 0; v < 4; ++v) EXPECT_EQ(8, dlg.m_rows.GetVoiceProgram(3, v));
            // The program editor of a used voice.
            ASSERT_TRUE(dlg.BeginEdit(0, 3));
            // Apply is disabled while an editor is open, so a half-finished entry cannot be
            // written.
            EXPECT_FALSE(dlg.GetDlgItem(CEMFPrevNextDialog::kApply)->IsWindowEnabled());
            // The list position is the program number: entry 41 becomes program 41.
            dlg.m_programEditor.SetCurSel(41);
            EXPECT_TRUE(dlg.CloseEditor());
            EXPECT_EQ(41, dlg.m_rows.GetVoiceProgram(0, 0));
            EXPECT_TRUE(dlg.m_applyNamesFlag);
            EXPECT_TRUE(dlg.m_applyProgramsFlag);
            // Apply writes the rows and leaves the dialog open; the Cancel sent by Run afterwards
            // takes nothing back.
            Press(dlg, CEMFPrevNextDialog::kApply);
        },
        IDCANCEL);
    CSystemManager* grid = doc.Grid();
    EXPECT_EQ(CString("Bassoon and Clarinet"), grid->GetStaff(0)->GetName());
    EXPECT_EQ(CString("Bassoon and Cl."), grid->GetStaff(0)->GetAbbreviation());
    EXPECT_EQ(41, grid->GetStaff(0)->GetVoiceProgram(0));
    EXPECT_EQ(CString("Cel."), grid->GetStaff(3)->GetAbbreviation());
    // Edits in four rows, names and a program alike, make one step.
    ASSERT_EQ(1u, doc.history.GetCount());
    EXPECT_EQ(CEMFSystemDlg::kActionLabel, doc.history.GetUndoLabelId());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_TRUE(SameBytes(withTemplate, doc.Save()));
}

TEST_F(SystemDlgTest, UntickingAPlacedStaffAsksBeforeDeletingIt)
{
    // An ossia staff below the oboe goes with it.
    COperationTransaction direct(&doc.data, nullptr, nullptr);
    direct.Begin(0);
    // Inserted at 2, directly below the oboe at 1, which brings the grid to five staves. The
    // transaction has no history, so the count at the end of the test sees the dialog's step
    // alone.
    ASSERT_NE(nullptr, doc.Part()->InsertStaff(direct, 2, CStaff::KIND_OSSIA_BELOW, nullptr));
    direct.End();
    doc.score.Recalc(doc.Part());
    doc.controller->ZeroSnapshot();
    const std::vector<BYTE> before = doc.Save();
    struct Case {
        int button;  // 0 OK-New, 1 OK, 2 Cancel
        int result;
        int staves;
    };
    // The order matters because the passes share one score: Cancel and OK-New leave it untouched,
    // and OK, which deletes, comes last. Unticking the oboe takes its ossia staff along, so 5 - 2
    // = 3 staves remain.
    for (const Case c : {Case{2, IDCANCEL, 5}, Case{0, IDYES, 5}, Case{1, IDOK, 3}}) {
        SCOPED_TRACE(c.button);
        bool asked = false;
        Run(doc, [&](CEMFSystemDlg& dlg) {
            EXPECT_EQ(16, dlg.GetApplyScopeCode());
            // Ticks can be changed only while visibility is being applied, so this box comes
            // first.
            Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
            dlg.SetRowTicked(1, false);
            asked = OkAnswering(dlg, c.button);
            // Cancel answers the question and not the dialog, which stays open; Run then has to
            // press the dialog's own Cancel. The other two answers close it.
            if (c.button == 2) {
                EXPECT_TRUE(dlg.m_hWnd != nullptr);
            }
        }, c.button == 2 ? IDCANCEL : 0);
        EXPECT_TRUE(asked);
        EXPECT_EQ(CString(LoadStringText(CEMFSystemDlg::kLossQuestion)), question);
        EXPECT_EQ(c.result, last);
        EXPECT_EQ(c.staves, doc.Grid()->GetStaffCount());
        if (c.result != IDOK) {
            EXPECT_TRUE(SameBytes(before, doc.Save()));
        }
    }
    // The first two passes left no step.
    ASSERT_EQ(1u, doc.history.GetCount());
    ASSERT_TRUE(doc.history.Undo());
    LayOutAfterUndo(doc);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SystemDlgTest, TheWholePartScopeCarriesTheOpeningBackToAHiddenFirstMeasure)
{
    // The oboe is hidden in the first three bars and enters in bar 3 with a bass clef and one flat.
    constexpr int kEntry = 3;
    CStaff* oboe = doc.Grid()->GetStaff(1);
    CMeasure* entry = oboe->GetMeasure(kEntry);
    COperationTransaction direct(&doc.data, nullptr, nullptr);
    direct.Begin(0);
    // Hides bars 0, 1 and 2, so the staff enters in bar 3.
    for (int bar = 0; bar < kEntry; ++bar) oboe->GetMeasure(bar)->ChangeVisibility(direct, false);
    CClefChunk* bass = InsertClefChunk(&direct, entry, 0, doc.Grid()->NewObjectId());
    ASSERT_NE(nullptr, bass);
    bass->ChangeClef(&direct, CLEF_BASS);
    // Measures find their starting clef through links, which have to be rebuilt after a clef is
    // added by hand.
    oboe->RelinkClefs();
    entry->ChangeKeySignature(&direct, 1, CKeySignatureChunk::kFlats, false);
    direct.End();
    doc.score.Recalc(doc.Part());
    doc.controller->ZeroSnapshot();
    const std::vector<BYTE> before = doc.Save();
    Run(
        doc,
        [&](CEMFSystemDlg& dlg) {
            ASSERT_EQ(16, dlg.GetApplyScopeCode());
            Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
            // Bars 0 to 2 become visible again, so the clef and key from bar 3 have to move to bar
            // 0, where the staff now opens.
            dlg.SetRowTicked(1, true);
            Press(dlg, IDOK);
        },
        0);
    // Nothing is hidden here, so OK closes the dialog without a question; Run was given 0 and
    // presses no button of its own.
    ASSERT_EQ(IDOK, last);
    ASSERT_EQ(4, doc.Grid()->GetStaffCount());
    CMeasure* first = oboe->GetMeasure(0);
    EXPECT_TRUE(first->IsVisible());
    ASSERT_NE(nullptr, first->GetStartClef());
    EXPECT_EQ(CLEF_BASS, first->GetStartClef()->GetKind());
    ASSERT_NE(nullptr, first->GetKeySignature());
    EXPECT_EQ(1, first->GetKeySignature()->GetCount());
    EXPECT_EQ(CKeySignatureChunk::kFlats, first->GetKeySignature()->GetKind());
    // Moved, not copied: the entry bar starts under them with nothing of its own.
    EXPECT_EQ(first->GetKeySignature(), entry->GetKeySignature());
    // The entry bar has lost its own clef chunk, yet its starting clef is still the bass clef, now
    // carried over from bar 0.
    EXPECT_EQ(nullptr, entry->FindFirstChunk(TAG_CLEF));
    EXPECT_EQ(CLEF_BASS, entry->GetStartClef()->GetKind());
    // The other staves, shown from their first bar, keep their opening.
    EXPECT_EQ(CLEF_TREBLE, doc.Grid()->GetStaff(0)->GetMeasure(0)->GetStartClef()->GetKind());
    // Two in the key signature here against one in the oboe shows that the move did not touch the
    // other staves.
    EXPECT_EQ(2, doc.Grid()->GetStaff(0)->GetMeasure(0)->GetKeySignature()->GetCount());
    ASSERT_EQ(1u, doc.history.GetCount());
    EXPECT_EQ(CEMFSystemDlg::kActionLabel, doc.history.GetUndoLabelId());
    ASSERT_TRUE(doc.history.Undo());
    LayOutAfterUndo(doc);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SystemDlgTest, OkNewPutsTheChangesIntoACopyOnly)
{
    const std::vector<BYTE> before = doc.Save();
    // Built here and not through Run, because the dialog object must outlive its window:
    // ApplyToCopy is called on it later.
    CEMFSystemDlg dlg(&frame);
    dlg.m_pController = doc.controller.get();
    WhenUp([&] {
        Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
        dlg.SetRowTicked(2, false);
        EXPECT_TRUE(dlg.GetDlgItem(CEMFSystemDlg::kOkNew)->IsWindowEnabled());
        Press(dlg, CEMFSystemDlg::kOkNew);
    });
    // IDYES tells the caller that the changes belong in a new copy. The dialog itself has written
    // nothing to the original.
    ASSERT_EQ(IDYES, dlg.DoModal());
    EXPECT_TRUE(SameBytes(before, doc.Save()));
    // The copy, as the view makes it, takes them in one action.
    CScoreModelDocumentData copyData;
    std::unique_ptr<CScore> copy = doc.score.Clone(&copyData, doc.Part());
    ASSERT_NE(nullptr, copy);
    // The clone is made with copyData first, and only then is copyData pointed at the finished
    // score.
    copyData.SetScore(copy.get(), GetScoreModelFinder());
    COperationHistory history;
    DWORD counter = 900000;
    COperationTransaction t(&copyData, &history, &counter);
    // The window is gone by now; the dialog object still holds the choices made in it and writes
    // them to the part it is given.
    dlg.ApplyToCopy(*copy->GetPart(0), t);
    CSystemManager* grid = copy->GetPart(0)->GetGrid();
    EXPECT_EQ(3, grid->GetStaffCount());
    // Staff 2 was deleted, so the former staff 3 has moved up to index 2.
    EXPECT_EQ(CString("Piano"), grid->GetStaff(2)->GetName());
    EXPECT_EQ(914, grid->GetSystem(3)->GetFavSysParam(0));
    EXPECT_EQ(1u, history.GetCount());
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SystemDlgTest, NamesOnlyScopeLeavesVisibilityAlone)
{
    Run(doc, [&](CEMFSystemDlg& dlg) {
        ChooseScope(dlg, CEMFSystemDlg::kApplyScope, 3);  // code 8
        EXPECT_EQ(8, dlg.GetApplyScopeCode());
        EXPECT_FALSE(dlg.GetDlgItem(CEMFSystemDlg::kFirstBox)->IsWindowEnabled());
        // Scope code 8 covers names and not visibility, so the row stays ticked.
        dlg.SetRowTicked(0, false);  // refused: visibility is not editable
        EXPECT_TRUE(dlg.m_rowState[0] & CEMFSystemDlg::kTicked);
        Edit(dlg, 1, 1, "Cor anglais");
        Press(dlg, CEMFPrevNextDialog::kApply);
    });
    EXPECT_EQ(CString("Cor anglais"), doc.Grid()->GetStaff(1)->GetName());
    EXPECT_EQ(4, doc.Grid()->GetStaffCount());
    EXPECT_TRUE(doc.Grid()->GetStaff(0)->HasVisibleMeasure());
}

TEST_F(SystemDlgTest, NoTickedStaffShows167OnlyInAOnePartScore)
{
    for (bool twoParts : {false, true}) {
        SCOPED_TRACE(twoParts);
        LineScoreDocument d;
        ASSERT_TRUE(d.ok);
        if (twoParts) AddPart(d);
        CMessageBoxService::Instance().ClearShown();
        Run(d, [&](CEMFSystemDlg& dlg) {
            Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
            // This scope hides bars without deleting staves, so the question about lost notes does
            // not come in the way of the message tested here.
            ChooseScope(dlg, CEMFSystemDlg::kApplyScope, 2);  // every bar, no deletion
            // Unticks the four rows of the first part. With a second part its locked row stays
            // ticked, so the score still shows a staff and the change goes through.
            for (int row = 0; row < 4; ++row) dlg.SetRowTicked(row, false);
            Press(dlg, CEMFPrevNextDialog::kApply);
        });
        const auto& shown = CMessageBoxService::Instance().Shown();
        if (twoParts) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(1u, d.history.GetCount());
        } else {
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ(CString(LoadStringText(CEMFSystemDlg::kNoStaffChecked)), shown[0].text);
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), shown[0].icon());
            // The message stops Apply before anything is written.
            EXPECT_EQ(0u, d.history.GetCount());
        }
    }
}

TEST_F(SystemDlgTest, VoiceBoxesEmptyTheVoiceInTheScopesBarsOnly)
{
    const std::vector<BYTE> before = doc.Save();
    // The bar after this one is the first outside the scope and serves as the control measurement.
    const int lastBar = doc.Line()->GetLastSystem()->GetIndex();
    CStaff* flute = doc.Grid()->GetStaff(0);
    const int firstCount = flute->GetMeasure(0)->GetChunkCount();
    const int afterCount = flute->GetMeasure(lastBar + 1)->GetChunkCount();
    const int oboeCount = doc.Grid()->GetStaff(1)->GetMeasure(0)->GetChunkCount();
    Run(doc, [&](CEMFSystemDlg& dlg) {
        ChooseScope(dlg, CEMFSystemDlg::kApplyScope, 0);  // this line
        Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
        dlg.m_list.SetCurSel(0);
        // Selecting a row by code sends no notification; the scroll message with the list as
        // sender makes the dialog bring its boxes up to date for that row.
        dlg.SendMessage(WM_VSCROLL, 0, reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
        ASSERT_TRUE(dlg.GetDlgItem(CEMFSystemDlg::kFirstVoiceBox)->IsWindowEnabled());
        Check(dlg, CEMFSystemDlg::kFirstVoiceBox, false);
        Press(dlg, CEMFPrevNextDialog::kApply);
    });
    // Needed because the chunk counts below stay the same: without it, a box that did nothing
    // would pass them too.
    EXPECT_NE(before, doc.Save());
    EXPECT_EQ(firstCount, flute->GetMeasure(0)->GetChunkCount());  // the events stay for the other voices' rests
    EXPECT_EQ(afterCount, flute->GetMeasure(lastBar + 1)->GetChunkCount());
    EXPECT_EQ(oboeCount, doc.Grid()->GetStaff(1)->GetMeasure(0)->GetChunkCount());
    ASSERT_EQ(1u, doc.history.GetCount());
    ASSERT_TRUE(doc.history.Undo());
    LayOutAfterUndo(doc);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SystemDlgTest, InsertAboveAndBelowAndDeleteAreOneStepEach)
{
    const std::vector<BYTE> before = doc.Save();
    Run(doc, [&](CEMFSystemDlg& dlg) {
        ChooseScope(dlg, CEMFSystemDlg::kScopeFrom, 1);
        dlg.m_list.SetCurSel(1);
        EXPECT_TRUE(dlg.GetDlgItem(CEMFSystemDlg::kInsertAbove)->IsWindowEnabled());
        Press(dlg, CEMFSystemDlg::kInsertAbove);
        EXPECT_EQ(5, doc.Grid()->GetStaffCount());
        // The new staff took index 1 and pushed the Oboe from 1 to 2.
        EXPECT_EQ(CString("Oboe"), doc.Grid()->GetStaff(2)->GetName());
        dlg.m_list.SetCurSel(2);
        Press(dlg, CEMFSystemDlg::kInsertBelow);
        EXPECT_EQ(6, doc.Grid()->GetStaffCount());
        // The new staff went in at 3, so the Oboe keeps index 2.
        EXPECT_EQ(CString("Oboe"), doc.Grid()->GetStaff(2)->GetName());
        dlg.m_list.SetCurSel(2);
        dlg.SendMessage(WM_VSCROLL, 0, reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
        EXPECT_TRUE(dlg.GetDlgItem(CEMFSystemDlg::kDelete)->IsWindowEnabled());
        // Row 2 is the Oboe, so a staff with music in it is deleted and Undo has to restore its
        // contents as well.
        Press(dlg, CEMFSystemDlg::kDelete);
        EXPECT_EQ(5, doc.Grid()->GetStaffCount());
        EXPECT_EQ(5, dlg.m_list.GetCount());
    });
    // Inserting and deleting write to the score immediately, each as its own step, so the dialog's
    // final Cancel leaves them in place.
    ASSERT_EQ(3u, doc.history.GetCount());
    // The label of the latest step, the deletion.
    EXPECT_EQ(44004u, doc.history.GetUndoLabelId());
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(doc.history.Undo());
    LayOutAfterUndo(doc);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SystemDlgTest, AScoreOfManyRowsOpensScrollsTicksAndApplies)
{
    // 34 parts of 99 staves: more rows than a fixed table of row states would hold.
    LineScoreDocument d(2);
    ASSERT_TRUE(d.ok);
    COperationTransaction direct(&d.data, nullptr, nullptr);
    direct.Begin(0);
    // The first part has 4 staves, and 95 more make 99.
    for (int k = 0; k < 95; ++k) ASSERT_NE(nullptr, d.Part()->InsertStaff(direct, 4, CStaff::KIND_MAIN, nullptr));
    direct.End();
    DWORD id = 700000;
    // InsertPartAt takes six ids per part, so steps of 10 keep the ranges apart.
    for (int p = 1; p < 34; ++p, id += 10) {
        ASSERT_TRUE(d.score.InsertPartAt(p, id, id + 1, id + 2, id + 3, id + 4, id + 5));
        COperationTransaction more(&d.data, nullptr, nullptr);
        more.Begin(0);
        // A new part comes with one staff, and 98 more make 99.
        for (int k = 0; k < 98; ++k) d.score.GetPart(p)->InsertStaff(more, 1, CStaff::KIND_MAIN, nullptr);
        more.End();
    }
    d.score.Recalc(nullptr);
    d.controller->ZeroSnapshot();
    ASSERT_TRUE(d.controller->GoTo(0, 34));
    Run(d, [&](CEMFSystemDlg& dlg) {
        EXPECT_EQ(34 * 99, dlg.m_list.GetCount());
        // The current part is the last one, so its rows start after 33 * 99 = 3267 others.
        EXPECT_EQ(33 * 99, dlg.m_firstRow);
        dlg.m_list.SetTopIndex(dlg.m_firstRow + 80);
        // Moving the list by code sends no scroll message, so it is sent by hand; the tick boxes
        // then stand for the rows now in view.
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
        Check(dlg, CEMFSystemDlg::kApplyVisibility, true);
        ChooseScope(dlg, CEMFSystemDlg::kApplyScope, 2);
        // Box 3 belongs to the fourth visible row: the top is 3267 + 80 = 3347, so this is row
        // 3350, or staff 83 of the part.
        Check(dlg, CEMFSystemDlg::kFirstBox + 3, true);
        EXPECT_TRUE(dlg.m_rowState[static_cast<size_t>(dlg.m_firstRow + 83)] & CEMFSystemDlg::kTicked);
        Press(dlg, CEMFPrevNextDialog::kApply);
    });
    EXPECT_TRUE(d.score.GetPart(33)->GetGrid()->GetStaff(83)->HasVisibleMeasure());
}

}  // namespace
