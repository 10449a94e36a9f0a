// The recording target (not for system code): draws nothing and keeps every drawing call with its
// state. Measuring works as on a screen DC, through CDC's fonts.
#pragma once

#include "platform/gdi/DCBackEnd.h"

namespace gdi {

class RecordingBackEnd : public CDCBackEnd {
public:
    RecordingBackEnd(CSize size, int dpi) : m_size(size), m_dpi(dpi) {}

    CSize Size() const override { return m_size; }
    int Dpi() const override { return m_dpi; }
    bool Draws() const override { return false; }

    bool LogsCalls() const override { return true; }
    void LogCall(GdiCall call) override { m_calls.push_back(std::move(call)); }
    const std::vector<GdiCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    void DrawShape(const Shape&, const VisibleArea&) override {}
    void FillRect(const CRect&, COLORREF, const VisibleArea&) override {}
    void PatBlt(const CRect&, DWORD, COLORREF, const VisibleArea&) override {}
    void InvertRect(const CRect&, bool, const VisibleArea&) override {}
    void PutBlock(const CRect&, const SourceBlock&, const BlockMode&, const VisibleArea&) override {}
    void DrawGlyphs(const GlyphRun&, const VisibleArea&) override {}

private:
    CSize m_size;
    int m_dpi;
    std::vector<GdiCall> m_calls;
};

}  // namespace gdi
