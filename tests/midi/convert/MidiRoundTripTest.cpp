// Scores built through the model are played into a song, written as a standard MIDI file from the
// events' own bytes, read back, quantised and transcribed; the new score plays what the old one did.
#include "SongScore.h"
#include "Transcription.h"

#include "midi/convert/MidiQuantizer.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/TimeSignatureChunk.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace midi_round_trip_test {

using namespace transcription_test;

namespace {

// Times are in ticks. The start is absolute, and the length covers the whole tie chain: two tied
// notes of 120 ticks make one entry of 240.
struct PlayedNote {
    int start;
    int length;
    int key;
};

// Sounding notes of every track (first pieces, tie chains joined), by track index.
std::vector<std::vector<PlayedNote>> SoundingNotes(const CMidi& song)
{
    // Only the first part is read, from track 1 on, so result index 0 stands for track 1. A null
    // track still adds an empty list, which keeps later indexes in step with the tracks.
    std::vector<std::vector<PlayedNote>> tracks;
    if (song.GetPartCount() == 0) return tracks;
    const CMidiPart* part = song.GetPart(0);
    for (int t = 1; t < part->GetTrackCount(false); ++t) {
        std::vector<PlayedNote> notes;
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; track && m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
                // Later pieces and notes tied from an earlier one are skipped, because their
                // length is added while walking from the first note of the chain.
                if (!note || note->GetStatus() != MIDI_NOTE_ON || note->GetPreviousPiece() || note->GetPreviousTied()) continue;
                int length = 0;
                int guard = 0;
                // The guard ends the walk after 1000 notes, so a chain that loops back on itself
                // still terminates.
                for (const CMidiNote* n = note; n && guard < 1000; n = n->GetTiedNote(), ++guard) length += n->GetFullLength(0);
                notes.push_back({note->GetAbsoluteTime(), length, note->GetKey()});
            }
        }
        tracks.push_back(notes);
    }
    return tracks;
}

// A format-1 file: the first part's tracks in order, each event's own bytes at its absolute time,
// channel events on the track's own channel.
Bytes WriteSong(const CMidi& song)
{
    // Needs a song with at least one part. Unlike SoundingNotes this includes track 0, and the
    // header's track count must match the number of tracks appended in the loop.
    const CMidiPart* part = song.GetPart(0);
    Bytes out = Header(1, part->GetTrackCount(false), song.GetDivision());
    for (int t = 0; t < part->GetTrackCount(false); ++t) {
        std::vector<Timed> events;
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const CMidiTrackEvent* event = measure->GetEvent(e);
                // In a standard MIDI file end-of-track must close the track, so the model's own
                // event is not mixed in with the timed ones.
                if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_END_OF_TRACK) continue;
                // A held note sounds once: one note-on at the start of its first piece (tie chains
                // joined) and one note-off at the end of the chain's last piece.
                if (auto* note = dynamic_cast<const CMidiNote*>(event);
                    note && (note->GetPreviousPiece() || note->GetFirstPiece()->GetPreviousTied()))
                    continue;
                // For A tied to B, this drops A's note-off, while the check above drops B's
                // note-on; A's note-on and B's note-off remain.
                if (auto* off = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
                    auto* owner = dynamic_cast<const CMidiNote*>(off->GetOwner());
                    if (owner && owner->GetFirstPiece()->GetTiedNote()) continue;
                }
                CMidiByteBuffer buffer;
                if (!event->WriteBytes(buffer, 0) || buffer.GetBytes().empty()) continue;
                Bytes bytes = buffer.GetBytes();
                // Status bytes 0x80 to 0xEF carry the channel in their low four bits, so 0x90 on
                // track 3 becomes 0x92. Bytes from 0xF0 up carry no channel and stay as they are.
                if (bytes[0] >= 0x80 && bytes[0] < 0xF0) bytes[0] = static_cast<BYTE>((bytes[0] & 0xF0) | ((t - 1) & 0x0F));
                // The middle number ranks events on the same tick: ends come first, so the
                // note-off of a repeated key cannot silence the note that starts there.
                events.push_back({event->GetAbsoluteTime(), event->IsDurationEnd() ? 0 : 1, bytes});
            }
        }
        Append(out, TimedTrack(std::move(events)));
    }
    return out;
}

