// Compares what the reader makes of the public test files with an independent MIDI parser
// (python3-mido): notes with their lengths, every other channel event, meta and SysEx event.
// Skipped when no python3 with mido is at hand.
#include "MidiFileBytes.h"
#include "midi/model/MidiTestDocument.h"

#include "midi/convert/MidiFileReader.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace midi_file_peer_test {

using namespace midi_file_test;
using midi_test::TestMidiDocument;

namespace {

// Prints one line per event: "N track tick channel key length" for notes (paired per channel
// and key across tracks, the last pending note first, in the reader's merge order), "C track tick
// status channel a b" for other channel events (a fine controller at the tick of its coarse one
// merged into it), "M track tick type" for meta events but the end of track and time signatures,
// "S track tick status" for SysEx.
const char* const kScript = R"PY(
import sys, mido
f = mido.MidiFile(sys.argv[1], clip=True)
print("FORMAT", f.type)
states = []
for i, track in enumerate(f.tracks):
    events, t = [], 0
    for msg in track:
        t += msg.time
        events.append((t, msg))
        if msg.type == 'end_of_track':
            break
    states.append({'events': events, 'pos': 0, 'index': i, 'last': 0})
import heapq
from mido.midifiles import meta as mido_meta
def meta_type(msg):
    if hasattr(msg, 'type_byte'):
        return msg.type_byte
    spec = mido_meta._META_SPEC_BY_TYPE.get(msg.type)
    return spec.type_byte if spec else -1
heap, seq = [], 0
for s in states:
    if s['events']:
        heapq.heappush(heap, (s['events'][0][0], s['index'], s['index']))
stacks, pending, out = {}, {}, []
def close(note, tick):
    out.append("N %d %d %d %d %d" % (note[0], note[1], note[2], note[3], tick - note[1]))
while heap:
    tick, _, i = heapq.heappop(heap)
    s = states[i]
    t, msg = s['events'][s['pos']]
    s['pos'] += 1
    s['last'] = t
    ended = False
    if msg.type == 'note_on' and msg.velocity > 0:
        stacks.setdefault((msg.channel, msg.note), []).append([i, t, msg.channel, msg.note])
    elif msg.type in ('note_off', 'note_on'):
        st = stacks.get((msg.channel, msg.note))
        if st:
            close(st.pop(), t)
    elif msg.type == 'control_change':
        c = msg.control
        if 32 <= c < 64 and pending.get((msg.channel, c - 32)) is not None and pending[(msg.channel, c - 32)][0] == t:
            pending[(msg.channel, c - 32)][1][7] = msg.value
            pending[(msg.channel, c - 32)] = None
        else:
            line = ["C", i, t, 0xB0, msg.channel, c, msg.value, -1]
            out.append(line)
            if c < 32:
                pending[(msg.channel, c)] = (t, line)
    elif msg.type == 'program_change':
        out.append("C %d %d %d %d %d 0" % (i, t, 0xC0, msg.channel, msg.program))
    elif msg.type == 'pitchwheel':
        out.append("C %d %d %d %d %d 0" % (i, t, 0xE0, msg.channel, msg.pitch))
    elif msg.type == 'aftertouch':
        out.append("C %d %d %d %d %d 0" % (i, t, 0xD0, msg.channel, msg.value))
    elif msg.type == 'polytouch':
        out.append("C %d %d %d %d %d %d" % (i, t, 0xA0, msg.channel, msg.note, msg.value))
    elif msg.type == 'sysex':
        out.append("S %d %d" % (i, t))
    elif msg.is_meta:
        if msg.type == 'end_of_track':
            ended = True
        elif msg.type != 'time_signature':
            out.append("M %d %d %d" % (i, t, meta_type(msg)))
    if ended:
        for key, st in stacks.items():
            for note in [n for n in st if n[0] == i]:
                st.remove(note)
                close(note, t)
        continue
    if s['pos'] < len(s['events']):
        seq -= 1
        heapq.heappush(heap, (s['events'][s['pos']][0], seq, i))
    else:
        for key, st in stacks.items():
            for note in [n for n in st if n[0] == i]:
                st.remove(note)
                close(note, s['last'])
for line in out:
    if isinstance(line, list):
        value = line[6] * 128 + max(line[7], 0) if line[5] < 32 else line[6]
        line = "C %d %d %d %d %d %d" % (line[1], line[2], line[3], line[4], line[5], value)
    print(line)
)PY";

// Tries the fixed path first, then whatever python3 the shell finds, and returns the first one
// whose import of mido succeeds. The shell hands back the exit status, so a Python without mido
// fails just like a missing one. An empty result tells the test to skip.
std::string Python()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(candidate) + " -c \"import mido\" 2>/dev/null";
        if (std::system(command.c_str()) == 0) return candidate;
    }
    return {};
}

// Returns what the command wrote to its standard output. An empty string stands for failure too:
// the pipe could not be opened, or the command ended with a nonzero status. The caller reads an
// empty result as the peer refusing the file.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    // pclose waits for the command and gives its exit status. Output collected before a script
    // died is thrown away, since half a list of events would look like a difference in the reader.
    if (pclose(pipe) != 0) return {};
    return output;
}

