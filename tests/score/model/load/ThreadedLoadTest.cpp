// A score file loads the same whether its work runs on the worker thread (under the progress
// display) or inline under the quiet-load flag; a broken file fails the same way on both, with its
// message shown by the calling thread after the work has ended.
#include "platform/core/MessageBox.h"
#include "tests/platform/core/BoxText.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/legacy/LegacyScoreReader.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<BYTE> FileBytes(const std::string& relative)
{
    std::ifstream in(std::string(KANTOREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BYTE> Saved(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return w.GetBytes();
}

// What the threaded runs showed: one display per run, on the loading thread, with the text it
// showed once the work had ended; and whether a message box came up while the work ran.
struct Shown {
    int runs = 0;
    bool onCaller = true;
    CString status;
    bool messageWhileWorking = false;
    std::thread::id caller;
};
Shown g_shown;

class CRecordingSink : public IProgressSink {
public:
    void RunModal(CProgressWorker& worker) override
    {
        ++g_shown.runs;
        g_shown.onCaller = g_shown.onCaller && std::this_thread::get_id() == g_shown.caller;
        CHeadlessProgressSink headless;
        headless.RunModal(worker);
        g_shown.status = worker.GetStatusText();
        g_shown.messageWhileWorking = g_shown.messageWhileWorking || !CMessageBoxService::Instance().Shown().empty();
    }
};

class ThreadedLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLegacyScoreReaderOnce();
        g_shown = Shown{};
        g_shown.caller = std::this_thread::get_id();
        SetProgressSinkFactory([]() -> std::unique_ptr<IProgressSink> { return std::make_unique<CRecordingSink>(); });
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override
    {
        SetProgressSinkFactory(nullptr);
        CMessageBoxService::Instance().ClearShown();
    }

    // Loads the bytes with the quiet-load flag as given; the file is named name.
    static bool Load(CScore& score, CScoreModelDocumentData& doc, std::vector<BYTE> bytes, bool quiet, const char* name)
    {
        CQuietLoadScope scope(quiet);
        CQsnReadStream reader(CString("/scores/") + name, &doc);
        reader.SetData(std::move(bytes));
        return score.Load(&doc, reader);
    }
};

TEST_F(ThreadedLoadTest, ThreadedAndQuietLoadsGiveTheSameScore)
{
    struct Case { const char* name; const char* file; };
    const Case cases[] = {
        {"current format, many parts", "res/Templates/Orchestra.qsn"},
        {"current format, drum part", "res/Templates/Drums.qsn"},
        {"old format", "fuzz/corpus/fuzz_legacy_score_load/seed_full_291.qsn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = FileBytes(c.file);
        ASSERT_GT(bytes.size(), 16u);
        g_shown = Shown{};
        g_shown.caller = std::this_thread::get_id();

        CScoreModelDocumentData quietDoc;
        CScore quiet;
        ASSERT_TRUE(Load(quiet, quietDoc, bytes, true, "q.qsn"));
        EXPECT_EQ(g_shown.runs, 0);  // inline: nothing shown

        CScoreModelDocumentData threadedDoc;
        CScore threaded;
        ASSERT_TRUE(Load(threaded, threadedDoc, bytes, false, "Orchestra.qsn"));
        EXPECT_EQ(g_shown.runs, 1);
        EXPECT_TRUE(g_shown.onCaller);
        EXPECT_EQ(g_shown.status, CString("Loading file\nOrchestra.qsn\nplease wait..."));

        ASSERT_GT(threaded.GetPartCount(), 0);
        EXPECT_EQ(threaded.GetPartCount(), quiet.GetPartCount());
        EXPECT_EQ(*threadedDoc.GetIdCounter(), *quietDoc.GetIdCounter());
        EXPECT_EQ(Saved(threaded), Saved(quiet));
        EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    }
}

TEST_F(ThreadedLoadTest, ABrokenFileFailsTheSameOnBothPaths)
{
    const std::vector<BYTE> good = FileBytes("res/Templates/Quartet.qsn");
    ASSERT_GT(good.size(), 64u);
    const size_t scoreEnd = 6 + ((size_t{good[10]} << 8) | good[11]);
    ASSERT_LT(scoreEnd + 10, good.size());

    struct Case { const char* name; std::vector<BYTE> bytes; const char* message; };
    std::vector<Case> cases;
    {
        auto b = good;  // the first record after the score record has length 0
        b[scoreEnd + 4] = 0;
        b[scoreEnd + 5] = 0;
        cases.push_back({"record length zero", b, "File corrupted"});
    }
    cases.push_back({"cut inside the score record", std::vector<BYTE>(good.begin(), good.begin() + 20), "File corrupted"});
    {
        auto b = good;  // a listed part without its record
        b[18] = b[19] = b[20] = b[21] = 0xEE;
        cases.push_back({"listed part missing", b, "File corrupted"});
    }
    {
        auto b = good;  // refused before any work starts
        b[4] = 0x02;
        b[5] = 0x4A;
        cases.push_back({"version too new", b, "Incorrect file version"});
    }
    for (const Case& c : cases) {
        for (bool quiet : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ", threaded"));
            CMessageBoxService::Instance().ClearShown();
            g_shown.messageWhileWorking = false;
            CScoreModelDocumentData doc;
            CScore score;
            EXPECT_FALSE(Load(score, doc, c.bytes, quiet, "bad.qsn"));
            EXPECT_EQ(score.GetPartCount(), 0);
            EXPECT_FALSE(g_shown.messageWhileWorking);
            ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
            EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString(c.message));
        }
    }
}

// A part class whose body throws while the worker thread reads it.
class CThrowingPart : public CPart {
public:
    using CPart::CPart;
    static std::unique_ptr<CScoreObject> Make(DWORD, DWORD id) { return std::make_unique<CThrowingPart>(id); }
    void Read(CQsnReadStream&) override { throw std::runtime_error("out of memory"); }
};

TEST_F(ThreadedLoadTest, WhatTheWorkThrowsIsAFailedLoad)
{
    const std::vector<BYTE> bytes = FileBytes("res/Templates/Quartet.qsn");
    const QsnCreator saved = FindQsnCreator(TAG_PART);
    RegisterQsnCreator(TAG_PART, &CThrowingPart::Make);
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet ? "quiet" : "threaded");
        CMessageBoxService::Instance().ClearShown();
        CScoreModelDocumentData doc;
        CScore score;
        EXPECT_FALSE(Load(score, doc, bytes, quiet, "q.qsn"));
        EXPECT_EQ(score.GetPartCount(), 0);
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted"));
    }
    RegisterQsnCreator(TAG_PART, saved);
}

} // namespace
