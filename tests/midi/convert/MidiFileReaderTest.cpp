/*
 * Feeds the MIDI file reader with byte sequences built in memory and with files on disk, then
 * checks the song, the error text and the byte position it leaves behind. Most in-memory tests go
 * through Read, which runs one reader over a fresh document and keeps its outcome. The song is
 * then flattened by EventsOf, and NotesOf and OfType pick from that list the events a test is
 * about. The times passed to Ev and EndOfTrack are deltas, whereas expected ticks are absolute, so
 * expected values come from adding up the deltas of a track.
 */
#include "MidiFileBytes.h"
#include "midi/model/MidiTestDocument.h"

#include "midi/convert/MidiFileReader.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace midi_file_reader_test {

using namespace midi_file_test;
using midi_test::TestMidiDocument;

namespace {

// Outcome of one read, copied out because the reader is gone when Read returns. A true ok can come
// with an error text: a track that runs too late is dropped with a message while the rest of the
// file loads.
struct ReadResult {
    bool ok = false;
    CString error;
    size_t position = 0;
};

// Takes the bytes by value so they can be moved into the reader. The error text and position
// belong to the reader's state after ReadFile, so they are fetched last. The caller owns the
// document, and the events it inspects afterwards live on in that song.
ReadResult Read(TestMidiDocument& doc, Bytes bytes)
{
    CMidiFileReader reader(std::move(bytes));
    ReadResult r;
    r.ok = reader.ReadFile(doc.song);
    r.error = reader.GetErrorText();
    r.position = reader.GetPosition();
    return r;
}

// The event pointer is borrowed from a measure of the song, so the document must outlive the list.
struct PlacedEvent {
    int tick;
    CMidiTrackEvent* event;
};

// Flattens a track into one list, bar by bar and in the order each bar holds its events. Note-offs
// and the end of track are left out, so tests see just the events they have expectations for.
std::vector<PlacedEvent> EventsOf(const CMidiTrack* track)
{
    std::vector<PlacedEvent> out;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasureByIndex(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            CMidiTrackEvent* event = measure->GetEvent(e);
            if (event->GetStatus() == MIDI_NOTE_OFF) continue;
            if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_END_OF_TRACK) continue;
            out.push_back({event->GetAbsoluteTime(), event});
        }
    }
    return out;
}

// First pieces of the notes of a track: (tick, key, full length).
std::vector<std::array<int, 3>> NotesOf(const CMidiTrack* track)
{
    std::vector<std::array<int, 3>> out;
    for (const PlacedEvent& p : EventsOf(track)) {
        auto* note = dynamic_cast<CMidiNote*>(p.event);
        // A note split at bar lines appears once per piece. Taking the piece without a predecessor
        // gives one entry with the start tick and the length over all pieces.
        if (note && !note->GetPreviousPiece()) out.push_back({p.tick, note->GetKey(), note->GetFullLength(0)});
    }
    return out;
}

// Picks the events that are a T or derived from it, in track order. Unlike NotesOf, it does not
// join the pieces of a split note, so tests that count CMidiNote this way keep their notes inside
// one bar.
template <class T>
std::vector<T*> OfType(const CMidiTrack* track)
{
    std::vector<T*> out;
    for (const PlacedEvent& p : EventsOf(track))
        if (auto* e = dynamic_cast<T*>(p.event)) out.push_back(e);
    return out;
}

// Expected messages are loaded from the same string table by id, so a change of wording does not
// break the tests.
CString Text(UINT id) { return LoadStringText(id); }

// Fixes the byte layout on which the expected positions rest: the header chunk takes bytes 0 to
// 13, the track's tag 14 to 17, its length 18 to 21, and the events start at 22. With a one-byte
// delta, the first status byte is at 23. At the default division of 120, a 4/4 bar has 480 ticks.
Bytes OneTrack(const Bytes& events, int division = 120, int format = 1) { return Cat({Header(format, 1, division), Track(events)}); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The public test files

TEST(MidiFileReaderFixtures, EveryFileLoadsOrIsRefusedWithItsMessage)
{
    const std::filesystem::path folder = FixtureFolder();
    if (folder.empty()) GTEST_SKIP() << "no MIDI fixture folder";
    struct Expect {
        UINT message;
        long position;  // -1: any
    };
    // Files that must be refused, with the message and the offset at which the reader has to stop.
    // A fixture that is neither here nor among the illegal messages must load.
    std::map<std::string, Expect> refused = {
        {"test-empty-file.mid", {IDS_MIDI_UNEXPECTED_END, 0}},
        {"test-not-a-midi-file.mid", {IDS_NOT_MIDI_FILE, 0}},
        {"test-corrupt-file-missing-byte.mid", {IDS_MIDI_UNEXPECTED_END, 0x10B}},
    };
    int files = 0;
    int illegal = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".mid") continue;
        ++files;
        TestMidiDocument doc;
        CMidiFileReader reader(CString(entry.path().string()));
        const bool ok = reader.ReadFile(doc.song);
        // With a start position of 0, rfind can match only at the beginning of the name, so this
        // is a prefix test.
        if (name.rfind("test-illegal-message", 0) == 0) {
            ++illegal;
            EXPECT_FALSE(ok) << name;
            EXPECT_EQ(reader.GetErrorText(), Text(IDS_MIDI_WRONG_STATUS_BYTE)) << name;
            // A refused file must not leave a half-built part in the song.
            EXPECT_EQ(doc.song.GetPartCount(), 0) << name;
            continue;
        }
        const auto expected = refused.find(name);
        if (expected != refused.end()) {
            EXPECT_FALSE(ok) << name;
            EXPECT_EQ(reader.GetErrorText(), Text(expected->second.message)) << name;
            if (expected->second.position >= 0) {
                EXPECT_EQ(reader.GetPosition(), static_cast<size_t>(expected->second.position)) << name;
            }
            EXPECT_EQ(doc.song.GetPartCount(), 0) << name;
            continue;
        }
        EXPECT_TRUE(ok) << name << ": " << reader.GetErrorText().GetString() << " at " << reader.GetPosition();
        // A loaded file must have no message at all. A track dropped for running too late would
        // leave one even though ReadFile returns true, and so would be caught here.
        EXPECT_TRUE(reader.GetErrorText().IsEmpty()) << name;
    }
    // The exact count notices when fixtures of this group are lost or renamed. The loop alone
    // would pass without them.
    EXPECT_EQ(illegal, 14);
    EXPECT_GT(files, 60);
}

