/*
 * Checks the file, folder, colour, font and print dialogs, first through the commdlg helpers that
 * read and write names, filters and buffers, then through the dialogs themselves on a headless
 * display. Until a test calls AfxInstallCommonDialogs, a dialog takes its answer from the queues
 * in CCommonDialogService and CCommonDialogAnswers and shows no window; after it, a window is
 * drawn and a script works its controls. RunWith posts that script to the frame before the modal
 * call, so the dialog's own message loop runs it, and the script has to close the dialog again.
 * The queues and the record of message boxes are shared singletons, which is why the fixture
 * clears them around the tests.
 */
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/CommonDialogsInternal.h"

#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Printing.h"
#include "platform/ui/SystemPaper.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Posted rather than sent: it waits in the queue until the modal loop of the dialog opened next
// delivers it to the frame.
constexpr UINT WM_RUN_SCRIPT = WM_USER + 51;

// ---- the readers of caller and user text ----

TEST(CommonDialogNames, FilterPairsAreReadWithinTheirBounds)
{
    struct Row {
        std::string bytes;  // as the caller's memory holds them
        // The bound handed to ParseFilter, independent of how many bytes the row holds. The first
        // row gives 65536 for 47 bytes, so there the empty description after the last pair has to
        // end the list.
        size_t max;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    using std::string;
    // The lengths are spelled out because a std::string built from a bare literal would stop at
    // the first NUL. In "A\0*.a\0B\0*.b" with bound 11, the pattern "*.b" reaches the bound
    // without its NUL, so the pair for B is dropped and the one for A stays. With bound 3 the
    // first pattern is already cut, and no pair is left.
    const Row rows[] = {
        {string("Score files (*.qsn)\0*.qsn\0All files (*.*)\0*.*\0\0", 47), 65536,
         {{"Score files (*.qsn)", "*.qsn"}, {"All files (*.*)", "*.*"}}},
        // A description without patterns, or a text running past the bound, ends the list.
        {string("Only\0", 5), 5, {}},
        {string("A\0*.a\0B\0*.b", 11), 11, {{"A", "*.a"}}},
        {string("\0A\0*.a\0\0", 8), 8, {}},
        {string("A\0*.a\0\0", 7), 3, {}},
    };
    for (const Row& row : rows) {
        auto pairs = commdlg::ParseFilter(row.bytes.data(), row.max);
        // An ASSERT, because the loop below indexes both lists with the same i and would run past
        // the shorter one if their sizes differed.
        ASSERT_EQ(row.pairs.size(), pairs.size()) << row.bytes;
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(row.pairs[i].first, pairs[i].first.str());
            EXPECT_EQ(row.pairs[i].second, pairs[i].second.str());
        }
    }
    // A null filter is accepted and means no pairs.
    EXPECT_TRUE(commdlg::ParseFilter(nullptr).empty());
}

