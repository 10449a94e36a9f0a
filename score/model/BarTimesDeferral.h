// A scope in which the bars' time passes wait: while one lives on this thread, CSystem::RecalcTimes
// does nothing. A load that adds many elements to measures (each addition would recompute its
// bar) takes one, and computes every bar's times once after it has ended.
#pragma once

class CBarTimesDeferral {
public:
    CBarTimesDeferral();
    ~CBarTimesDeferral();
    CBarTimesDeferral(const CBarTimesDeferral&) = delete;
    CBarTimesDeferral& operator=(const CBarTimesDeferral&) = delete;

    // Whether a scope lives on this thread.
    static bool IsActive();
};
