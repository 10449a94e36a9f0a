/*
 * Checks that the score structure records copy by value, and that RunScoreStructureCommand runs
 * its dialog and engine in the right order. The command gets both from the tools set with
 * SetScoreStructureTools, asks the dialog, lets it build the list and hands that list to the
 * engine. The fakes share one Recorder and log their destruction as well as their calls, so a test
 * can compare the whole sequence, lifetimes included, with a list of strings.
 */
#include "app/shell/ScoreStructureCommand.h"

#include "platform/core/MessageBox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds one document with one score part, one part and one voice. The innermost record is filled
// first, so each is complete when it is added to its parent.
CScrStrucDoc SampleDocument()
{
    CScrStrucDoc doc;
    doc.m_nIndex = 0;
    doc.m_strName = "Quartet";
    CScrStrucScorePart scorePart;
    scorePart.m_strName = "Strings";
    scorePart.m_list1 = {1, 1};
    CScrStrucPart part;
    part.m_strName = "Violin";
    part.m_list3 = {0, -1};
    CScrStrucVoice voice;
    voice.m_nValue1 = 2;
    part.m_voices.AddTail(voice);
    scorePart.m_parts.AddTail(part);
    doc.m_scoreParts.AddTail(scorePart);
    return doc;
}

// The value -1 keeps an untouched record apart from one with index 0, which SampleDocument uses.
TEST(ShellScoreStructure, RecordsStartEmptyWithMinusOne)
{
    const CScrStrucVoice voice;
    EXPECT_EQ(-1, voice.m_nValue1);
    EXPECT_EQ(-1, voice.m_nValue4);
    EXPECT_EQ(nullptr, voice.m_pSource);
    EXPECT_EQ(-1, voice.m_nValue5);
    const CScrStrucPart part;
    EXPECT_EQ(-1, part.m_nIndex);
    EXPECT_EQ(-1, part.m_nValue);
    EXPECT_TRUE(part.m_voices.IsEmpty() && part.m_list1.empty() && part.m_strName.IsEmpty());
    const CScrStrucDoc doc;
    EXPECT_EQ(-1, doc.m_nIndex);
    EXPECT_EQ(nullptr, doc.m_pSourceDocument);
    EXPECT_TRUE(doc.m_scoreParts.IsEmpty());
}

TEST(ShellScoreStructure, CopiesAreDeepAndAssignmentReplaces)
{
    CMyList<CScrStrucDoc> source;
    source.AddTail(SampleDocument());
    CMyList<CScrStrucDoc> copy(source);
    ASSERT_EQ(1u, copy.GetCount());
    // The copy is changed in a voice, in a part's name and in a vector. If any level were shared,
    // the source would show 3, "Viola" or a third element.
    copy.GetHead().m_scoreParts.GetHead().m_parts.GetHead().m_voices.GetHead().m_nValue1 = 3;
    copy.GetHead().m_scoreParts.GetHead().m_parts.GetHead().m_strName = "Viola";
    copy.GetHead().m_scoreParts.GetHead().m_list1.push_back(7);
    const CScrStrucPart& original = source.GetHead().m_scoreParts.GetHead().m_parts.GetHead();
    EXPECT_EQ(2, original.m_voices.GetHead().m_nValue1);
    EXPECT_EQ(CString("Violin"), original.m_strName);
    EXPECT_EQ(2u, source.GetHead().m_scoreParts.GetHead().m_list1.size());

    CMyList<CScrStrucDoc> target;
    // Two elements are put in first: an assignment that appended instead of replacing would give
    // 3, not 1.
    target.AddTail(CScrStrucDoc());
    target.AddTail(CScrStrucDoc());
    target = source;
    ASSERT_EQ(1u, target.GetCount());
    EXPECT_EQ(CString("Quartet"), target.GetHead().m_strName);
    const auto& same = target;
    // An assignment that emptied the target before copying would lose the element here.
    target = same;  // self-assignment keeps the list
    EXPECT_EQ(1u, target.GetCount());
}

// Tools that record the command's steps.
struct Recorder {
    std::vector<std::string> steps;
    INT_PTR answer = IDOK;
    bool throwOnApply = false;
    // Points to the running flag of the test, so that the fake engine can log its state during
    // Apply. It must be set before Apply, which reads through it.
    const bool* flag = nullptr;
};

