// The karaoke view on songs built through the model: lines along the play order with a verse per
// pass, syllable widths, both scrolling modes, the ball's hops, the fade of sung syllables, the
// play-time hint, the Options menu and the colour dialog, in a headless 800 x 600 client.
#include "tests/midi/convert/SongScore.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/views/MidiKaraokeView.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinThread.h"
#include "playback/PlayHints.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "ui/colordlg/KRColorDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using measure_builder::CMeasureFiller;

// The literal pixel positions in the tests below assume this 800 x 600 client. From it follow x =
// 80, where the ball rests and where the fade of sung syllables begins, and y = 200, the lower
// edge of the ball's band and the top of the lyric lines.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kW10 = kWidth / 10;
constexpr int kH3 = kHeight / 3;
constexpr int kQuarterKind = 4;

// A document with nothing behind it but a song it doesn't own; a null song is a valid state and
// has its own test. The delivery methods do nothing, so no hint reaches the view through the
// document: the tests call OnMidiUpdate themselves, and a menu command has to bring its own effect
// about.
class CKaraokeTestDocument : public CDocument, public IMidiViewDocument {
public:
    CMidi* song = nullptr;
    CMidi* GetMidiSong() const override { return song; }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return nullptr; }
    COperationHistory* GetMidiHistory() override { return nullptr; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}
};

// Records the marks an update handler sets. The check starts at -1, so a handler that never calls
// SetCheck can be told from one that clears the mark with 0; for the radio mark the two cases look
// alike.
struct UiProbe : CCmdUI {
    bool radio = false;
    int check = -1;
    void SetRadio(BOOL on) override { radio = on != FALSE; }
    void SetCheck(int c) override { check = c; }
};

// Shared ground for the karaoke tests: a headless display, the settings at known values and a top
// window to hold the view. A test fills its song first, then calls Open, and from there drives the
// view through hints, commands or direct drawing.
class KaraokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display is installed before the first window is created, and TearDown removes it
        // after the last one is gone.
        AfxSetDisplay(&display);
        // Both groups of settings are registered before the values below are written to them.
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        SetApplicationProperties(&app);
        // The settings are kept between runs: every test starts from the defaults.
        app.SetDword(PROP_KARAOKE_BACKGROUND, RGB(255, 255, 255));
        app.SetDword(PROP_KARAOKE_CURRENT_LYRIC, RGB(255, 0, 128));
        app.SetDword(PROP_KARAOKE_LYRIC_TEXT, RGB(64, 0, 128));
        app.SetBool(PROP_KARAOKE_DASHES, false);
        // Zero stands for lyric scrolling, a ball on quarters and the red ball. The text size 2
        // set next gives a height of 40 pixels.
        for (int id : {PROP_KARAOKE_SCROLL_MODE, PROP_KARAOKE_BALL_FREQUENCY, PROP_KARAOKE_BALL_COLOR}) app.SetInt(id, 0);
        app.SetInt(PROP_KARAOKE_TEXT_SIZE, 2);
        // The custom colours and the queued dialog answers are shared by the whole process.
        // Without these resets a test could find colours or answers left by the one before it.
        CKRColorDlg::ResetSharedCustomColors();
        CCommonDialogAnswers::Instance().Clear();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // parent window.
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
    }
    void TearDown() override
    {
        // Destroying the top window takes the child view with it; the fixture itself never deletes
        // the view.
        top.DestroyWindow();
        CCommonDialogAnswers::Instance().Clear();
        // Messages still queued are handled while the display and the settings are in place. After
        // that the two global pointers are cleared, because the objects they point to are members
        // that die with the fixture.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
    // The view on the song after its first refresh.
    void Open(CMidi* song)
    {
        // The song must be in the document before OnInitialUpdate, where the view builds its lines
        // from it. Likewise the client size is injected before the window is created.
        doc.song = song;
        view = new CMidiKaraokeView;
        view->InjectClientSize(CSize(kWidth, kHeight));
        doc.AddView(view);
        // A failure here returns from Open alone; the calling test goes on.
        ASSERT_TRUE(view->Create(nullptr, "Karaoke", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &top, 1));
        view->OnInitialUpdate();
    }
    void Hint(int tick)
    {
        CPlayTimeHint hint(doc.song, {tick}, tick, true);
        view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &hint);
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
    // Asks the view for the state of a menu entry the way the framework does. FALSE means that an
    // id without a handler is not disabled, so the probe shows just the marks.
    UiProbe Update(UINT id)
    {
        UiProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(view, FALSE);
        return probe;
    }
    // The view drawn at a tick onto a fresh picture of its client size, filled first with `under`.
    void Draw(CBitmap& picture, int tick, COLORREF under = RGB(0, 255, 0))
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // The bitmap object must be empty at this point. A test that draws several times into one
        // picture calls DeleteObject between the draws.
        picture.CreateCompatibleBitmap(&dc, kWidth, kHeight);
        dc.SelectObject(&picture);
        // The default green is not among the karaoke colours in the tests, so a pixel that is
        // still green afterwards was not touched by the view.
        dc.FillSolidRect(0, 0, kWidth, kHeight, under);
        view->DrawKaraoke(&dc, tick);
    }
    // GDI lets a bitmap be selected into one DC at a time, so the DC is local and gives the
    // picture up on return. The mask keeps the three colour bytes, which makes the result
    // comparable with RGB().
    static COLORREF Pixel(CBitmap& picture, int x, int y)
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&picture);
        return dc.GetPixel(x, y) & 0xFFFFFF;
    }
    // The bar after every text makes trailing spaces and empty texts visible: "lo " gives "lo |"
    // and an empty text gives a lone "|".
    static std::string Texts(const tagKaraokeLine& line)
    {
        std::string all;
        for (const tagKaraokeSyllable& s : line.syllables) all += std::string(s.text.GetString()) + "|";
        return all;
    }

    // Members are destroyed in reverse order, so the display, declared first, outlives the window
    // and the document.
    display::CHeadlessDisplay display;
    IPropertiesOwner app;
    CKaraokeTestDocument doc;
    CWnd top;
    CMidiKaraokeView* view = nullptr;
};

