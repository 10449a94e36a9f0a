// CRecogRectSlot: an element's recognition region held out of line. Only elements made from a
// scanned page have one; every other element keeps a null pointer instead of the whole rectangle.
#pragma once

#include "image/pages/RecogRect.h"

#include <memory>

class CRecogRectSlot {
public:
    // The region; the empty one (page -1, all zero) when none is held.
    const tagRecogRect& Get() const { return m_rect ? *m_rect : kNone; }
    // The empty region frees the slot.
    void Set(const tagRecogRect& rect)
    {
        if (rect == kNone) m_rect.reset();
        else if (m_rect) *m_rect = rect;
        else m_rect = std::make_unique<tagRecogRect>(rect);
    }
    void Read(CQsnReadStream& stream)
    {
        tagRecogRect rect;
        rect.Read(stream);
        Set(rect);
    }
    void Write(CQsnWriteStream& stream) const { Get().Write(stream); }

private:
    static constexpr tagRecogRect kNone{};
    std::unique_ptr<tagRecogRect> m_rect;
};
