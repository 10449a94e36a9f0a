/*
 * Keeps the installed dialog factories, one std::function each for the whole process, behind a
 * setter and a getter. Each sits in a function-local static built on first use, so a setter that
 * runs during another file's static initialisation still finds a constructed object. Until its
 * setter runs, a getter answers an empty std::function, which callers must test because calling it
 * throws.
 */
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
}  // namespace

void SetMidiSystemDialogFactory(MidiSystemDialogFactory factory) { SystemFactory() = std::move(factory); }
void SetMidiFileDialogFactory(MidiFileDialogFactory factory) { FileFactory() = std::move(factory); }
void SetMidiSelectionDialogFactory(MidiSelectionDialogFactory factory) { SelectionFactory() = std::move(factory); }
const MidiSystemDialogFactory& GetMidiSystemDialogFactory() { return SystemFactory(); }
const MidiFileDialogFactory& GetMidiFileDialogFactory() { return FileFactory(); }
const MidiSelectionDialogFactory& GetMidiSelectionDialogFactory() { return SelectionFactory(); }
