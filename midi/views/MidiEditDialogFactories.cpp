/*
 * Keeps one replaceable callable for each of the three dialogs in function-local statics and
 * answers the dialog interface by forwarding to whichever is installed at the moment of the call.
 * An empty callable yields false, so the settings or percentages stay as the caller passed them.
 */
#include "midi/views/MidiEditDialogFactories.h"

namespace {

// A function-local static is built on first use, so a setter called from another file's static
// initialiser still finds a constructed object.
MidiPasteDialogFactory& PasteFactory()
{
    static MidiPasteDialogFactory factory;
    return factory;
}
MidiVelocityDurationDialogFactory& VelocityDurationFactory()
{
    static MidiVelocityDurationDialogFactory factory;
    return factory;
}
MidiTrackDialogFactory& TrackFactory()
{
    static MidiTrackDialogFactory factory;
    return factory;
}

class CFactoryEditDialogs : public IMidiEditDialogs {
public:
    bool RunPasteSpecial(CMidiPart& part, PasteSettings& settings, CWnd* owner) override
    {
        return PasteFactory() && PasteFactory()(part, settings, owner);
    }
    bool RunVelocityDuration(int& velocityPercent, int& durationPercent, CWnd* owner) override
    {
        return VelocityDurationFactory() && VelocityDurationFactory()(velocityPercent, durationPercent, owner);
    }
    void RunTrackDialog(CMidiTrack& track, CWnd* owner) override
    {
        if (TrackFactory())
            TrackFactory()(track, owner);
    }
};

}  // namespace

void SetMidiPasteDialogFactory(MidiPasteDialogFactory factory) { PasteFactory() = std::move(factory); }
void SetMidiVelocityDurationDialogFactory(MidiVelocityDurationDialogFactory factory)
{
    VelocityDurationFactory() = std::move(factory);
}
void SetMidiTrackDialogFactory(MidiTrackDialogFactory factory) { TrackFactory() = std::move(factory); }

IMidiEditDialogs* GetFactoryEditDialogs()
{
    static CFactoryEditDialogs dialogs;
    return &dialogs;
}
