/*
 * Lists one combo item per MIDI key and stores the key as item data; when an insert fails, no data
 * is set and the loop goes on.
 */
#include "console/mididlg/KeyNameCombo.h"

#include "library/data/InstrumentNames.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/ui/Controls.h"

void FillKeyNameCombo(CComboBox& box, bool drumNames, int nameSet)
{
    for (int key = 127; key >= 0; --key) {
        const int item = box.AddString(drumNames ? GetDrumName(key, nameSet) : FormatPitchName(key));
        if (item >= 0) box.SetItemData(item, static_cast<DWORD_PTR>(key));
    }
    box.SetCurSel(0);
}
