// Recovery copies of unsaved work and the offer to retrieve the copies a crashed run left behind.
#include "AppTestSupport.h"

#include "app/program/AutosaveFile.h"
#include "app/program/Kantorel4Doc.h"
#include "app/settings/PropertyIds.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

#include <sys/xattr.h>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;

class AppRecovery : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_folder = m_dir / "tmp" / "Autosave";
        fs::create_directories(m_folder);
    }

    CKantorel4Doc* NewDocument()
    {
        App().OnFileNew();
        return Newest();
    }
    // The document made last (the documents of the score template, in order).
    CKantorel4Doc* Newest() const
    {
        const std::vector<CDocument*> docs = m_app->m_pScoreTemplate->GetDocuments();
        return docs.empty() ? nullptr : dynamic_cast<CKantorel4Doc*>(docs.back());
    }
    // One recorded action: the default tempo becomes bpm.
    static void ChangeTempo(CKantorel4Doc& doc, int bpm)
    {
        COperationTransaction* transaction = doc.GetTransaction();
        transaction->Begin(IDS_CHANGE_SCORE_VOICES);
        doc.GetScore()->ChangeDefaultTempo(*transaction, 4, 0, bpm);
        transaction->End();
    }
    static int TempoOfFile(const std::string& path)
    {
        CScoreModelDocumentData holder;
        CScore score;
        score.SetDocument(&holder);
        CQsnReadStream reader(CString(path.c_str()), &holder);
        if (!reader.ReadFile() || !score.Load(&holder, reader)) return -1;
        int unit = 0, dots = 0, bpm = 0;
        score.GetDefaultTempo(unit, dots, bpm);
        return bpm;
    }
    void Plant(const std::string& name, bool score = true)
    {
        if (score)
            apptest::WriteScoreFile((m_folder / name).string());
        else
            std::ofstream(m_folder / name) << "not a score";
    }
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int Questions() const
    {
        const CString question = FormatStringId(IDS_RECOVERY_QUESTION, "Kantorel Player");
        const std::vector<CString> shown = ShownTexts();
        return static_cast<int>(std::count(shown.begin(), shown.end(), question));
    }

    fs::path m_folder;
};

TEST(RecoveryNames, OnlyFourDigitRecoverNamesCount)
{
    EXPECT_EQ(RecoveryFileName(7), CString("recover0007.qsn"));
    EXPECT_EQ(RecoveryFileName(9999), CString("recover9999.qsn"));
    const struct {
        const char* name;
        bool counts;
    } cases[] = {
        {"recover0000.qsn", true}, {"recover9999.qsn", true},  {"recover123.qsn", false}, {"recover12345.qsn", false},
        {"recover12a4.qsn", false}, {"Recover0001.qsn", false}, {"recover0001.QSN", false}, {"recover0001.qsn.bak", false},
        {"notes.txt", false},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRecoveryFileName(c.name), c.counts) << c.name;
}

TEST_F(AppRecovery, TheFolderIsAutosaveUnderTempElseUnderTheUserData)
{
    EXPECT_EQ(GetAutosaveFolder(), CString((m_dir / "tmp" / "Autosave").c_str()) + "/");
    const std::string temp = Env("TEMP");
    const std::string home = Env("HOME");
    unsetenv("TEMP");
    setenv("HOME", (m_dir / "home").c_str(), 1);
    EXPECT_EQ(GetAutosaveFolder(), CString((m_dir / "home" / "Kantorel" / "Autosave").c_str()) + "/");
    EXPECT_TRUE(fs::is_directory(m_dir / "home" / "Kantorel" / "Autosave"));
    setenv("HOME", home.c_str(), 1);
    setenv("TEMP", temp.c_str(), 1);
}

TEST_F(AppRecovery, NumbersWrapAndSkipFilesThatExist)
{
    ASSERT_TRUE(Start());
    App().SetHiddenInt(PROP_RECOVERY_COUNTER, 9998);
    Plant("recover0001.qsn");
    const std::vector<std::string> expected = {"recover9999.qsn", "recover0000.qsn", "recover0002.qsn"};
    std::vector<CKantorel4Doc*> docs;
    for (const std::string& name : expected) {
        CKantorel4Doc* doc = NewDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetAutosaveFile().GetFileName(), CString(name.c_str()));
        docs.push_back(doc);
    }
    EXPECT_EQ(App().GetHiddenInt(PROP_RECOVERY_COUNTER), 2);
    // Closing documents that never wrote a copy leaves the leftover alone.
    for (CKantorel4Doc* doc : docs) doc->OnCloseDocument();
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"recover0001.qsn"});
}