// ---- MIDI-only songs with lyric events ----

class KaraokeMidiTest : public KaraokeTest {
protected:
    // The master track plus `tracks` tracks over `bars` bars of 4/4 at 120 ticks per quarter.
    CMidiPart* MakePart(int tracks, int bars)
    {
        part = model.AddPart(tracks, bars);
        return part;
    }
    // A lyric event as a file holds it: the text with its trailing space or hyphen.
    void Lyric(int track, int bar, int tick, const char* text)
    {
        auto lyric = std::make_unique<CMidiLyricText>(model.song.NewObjectId());
        lyric->SetText(text);
        // The tick counts from the start of the bar, not of the song: tick 0 in bar 1 comes out as
        // song tick 480, four quarters of 120.
        lyric->SetPlayedPosition(tick);
        part->GetTrack(track)->GetMeasureByIndex(bar)->AddEvent(std::move(lyric));
    }
    // The reference points into the view's own lines, which a refresh builds anew, so call this
    // again after each OnMidiUpdate. For a track without a line it records a failure and returns
    // an empty line; callers therefore assert the syllable count before they index.
    const tagKaraokeLine& LineOf(int track) const
    {
        for (const tagKaraokeLine& line : view->GetLines())
            if (line.track == part->GetTrack(track))
                return line;
        static const tagKaraokeLine none;
        ADD_FAILURE() << "no line for track " << track;
        return none;
    }

    // This dies before the base fixture's members, but TearDown has destroyed the view's window by
    // then.
    midi_test::TestMidiDocument model;
    CMidiPart* part = nullptr;
};

TEST_F(KaraokeMidiTest, EveryTrackGetsALineInTrackOrderAndMeasuresWithoutLyricsKeep100Pixels)
{
    MakePart(2, 2);
    Lyric(1, 1, 0, "la ");
    Open(&model.song);
    const auto& lines = view->GetLines();
    ASSERT_EQ(lines.size(), 4u) << "three tracks and a filler line after them";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)].track, part->GetTrack(i));
    EXPECT_EQ(lines[3].track, nullptr);
    const tagKaraokeLine& sung = LineOf(1);
    ASSERT_EQ(sung.syllables.size(), 2u);
    EXPECT_EQ(sung.syllables[0].text, "");
    EXPECT_EQ(sung.syllables[0].length, 480);
    EXPECT_EQ(sung.syllables[0].xEnd, 100);
    EXPECT_EQ(sung.syllables[1].start, 480);
    EXPECT_EQ(sung.syllables[1].xStart, 100);
    EXPECT_GT(sung.height, 0);
    EXPECT_EQ(LineOf(2).height, 0) << "a track without lyrics has no height";
    // The lines are built again from nothing: a removed track leaves no line behind.
    const CMidiTrack* removed = part->GetTrack(2);
    // The pointer kept above is compared but never dereferenced from here on, since the track may
    // no longer exist.
    part->RemoveTrack(part->GetTrack(2), true);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    // Two tracks are left, plus the filler line.
    EXPECT_EQ(view->GetLines().size(), 3u);
    for (const tagKaraokeLine& line : view->GetLines()) EXPECT_NE(line.track, removed);
}

