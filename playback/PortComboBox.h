// The output-port list of the console, its strips and the MIDI dialogs: a combo box filled with
// the selected ports of the port manager.
#pragma once

#include "platform/core/Types.h"

class CComboBox;
class CMidiPortManager;

// Label kinds of the port items.
enum PortLabelKind { kPortLabelNumber = 0, kPortLabelLetter = 1, kPortLabelName = 2 };

// Empties the box and adds one item per port whose device bit is in the mask (item data: the port
// number, 0 for the mapper), labelled by number ("%d"), by letter (the mapper is A) or by device
// name. With the flag and more than one bit in the mask, "All devices" (item data -1) comes first.
// Item 0 ends selected.
void FillPortComboBox(const CMidiPortManager& manager, DWORD mask, CComboBox& box, int labelKind, bool withAll);
