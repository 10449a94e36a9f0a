// CScoreRuler: one of the two rulers in the 20-pixel bands of the score view. It shows the current
// page's extent as a white strip, a scale in inches or centimetres that follows zoom and scrolling,
// and draggable markers (margins and indents) that the editing controller fills.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/gdi/GdiTypes.h"

#include <vector>

class CDC;
class CScrollZoomView;

class CScoreRuler {
public:
    static constexpr int kBand = 20;

    struct Marker {
        bool nearSide = false;  // the half of the band nearer the page edge of the window
        bool barStyle = false;  // vertical ruler: a small bar instead of a pointer
        COLORREF highlight = 0;
        COLORREF shadow = 0;
        COLORREF fill = 0;
        int id = 0;
        int position = 0;  // score units from the page origin, never negative
    };

    void Init(bool vertical);
    void SetOwner(CScrollZoomView* owner) { m_owner = owner; }
    void ClearMarkers() { m_markers.clear(); }
    void AddMarker(int position, int id, bool nearSide, bool barStyle, COLORREF fill, COLORREF shadow,
                   COLORREF highlight);
    void AddStandardMarker(int position, int id, bool nearSide, bool barStyle);

    // Draws the whole band onto the window's device context (viewport origin at 0, 0).
    void Draw(CDC* windowDC);
    // The band's drawing onto a band-sized device context: extent is the client's length along the
    // ruler.
    void DrawBand(CDC& dc, int extent);
    // The scale alone, on a device context whose origin is band pixel 0.
    void DrawScale(CDC& dc, int extent);

    void OnPress(int x, int y);
    void OnDrag(int coordinate);
    void OnRelease();

    bool IsVertical() const { return m_vertical; }
    int GetDraggedId() const { return m_draggedId; }
    const std::vector<Marker>& GetMarkers() const { return m_markers; }
    // A marker's band pixel along the ruler.
    int MarkerPixel(const Marker& marker) const;

private:
    struct Geometry {
        double zoom = 0;
        int scroll = 0;  // along the ruler
        int origin = 0;  // page origin in pixels along the ruler
        int pageLength = 0;  // score units along the ruler
        double unit = 1;  // pixels per inch or centimetre
    };
    Geometry GetGeometry() const;
    void DrawPointer(CDC& dc, const Marker& marker, int a, int shape) const;
    void DrawBarMarker(CDC& dc, const Marker& marker, int m, COLORREF face) const;

    CScrollZoomView* m_owner = nullptr;
    std::vector<Marker> m_markers;
    bool m_vertical = false;
    int m_draggedId = 0;
};
