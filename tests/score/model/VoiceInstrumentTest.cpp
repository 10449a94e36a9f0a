/*
 * Checks how a voice block is read from and written to the score file's byte streams. For reading,
 * a block is spelled out field by field, turned into bytes, given a file version and passed to
 * ReadVoiceBlock; a snapshot of the instrument's values is then compared with the expected one.
 * For writing, the bytes from WriteVoiceBlock are compared with literal bytes or fed back to the
 * reader. The effective mute and solo test takes its instruments from the list double, because
 * there one instrument's solo changes what the others write.
 */
#include "score/model/VoiceInstrument.h"

#include "score/stream/QsnStream.h"

#include "VoiceListDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Every value a voice block can carry, to compare an instrument before and after a read.
struct Values {
    // The members stand in the order of the braces in ValuesOf and in the expected rows, so a
    // member moved here must be moved there too.
    int port;
    int channel;
    bool locked;
    int transposition;
    int program;
    int volume;
    bool volumeByUser;
    int pan;
    bool panByUser;
    bool muted;
    bool solo;
    bool operator==(const Values&) const = default;
};

Values ValuesOf(const IVoiceInstrument& i)
{
    return {i.GetPort(), i.GetChannel(), i.IsLocked(), i.GetOwnTransposition(), i.GetOwnProgram(), i.GetVolume(),
        i.IsVolumeByUser(), i.GetPan(), i.IsPanByUser(), i.IsMuted(), i.IsSolo()};
}

// A block in the form of a file version, written field by field; -1 leaves an optional byte out.
struct Block {
    // The members stand in the order Bytes writes them, and the test rows fill them by position.
    DWORD port = 0;
    int channel = 0;
    int locked = 0;
    DWORD transposition = VOICE_TEMPLATE_TRANSPOSITION;
    int program = VOICE_TEMPLATE_PROGRAM;
    int flags = -1;
    int volume = -1;
    int pan = -1;
    int mute = -1;
    int solo = -1;
};

std::vector<BYTE> Bytes(const Block& b)
{
    CQsnWriteStream w;
    w.Write(b.port, 4);
    w.Write(static_cast<DWORD>(b.channel), 1);
    w.Write(static_cast<DWORD>(b.locked), 1);
    w.Write(b.transposition, 4);
    w.Write(static_cast<DWORD>(b.program), 1);
    // Zero is a real value and is written; a negative member is skipped. The five fields before
    // these take 4+1+1+4+1 = 11 bytes, so a block is 11 bytes long without optional bytes and 16
    // with all five.
    for (int byte : {b.flags, b.volume, b.pan, b.mute, b.solo})
        if (byte >= 0)
            w.Write(static_cast<DWORD>(byte), 1);
    return w.GetBytes();
}

CQsnReadStream ReaderOf(std::vector<BYTE> bytes, int version)
{
    // The stream starts out empty and gets its bytes from SetData; the version set on it selects
    // the form that ReadVoiceBlock expects.
    CQsnReadStream r(CQsnWriteStream(), nullptr);
    r.SetData(std::move(bytes));
    r.SetVersion(static_cast<WORD>(version));
    return r;
}

using voice_list_double::TestList;

std::vector<BYTE> Written(const IVoiceInstrument& instrument)
{
    CQsnWriteStream w;
    WriteVoiceBlock(w, instrument);
    return w.GetBytes();
}

// The last two bytes of a written block: mute, solo.
std::pair<int, int> MuteSolo(const IVoiceInstrument& instrument)
{
    const std::vector<BYTE> bytes = Written(instrument);
    return {bytes[bytes.size() - 2], bytes[bytes.size() - 1]};
}

} // namespace