TEST(MidiFileReaderFixtures, NamedFilesKeepTheirContent)
{
    const std::filesystem::path folder = FixtureFolder();
    if (folder.empty()) GTEST_SKIP() << "no MIDI fixture folder";
    {
        // The "Junk" chunk before the track is skipped; the track's text events are read.
        TestMidiDocument doc;
        CMidiFileReader reader(CString((folder / "test-non-midi-track.mid").string()));
        ASSERT_TRUE(reader.ReadFile(doc.song));
        ASSERT_EQ(doc.song.GetPartCount(), 1);
        EXPECT_FALSE(OfType<CMidiTrackNameText>(doc.song.GetPart(0)->GetTrack(0)).empty());
    }
    {
        // Running status survives the SysEx events between the notes.
        TestMidiDocument doc;
        CMidiFileReader reader(CString((folder / "test-running-status-sysex.mid").string()));
        ASSERT_TRUE(reader.ReadFile(doc.song));
        int notes = 0, sysex = 0;
        // Notes and SysEx events are summed over the tracks of the part, so the check does not
        // depend on which track holds them.
        for (int t = 0; t < doc.song.GetPart(0)->GetTrackCount(); ++t) {
            notes += static_cast<int>(NotesOf(doc.song.GetPart(0)->GetTrack(t)).size());
            sysex += static_cast<int>(OfType<CMidiSysExEvent>(doc.song.GetPart(0)->GetTrack(t)).size());
        }
        EXPECT_GT(notes, 1);
        EXPECT_GT(sysex, 0);
    }
    {
        TestMidiDocument doc;
        CMidiFileReader reader(CString((folder / "test-c-major-scale.mid").string()));
        ASSERT_TRUE(reader.ReadFile(doc.song));
        std::vector<int> keys;
        for (int t = 0; t < doc.song.GetPart(0)->GetTrackCount(); ++t)
            for (const auto& n : NotesOf(doc.song.GetPart(0)->GetTrack(t))) keys.push_back(n[1]);
        // One octave of C major from middle C, key 60, up to 72. The keys are in playing order
        // within a track, so a lost or swapped note fails the comparison.
        EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged input: every damage gives its message, the song is left without parts

TEST(MidiFileReaderTest, DamagedFilesAreRefusedWithTheirMessage)
{
    const Bytes note = Cat({Ev(0, {0x90, 60, 100}), Ev(120, {0x80, 60, 0})});
    Bytes wrongTrackTag = Cat({Header(1, 1, 120), Track(Cat({note, EndOfTrack()}))});
    wrongTrackTag[14] = 0x01;  // "MTrk" -> a tag that is no chunk id
    Bytes cutHeader = Header(1, 1, 120);
    // The header chunk is 14 bytes long. Cutting it to 12 removes the division, and the reader is
    // expected to stop at the end, at offset 12.
    cutHeader.resize(12);
    // A RIFF file whose form type is WAVE instead of RMID. A complete MIDI header follows it in
    // the case below, and the file must still be refused.
    Bytes cutRiff;
    PutTag(cutRiff, "RIFF");
    PutLE32(cutRiff, 4);
    PutTag(cutRiff, "WAVE");
    struct Case {
        const char* name;
        Bytes bytes;
        // With 0 the read still fails, but the error text must stay empty.
        UINT message;  // 0: no message
        long position;
    };
    // Where data runs out, the expected position is the size of the input. For "channel message
    // cut by the end", the delta is at 22, the status at 23 and the key at 24, so the missing
    // velocity is noticed at 25. A wrong status byte leaves the position on that byte, 23, and a
    // wrong track tag leaves it at the start of its chunk, 14. The value -1 leaves the position
    // unchecked.
    const Case cases[] = {
        {"seven bytes", {'M', 'T', 'h', 'd', 0, 0, 0}, IDS_MIDI_UNEXPECTED_END, 7},
        {"no bytes", {}, IDS_MIDI_UNEXPECTED_END, 0},
        {"no header chunk", Cat({Track(note), Track(note)}), IDS_NOT_MIDI_FILE, 0},
        {"header length below 6", [] { Bytes h = Header(1, 1, 120); h[7] = 5; return Cat({h, Track(EndOfTrack())}); }(), IDS_NOT_MIDI_FILE, 0},
        {"header cut inside its fields", cutHeader, IDS_MIDI_UNEXPECTED_END, 12},
        {"track tag wrong", wrongTrackTag, IDS_MIDI_WRONG_TRACK_HEADER, 14},
        {"more tracks than bytes can hold", Cat({Header(1, 3, 120), Track(EndOfTrack())}), IDS_MIDI_WRONG_TRACK_HEADER, -1},
        {"data byte without running status", OneTrack(Cat({Ev(0, {0x40, 0x40}), EndOfTrack()})), IDS_MIDI_WRONG_STATUS_BYTE, 23},
        {"status 0xF4", OneTrack(Cat({Ev(0, {0xF4}), EndOfTrack()})), IDS_MIDI_WRONG_STATUS_BYTE, 23},
        {"channel message cut by the end", OneTrack(Ev(0, {0x90, 60})), IDS_MIDI_UNEXPECTED_END, 25},
        {"delta cut by the end", OneTrack(Cat({Ev(0, {0x90, 60, 100}), Bytes{0x81}})), IDS_MIDI_UNEXPECTED_END, 27},
        {"meta length past the end", OneTrack(Ev(0, {0xFF, 0x01, 0x40, 'a'})), IDS_MIDI_UNEXPECTED_END, 27},
        {"meta length cut", OneTrack(Ev(0, {0xFF, 0x01, 0x81})), IDS_MIDI_UNEXPECTED_END, 26},
        {"meta type cut", OneTrack(Ev(0, {0xFF})), IDS_MIDI_UNEXPECTED_END, 24},
        {"sysex length past the end", OneTrack(Ev(0, {0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2})), IDS_MIDI_UNEXPECTED_END, 30},
        {"meta data too short for its kind", OneTrack(Cat({Ev(0, {0xFF, 0x51, 0x01, 0x07}), EndOfTrack()})), 0, -1},
        {"RIFF without RMID", Cat({cutRiff, Header(1, 1, 120)}), 0, -1},
        {"RMID without a data chunk", [] {
             // The only chunk inside the RMID form is a LIST, so the search for the data chunk
             // reaches the end without finding any MIDI data.
             Bytes b;
             PutTag(b, "RIFF");
             PutLE32(b, 20);
             PutTag(b, "RMID");
             PutTag(b, "LIST");
             PutLE32(b, 4);
             PutTag(b, "INFO");
             return b;
         }(),
         0, -1},
    };
    for (const Case& c : cases) {
        TestMidiDocument doc;
        const ReadResult r = Read(doc, c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        // Comparing with an empty string for message 0 also catches a text that appears where none
        // is expected.
        EXPECT_EQ(r.error, c.message ? Text(c.message) : CString()) << c.name;
        if (c.position >= 0) {
            EXPECT_EQ(r.position, static_cast<size_t>(c.position)) << c.name;
        }
        EXPECT_EQ(doc.song.GetPartCount(), 0) << c.name;
    }
}

TEST(MidiFileReaderTest, MissingFileIsReported)
{
    TestMidiDocument doc;
    // Constructing a reader with a bad path is not where the test looks for the failure: it
    // expects ReadFile to return false and the message to be there afterwards.
    CMidiFileReader reader(CString("/nonexistent/folder/file.mid"));
    EXPECT_FALSE(reader.ReadFile(doc.song));
    EXPECT_EQ(reader.GetErrorText(), Text(IDS_MIDI_FILE_NOT_EXIST));
}

// Each file that cannot be read gets the message of its cause, and a pipe does not block.
TEST(MidiFileReaderTest, FilesThatCannotBeReadGetTheMessageOfTheirCause)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kantorel-midi-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // Writes one file and returns its path. The stream is closed when the lambda returns, so the
    // bytes are on hand before a reader opens the file.
    const auto write = [&](const char* name, const Bytes& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    const std::string empty = write("empty.mid", {});
    const std::string corrupt = write("corrupt.mid", {'n', 'o', 't', ' ', 'a', ' ', 'M', 'I', 'D', 'I', ' ', 'f', 'i', 'l', 'e'});
    // The track announces 9 bytes but has 3: a delta, a note-on status and a key. The file ends
    // inside a message, which is an error. A length that is merely too large is accepted, as
    // TrackChunkRunningPastTheFileIsReadToItsEnd shows.
    const std::string cut = write("cut.mid", Cat({Header(1, 1, 120), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90, 60}}));
    // Sparse: one byte over the limit without writing it.
    const std::string large = write("large.mid", Cat({Header(1, 1, 120), Track(EndOfTrack())}));
    // The file starts as a valid MIDI file, so its size is the one reason left to refuse it.
    std::filesystem::resize_file(large, CMidiByteBuffer::kMaxFileSize + 1);
    // Opening a pipe for reading normally waits for a writer, and none exists here. If the reader
    // did that, the test would hang instead of failing.
    const std::string fifo = (dir / "pipe.mid").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.mid");
    CString tooLarge;
    // The message names the limit in mebibytes, and shifting right by 20 bits divides the byte
    // count by 1048576.
    tooLarge.Format(Text(IDS_MIDI_FILE_TOO_LARGE).GetString(), static_cast<unsigned>(CMidiByteBuffer::kMaxFileSize >> 20));
    struct Case {
        const char* name;
        std::string path;
        CString message;
    };
    const Case cases[] = {
        {"missing file", (dir / "missing.mid").string(), Text(IDS_MIDI_FILE_NOT_EXIST)},
        {"missing folder", (dir / "missing" / "file.mid").string(), Text(IDS_MIDI_FILE_NOT_EXIST)},
        {"0 bytes", empty, Text(IDS_MIDI_UNEXPECTED_END)},
        {"over the size limit", large, tooLarge},
        {"a pipe", fifo, Text(IDS_MIDI_FILE_NOT_REGULAR)},
        {"a folder", (dir / "folder.mid").string(), Text(IDS_MIDI_FILE_NOT_REGULAR)},
        {"a device", "/dev/zero", Text(IDS_MIDI_FILE_NOT_REGULAR)},
        {"not a MIDI file", corrupt, Text(IDS_NOT_MIDI_FILE)},
        {"cut inside a track", cut, Text(IDS_MIDI_UNEXPECTED_END)},
    };
    for (const Case& c : cases) {
        TestMidiDocument doc;
        CMidiFileReader reader{CString(c.path)};
        EXPECT_FALSE(reader.ReadFile(doc.song)) << c.name;
        EXPECT_EQ(reader.GetErrorText(), c.message) << c.name;
        EXPECT_EQ(doc.song.GetPartCount(), 0) << c.name;
    }
    // Without permission (root reads it all the same).
    const std::string locked = write("locked.mid", Cat({Header(1, 1, 120), Track(EndOfTrack())}));
    // Removing the permissions comes after writing, since the file could not be opened for writing
    // afterwards by an ordinary user.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (::geteuid() != 0) {
        TestMidiDocument doc;
        // The braces matter: with round brackets, reader(CString(locked)) would declare a function
        // that takes a CString, and no reader would be built.
        CMidiFileReader reader{CString(locked)};
        EXPECT_FALSE(reader.ReadFile(doc.song));
        CString unreadable;
        // Unlike the fixed messages in the table, this one contains the path, so the expected text
        // is formatted with it.
        unreadable.Format(Text(IDS_CANNOT_READ_FILE).GetString(), locked.c_str());
        EXPECT_EQ(reader.GetErrorText(), unreadable);
    }
    // The locked file can be deleted too, because removal needs write permission on the folder and
    // not on the file. The checks after the pipe is created are EXPECTs, so a failed one still
    // reaches this line.
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// What a file becomes

TEST(MidiFileReaderTest, TrackCountZeroGivesAnEmptySong)
{
    TestMidiDocument doc;
    // The header announces no tracks, and the bytes after it are not taken for one. The read
    // succeeds, and the division 96 from the header is kept although no part is made.
    const ReadResult r = Read(doc, Cat({Header(1, 0, 96), Bytes(8, 0)}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(doc.song.GetPartCount(), 0);
    EXPECT_EQ(doc.song.GetDivision(), 96);
}

TEST(MidiFileReaderTest, NotesArePairedPerChannelAndKey)
{
    struct Case {
        const char* name;
        Bytes events;
        std::vector<std::array<int, 3>> notes;  // tick, key, length
    };
    // A note-off ends the youngest pending note of its channel and key. In the third case the
    // notes start at 0 and 10 and the note-offs come at 20 and 50: the first ends the second note
    // with length 10, the second ends the first note with length 50. In the case without an end of
    // track, the last event is at 70, so the notes from 0 and 50 get lengths 70 and 20.
    const Case cases[] = {
        {"velocity 0 ends the note", Cat({Ev(0, {0x90, 60, 100}), Ev(100, {0x90, 60, 0}), EndOfTrack()}), {{0, 60, 100}}},
        {"unmatched note-off is dropped", Cat({Ev(10, {0x80, 61, 0}), Ev(5, {0x90, 62, 90}), Ev(7, {0x80, 62, 0}), EndOfTrack()}), {{15, 62, 7}}},
        {"the first note-off ends the second note",
         Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), Ev(30, {0x80, 60, 0}), EndOfTrack()}),
         {{0, 60, 50}, {10, 60, 10}}},
        {"other channel does not end it", Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x81, 60, 0}), Ev(10, {0x80, 60, 0}), EndOfTrack()}), {{0, 60, 20}}},
        {"running status", Cat({Ev(0, {0x90, 60, 100}), Ev(0, {64, 100}), Ev(30, {60, 0}), Ev(10, {64, 0}), EndOfTrack()}), {{0, 60, 30}, {0, 64, 40}}},
        {"end of track closes pending notes", Cat({Ev(0, {0x90, 60, 100}), EndOfTrack(70)}), {{0, 60, 70}}},
        {"events after the end of track are ignored", Cat({Ev(0, {0x90, 60, 100}), EndOfTrack(70), Ev(10, {0x90, 62, 100})}), {{0, 60, 70}}},
        {"a track without end of track closes at its last event",
         Cat({Ev(0, {0x90, 60, 100}), Ev(50, {0x90, 62, 100}), Ev(20, {0xB0, 1, 5})}), {{0, 60, 70}, {50, 62, 20}}},
        {"a note across a bar line is split and keeps its full length", Cat({Ev(400, {0x90, 60, 100}), Ev(200, {0x80, 60, 0}), EndOfTrack()}), {{400, 60, 200}}},
    };
    for (const Case& c : cases) {
        TestMidiDocument doc;
        const ReadResult r = Read(doc, OneTrack(c.events));
        // This has to be an ASSERT, because the next line reaches into part 0, which a refused
        // file does not have.
        ASSERT_TRUE(r.ok) << c.name << " " << r.error.GetString();
        EXPECT_EQ(NotesOf(doc.song.GetPart(0)->GetTrack(0)), c.notes) << c.name;
    }
}

