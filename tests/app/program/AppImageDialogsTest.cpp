// The score view's page-image commands in the program: Associate Image Files links a page of a
// TIFF to the score's first page, marks the document modified and splits the frame; the saved file
// holds the link and opens with the page loaded; Image Information describes the linked page.
#include "AppTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "platform/ui/DocView.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/render/layout/WholeScore.h"
#include "ui/imagedlg/AssociateDlg.h"
#include "ui/imagedlg/ImageInfoDlg.h"
#include "view/EMFSplitter.h"
#include "view/ScoreView.h"

#include <fstream>

namespace {

using apptest::AppFixture;

constexpr UINT kAssociateImageFiles = 32814;
constexpr UINT kImageInformation = 32815;

class AppImageDialogs : public AppFixture {
protected:
    CKantorel4View* Open(const std::string& path)
    {
        if (!Start({CString(path.c_str())})) return nullptr;
        CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
        auto* view = dynamic_cast<CKantorel4View*>(doc->GetViews().front());
        if (!view) return nullptr;
        auto* frame = dynamic_cast<CEMFFrame*>(view->GetParentFrame());
        if (!frame) return nullptr;
        splitter = &frame->GetSplitter();
        AfxPumpPending();
        return view;
    }
    CKantorel4Doc* Document(CKantorel4View* view) { return dynamic_cast<CKantorel4Doc*>(view->GetDocument()); }

    // Sends the command to the view, the script answering the dialog of type D once it is up;
    // answers whether that dialog came up.
    template <class D>
    bool Run(CWnd* target, UINT command, const std::function<void(D&)>& script)
    {
        bool shown = false;
        dialogtest::CScriptWnd answer;
        answer.CreateEx(0, nullptr, "Answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        answer.RunWhenUp([&] {
            auto* dlg = dynamic_cast<D*>(CWnd::GetActiveWindow());
            if (!dlg) return;
            shown = true;
            script(*dlg);
        });
        target->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        AfxPumpPending();
        answer.DestroyWindow();
        return shown;
    }

    CEMFSplitter* splitter = nullptr;
};

TEST_F(AppImageDialogs, AssociateStoresSplitsSavesAndReloadsThenImageInformationDescribesThePage)
{
    const std::string scan = Path("data/Sonatina.tif");
    fs::copy_file(std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif", scan);
    const std::vector<BYTE> bytes = whole_score::MakeFile(40);
    ASSERT_FALSE(bytes.empty());
    std::ofstream(m_score, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    CKantorel4View* view = Open(m_score);
    ASSERT_NE(view, nullptr);
    CKantorel4Doc* doc = Document(view);
    ASSERT_FALSE(doc->IsModified());
    ASSERT_EQ(1, splitter->GetPaneCount());
    const int pages = doc->GetScore()->GetPart(0)->GetPageCount();
    ASSERT_GE(pages, 2);

    // Without a linked page the image information is disabled and nothing comes up.
    EXPECT_FALSE(Run<CImageInfoDlg>(view, kImageInformation, [](CImageInfoDlg& dlg) { dlg.EndDialog(IDOK); }));

    // Cancel changes nothing.
    EXPECT_TRUE(Run<CAssociateDlg>(view, kAssociateImageFiles, [&](CAssociateDlg& dlg) {
        // One empty record per page.
        EXPECT_EQ(static_cast<size_t>(pages), dlg.m_records.size());
        for (size_t i = 0; i < dlg.m_records.size(); ++i) {
            EXPECT_EQ(0, dlg.m_records[i].page) << i;
            EXPECT_EQ(0, dlg.m_records[i].pageCount) << i;
            EXPECT_EQ(static_cast<int>(i), dlg.m_records[i].slot) << i;
        }
        dlg.AddFiles({scan});
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    }));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->GetScore()->HasPageImages());

    // Page 2 of the TIFF to the first page, then OK.
    EXPECT_TRUE(Run<CAssociateDlg>(view, kAssociateImageFiles, [&](CAssociateDlg& dlg) {
        auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(CAssociateDlg::kScorePages));
        EXPECT_EQ("page 1", list->GetItemText(0, 0).str());
        dlg.AddFiles({scan});
        auto* images = static_cast<CListBox*>(dlg.GetDlgItem(CAssociateDlg::kImagePages));
        images->SetCurSel(1);
        dlg.SendMessage(WM_COMMAND, CAssociateDlg::kAssociate, 0);
        EXPECT_EQ("Sonatina.tif, p. 2", list->GetItemText(0, 1).str());
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    }));
    EXPECT_TRUE(doc->IsModified());
    CPart* part = doc->GetScore()->GetPart(0);
    std::string path;
    int page = -1;
    ASSERT_TRUE(part->GetPageImageSource(0, path, page));
    EXPECT_EQ(scan, path);
    EXPECT_EQ(1, page);
    EXPECT_TRUE(part->AreAllPageImagesLoaded());
    AfxPumpPending();
    EXPECT_EQ(2, splitter->GetPaneCount());

    // The image information of the linked page (the view stays the score pane of the split).
    auto check = [&](CImageInfoDlg& dlg) {
        EXPECT_EQ(2, dlg.m_nPage);
        EXPECT_STREQ("Sonatina", dlg.m_strName);
        CString bits;
        dlg.GetDlgItem(CImageInfoDlg::kBits)->GetWindowText(bits);
        EXPECT_STREQ("1", bits);
        dlg.EndDialog(IDOK);
    };
    EXPECT_FALSE(view->IsScanPane());
    EXPECT_TRUE(Run<CImageInfoDlg>(view, kImageInformation, check));

    // Saved and opened again: the link is in the file and the page loads.
    const std::string saved = Path("data/linked.qsn");
    ASSERT_TRUE(doc->OnSaveDocument(saved.c_str()));
    Finish();
    view = Open(saved);
    ASSERT_NE(view, nullptr);
    part = Document(view)->GetScore()->GetPart(0);
    ASSERT_TRUE(part->GetPageImageSource(0, path, page));
    EXPECT_EQ(scan, path);
    EXPECT_EQ(1, page);
    EXPECT_TRUE(part->AreAllPageImagesLoaded());
    std::vector<CPageImageInfo> infos;
    part->ListPageImages(infos);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(3, infos[0].pageCount);

    // Clear All and OK unlink the page.
    EXPECT_TRUE(Run<CAssociateDlg>(view, kAssociateImageFiles, [&](CAssociateDlg& dlg) {
        EXPECT_EQ("Sonatina.tif, p. 2", static_cast<CListCtrl*>(dlg.GetDlgItem(CAssociateDlg::kScorePages))->GetItemText(0, 1).str());
        dlg.SendMessage(WM_COMMAND, CAssociateDlg::kClearAll, 0);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    }));
    EXPECT_FALSE(Document(view)->GetScore()->HasPageImages());
    EXPECT_TRUE(Document(view)->IsModified());
}

}  // namespace
