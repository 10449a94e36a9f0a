// CRecordingDC: a device context that draws nothing and logs every drawing call with the arguments
// the caller passed (logical coordinates) and the state it ran under, so tests can compare the calls
// a drawing routine makes. Measuring works as on a screen DC (same fonts, same metrics).
#pragma once

#include "platform/gdi/CDC.h"

#include <string>
#include <vector>

struct GdiCall {
    std::string op;            // "LineTo", "Rectangle", "TextOut", ...
    std::vector<LONG> args;    // in the order of the call's parameters
    CString text;              // the text of text calls
    GdiState state;
    bool operator==(const GdiCall& o) const { return op == o.op && args == o.args && text == o.text && state == o.state; }
    bool operator!=(const GdiCall& o) const { return !(*this == o); }
    // "LineTo(1,2,30,2)" without the state; ToString(true) appends it.
    std::string ToString(bool withState = false) const;
};

class CRecordingDC : public CDC {
public:
    // The nominal surface size answers GetClipBox and GetDeviceCaps.
    explicit CRecordingDC(int width = 32767, int height = 32767, int dpi = 96);
    const std::vector<GdiCall>& GetCalls() const;
    // The calls' ToString(), one per entry: handy for comparing in tests.
    std::vector<std::string> GetCallStrings() const;
    void ClearCalls();
};