TEST(MidiFileReaderTest, ReleaseVelocityComesFromTheNoteOff)
{
    TestMidiDocument doc;
    ASSERT_TRUE(Read(doc, OneTrack(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 33}), Ev(0, {0x90, 62, 100}), Ev(10, {0x90, 62, 0}), EndOfTrack()}))).ok);
    const auto notes = OfType<CMidiNote>(doc.song.GetPart(0)->GetTrack(0));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetOffVelocity(), 33);
    // A note-on with velocity 0 carries no release velocity of its own, so the note gets 64, the
    // value MIDI gives to a note-off of that form.
    EXPECT_EQ(notes[1]->GetOffVelocity(), 64);
}

TEST(MidiFileReaderTest, NoteOffInAnotherTrackClosesTheNoteInItsOwnTrack)
{
    // Track 1 starts the note, track 2 (same channel) ends it three bars later: the note's own
    // track gets the bars and the pieces.
    TestMidiDocument doc;
    const Bytes bytes = Cat({Header(1, 3, 120), Track(EndOfTrack()), Track(Cat({Ev(0, {0x90, 60, 100}), EndOfTrack(10)})),
                             Track(Cat({Ev(1500, {0x80, 60, 0}), EndOfTrack()}))});
    ASSERT_TRUE(Read(doc, bytes).ok);
    CMidiPart* part = doc.song.GetPart(0);
    ASSERT_EQ(part->GetTrackCount(), 3);
    // The end of track of track 1 closed the note at 10, before the note-off of track 2.
    EXPECT_EQ(NotesOf(part->GetTrack(1)), (std::vector<std::array<int, 3>>{{0, 60, 10}}));
    TestMidiDocument doc2;
    // Here the first event of track 1 is also its last, and no end of track follows. The note
    // therefore closes at tick 0 with length 0, long before the note-off at 1500.
    const Bytes open = Cat({Header(1, 3, 120), Track(EndOfTrack()), Track(Ev(0, {0x90, 60, 100})), Track(Cat({Ev(1500, {0x80, 60, 0}), EndOfTrack()}))});
    ASSERT_TRUE(Read(doc2, open).ok);
    CMidiPart* part2 = doc2.song.GetPart(0);
    EXPECT_EQ(NotesOf(part2->GetTrack(1)), (std::vector<std::array<int, 3>>{{0, 60, 0}}));
    // The controller at tick 1601 keeps track 0 unfinished past 1500, so the note is still pending
    // when the other track ends it. With bars of 480 ticks it runs over the bar lines at 480, 960
    // and 1440, and its full length must still be 1500.
    const Bytes later = Cat({Header(1, 2, 120), Track(Cat({Ev(0, {0x90, 60, 100}), Ev(1, {0xB0, 1, 1}), Ev(1600, {0xB0, 1, 2}), EndOfTrack()})),
                             Track(Cat({Ev(1500, {0x80, 60, 0}), EndOfTrack()}))});
    TestMidiDocument doc3;
    ASSERT_TRUE(Read(doc3, later).ok);
    CMidiPart* part3 = doc3.song.GetPart(0);
    EXPECT_EQ(NotesOf(part3->GetTrack(0)), (std::vector<std::array<int, 3>>{{0, 60, 1500}}));
    EXPECT_GE(part3->GetEndTick(), 1601);
}