TEST(CommonDialogNames, TypedNamesResolveWithoutExpansion)
{
    struct Row {
        const char* folder;
        const char* typed;
        const char* path;
    };
    // A relative name is joined to the folder and an absolute one replaces it. Backslashes
    // separate like slashes: "..\x\.\c.qsn" climbs from /home/u/scores to /home/u, enters x and
    // drops the single dot, giving /home/u/x/c.qsn. Climbing above the root stays at the root, so
    // "../../e" from "/" gives /e.
    const Row rows[] = {
        {"/home/u/scores", "a.qsn", "/home/u/scores/a.qsn"},
        {"/home/u/scores", "sub/../b.qsn", "/home/u/scores/b.qsn"},
        {"/home/u/scores", "..\\x\\.\\c.qsn", "/home/u/x/c.qsn"},
        {"/home/u/scores", "/tmp//d.qsn", "/tmp/d.qsn"},
        {"/", "../../e", "/e"},
        // Nothing is expanded: these are plain names.
        {"/w", "~/f.qsn", "/w/~/f.qsn"},
        {"/w", "$HOME", "/w/$HOME"},
        {"/w", "`ls`;*", "/w/`ls`;*"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.path, commdlg::ResolveName(row.folder, row.typed)) << row.typed;

    struct Split {
        const char* text;
        std::vector<std::string> names;
    };
    // Text that does not begin with a quote is one name, inner spaces included, with the outer
    // spaces trimmed. Quoted text is cut at its quotes: an empty pair gives no name, and a quote
    // left open runs to the end of the text.
    const Split splits[] = {
        {"  one name.qsn ", {"one name.qsn"}},
        {"\"a.qsn\" \"b c.qsn\"", {"a.qsn", "b c.qsn"}},
        {"\"a.qsn\" \"unended", {"a.qsn", "unended"}},
        {"\"\" \"x\"", {"x"}},
        {"   ", {}},
    };
    for (const Split& s : splits) {
        auto names = commdlg::SplitNames(s.text);
        ASSERT_EQ(s.names.size(), names.size()) << s.text;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(s.names[i], names[i].str()) << s.text;
    }

    struct Match {
        const char* name;
        const char* patterns;
        bool matches;
    };
    // Matching ignores case, tries the patterns between semicolons in turn, and lets "*.*" take a
    // name without a dot. "?" needs one character to be there, so "a?" refuses "a". The last row
    // is a name with very many ways to divide it among the stars, which a matcher that retried
    // them all would be slow to refuse.
    const Match matches[] = {
        {"Song.QSN", "*.qsn", true},   {"song.qsn.bak", "*.qsn", false}, {"a.mid", "*.rmi;*.mid", true},
        {"README", "*.*", true},       {"ab", "a?", true},               {"a", "a?", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
    };
    for (const Match& m : matches)
        EXPECT_EQ(m.matches, commdlg::MatchesPatterns(m.name, m.patterns)) << m.name << " " << m.patterns;
}

TEST(CommonDialogNames, SelectionsFitTheBufferOrLeaveItUntouched)
{
    char buffer[64];
    // The fill makes a write visible: after the refused call below, buffer[0] must still be 'x'.
    std::memset(buffer, 'x', sizeof(buffer));
    WORD fileOffset = 0, extOffset = 0;
    size_t needed = 0;
    // One path, its NUL included, needs 13 characters: 12 do not hold it and nothing is written.
    EXPECT_FALSE(commdlg::WriteSelection({"/d/song.qsnx"}, false, buffer, 12, &fileOffset, &extOffset, &needed));
    // The size needed is reported on failure too, so a caller can learn how large a buffer to
    // bring.
    EXPECT_EQ(13u, needed);
    EXPECT_EQ('x', buffer[0]);
    ASSERT_TRUE(commdlg::WriteSelection({"/d/song.qsnx"}, false, buffer, 13, &fileOffset, &extOffset, &needed));
    EXPECT_STREQ("/d/song.qsnx", buffer);
    // Both offsets count characters from the start of the buffer. In "/d/song.qsnx" the name
    // begins at 3, after the second slash, and the extension at 8, after the dot at 7.
    EXPECT_EQ(3, fileOffset);
    EXPECT_EQ(8, extOffset);

    // Several paths are stored as their common folder, then the bare names, each ended by a NUL,
    // with one more NUL to close the list. For three one-letter names in /d that is 3 + 3 * 2 + 1
    // = 10 bytes, and the file offset 3 points at the first name.
    ASSERT_TRUE(commdlg::WriteSelection({"/d/a", "/d/b", "/d/c"}, true, buffer, sizeof(buffer), &fileOffset, &extOffset, &needed));
    EXPECT_EQ(0, std::memcmp("/d\0a\0b\0c\0\0", buffer, 10));
    EXPECT_EQ(3, fileOffset);
    // ReadSelection undoes WriteSelection by putting the folder back in front of each name.
    std::vector<std::string> paths = commdlg::ReadSelection(buffer, sizeof(buffer));
    EXPECT_EQ((std::vector<std::string>{"/d/a", "/d/b", "/d/c"}), paths);
    // Reading stops at the bound: an unended list gives what was whole.
    EXPECT_EQ((std::vector<std::string>{"/d/a"}), commdlg::ReadSelection(buffer, 6));
    // Two bytes hold "/d" without its NUL, so not even the folder is whole. The bound of 6 above
    // holds "/d", "a" and an unended "b", which is left out.
    EXPECT_TRUE(commdlg::ReadSelection(buffer, 2).empty());
}

// ---- the dialogs ----

class CScriptWnd : public CWnd {
public:
    // Set by RunWith for one dialog at a time and taken out by OnRunScript when the posted message
    // arrives.
    std::function<void()> script;

protected:
    LRESULT OnRunScript(WPARAM, LPARAM)
    {
        // Moved into a local, so the callable being run does not depend on the member while the
        // script pumps further messages. The test for empty is needed because calling an empty
        // std::function throws.
        auto s = std::move(script);
        if (s)
            s();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Routes the posted message to OnRunScript; without this entry a script would be posted but not
// run, and the dialog would wait for input that does not come.
BEGIN_MESSAGE_MAP(CScriptWnd, CWnd)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
END_MESSAGE_MAP()

class CommonDialogsTest : public ::testing::Test {
protected:
    // The display and clock are installed before the frame is created, since the frame is a window
    // on that display. Both answer services are cleared here as well as in TearDown, so a test
    // starts with empty queues whatever ran before it.
    void SetUp() override
    {
        ASSERT_TRUE(dialogtest::InstallDialogGround(display, clock));
        CCommonDialogService::Instance().Clear();
        CCommonDialogAnswers::Instance().Clear();
        // A writable array, because mkdtemp puts the final characters of the folder name into it
        // in place.
        char pattern[] = "/tmp/kantorel-dlg-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = fs::path(pattern).string();
        // Three files that match the score filter and one that does not, plus an empty folder. The
        // tests that count list entries or expect a prompt about an existing file rely on this
        // set. The temporary stream closes its file at the end of the statement.
        for (const char* name : {"a.qsn", "b.qsn", "c.qsn", "notes.txt"})
            std::ofstream(folder + "/" + name) << "x";
        fs::create_directory(folder + "/sub");
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
        // The frame becomes the application's main window for the test; RunWith then checks that
        // the active window is a dialog and not this frame.
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        // Takes the drawn dialogs out again, so that the next test is back to scripted answers
        // until it installs them itself.
        AfxRemoveCommonDialogs();
        // Cleared before the frame is destroyed, so the application does not keep a pointer to a
        // window that is gone.
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        dialogtest::RemoveDialogGround();
        CCommonDialogService::Instance().Clear();
        CCommonDialogAnswers::Instance().Clear();
        // Drops answers a test pushed but no box consumed; they would otherwise answer the first
        // box of a later test.
        CMessageBoxService::Instance().ClearAnswers();
        // With an error_code, remove_all reports failure through it and does not throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Runs open() while the script works in the dialog it shows.
    INT_PTR RunWith(const std::function<void(CWnd&)>& script, const std::function<INT_PTR()>& open)
    {
        // Captures by reference, which relies on the script running before open() returns. The two
        // ASSERTs check that a dialog really is active. A failing ASSERT leaves only the lambda it
        // stands in, not the test.
        frame.script = [&] {
            CWnd* dlg = CWnd::GetActiveWindow();
            ASSERT_NE(nullptr, dlg);
            ASSERT_NE(&frame, dlg);
            script(*dlg);
        };
        // Has to come before open(), which is modal and does not return until the dialog closes.
        // The script therefore has to end the dialog itself, as the tests do with Return or
        // Escape.
        frame.PostMessage(WM_RUN_SCRIPT);
        return open();
    }
    // Pumps after the release, so the effect of the key, including a message box it brings up or a
    // dialog it ends, can be checked on the next line.
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p) {
            // VkKeyScan gives the virtual key in the low byte and the Shift state in bit 0x100. On
            // a US layout '*' is 0x0138: Shift is held while key 0x38 goes down and up. Key pumps
            // before Shift is released, so the character is made with Shift still down.
            SHORT scan = VkKeyScan(*p);
            bool shift = (scan & 0x100) != 0;
            if (shift)
                display.InjectKey(VK_SHIFT, true);
            Key(static_cast<UINT>(scan & 0xFF));
            if (shift)
                display.InjectKey(VK_SHIFT, false);
        }
        AfxPumpPending();
    }
    // Takes a screen point, as CentreOf and ItemPoint give it. With ctrl, a click in a
    // multiple-selection list adds the item instead of replacing the selection.
    void Click(CPoint screen, bool ctrl = false)
    {
        if (ctrl)
            display.InjectKey(VK_CONTROL, true);
        display.InjectClick(screen);
        if (ctrl)
            display.InjectKey(VK_CONTROL, false);
        AfxPumpPending();
    }
    static CPoint CentreOf(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        return r.CenterPoint();
    }
    // The screen point of a list box item's centre.
    static CPoint ItemPoint(CWnd* list, int index)
    {
        // LB_GETITEMRECT answers in the list's client coordinates, so the rectangle is converted
        // before it can be used for an injected click. The index has to be that of an existing
        // item.
        CRect r;
        list->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        list->ClientToScreen(&r);
        return r.CenterPoint();
    }
    static int Find(CWnd* list, const char* text)
    {
        // Starting at -1 searches the list from its first item. The whole text must match, though
        // not its case, and LB_ERR comes back when nothing does.
        return static_cast<int>(list->SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
    }
    void Screenshot(const char* name)
    {
        // Lets pending paint messages run first, so the picture shows the state the script has
        // just set up.
        AfxPumpPending();
        std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/common-dialogs";
        fs::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }
    static std::vector<CString> Paths(const CFileDialog& dlg)
    {
        std::vector<CString> out;
        // The loop has no step of its own because GetNextPathName moves pos on and makes it null
        // after the last path. A dialog without a selection gives a null start, and so an empty
        // list.
        for (POSITION pos = dlg.GetStartPosition(); pos;)
            out.push_back(dlg.GetNextPathName(pos));
        return out;
    }

    // Members are destroyed in reverse order, so the frame goes before the clock, the display and
    // the application object it was used with.
    CWinApp app{"CommonDialogsTest"};
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CScriptWnd frame;
    std::string folder;
};

// Bars stand where the Windows form has NULs, and two of them end the list. nFilterIndex counts
// these pairs from 1: score files are 1, all files 2.
constexpr const char* kScoreFilter = "Score files (*.qsn)|*.qsn|All files (*.*)|*.*||";

TEST_F(CommonDialogsTest, ScriptedFileAnswersAreCheckedLikeTypedOnes)
{
    auto& prompts = CCommonDialogService::Instance();
    struct Row {
        const char* what;
        BOOL open;
        DWORD flags;
        // nullopt scripts a Cancel; text is treated as if typed into the dialog, with one path on
        // each line.
        std::optional<CString> answer;
        // Queued for the message boxes the row is expected to bring up. Left empty, a box gives
        // its default button, which is how the row about saving over a.qsn ends in IDCANCEL.
        std::vector<int> boxAnswers;
        INT_PTR result;
        std::vector<std::string> paths;  // relative to the folder
        // How many message boxes have to appear. Zero matters as much as one: b.qsn exists, but
        // without OFN_OVERWRITEPROMPT saving over it asks nothing.
        size_t boxes;
        const char* offered = nullptr;   // the name the dialog offers
    };
    // The dialogs only return names and write no file, so the folder is the same for each row.
    // "new" becomes new.qsn through the default extension and, as no such file exists, passes
    // OFN_OVERWRITEPROMPT without a box.
    const Row rows[] = {
        {"a name without extension takes the default", FALSE, OFN_OVERWRITEPROMPT, CString("new"), {}, IDOK, {"/new.qsn"}, 0},
        {"three paths on lines", TRUE, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, CString("a.qsn\nb.qsn\nc.qsn"), {}, IDOK,
         {"/a.qsn", "/b.qsn", "/c.qsn"}, 0},
        {"a missing file is refused", TRUE, OFN_FILEMUSTEXIST, CString("gone.qsn"), {}, IDCANCEL, {}, 1},
        {"a missing folder is refused", FALSE, 0, CString("nowhere/x.qsn"), {}, IDCANCEL, {}, 1},
        {"saving over asks, and No is the default", FALSE, OFN_OVERWRITEPROMPT, CString("a.qsn"), {}, IDCANCEL, {}, 1},
        {"saving over with Yes", FALSE, OFN_OVERWRITEPROMPT, CString("a.qsn"), {IDYES}, IDOK, {"/a.qsn"}, 1},
        {"cancel", TRUE, 0, std::nullopt, {}, IDCANCEL, {}, 0},
        // what is left of the longer name offered is no second name
        {"a name shorter than the one offered", FALSE, 0, CString("b.qsn"), {}, IDOK, {"/b.qsn"}, 0,
         "an-offered-name-much-longer-than-the-folder-and-the-answer-together-so-that-its-tail-outlives-the-answer.qsn"},
    };
    for (const Row& row : rows) {
        // Cleared for each row, since the checks below expect exactly one recorded prompt and
        // count only this row's boxes.
        prompts.Clear();
        CMessageBoxService::Instance().ClearShown();
        for (int a : row.boxAnswers)
            CMessageBoxService::Instance().PushAnswer(a);
        prompts.PushFileAnswer(row.answer);
        CFileDialog dlg(row.open, "qsn", row.offered, row.flags, kScoreFilter);
        // Relative answers are resolved against this folder. The pointer refers to the fixture's
        // own string, which has to stay unchanged until DoModal returns.
        dlg.m_ofn.lpstrInitialDir = folder.c_str();
        EXPECT_EQ(row.result, dlg.DoModal()) << row.what;
        EXPECT_EQ(row.boxes, CMessageBoxService::Instance().Shown().size()) << row.what;
        if (row.result == IDOK) {
            std::vector<CString> want;
            for (const std::string& p : row.paths)
                want.emplace_back(folder + p);
            EXPECT_EQ(want, Paths(dlg)) << row.what;
            EXPECT_EQ(want.front(), dlg.GetPathName()) << row.what;
        }
        // The prompt is recorded for refused and cancelled rows too, and its filter is in the form
        // with bars that was passed to the constructor.
        ASSERT_EQ(1u, prompts.Prompts().size());
        EXPECT_STREQ(kScoreFilter, prompts.Prompts()[0].filter) << row.what;
    }
}

TEST_F(CommonDialogsTest, ASelectionLongerThanTheCallersBufferFailsWhole)
{
    char small[24];
    // Marks the bytes so that a partial write would show. The first one is then set to NUL because
    // lpstrFile also carries the offered name in, and an empty string offers none.
    std::memset(small, '#', sizeof(small));
    small[0] = '\0';
    CCommonDialogService::Instance().PushFileAnswer(CString("a.qsn\nb.qsn\nc.qsn"));
    CFileDialog dlg(TRUE, "qsn", nullptr, OFN_ALLOWMULTISELECT, kScoreFilter);
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    dlg.m_ofn.lpstrFile = small;
    // The folder made from the mkdtemp pattern has 24 characters, 25 with its NUL. Three names of
    // 6 bytes and the closing NUL make 25 + 18 + 1 = 44, well over the 24 available.
    dlg.m_ofn.nMaxFile = sizeof(small);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(FNERR_BUFFERTOOSMALL, CommDlgExtendedError());
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    // The message names the size of the buffer that was too small.
    EXPECT_NE(-1, CMessageBoxService::Instance().Shown()[0].text.Find("24"));
    EXPECT_EQ('\0', small[0]);
    EXPECT_EQ('#', small[1]);  // nothing cut into the buffer
    // A failed call leaves no selection to walk, so Paths would be empty here.
    EXPECT_EQ(nullptr, dlg.GetStartPosition());

    // The same selection in a buffer that holds it.
    std::vector<char> big(4096);
    CCommonDialogService::Instance().PushFileAnswer(CString("a.qsn\nb.qsn\nc.qsn"));
    CFileDialog again(TRUE, "qsn", nullptr, OFN_ALLOWMULTISELECT, kScoreFilter);
    again.m_ofn.lpstrInitialDir = folder.c_str();
    again.m_ofn.lpstrFile = big.data();
    again.m_ofn.nMaxFile = static_cast<DWORD>(big.size());
    EXPECT_EQ(IDOK, again.DoModal());
    // The error code describes the latest dialog: the success resets what the first call left
    // behind.
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_EQ(3u, Paths(again).size());
}

TEST_F(CommonDialogsTest, AMultipleSelectionIntoTheDialogsOwnBufferHoldsAnyNumberOfFiles)
{
    // Far more names than MAX_PATH characters hold.
    CString answer;
    std::vector<std::string> names;
    // The names have 23 to 25 characters and, with a NUL for each, come to 10290, against a
    // MAX_PATH of 260. A newline goes before each name but the first, as the scripted answer
    // expects one name on a line.
    for (int i = 0; i < 400; ++i) {
        names.push_back("page-image-number-" + std::to_string(i) + ".qsn");
        answer += CString((i ? "\n" : "") + names.back());
    }
    CCommonDialogService::Instance().PushFileAnswer(answer);
    // lpstrFile is left alone here, so the selection goes into the buffer the dialog owns. The
    // files do not exist, which is accepted because OFN_FILEMUSTEXIST is not given.
    CFileDialog dlg(TRUE, "qsn", nullptr, OFN_ALLOWMULTISELECT, kScoreFilter);
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    const std::vector<CString> paths = Paths(dlg);
    ASSERT_EQ(names.size(), paths.size());
    EXPECT_EQ(CString(folder + "/" + names.front()), paths.front());
    EXPECT_EQ(CString(folder + "/" + names.back()), paths.back());
}

TEST_F(CommonDialogsTest, DrawnFileDialogTakesATypedNameAndAsksBeforeSavingOver)
{
    AfxInstallCommonDialogs();
    CFileDialog save(FALSE, "qsn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kScoreFilter);
    save.m_ofn.lpstrInitialDir = folder.c_str();
    INT_PTR r = RunWith(
        [&](CWnd& dlg) {
            CString caption;
            dlg.GetWindowText(caption);
            EXPECT_STREQ("Save As", caption);
            CWnd* list = dlg.GetDlgItem(IDC_CD_FILES);
            // Folders first, then only the files of the filter.
            EXPECT_EQ(5, static_cast<int>(list->SendMessage(LB_GETCOUNT)));
            EXPECT_LT(Find(list, "[sub]"), Find(list, "a.qsn"));
            EXPECT_EQ(LB_ERR, Find(list, "notes.txt"));
            Screenshot("file-save");
            // Over an existing file: No keeps the dialog; the next name is new.
            CMessageBoxService::Instance().PushAnswer(IDNO);
            // The answer is queued before Return is pressed, because the box comes up while that
            // key is being handled. "a" gets the default extension first, which is why the
            // question is about a.qsn.
            Type("a");
            Key(VK_RETURN);
            ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
            EXPECT_NE(-1, CMessageBoxService::Instance().Shown()[0].text.Find("a.qsn already exists"));
            EXPECT_TRUE(IsWindow(dlg.m_hWnd));
            // The refused name is still in the field, so it is emptied before the next one is
            // typed. "sub/../fresh" then resolves back to the starting folder and becomes
            // fresh.qsn.
            dlg.SetDlgItemText(IDC_CD_NAME, "");
            Type("sub/../fresh");
            Key(VK_RETURN);
        },
        [&] { return save.DoModal(); });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(CString(folder + "/fresh.qsn"), save.GetPathName());
    EXPECT_STREQ("fresh.qsn", save.GetFileName());
    EXPECT_STREQ("qsn", save.GetFileExt());
    EXPECT_STREQ("fresh", save.GetFileTitle());
    EXPECT_EQ(1u, save.m_ofn.nFilterIndex);
}

TEST_F(CommonDialogsTest, DrawnFileDialogGivesAMultiSelectionAndTheFilterChosen)
{
    AfxInstallCommonDialogs();
    std::vector<char> buffer(4096);
    CFileDialog open(TRUE, "qsn", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, kScoreFilter);
    open.m_ofn.lpstrInitialDir = folder.c_str();
    open.m_ofn.lpstrFile = buffer.data();
    open.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    INT_PTR r = RunWith(
        [&](CWnd& dlg) {
            CWnd* list = dlg.GetDlgItem(IDC_CD_FILES);
            // The other filter shows every file; the typed pattern only filters.
            commdlg::CItemList type(dlg.GetDlgItem(IDC_CD_TYPE), true);
            // Selecting an item from code sends no notification, so the script sends the
            // CBN_SELCHANGE a user's choice would cause. Without it the list would keep showing
            // the old filter.
            type.SetCurSel(1);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_CD_TYPE)->m_hWnd));
            EXPECT_NE(LB_ERR, Find(list, "notes.txt"));
            // Goes to the name field without a click first. A name with wildcards is taken as a
            // filter for the list, so Return here leaves the dialog open.
            Type("*.txt");
            Key(VK_RETURN);
            EXPECT_TRUE(IsWindow(dlg.m_hWnd));
            EXPECT_EQ(LB_ERR, Find(list, "a.qsn"));
            // Chooses "All files" again to replace the typed "*.txt", under which a.qsn is not
            // listed and could not be clicked.
            type.SetCurSel(1);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_CD_TYPE)->m_hWnd));
            // The plain click starts the selection and the two with Ctrl extend it. The name field
            // then shows the names quoted and parted by spaces, the form SplitNames takes apart.
            Click(ItemPoint(list, Find(list, "a.qsn")));
            Click(ItemPoint(list, Find(list, "b.qsn")), true);
            Click(ItemPoint(list, Find(list, "c.qsn")), true);
            CString text;
            dlg.GetDlgItemText(IDC_CD_NAME, text);
            EXPECT_STREQ("\"a.qsn\" \"b.qsn\" \"c.qsn\"", text);
            Screenshot("file-open-multi");
            Key(VK_RETURN);
        },
        [&] { return open.DoModal(); });
    EXPECT_EQ(IDOK, r);
    std::vector<CString> want = {CString(folder + "/a.qsn"), CString(folder + "/b.qsn"), CString(folder + "/c.qsn")};
    EXPECT_EQ(want, Paths(open));
    // The combo box counts from 0 and nFilterIndex from 1, so item 1 comes back as 2.
    EXPECT_EQ(2u, open.m_ofn.nFilterIndex);
}