TEST_F(KaraokeMidiTest, SyllableTextsAndWidthsWithDashesOnAndOff)
{
    MakePart(1, 1);
    Lyric(1, 0, 0, "Hal-");
    Lyric(1, 0, 120, "lo ");
    Lyric(1, 0, 240, "");  // an empty syllable: "_" with a space's width
    Lyric(1, 0, 360, "x ");
    struct Case {
        bool dashes;
        const char* texts;
        const char* firstShown;
    };
    // The stored text of a hyphenated syllable is "Hal" in both cases; DisplayText puts the hyphen
    // back when dashes are on. The other syllables end in one space without dashes and in two with
    // them, and the empty syllable consists of just those spaces.
    for (const Case c : {Case{false, "Hal|lo | |x |", "Hal"}, Case{true, "Hal|lo  |  |x  |", "Hal-"}}) {
        SCOPED_TRACE(c.dashes);
        app.SetBool(PROP_KARAOKE_DASHES, c.dashes);
        // The first round opens the view, the second one refreshes it. In both the setting is
        // written beforehand, because the texts and widths are worked out when the lines are
        // built.
        if (!view)
            Open(&model.song);
        else
            view->OnMidiUpdate(nullptr, 0, nullptr);
        const tagKaraokeLine& line = LineOf(1);
        ASSERT_EQ(line.syllables.size(), 4u);
        EXPECT_EQ(Texts(line), c.texts);
        EXPECT_EQ(CMidiKaraokeView::DisplayText(line.syllables[0], c.dashes), c.firstShown);
        // Each syllable starts where the one before ends; a hyphenated one gets no space.
        for (size_t i = 1; i < line.syllables.size(); ++i) EXPECT_EQ(line.syllables[i].xStart, line.syllables[i - 1].xEnd) << i;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont font;
        // Face, height and weight have to agree with the font the view measures with, or the exact
        // width comparison below fails.
        font.CreateFont(view->GetTextHeight(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 4, 0, 0, 0, "Times New Roman");
        dc.SelectObject(&font);
        const tagKaraokeSyllable& blank = line.syllables[2];
        EXPECT_EQ(blank.xEnd - blank.xStart, dc.GetTextExtent(CString(c.dashes ? "  " : " ")).cx) << "an empty syllable keeps a space";
        EXPECT_GT(blank.xEnd - blank.xStart, 0);
    }
}

TEST_F(KaraokeMidiTest, WithoutLyricsOnlyTheBallIsDrawnATenthFromTheLeft)
{
    MakePart(1, 2);
    Open(&model.song);
    CBitmap picture;
    Draw(picture, 0);
    // The ball point is the picture's top left corner, so the ball's lower edge lies on y = 200.
    EXPECT_EQ(view->GetBallPoint(), CPoint(kW10, kH3 - KARAOKE_BALL_SIZE));
    // The red ball's middle, the background beside it, and nothing copied below the top third.
    const COLORREF ball = Pixel(picture, kW10 + 22, kH3 - 10);
    EXPECT_GT(GetRValue(ball), 150);
    EXPECT_LT(GetGValue(ball), 100);
    EXPECT_EQ(Pixel(picture, kW10 + 1, kH3 - 31), RGB(255, 255, 255)) << "magenta corners stay transparent";
    EXPECT_EQ(Pixel(picture, kW10 + 200, kH3 - 16), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(picture, 400, kH3 + 5), RGB(0, 255, 0));
    // The ball for a dark background is yellow.
    app.SetInt(PROP_KARAOKE_BALL_COLOR, 1);
    // The refresh makes the view take up the new ball colour. The bounds below tell the two balls
    // apart by their green: under 100 for red, over 150 for yellow.
    view->OnMidiUpdate(nullptr, 0, nullptr);
    CBitmap dark;
    Draw(dark, 0);
    const COLORREF yellow = Pixel(dark, kW10 + 22, kH3 - 10);
    EXPECT_GT(GetRValue(yellow), 200);
    EXPECT_GT(GetGValue(yellow), 150);
    EXPECT_LT(GetBValue(yellow), 100);
}

TEST_F(KaraokeMidiTest, WithoutASongOnlyTheBackgroundIsDrawn)
{
    // A colour that differs from the default white and from the green underneath, so a match
    // proves that the view filled the spot with the setting.
    app.SetDword(PROP_KARAOKE_BACKGROUND, RGB(0, 0, 90));
    Open(nullptr);
    EXPECT_TRUE(view->GetLines().empty());
    CBitmap picture;
    Draw(picture, 100);
    // The two far corners and the middle of the place where the ball would rest. With no song the
    // whole client is filled, including the part below the top third.
    for (CPoint p : {CPoint(0, 0), CPoint(kW10 + 16, kH3 - 16), CPoint(kWidth - 1, kHeight - 1)})
        EXPECT_EQ(Pixel(picture, p.x, p.y), RGB(0, 0, 90)) << p.x << "," << p.y;
    // A point of (-1, -1) means that no ball was drawn.
    EXPECT_EQ(view->GetBallPoint(), CPoint(-1, -1));
}

// A quarter has 120 ticks and a hop spans two beats. Setting 0 beats in quarters, so the ball
// lands every 240 ticks and is highest at 120; setting 1 halves this to 120 and 60, setting 2 to
// 60 and 30. Settings outside the menu, too large or negative, behave like 0.
TEST_F(KaraokeMidiTest, TheBallLandsEveryTwoBeatsOfItsFrequency)
{
    MakePart(1, 4);
    struct Case {
        int setting;
        std::vector<int> landings;
        std::vector<int> tops;
    };
    const Case cases[] = {
        {0, {0, 240, 480, 960}, {120, 360}},
        {1, {0, 120, 240}, {60, 180}},
        {2, {0, 60, 120}, {30, 90}},
        // A divisor above the division would leave no tick per beat: it counts as a quarter.
        {1000, {0, 240, 480}, {120, 360}},
        {-3, {0, 240}, {120}},
    };
    Open(&model.song);
    // The y of the ball at rest; at the top of a hop its y is 0.
    const int rest = kH3 - KARAOKE_BALL_SIZE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        app.SetInt(PROP_KARAOKE_BALL_FREQUENCY, c.setting);
        view->OnMidiUpdate(nullptr, 0, nullptr);
        CBitmap picture;
        for (int t : c.landings) {
            Draw(picture, t);
            EXPECT_EQ(view->GetBallPoint().y, rest) << t;
            picture.DeleteObject();
        }
        for (int t : c.tops) {
            Draw(picture, t);
            EXPECT_EQ(view->GetBallPoint().y, 0) << t;
            picture.DeleteObject();
        }
    }
    // The last case left -3 in the settings; the divisor and the menu mark both fall back to the
    // quarter.
    EXPECT_EQ(view->GetBeatDivisor(), 1);
    EXPECT_TRUE(Update(ID_KARAOKE_BALL_QUARTER).radio) << "the stray setting shows as Quarter";
}