TEST(MidiFileReaderTest, FineControllerMergesOnlyAtTheSameTick)
{
    TestMidiDocument doc;
    // Controller 39 is the fine partner of 7, as 7 + 32 = 39. Both are at tick 0, so they become
    // one event with the value 100 * 128 + 5 = 12805. Controller 33 belongs to 1 but comes 5 ticks
    // later, at 15, so it stays an event of its own and controller 1 keeps 20 * 128 = 2560.
    ASSERT_TRUE(Read(doc, OneTrack(Cat({Ev(0, {0xB0, 7, 100}), Ev(0, {0xB0, 39, 5}), Ev(10, {0xB0, 1, 20}), Ev(5, {0xB0, 33, 3}), EndOfTrack()}))).ok);
    const auto controls = OfType<CMidiControlEvent>(doc.song.GetPart(0)->GetTrack(0));
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0]->GetController(), 7);
    EXPECT_EQ(controls[0]->GetValue(), 100 * 128 + 5);
    EXPECT_EQ(controls[1]->GetController(), 1);
    EXPECT_EQ(controls[1]->GetValue(), 20 * 128);
    EXPECT_EQ(controls[2]->GetController(), 33);
    EXPECT_EQ(controls[2]->GetAbsoluteTime(), 15);
}

TEST(MidiFileReaderTest, EveryProgramChangeOfAChannelGetsItsInstrument)
{
    TestMidiDocument doc;
    ASSERT_TRUE(Read(doc, OneTrack(Cat({Ev(0, {0xC0, 0}), Ev(0, {0x90, 60, 100}), Ev(10, {0xC0, 5}), Ev(10, {0xC0, 0}), Ev(10, {0x80, 60, 0}), EndOfTrack()}))).ok);
    // Three program changes make three instruments even though program 0 occurs twice. Instruments
    // are not shared between equal programs, which the comparison of the first and last one below
    // confirms.
    EXPECT_EQ(doc.instruments.GetCount(), 3);
    const auto changes = OfType<CMidiProgramChange>(doc.song.GetPart(0)->GetTrack(0));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0]->GetProgram(), 0);
    EXPECT_EQ(changes[1]->GetProgram(), 5);
    EXPECT_EQ(changes[2]->GetProgram(), 0);
    EXPECT_NE(changes[0]->GetInstrument(), changes[2]->GetInstrument());
    EXPECT_TRUE(changes[1]->IsLinkedToInstrument());
    EXPECT_TRUE(doc.song.GetPart(0)->GetTrack(0)->GetMeasureByIndex(0) != nullptr);
    // Channel 10 plays percussion.
    TestMidiDocument drums;
    // The low half of status 0x99 is 9, which is channel 10 when counting from 1. The file has no
    // program change, yet the note must have an instrument.
    ASSERT_TRUE(Read(drums, OneTrack(Cat({Ev(0, {0x99, 36, 100}), Ev(10, {0x89, 36, 0}), EndOfTrack()}))).ok);
    ASSERT_EQ(drums.instruments.GetCount(), 1);
    EXPECT_TRUE(OfType<CMidiNote>(drums.song.GetPart(0)->GetTrack(0))[0]->GetInstrument()->IsPercussion());
}

