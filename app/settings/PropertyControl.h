// A control of the Properties dialog layout: its kind, place, texts and the window id it gets from
// the item it belongs to.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"

#include <vector>

// Window id offset of a control that displays (does not edit) an item's value.
constexpr int PROPERTY_VALUE_DISPLAY_ID_OFFSET = 0x4000;

// Control kinds of the Properties dialog layout.
constexpr int PROPCTRL_LABEL = 1;
constexpr int PROPCTRL_BUTTON = 2;
constexpr int PROPCTRL_CHECKBOX = 3;
constexpr int PROPCTRL_RADIO = 4;
constexpr int PROPCTRL_EDIT = 6;
constexpr int PROPCTRL_COMBO = 8;
constexpr int PROPCTRL_SLIDER = 9;

// Edit box variants: with a push button beside it, with a spin button. Slider variant 1 has a
// value label.
constexpr int PROPEDIT_PLAIN = 0;
constexpr int PROPEDIT_BUTTON = 2;
constexpr int PROPEDIT_SPIN = 7;
constexpr int PROPSLIDER_VALUE_LABEL = 1;

// Id modes of the control adders: the item's main control, a value display, or neither.
constexpr int PROPID_NONE = 0;
constexpr int PROPID_MAIN = 1;
constexpr int PROPID_DISPLAY = 2;

class CPropertyControl {
public:
    int m_kind = 0;
    int m_variant = 0;
    bool m_sorted = false;
    int m_radioValue = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    std::vector<CString> m_texts;
    CRect m_rect;
    CRect m_secondRect;
    int m_controlId = 0;
    bool m_filled = false;
    COLORREF m_fillColour = 0;
};