TEST_F(KaraokeMidiTest, PositionsFollowTheSyllablesAndTheCurrentIndex)
{
    tagKaraokeLine line;
    // The numbers are start, length, xStart and xEnd. The first syllable has length 0, so its span
    // can only come from the next start, 200. The second and third share a start.
    line.syllables = {{"a ", ' ', 100, 0, 0, 40}, {"b ", ' ', 200, 100, 40, 60}, {"c ", ' ', 200, 50, 60, 90}};
    struct Case {
        int t;
        int x;
        int current;
    };
    // At 150, half way from 100 to 200, x is half of 40. At 200 the third syllable wins over the
    // second, giving x = 60 and index 2. The last one has no successor and uses its own length of
    // 50: at 225 that is 60 + 30 x 25 / 50 = 75, and from 250 on x is 90 with the index equal to
    // the number of syllables.
    const Case cases[] = {
        {40, -60, -1},  // before the first: one pixel per tick from its start
        {100, 0, 0},    {150, 20, 0}, {200, 60, 2},  // the last syllable starting at or before t
        {225, 75, 2},   {250, 90, 3},  // past the end of the last one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMidiKaraokeView::PositionAt(line, c.t, true), c.x) << c.t;
        EXPECT_EQ(line.current, c.current) << c.t;
    }
    line.current = 0;
    // The stored index is 0, yet the position is that of tick 250: the result follows from the
    // tick, not from the index.
    EXPECT_EQ(CMidiKaraokeView::PositionAt(line, 250, false), 90);
    EXPECT_EQ(line.current, 0) << "without update the index stays";
    // With no syllables the position is 0, whatever the tick.
    tagKaraokeLine empty;
    EXPECT_EQ(CMidiKaraokeView::PositionAt(empty, 50, true), 0);
}

