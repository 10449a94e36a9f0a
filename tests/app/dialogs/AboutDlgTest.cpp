/*
 * Drives the about box, its credits pages, the link control and the manual download dialog through
 * a headless display, and checks what they show, play and open. A test builds its dialog, hands
 * WhenUp a script and then enters DoModal, which runs the script once the dialog is up; the script
 * therefore has to lead to the dialog closing. Sound goes to a WAV file or a null output, time is
 * moved by the fixture's clock, and opened links are caught by a stub program that writes its
 * arguments to a file.
 */
#include "DialogsFixture.h"

#include "app/dialogs/AboutDlg.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/core/Resources.h"
#include "platform/sys/ShellOpen.h"
#include "tests/platform/audio/PlayedSound.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using shelltest::DialogsTest;

CString Text(CWnd& dlg, int id)
{
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
}

class AboutDlgTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The statistics test sets these values by id, so each property is added here first, with
        // zero as its start.
        props.CreateHiddenTree(false);
        props.AddInt(PROP_RECOGNITIONS_COUNTER, false, 0);
        props.AddInt(PROP_MIDI_CONVERSIONS_COUNTER, false, 0);
        props.AddInt(PROP_START_COUNTER, false, 0);
        props.AddDword(PROP_TOTAL_RUNNING_TIME, false, 0);
        // The application gets a plain pointer to a member of this fixture, so TearDown has to
        // take it back before the fixture is destroyed.
        SetApplicationProperties(&props);
        // The process id keeps test programs running side by side out of each other's folder.
        m_dir = fs::temp_directory_path() / ("kabout-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        SetApplicationProperties(nullptr);
        // The output is changed before the folder goes, because a recording lies inside that
        // folder.
        audio::SetAudioOutputForTests("");
        fs::remove_all(m_dir);
        DialogsTest::TearDown();
    }
    static int Height(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        return r.Height();
    }
    // Keeps the mixer running, so that one WAV file takes every sound of the test.
    std::string RecordSound(const char* name)
    {
        const std::string path = (m_dir / name).string();
        audio::SetAudioOutputForTests("wav:" + path);
        // For PCM the derived fields must agree with the others: one channel of 16 bits gives 2
        // bytes a block, and 22050 blocks a second give 44100 bytes.
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 1;
        f.nSamplesPerSec = 22050;
        f.wBitsPerSample = 16;
        f.nBlockAlign = 2;
        f.nAvgBytesPerSec = 44100;
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(&m_keeper, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL));
        return path;
    }
    // Pairs with RecordSound and has to run before the WAV file is read. The mixer is synced while
    // the keeper device is still open, and only then is the device closed.
    void EndRecording()
    {
        audio::MixerSync();
        waveOutClose(m_keeper);
        m_keeper = nullptr;
    }

    IPropertiesOwner props;
    fs::path m_dir;
    // Open only between RecordSound and EndRecording, null otherwise.
    HWAVEOUT m_keeper = nullptr;
};

