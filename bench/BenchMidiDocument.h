// A song with its own instrument list and object ids, owned by a document that has no views and
// no history, for the MIDI benchmarks and the MIDI file fuzz target; and the byte writers the
// benchmarks' generated MIDI files share.
#pragma once

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"

#include <vector>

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

// A MIDI variable-length quantity, as the file writes it.
inline void PutVarLen(std::vector<BYTE>& out, DWORD value)
{
    BYTE groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value && n < 5);
    while (n > 1) out.push_back(static_cast<BYTE>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}
