// The new-score dialog's readings of outside values: a stored system type and list position (from
// the settings hive), a system type list entry, and the system template table the chosen type
// indexes. Input: 4 bytes stored type, 2 bytes list position, 18 bytes offered flags, then the
// text (an entry, and the content of a template table). A start type lies in the list, a mapped
// type in the table's range, and loading a type the table lacks leaves the layout as it was.
#include "app/settings/SystemTemplates.h"
#include "ui/scoredlg/NewEmfDlg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 4 + 2 + CNewEmfDlg::kTypes;
    if (size < kHead) return 0;
    int32_t stored = 0;
    std::memcpy(&stored, data, 4);
    const int position = static_cast<int16_t>(data[4] | (data[5] << 8));
    std::array<int, CNewEmfDlg::kTypes> offered{};
    for (size_t i = 0; i < offered.size(); ++i) offered[i] = data[6 + i] & 1;
    const std::string text(reinterpret_cast<const char*>(data + kHead), size - kHead);

    const int start = CNewEmfDlg::StartingType(stored);
    if (start < 0 || start >= CNewEmfDlg::kTypes) std::abort();
    const int type = CNewEmfDlg::TypeOfPosition(offered, false, position);
    if (type < 0 || type >= CNewEmfDlg::kTypes || (type != 0 && !offered[static_cast<size_t>(type)])) std::abort();

    const CNewEmfDlg::TypeEntry entry = CNewEmfDlg::ParseTypeEntry(CString(text.substr(0, 64).c_str()));
    if (entry.number < 0 || entry.number > 99) std::abort();

    CSystemTemplates templates;
    templates.Parse(text);
    for (int t : {start, type, position}) {
        CSystemTypeLayout layout;
        layout.m_header = 7;
        const bool loaded = layout.LoadTemplate(templates, t, position & 1);
        if (loaded != (templates.GetAt(t) != nullptr)) std::abort();
        if (!loaded && (layout.m_header != 7 || layout.m_rowCount != 1)) std::abort();
    }
    return 0;
}
