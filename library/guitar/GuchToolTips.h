// The tool tips of the guitar chord dialog and the frets page: the window turns tool tips on for
// its controls and answers each control's request for its text with the string listed for it.
#pragma once

#include "platform/core/CString.h"
#include "platform/ui/Wnd.h"

#include <span>

struct tagGuchTip {
    int control;
    UINT text;
};

class CGuchToolTips {
public:
    explicit CGuchToolTips(std::span<const tagGuchTip> tips) : m_tips(tips) {}

    // The string of the control's tip; empty for a control without one.
    CString TextOf(int control) const;
    // Answers a TTN_NEEDTEXT notification about one of the listed controls with its text; false
    // for any other notification, which the window passes on.
    bool Answer(LPARAM lParam);

private:
    std::span<const tagGuchTip> m_tips;
    CString m_text;   // the text last given, alive while the tool tip reads it
};
