// CMidiControllersView: the lower pane of the piano-roll frame.
#pragma once

#include "midi/views/MidiViews.h"

class CMidiControllersView : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiControllersView)
};