struct ScoreCase {
    const char* name;
    int staves;
    int bars;
    int numerator;
    int denominator;
    int keys;      // sharps (positive) or flats (negative) of the key signature
    bool twoVoices;
};

// Rhythms of one bar in 1/512 of a whole note; a negative value is a rest.
std::vector<std::vector<int>> Rhythms(int numerator, int denominator)
{
    // The absolute values in each row must add up to a full bar: 384 units for 3/4 and 6/8, as in
    // 64 + 64 + 256, and 512 for the last set, which any metre not tested for here also gets.
    if (numerator == 3 && denominator == 4) return {{128, 128, 128}, {192, 64, 128}, {256, -128}, {-64, 64, 256}};
    if (numerator == 6) return {{192, 192}, {64, 64, 64, 192}, {128, 64, -192}, {96, 32, 64, 192}};
    return {{128, 128, 128, 128}, {192, 64, 256}, {64, 64, -128, 256}, {384, 128}, {32, 32, 64, 128, 256}};
}

void BuildScore(song_score::SongScore& s, const ScoreCase& c)
{
    CPart* part = s.AddPart(0x10000, std::vector<int>(static_cast<size_t>(c.staves), 0), c.bars);
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    for (int b = 0; b < c.bars; ++b) grid->GetSystem(b)->ChangeTimeSignature(c.numerator, c.denominator);
    const int barUnits = 512 * c.numerator / c.denominator;
    const auto rhythms = Rhythms(c.numerator, c.denominator);
    for (int staff = 0; staff < c.staves; ++staff) {
        if (c.keys != 0) grid->GetSystem(0)->GetMeasure(staff)->ChangeKeySignature(nullptr, std::abs(c.keys), c.keys < 0 ? 0x20 : 0x80, false);
        // A tie needs a note directly before it, so this is null at the start of a staff and again
        // after each rest.
        CNoteChunk* previous = nullptr;
        // Shifting the counter and, below, the rhythm index by the staff number gives the staves
        // different notes.
        int counter = staff * 7;
        for (int b = 0; b < c.bars; ++b) {
            CMeasure* m = grid->GetSystem(b)->GetMeasure(staff);
            const std::vector<int>& rhythm = rhythms[static_cast<size_t>((b + staff) % static_cast<int>(rhythms.size()))];
            int position = 0;
            for (size_t i = 0; i < rhythm.size(); ++i) {
                const int value = std::abs(rhythm[i]);
                const double fraction = static_cast<double>(position) / barUnits;
                if (rhythm[i] < 0) {
                    m->InsertRestAt(nullptr, fraction, value, 0);
                    previous = nullptr;
                } else {
                    ++counter;
                    // Every fifth note repeats the previous key and is tied to it (within and across bars).
                    const bool tied = previous && counter % 5 == 0;
                    // Staves are 12 semitones apart, with the last one lowest at 48. For staff 0
                    // of 2 and counter 1 the key is 48 + 12 + 5 = 65. A tied note takes the
                    // previous key, since a tie joins equal pitches.
                    const int key = tied ? previous->GetMidiKey() : 48 + 12 * (c.staves - staff - 1) + (counter * 5) % 14;
                    CNoteChunk* note = m->InsertNoteAt(nullptr, key, fraction, value, 0);
                    ASSERT_NE(note, nullptr) << c.name;
                    // When the counter is a multiple of 3, an untied note gets a second one four
                    // semitones higher. The next tie still starts from the lower note, which is
                    // the one kept in previous.
                    if (counter % 3 == 0 && !tied) m->InsertNoteAt(nullptr, key + 4, fraction, value, 0);
                    if (tied) previous->CreateTieTo(nullptr, note, false);
                    previous = note;
                }
                position += value;
            }
            // A bar-long note in voice 1 with keys 40 to 44. The other notes start from 48, so the
            // two voices never share a key.
            if (c.twoVoices && staff == 0) m->InsertNoteAt(nullptr, 40 + b % 5, 0.0, barUnits, 1);
        }
    }
    grid->RelinkKeysAndClefsAndRecalcTimes();
}

