// The key pickers of the MIDI dialogs: a combo box listing the 128 MIDI keys from the highest down,
// by drum name or by pitch name.
#pragma once

class CComboBox;

// Appends 128 items, key 127 first (the box is not emptied): the key's drum name in the name set
// when drumNames is set, else its pitch name; each item's data is its key. Item 0 ends selected.
void FillKeyNameCombo(CComboBox& box, bool drumNames, int nameSet);
