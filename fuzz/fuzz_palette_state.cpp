// Reads arbitrary bytes as a document palette state; the first byte sets where the record ends.
// A valid state reads back equal from what it writes, and writing it again gives the same bytes.
#include "score/stream/QsnStream.h"
#include "ui/palette/PaletteState.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    r.SetData(std::vector<BYTE>(data + 1, data + size));
    const size_t recordEnd = data[0] == 0 ? SIZE_MAX : static_cast<size_t>(data[0]) * 2;
    CPaletteState s;
    s.Read(r, recordEnd);
    if (r.GetPosition() > r.GetSize()) __builtin_trap();
    CQsnWriteStream w;
    s.Write(w);
    CQsnReadStream back(w, nullptr);
    CPaletteState again;
    again.Read(back);
    if (s.IsValid() && !(again == s)) __builtin_trap();
    CQsnWriteStream w2;
    again.Write(w2);
    if (w2.GetLength() != w.GetLength() || !std::equal(w.GetData(), w.GetData() + w.GetLength(), w2.GetData()))
        __builtin_trap();
    return 0;
}
