// A drawing context on a recording surface with one line staff's frame (zoom 5, 160 units per
// staff space), for tests that compare what an element draws with what the expected primitives
// draw, call by call.
#pragma once

#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLineStaff;
class CScorePage;

namespace recorded_draw {

using DrawFn = std::function<void(CScoreDrawer&)>;

// kWithText: each recorded call also shows the text it drew. kPageWidth: the page frame's width.
template <bool kWithText = true, int kPageWidth = 40000>
struct BasicSurface {
    explicit BasicSurface(const CLineStaff* staff, bool paper = false)
    {
        d.SetZoomPercent(5.0);
        d.Reset(4);
        d.AddPageFrame(reinterpret_cast<const CScorePage*>(uintptr_t{0x100}), kPageWidth, 40000, 0, 0, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, staff, 0, 2000, 160, 2000, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        d.ComputeTextStaffSpace();
        d.Attach(&dc, false, paper);
        d.SetCurrentLineStaff(staff);
        d.UseStaffOrigin();
        dc.ClearCalls();
    }
    ~BasicSurface() { d.DetachDC(); }
    BasicSurface(const BasicSurface&) = delete;
    BasicSurface& operator=(const BasicSurface&) = delete;

    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls()) {
            if constexpr (kWithText) out.push_back(c.ToString(true) + " '" + std::string(c.text.GetString()) + "'");
            else out.push_back(c.ToString(true));
        }
        return out;
    }

    CRecordingDC dc;
    CScoreDrawer d;
};

using Surface = BasicSurface<>;

} // namespace recorded_draw
