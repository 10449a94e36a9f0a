/*
 * Turns logged drawing calls into text and gives CRecordingDC access to the log its back end
 * keeps. The constructor attaches a RecordingBackEnd; the other methods fetch it again through
 * BackEnd() and a checked cast, so the DC holds no log of its own.
 */
#include "platform/gdi/RecordingBackEnd.h"

#include "platform/core/CodePage.h"
#include "platform/gdi/RecordingDC.h"

#include <algorithm>

std::string GdiCall::ToString(bool withState) const
{
    std::string out = op + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(args[i]);
    }
    // A text call prints its quotes even when the text is empty, as in TextOut(5,7,"").
    if (!text.IsEmpty() || op.find("Text") != std::string::npos) {
        if (!args.empty()) out += ",";
        out += '"';
        out += Cp1252ToUtf8(text.str());
        out += '"';
    }
    out += ")";
    if (withState) {
        out += ' ';
        out += state.ToString();
    }
    return out;
}

// ---- CRecordingDC

CRecordingDC::CRecordingDC(int width, int height, int dpi)
{
    AttachBackEnd(std::make_unique<gdi::RecordingBackEnd>(CSize(std::max(1, width), std::max(1, height)), dpi > 0 ? dpi : 96));
}

namespace {

gdi::RecordingBackEnd* RecordingOf(gdi::CDCBackEnd* backEnd) { return dynamic_cast<gdi::RecordingBackEnd*>(backEnd); }

}  // namespace

const std::vector<GdiCall>& CRecordingDC::GetCalls() const
{
    // Returned by reference when there is no recording back end, so it must outlive the call.
    static const std::vector<GdiCall> none;
    const gdi::RecordingBackEnd* r = RecordingOf(BackEnd());
    return r ? r->Calls() : none;
}

std::vector<std::string> CRecordingDC::GetCallStrings() const
{
    std::vector<std::string> out;
    for (const GdiCall& c : GetCalls()) out.push_back(c.ToString());
    return out;
}

void CRecordingDC::ClearCalls()
{
    if (gdi::RecordingBackEnd* r = RecordingOf(BackEnd())) r->ClearCalls();
}
