/*
 * Checks the device context that records drawing instead of showing it. A drawing call appends an
 * entry holding its arguments and a copy of the state in force at that moment, while SelectObject
 * and the setters change the current state without adding an entry. The tests therefore select
 * objects and set attributes first, draw, and then read the state out of the log. They also
 * compare whole states before and after, to show that pushes and pops balance, and one test runs
 * the same kind of calls on a CDC that has no target.
 */
#include "platform/gdi/RecordingDC.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

TEST(GdiRecordingDC, BalancedPushAndPopOfPenBrushAndColourLeaveTheStateUnchanged)
{
    CRecordingDC dc;
    // Held by value, so later changes to the DC can't reach it and it can serve as the reference
    // for the comparisons below.
    const GdiState before = dc.GetState();

    CPen pen(PS_DOT, 0, RGB(10, 20, 30));
    CBrush brush(RGB(1, 2, 3));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const COLORREF oldText = dc.SetTextColor(RGB(200, 0, 0));
    const int oldRop = dc.SetROP2(R2_XORPEN);
    // The old objects are selected again further down, so the test stops here if either one is
    // missing.
    ASSERT_NE(oldPen, nullptr);
    ASSERT_NE(oldBrush, nullptr);

    // The state is copied into the log when something is drawn, so this call is what makes the
    // pushed pen, brush, colour and mode visible through GetCalls().
    dc.Rectangle(1, 2, 30, 40);
    const GdiState during = dc.GetCalls().back().state;
    // The extra parentheses are needed: braces don't protect commas from the preprocessor, which
    // would split the initialiser into several macro arguments.
    EXPECT_EQ(during.pen, (GdiPen{PS_DOT, 0, RGB(10, 20, 30)}));
    EXPECT_EQ(during.brush, (GdiBrush{BS_SOLID, RGB(1, 2, 3)}));
    EXPECT_EQ(during.textColor, RGB(200, 0, 0));
    EXPECT_EQ(during.rop2, R2_XORPEN);
    EXPECT_NE(during, before);

    dc.SetROP2(oldRop);
    dc.SetTextColor(oldText);
    // SelectObject hands back what it replaces, so each pop also proves that the object pushed
    // above was still the selected one.
    EXPECT_EQ(dc.SelectObject(oldBrush), &brush);
    EXPECT_EQ(dc.SelectObject(oldPen), &pen);
    EXPECT_EQ(dc.GetState(), before);

    // Nested pushes unwind in reverse order to the same state.
    CPen a(PS_SOLID, 3, RGB(1, 1, 1)), b(PS_SOLID, 4, RGB(2, 2, 2));
    CPen* first = dc.SelectObject(&a);
    CPen* second = dc.SelectObject(&b);
    EXPECT_EQ(second, &a);
    dc.SelectObject(second);
    dc.SelectObject(first);
    EXPECT_EQ(dc.GetState(), before);
}

TEST(GdiRecordingDC, SaveAndRestoreBringBackObjectsAttributesAndClip)
{
    CRecordingDC dc;
    const GdiState before = dc.GetState();
    const int saved = dc.SaveDC();
    CPen pen(PS_SOLID, 2, RGB(9, 9, 9));
    dc.SelectObject(&pen);
    dc.SetTextAlign(TA_BASELINE | TA_CENTER);
    dc.SetViewportOrg(5, 7);
    dc.IntersectClipRect(0, 0, 10, 10);
    // Guards the comparison below: had the clip never been set, equality after the restore would
    // prove nothing about it.
    EXPECT_TRUE(dc.GetState().clipped);
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetState(), before);
    EXPECT_FALSE(dc.RestoreDC(-1));  // nothing left to restore
}

