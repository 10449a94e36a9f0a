// A score document of three pages (the whole-score fixture of the page drawing tests) shown by a
// score view in an 800 x 600 headless window.
#pragma once

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/display/HeadlessScreen.h"
#include "tests/render/layout/WholeScore.h"
#include "view/ScoreView.h"
#include "view/ScoreViewDocument.h"
#include "render/draw/ScoreDrawer.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreEditController.h"
#include "view/ScoreRuler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CTestScoreDoc : public CDocument, public IScoreViewDocument {
public:
    CTestScoreDoc()
    {
        m_bAutoDelete = FALSE;
        BuildDocumentPropertySchema(properties, {});
        properties.SetInt(PROP_PAGE_NUMBER_SHOW, 1);
        data.SetDocProperties(&properties);
        score.SetDocument(&data);
    }
    bool HasScore() const override { return hasScore; }
    CScore* GetScorePtr() const override { return const_cast<CScore*>(&score); }
    COperationTransaction* GetTransaction() override { return nullptr; }
    IPropertiesOwner* GetDocProperties() override { return &properties; }
    bool IsBusy() const override { return busy; }
    bool IsReady() const override { return ready; }
    bool IsFromRecovery() const override { return fromRecovery; }
    void ClearFromRecovery() override { fromRecovery = false; }
    void PostRecoveryOffer() override { ++recoveryOffers; }
    bool BeginPrintBracket(CView& view) override
    {
        bracketView = &view;
        bracket.push_back("begin");
        return true;
    }
    void EndPrintBracket() override { bracket.push_back("end"); }
    bool IsSongPlaying() const override { return playing; }
    // A playing song's player takes the steps.
    bool StepPlayer(int bars) override
    {
        if (!playing) return false;
        playerSteps.push_back(bars);
        return true;
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData data;
    CScore score;
    bool busy = false;
    bool playing = false;
    bool hasScore = true;
    bool ready = true;
    bool fromRecovery = false;
    int recoveryOffers = 0;
    std::vector<int> playerSteps;      // the bars the player was stepped by, in order
    std::vector<std::string> bracket;  // what the print bracket was asked, in order
    CView* bracketView = nullptr;      // the view the bracket began on
};

// Bars of the whole-score fixture that fill three pages.
constexpr int kThreePageBars = 32;

inline std::string TestOutputDir()
{
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

inline bool MusicFontAvailable()
{
    AddFontFolder(TestOutputDir() + "/../fonts");
    LOGFONT lf;
    lf.lfHeight = 64;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, "Velkan11", LF_FACESIZE - 1);
    return ResolveFont(lf).exactFace;
}

// The application's default settings put in force for a view test, with a fresh palette and the
// music font.
inline void InstallViewSettings(IPropertiesOwner& app)
{
    GetPaletteManager().Reset();
    MusicFontAvailable();
    BuildApplicationPreferencesSchema(app, {});
    app.RestoreAllDefaults();
    SetApplicationProperties(&app);
}

// Puts back what a view test set up: the top window goes (and the view with it), then the display,
// the settings and the palette.
inline void RemoveViewWindow(CWnd& top)
{
    top.DestroyWindow();
    AfxPumpPending();
    AfxSetDisplay(nullptr);
    SetApplicationProperties(nullptr);
    GetPaletteManager().Reset();
}

// A visible top window holding the view on the document in an 800 x 600 child; the window owns
// the view from then on. The caller gives the view its initial update.
inline ::testing::AssertionResult ShowViewInTop(CWnd& top, CDocument& doc, CKantorel4View* view)
{
    if (!top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0))
        return ::testing::AssertionFailure() << "no top window";
    doc.AddView(view);
    if (!view->Create(nullptr, "Score", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top, 1))
        return ::testing::AssertionFailure() << "no score view";
    return ::testing::AssertionSuccess();
}

// What the view's client area shows for the score drawn afresh: the pages at the view's zoom and
// scroll right of and below the bands, on grey, and both rulers.
inline void DrawViewAfresh(CImageDC& want, CKantorel4View& view, CScore& score)
{
    CRect client;
    view.GetClientRect(&client);
    const CPoint scroll = view.GetScrollPosition();
    want.SetViewportOrg(CScoreRuler::kBand - scroll.x, CScoreRuler::kBand - scroll.y);
    CScoreEditController pages(&score, nullptr, nullptr);
    pages.SetZoom(view.GetZoom());
    CRect visible = client;
    visible.OffsetRect(scroll);
    pages.Draw(want, visible);
    want.SetViewportOrg(0, 0);
    view.GetHorizontalRuler().Draw(&want);
    view.GetVerticalRuler().Draw(&want);
}

// The three-page score shown by a view of the given type in an 800 x 600 child of a top window of
// the given type, on the headless display with the application's settings. A fixture that needs
// more set up before the view's window exists, or another first update, overrides the hooks.
template <class Doc, class View, class Top = CWnd> class BasicScoreViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override
    {
        // The application's settings give the page and element colours.
        InstallViewSettings(app);
        AfxSetDisplay(&display);
        ASSERT_TRUE(whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kThreePageBars)));
        view = new View;
        BeforeShow();
        ASSERT_TRUE(ShowViewInTop(top, doc, view));
        InitialUpdate();
    }
    void TearDown() override { RemoveViewWindow(top); }

    // Runs once the view exists and before its window does.
    virtual void BeforeShow() {}
    // The view's first update once its window is up.
    virtual void InitialUpdate()
    {
        view->OnInitialUpdate();
        AfxPumpPending();
    }

    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    Doc doc;
    Top top;
    View* view = nullptr;
};

class ScoreViewTest : public BasicScoreViewTest<CTestScoreDoc, CKantorel4View> {
protected:

    // The window's pixels over a rectangle of canvas pixels (right of and below the bands), as the
    // screen shows them now.
    std::vector<COLORREF> ScreenPixels(const CRect& canvas)
    {
        CBitmap screen;
        display.ComposeScreen(&screen);
        CPoint origin(0, 0);
        view->ClientToScreen(&origin);
        const CPoint scroll = view->GetScrollPosition();
        std::vector<COLORREF> pixels;
        for (int y = canvas.top; y < canvas.bottom; ++y)
            for (int x = canvas.left; x < canvas.right; ++x)
                pixels.push_back(screen.GetPixel(origin.x + view->GetLeftBand() + x - scroll.x,
                                                 origin.y + view->GetTopBand() + y - scroll.y));
        return pixels;
    }
};

}  // namespace