TEST(MidiFileReaderTest, TimeSignaturesSnapToBarStarts)
{
    struct Case {
        int tick;
        int expected;
    };
    // At division 480 a 4/4 bar has 1920 ticks and its middle is at 960. A signature at 1000 moves
    // forward to 1920, and one at 900 moves back to 0. Exactly at the middle it goes back as well,
    // and at 1920 it is on a bar start and stays.
    for (const Case c : {Case{1000, 1920}, Case{900, 0}, Case{960, 0}, Case{1920, 1920}}) {
        TestMidiDocument doc;
        // The data bytes 3 and 2 mean 3 over 2 to the power of 2, which is 3/4. The end of track
        // comes 4000 ticks later, so bars exist beyond the signature in each case.
        ASSERT_TRUE(Read(doc, OneTrack(Cat({Ev(static_cast<DWORD>(c.tick), {0xFF, 0x58, 4, 3, 2, 24, 8}), EndOfTrack(4000)}), 480)).ok);
        CMidiPart* part = doc.song.GetPart(0);
        const auto signatures = OfType<CMidiTimeSignature>(part->GetTrack(0));
        ASSERT_FALSE(signatures.empty()) << c.tick;
        EXPECT_EQ(signatures[0]->GetAbsoluteTime(), c.expected) << c.tick;
        // Bars from there on are 3/4 (1440 ticks), also those appended later.
        const CMidiSystem* last = part->GetLastSystem();
        EXPECT_EQ(last->GetNumerator(), 3) << c.tick;
        EXPECT_EQ(last->GetLength(), 1440) << c.tick;
    }
}