TEST_F(AppRecovery, EveryIntervalthActionWritesACopyThatLoads)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(App().GetHiddenInt(PROP_AUTOSAVE_RULE), 1);
    EXPECT_EQ(App().GetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT), 10);
    App().SetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT, 3);
    CKantorel4Doc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasScore());
    const std::string copy = doc->GetAutosaveFile().GetPath().GetString();
    ChangeTempo(*doc, 61);
    ChangeTempo(*doc, 62);
    EXPECT_FALSE(fs::exists(copy));
    ChangeTempo(*doc, 63);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(TempoOfFile(copy), 63);
    // Undo and redo count too, and the copy holds the state after them.
    EXPECT_TRUE(doc->GetHistory().Undo());
    EXPECT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(TempoOfFile(copy), 63);
    EXPECT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(TempoOfFile(copy), 62);
    // The copy writes no path, title or modified flag of the document.
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    // A normal close removes the document's own copy.
    doc->OnCloseDocument();
    EXPECT_FALSE(fs::exists(copy));
}

// A recovery copy that cannot be written says so once, with the file and the system's reason; the
// next failures stay quiet until a copy was written again.
TEST_F(AppRecovery, AFailedCopySaysWhyOnce)
{
    ASSERT_TRUE(Start());
    App().SetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT, 1);
    CKantorel4Doc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    const std::string copy = doc->GetAutosaveFile().GetPath().GetString();
    // A folder under the copy's name: the rename over it fails.
    fs::create_directories(copy);
    CMessageBoxService::Instance().ClearShown();
    ChangeTempo(*doc, 61);
    ChangeTempo(*doc, 62);
    std::vector<CString> shown = ShownTexts();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(shown[0].Find(copy.c_str()), -1) << shown[0].GetString();
    EXPECT_NE(shown[0].Find("Is a directory"), -1) << shown[0].GetString();
    fs::remove(copy);
    ChangeTempo(*doc, 63);
    EXPECT_EQ(TempoOfFile(copy), 63);
    EXPECT_EQ(1u, ShownTexts().size());
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
}

// A save killed after it had written the whole file but before the file took the score's name leaves
// the finished copy hidden beside the score: the next start offers it with the recovery copies, and
// the hidden file goes only once the copy is safe in the autosave folder.
TEST_F(AppRecovery, AFinishedSaveLeftHiddenIsOfferedAtTheNextStart)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(App().OpenDocumentFile(m_score.c_str()), nullptr);  // the score's folder is remembered
    Finish();
    const std::string hidden = Path("data/.kantorel-save-Q7w2Zk");
    apptest::WriteScoreFile(hidden);
    ASSERT_EQ(0, ::setxattr(hidden.c_str(), "user.kantorel.target", "a.qsn", 5, 0));
    // The next save into the folder keeps it.
    apptest::WriteScoreFile(Path("data/other.qsn"));
    ASSERT_TRUE(fs::exists(hidden));

    CMessageBoxService::Instance().ClearShown();
    CMessageBoxService::Instance().PushAnswer(IDYES);
    ASSERT_TRUE(Start());
    AfxPumpPending();
    EXPECT_EQ(Questions(), 1);
    ASSERT_EQ(App().CountDocuments(1), 1);
    CKantorel4Doc* doc = Newest();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(fs::exists(hidden));
    doc->SetModifiedFlag(FALSE);
}

TEST_F(AppRecovery, ModeAndIntervalSwitchTheCopyOff)
{
    const struct {
        int mode, interval;
        bool writes;
    } cases[] = {{1, 1, true}, {2, 1, true}, {0, 1, false}, {3, 1, false}, {1, 0, false}, {1, -1, false}};
    ASSERT_TRUE(Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.interval);
        App().SetHiddenInt(PROP_AUTOSAVE_RULE, c.mode);
        App().SetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT, c.interval);
        CKantorel4Doc* doc = NewDocument();
        ASSERT_NE(doc, nullptr);
        ChangeTempo(*doc, 70);
        EXPECT_EQ(fs::exists(doc->GetAutosaveFile().GetPath().GetString()), c.writes);
        doc->OnCloseDocument();
    }
}

