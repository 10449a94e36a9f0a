// Reads arbitrary bytes as a part's page-image list (the first two bytes choose the file version),
// then writes it and reads it back.
#include "image/pages/PageImage.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <vector>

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
    return 0;
}