TEST_F(CommonDialogsTest, DrawnOpenRefusesAMissingFileAndEntersAFolder)
{
    AfxInstallCommonDialogs();
    // Placed in the subfolder, so the open can succeed only after the dialog has entered it; the
    // same name in the starting folder would be refused.
    std::ofstream(folder + "/sub/inner.qsn") << "x";
    CFileDialog open(TRUE, "qsn", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kScoreFilter);
    open.m_ofn.lpstrInitialDir = folder.c_str();
    open.m_ofn.nFilterIndex = 1;
    INT_PTR r = RunWith(
        [&](CWnd& dlg) {
            Type("gone");
            Key(VK_RETURN);
            ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
            EXPECT_NE(-1, CMessageBoxService::Instance().Shown()[0].text.Find("File not found"));
            // Replaces the refused text as a whole. Return on the name of a folder enters it
            // instead of returning it, and the folder field shows the new path.
            dlg.SetDlgItemText(IDC_CD_NAME, "sub");
            Key(VK_RETURN);
            CString shown;
            dlg.GetDlgItemText(IDC_CD_FOLDER, shown);
            EXPECT_EQ(CString(folder + "/sub"), shown);
            // Typed without clearing the field: the expected path holds only if entering the
            // folder leaves no text there that would mix with the new name.
            Type("inner");
            Key(VK_RETURN);
        },
        [&] { return open.DoModal(); });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(CString(folder + "/sub/inner.qsn"), open.GetPathName());
}

