// The MIDI windows in the program on the headless display, as a user works with them: File > Save and
// Save As picked with the keyboard in a MIDI window keep the document, and the windows repaint what
// they uncover.
#include "DocumentTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DocView.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace {

using apptest::ShownTexts;

class AppMidiWindows : public apptest::HeadlessAppFixture {
protected:
    void TearDown() override
    {
        HeadlessAppFixture::TearDown();
        CCommonDialogService::Instance().Clear();
    }

    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }

    CKantorel4Doc* OnlyDocument()
    {
        for (const auto& t : AfxGetDocManager()->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                if (auto* k = dynamic_cast<CKantorel4Doc*>(d))
                    return k;
        return nullptr;
    }

    // The screen as the display shows it once the program has painted what it had to.
    std::vector<BYTE> Screen()
    {
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        return screen.CopyBits();
    }
    // The same after every window painted itself again whole: what the screen should show.
    std::vector<BYTE> Repainted()
    {
        std::function<void(CWnd*)> all = [&](CWnd* w) {
            w->Invalidate();
            for (CWnd* c = w->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
                all(c);
        };
        all(App().m_pMainWnd);
        return Screen();
    }
    static size_t Differing(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
    {
        if (a.size() != b.size())
            return std::max(a.size(), b.size()) / 4;
        size_t n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    }

    std::string WriteSong()
    {
        const std::string song = Path("data/song.mid");
        const std::vector<unsigned char> bytes = doctest_support::SmallMidiFile();
        std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return song;
    }

    static std::string TitleOf(CView* view)
    {
        CString text;
        view->GetParentFrame()->GetWindowText(text);
        return text.GetString();
    }
};

// A score's event list and karaoke view: File > Save writes the score and clears the modified flag;
// File > Save As writes the chosen file, and the MIDI window's title follows the new name.
TEST_F(AppMidiWindows, SaveAndSaveAsFromAMidiWindowKeepTheScore)
{
    struct Case {
        const char* what;
        int kind;  // the MIDI view opened: 1 event list, 3 karaoke
    };
    for (const Case& c : {Case{"event list", 1}, Case{"karaoke", 3}}) {
        SCOPED_TRACE(c.what);
        const std::string source = Path(std::string("data/") + c.what + ".qsn");
        apptest::WriteScoreFile(source);
        ASSERT_TRUE(Start({CString(source.c_str())}));
        CKantorel4Doc* doc = OnlyDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->HasScore());
        ASSERT_NE(doc->OpenMidiView(c.kind, nullptr, nullptr), nullptr);
        AfxPumpPending();
        CView* midiView = nullptr;
        for (CView* v : doc->GetViews())
            if (dynamic_cast<CMidiView*>(v))
                midiView = v;
        ASSERT_NE(midiView, nullptr);

        fs::remove(source);
        doc->SetModifiedFlag(TRUE);
        MenuByKeys('F', 'S');
        EXPECT_TRUE(fs::exists(source)) << "File > Save wrote no score";
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(ShownTexts().empty());

        const std::string copy = Path(std::string("data/") + c.what + " copy.qsn");
        CCommonDialogService::Instance().PushFileAnswer(CString(copy.c_str()));
        doc->SetModifiedFlag(TRUE);
        MenuByKeys('F', 'A');
        EXPECT_TRUE(fs::exists(copy)) << "File > Save As wrote no score";
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), CString(copy.c_str()));
        EXPECT_EQ(TitleOf(midiView).rfind(std::string(c.what) + " copy.qsn", 0), 0u) << TitleOf(midiView);
        Finish();
    }
}

// A song read from a MIDI file has no score to write: File > Save in its overview says the file
// could not be saved and keeps the song modified, so that the exit still asks.
TEST_F(AppMidiWindows, SaveOfASongWithoutAScoreFailsAndKeepsItModified)
{
    const std::string song = WriteSong();
    const uintmax_t size = fs::file_size(song);
    ASSERT_TRUE(Start({CString(song.c_str())}));
    CKantorel4Doc* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->HasScore());
    doc->SetModifiedFlag(TRUE);
    CMessageBoxService::Instance().ClearShown();
    MenuByKeys('F', 'S');
    const std::vector<CString> shown = ShownTexts();
    ASSERT_EQ(shown.size(), 1u) << "File > Save said nothing";
    EXPECT_NE(shown[0].Find(song.c_str()), -1) << shown[0].GetString();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(fs::file_size(song), size);
    doc->SetModifiedFlag(FALSE);
}

// Two scores and a song open, the last score over the others: closed with File > Close, nothing
// of it stays on the screen; the windows it covered show what they show when painted whole.
TEST_F(AppMidiWindows, ClosingAWindowRepaintsWhatItCovered)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    ASSERT_NE(App().OpenDocumentFile(WriteSong().c_str()), nullptr);
    const std::string second = Path("data/b.qsn");
    apptest::WriteScoreFile(second);
    ASSERT_NE(App().OpenDocumentFile(second.c_str()), nullptr);
    const std::vector<BYTE> before = Screen();
    MenuByKeys('F', 'C');
    const std::vector<BYTE> after = Screen();
    ASSERT_NE(Differing(before, after), 0u) << "File > Close changed nothing on the screen";
    EXPECT_EQ(Differing(after, Repainted()), 0u) << "pixels of the closed score stayed on the screen";
}

}  // namespace
