// Copies and pastes MIDI events: the first eight bytes choose what is committed, the copy, the
// paste and its target, the rest is read by the standard MIDI file reader into a song with an undo
// history. Byte 0: paste mode (bits 0-1, mode 3 makes 2), a track copy (bit 2), all to one track
// (bit 3), new tracks (bit 4), a cut instead of a copy (bit 5); byte 1: repetitions (low 2 bits + 1,
// or the byte as a signed number when bit 7 is set, to reach the refused counts); bytes 2-3: the
// position in sixteenths of a quarter, within four bars past the part's end; byte 4: source track; byte 5: target track; byte 6: every
// n-th event committed; byte 7: the first committed bar. Every action taken is undone and the song
// must then hold the events it held before.
#include "midi/convert/MidiFileReader.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiChannelEvents.h"

#include "tests/midi/model/MidiTestDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeader = 8;

// Every event of every track by measure, each measure's events sorted (one tick may come back
// from an undo in another order), and the part's bar count.
std::vector<std::string> Shape(const CMidi& song)
{
    std::vector<std::string> shape;
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        shape.push_back("bars " + std::to_string(part->GetSystemCount()) + " tracks " + std::to_string(part->GetTrackCount()));
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasureByIndex(m);
                std::vector<std::string> events;
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const CMidiTrackEvent* e = measure->GetEvent(i);
                    std::string text = std::to_string(e->GetStatus()) + "/" + std::to_string(e->GetKind()) + "@" + std::to_string(e->GetAbsoluteTime());
                    if (const auto* note = dynamic_cast<const CMidiNote*>(e))
                        text += " " + std::to_string(note->GetKey()) + "+" + std::to_string(note->GetPlayedLength());
                    events.push_back(text);
                }
                std::sort(events.begin(), events.end());
                std::string cell = std::to_string(t) + ":" + std::to_string(m);
                for (const std::string& text : events) cell += " " + text;
                shape.push_back(cell);
            }
        }
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader) return 0;
    midi_test::TestMidiDocument doc;
    CMidiFileReader reader(std::vector<BYTE>(data + kHeader, data + size));
    if (!reader.ReadFile(doc.song) || doc.song.GetPartCount() == 0) return 0;
    CMidiPart* part = doc.song.GetPart(0);
    // Big songs cost time, not coverage: a paste may add as many bars again, each an undo atom
    // that finds its bar by a walk.
    long long cells = 0;
    for (int t = 0; t < part->GetTrackCount(); ++t) cells += part->GetTrack(t)->GetMeasureCount();
    if (cells > 4000 || part->GetSystemCount() > 300 || part->GetTrackCount() == 0) return 0;

    const int flags = data[0];
    const int mode = std::min(flags & 3, 2);
    const bool trackCopy = flags & 4;
    const bool allToOne = flags & 8;
    const bool newTracks = flags & 16;
    const bool cut = flags & 32;
    const int repetitions = data[1] & 0x80 ? static_cast<int8_t>(data[1]) : (data[1] & 3) + 1;
    // Within four bars past the part's end: each bar a paste adds far away costs undo atoms, not
    // coverage (the bar limit is the tests' matter).
    const CMidiSystem* lastBar = part->GetLastSystem();
    const long long reach = part->GetEndTick() + 4LL * std::max(lastBar ? lastBar->GetLength() : 0, 1) + 1;
    const int position = static_cast<int>(((data[2] << 8) | data[3]) * static_cast<long long>(std::max(doc.song.GetDivision() / 16, 1)) % reach);
    const int tracks = part->GetTrackCount();
    CMidiTrack* source = part->GetTrack(data[4] % tracks);
    const int target = data[5] % (tracks + 1);
    const int stride = data[6] % 7 + 1;
    const int firstBar = data[7] % std::max(part->GetSystemCount(), 1);

    int n = 0;
    for (int t = 0; t < tracks; ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = firstBar; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (n++ % stride == 0) measure->GetEvent(i)->SetCommitted(true);
        }
    }

    const std::vector<std::string> before = Shape(doc.song);
    const LONG current = doc.history.GetCurrentIndex();
    CMidiEventClipboard clip;
    if (cut) {
        if (trackCopy) clip.CutTrack(source);
        else clip.CutPart(part);
    } else if (trackCopy) {
        clip.CopyTrack(source);
    } else {
        clip.CopyPart(part);
    }
    if (!clip.IsEmpty()) clip.Paste(part, repetitions, position, target, mode, allToOne, newTracks);
    if (doc.transaction.IsActionOpen()) std::abort();
    // At most the cut and the paste.
    if (doc.history.GetCurrentIndex() > current + 2) std::abort();
    while (doc.history.GetCurrentIndex() > current)
        if (!doc.history.Undo()) std::abort();
    if (Shape(doc.song) != before) std::abort();
    return 0;
}
