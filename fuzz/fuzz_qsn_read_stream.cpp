// Drives the score-file reader with arbitrary bytes: a header, then a walk of reads chosen by the
// input itself. Every read must stay inside the data. Each whole value read that has a writer is
// written, read back equal, and written again to the same bytes. A text in Windows-1252 or code
// page 932 comes back as that code page holds it (bytes that do not decode become '?', and a
// character with two codes takes one).
#include "platform/core/CodePage.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class Value, class Write, class Read>
void CheckRoundTrip(const Value& value, Write write, Read read, const Value& carried)
{
    CQsnWriteStream w;
    write(w, value);
    CQsnReadStream back(w, nullptr);
    const Value again = read(back);
    if (back.IsOverrun() || !back.AtEnd() || !(again == carried)) std::abort();
    // A value that was not in its carried form is checked again from that form.
    if (!(value == carried)) return CheckRoundTrip(carried, write, read, carried);
    CQsnWriteStream w2;
    write(w2, again);
    if (w2.GetBytes() != w.GetBytes()) std::abort();
}

template <class Value, class Write, class Read>
void CheckRoundTrip(const Value& value, Write write, Read read)
{
    CheckRoundTrip(value, write, read, value);
}

// The text as its code page holds it.
std::string Carried(const std::string& text, BYTE code)
{
    if (code == QSN_CODE_UTF8) return text;
    const UINT codePage = code == QSN_CODE_932 ? CP_932 : CP_1252;
    return WideToMultiByte(codePage, MultiByteToWide(codePage, text));
}

// A string the writer had to cut (its UTF-8 form over 65535 bytes) cannot come back whole.
bool FitsOneString(const std::string& text, BYTE code)
{
    CQsnWriteStream w;
    w.WriteStdString(text, code);
    const std::vector<BYTE> bytes = w.GetBytes();
    return static_cast<size_t>(bytes[1] << 8 | bytes[2]) < CQsnWriteStream::kMaxCount;
}

} // namespace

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
        case 2: {
            const BYTE code = static_cast<BYTE>(1 + op / 10 % 3);
            const CString text = r.ReadCString(code);
            if (!r.IsOverrun() && FitsOneString(text.str(), code))
                CheckRoundTrip(
                    text, [code](CQsnWriteStream& w, const CString& t) { w.WriteCString(t, code); },
                    [code](CQsnReadStream& s) { return s.ReadCString(code); },
                    CString(Carried(text.str(), code).c_str()));
            break;
        }
        case 3: {
            const BYTE code = static_cast<BYTE>(op / 10 % 5);
            const std::string text = r.ReadStdString(code);
            if (!r.IsOverrun() && code >= QSN_CODE_1252 && code <= QSN_CODE_UTF8 && FitsOneString(text, code))
                CheckRoundTrip(
                    text, [code](CQsnWriteStream& w, const std::string& t) { w.WriteStdString(t, code); },
                    [code](CQsnReadStream& s) { return s.ReadStdString(code); }, Carried(text, code));
            break;
        }
        case 4: r.ReadStringToBuffer(buffer, sizeof(buffer), static_cast<BYTE>(1 + op / 10 % 3)); break;
        case 5: r.ReadBlob(blob, sizeof(blob)); break;
        case 6:
            r.ReadIdList(ids);
            if (!r.IsOverrun())
                CheckRoundTrip(
                    ids, [](CQsnWriteStream& w, const std::vector<DWORD>& v) { w.WriteIdList(v); },
                    [](CQsnReadStream& s) {
                        std::vector<DWORD> v;
                        s.ReadIdList(v);
                        return v;
                    });
            break;
        case 7: {
            const std::vector<BYTE> bytes = r.ReadByteVector();
            if (!r.IsOverrun())
                CheckRoundTrip(
                    bytes, [](CQsnWriteStream& w, const std::vector<BYTE>& v) { w.WriteBlob(v.data(), v.size()); },
                    [](CQsnReadStream& s) { return s.ReadByteVector(); });
            break;
        }
        case 8: r.SetVersion(static_cast<WORD>(r.ReadWord())); break;
        default: {
            CDrumMap& map = r.GetDefaultDrumMap();
            map.Read(r);
            if (!r.IsOverrun())
                CheckRoundTrip(
                    map, [](CQsnWriteStream& w, const CDrumMap& m) { m.Write(w); },
                    [](CQsnReadStream& s) {
                        CDrumMap m;
                        m.Read(s);
                        return m;
                    });
            break;
        }
        }
    }
    return 0;
}
