/*
 * Builds small RIFF wave files in memory and checks which of them ParseWaveFile takes and what
 * clip it returns. Fmt makes the format payload, Chunk puts a tag and a length before a payload,
 * and Riff joins the chunks under a form type. Each of the three has an optional argument for a
 * wrong value, so a bad file can differ from a good one at one chosen point. The last test asks a
 * sound object for a missing resource.
 */
#include "app/dialogs/WaveSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Lowest byte first, as RIFF stores numbers: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
// The default length stands for the payload's real size, and an odd payload then gets a zero pad
// byte that the length does not count: 3 bytes make a chunk of 8 + 3 + 1 = 12. Any other length is
// written as given, without padding.
Bytes Chunk(const char* tag, const Bytes& payload, uint32_t declared = 0xFFFFFFFF)
{
    Bytes b(tag, tag + 4);
    Put32(b, declared == 0xFFFFFFFF ? static_cast<uint32_t>(payload.size()) : declared);
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() % 2 && declared == 0xFFFFFFFF) b.push_back(0);
    return b;
}
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int alignDelta = 0)
{
    Bytes b;
    // Bytes per frame: 2 channels of 16 bits give 4, and a delta of 3 makes that a wrong 7. The
    // product is formed in 64 bits because 65535 * 65535 does not fit an int; the mask keeps the
    // low 16 bits.
    const uint16_t align = static_cast<uint16_t>((static_cast<int64_t>(channels) * bits / 8 + alignDelta) & 0xFFFF);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, static_cast<uint32_t>(static_cast<uint64_t>(rate) * align));
    Put16(b, align);
    Put16(b, bits);
    return b;
}
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE")
{
    Bytes body(form, form + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    // The length counts the form type and the chunks, but not the eight bytes of tag and length
    // before them.
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

const Bytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(WaveFileTest, TakesPcmAndSkipsOtherChunks)
{
    const Bytes odd = {'x', 'y', 'z'};
    // The three-byte LIST chunk comes first, so the format is found only if its pad byte is
    // skipped as well. The data holds 9 bytes at 4 per frame, which is two whole frames or 8
    // bytes.
    const Bytes file = Riff({Chunk("LIST", odd), Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 2, 3, 4, 5, 6, 7, 8, 9})});
    const auto clip = ParseWaveFile(file.data(), file.size());
    ASSERT_TRUE(clip);
    EXPECT_EQ(2, clip->format.nChannels);
    EXPECT_EQ(22050u, clip->format.nSamplesPerSec);
    EXPECT_EQ(4, clip->format.nBlockAlign);
    EXPECT_EQ(88200u, clip->format.nAvgBytesPerSec);
    EXPECT_EQ(kSamples, clip->samples);  // whole frames only: the ninth byte is dropped
}

TEST(WaveFileTest, RefusesCorruptFiles)
{
    const Bytes good = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", kSamples)});
    const Bytes format = Fmt(1, 1, 8000, 8);
    Bytes notRiff = good;
    notRiff[3] = 'X';
    // Declares 9 bytes where 8 follow; as the last chunk it reaches one byte past the end of the
    // file.
    const Bytes past = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", kSamples, 9)});
    // In the row with the huge chunk size the data would start at offset 44, and 44 + 0xFFFFFFF0
    // wraps to 28 in 32 bits, which looks like a place inside the file. The row below a frame has
    // 3 bytes where a frame needs 4.
    const struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 12)},
        {"not RIFF", notRiff},
        {"not WAVE", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", kSamples)}, "AVI ")},
        {"no format", Riff({Chunk("data", kSamples)})},
        {"no data", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8))})},
        {"short format", Riff({Chunk("fmt ", Bytes(format.begin(), format.begin() + 14)), Chunk("data", kSamples)})},
        {"float", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), Chunk("data", kSamples)})},
        {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 8000, 16)), Chunk("data", kSamples)})},
        {"65535 channels of 65535 bits", Riff({Chunk("fmt ", Fmt(1, 0xFFFF, 0xFFFFFFFF, 0xFFFF)), Chunk("data", kSamples)})},
        {"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 16)), Chunk("data", kSamples)})},
        {"24 bits", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 24)), Chunk("data", kSamples)})},
        {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 8)), Chunk("data", kSamples)})},
        {"rate huge", Riff({Chunk("fmt ", Fmt(1, 1, 0xFFFFFFFF, 8)), Chunk("data", kSamples)})},
        {"block align wrong", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16, 3)), Chunk("data", kSamples)})},
        {"data past end", past},
        {"chunk size huge", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {}, 0xFFFFFFF0)})},
        {"less than a frame", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16)), Chunk("data", {1, 2, 3})})},
        {"truncated", Bytes(good.begin(), good.end() - 3)},
    };
    // The unaltered file must be accepted first; otherwise the refusals below could come from
    // something all the rows share.
    ASSERT_TRUE(ParseWaveFile(good.data(), good.size()));
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseWaveFile(c.bytes.data(), c.bytes.size())) << c.name;
    }
    // A null pointer is refused even though the length claims 100 bytes.
    EXPECT_FALSE(ParseWaveFile(nullptr, 100));
}

TEST(WaveFileTest, AMissingResourcePlaysNothing)
{
    CWaveSound sound;
    EXPECT_FALSE(sound.PlayResource(9999));
    // The failed call must not leave the sound open.
    EXPECT_FALSE(sound.IsOpen());
}

}  // namespace