TEST_F(CommonDialogsTest, FrameworkFilePromptsShowTheDrawnDialog)
{
    AfxInstallCommonDialogs();
    CCommonDialogService::FilePrompt prompt;
    prompt.open = true;
    prompt.title = "Open";
    prompt.fileName = CString(folder + "/b.qsn");
    prompt.filter = kScoreFilter;
    std::optional<CString> answer;
    // Return alone accepts the offered b.qsn. PromptFileName hands its result back through the
    // optional, so the open lambda returns a 0 that nobody reads.
    RunWith([&](CWnd&) { Key(VK_RETURN); },
            [&] {
                answer = CCommonDialogService::Instance().PromptFileName(prompt);
                return 0;
            });
    ASSERT_TRUE(answer);
    EXPECT_EQ(CString(folder + "/b.qsn"), *answer);
}

// The framework's Save As: the offered name is selected, so a name typed at once replaces it, and a
// name without an extension takes the document's (the first filter's); one with its own keeps it.
TEST_F(CommonDialogsTest, FrameworkSaveAsGivesATypedNameTheDocumentsExtension)
{
    AfxInstallCommonDialogs();
    struct Row {
        const char* typed;
        const char* saved;
    };
    // The last row shows that any text after a dot counts as an extension: "take.2" stays as it is
    // and does not become take.2.qsn.
    const Row rows[] = {{"renamed", "renamed.qsn"}, {"notes.txt", "notes.txt"}, {"take.2", "take.2"}};
    for (const Row& row : rows) {
        CCommonDialogService::FilePrompt prompt;
        prompt.open = false;
        prompt.title = "Save As";
        prompt.fileName = CString(folder + "/b.qsn");
        prompt.filter = kScoreFilter;
        std::optional<CString> answer;
        CMessageBoxService::Instance().PushAnswer(IDYES);  // notes.txt is there already
        RunWith(
            [&](CWnd&) {
                Type(row.typed);
                Key(VK_RETURN);
            },
            [&] {
                answer = CCommonDialogService::Instance().PromptFileName(prompt);
                return 0;
            });
        // Only notes.txt exists and uses up the Yes. For the other two rows it is still queued and
        // has to go before the next row pushes its own.
        CMessageBoxService::Instance().ClearAnswers();
        ASSERT_TRUE(answer) << row.typed;
        EXPECT_EQ(CString(folder + "/" + row.saved), *answer) << row.typed;
    }
}