TEST(GdiRecordingDC, DetachedDCIsANoOp)
{
    CDC never;  // no target at all
    CPen pen(PS_SOLID, 0, RGB(255, 0, 0));
    CFont font;
    const LOGFONT lf = MakeLogFont("Arial", 20);
    font.CreateFontIndirect(&lf);
    // Each setter below must report failure by its own value (null, CLR_INVALID or 0) and leave
    // nothing behind, which the comparison with this copy confirms at the end.
    const GdiState before = never.GetState();
    EXPECT_FALSE(never.IsAttached());
    EXPECT_EQ(never.GetSafeHdc(), nullptr);
    EXPECT_EQ(never.SelectObject(&pen), nullptr);
    EXPECT_EQ(never.SelectObject(&font), nullptr);
    EXPECT_EQ(never.SetTextColor(RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(never.SetROP2(R2_XORPEN), 0);
    EXPECT_FALSE(never.LineTo(10, 10));
    EXPECT_FALSE(never.Rectangle(0, 0, 5, 5));
    EXPECT_FALSE(never.TextOut(0, 0, CString("abc")));
    EXPECT_FALSE(never.PatBlt(0, 0, 4, 4, PATINVERT));
    EXPECT_EQ(never.GetTextExtent(CString("abc")), CSize(0, 0));
    ABC abc[1];
    EXPECT_FALSE(never.GetCharABCWidths('a', 'a', abc));
    GLYPHMETRICS gm;
    const MAT2 id = IdentityMat2();
    EXPECT_EQ(never.GetGlyphOutline('a', GGO_METRICS, &gm, 0, nullptr, &id), GDI_ERROR);
    RECT box;
    EXPECT_EQ(never.GetClipBox(&box), RGN_ERROR);
    EXPECT_EQ(never.GetState(), before);
}

TEST(GdiRecordingDC, EveryDrawingCallLogsItsArgumentsAndState)
{
    CRecordingDC dc(800, 600);
    CFont font;
    const LOGFONT lf = MakeLogFont("Times New Roman", -21, FW_BOLD, 1);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetViewportOrg(100, 50);
    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 10, 600);
    b.CreateRectRgn(20, 0, 30, 600);
    // CombineRgn writes into a region that must already exist, so an empty one is created first
    // and then replaced by the union.
    both.CreateRectRgn(0, 0, 0, 0);
    both.CombineRgn(&a, &b, RGN_OR);
    dc.SelectClipRgn(&both);
    CBrush red(RGB(255, 0, 0));
    const POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
    const POINT bez[4] = {{0, 0}, {5, 10}, {15, 10}, {20, 0}};
    const CRect r(1, 2, 3, 4);

    dc.MoveTo(1, 2);
    dc.LineTo(3, 4);
    dc.Rectangle(0, 0, 9, 9);
    dc.Ellipse(0, 0, 9, 9);
    dc.Polygon(tri, 3);
    dc.PolyBezier(bez, 4);
    dc.FillRect(&r, &red);
    dc.PatBlt(0, 0, 5, 6, PATINVERT);
    dc.TextOut(7, 8, CString("caf\xE9"));
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    dc.BitBlt(1, 1, 2, 2, &mem, 0, 0, SRCCOPY);

    // Arguments are logged as passed, not shifted by the viewport origin: MoveTo(1,2) stays so
    // although the origin is (100,50). Colours and raster codes appear in decimal, so RGB(255,0,0)
    // is 255 with red in the low byte, and PATINVERT, 0x5A0049, is 5898313. Text is written as
    // UTF-8, which turns the byte E9 into C3 A9.
    const std::vector<std::string> want = {
        "MoveTo(1,2)",
        "LineTo(3,4)",
        "Rectangle(0,0,9,9)",
        "Ellipse(0,0,9,9)",
        "Polygon(0,0,10,0,5,8)",
        "PolyBezier(0,0,5,10,15,10,20,0)",
        "FillRect(1,2,3,4,255)",
        "PatBlt(0,0,5,6,5898313)",
        "TextOut(7,8,\"caf\xC3\xA9\")",
        "BitBlt(1,1,2,2,0,0,13369376)",
    };
    EXPECT_EQ(dc.GetCallStrings(), want);
    for (const GdiCall& c : dc.GetCalls()) {
        EXPECT_EQ(c.state.font.face, "Times New Roman") << c.op;
        EXPECT_EQ(c.state.font.height, -21);
        EXPECT_EQ(c.state.font.weight, FW_BOLD);
        EXPECT_EQ(c.state.font.italic, 1);
        EXPECT_EQ(c.state.textAlign, TA_BASELINE | TA_RIGHT);
        EXPECT_EQ(c.state.bkMode, TRANSPARENT);
        EXPECT_EQ(c.state.viewportOrg, CPoint(100, 50));
        ASSERT_TRUE(c.state.clipped);
        // The two strips stay separate rectangles; a bounding box would wrongly admit the gap from
        // x = 10 to 20. The viewport origin doesn't move them, as a clip region is in device
        // units.
        EXPECT_EQ(c.state.clip, (std::vector<CRect>{CRect(0, 0, 10, 600), CRect(20, 0, 30, 600)}));
    }
    // Entry 8 is the TextOut. Its text field keeps the single Windows-1252 byte, unlike the UTF-8
    // form in the call string.
    EXPECT_EQ(dc.GetCalls()[8].text, CString("caf\xE9"));
    // The text measures as on a screen DC even though nothing is drawn.
    EXPECT_GT(dc.GetTextExtent(CString("caf\xE9")).cx, 0);
    dc.ClearCalls();
    EXPECT_TRUE(dc.GetCalls().empty());
}

// A new DC starts in GDI's state, which drawing code relies on without setting it; a pen selected
// over another draws with its own style and width, and deselecting restores the fresh state.
TEST(GdiRecordingDC, FreshDCHasGdiDefaultsAndASelectedPenDrawsWithItsOwnStyle)
{
    CRecordingDC dc;
    const GdiState fresh = dc.GetState();
    EXPECT_EQ(fresh.pen, (GdiPen{PS_SOLID, 0, RGB(0, 0, 0)}));
    EXPECT_EQ(fresh.brush, (GdiBrush{BS_SOLID, RGB(255, 255, 255)}));
    EXPECT_EQ(fresh.textColor, RGB(0, 0, 0));
    EXPECT_EQ(fresh.bkColor, RGB(255, 255, 255));
    EXPECT_EQ(fresh.bkMode, OPAQUE);
    EXPECT_EQ(fresh.textAlign, TA_TOP | TA_LEFT);
    EXPECT_EQ(fresh.rop2, R2_COPYPEN);
    EXPECT_FALSE(fresh.clipped);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockGdiObject(BLACK_PEN));

    CPen element(PS_DOT, 0, RGB(0, 0, 200));
    CPen* before = dc.SelectObject(&element);
    ASSERT_EQ(dc.GetCurrentPen(), &element);

    // Same style and colour as the pen it replaces, so the width of 3 in the log can come from
    // this pen alone.
    CPen copy(PS_DOT, 3, RGB(0, 0, 200));
    CPen* previous = dc.SelectObject(&copy);
    EXPECT_EQ(previous, &element);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 0);
    EXPECT_EQ(dc.GetCalls().back().state.pen, (GdiPen{PS_DOT, 3, RGB(0, 0, 200)}));
    // The pen is deselected before DeleteObject, since GDI objects must not be deleted while a DC
    // still has them selected.
    dc.SelectObject(previous);
    copy.DeleteObject();
    dc.SelectObject(before);
    EXPECT_EQ(dc.GetState(), fresh);
}
