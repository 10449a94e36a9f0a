// Feeds bytes to the standard MIDI file reader (the parse that ReadFile runs after loading), then
// quantises what it read on a 1/16 grid and assigns voices to every track. A refused file leaves
// the song without parts; a read song keeps every part within the bar limit. Songs of up to 64 bars
// are then arranged and transcribed into a new score (tracks without channel events make no staff,
// a song that needs more staves than a part holds is refused); a song built from that score gets
// one note moved and its measure re-notated.
#include "bench/BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "undo/core/OperationTransaction.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/MessageBox.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBenchMidiDocument doc;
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
    // A song over the staff limit is refused with its message, before anything is written.
    if (StavesNeeded(doc.song) > CSystemManager::kMaxStaves && score.GetPartCount() != 0) std::abort();
    CMessageBoxService::Instance().ClearShown();

    // Re-notation of the first measure that holds a note, after the note moved by one tick.
    CBenchMidiDocument linked;
    linked.song.SetConversion(&CScoreMidiConversion::Instance());
    linked.song.AttachScore(&score);
    CMidiMeasure* edited = nullptr;
    CMidiNote* moved = nullptr;
    for (CMidiTrack* track = linked.song.GetFirstTrack(); track && !edited; track = linked.song.GetNextTrack(track))
        for (int m = 0; m < track->GetMeasureCount() && !edited; ++m) {
            CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int e = 0; e < measure->GetEventCount() && !edited; ++e)
                if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e)); note && note->GetStatus() == MIDI_NOTE_ON && note->GetNoteChunk()) {
                    edited = measure;
                    moved = note;
                }
        }
    if (edited && moved) {
        DisableMidiGeneration();
        const int tick = std::min(moved->GetNotatedPosition() + 1, std::max(0, edited->GetLength() - 1));
        moved->SetPositions(tick, tick);
        edited->SortByPlayedTime();
        EnableMidiGeneration();
        COperationTransaction transaction(nullptr, nullptr, scoreDoc.GetIdCounter());
        UpdateScoreFromMidiMeasures({edited}, transaction);
    }
    linked.song.AttachScore(nullptr);
    return 0;
}