TEST_F(CommonDialogsTest, FolderBrowserScriptedAndDrawn)
{
    CCommonDialogAnswers::Instance().PushFolder(CString(folder + "/sub"));
    BROWSEINFO bi;
    char name[MAX_PATH];
    bi.pszDisplayName = name;
    bi.lpszTitle = "Select Folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    LPITEMIDLIST item = SHBrowseForFolder(&bi);
    ASSERT_NE(nullptr, item);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(item, path));
    EXPECT_EQ(folder + "/sub", std::string(path));
    EXPECT_STREQ("sub", name);
    // The item list belongs to the caller, who frees it with CoTaskMemFree; the path was copied
    // out into the local array before that.
    CoTaskMemFree(item);
    EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));  // nothing scripted: Cancel
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));

    AfxInstallCommonDialogs();
    fs::path old = fs::current_path();
    // The drawn browser is expected to start in the current directory, where it can find "sub".
    // The old directory is put back right after the dialog, before TearDown deletes this folder.
    fs::current_path(folder);
    LPITEMIDLIST picked = nullptr;
    RunWith(
        [&](CWnd& dlg) {
            CString title;
            dlg.GetDlgItemText(IDC_CD_BROWSE_TITLE, title);
            EXPECT_STREQ("Select Folder", title);
            CWnd* list = dlg.GetDlgItem(IDC_CD_BROWSE_LIST);
            int sub = Find(list, "sub");
            // LB_ERR is negative, so a folder that is not listed stops the script before a click
            // is aimed at an item that does not exist.
            ASSERT_GE(sub, 0);
            Click(ItemPoint(list, sub));
            Screenshot("folder-browser");
            // The click only selects. The notification of a double click, sent by hand, is what
            // enters the folder and changes the path shown; Return then picks that path.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_BROWSE_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list->m_hWnd));
            CString shown;
            dlg.GetDlgItemText(IDC_CD_BROWSE_PATH, shown);
            EXPECT_EQ(CString(folder + "/sub"), shown);
            Key(VK_RETURN);
        },
        [&] {
            picked = SHBrowseForFolder(&bi);
            return 0;
        });
    fs::current_path(old);
    ASSERT_NE(nullptr, picked);
    EXPECT_TRUE(SHGetPathFromIDList(picked, path));
    EXPECT_EQ(folder + "/sub", std::string(path));
    CoTaskMemFree(picked);
}

