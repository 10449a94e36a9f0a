// Reads arbitrary bytes as the drum track settings record of a score (the first two bytes choose
// the file version), then writes, reads back and walks the result. What was read reads back with
// the same entries, and writing it again gives the same bytes.
#include "score/stream/QsnStream.h"
#include "tools/drum/DrumTrackSettings.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    CDrumData::SetPatternFolders(CString(), CString());  // no pattern files are read
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(static_cast<WORD>((data[0] << 8) | data[1]));
    r.SetData(std::vector<BYTE>(data + 2, data + size));
    CDrumTrackSettings s;
    s.Read(r);
    CQsnWriteStream w;
    s.Write(w);
    CQsnReadStream back(w, nullptr);
    CDrumTrackSettings again;
    again.Read(back);
    if (back.IsOverrun() || !back.AtEnd() || again.GetEntries() != s.GetEntries()) std::abort();
    CQsnWriteStream w2;
    again.Write(w2);
    if (w2.GetBytes() != w.GetBytes()) std::abort();
    for (int i = 0; i < static_cast<int>(s.GetCount()); ++i) {
        s.Select(i);
        s.GetStartLowerBound();
        s.GetStartUpperBound();
        s.GetSelection()->FormatRange();
    }
    s.FindMeasure(3);
    CDrumData* e = nullptr;
    while (s.NextEntry(e)) e->SeekMeasure(7);
    return 0;
}
