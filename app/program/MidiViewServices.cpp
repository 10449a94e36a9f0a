#include "app/program/MidiViewServices.h"

#include "console/mididlg/MidiEventDialog.h"
#include "console/mididlg/MidiTrackDialog.h"
#include "console/songdlg/MidiVelocityDurationDialog.h"
#include "midi/views/MidiEditDialogFactories.h"
#include "midi/views/MidiPasteDialog.h"
#include "midi/views/MidiSelectionDialog.h"
#include "midi/views/MidiSettingsDialogs.h"
#include "midi/views/MidiViewDialogs.h"
#include "midi/views/MidiPianoRoll.h"
#include "playback/PlaybackSettings.h"

namespace {

// Sounds the piano roll's keys on the playback window's audition note; a mode other than 0 keeps
// the key sounding until it is let go.
class CPlaybackAudition : public IMidiAudition {
public:
    void PlayAuditionNote(int key, int length, CMidiInstrument* instrument, int mode) override
    {
        ::PlayAuditionNote(key, length, instrument, mode != 0);
    }
    void StopAuditionNote() override { ::StopAuditionNote(); }
};

}  // namespace

void InstallMidiViewServices()
{
    static CPlaybackAudition audition;
    SetMidiEditDialogs(GetFactoryEditDialogs());
    SetMidiFileDialogFactory(RunMidiFileDialog);
    SetMidiSystemDialogFactory(RunMidiSystemDialog);
    SetMidiSelectionDialogFactory(RunMidiSelectionDialog);
    SetMidiPasteDialogFactory(RunMidiPasteDialog);
    SetMidiVelocityDurationDialogFactory(RunVelocityDurationDialog);
    SetMidiTrackDialogFactory(RunMidiTrackDialog);
    SetMidiEventDialogFactory(RunMidiEventDialog);
    SetMidiAudition(&audition);
}
