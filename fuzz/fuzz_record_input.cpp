// Records input into a MIDI-only song: byte 0 chooses the mode (0 MIDI, 1 drum kit, 2 step), one or
// two target tracks and the split key; then each group of six bytes is one record-buffer word
// (status, two data bytes, input device) and its tick (two bytes, from -256), or in step mode now
// and then a keypad command. The take ends, and undoing every action it left restores the song:
// the same bars, events and instruments as before.
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"

#include "tests/midi/model/MidiTestDocument.h"
#include "tests/playback/RecordingEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Shape {
    int systems = 0;
    int instruments = 0;
    std::vector<int> events;
    bool operator==(const Shape&) const = default;
};

Shape ShapeOf(midi_test::TestMidiDocument& doc)
{
    Shape shape;
    CMidiPart* part = doc.song.GetPart(0);
    shape.systems = part->GetSystemCount();
    // The song's percussion instrument, once made, stays with the song.
    for (int i = 0; i < doc.instruments.GetCount(); ++i)
        if (!doc.instruments.IsPercussionInstrument(doc.instruments.GetAt(i))) ++shape.instruments;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        int events = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m) events += track->GetMeasureByIndex(m)->GetEventCount();
        shape.events.push_back(events);
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    if (size == 0) return 0;
    playback_test::RecordingEngine engine;
    CMidiPlayer::InstallFactory();
    {
        midi_test::TestMidiDocument doc;
        doc.AddPart(2, 3);
        const Shape before = ShapeOf(doc);
        const size_t actionsBefore = doc.history.GetCount();

        const int mode = data[0] % 3;
        const bool twoTargets = (data[0] & 0x10) != 0;
        const int split = data[0] >> 5 << 4;
        CMidiPlayer* player = CMidiPlayer::Of(doc.song);
        if (!player) std::abort();
        CMidiRecorder* recorder = player->CreateRecorder();
        CMidiPart* part = doc.song.GetPart(0);
        if (twoTargets) recorder->SetTargets({part->GetTrack(1), part->GetTrack(2)}, {split, MIDI_RECORD_NO_SPLIT});
        else recorder->SetSingleTarget(part->GetTrack(1));
        player->StartRecording(mode);

        for (size_t at = 1; at + 6 <= size && at < 6 * 400; at += 6) {
            const uint8_t* word = data + at;
            if (mode == MIDI_RECORD_STEP && word[3] >= 0xF0) {
                recorder->OnStepCommand(MIDI_STEP_FIRST_VALUE + word[4] % (MIDI_STEP_NEXT_BAR - MIDI_STEP_FIRST_VALUE + 1));
                continue;
            }
            const DWORD message = static_cast<DWORD>(word[0]) | static_cast<DWORD>(word[1]) << 8 | static_cast<DWORD>(word[2]) << 16 |
                                  static_cast<DWORD>(word[3] & 0x0F) << 24;
            const int tick = (word[4] << 8 | word[5]) - 256;
            if (tick >= 0) recorder->Process(tick, message);
        }
        player->OnStopped();
        if (recorder->IsActive()) std::abort();

        // Real-time takes leave one action, step entry one per step.
        if (mode != MIDI_RECORD_STEP && doc.history.GetCount() > actionsBefore + 1) std::abort();
        while (doc.history.CanUndo() && doc.history.Undo()) {
        }
        if (!(ShapeOf(doc) == before)) {
            const Shape after = ShapeOf(doc);
            std::fprintf(stderr, "systems %d/%d instruments %d/%d\n", before.systems, after.systems, before.instruments, after.instruments);
            for (size_t i = 0; i < after.events.size(); ++i) std::fprintf(stderr, "track %zu: %d/%d\n", i, before.events[i], after.events[i]);
            std::abort();
        }
    }
    DeleteMidiPlayback();
    DeleteMidiPortManager();
    SetMidiPlayerFactory(nullptr);
    AfxPumpPending();
    return 0;
}
