// Staff sizes, clefs and keys from the new-score settings, and the visibility of an ossia staff's
// measures: each recorded edit undoes to the same file and redoes to the edited one.
#include "app/settings/NewScoreSettings.h"
#include "app/settings/SystemTemplates.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

namespace staff_setup_operations_test {

namespace {

using namespace grid_document;

CSystemTypeLayout Layout(int rows)
{
    CSystemTypeLayout layout;
    layout.m_rowCount = static_cast<WORD>(rows);
    for (int r = 0; r < rows; ++r) {
        layout.m_rows[static_cast<size_t>(r)].first = static_cast<BYTE>(90 + 10 * r);
        layout.m_rows[static_cast<size_t>(r)].value = static_cast<WORD>(150 + 25 * r);
    }
    return layout;
}

TEST(StaffSetupRecorded, SizesClefsAndKeysUndoToTheSameFile)
{
    const Case cases[] = {
        {"sizes only", [](Document& d) { d.part->ApplyStaffSetup(*d.t, CNewScoreSettings(), Layout(3), false); }},
        {"sizes, clefs and keys", [](Document& d) { d.part->ApplyStaffSetup(*d.t, CNewScoreSettings(), Layout(3), true); }},
        {"fewer layout rows than staves", [](Document& d) { d.part->ApplyStaffSetup(*d.t, CNewScoreSettings(), Layout(1), true); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(OssiaVisibilityRecorded, MeasuresWithoutARangeAreHiddenUnderUndo)
{
    const Case cases[] = {
        {"ossia staff below", [](Document& d) { EXPECT_FALSE(d.Staff(2)->SyncOssiaVisibility(*d.t)); },
         [](Document& d) {
             d.Act([](Document& x) { EXPECT_NE(x.Staff(1)->GetOrCreateOssiaBelow(*x.t, 0, x.Staff(1)), nullptr); });
             ASSERT_EQ(d.Staff(2)->GetKind(), CStaff::KIND_OSSIA_BELOW);
             // Shown measures with no ossia range in them.
             d.Cell(0, 2)->SetVisible(true);
             d.Cell(2, 2)->SetVisible(true);
         }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
    // A main staff is left as it is and records nothing.
    Document d;
    ASSERT_NE(d.part, nullptr);
    d.Act([](Document& x) { EXPECT_TRUE(x.Staff(0)->SyncOssiaVisibility(*x.t)); });
    EXPECT_FALSE(d.history.CanUndo());
}

}  // namespace

}  // namespace staff_setup_operations_test
