#include "midi/views/MidiControllersView.h"

IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiTrackGridView)
