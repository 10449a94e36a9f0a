// Reads arbitrary bytes as a part's page-image list (the first two bytes choose the file version),
// then writes it and reads it back: the slots read back equal, and writing again gives the same
// bytes.
#include "image/pages/PageImage.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool SameSlots(const CPageImageList& a, const CPageImageList& b)
{
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        std::string pathA, pathB;
        int pageA = -1, pageB = -1;
        if (a.GetSource(i, pathA, pageA) != b.GetSource(i, pathB, pageB) || pathA != pathB || pageA != pageB)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(static_cast<WORD>((data[0] << 8) | data[1]));
    r.SetData(std::vector<BYTE>(data + 2, data + size));
    CPageImageList list;
    list.Read(r);
    list.AllLoaded();
    std::vector<CPageImageInfo> rows;
    list.CollectInfo(rows, 0);
    CQsnWriteStream w;
    list.Write(w);
    CQsnReadStream back(w, nullptr);
    CPageImageList again;
    again.Read(back);
    if (back.IsOverrun() || !back.AtEnd() || !SameSlots(again, list)) std::abort();
    CQsnWriteStream w2;
    again.Write(w2);
    if (w2.GetBytes() != w.GetBytes()) std::abort();
    return 0;
}