// Both rounds make the same moves on the virtual clock, so the length of the recording and its
// loud and silent spans tell which chimes were played.
TEST_F(AboutDlgTest, ChimesAtOpeningUnlessShiftIsHeldAndAgainOnShiftOk)
{
    struct Case {
        const char* name;
        bool shiftAtOpening;
    };
    for (const Case c : {Case{"plain", false}, Case{"shift", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = RecordSound((std::string(c.name) + ".wav").c_str());
        if (c.shiftAtOpening) {
            // Shift has to be down before the box opens, since its state at opening decides about
            // the first chime.
            display.InjectKey(VK_SHIFT, true);
            AfxPumpPending();
        }
        CAboutDlg dlg(false, &frame);
        WhenUp([&] {
            // Shift is let go again once the box is up, so that both rounds reach the Shift+OK
            // step with the key released and the last Return counts as a plain OK.
            if (c.shiftAtOpening) {
                display.InjectKey(VK_SHIFT, false);
                AfxPumpPending();
            }
            EXPECT_EQ(!c.shiftAtOpening, dlg.IsSoundOpen());
            Screenshot(c.shiftAtOpening ? "about-shift" : "about");
            // Puts the second chime exactly one second after the first, which leaves a gap to look
            // for in the recording.
            clock.Advance(1000);
            // Shift+OK: the chime again, and the box stays.
            dialogtest::PressKeyWith(display, VK_SHIFT, VK_RETURN);
            EXPECT_TRUE(dlg.IsWindowVisible());
            EXPECT_TRUE(dlg.IsSoundOpen());
            // A chime takes about 0.6 s, so a full second lets it play out before Return closes
            // the box.
            clock.Advance(1000);
            Key(VK_RETURN);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_FALSE(dlg.IsSoundOpen());
        EndRecording();
        const sound_test::Wav wav = sound_test::ReadWav(path);
        ASSERT_GT(wav.rate, 0);
        // The file holds the sound from the first chime to the last: two chimes a second apart,
        // or the one of Shift+OK.
        EXPECT_NEAR(wav.Seconds(), c.shiftAtOpening ? 0.6 : 1.6, 0.01);
        // Spans are in seconds. In the plain round the first chime fills 0 to 0.6, the gap is
        // tested from 0.7 to 1.0, and the second chime runs from 1.0 to 1.6.
        EXPECT_GT(wav.Peak(0, 0.6), 1000);
        if (!c.shiftAtOpening) {
            EXPECT_EQ(0, wav.Peak(0.7, 1.0));
            EXPECT_GT(wav.Peak(1.0, 1.6), 1000);
        }
    }
}

// Tests both sides of the limit: one millisecond before the delay the box must still be up, and at
// the delay the closing one ends by itself with IDOK. The plain box is closed with Escape, and its
// IDCANCEL proves that the key ended it and not the timer.
TEST_F(AboutDlgTest, AutoCloseBoxEndsAfterFifteenSecondsAndAPlainOneStays)
{
    audio::SetAudioOutputForTests("null");
    for (const bool autoClose : {true, false}) {
        SCOPED_TRACE(autoClose);
        CAboutDlg dlg(autoClose, &frame);
        WhenUp([&] {
            clock.Advance(kAboutCloseDelayMs - 1);
            AfxPumpPending();
            EXPECT_TRUE(dlg.IsWindowVisible());
            clock.Advance(1);
            AfxPumpPending();
            if (!autoClose)
                Key(VK_ESCAPE);
        });
        EXPECT_EQ(autoClose ? IDOK : IDCANCEL, dlg.DoModal());
        EXPECT_FALSE(dlg.IsSoundOpen());
    }
}

TEST_F(AboutDlgTest, ShiftCtrlDoubleClickShowsAndHidesTheStatistics)
{
    audio::SetAudioOutputForTests("null");
    // The three counters get different values, so that two of them swapped in the text would be
    // noticed.
    props.SetHiddenInt(PROP_START_COUNTER, 7);
    props.SetHiddenInt(PROP_RECOGNITIONS_COUNTER, 4);
    props.SetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER, 9);
    // 3725 seconds are 1:02:05. The ten seconds the clock advances after m_runStartTicks is set
    // are added to that, which gives the 1:02:15 expected below.
    props.SetHiddenDword(PROP_TOTAL_RUNNING_TIME, 3600 + 120 + 5);
    CAboutDlg dlg(false, &frame);
    dlg.m_runStartTicks = GetTickCount();
    clock.Advance(10000);
    WhenUp([&] {
        CRect window, edit;
        dlg.GetWindowRect(&window);
        // The statistics field keeps its place in the dialog while the window is too short to show
        // it, so its top edge can be compared with the window's bottom.
        dlg.GetDlgItem(kAboutStatistics)->GetWindowRect(&edit);
        EXPECT_EQ(edit.top, window.bottom);  // shrunk to the top of the statistics
        EXPECT_LT(window.Height(), dlg.FullHeight());

        // A double click without both keys does nothing here.
        dlg.SendMessage(WM_LBUTTONDBLCLK, MK_SHIFT, MAKELPARAM(200, 5));
        EXPECT_EQ(window.Height(), Height(dlg));

        // Cleared here so that the counts of one and two below cover just the two toggles, each of
        // which beeps once.
        AfxClearBeeps();
        dlg.SendMessage(WM_LBUTTONDBLCLK, MK_SHIFT | MK_CONTROL, MAKELPARAM(200, 5));
        EXPECT_EQ(dlg.FullHeight(), Height(dlg));
        EXPECT_EQ(CString("\tApplication version:\t 1.0.0\r\n\tInstance version:\t7\r\n\tTotal running time:\t1:02:15\r\n"
                          "\tRecognitions cnt:\t4\r\n\tMIDI Convs cnt:\t9\r\n\tCompilation date:\t") +
                      CAboutDlg::CompilationDate(),
                  Text(dlg, kAboutStatistics));
        EXPECT_EQ(1u, AfxGetBeeps().size());
        Screenshot("about-statistics");

        dlg.SendMessage(WM_LBUTTONDBLCLK, MK_SHIFT | MK_CONTROL, MAKELPARAM(200, 5));
        EXPECT_EQ(window.Height(), Height(dlg));
        EXPECT_EQ(2u, AfxGetBeeps().size());
        Key(VK_ESCAPE);
    });
    dlg.DoModal();
}

TEST_F(AboutDlgTest, DoubleClickOnThePictureStepsThroughTheCredits)
{
    audio::SetAudioOutputForTests("null");
    CAboutDlg dlg(false, &frame);
    struct Step {
        const char* caption;
        const char* button;
        const char* word;  // in the page shown
    };
    // Each row describes a page before its button is pressed. The first two share the caption
    // "Publisher", so only the word in the text tells them apart.
    const Step steps[] = {
        {"Publisher", "Next", "cairo"},
        {"Publisher", "Next", "FreeType"},
        {"Developers", "Next", "GoogleTest"},
        {"Music", "OK", "FluidSynth"},
    };
    // Declared outside the scripts, so that the outer one can still ask about the window after the
    // credits have closed.
    HWND creditsWindow = nullptr;
    WhenUp([&] {
        // The script for the credits is set up before the double click, because that SendMessage
        // returns only when the credits dialog has ended.
        WhenUp([&] {
            CWnd* credits = CWnd::FromHandle(::GetActiveWindow());
            ASSERT_NE(nullptr, credits);
            creditsWindow = credits->m_hWnd;
            for (const Step& s : steps) {
                CString caption;
                credits->GetWindowText(caption);
                EXPECT_EQ(CString(s.caption), caption);
                EXPECT_EQ(CString(s.button), Text(*credits, IDOK));
                EXPECT_GE(Text(*credits, kCreditsText).Find(s.word), 0) << s.word;
                if (&s == &steps[0])
                    Screenshot("about-credits");
                Click(credits->GetDlgItem(IDOK));
            }
        });
        // Double clicks on the picture reach the box in its own coordinates.
        CWnd* picture = dlg.GetDlgItem(kAboutPicture);
        picture->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(3, 3));
        ASSERT_NE(nullptr, creditsWindow);
        // Shows that the inner script ran on a window of its own and not on the about box.
        EXPECT_NE(dlg.m_hWnd, creditsWindow);
        EXPECT_FALSE(::IsWindow(creditsWindow));  // the last press closed it
        Key(VK_ESCAPE);
    });
    dlg.DoModal();
}

// UnscrambleCredits is its own inverse: applied to the stored text it gives the readable page, and
// applied to that page it gives the stored text back. The searched words must be absent before and
// present after.
TEST_F(AboutDlgTest, CreditPagesAreStoredScrambled)
{
    const std::pair<UINT, const char*> pages[] = {{1300, "cairo"}, {1301, "libtiff"}, {1302, "GoogleTest"}, {1303, "Emmentaler"}};
    for (const auto& [id, word] : pages) {
        CString stored;
        ASSERT_TRUE(stored.LoadString(id));
        EXPECT_LT(stored.Find(word), 0) << id;
        const CString shown = UnscrambleCredits(stored);
        EXPECT_GE(shown.Find(word), 0) << id;
        EXPECT_EQ(stored, UnscrambleCredits(shown));
    }
    // Control characters keep their place; everything from the space upward changes.
    EXPECT_EQ(CString("\r\n\t?"), UnscrambleCredits(CString("\r\n\t ")));
}

// A stub opener on PATH that writes what it is given.
class LinkStaticTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The link is made as a plain child here, not from a dialog template, so the control
        // classes are registered first (a test run alone has made no dialog before it).
        AfxRegisterControlClasses();
        m_dir = fs::temp_directory_path() / ("klink-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        const fs::path stub = m_dir / "xdg-open";
        // Each argument gets a line of its own, and appending lets several openings in one test
        // add up.
        std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"" << (m_dir / "args").string() << "\"\n";
        chmod(stub.c_str(), 0755);
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        // The test's folder comes first, so the stub is found before an opener of the same name
        // elsewhere on PATH.
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
        SetShellOpenProgram("");
    }
    void TearDown() override
    {
        // An opener still running would write into the folder that is about to be removed.
        WaitForShellOpeners();
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
        DialogsTest::TearDown();
    }
    // Waits for the started openers, returns their arguments one to a line and deletes the file,
    // so the next call reports only what was opened since. If nothing was opened there is no file,
    // and the result is empty.
    std::string Opened()
    {
        WaitForShellOpeners();
        std::ifstream in(m_dir / "args");
        std::stringstream s;
        s << in.rdbuf();
        fs::remove(m_dir / "args");
        return s.str();
    }
    fs::path m_dir;
    std::string m_oldPath;
};

TEST_F(LinkStaticTest, AClickReleasedInsideOpensTheTarget)
{
    struct Case {
        const char* text;
        const char* target;
        bool releaseInside;
        const char* opened;
    };
    // The second and third rows expect the link's own text to be opened, the mail address with
    // "mailto:" before it. The last releases the button 40 pixels beyond the lower right corner.
    const Case cases[] = {
        {"Read me", "/opt/k/README.txt", true, "/opt/k/README.txt\n"},
        {"https://www.brevandt.example/", "", true, "https://www.brevandt.example/\n"},
        {"info@brevandt.example", "", true, "mailto:info@brevandt.example\n"},
        {"Read me", "/opt/k/README.txt", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLinkStatic link;
        ASSERT_TRUE(link.CreateEx(0, "Static", c.text, WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 200, 30), &frame, 7));
        link.m_target = c.target;
        CRect r;
        link.GetWindowRect(&r);
        display.InjectButton(r.CenterPoint(), display::Button::Left, true);
        AfxPumpPending();
        display.InjectButton(c.releaseInside ? r.CenterPoint() : CPoint(r.right + 40, r.bottom + 40), display::Button::Left, false);
        AfxPumpPending();
        EXPECT_EQ(std::string(c.opened), Opened());
        // The next round makes a link at the same place with the same id, so this one has to go
        // first.
        link.DestroyWindow();
    }
}

TEST_F(LinkStaticTest, TheDownloadDialogNamesTheProgramFolderAndOpensTheAddress)
{
    for (const int answer : {IDOK, IDCANCEL}) {
        CDownloadManualDlg dlg(&frame);
        dlg.m_programFolder = "/opt/kantorel";
        WhenUp([&] {
            const CString text = Text(dlg, kDownloadManualText);
            EXPECT_GE(text.Find("\n/opt/kantorel\n"), 0) << text.GetString();
            EXPECT_LT(text.Find('#'), 0);
            if (answer == IDOK)
                Screenshot("download-manual");
            Click(dlg.GetDlgItem(answer));
        });
        EXPECT_EQ(answer, dlg.DoModal());
        CString address;
        address.LoadString(IDS_MANUAL_DOWNLOAD_URL);
        // Only OK opens the address. The newline comes from the stub's echo.
        EXPECT_EQ(answer == IDOK ? std::string(address.GetString()) + "\n" : std::string(), Opened());
    }
}

TEST_F(LinkStaticTest, AboutLinksOpenTheShippedReadmeAndLicences)
{
    CAboutDlg dlg(false, &frame);
    audio::SetAudioOutputForTests("null");
    // The stub accepts any path without looking, so whether the files exist is checked here.
    EXPECT_TRUE(fs::exists(dlg.m_readmeTarget.GetString()));
    EXPECT_TRUE(fs::exists(dlg.m_licenceTarget.GetString()));
    WhenUp([&] {
        dlg.SendMessage(WM_LBUTTONDBLCLK, MK_SHIFT | MK_CONTROL, MAKELPARAM(200, 5));  // the whole box
        dialogtest::ExpectNothingClipped(dlg, {.name = "about", .lineByLine = true});
        Click(dlg.GetDlgItem(kAboutReadmeLink));
        Click(dlg.GetDlgItem(kAboutLicenceLink));
        Click(dlg.GetDlgItem(kAboutPicture));  // the picture opens nothing
        Key(VK_ESCAPE);
    });
    dlg.DoModal();
    audio::SetAudioOutputForTests("");
    EXPECT_EQ(std::string(dlg.m_readmeTarget.GetString()) + "\n" + dlg.m_licenceTarget.GetString() + "\n", Opened());
}

}  // namespace
