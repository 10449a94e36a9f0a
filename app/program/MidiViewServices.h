// What the program gives the MIDI views: the edit commands' dialogs (through the views' dialog
// factories) and the audition of keys through the playback layer.
#pragma once

void InstallMidiViewServices();
