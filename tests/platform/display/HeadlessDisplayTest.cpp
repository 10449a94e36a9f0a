/*
 * Drives the headless display with injected mouse input and reads the outcome back as queued
 * events, z-order lists and composed pixels. Each test builds its own display, so no state passes
 * between them. Windows are created first, then shown, and just then do they take part in hit
 * testing, stacking and the composed screen. Events wait in a queue until PollEvent takes them, in
 * the order the input was injected.
 */
#include "platform/display/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using display::Button;
using display::CHeadlessDisplay;
using display::Event;
using display::EventKind;

TEST(HeadlessDisplay, MouseGoesToTheTopmostWindowUnderItAndStaysWhileHeld)
{
    CHeadlessDisplay d;
    auto below = d.CreateWindow(CRect(100, 100, 400, 300), true, "Below");
    auto above = d.CreateWindow(CRect(200, 150, 500, 350), true, "Above");
    d.Show(below, true);
    d.Show(above, true);
    // Both windows contain (250, 200), so stacking decides. Less the upper window's origin (200,
    // 150) that is the client point (50, 50).
    d.InjectButton(CPoint(250, 200), Button::Left, true);
    d.InjectMouseMove(CPoint(120, 120));  // outside the window that holds the button
    d.InjectButton(CPoint(120, 120), Button::Left, false);
    d.InjectClick(CPoint(120, 120));
    std::vector<Event> events;
    Event e;
    while (d.PollEvent(&e))
        events.push_back(e);
    // Press, move and release give three events; the click adds three more, with its ButtonDown
    // second.
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ(above, events[0].window);
    EXPECT_EQ(CPoint(50, 50), events[0].pt);
    EXPECT_EQ(above, events[1].window);
    // A captured move may lie outside the client area: 120 - 200 = -80 and 120 - 150 = -30.
    EXPECT_EQ(CPoint(-80, -30), events[1].pt);
    EXPECT_EQ(above, events[2].window);
    EXPECT_EQ(below, events[3].window);
    EXPECT_EQ(EventKind::ButtonDown, events[4].kind);
}

// An owned window stays above its owner: activating the owner raises the owned windows with it
// (keeping their order), so a click where they overlap reaches the owned one.
TEST(HeadlessDisplay, OwnedWindowsStayAboveTheirOwner)
{
    CHeadlessDisplay d;
    auto owner = d.CreateWindow(CRect(0, 0, 800, 600), true, "Owner");
    auto first = d.CreateWindow(CRect(100, 100, 300, 200), true, "First");
    auto second = d.CreateWindow(CRect(150, 150, 350, 250), true, "Second");
    auto other = d.CreateWindow(CRect(500, 100, 700, 300), true, "Other");
    d.SetRole(first, display::WindowRole::Dialog, owner);
    d.SetRole(second, display::WindowRole::Dialog, owner);
    for (auto id : {owner, first, second, other})
        d.Show(id, true);
    d.Activate(other);
    d.Activate(owner);
    // The list runs from bottom to top.
    EXPECT_EQ((std::vector<display::WindowId>{other, owner, first, second}), d.GetZOrder());
    EXPECT_EQ(owner, d.GetActiveWindow());
    // This point lies in the owner and in both of its dialogs.
    d.InjectClick(CPoint(160, 160));
    Event e;
    ASSERT_TRUE(d.PollEvent(&e));
    EXPECT_EQ(second, e.window);
    // A window shown below its owner comes above it; one destroyed owner frees its windows.
    auto late = d.CreateWindow(CRect(100, 100, 300, 200), true, "Late");
    d.Activate(owner);
    d.SetRole(late, display::WindowRole::Dialog, owner);
    d.Show(late, true);
    EXPECT_EQ(late, d.GetZOrder().back());
    d.DestroyWindow(owner);
    d.Activate(other);
    EXPECT_EQ(other, d.GetZOrder().back());
}

TEST(HeadlessDisplay, ScreenshotHasCaptionBorderAndSurface)
{
    CHeadlessDisplay d;
    auto w = d.CreateWindow(CRect(100, 100, 300, 200), true, "Shot");
    d.Show(w, true);
    d.Activate(w);
    // A plain green surface of the client size makes the window's own pixels easy to tell from
    // caption and desktop.
    d.GetBackBuffer(w)->DeleteObject();
    d.GetBackBuffer(w)->CreateBitmap(200, 100, RGB(0, 255, 0));
    CBitmap screen;
    d.ComposeScreen(&screen);
    EXPECT_EQ(RGB(0, 255, 0), screen.GetPixel(150, 150));
    // The caption lies above the client rectangle, whose top is 100; this is two rows below the
    // caption's upper edge.
    EXPECT_EQ(RGB(0, 0, 128), screen.GetPixel(250, 100 - CHeadlessDisplay::kCaption + 2));
    EXPECT_EQ(RGB(0, 128, 128), screen.GetPixel(10, 10));
    std::string path = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/headless_screenshot.png";
    ASSERT_TRUE(d.SaveScreenshot(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(d.SaveScreenshot("/nonexistent-dir/x.png"));
}

TEST(HeadlessDisplay, WaitReturnsOnWakeFromAnotherThreadAndOnTimeout)
{
    CHeadlessDisplay d;
    d.Wait(std::chrono::milliseconds(1));
    // Wake may run before the wait below begins, so it has to be remembered; otherwise that wait,
    // having no time limit, would hang.
    std::thread t([&] { d.Wake(); });
    d.Wait(std::nullopt);
    t.join();
    d.DestroyWindow(12345);  // unknown windows are ignored
    EXPECT_EQ(nullptr, d.GetBackBuffer(12345));
}

}  // namespace
