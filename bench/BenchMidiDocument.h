// A song with its own instrument list and object ids, owned by a document that has no views and
// no history, for the MIDI benchmarks and the MIDI file fuzz target. (Generated MIDI files are
// written with CMidiByteBuffer.)
#pragma once

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"

class CBenchMidiDocument : public IMidiDocument {
public:
    CBenchMidiDocument()
    {
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
    }
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return nullptr; }
    DWORD* GetIdCounter() override { return &counter; }
    DWORD counter = 0;
    CMidiInstrumentList instruments{this};
    CMidi song;
};
