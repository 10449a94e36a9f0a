// Feeds bytes to the standard MIDI file reader (the parse that ReadFile runs after loading), then
// quantises what it read on a 1/16 grid and assigns voices to every track. A refused file leaves
// the song without parts; a read song keeps every part within the bar limit. Songs of up to 64 bars
// are then arranged and transcribed into a new score.
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "tools/progress/ProgressWorker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class FuzzDocument : public IMidiDocument {
public:
    FuzzDocument()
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDocument doc;
    CMidiFileReader reader(std::vector<BYTE>(data, data + size));
    const bool ok = reader.ReadFile(doc.song);
    if (reader.GetPosition() > size) std::abort();
    if (!ok) {
        if (doc.song.GetPartCount() != 0) std::abort();
        return 0;
    }
    for (int p = 0; p < doc.song.GetPartCount(); ++p)
        if (doc.song.GetPart(p)->GetSystemCount() > CMidiFileReader::kMaxBars + 1) std::abort();
    CMidiQuantizer quantizer;
    const int grid = ComputeNoteValueTicks(doc.song, 1, 1, 6, 0);
    quantizer.m_tolerance = std::max(1, grid / 3);
    quantizer.m_interpretTuplets = true;
    quantizer.QuantizeSong(&doc.song, grid, grid);
    SetVoiceLimit(3);
    for (int p = 0; p < doc.song.GetPartCount(); ++p) {
        CMidiPart* part = doc.song.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(false); ++t) AssignVoicesInTrack(part->GetTrack(t));
    }
    for (int p = 0; p < doc.song.GetPartCount(); ++p)
        if (doc.song.GetPart(p)->GetSystemCount() > 64) return 0;
    CQuietLoadScope quiet;
    ArrangeTracksForNotation(doc.song, true);
    CScoreModelDocumentData scoreDoc;
    CScore score;
    scoreDoc.SetScore(&score, GetScoreModelFinder());
    score.SetDocument(&scoreDoc);
    CMidiToScoreJob job(&doc.song);
    job.Run(score);
    if (score.GetPartCount() > doc.song.GetPartCount()) std::abort();
    return 0;
}
