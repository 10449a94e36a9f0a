// A headless view over one page of a given size with an injected client size, for the view base and
// ruler tests.
#pragma once

#include "view/ScrollZoomView.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A page of a given size in logical units; the document is the page at the current zoom.
class CPageView : public CScrollZoomView {
public:
    // Sides of 8 to 11. At a zoom of 100 the default page makes a document 73152 wide and 100584
    // high.
    CSize page{9144 * 8, 9144 * 11};
    CPoint origin{0, 0};
    int updates = 0;
    int movedId = 0, movedPosition = -1;
    void OnRulerMarkerMoved(int id, int position) override
    {
        movedId = id;
        movedPosition = position;
    }
    void GetPageSize(CSize& size) override { size = page; }
    // Pixels scale the origin by the zoom percentage and drop the fraction: 1001 at zoom 50 gives
    // 500.
    void GetPageOrigin(CPoint& point, int inPixels) override
    {
        point = inPixels ? CPoint(static_cast<int>(origin.x * m_dZoom / 100), static_cast<int>(origin.y * m_dZoom / 100))
                         : origin;
    }
    // Sets the scroll range to origin plus page at the current zoom, with a line step of 36 per
    // zoom percent, 3600 at 100. The count lets a test see how often the view was updated.
    void OnUpdate(CView*, LPARAM, CObject*) override
    {
        ++updates;
        const int w = static_cast<int>((origin.x + page.cx) * m_dZoom / 100);
        const int h = static_cast<int>((origin.y + page.cy) * m_dZoom / 100);
        const int line = static_cast<int>(m_dZoom * 36);
        SetScrollSizes(w, h, line, line);
    }
    void SetBands(int top, int left)
    {
        m_nTopBand = top;
        m_nLeftBand = left;
    }
};

class ScrollZoomViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0));
        view = new CPageView;
        // Injected before Create, so that sizes asked for during creation are already 400 by 300.
        view->InjectClientSize(CSize(400, 300));
        ASSERT_TRUE(view->Create(nullptr, "View", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &top, 1));
    }
    void TearDown() override
    {
        // The window goes and pending messages are pumped while the display is still installed;
        // only then is the display, a member of this fixture, withdrawn.
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
    // Runs a command's update handler; answers (enabled, radio).
    std::pair<bool, bool> Update(UINT id)
    {
        // Both answers stay false if the handler never calls Enable or SetRadio.
        struct Probe : CCmdUI {
            bool enabled = false, radio = false;
            void Enable(BOOL on) override { enabled = on != FALSE; }
            void SetRadio(BOOL on) override { radio = on != FALSE; }
        } probe;
        probe.m_nID = id;
        view->OnUpdateZoomCommand(&probe);
        return {probe.enabled, probe.radio};
    }
    // The cast to WORD keeps a negative delta within the high word: -120 travels as 0xFF88.
    void Wheel(short delta, UINT keys = 0)
    {
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)), MAKELPARAM(10, 10));
    }
    display::CHeadlessDisplay display;
    CWnd top;
    CPageView* view = nullptr;
};

}  // namespace