TEST(VoiceInstrumentTest, ReadsEachVersionsForm)
{
    struct Row {
        int version;
        Block block;
        Values expected;
    };
    // In the row with flags 2 the single byte 99 after the flags goes to the pan, while the volume
    // stays at 100 and not set by the user. The rows with 100 and 255 cannot tell a kept value
    // from a stored one, since a fresh instrument holds these already; the template marker test
    // covers that.
    const Row rows[] = {
        // Before 527: port to program only; volume, pan, mute and solo stay as they are.
        {526, {3, 9, 1, DWORD(-5), 40}, {3, 9, true, -5, 40, 100, false, 64, false, false, false}},
        // 527 to 529: volume and pan without a flags byte, then mute and solo.
        {527, {1, 2, 0, 7, 0, -1, 90, 10, 1, 0}, {1, 2, false, 7, 0, 90, true, 10, true, true, false}},
        {528, {0, 15, 1, 100, 255, -1, 0, 127, 0, 1}, {0, 15, true, 100, 255, 0, true, 127, true, false, true}},
        {529, {2, 0, 0, 100, 255, -1, 5, 6, 0, 0}, {2, 0, false, 100, 255, 5, true, 6, true, false, false}},
        // From 530 the flags byte says which of volume and pan follow; other bits mean nothing.
        {530, {0, 1, 0, 100, 255, 0, -1, -1, 1, 1}, {0, 1, false, 100, 255, 100, false, 64, false, true, true}},
        {530, {0, 1, 0, 100, 255, 1, 33, -1, 0, 0}, {0, 1, false, 100, 255, 33, true, 64, false, false, false}},
        {585, {0, 1, 0, 100, 255, 2, -1, 99, 0, 0}, {0, 1, false, 100, 255, 100, false, 99, true, false, false}},
        {585, {0, 1, 0, 100, 255, 0xFC, -1, -1, 0, 0}, {0, 1, false, 100, 255, 100, false, 64, false, false, false}},
        {585, {31, 4, 1, DWORD(-12), 127, 3, 1, 2, 1, 1}, {31, 4, true, -12, 127, 1, true, 2, true, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        std::vector<BYTE> bytes = Bytes(row.block);
        bytes.push_back(0xA5);  // the next field of the record
        CQsnReadStream r = ReaderOf(bytes, row.version);
        CStaffVoiceInstrument instrument;
        EXPECT_TRUE(ReadVoiceBlock(r, instrument));
        EXPECT_EQ(ValuesOf(instrument), row.expected);
        // A reader that stopped a byte early would return the block's last byte here, and one that
        // went a byte too far would have used up the 0xA5.
        EXPECT_EQ(r.ReadByte(), 0xA5);  // the block took exactly its own bytes
        EXPECT_FALSE(r.IsOverrun());
    }
}

TEST(VoiceInstrumentTest, WritesTheCurrentFormExactly)
{
    CStaffVoiceInstrument fresh;
    // The transposition 100 and program 255 are the template markers. The flags byte is 0 because
    // neither volume nor pan was set by the user, so their defaults 100 and 64 are not written and
    // the block has 14 bytes.
    EXPECT_EQ(Written(fresh), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 255, 0, 0, 0}));

    CStaffVoiceInstrument set;
    // Four different bytes show that the port is written with its highest byte first. The
    // transposition -2 likewise becomes FF FF FF FE.
    set.SetPort(0x01020304);
    set.SetChannel(9);
    set.SetLocked(true);
    set.SetTransposition(-2);
    set.SetProgram(56);
    // Setting just the pan gives flags 2 and one byte, 20, with no place held for the volume.
    set.SetPan(20);
    set.SetMute(true);
    EXPECT_EQ(Written(set), (std::vector<BYTE>{1, 2, 3, 4, 9, 1, 0xFF, 0xFF, 0xFF, 0xFE, 56, 2, 20, 1, 0}));
    // The volume is set after the pan but is written before it: flags 3, then 110, then 20.
    set.SetVolume(110);
    set.SetSolo(true);
    EXPECT_EQ(Written(set), (std::vector<BYTE>{1, 2, 3, 4, 9, 1, 0xFF, 0xFF, 0xFF, 0xFE, 56, 3, 110, 20, 1, 1}));
}

