// Reads arbitrary bytes as the clipboard text another program offers (UTF8_STRING, or STRING in
// ISO 8859-1, as the first byte chooses) and pastes it into a single-line edit with a text limit
// and into a multi-line edit. The conversion keeps the text within its bytes and the edits within
// their limits.
#include "platform/core/CodePage.h"
#include "platform/display/X11Text.h"
#include "platform/ui/Controls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The text another program holds on the clipboard.
class CForeignClipboard : public IClipboardStore {
public:
    void SetText(const CString& text) override { m_text = text; }
    std::optional<CString> GetText() const override { return m_text; }
    CString m_text;
};

CWnd& Parent()
{
    static CWnd* parent = [] {
        auto* wnd = new CWnd;
        wnd->CreateEx(0, nullptr, "fuzz", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0);
        return wnd;
    }();
    return *parent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = (data[0] & 1) ? display::x11text::Latin1ToCp1252(bytes) : Utf8ToCp1252(bytes);
    // Each character of the source gives at most one byte.
    if (text.size() > bytes.size())
        __builtin_trap();
    static CForeignClipboard clipboard;
    AfxSetClipboardStore(&clipboard);
    clipboard.m_text = CString(text.c_str(), static_cast<int>(text.size()));
    const int limit = 1 + data[0] % 64;
    for (const DWORD style : {DWORD(ES_AUTOHSCROLL), DWORD(ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL)}) {
        CEdit edit;
        if (!edit.Create(WS_CHILD | WS_VISIBLE | style, CRect(0, 0, 200, 60), &Parent(), 1000))
            __builtin_trap();
        const bool limited = !(style & ES_MULTILINE);
        if (limited)
            edit.SetLimitText(static_cast<UINT>(limit));
        edit.SetWindowText("a");
        edit.SetSel(1, 1);
        edit.Paste();
        CString now;
        edit.GetWindowText(now);
        if (limited && now.GetLength() > limit)
            __builtin_trap();
        if (now.GetLength() > 1 + static_cast<int>(text.size()))
            __builtin_trap();
        edit.DestroyWindow();
    }
    AfxSetClipboardStore(nullptr);
    return 0;
}
