// Reads arbitrary bytes as a part's page-format list body (the first two bytes choose the file
// version), then writes, reads back and asks the list for page formats. What was read reads back
// equal, and writing it again gives the same bytes.
#include "score/model/PageFormat.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(static_cast<WORD>((data[0] << 8) | data[1]));
    r.SetData(std::vector<BYTE>(data + 2, data + size));
    CPageFormatList list;
    list.ReadFrom(r);
    CQsnWriteStream w;
    list.WriteTo(w);
    CQsnReadStream back(w, nullptr);
    CPageFormatList again;
    again.ReadFrom(back);
    if (back.IsOverrun() || !back.AtEnd() || !again.HasSameContent(list)) std::abort();
    CQsnWriteStream w2;
    again.WriteTo(w2);
    if (w2.GetBytes() != w.GetBytes()) std::abort();

    CPageFormat f;
    list.ResetCursor();
    for (int page = 0; page < 4; ++page) {
        list.NextPageFormat(&f);
        f.GetDescription();
        f.GetSizeDescription();
        f.GetAreaWidth();
    }
    list.GetFormatForPage(&f, -1);
    list.MoveLeftEdge(list.GetRecognizedCount() + 1, -7);
    list.Scale(37);
    return 0;
}
