// A save that cannot store a MIDI element whole fails, names the element and keeps the old file.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "midi/model/chunks/MidiChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "platform/ui/CommonDialogs.h"

#include <fstream>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;

class AppSave : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
};

TEST_F(AppSave, AnElementTooLargeForItsRecordFailsTheSaveByName)
{
    for (const size_t size : {CMidiChunk::kMaxDataBytes, CMidiChunk::kMaxDataBytes + 1}) {
        SCOPED_TRACE(size);
        auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
        ASSERT_NE(doc, nullptr);
        CScore* score = doc->GetScore();
        ASSERT_TRUE(score->InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
        CMeasure* measure = score->GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
        ASSERT_NE(InsertMetaChunk(nullptr, measure, 4321, 1, 0, std::vector<BYTE>(size, 0x41)), nullptr);
        doc->SetModifiedFlag(TRUE);
        const std::string target = Path("data/big.qsn");
        const uintmax_t before = fs::exists(target) ? fs::file_size(target) : 0;
        CMessageBoxService::Instance().ClearShown();
        const BOOL saved = doc->DoSave(target.c_str());
        if (size == CMidiChunk::kMaxDataBytes) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(fs::exists(target));
            EXPECT_TRUE(ShownTexts().empty());
        } else {
            EXPECT_FALSE(saved);
            const std::vector<CString> shown = ShownTexts();
            ASSERT_FALSE(shown.empty());
            EXPECT_NE(shown[0].Find("'meta' (id 4321)"), -1) << shown[0].GetString();
            // The file saved before stays as it was.
            EXPECT_GT(before, 65506u);
            EXPECT_EQ(fs::file_size(target), before);
        }
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
}

// File > Save As to a place the system refuses: the box names the file and gives the system's
// reason; the document stays modified under its old name.
TEST_F(AppSave, SaveAsThatTheSystemRefusesSaysWhy)
{
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    // A regular file where the target's folder should be.
    std::ofstream(Path("data/not_a_folder")) << "x";
    const std::string target = Path("data/not_a_folder/score.qsn");
    CCommonDialogService::Instance().PushFileAnswer(CString(target.c_str()));
    CMessageBoxService::Instance().ClearShown();
    constexpr UINT kFileSaveAs = 57604;
    App().m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(kFileSaveAs, 0), 0);
    AfxPumpPending();
    const std::vector<CString> shown = ShownTexts();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(shown[0].Find(target.c_str()), -1) << shown[0].GetString();
    EXPECT_NE(shown[0].Find("Not a directory"), -1) << shown[0].GetString();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), CString(m_score.c_str()));
    doc->SetModifiedFlag(FALSE);
}

}  // namespace