// In ball scrolling one ball travels over all lines, so syllables of the same tick need the same
// x. "wonderfully " is wider than "a ", so its end decides where both "b " and "c " start.
TEST_F(KaraokeMidiTest, BallScrollingAlignsSameTickSyllablesAndTheLongerPushesBoth)
{
    MakePart(2, 1);
    Lyric(1, 0, 0, "a ");
    Lyric(1, 0, 240, "b ");
    Lyric(2, 0, 0, "wonderfully ");
    Lyric(2, 0, 240, "c ");
    app.SetInt(PROP_KARAOKE_SCROLL_MODE, 1);
    Open(&model.song);
    ASSERT_TRUE(view->IsBallScrolling());
    const tagKaraokeLine& short1 = LineOf(1);
    const tagKaraokeLine& long2 = LineOf(2);
    ASSERT_EQ(short1.syllables.size(), 2u);
    ASSERT_EQ(long2.syllables.size(), 2u);
    EXPECT_EQ(short1.syllables[0].xStart, long2.syllables[0].xStart);
    EXPECT_EQ(short1.syllables[1].xStart, long2.syllables[1].xStart);
    EXPECT_EQ(short1.syllables[1].xStart, long2.syllables[0].xEnd) << "the long syllable pushes both lines";
    // Lyric scrolling leaves each strip as measured.
    app.SetInt(PROP_KARAOKE_SCROLL_MODE, 0);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    // The lines are looked up again because the refresh has replaced those behind the two
    // references above. Each strip now has its own widths, and "b " moves back to the end of "a ".
    EXPECT_LT(LineOf(1).syllables[1].xStart, LineOf(2).syllables[1].xStart);
}

// Draws at two ticks, takes the colour of each visible syllable from the picture and compares it
// with a fade computed here. The current syllable has its own colour, later ones the plain text
// colour, and sung ones move towards the background as their middle passes from x = 80 to 0.
TEST_F(KaraokeMidiTest, SungSyllablesFadeIntoTheBackgroundOverTheLeftTenth)
{
    MakePart(1, 1);
    // Eight syllables of 60 ticks fill the bar, so tick 300 is the start of syllable 5 and tick
    // 420 that of syllable 7.
    for (int i = 0; i < 8; ++i) Lyric(1, 0, 60 * i, "HH ");
    app.SetInt(PROP_KARAOKE_TEXT_SIZE, 4);
    Open(&model.song);
    const COLORREF back = RGB(255, 255, 255);
    const COLORREF text = RGB(64, 0, 128);
    const COLORREF current = RGB(255, 0, 128);
    for (int t : {300, 420}) {
        SCOPED_TRACE(t);
        CBitmap picture;
        Draw(picture, t);
        CDC reader;
        reader.CreateCompatibleDC(nullptr);
        reader.SelectObject(&picture);
        tagKaraokeLine line = view->GetLines()[1];
        ASSERT_EQ(line.track, part->GetTrack(1));
        // The position of the tick is shown at x = 80, so a strip coordinate minus this offset is
        // a client coordinate.
        const int offset = CMidiKaraokeView::PositionAt(line, t, false) - kW10;
        int faded = 0;
        for (size_t i = 0; i < line.syllables.size(); ++i) {
            const tagKaraokeSyllable& s = line.syllables[i];
            const int left = s.xStart - offset;
            const int right = s.xEnd - offset;
            // Syllables wholly outside the client have no pixels to read.
            if (right < 0 || left > kWidth)
                continue;
            // The strongest ink inside the syllable's box is its colour.
            COLORREF strongest = back;
            int most = 0;
            for (int y = kH3; y < kH3 + line.height; ++y)
                for (int x = std::max(left, 0); x < std::min(right, kWidth); ++x) {
                    // The pixel farthest from white counts as the ink. It equals the text colour
                    // only where a stroke covers a pixel fully, since smoothed edges are paler.
                    const COLORREF p = reader.GetPixel(x, y) & 0xFFFFFF;
                    const int away = std::abs(GetRValue(p) - 255) + std::abs(GetGValue(p) - 255) + std::abs(GetBValue(p) - 255);
                    if (away > most) {
                        most = away;
                        strongest = p;
                    }
                }
            COLORREF want = text;
            if (static_cast<int>(i) == line.current) {
                want = current;
            } else if (static_cast<int>(i) < line.current) {
                const int m = (left + right) / 2;
                // With the middle at m = 40 the fade is half done: red is 255 - 191 x 40 / 80 =
                // 160, green 128 and blue 192. Multiplying before the integer division matters, as
                // the comparison is exact. From m = 80 on the full text colour holds, at 0 or less
                // the background.
                auto fade = [&](int b, int c) { return m <= 0 ? b : b + (c - b) * std::min(m, kW10) / kW10; };
                want = RGB(fade(255, 64), fade(255, 0), fade(255, 128));
                if (m > 0 && m < kW10)
                    ++faded;
            }
            // A sung syllable whose middle has left the client has the background as its colour,
            // and no ink is looked for.
            if (want != back) {
                EXPECT_EQ(strongest, want) << "syllable " << i << " from " << left << " to " << right;
            }
        }
        // Keeps the test from passing when no syllable happened to lie inside the fade.
        EXPECT_GE(faded, 1) << "a syllable half way through the fade";
    }
}