TEST_F(CommonDialogsTest, ColourDialogGivesThePickAndTheCustomColours)
{
    CCommonDialogAnswers::Instance().PushColor(RGB(1, 2, 3));
    CColorDialog scripted(RGB(9, 9, 9));
    EXPECT_EQ(IDOK, scripted.DoModal());
    EXPECT_EQ(RGB(1, 2, 3), scripted.GetColor());
    // The one queued colour was used up by the dialog above, and without an answer the result is
    // Cancel.
    EXPECT_EQ(IDCANCEL, CColorDialog().DoModal());

    AfxInstallCommonDialogs();
    COLORREF custom[16];
    // All sixteen slots get a known colour, and slot 3 one that differs, so that picking it can be
    // told apart from picking a neighbour.
    for (COLORREF& c : custom)
        c = RGB(255, 255, 255);
    custom[3] = RGB(10, 20, 30);
    CColorDialog dlg(RGB(0, 0, 255), CC_FULLOPEN);
    dlg.m_cc.lpCustColors = custom;
    INT_PTR r = RunWith(
        [&](CWnd& d) {
            EXPECT_EQ(255u, d.GetDlgItemInt(IDC_CD_COLOR_BLUE));
            Screenshot("color");
            // Red 200 typed, added to the first custom slot; then the fourth custom colour picked.
            d.SetDlgItemText(IDC_CD_COLOR_RED, "200");
            // Only red was changed, so the colour added is the initial RGB(0, 0, 255) with red
            // 200: RGB(200, 0, 255), which is expected in custom[0] after OK.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_COLOR_ADD, BN_CLICKED), 0);
            EXPECT_EQ(255u, d.GetDlgItemInt(IDC_CD_COLOR_BLUE));
            CRect box;
            d.GetDlgItem(IDC_CD_COLOR_CUSTOM)->GetWindowRect(&box);
            // The sixteen colours lie in two rows of eight. Three eighths of the width lead to the
            // fourth column and a sixteenth more to its middle: in a box 160 wide that is 60 + 10
            // = 70. A quarter of the height is the middle of the upper row.
            CPoint fourth(box.left + box.Width() / 8 * 3 + box.Width() / 16, box.top + box.Height() / 4);
            display.InjectClick(fourth);
            AfxPumpPending();
            EXPECT_EQ(30u, d.GetDlgItemInt(IDC_CD_COLOR_BLUE));
            Key(VK_RETURN);
        },
        [&] { return dlg.DoModal(); });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(RGB(10, 20, 30), dlg.GetColor());
    EXPECT_EQ(RGB(200, 0, 255), custom[0]);
    EXPECT_EQ(RGB(10, 20, 30), custom[3]);

    // Cancel gives back no custom colour.
    CColorDialog cancelled(RGB(1, 1, 1));
    // Uses the same array again: the RGB(1, 1, 1) added before Escape must not reach custom[0],
    // which keeps the colour from the first dialog.
    cancelled.m_cc.lpCustColors = custom;
    RunWith(
        [&](CWnd& d) {
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_COLOR_ADD, BN_CLICKED), 0);
            Key(VK_ESCAPE);
        },
        [&] { return cancelled.DoModal(); });
    EXPECT_EQ(RGB(200, 0, 255), custom[0]);
}