TEST(MidiRoundTrip, TranscribedScoresPlayTheirNotes)
{
    const std::vector<ScoreCase> cases = {
        {"one staff 4/4", 1, 4, 4, 4, 0, false},
        {"two staves 3/4 flats", 2, 8, 3, 4, -3, false},
        {"three staves 6/8 sharps", 3, 6, 6, 8, 2, false},
        {"two voices 4/4, 16 bars", 2, 16, 4, 4, 1, true},
    };
    for (const ScoreCase& c : cases) {
        song_score::SongScore source;
        BuildScore(source, c);
        ASSERT_TRUE(source.Build()) << c.name;
        const auto original = SoundingNotes(source.midi.song);

        Transcription t;
        ASSERT_TRUE(t.Read(WriteSong(source.midi.song))) << c.name;
        {
            CMidiQuantizer quantizer;
            const int grid = ComputeNoteValueTicks(t.midi.song, 1, 1, 6, 0);
            quantizer.m_rounding = CMidiQuantizer::RoundNearest;
            // Code 6 is a sixteenth, 30 ticks at division 120, which gives a tolerance of 10; the
            // lower limit of 1 keeps it above zero for very small grids. Quantizing has to come
            // before Convert, which works from the song's ticks.
            quantizer.m_tolerance = std::max(1, grid / 3);
            quantizer.QuantizeSongEnds(&t.midi.song, grid, grid);
        }
        ASSERT_TRUE(t.Convert(3)) << c.name;

        // Bars, time signatures, no overflowing voice.
        CSystemManager* grid = t.Part()->GetGrid();
        ASSERT_EQ(grid->GetStaffCount(), c.staves) << c.name;
        // The reader may add one bar for the note-offs at the song's end: it holds no note.
        ASSERT_GE(grid->GetSystemCount(), c.bars) << c.name;
        ASSERT_LE(grid->GetSystemCount(), c.bars + 1) << c.name;
        // Runs only when the extra bar exists. N marks a note in VoiceText, so rests are accepted
        // there.
        for (int staff = 0; staff < c.staves && grid->GetSystemCount() > c.bars; ++staff)
            for (int v = 0; v < 4; ++v)
                EXPECT_EQ(VoiceText(*grid->GetSystem(c.bars)->GetMeasure(staff), v).find('N'), std::string::npos) << c.name;
        const int barUnits = 512 * c.numerator / c.denominator;
        for (int b = 0; b < c.bars; ++b) {
            const CTimeSignatureChunk* signature = grid->GetSystem(b)->GetTimeSignature();
            ASSERT_NE(signature, nullptr) << c.name;
            EXPECT_EQ(signature->GetMeasureDuration(), barUnits * 336) << c.name << " bar " << b;
            for (int staff = 0; staff < c.staves; ++staff) {
                const CMeasure* m = grid->GetSystem(b)->GetMeasure(staff);
                for (int i = 0; i < m->GetChunkCount(); ++i) {
                    auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i));
                    for (int v = 0; event && v < 4; ++v) {
                        if (const CDurationChunk* entry = event->GetVoiceEntry(v)) {
                            // Dividing by 336 brings the start into the units of barUnits. In 3/4
                            // a quarter at 256 ends at 384 and fits; at 320 it would end at 448
                            // and fail.
                            EXPECT_LE(event->GetStartTime() / 336 + ValueOf(*entry), barUnits) << c.name << " bar " << b;
                        }
                    }
                }
            }
        }

        // The transcription is judged by what it plays, so a different spelling of the same
        // rhythm, such as tied notes for one long one, still passes.
        song_score::SongScore rebuilt;
        ASSERT_TRUE(BuildMidiFromScore(t.score, rebuilt.midi.song)) << c.name;
        const auto played = SoundingNotes(rebuilt.midi.song);
        ASSERT_EQ(played.size(), original.size()) << c.name;
        int total = 0, found = 0;
        for (size_t track = 0; track < original.size(); ++track)
            for (const PlayedNote& n : original[track]) {
                ++total;
                // A match needs the same track and key, with start and length each at most 30
                // ticks off.
                for (const PlayedNote& p : played[track])
                    if (p.key == n.key && std::abs(p.start - n.start) <= 30 && std::abs(p.length - n.length) <= 30) {
                        ++found;
                        break;
                    }
            }
        // With no notes at all, the comparison below would be 0 against 0 and pass.
        ASSERT_GT(total, 0) << c.name;
        // At least 98 percent in whole numbers: 49 of 50 passes with 4900 against 4900, while 39
        // of 40 fails with 3900 against 3920.
        EXPECT_GE(found * 100, total * 98) << c.name << ": " << found << " of " << total;
    }
}

}  // namespace

}  // namespace midi_round_trip_test