TEST_F(KaraokeMidiTest, APlayTimeHintDrawsOnceAtANewNonNegativeTick)
{
    MakePart(1, 1);
    Lyric(1, 0, 0, "la ");
    app.SetDword(PROP_KARAOKE_BACKGROUND, RGB(0, 0, 90));
    Open(&model.song);
    // Paints left over from opening are done first, so none of them can cover the green mark later
    // and pass for a drawing caused by a hint.
    AfxPumpPending();
    // The mark goes straight onto the window, past the view. It stays until the view draws again,
    // so the colour at (2, 2), inside the patch, tells whether a hint caused a drawing.
    auto mark = [&] {
        CClientDC dc(view);
        dc.FillSolidRect(0, 0, 20, 20, RGB(0, 200, 0));
    };
    auto corner = [&] {
        CBitmap screen;
        display.ComposeScreen(&screen);
        CPoint at(2, 2);
        view->ClientToScreen(&at);
        return Pixel(screen, at.x, at.y);
    };
    Hint(240);
    EXPECT_EQ(view->GetLastPlayTime(), 240);
    EXPECT_EQ(corner(), RGB(0, 0, 90));
    mark();
    ASSERT_EQ(corner(), RGB(0, 200, 0));
    Hint(240);
    EXPECT_EQ(corner(), RGB(0, 200, 0)) << "the same tick draws nothing";
    // A negative tick also leaves the last play time at 240, so the next comparison is still made
    // against the last real tick.
    Hint(-1);
    EXPECT_EQ(corner(), RGB(0, 200, 0)) << "an unknown time is ignored";
    EXPECT_EQ(view->GetLastPlayTime(), 240);
    // One tick further is enough for a new drawing.
    Hint(241);
    EXPECT_EQ(corner(), RGB(0, 0, 90));
}