// Format 0 gives one part with one track, format 1 one part with the tracks side by side, and
// format 2 a part for each track. The song counts as arranged for format 1 but not for format 0.
TEST(MidiFileReaderTest, FormatsMakePartsAndTracks)
{
    const Bytes t = Track(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack()}));
    {
        TestMidiDocument doc;
        ASSERT_TRUE(Read(doc, Cat({Header(0, 1, 120), t})).ok);
        EXPECT_EQ(doc.song.GetPartCount(), 1);
        EXPECT_EQ(doc.song.GetPart(0)->GetTrackCount(), 1);
        EXPECT_FALSE(doc.song.IsArranged());
    }
    {
        TestMidiDocument doc;
        ASSERT_TRUE(Read(doc, Cat({Header(1, 3, 120), t, t, t})).ok);
        EXPECT_EQ(doc.song.GetPartCount(), 1);
        EXPECT_EQ(doc.song.GetPart(0)->GetTrackCount(), 3);
        EXPECT_TRUE(doc.song.IsArranged());
    }
    {
        TestMidiDocument doc;
        ASSERT_TRUE(Read(doc, Cat({Header(2, 3, 120), t, t, t})).ok);
        EXPECT_EQ(doc.song.GetPartCount(), 3);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(NotesOf(doc.song.GetPart(p)->GetTrack(0)).size(), 1u);
    }
}

TEST(MidiFileReaderTest, DivisionIsTakenAsRead)
{
    struct Case {
        int division;
        int expected;
    };
    // With the top bit set, the high byte is the negative frame rate and the low byte the ticks
    // per frame. 0xE7 is -25, so 40 ticks a frame make 1000 ticks a second. A quarter note at 120
    // beats a minute lasts half a second, which gives 500. 0xE3 is -29 and counts as 30 frames, so
    // 30 * 80 / 2 = 1200. A product of 0 leaves the default of 120.
    const Case cases[] = {
        {480, 480},
        {0, 120},                      // no division: the song's default stays
        {0xE700 | 40, 25 * 40 / 2},    // 25 frames a second, 40 ticks a frame
        {0xE300 | 80, 30 * 80 / 2},    // 29.97 frames counted as 30
        {0xE800, 120},                 // 0 ticks a frame
    };
    for (const Case& c : cases) {
        TestMidiDocument doc;
        ASSERT_TRUE(Read(doc, OneTrack(EndOfTrack(), c.division)).ok) << c.division;
        EXPECT_EQ(doc.song.GetDivision(), c.expected) << std::hex << c.division;
    }
}

TEST(MidiFileReaderTest, RiffWrapperWithOddChunks)
{
    const Bytes smf = OneTrack(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack()}));
    // RIFF pads chunks of odd length to an even offset, but not every writer does so. The INFO
    // chunk holds 3 bytes, and the data chunk must be found with the padding byte and without it.
    for (bool padded : {true, false}) {
        Bytes b;
        PutTag(b, "RIFF");
        // The length in the RIFF header is 0 here, so the read must not depend on it.
        PutLE32(b, 0);
        PutTag(b, "RMID");
        PutTag(b, "INFO");
        PutLE32(b, 3);
        Append(b, {'a', 'b', 'c'});
        if (padded) b.push_back(0);
        PutTag(b, "data");
        PutLE32(b, static_cast<DWORD>(smf.size()));
        Append(b, smf);
        TestMidiDocument doc;
        const ReadResult r = Read(doc, b);
        ASSERT_TRUE(r.ok) << padded << " " << r.error.GetString();
        EXPECT_EQ(NotesOf(doc.song.GetPart(0)->GetTrack(0)).size(), 1u) << padded;
    }
}

TEST(MidiFileReaderTest, ChunksOfOtherTypesAreSkipped)
{
    Bytes junk;
    PutTag(junk, "XYZW");
    // Chunk lengths in a MIDI file have the high byte first, while those of the RIFF wrapper have
    // the low byte first, hence the different helper.
    PutBE32(junk, 5);
    Append(junk, {1, 2, 3, 4, 5});
    const Bytes t = Track(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack()}));
    TestMidiDocument doc;
    // The header counts 2 tracks, and the foreign chunk between them must not use up one of them.
    // If it did, the second track would be missing and the check on track 1 would fail.
    ASSERT_TRUE(Read(doc, Cat({Header(1, 2, 120), t, junk, t})).ok);
    EXPECT_EQ(NotesOf(doc.song.GetPart(0)->GetTrack(1)).size(), 1u);
}

