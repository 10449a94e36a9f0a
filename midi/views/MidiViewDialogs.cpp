#include "midi/views/MidiViewDialogs.h"

namespace {
MidiSystemDialogFactory& SystemFactory()
{
    static MidiSystemDialogFactory factory;
    return factory;
}
MidiFileDialogFactory& FileFactory()
{
    static MidiFileDialogFactory factory;
    return factory;
}
MidiSelectionDialogFactory& SelectionFactory()
{
    static MidiSelectionDialogFactory factory;
    return factory;
}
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

void SetMidiSystemDialogFactory(MidiSystemDialogFactory factory) { SystemFactory() = std::move(factory); }
void SetMidiFileDialogFactory(MidiFileDialogFactory factory) { FileFactory() = std::move(factory); }
void SetMidiSelectionDialogFactory(MidiSelectionDialogFactory factory) { SelectionFactory() = std::move(factory); }
const MidiSystemDialogFactory& GetMidiSystemDialogFactory() { return SystemFactory(); }
const MidiFileDialogFactory& GetMidiFileDialogFactory() { return FileFactory(); }
const MidiSelectionDialogFactory& GetMidiSelectionDialogFactory() { return SelectionFactory(); }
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
