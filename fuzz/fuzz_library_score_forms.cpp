// Reads arbitrary bytes as the instrument template list and the text style table of a score record
// (the first two bytes choose the file version), then writes and reads the result back: both read
// back equal, and writing them again gives the same bytes.
#include "library/data/InstrumentTemplates.h"
#include "library/data/TextStyles.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(static_cast<WORD>((data[0] << 8) | data[1]));
    r.SetData(std::vector<BYTE>(data + 2, data + size));

    CInstrumentTemplateList templates{CInstrumentTemplateList::EmptyList{}};
    const bool templatesRead = templates.Read(r);
    CETextStyleMgr styles;
    const bool stylesRead = templatesRead && styles.Read(r);
    if (styles.GetSize() < STANDARD_TEXT_STYLE_COUNT) std::abort();
    if (templates.GetCount() < 0 || templates.GetCount() > MAX_INSTRUMENT_TEMPLATES) std::abort();
    if (!stylesRead) return 0;

    CQsnWriteStream w;
    templates.Write(w);
    styles.Write(w);
    CQsnReadStream again(w, nullptr);
    CInstrumentTemplateList templatesBack{CInstrumentTemplateList::EmptyList{}};
    CETextStyleMgr stylesBack;
    if (!templatesBack.Read(again) || !stylesBack.Read(again) || !again.AtEnd()) std::abort();
    if (!(templatesBack == templates) || !(stylesBack == styles)) std::abort();
    CQsnWriteStream w2;
    templatesBack.Write(w2);
    stylesBack.Write(w2);
    if (w2.GetLength() != w.GetLength() || !std::equal(w.GetData(), w.GetData() + w.GetLength(), w2.GetData()))
        std::abort();
    return 0;
}