// The same lines from the song.
std::vector<std::string> SongLines(const CMidi& song, int format, int tracks)
{
    // The line format has to match the script's print statements character for character, because
    // the two lists are compared as strings. The number i is the track's index in the file, as in
    // the script.
    std::vector<std::string> lines;
    for (int i = 0; i < tracks; ++i) {
        // From format 2 on, track i of the file is the sole track looked at in part i. Below that,
        // the tracks of the file lie side by side in part 0.
        const CMidiPart* part = song.GetPart(format >= 2 ? i : 0);
        const CMidiTrack* track = part ? part->GetTrack(format >= 2 ? 0 : i) : nullptr;
        // A missing part or track adds no lines, so a track that the peer has events for and the
        // song lacks shows up as a difference in the comparison.
        if (!track) continue;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const CMidiTrackEvent* event = measure->GetEvent(e);
                const int tick = event->GetAbsoluteTime();
                std::ostringstream line;
                if (const auto* note = dynamic_cast<const CMidiNote*>(event)) {
                    // A note held over a bar line is stored as linked pieces. The first piece
                    // stands for the whole note, and GetFullLength covers the rest, so later
                    // pieces are passed over to avoid counting the note again.
                    if (note->GetStatus() != MIDI_NOTE_ON || note->GetPreviousPiece()) continue;
                    line << "N " << i << ' ' << tick << ' ' << note->GetChannel() << ' ' << note->GetKey() << ' ' << note->GetFullLength(0);
                } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event)) {
                    // For controllers below 32 the value joins coarse and fine parts, as the
                    // script does with line[6] * 128 plus the fine value: coarse 100 with fine 5
                    // gives 12805, and coarse 100 alone gives 12800.
                    line << "C " << i << ' ' << tick << ' ' << 0xB0 << ' ' << control->GetChannel() << ' ' << control->GetController() << ' ' << control->GetValue();
                } else if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
                    line << "C " << i << ' ' << tick << ' ' << 0xC0 << ' ' << program->GetChannel() << ' ' << program->GetProgram() << " 0";
                } else if (const auto* bend = dynamic_cast<const CMidiPitchBend*>(event)) {
                    // mido reports the pitch wheel as a signed number with 0 at rest, so the two
                    // sides agree if GetValue is centred on 0 as well.
                    line << "C " << i << ' ' << tick << ' ' << 0xE0 << ' ' << bend->GetChannel() << ' ' << bend->GetValue() << " 0";
                } else if (const auto* poly = dynamic_cast<const CMidiKeyPressure*>(event)) {
                    line << "C " << i << ' ' << tick << ' ' << 0xA0 << ' ' << poly->GetChannel() << ' ' << poly->GetKey() << ' ' << poly->GetPressure();
                } else if (const auto* pressure = dynamic_cast<const CMidiChannelPressure*>(event)) {
                    line << "C " << i << ' ' << tick << ' ' << 0xD0 << ' ' << pressure->GetChannel() << ' ' << pressure->GetPressure() << " 0";
                } else if (event->GetStatus() == MIDI_SYSEX) {
                    line << "S " << i << ' ' << tick;
                } else if (event->GetStatus() == MIDI_META) {
                    // These two kinds are left out by the script as well. The reader moves time
                    // signatures to bar starts, so their ticks may differ from those in the file.
                    if (event->GetKind() == MIDI_META_END_OF_TRACK || event->GetKind() == MIDI_META_TIME_SIGNATURE) continue;
                    line << "M " << i << ' ' << tick << ' ' << event->GetKind();
                } else {
                    continue;
                }
                lines.push_back(line.str());
            }
        }
    }
    // The script emits a note when it closes, while the walk above meets it where it starts.
    // Sorting both lists removes that difference in order, and duplicate lines still count.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

// For each fixture file, the reader fills a song and the script prints its own view of the same
// file. Both become sorted lists of lines, and gtest prints the file name when they differ.
TEST(MidiFilePeerTest, ReaderAgreesWithAnIndependentParser)
{
    const std::filesystem::path folder = FixtureFolder();
    if (folder.empty()) GTEST_SKIP() << "no MIDI fixture folder";
    const std::string python = Python();
    if (python.empty()) GTEST_SKIP() << "no python3 with mido";
    const std::filesystem::path dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "midi_peer";
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "events.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(script) << kScript;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") continue;
        TestMidiDocument doc;
        CMidiFileReader reader(CString(entry.path().string()));
        // A file the reader refuses has no song to compare, so it does not add to the count
        // checked at the end.
        if (!reader.ReadFile(doc.song)) continue;
        const std::string output = RunCommand(python + " " + script.string() + " '" + entry.path().string() + "' 2>/dev/null");
        if (output.empty()) continue;  // the peer refuses the file
        std::istringstream in(output);
        std::string first;
        std::getline(in, first);
        // The script's first line carries the format. The value 1 stays if that line cannot be
        // parsed.
        int format = 1;
        std::sscanf(first.c_str(), "FORMAT %d", &format);
        std::vector<std::string> expected;
        int tracks = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            expected.push_back(line);
            int kindTrack = 0;
            // Skips the kind letter and the blank to reach the track index: "N 3 480 0 60 120"
            // yields 3, which raises the number of tracks to at least 4.
            std::sscanf(line.c_str() + 2, "%d", &kindTrack);
            tracks = std::max(tracks, kindTrack + 1);
        }
        std::sort(expected.begin(), expected.end());
        // The larger of the song's count and the peer's is walked, so a surplus track with events
        // on either side is not overlooked.
        const int trackCount = format >= 2 ? doc.song.GetPartCount() : (doc.song.GetPartCount() ? doc.song.GetPart(0)->GetTrackCount() : 0);
        EXPECT_EQ(SongLines(doc.song, format, std::max(tracks, trackCount)), expected) << entry.path().filename().string();
        ++compared;
    }
    // Keeps the test from passing on an almost empty comparison, for instance when the peer fails
    // on nearly every file.
    EXPECT_GT(compared, 50);
}

}  // namespace midi_file_peer_test