TEST_F(AppRecovery, ADocumentDeletesOnlyTheCopyItWrote)
{
    ASSERT_TRUE(Start());
    CKantorel4Doc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // Another process wrote a file of this name: it is not this document's to delete.
    const std::string path = doc->GetAutosaveFile().GetPath().GetString();
    Plant(doc->GetAutosaveFile().GetFileName().GetString());
    doc->OnCloseDocument();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(AppRecovery, OnlyRegularRecoverFilesAreOffered)
{
    Plant("notes.txt");
    Plant("recover12.qsn");
    fs::create_directories(m_folder / "recover0004.qsn");
    fs::create_symlink(m_dir / "data" / "a.qsn", m_folder / "recover0005.qsn");
    EXPECT_FALSE(HasRecoveryFiles());
    ASSERT_TRUE(Start());
    EXPECT_EQ(Questions(), 0);
    Plant("recover0003.qsn");
    EXPECT_TRUE(HasRecoveryFiles());
    CMessageBoxService::Instance().PushAnswer(IDNO);
    OfferRecovery(App());
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {"notes.txt", "recover0004.qsn", "recover0005.qsn", "recover12.qsn"}));
}

TEST_F(AppRecovery, StartOffersLeftoversAndYesRetrievesEveryOneAfterOneQuestion)
{
    Plant("recover0010.qsn");
    Plant("recover0011.qsn");
    Plant("notes.txt");
    CMessageBoxService::Instance().PushAnswer(IDYES);
    ASSERT_TRUE(Start());  // the offer is posted and runs from the loop
    EXPECT_EQ(Questions(), 1);
    const std::vector<CDocument*> docs = m_app->m_pScoreTemplate->GetDocuments();
    ASSERT_FALSE(docs.empty());
    auto* first = dynamic_cast<CKantorel4Doc*>(docs.front());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetPathName().IsEmpty());
    EXPECT_TRUE(first->IsModified());
    EXPECT_EQ(App().m_dwFlags & APPFLAG_FROM_RECOVERY, 0u);
    const CRecentFileList& recent = AfxGetDocManager()->RecentFiles();
    for (int i = 0; i < recent.GetSize(); ++i) EXPECT_EQ(recent[i].Find("recover0010"), -1) << recent[i];
    const std::string own = first->GetAutosaveFile().GetFileName().GetString();
    // On a busy machine the start-up can take longer than the score view's start-up timer (a
    // second), which then has continued the offer already.
    if (App().CountDocuments(1) == 1) {
        EXPECT_TRUE(first->m_bFromRecovery);
        // The retrieved file is gone only after the document wrote its own copy.
        std::vector<std::string> left = {"notes.txt", "recover0011.qsn", own};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(FolderNames(), left);
        // The continuation of the score view's start-up: the next file, without a question.
        first->m_bFromRecovery = false;
        PostRecoveryOffer();
        AfxPumpPending();
    }
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(App().CountDocuments(1), 2);
    CKantorel4Doc* second = Newest();
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->IsModified());
    const std::string own2 = second->GetAutosaveFile().GetFileName().GetString();
    std::vector<std::string> expected = {"notes.txt", own, own2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(), expected);
    // The documents' own copies are never offered to this run.
    EXPECT_FALSE(HasRecoveryFiles());
    Finish();
    EXPECT_EQ(FolderNames(), std::vector<std::string> {"notes.txt"});
}

TEST_F(AppRecovery, NoDeletesTheOfferedFileAndKeepsTheOther)
{
    Plant("recover0010.qsn");
    Plant("recover0011.qsn");
    CMessageBoxService::Instance().PushAnswer(IDNO);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(App().CountDocuments(0x1F), 0);
    EXPECT_EQ(FolderNames(), std::vector<std::string> {"recover0011.qsn"});
    // Offered again, the answer is kept: no question, one more file deleted.
    OfferRecovery(App());
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(AppRecovery, AnUnreadableFileIsDeletedAndTheNextOffered)
{
    Plant("recover0010.qsn", false);
    Plant("recover0011.qsn");
    CMessageBoxService::Instance().PushAnswer(IDYES);
    ASSERT_TRUE(Start());
    AfxPumpPending();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(App().CountDocuments(1), 1);
    CKantorel4Doc* doc = Newest();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(FolderNames(), std::vector<std::string> {doc->GetAutosaveFile().GetFileName().GetString()});
}

}  // namespace