// Each command must store its value, take effect without a refresh from the test, and mark its own
// entry. The size entries run downwards: 57394 stores 4 for 60 pixels, 57396 stores 2 for 40, and
// 57398 stores 0 for 20.
TEST_F(KaraokeMidiTest, TheOptionsMenuStoresTheSettingsWithItsMarks)
{
    MakePart(1, 1);
    Open(&model.song);
    struct Case {
        UINT id;
        int property;
        int stored;
        int textHeight;  // 0: unchanged
    };
    const Case cases[] = {
        {57394, PROP_KARAOKE_TEXT_SIZE, 4, 60}, {57398, PROP_KARAOKE_TEXT_SIZE, 0, 20},    {57396, PROP_KARAOKE_TEXT_SIZE, 2, 40},
        {57401, PROP_KARAOKE_BALL_FREQUENCY, 2, 0}, {57400, PROP_KARAOKE_BALL_FREQUENCY, 1, 0}, {57404, PROP_KARAOKE_SCROLL_MODE, 1, 0},
        {57403, PROP_KARAOKE_SCROLL_MODE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Command(c.id);
        EXPECT_EQ(app.GetInt(c.property), c.stored);
        if (c.textHeight) {
            EXPECT_EQ(view->GetTextHeight(), c.textHeight);
        }
        EXPECT_TRUE(Update(c.id).radio);
    }
    // These checks rest on the last command of each group in the table, which left text size 2,
    // ball frequency 1 and scroll mode 0. Reordering the cases changes what is expected here.
    EXPECT_EQ(view->GetBeatDivisor(), 2);
    EXPECT_FALSE(Update(57399).radio);
    EXPECT_FALSE(Update(57394).radio);
    EXPECT_FALSE(view->IsBallScrolling());
    EXPECT_FALSE(Update(57404).radio);
    // Show dashes toggles and stores.
    EXPECT_EQ(Update(57402).check, 0);
    Command(57402);
    EXPECT_TRUE(app.GetBool(PROP_KARAOKE_DASHES));
    EXPECT_EQ(Update(57402).check, 1);
    Command(57402);
    EXPECT_FALSE(app.GetBool(PROP_KARAOKE_DASHES));
    // A text size outside the menu is a height of its own; no entry is marked.
    app.SetInt(PROP_KARAOKE_TEXT_SIZE, 33);
    // The value was written past the menu, so a refresh follows before the height is read. 33 is
    // no menu index and is taken as pixels.
    view->OnMidiUpdate(nullptr, 0, nullptr);
    EXPECT_EQ(view->GetTextHeight(), 33);
    for (UINT id = 57394; id <= 57398; ++id) EXPECT_FALSE(Update(id).radio) << id;
}

TEST_F(KaraokeMidiTest, TheColourCommandsAskTheColourDialogAndShareItsCustomColours)
{
    MakePart(1, 1);
    Open(&model.song);
    CCommonDialogAnswers& answers = CCommonDialogAnswers::Instance();
    // The answer has to be queued before the command, because the dialog takes it while the
    // command runs.
    answers.PushColor(RGB(10, 20, 30));
    Command(57406);
    EXPECT_EQ(app.GetDword(PROP_KARAOKE_BACKGROUND), RGB(10, 20, 30));
    EXPECT_EQ(view->GetBackgroundColor(), RGB(10, 20, 30));
    answers.PushColor(RGB(200, 0, 0));
    Command(57408);
    EXPECT_EQ(app.GetDword(PROP_KARAOKE_LYRIC_TEXT), RGB(200, 0, 0));
    // Cancel keeps the setting; the colours chosen before stay in the shared table.
    answers.PushColor(std::nullopt);
    Command(57407);
    EXPECT_EQ(app.GetDword(PROP_KARAOKE_CURRENT_LYRIC), RGB(255, 0, 128));
    // The cancelled dialog counts as asked too.
    EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"color", "color", "color"}));
    const COLORREF* shared = CKRColorDlg::GetSharedCustomColors();
    // The third colour was never chosen. It is the current-lyric setting whose dialog was
    // cancelled, and it is expected among the 16 shared colours all the same.
    for (COLORREF wanted : {RGB(10, 20, 30), RGB(200, 0, 0), RGB(255, 0, 128)})
        EXPECT_NE(std::find(shared, shared + 16, wanted), shared + 16) << std::hex << wanted;
}

// ---- a score with two verses and a repeat ----