TEST(VoiceInstrumentTest, RoundTripsAtTheCurrentVersion)
{
    // The two instruments change different fields, and between them each field leaves its default
    // once. A volume of 0 and a program of 0 are included because they must come back as set
    // values, not as absent ones.
    CStaffVoiceInstrument a;
    a.SetPort(5);
    a.SetChannel(15);
    a.SetTransposition(12);
    a.SetVolume(0);
    a.SetSolo(true);
    CStaffVoiceInstrument b;
    b.SetLocked(true);
    b.SetProgram(0);
    b.SetPan(127);
    b.SetMute(true);
    for (const CStaffVoiceInstrument* source : {&a, &b}) {
        CQsnReadStream r = ReaderOf(Written(*source), QSN_CURRENT_VERSION);
        CStaffVoiceInstrument copy;
        EXPECT_TRUE(ReadVoiceBlock(r, copy));
        EXPECT_EQ(ValuesOf(copy), ValuesOf(*source));
        // Bytes left over would mean that writer and reader disagree on the length of the block.
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(VoiceInstrumentTest, TemplateMarkersKeepTheInstrumentsOwnValues)
{
    struct Row {
        DWORD transposition;
        int program;
        int expectedTransposition;
        int expectedProgram;
    };
    // The two markers work independently: the last row replaces the transposition by 101 and still
    // keeps the program 24.
    const Row rows[] = {
        {100, 255, -12, 24},       // take the template's: what the instrument holds stays
        {DWORD(-3), 40, -3, 40},   // own values replace it
        {0, 0, 0, 0},              // zero is a value, not a marker
        {101, 255, 101, 24},       // only 100 is the marker
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expectedTransposition);
        Block block;
        block.transposition = row.transposition;
        block.program = row.program;
        // Version 526 ends the block after the program, so the optional bytes can stay at -1.
        CQsnReadStream r = ReaderOf(Bytes(block), 526);
        CStaffVoiceInstrument instrument;
        instrument.SetTransposition(-12);
        instrument.SetProgram(24);
        ASSERT_TRUE(ReadVoiceBlock(r, instrument));
        EXPECT_EQ(instrument.GetOwnTransposition(), row.expectedTransposition);
        EXPECT_EQ(instrument.GetOwnProgram(), row.expectedProgram);
    }
}

TEST(VoiceInstrumentTest, WritesEffectiveMuteAndSoloWhileASoloIsActive)
{
    TestList list;
    auto make = [&list](int channel, int port, bool mute) {
        // The list owns the instrument, so the pointers returned here are valid as long as the
        // list lives.
        IVoiceInstrument* i = list.CreateInstrument();
        i->SetChannel(static_cast<BYTE>(channel));
        i->SetPort(port);
        i->SetMute(mute);
        return i;
    };
    IVoiceInstrument* soloed = make(3, 0, false);
    IVoiceInstrument* sameChannel = make(3, 0, true);
    IVoiceInstrument* otherChannel = make(4, 0, false);
    IVoiceInstrument* otherPort = make(3, 1, false);

    // Without a solo each writes its own mute flag.
    EXPECT_EQ(MuteSolo(*sameChannel), std::make_pair(1, 0));
    EXPECT_EQ(MuteSolo(*otherChannel), std::make_pair(0, 0));

    soloed->SetSolo(true);
    // An instrument must match the solo in both channel and port: otherPort shares channel 3 but
    // sits on port 1, so it is written as muted although its own flag is off.
    const std::tuple<IVoiceInstrument*, int, int> rows[] = {
        {soloed, 0, 1},
        {sameChannel, 0, 1},  // its own mute flag gives way to the solo of its channel and port
        {otherChannel, 1, 0},
        {otherPort, 1, 0},
    };
    for (const auto& [instrument, mute, solo] : rows) {
        SCOPED_TRACE(instrument->GetNumber());
        EXPECT_EQ(MuteSolo(*instrument), std::make_pair(mute, solo));
    }

    // A free-standing instrument knows no solo but its own.
    CStaffVoiceInstrument alone;
    alone.SetMute(true);
    EXPECT_EQ(MuteSolo(alone), std::make_pair(1, 0));
}

TEST(VoiceInstrumentTest, ShortBlockChangesNothing)
{
    struct Row {
        int version;
        Block block;
    };
    // The rows cover the form without optional bytes, the one without flags, and flags with both
    // values or with the volume alone. They are 11, 15, 16 and 15 bytes long.
    const Row rows[] = {
        {526, {7, 3, 1, 5, 9}},
        {528, {7, 3, 1, 5, 9, -1, 1, 2, 1, 1}},
        {585, {7, 3, 1, 5, 9, 3, 1, 2, 1, 1}},
        {585, {7, 3, 1, 5, 9, 1, 1, -1, 1, 1}},
    };
    for (const Row& row : rows) {
        const std::vector<BYTE> whole = Bytes(row.block);
        // The cut runs from an empty stream to one byte short of the whole block, so each field is
        // at some point the one that is missing.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << row.version << " cut at " << cut);
            CQsnReadStream r = ReaderOf(std::vector<BYTE>(whole.begin(), whole.begin() + cut), row.version);
            CStaffVoiceInstrument instrument;
            instrument.SetProgram(24);
            const Values before = ValuesOf(instrument);
            EXPECT_FALSE(ReadVoiceBlock(r, instrument));
            EXPECT_TRUE(r.IsOverrun());
            // The reader has to collect the whole block before it sets anything. If it stored
            // fields as it went, a cut at 4 would already leave port 7 in the instrument.
            EXPECT_EQ(ValuesOf(instrument), before);
        }
    }
}

TEST(VoiceInstrumentTest, OutOfRangeValuesAreBroughtIntoRange)
{
    struct Row {
        Block block;
        int channel, transposition, program, volume, pan;
    };
    // Channels end at 15, volume and pan at 127, and the transposition is held between -127 and
    // 127, so -128 becomes -127. A program above 127 ends as 255, the template marker, not as 127.
    // The last row has flags 0 and so keeps the default volume and pan.
    const Row rows[] = {
        {{0, 16, 0, 128, 128, 3, 128, 255, 0, 0}, 15, 127, 255, 127, 127},
        {{0, 255, 0, 0x7FFFFFFF, 254, 3, 200, 200, 0, 0}, 15, 127, 255, 127, 127},
        {{0, 0, 0, 0x80000000, 127, 3, 127, 0, 0, 0}, 0, -127, 127, 127, 0},
        {{0, 15, 0, DWORD(-128), 0, 0, -1, -1, 0, 0}, 15, -127, 0, 100, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.block.channel);
        CQsnReadStream r = ReaderOf(Bytes(row.block), QSN_CURRENT_VERSION);
        CStaffVoiceInstrument instrument;
        ASSERT_TRUE(ReadVoiceBlock(r, instrument));
        EXPECT_EQ(instrument.GetChannel(), row.channel);
        EXPECT_EQ(instrument.GetOwnTransposition(), row.transposition);
        EXPECT_EQ(instrument.GetOwnProgram(), row.program);
        EXPECT_EQ(instrument.GetVolume(), row.volume);
        EXPECT_EQ(instrument.GetPan(), row.pan);
    }
}
