#include "ElementDlgFixture.h"

#include "platform/core/MessageBox.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/MessageBoxDialog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace elementdlgtest {

void ElementDlgTest::SetUp()
{
    DialogFixture::SetUp();
    if (HasFatalFailure())
        return;
    // The element defaults with their factory values, and the question before hiding a staff.
    settings.CreateSchemaTree(false);
    settings.AddBool(1063, false, true);
    settings.CreateHiddenTree(false);
    const int ints[][2] = {{1025, 50}, {1026, 105}, {1027, 25}, {1028, 50}, {1029, 105}, {1030, 5}, {1047, 100},
                           {1048, 150}, {1049, 100}, {1050, 35}, {1051, 100}, {1052, 50}, {1062, 32}, {1064, 30},
                           {1065, 25}, {1066, 50}, {1067, 0}, {1068, 50}};
    for (const auto& row : ints)
        settings.AddInt(row[0], false, row[1]);
    for (int kind = 0; kind < 16; ++kind)
        settings.AddInt(1031 + kind, false, 60 + kind);
    for (int kind = 1; kind <= 8; ++kind)
        settings.AddInt(1052 + kind, false, 30 * kind);
    SetApplicationProperties(&settings);
}

void ElementDlgTest::TearDown()
{
    SetApplicationProperties(nullptr);
    DialogFixture::TearDown();
}

void ElementDlgTest::Choose(CDialog& dlg, int id, int index)
{
    CWnd* combo = dlg.GetDlgItem(id);
    ASSERT_NE(nullptr, combo);
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
}

void ElementDlgTest::Slide(CDialog& dlg, int id, int position)
{
    CWnd* slider = dlg.GetDlgItem(id);
    ASSERT_NE(nullptr, slider);
    slider->SendMessage(TBM_SETPOS, TRUE, position);
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
}

void ElementDlgTest::Type(CDialog& dlg, int id, const char* text) { dlg.GetDlgItem(id)->SetWindowText(text); }

CString ElementDlgTest::Text(const CDialog& dlg, int id)
{
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text;
}

int ElementDlgTest::Number(const CDialog& dlg, int id) { return std::atoi(Text(dlg, id).GetString()); }

bool ElementDlgTest::Checked(const CDialog& dlg, int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }

bool ElementDlgTest::Enabled(const CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
bool ElementDlgTest::Shown(const CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }

int ElementDlgTest::Selected(const CDialog& dlg, int id) { return static_cast<int>(dlg.GetDlgItem(id)->SendMessage(CB_GETCURSEL)); }

CString ElementDlgTest::SelectedText(const CDialog& dlg, int id)
{
    const int selected = Selected(dlg, id);
    char buffer[256] = {};
    if (selected >= 0)
        dlg.GetDlgItem(id)->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(buffer));
    return CString(buffer);
}

int ElementDlgTest::SliderPos(const CDialog& dlg, int id) { return static_cast<int>(dlg.GetDlgItem(id)->SendMessage(TBM_GETPOS)); }

namespace {

// The widest line of a text (without the mnemonic marks) and the number of lines.
CSize TextSize(CDC& dc, const CString& text)
{
    CSize size(0, 0);
    std::string all = text.GetString();
    all.erase(std::remove(all.begin(), all.end(), '&'), all.end());
    size_t start = 0;
    int lines = 0;
    while (true) {
        const size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const CSize extent = dc.GetTextExtent(CString(line.c_str()));
        size.cx = std::max(size.cx, extent.cx);
        size.cy += extent.cy;
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return size;
}

}  // namespace

void ElementDlgTest::ExpectNothingClipped(CDialog& dlg, const char* name)
{
    CRect client;
    dlg.GetClientRect(&client);
    CClientDC dc(&dlg);
    // The children come in template order, which names each one's class.
    const CDialogTemplate* t = CResourceSet::Instance().FindDialog(dlg.m_nIDTemplate);
    ASSERT_NE(nullptr, t) << name;
    size_t index = 0;
    for (CWnd* w = dlg.GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT), ++index) {
        ASSERT_LT(index, t->controls.size()) << name;
        const CControlTemplate& c = t->controls[index];
        ASSERT_EQ(c.id, static_cast<int>(static_cast<short>(w->GetDlgCtrlID()))) << name << " child " << index;
        if (!w->IsWindowVisible())
            continue;
        CRect r;
        w->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        CString text;
        w->GetWindowText(text);
        const std::string what = std::string(name) + " control " + std::to_string(w->GetDlgCtrlID()) + " \"" + text.GetString() + "\"";
        EXPECT_TRUE(client.left <= r.left && r.right <= client.right && client.top <= r.top && r.bottom <= client.bottom) << what;
        CFont* font = w->GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        const DWORD style = w->GetStyle();
        int margin = -1;
        if (c.kind == ControlClass::Button) {
            const DWORD kind = style & 0x0F;
            margin = (kind == BS_GROUPBOX) ? 16 : (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) ? 6 : 18;
        } else if (c.kind == ControlClass::Static) {
            margin = 0;
        }
        if (margin >= 0 && !text.IsEmpty()) {
            const CSize size = TextSize(dc, text);
            EXPECT_LE(size.cx + margin, r.Width()) << what;
            if ((style & 0x0F) != BS_GROUPBOX) {
                EXPECT_LE(size.cy, r.Height()) << what;
            }
        }
        if (c.kind == ControlClass::ComboBox) {
            const int count = static_cast<int>(w->SendMessage(CB_GETCOUNT));
            for (int i = 0; i < count; ++i) {
                char buffer[256] = {};
                w->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
                const CString item(buffer);
                EXPECT_LE(dc.GetTextExtent(item).cx + 20, r.Width()) << what << " item " << item.GetString();
            }
        }
        if (old)
            dc.SelectObject(old);
    }
}

void ElementDlgTest::Screenshot(CDialog& dlg, const char* name)
{
    AfxPumpPending();
    ExpectNothingClipped(dlg, name);
    DialogFixture::Screenshot(name);
}

}  // namespace elementdlgtest
