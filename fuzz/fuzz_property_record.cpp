// The document property record inside a score file: the first two bytes pick the file version,
// the rest is the record. What was read is written, read back by a document of the same schema
// and written again to the same bytes (the record carries every value it holds).
#include "app/settings/PropertyStore.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void BuildSchema(IPropertiesOwner& doc)
{
    doc.CreateSchemaTree(false);
    doc.AddBool(0x2001, false, true);
    doc.AddInt(0x2002, false, 1);
    doc.AddDword(0x2003, false, 2);
    doc.AddDouble(0x2004, false, 3.5);
    doc.AddString(0x2005, false, "Times New Roman");
    doc.AddFilePath(0x2006, false, "");
    doc.AddFont(0x2007, false, LOGFONT{});
    doc.AddCommand(0x2008, 1);
    doc.CreateHiddenTree(false);
    doc.AddInt(0x206b, false, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    IPropertiesOwner doc;
    BuildSchema(doc);
    CQsnReadStream stream(CString(), nullptr);
    stream.SetData(std::vector<BYTE>(data + 2, data + size));
    stream.SetVersion(static_cast<WORD>(data[0] << 8 | data[1]));
    doc.ReadFromStream(stream);
    // What was read must write again, and read back the same.
    CQsnWriteStream out;
    doc.WriteToStream(out);
    IPropertiesOwner back;
    BuildSchema(back);
    CQsnReadStream again(out, nullptr);
    if (!back.ReadFromStream(again) || !again.AtEnd()) std::abort();
    CQsnWriteStream out2;
    back.WriteToStream(out2);
    if (out2.GetBytes() != out.GetBytes()) std::abort();
    return 0;
}