TEST_F(CommonDialogsTest, FontDialogGivesTheFontAndColourPicked)
{
    LOGFONT initial;
    std::strcpy(initial.lfFaceName, "Arial");
    initial.lfHeight = CFontDialog::HeightOf(12);
    // This and the pitch below have no control in the dialog; they are set to recognisable values
    // so the end of the test can see that they came through unchanged.
    initial.lfCharSet = 1;
    initial.lfPitchAndFamily = 0x22;

    CFontAnswer scripted;
    scripted.font = initial;
    scripted.font.lfWeight = FW_BOLD;
    scripted.color = RGB(255, 0, 0);
    CCommonDialogAnswers::Instance().PushFont(scripted);
    CFontDialog headless(&initial);
    EXPECT_EQ(IDOK, headless.DoModal());
    EXPECT_TRUE(headless.IsBold());
    // GetSize counts tenths of a point, so 12 points are 120, while the size field in the drawn
    // dialog shows whole points.
    EXPECT_EQ(120, headless.GetSize());
    EXPECT_EQ(RGB(255, 0, 0), headless.GetColor());
    // OK wrote the bold font back through the pointer to initial, so the weight is reset before
    // the drawn dialog starts from it.
    initial.lfWeight = FW_NORMAL;

    AfxInstallCommonDialogs();
    CFontDialog dlg(&initial, CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY);
    dlg.m_cf.rgbColors = RGB(0, 0, 128);
    INT_PTR r = RunWith(
        [&](CWnd& d) {
            commdlg::CItemList faces(d.GetDlgItem(IDC_CD_FONT_FACES), false);
            CString face;
            faces.GetText(faces.GetCurSel(), face);
            EXPECT_STREQ("Arial", face);
            EXPECT_NE(LB_ERR, faces.FindStringExact(-1, "Liberation Serif"));
            EXPECT_EQ(12u, d.GetDlgItemInt(IDC_CD_FONT_SIZE));
            commdlg::CItemList colors(d.GetDlgItem(IDC_CD_FONT_COLOR), true);
            CString colour;
            colors.GetLBText(colors.GetCurSel(), colour);
            EXPECT_STREQ("Navy", colour);
            // A size out of range is refused with its message.
            d.SetDlgItemText(IDC_CD_FONT_SIZE, "0");
            // Size 0 brings up one message and leaves the dialog open, so the script can go on to
            // valid values in the same window.
            Key(VK_RETURN);
            ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
            EXPECT_TRUE(IsWindow(d.m_hWnd));
            faces.SetCurSel(faces.FindStringExact(-1, "Liberation Serif"));
            // Item 3 is the bold and italic style, which the checks of lfWeight and lfItalic below
            // depend on.
            d.SendDlgItemMessage(IDC_CD_FONT_STYLES, LB_SETCURSEL, 3);
            d.SetDlgItemText(IDC_CD_FONT_SIZE, "20");
            d.CheckDlgButton(IDC_CD_FONT_UNDERLINE, BST_CHECKED);
            d.CheckDlgButton(IDC_CD_FONT_STRIKE, BST_CHECKED);
            colors.SetCurSel(colors.FindStringExact(-1, "Red"));
            // Selections and check marks set from code send no notification, so the window is
            // marked for repainting before the picture is taken.
            d.Invalidate();
            Screenshot("font");
            Key(VK_RETURN);
        },
        [&] { return dlg.DoModal(); });
    EXPECT_EQ(IDOK, r);
    LOGFONT out;
    dlg.GetCurrentFont(&out);
    EXPECT_STREQ("Liberation Serif", out.lfFaceName);
    EXPECT_EQ(CFontDialog::HeightOf(20), out.lfHeight);
    EXPECT_EQ(FW_BOLD, out.lfWeight);
    EXPECT_EQ(1, out.lfItalic);
    EXPECT_EQ(1, out.lfUnderline);
    EXPECT_EQ(1, out.lfStrikeOut);
    EXPECT_EQ(1, out.lfCharSet);  // what the dialog does not edit stays
    EXPECT_EQ(0x22, out.lfPitchAndFamily);
    EXPECT_EQ(200, dlg.GetSize());
    EXPECT_EQ(RGB(255, 0, 0), dlg.GetColor());
    EXPECT_STREQ("Liberation Serif", initial.lfFaceName);  // the caller's LOGFONT is written on OK
}

