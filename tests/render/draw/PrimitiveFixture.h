// A drawing context on a recording DC with one five-line staff, for the primitive tests: zoom 5,
// staff space 160 score units (8 pixels), the top line at row 100 and x 2000 at column 100, so that
// px(x) = x / 20 and the row of staff position p is 100 + (0x8008 - p) × 4.
#pragma once

#include "render/draw/ScoreDrawer.h"

#include "DrawTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

class PrimitiveTest : public ::testing::Test {
protected:
    static constexpr int kS = 8;
    static constexpr int kTop = 100;
    static constexpr int kMiddle = 0x88004;     // position word of the middle line
    static constexpr int kFineMiddle = 0x8800400;

    void SetUp() override
    {
        // Distinct palette colours, so that colour changes show in the recorded state.
        app.CreateSchemaTree(false);
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id)
            app.AddDword(id, false, RGB(id - 1540, 2 * (id - 1540), 60));
        SetApplicationProperties(&app);
        Build(5.0, 160);
    }
    void TearDown() override
    {
        d.DetachDC();
        SetApplicationProperties(nullptr);
    }

    // Lays the staff out again at another zoom and staff space (score units).
    void Build(double zoom, int staffSpaceUnits)
    {
        d.DetachDC();
        d.SetZoomPercent(zoom);
        d.Reset(4);
        d.AddPageFrame(Page(), 40000, 40000, 0, 0, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, Staff(), 0, 2000, staffSpaceUnits, 2000, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        d.ComputeTextStaffSpace();
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(Staff());
        d.UseStaffOrigin();
        dc.ClearCalls();
    }

    static const CScorePage* Page() { return reinterpret_cast<const CScorePage*>(uintptr_t{0x100}); }
    static const CLineStaff* Staff() { return reinterpret_cast<const CLineStaff*>(uintptr_t{0x200}); }

    // The recorded calls: shapes with their arguments, text as "TextOut(x,y,<text>,a<align>)" with
    // single bytes outside ASCII letters written as #HH.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls()) {
            if (c.op != "TextOut") {
                out.push_back(c.ToString());
                continue;
            }
            out.push_back(Text(c.args[0], c.args[1], c.text.GetString(), c.state.textAlign));
        }
        return out;
    }
    // An expected glyph of the music font's table.
    static std::string G(int x, int y, int glyphIndex, UINT align)
    {
        return Text(x, y, std::string(1, static_cast<char>(GlyphCode(glyphIndex))), align);
    }
    static std::string Text(long x, long y, const std::string& text, UINT align)
    {
        std::string shown;
        for (unsigned char ch : text) {
            char buf[8];
            if (ch > 0x20 && ch < 0x7F && ch != '#') shown += static_cast<char>(ch);
            else {
                std::snprintf(buf, sizeof buf, "#%02X", ch);
                shown += buf;
            }
        }
        return "TextOut(" + std::to_string(x) + "," + std::to_string(y) + "," + shown + ",a" + std::to_string(align) + ")";
    }
    static constexpr UINT kBaseLeft = TA_BASELINE | TA_LEFT;
    static constexpr UINT kBaseRight = TA_BASELINE | TA_RIGHT;
    static constexpr UINT kBaseCentre = TA_BASELINE | TA_CENTER;
    static constexpr UINT kBottomLeft = TA_BOTTOM | TA_LEFT;
    static constexpr UINT kBottomCentre = TA_BOTTOM | TA_CENTER;
    static constexpr UINT kTopCentre = TA_TOP | TA_CENTER;

    IPropertiesOwner app;
    CRecordingDC dc;
    CScoreDrawer d;
};