class CFakeDialog : public IScoreStructureDialog {
public:
    explicit CFakeDialog(Recorder& r) : m_r(r) {}
    ~CFakeDialog() override { m_r.steps.push_back("dialog gone"); }
    INT_PTR DoModal(std::map<int, CDocument*>& documents) override
    {
        m_r.steps.push_back("dialog");
        // Adds an entry so that BuildStructureList sees one document; "build 1 0" shows that the
        // command passes on the same map.
        documents[1] = nullptr;
        return m_r.answer;
    }
    void BuildStructureList(const std::map<int, CDocument*>& documents, CMyList<CScrStrucDoc>& list) override
    {
        // The list is counted before the sample is added: it arrives with 0 entries, and Apply
        // then sees 1.
        m_r.steps.push_back("build " + std::to_string(documents.size()) + " " + std::to_string(list.GetCount()));
        list.AddTail(SampleDocument());
    }

private:
    Recorder& m_r;
};

class CFakeEngine : public IScoreStructureEngine {
public:
    explicit CFakeEngine(Recorder& r) : m_r(r) {}
    ~CFakeEngine() override { m_r.steps.push_back("engine gone"); }
    int Apply(CMyList<CScrStrucDoc>& list) override
    {
        // The flag is read while the call is in progress; afterwards the command has already
        // cleared it.
        m_r.steps.push_back(std::string("apply ") + std::to_string(list.GetCount()) + (*m_r.flag ? " running" : " idle"));
        if (m_r.throwOnApply)
            throw std::runtime_error("apply failed");
        return 1;
    }

private:
    Recorder& m_r;
};

class CFakeTools : public IScoreStructureTools {
public:
    explicit CFakeTools(Recorder& r) : m_r(r) {}
    std::unique_ptr<IScoreStructureDialog> CreateDialog() override { return std::make_unique<CFakeDialog>(m_r); }
    std::unique_ptr<IScoreStructureEngine> CreateEngine() override { return std::make_unique<CFakeEngine>(m_r); }

private:
    Recorder& m_r;
};

class ShellScoreStructureCommandTest : public ::testing::Test {
protected:
    void SetUp() override { recorder.flag = &running; }
    // The tools are registered by pointer and die with the fixture, so the registration is taken
    // back after each test.
    void TearDown() override { SetScoreStructureTools(nullptr); }
    Recorder recorder;
    bool running = false;
    // Declared after recorder because it is initialised with a reference to it.
    CFakeTools tools{recorder};
};

TEST_F(ShellScoreStructureCommandTest, AbsentToolsDisableTheCommand)
{
    EXPECT_FALSE(CanRunScoreStructure());
    EXPECT_FALSE(RunScoreStructureCommand(running));
    SetScoreStructureTools(&tools);
    EXPECT_TRUE(CanRunScoreStructure());
}

TEST_F(ShellScoreStructureCommandTest, StepsInOrderByTheDialogsAnswer)
{
    SetScoreStructureTools(&tools);
    struct Case {
        INT_PTR answer;
        bool applied;
        std::vector<std::string> steps;
    };
    // On cancel neither the list nor the engine is made. On OK the engine is destroyed before the
    // dialog, and both go before the command returns.
    const Case cases[] = {
        {IDCANCEL, false, {"dialog", "dialog gone"}},
        {IDOK, true, {"dialog", "build 1 0", "apply 1 running", "engine gone", "dialog gone"}},
    };
    for (const Case& c : cases) {
        recorder.steps.clear();
        recorder.answer = c.answer;
        EXPECT_EQ(c.applied, RunScoreStructureCommand(running));
        EXPECT_EQ(c.steps, recorder.steps);
        EXPECT_FALSE(running);
    }
}

TEST_F(ShellScoreStructureCommandTest, AFailingApplyStillClearsTheRunningFlag)
{
    SetScoreStructureTools(&tools);
    recorder.throwOnApply = true;
    // The exception reaches the caller, yet the steps equal those of a successful run: unwinding
    // destroys the engine and the dialog and resets the flag.
    EXPECT_THROW(RunScoreStructureCommand(running), std::runtime_error);
    EXPECT_FALSE(running);
    const std::vector<std::string> expected{"dialog", "build 1 0", "apply 1 running", "engine gone", "dialog gone"};
    EXPECT_EQ(expected, recorder.steps);
}

}  // namespace