TEST(MidiFileReaderTest, TrackChunkRunningPastTheFileIsReadToItsEnd)
{
    Bytes b = OneTrack(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0})}));
    // This is the lowest byte of the length: it changes from 8, the real size of the events, to
    // 127. The file ends exactly after the last event, so nothing is cut and the read succeeds
    // without an end of track.
    b[21] = 0x7F;  // the track's length far beyond the file
    TestMidiDocument doc;
    const ReadResult r = Read(doc, b);
    ASSERT_TRUE(r.ok) << r.error.GetString();
    EXPECT_EQ(NotesOf(doc.song.GetPart(0)->GetTrack(0)), (std::vector<std::array<int, 3>>{{0, 60, 10}}));
}

TEST(MidiFileReaderTest, TracksAreMergedInTimeOrder)
{
    // Program changes on one channel from two tracks: the one at the earlier tick applies first
    // although its track comes later in the file.
    TestMidiDocument doc;
    // Both tracks use channel 0. At tick 10 the second track sets program 3 and starts key 61, and
    // at tick 20 the first one sets program 7 and starts key 60. Key 61 sounds until 40 but keeps
    // the instrument it started with.
    const Bytes bytes = Cat({Header(1, 2, 120), Track(Cat({Ev(20, {0xC0, 7}), Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack()})),
                             Track(Cat({Ev(10, {0xC0, 3}), Ev(0, {0x90, 61, 100}), Ev(30, {0x80, 61, 0}), EndOfTrack()}))});
    ASSERT_TRUE(Read(doc, bytes).ok);
    const auto first = OfType<CMidiNote>(doc.song.GetPart(0)->GetTrack(0));
    const auto second = OfType<CMidiNote>(doc.song.GetPart(0)->GetTrack(1));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->GetInstrument()->GetProgram(), 7);
    EXPECT_EQ(second[0]->GetInstrument()->GetProgram(), 3);
}

TEST(MidiFileReaderTest, TracksMeetingAtOneTickReadInTheirOrder)
{
    // Notes of one channel and key from several tracks: a note-off ends the note pushed last, so
    // the lengths show which track read first at the shared tick. A track that reads on at a tick
    // goes before the tracks that wait there; those read in file order.
    struct Case {
        const char* name;
        std::vector<Bytes> tracks;
        std::vector<std::vector<std::array<int, 3>>> notes;  // per track: tick, key, length
    };
    // In the first case both notes start at 0, track 0 first, so its note-off at 10 ends the note
    // of track 1. Its own note lasts until its end of track at 20. In the second case track 1 has
    // just read tick 0 and reads on at 5 before track 0, which puts the note of track 0 on top:
    // the note-off at 10 ends that one after 5 ticks, and the other lasts until 30. In the third
    // case track 1 is the last to read at 0 and so goes first at 5.
    const Case cases[] = {
        {"waiting tracks in file order",
         {Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack(10)}), Cat({Ev(0, {0x90, 60, 100}), EndOfTrack(30)})},
         {{{0, 60, 20}}, {{0, 60, 10}}}},
        {"a track reading on goes first",
         {Cat({Ev(5, {0x90, 60, 100}), EndOfTrack(25)}), Cat({Ev(0, {0xB0, 1, 1}), Ev(5, {0x90, 60, 100}), EndOfTrack(25)}),
          Cat({Ev(10, {0x80, 60, 0}), EndOfTrack()})},
         {{{5, 60, 5}}, {{5, 60, 25}}, {}}},
        {"the track read last at a tick goes first at the next",
         {Cat({Ev(0, {0xB0, 1, 1}), Ev(5, {0x90, 60, 100}), EndOfTrack(25)}), Cat({Ev(0, {0xB0, 1, 1}), Ev(5, {0x90, 60, 100}), EndOfTrack(25)}),
          Cat({Ev(10, {0x80, 60, 0}), EndOfTrack()})},
         {{{5, 60, 5}}, {{5, 60, 25}}, {}}},
    };
    for (const Case& c : cases) {
        // The track count in the header has to follow the case, since the number of tracks differs
        // between them.
        Bytes bytes = Header(1, static_cast<int>(c.tracks.size()), 120);
        for (const Bytes& track : c.tracks) bytes = Cat({bytes, Track(track)});
        TestMidiDocument doc;
        const ReadResult r = Read(doc, bytes);
        ASSERT_TRUE(r.ok) << c.name << " " << r.error.GetString();
        for (size_t t = 0; t < c.tracks.size(); ++t)
            EXPECT_EQ(NotesOf(doc.song.GetPart(0)->GetTrack(static_cast<int>(t))), c.notes[t]) << c.name << ", track " << t;
    }
}