TEST_F(CommonDialogsTest, PrintDialogKeepsThePageRangeInsideTheViewsPages)
{
    struct Row {
        std::optional<std::pair<WORD, WORD>> pages;
        INT_PTR result;
        bool range;
    };
    // The view has pages 1 to 4. No range means all pages, and 2 to 3 is accepted. A start at 0
    // lies below the first page, an end at 9 lies beyond the last, and 3 to 2 runs backwards;
    // these three end in IDCANCEL.
    const Row rows[] = {
        {std::nullopt, IDOK, false}, {std::make_pair(WORD{2}, WORD{3}), IDOK, true},
        {std::make_pair(WORD{0}, WORD{2}), IDCANCEL, false}, {std::make_pair(WORD{2}, WORD{9}), IDCANCEL, false},
        {std::make_pair(WORD{3}, WORD{2}), IDCANCEL, false},
    };
    for (const Row& row : rows) {
        CPrintAnswer answer;
        answer.pages = row.pages;
        answer.copies = 2;
        CCommonDialogAnswers::Instance().PushPrint(answer);
        CPrintDialog dlg(FALSE, PD_ALLPAGES);
        // The limits are set before DoModal, because the range is checked against them while the
        // dialog handles OK.
        dlg.m_pd.nMinPage = 1;
        dlg.m_pd.nMaxPage = 4;
        EXPECT_EQ(row.result, dlg.DoModal());
        if (row.result == IDOK) {
            EXPECT_EQ(row.range, dlg.PrintRange() != 0);
            EXPECT_EQ(2, dlg.GetCopies());
            EXPECT_EQ(AfxGetPdfPrinterName(), dlg.GetDeviceName());
        }
    }

    AfxInstallCommonDialogs();
    CPrintDialog dlg(FALSE, PD_ALLPAGES);
    dlg.m_pd.nMinPage = 1;
    dlg.m_pd.nMaxPage = 4;
    INT_PTR r = RunWith(
        [&](CWnd& d) {
            EXPECT_FALSE(d.GetDlgItem(IDC_CD_PRINT_FROM)->IsWindowEnabled());
            // The From field is disabled until the page range button is chosen, so the click has
            // to come before the numbers are of use.
            display.InjectClick(CentreOf(d.GetDlgItem(IDC_CD_PRINT_PAGES)));
            AfxPumpPending();
            EXPECT_TRUE(d.GetDlgItem(IDC_CD_PRINT_FROM)->IsWindowEnabled());
            d.SetDlgItemText(IDC_CD_PRINT_FROM, "2");
            // 7 is past the last page, 4: Return shows one message and keeps the dialog, and
            // correcting only the end to 3 makes the range valid.
            d.SetDlgItemText(IDC_CD_PRINT_TO, "7");
            Key(VK_RETURN);
            ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
            EXPECT_TRUE(IsWindow(d.m_hWnd));
            d.SetDlgItemText(IDC_CD_PRINT_TO, "3");
            d.SetDlgItemText(IDC_CD_PRINT_COPIES, "3");
            EXPECT_FALSE(d.IsDlgButtonChecked(IDC_CD_PRINT_COLLATE));
            display.InjectClick(CentreOf(d.GetDlgItem(IDC_CD_PRINT_COLLATE)));
            AfxPumpPending();
            Screenshot("print");
            Key(VK_RETURN);
        },
        [&] { return dlg.DoModal(); });
    EXPECT_EQ(IDOK, r);
    EXPECT_TRUE(dlg.PrintRange());
    EXPECT_EQ(2, dlg.GetFromPage());
    EXPECT_EQ(3, dlg.GetToPage());
    EXPECT_EQ(3, dlg.GetCopies());
    EXPECT_TRUE(dlg.m_pd.Flags & PD_COLLATE);
    // The printer DC carries the copies and their order.
    ASSERT_NE(nullptr, dlg.CreatePrinterDC());
    // Read after CreatePrinterDC: the copies and the collating chosen in the dialog have to be in
    // the device mode as well, not only in the dialog's own fields.
    EXPECT_EQ(3, dlg.GetDevMode()->dmCopies);
    EXPECT_EQ(DMCOLLATE_TRUE, dlg.GetDevMode()->dmCollate);
    // The DC is the caller's to delete, and the field is cleared so that no handle to a deleted DC
    // stays in the dialog.
    DeleteDC(dlg.m_pd.hDC);
    dlg.m_pd.hDC = nullptr;
}

TEST_F(CommonDialogsTest, PrintSetupGivesPrinterPaperAndOrientation)
{
    // The machine's own paper setting does not reach this test: the default paper is A4.
    const printing::PaperSources noSystemPaper{"", {}};
    printing::SetPaperSources(&noSystemPaper);
    // Its destructor takes the replacement sources out again however the test ends, a failed
    // ASSERT included. As it is declared after noSystemPaper it is destroyed first, so the pointer
    // is dropped while its target still exists.
    struct Restore {
        ~Restore() { printing::SetPaperSources(nullptr); }
    } restore;
    CPrintAnswer scripted;
    scripted.paper = DMPAPER_LETTER;
    scripted.orientation = DMORIENT_LANDSCAPE;
    CCommonDialogAnswers::Instance().PushPrint(scripted);
    CPrintDialog headless(TRUE);
    EXPECT_EQ(IDOK, headless.DoModal());
    EXPECT_EQ(DMPAPER_LETTER, headless.GetDevMode()->dmPaperSize);
    EXPECT_EQ(DMORIENT_LANDSCAPE, headless.GetDevMode()->dmOrientation);
    // The service records which kind of dialog asked; a CPrintDialog built with TRUE asks as print
    // setup.
    EXPECT_EQ((std::vector<std::string>{"printsetup"}), CCommonDialogAnswers::Instance().Asked());

    AfxInstallCommonDialogs();
    CPrintDialog dlg(TRUE);
    INT_PTR r = RunWith(
        [&](CWnd& d) {
            commdlg::CItemList papers(d.GetDlgItem(IDC_CD_SETUP_PAPER), true);
            CString paper;
            papers.GetLBText(papers.GetCurSel(), paper);
            EXPECT_STREQ("A4", paper);
            // No notification is sent for this choice. The Letter expected at the end means the
            // selection is read from the combo box when the dialog closes with OK.
            papers.SetCurSel(papers.FindStringExact(-1, "Letter"));
            display.InjectClick(CentreOf(d.GetDlgItem(IDC_CD_SETUP_LANDSCAPE)));
            AfxPumpPending();
            Screenshot("print-setup");
            Key(VK_RETURN);
        },
        [&] { return dlg.DoModal(); });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(DMPAPER_LETTER, dlg.GetDevMode()->dmPaperSize);
    EXPECT_EQ(DMORIENT_LANDSCAPE, dlg.GetDevMode()->dmOrientation);
    EXPECT_EQ(AfxGetPdfPrinterName(), dlg.GetDeviceName());
}

}  // namespace
