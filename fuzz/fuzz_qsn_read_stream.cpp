// Drives the score-file reader with arbitrary bytes: a header, then a walk of reads chosen by the
// input itself. Every read must stay inside the data.
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetData(std::vector<BYTE>(data, data + size));
    r.ReadHeader();
    std::vector<DWORD> ids;
    char buffer[32];
    BYTE blob[16];
    for (int step = 0; step < 4096 && !r.AtEnd(); ++step) {
        const BYTE op = r.ReadByte();
        switch (op % 10) {
        case 0: r.ReadDword(); break;
        case 1: r.ReadWord(); break;
        case 2: r.ReadCString(static_cast<BYTE>(1 + op / 10 % 3)); break;
        case 3: r.ReadStdString(static_cast<BYTE>(op / 10 % 5)); break;
        case 4: r.ReadStringToBuffer(buffer, sizeof(buffer), static_cast<BYTE>(1 + op / 10 % 3)); break;
        case 5: r.ReadBlob(blob, sizeof(blob)); break;
        case 6: r.ReadIdList(ids); break;
        case 7: r.ReadByteVector(); break;
        case 8: r.SetVersion(static_cast<WORD>(r.ReadWord())); break;
        default: r.GetDefaultDrumMap().Read(r); break;
        }
    }
    return 0;
}