TEST(MidiFileReaderTest, TimeSignatureReshapesBarsOtherTracksAlreadyUse)
{
    // Track 2 has an event in bar 1 before track 1's 3/4 signature shortens that bar: its event
    // at 1500 then falls into bar 2, 60 ticks in.
    TestMidiDocument doc;
    const Bytes bytes = Cat({Header(1, 2, 480), Track(Cat({Ev(10, {0xFF, 0x58, 4, 3, 2, 24, 8}), EndOfTrack()})),
                             Track(Cat({Ev(0, {0xB0, 1, 1}), Ev(1500, {0xB0, 1, 2}), EndOfTrack()}))});
    ASSERT_TRUE(Read(doc, bytes).ok);
    const auto controls = OfType<CMidiControlEvent>(doc.song.GetPart(0)->GetTrack(1));
    ASSERT_EQ(controls.size(), 2u);
    // The signature at tick 10 moves to 0 and shortens the first bar from 1920 to 1440 ticks. The
    // event at 1500 then lies in the bar with index 1, at 1500 - 1440 = 60. Its absolute time must
    // not change when the bars do.
    EXPECT_EQ(controls[1]->GetMeasure()->GetSystem()->GetIndex(), 1);
    EXPECT_EQ(controls[1]->GetPlayedPosition(), 60);
    EXPECT_EQ(controls[1]->GetAbsoluteTime(), 1500);
}

TEST(MidiFileReaderTest, TooLateTrackIsDroppedAndTheRestLoads)
{
    const Bytes good = Track(Cat({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0}), EndOfTrack()}));
    struct Case {
        const char* name;
        Bytes bad;
        int division;
    };
    // The first bad track adds 2^31 - 1 to tick 10, which no longer fits a signed 32-bit tick. In
    // the second the tick fits, but at division 1 a 4/4 bar has 4 ticks, so 0x0FFFFFFF ticks would
    // need about 67 million bars.
    const Case cases[] = {
        // A five-byte delta of 2^31 - 1 after the first event: no bar is grown for it.
        {"time passes 2^31 - 1", Track(Cat({Ev(0, {0x90, 62, 100}), Ev(10, {0xB0, 1, 1}), Bytes{0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 1}, EndOfTrack()})), 120},
        {"part would pass the bar limit", Track(Cat({Ev(0, {0x90, 62, 100}), Ev(0x0FFFFFFF, {0xB0, 1, 1}), EndOfTrack()})), 1},
    };
    for (const Case& c : cases) {
        TestMidiDocument doc;
        const ReadResult r = Read(doc, Cat({Header(1, 2, c.division), good, c.bad}));
        // The read counts as a success, and the error text serves as a warning. Code that looks
        // only at the return value would not learn that a track was cut short.
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.error, Text(IDS_MIDI_DELTA_TOO_BIG)) << c.name;
        ASSERT_EQ(doc.song.GetPartCount(), 1) << c.name;
        CMidiPart* part = doc.song.GetPart(0);
        EXPECT_EQ(NotesOf(part->GetTrack(0)).size(), 1u) << c.name;
        // The dropped track's pending note ends at its last event read.
        const auto dropped = NotesOf(part->GetTrack(1));
        ASSERT_EQ(dropped.size(), 1u) << c.name;
        EXPECT_EQ(dropped[0][1], 62) << c.name;
        EXPECT_LE(part->GetSystemCount(), CMidiFileReader::kMaxBars) << c.name;
    }
}

TEST(MidiFileReaderTest, MetaEventsBecomeTheirKinds)
{
    TestMidiDocument doc;
    // The tempo bytes 07 A1 20 are 500000 microseconds a quarter note, which is 120 beats a
    // minute. 0xFE in the key signature is the signed value -2, two flats. The channel prefix 3
    // applies to the instrument name after it, so that name must be linked to an instrument of
    // channel 3. The text event of length 0 has to pass without upsetting what follows.
    const Bytes events = Cat({Ev(0, {0xFF, 0x03, 3, 'A', 'b', 'c'}), Ev(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}), Ev(0, {0xFF, 0x59, 2, 0xFE, 0}),
                              Ev(0, {0xFF, 0x20, 1, 3}), Ev(0, {0xFF, 0x04, 2, 'V', 'n'}), Ev(0, {0xFF, 0x7F, 3, 1, 2, 3}),
                              Ev(0, {0xFF, 0x01, 0}), Ev(5, {0xF0, 3, 0x7E, 0x7F, 0xF7}), Ev(0, {0xF7, 1, 0xF8}), EndOfTrack()});
    ASSERT_TRUE(Read(doc, OneTrack(events)).ok);
    const CMidiTrack* track = doc.song.GetPart(0)->GetTrack(0);
    EXPECT_EQ(OfType<CMidiTrackNameText>(track).size(), 1u);
    ASSERT_EQ(OfType<CMidiTempo>(track).size(), 1u);
    EXPECT_EQ(OfType<CMidiTempo>(track)[0]->GetBpm(), 120);
    EXPECT_EQ(OfType<CMidiMetaKeySignature>(track).size(), 1u);
    const auto names = OfType<CMidiInstrumentNameText>(track);
    ASSERT_EQ(names.size(), 1u);
    ASSERT_NE(names[0]->GetLinkedInstrument(), nullptr);
    EXPECT_EQ(names[0]->GetLinkedInstrument()->GetChannel(), 3);
    const auto data = OfType<CMidiMetaData>(track);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]->GetBytes(), (std::vector<BYTE>{1, 2, 3}));
    const auto sysex = OfType<CMidiSysExEvent>(track);
    ASSERT_EQ(sysex.size(), 2u);
    EXPECT_EQ(sysex[0]->GetStatus(), MIDI_SYSEX);
    // The data holds the 3 bytes counted by the length, including the closing 0xF7 but not the
    // leading 0xF0, which is kept as the status.
    EXPECT_EQ(sysex[0]->GetData(), (std::vector<BYTE>{0x7E, 0x7F, 0xF7}));
    EXPECT_EQ(sysex[1]->GetStatus(), MIDI_SYSEX_ESCAPE);
    // The escape event has a delta of 0 and so shares tick 5 with the SysEx event before it. The
    // order of the two in the file is kept.
    EXPECT_EQ(sysex[1]->GetAbsoluteTime(), 5);
}

}  // namespace midi_file_reader_test
