// Reads arbitrary bytes as a run of recognition rectangles and writes each back: it reads back
// equal, and writing it again gives the same bytes.
#include "image/pages/RecogRect.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    r.SetData(std::vector<BYTE>(data, data + size));
    for (int i = 0; i < 1024 && !r.AtEnd(); ++i) {
        tagRecogRect rect;
        rect.Read(r);
        CQsnWriteStream w;
        rect.Write(w);
        CQsnReadStream back(w, nullptr);
        tagRecogRect again;
        again.Read(back);
        if (!r.IsOverrun() && !(again == rect) && rect.page != -1) __builtin_trap();
        CQsnWriteStream w2;
        again.Write(w2);
        if (!r.IsOverrun() && (w2.GetLength() != w.GetLength() ||
                               !std::equal(w.GetData(), w.GetData() + w.GetLength(), w2.GetData())))
            __builtin_trap();
    }
    return 0;
}
