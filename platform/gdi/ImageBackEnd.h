// The image target (not for system code): a bitmap's pixels, for CImageDC, memory DCs and the
// display layer's window surfaces.
#pragma once

#include "platform/gdi/RasterBackEnd.h"

#include <memory>

namespace gdi {

class ImageBackEnd : public RasterBackEnd {
public:
    ImageBackEnd(std::shared_ptr<BitmapData> bitmap, int dpi);
    CSize Size() const override;
    int Dpi() const override { return m_dpi; }

protected:
    BitmapData& Surface() const override { return *m_bitmap; }

private:
    std::shared_ptr<BitmapData> m_bitmap;  // kept alive while the DC draws on it
    int m_dpi;
};

}  // namespace gdi
