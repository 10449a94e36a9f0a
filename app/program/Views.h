// The views the templates make: the score view (view/ScoreView.h) and the MIDI views
// (midi/views/MidiViews.h).
#pragma once

#include "midi/views/MidiViews.h"
#include "platform/ui/DocView.h"
#include "view/ScoreView.h"