// Three bars of 4/4, four quarters each; bars 0 and 1 are repeated (order 0 1 0 1 2) and bar 2
// repeats bar 1. Bar 0 sings "a1"/"a2" on every beat; bar 1 has one verse on beat 1 only.
class KaraokeScoreTest : public KaraokeTest {
protected:
    // Repeats and lyrics go into the score first, then the score is converted. The mark on bar 2
    // comes last because it belongs to the MIDI measure, which exists only after the conversion.
    void Build()
    {
        score = s.AddPart(1, {CStaff::KIND_MAIN}, 3);
        CSystemManager* grid = score->GetGrid();
        // Three bars have four barlines, hence the inclusive bound.
        for (int b = 0; b <= 3; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
        grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
        // Barline 2 is the right edge of bar 1, so the repeat encloses bars 0 and 1.
        grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
        const std::vector<std::vector<std::vector<const char*>>> bars = {
            {{"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}, {"d1", "d2"}},
            {{"e1", "e2"}, {"f1"}, {"g1", "g2"}, {"h1", "h2"}},
            {{"x1", "x2"}, {"y1", "y2"}, {"z1", "z2"}, {"w1", "w2"}},
        };
        for (int b = 0; b < 3; ++b) {
            CMeasure* cell = grid->GetSystem(b)->GetMeasure(0);
            CMeasureFiller fill(*cell, 5000 + 100 * static_cast<DWORD>(b));
            std::vector<CVerticalEventChunk*> events;
            for (int i = 0; i < 4; ++i) {
                events.push_back(fill.Event(0x1000 + i * 0x1800));
                fill.Stem(events.back(), 0, kQuarterKind);
            }
            cell->RecalcTimes();
            for (int i = 0; i < 4; ++i) {
                const auto& verses = bars[static_cast<size_t>(b)][static_cast<size_t>(i)];
                // An onset gets only the verses listed for it, which leaves "f1" without a second
                // one.
                for (int v = 0; v < static_cast<int>(verses.size()); ++v)
                    events[static_cast<size_t>(i)]->SetLyric(tagVeLyric(verses[static_cast<size_t>(v)], ' ', v), v);
            }
        }
        ASSERT_TRUE(s.Build());
        CMidiMeasure* repeat = s.MidiMeasureOf(grid->GetSystem(2)->GetMeasure(0));
        ASSERT_NE(repeat, nullptr);
        repeat->SetRepeatingPrevious(true);
    }
    // The first line with a real track and some height, which passes over tracks without lyrics
    // and the filler line. The pointer is good until the next refresh; null means that nothing is
    // sung.
    const tagKaraokeLine* SungLine() const
    {
        for (const tagKaraokeLine& line : view->GetLines())
            if (line.track && line.height > 0)
                return &line;
        return nullptr;
    }

    song_score::SongScore s;
    CPart* score = nullptr;
};

TEST_F(KaraokeScoreTest, EachPassShowsItsVerseAndARepeatedBarShowsTheBarBefore)
{
    Build();
    Open(&s.midi.song);
    const tagKaraokeLine* line = SungLine();
    ASSERT_NE(line, nullptr);
    // Pass 1 verse 1; pass 2 verse 2, except after the onset with one lyric, where verse 1 stays
    // for the rest of that bar; bar 2 shows bar 1 (pass 0).
    EXPECT_EQ(Texts(*line), "a1 |b1 |c1 |d1 |e1 |f1 |g1 |h1 |a2 |b2 |c2 |d2 |e2 |f1 |g1 |h1 |e1 |f1 |g1 |h1 |");
    // Five played bars of four syllables. The lyrics of bar 2 itself, "x1" to "w2", never appear
    // because it shows bar 1.
    ASSERT_EQ(line->syllables.size(), 20u);
    // The bars start at multiples of 480 in play order, not in score order: the second pass of bar
    // 0 begins at 960 with syllable 8, and bar 2 at 1920 with syllable 16.
    const int starts[] = {0, 120, 480, 960, 1440, 1560, 1920, 2040};
    const size_t at[] = {0, 1, 4, 8, 12, 13, 16, 17};
    for (size_t i = 0; i < std::size(at); ++i) EXPECT_EQ(line->syllables[at[i]].start, starts[i]) << at[i];
    EXPECT_EQ(line->syllables[0].length, 120);
}

TEST_F(KaraokeScoreTest, ScreenshotsInBothScrollingModes)
{
    Build();
    Open(&s.midi.song);
    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/karaoke";
    std::filesystem::create_directories(dir);
    // Ball scrolling has to come last, as the page check after the loop goes on in that mode.
    for (int mode : {0, 1}) {
        app.SetInt(PROP_KARAOKE_SCROLL_MODE, mode);
        view->OnMidiUpdate(nullptr, 0, nullptr);
        // The ticks fall into bar 0, bar 1 on the first pass, and bar 1 on the second pass.
        for (int tick : {0, 600, 1500}) {
            CBitmap picture;
            Draw(picture, tick, RGB(255, 255, 255));
            EXPECT_GE(view->GetBallPoint().x, 0);
            EXPECT_LT(view->GetBallPoint().x, kWidth);
            const std::string name = std::string(mode ? "ball" : "lyrics") + "_" + std::to_string(tick) + ".png";
            EXPECT_TRUE(picture.SaveAsPng(dir + "/" + name)) << name;
        }
    }
    // In ball scrolling the strips stand still by pages while the ball travels along them and
    // stays left of the last tenth.
    ASSERT_TRUE(view->IsBallScrolling());
    std::set<int> pages;
    int previous = -1;
    // 2400 is the end of the fifth played bar, so the walk covers the whole song.
    for (int tick = 0; tick <= 2400; tick += 30) {
        CBitmap picture;
        Draw(picture, tick);
        const int x = view->GetBallPoint().x;
        EXPECT_GE(x, -1) << tick;
        EXPECT_LE(x, kWidth - kW10) << tick;
        // The insertion succeeds only for a page offset not seen before, that is, at a page turn.
        // The first drawing also inserts one but has no earlier ball to compare with, which the
        // test on previous filters out.
        if (pages.insert(view->GetPageOffset()).second && previous >= 0) {
            EXPECT_LT(x, previous) << "a new page brings the ball back to the left at " << tick;
        }
        previous = x;
    }
    // At least one page turn must have happened, or the song was too short to show paging at all.
    EXPECT_GE(pages.size(), 2u);
}

}  // namespace
