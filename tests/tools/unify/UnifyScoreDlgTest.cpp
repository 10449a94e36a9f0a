/*
 * Runs the unify-score dialog under a scripted fixture and checks its opening state, the
 * dependence of sub-choices on their options, and the values left in its members. The fixture
 * installs a property owner before a dialog is built, because the constructor already reads the
 * remembered setting. A script then clicks controls inside the modal loop and ends it with a
 * command, after which the members are compared. The remembered setting goes back to the
 * properties through a separate call after the loop.
 */
#include "ui/scoredlg/ScoreDialogFixture.h"

#include "app/settings/PropertiesOwner.h"
#include "tools/unify/UnifyScoreDlg.h"

namespace {

using scoredlgtest::ScoreDialogTest;
using Dlg = CUnifyScoreDlg;

class COwner : public IPropertiesOwner {};

class UnifyScoreDlgTest : public ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        props.CreateHiddenTree(false);
        props.CreateSchemaTree(false);
        // The property means the reverse of the box: false here makes the dialog open with
        // kRemember ticked.
        props.AddBool(Dlg::kRememberProperty, false, false);
        SetApplicationProperties(&props);
    }
    void TearDown() override
    {
        // The application holds a plain pointer to props, so it is cleared before the fixture and
        // its member are destroyed.
        SetApplicationProperties(nullptr);
        ScoreDialogTest::TearDown();
    }
    COwner props;
};

TEST_F(UnifyScoreDlgTest, FirstUseOffersOnlyKeySignaturesPerStaff)
{
    Dlg dlg(&frame);
    const INT_PTR result = Run(dlg, [&] {
        EXPECT_TRUE(Checked(dlg, Dlg::kKeys));
        EXPECT_TRUE(Checked(dlg, Dlg::kKeysPerStaff));
        EXPECT_FALSE(Checked(dlg, Dlg::kKeysPerBar));
        EXPECT_TRUE(Checked(dlg, Dlg::kLayoutFromCursor));
        EXPECT_TRUE(Checked(dlg, Dlg::kRemember));
        for (int id : {Dlg::kTimes, Dlg::kClefs, Dlg::kClefRemoval, Dlg::kLayout})
            EXPECT_FALSE(Checked(dlg, id)) << id;
        for (int id : {Dlg::kKeysPerBar, Dlg::kKeysPerStaff, Dlg::kTimes, Dlg::kClefs, Dlg::kLayout, Dlg::kRemember})
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        // kLayoutFromCursor is ticked yet disabled, because a choice follows its parent option,
        // and kLayout starts off.
        for (int id : {Dlg::kClefRemoval, Dlg::kLayoutFromCursor, Dlg::kLayoutFromFirst})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        Screenshot("unify-score");
        ExpectNothingClipped(dlg);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dlg.m_keys);
    EXPECT_EQ(1, dlg.m_keysChoice);
    // With flags of 0 or 1 the sum is zero only if each is zero. A reference of 0 stands for
    // kLayoutFromCursor.
    EXPECT_EQ(0, dlg.m_times + dlg.m_clefs + dlg.m_clefRemoval + dlg.m_layout + dlg.m_layoutReference);
}

TEST_F(UnifyScoreDlgTest, OptionsEnableTheirChoicesAndAreReadBack)
{
    // Each row: the controls clicked in order, then the values read and what is enabled.
    const struct {
        // Clicks toggle from the opening state, so one click on kKeys turns it off while
        // keysChoice keeps its 1, and two clicks on kLayout leave it off.
        std::vector<int> clicks;
        int keys, keysChoice, times, clefs, clefRemoval, layout, reference;
        bool choiceEnabled, removalEnabled, referenceEnabled;
    } cases[] = {
        {{Dlg::kKeys}, 0, 1, 0, 0, 0, 0, 0, false, false, false},
        {{Dlg::kKeysPerBar, Dlg::kTimes}, 1, 0, 1, 0, 0, 0, 0, true, false, false},
        {{Dlg::kClefs, Dlg::kClefRemoval}, 1, 1, 0, 1, 1, 0, 0, true, true, false},
        {{Dlg::kLayout, Dlg::kLayoutFromFirst}, 1, 1, 0, 0, 0, 1, 1, true, false, true},
        {{Dlg::kLayout, Dlg::kLayout}, 1, 1, 0, 0, 0, 0, 0, true, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // A new dialog for each row keeps the clicks of one row out of the next.
        Dlg dlg(&frame);
        Run(dlg, [&] {
            for (int id : c.clicks)
                Click(dlg, id);
            EXPECT_EQ(c.choiceEnabled, Enabled(dlg, Dlg::kKeysPerBar)) << i;
            EXPECT_EQ(c.choiceEnabled, Enabled(dlg, Dlg::kKeysPerStaff)) << i;
            EXPECT_EQ(c.removalEnabled, Enabled(dlg, Dlg::kClefRemoval)) << i;
            EXPECT_EQ(c.referenceEnabled, Enabled(dlg, Dlg::kLayoutFromFirst)) << i;
            Command(dlg, IDOK);
        });
        EXPECT_EQ(c.keys, dlg.m_keys) << i;
        EXPECT_EQ(c.keysChoice, dlg.m_keysChoice) << i;
        EXPECT_EQ(c.times, dlg.m_times) << i;
        EXPECT_EQ(c.clefs, dlg.m_clefs) << i;
        EXPECT_EQ(c.clefRemoval, dlg.m_clefRemoval) << i;
        EXPECT_EQ(c.layout, dlg.m_layout) << i;
        EXPECT_EQ(c.reference, dlg.m_layoutReference) << i;
    }
}

TEST_F(UnifyScoreDlgTest, TheRememberedCheckIsStoredInvertedEvenAfterCancel)
{
    const struct {
        bool property;   // 530 before
        bool click;      // 1182 clicked
        int result;
        bool stored;     // 530 after
    } cases[] = {
        {false, true, IDCANCEL, true},
        {false, false, IDCANCEL, false},
        {true, false, IDOK, true},
        {true, true, IDOK, false},
    };
    for (const auto& c : cases) {
        props.SetBool(Dlg::kRememberProperty, c.property);
        Dlg dlg(&frame);
        // The constructor has already read and inverted the property, before any window exists.
        EXPECT_EQ(c.property ? 0 : 1, dlg.m_remember);
        EXPECT_EQ(c.result, Run(dlg, [&] {
            if (c.click)
                Click(dlg, Dlg::kRemember);
            Command(dlg, c.result);
        }));
        // In the first row false opens ticked, the click unticks it, and true is stored although
        // the dialog was cancelled.
        dlg.StoreRemembered();
        EXPECT_EQ(c.stored, props.GetBool(Dlg::kRememberProperty)) << c.property << c.click;
    }
    // Without application properties the box starts ticked.
    SetApplicationProperties(nullptr);
    EXPECT_EQ(1, Dlg().m_remember);
}

}  // namespace
