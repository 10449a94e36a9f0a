/*
 * Fills a combo box with the selected output ports, keeping the port number as item data so that a
 * choice can be read back whatever its label.
 */
#include "playback/PortComboBox.h"

#include "platform/core/CString.h"
#include "platform/ui/Controls.h"
#include "playback/MidiPortManager.h"
#include "res/strings/StringIds.h"

#include <bit>

void FillPortComboBox(const CMidiPortManager& manager, DWORD mask, CComboBox& box, int labelKind, bool withAll)
{
    box.ResetContent();
    if (withAll && std::popcount(static_cast<uint32_t>(mask)) > 1) {
        CString all;
        all.LoadString(IDS_ALL_DEVICES);
        const int i = box.AddString(all);
        box.SetItemData(i, static_cast<DWORD_PTR>(-1));
    }
    CString label;
    for (const tagMidiPort& port : manager.GetPorts()) {
        if (!port.IsSelected(mask))
            continue;
        const int number = port.GetNumber();
        // Port 2 reads 2, C or its device name; an unknown kind leaves the label empty, but the
        // item is still added.
        if (labelKind == kPortLabelNumber)
            label.Format("%d", number);
        else if (labelKind == kPortLabelLetter)
            label.Format("%c", 'A' + number);
        else if (labelKind == kPortLabelName)
            label = port.GetName();
        const int i = box.AddString(label);
        // The index comes from AddString, so the number stays with its label even in a sorting
        // box.
        box.SetItemData(i, static_cast<DWORD_PTR>(number));
    }
    box.SetCurSel(0);
}
