/*
 * Checks how the palette state is written to a stream and read back, including records whose group
 * counts differ from the known ones. States are either saved by the class itself or built byte by
 * byte, then read through a stream with a chosen version and record end. Besides the values, the
 * tests check the position and overrun flag of the reader, because whatever follows the record
 * depends on where reading stops. A state that does not fit is dropped as not valid, but its bytes
 * are still stepped over.
 */
#include "ui/palette/PaletteState.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CQsnReadStream ReaderOver(const std::vector<BYTE>& bytes, WORD version = QSN_CURRENT_VERSION)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetData(bytes);
    r.SetVersion(version);
    return r;
}

void Be(std::vector<BYTE>& out, DWORD v, int n)
{
    // Writes the low n bytes of v, highest first: Be(out, 7, 4) adds 0, 0, 0, 7. As v has 32 bits,
    // n may be at most 4.
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

CPaletteState Sample()
{
    CPaletteState s;
    s.SetValid(true);
    s.SetModeFlags(0x400110);
    s.SetToolSelected(3, true);
    s.SetToolSelected(32, true);
    for (int i = 0; i < CPaletteState::kValueCount; ++i) s.SetCustomValue(i, static_cast<WORD>(i + 2));
    s.SetPlacement(0, {true, 10, 20});
    // A negative coordinate checks that the sign survives the round trip.
    s.SetPlacement(4, {true, -5, 4095});
    s.SetPlacement(8, {true, 1, 2});
    return s;
}

// A form with the given counts; groups of the expected count are filled, others hold `count`
// items (placements not shown).
std::vector<BYTE> Form(DWORD tools, DWORD values, DWORD palettes, DWORD bars)
{
    // Order of the record: valid byte, mode flags, then tools, values, palettes and bars, each
    // group led by a 4-byte count. A palette shown takes 9 bytes, its flag and two coordinates; a
    // bar not shown takes 1. Form(174, 5, 7, 18) is 286 bytes long.
    std::vector<BYTE> out{1};
    Be(out, 0x10, 4);
    Be(out, tools, 4);
    out.insert(out.end(), tools, 0);
    Be(out, values, 4);
    for (DWORD i = 0; i < values; ++i) Be(out, 2, 2);
    Be(out, palettes, 4);
    for (DWORD i = 0; i < palettes; ++i) {
        out.push_back(1);
        Be(out, 7, 4);
        Be(out, 8, 4);
    }
    Be(out, bars, 4);
    out.insert(out.end(), bars, 0);
    return out;
}

} // namespace

TEST(PaletteState, RoundTrip)
{
    const CPaletteState s = Sample();
    CQsnWriteStream w;
    s.Write(w);
    // 1 + 4 + (4 + 174) + (4 + 10) + (4 + 7 + 2 * 8) + (4 + 18 + 8)
    EXPECT_EQ(w.GetLength(), 1u + 4 + 178 + 14 + 27 + 30);
    CPaletteState back;
    auto r = ReaderOver(w.GetBytes());
    back.Read(r);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back, s);
    EXPECT_TRUE(r.AtEnd());
}

TEST(PaletteState, AnInvalidStateIsOneByteAndOldFilesHaveNone)
{
    CPaletteState s;
    CQsnWriteStream w;
    s.Write(w);
    EXPECT_EQ(w.GetBytes(), std::vector<BYTE>{0});

    CQsnWriteStream full;
    Sample().Write(full);
    CPaletteState old;
    // The bytes hold a full valid record, so it is the version alone that keeps the state from
    // being read.
    auto r = ReaderOver(full.GetBytes(), 580);
    old.Read(r);
    EXPECT_FALSE(old.IsValid());
    EXPECT_EQ(r.GetPosition(), 0u);  // nothing read before version 581
}

TEST(PaletteState, CountsThatDifferAreSkippedWithinTheRecord)
{
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        size_t recordEnd;
        bool overrun;
        size_t endPosition;  // SIZE_MAX: the end of the bytes
    };
    std::vector<BYTE> trailing = Form(174, 5, 7, 18);
    trailing.push_back(0xAB);
    const std::vector<BYTE> hugeTools = [] {
        std::vector<BYTE> out{1};
        Be(out, 0, 4);
        Be(out, 0xFFFFFFF0, 4);
        out.insert(out.end(), 20, 0);
        return out;
    }();
    // In the last case the tools start at byte 9 and would run to 189, past the record end of 100,
    // so the reader must stop at 100 and report an overrun. The huge tool count has 20 bytes
    // behind it and must stop at the end of the data.
    const Case cases[] = {
        {"more tools than known", Form(180, 5, 7, 18), SIZE_MAX, false, SIZE_MAX},
        {"fewer values", Form(174, 3, 7, 18), SIZE_MAX, false, SIZE_MAX},
        {"eight palettes, shown", Form(174, 5, 8, 18), SIZE_MAX, false, SIZE_MAX},
        {"bars count differs", Form(174, 5, 7, 3), SIZE_MAX, false, SIZE_MAX},
        {"tool count beyond the data", hugeTools, SIZE_MAX, true, SIZE_MAX},
        {"skip would pass the record end", Form(180, 5, 7, 18), 100, true, 100},
    };
    for (const auto& c : cases) {
        CPaletteState s;
        auto r = ReaderOver(c.bytes);
        s.Read(r, c.recordEnd);
        EXPECT_FALSE(s.IsValid()) << c.what;
        EXPECT_EQ(r.IsOverrun(), c.overrun) << c.what;
        EXPECT_EQ(r.GetPosition(), c.endPosition == SIZE_MAX ? c.bytes.size() : c.endPosition) << c.what;
    }

    // The expected counts read whole and stop before what follows.
    CPaletteState s;
    auto r = ReaderOver(trailing);
    s.Read(r);
    EXPECT_TRUE(s.IsValid());
    EXPECT_EQ(r.GetPosition(), trailing.size() - 1);
    // The last palette is checked because a slip in any earlier group would shift its bytes.
    EXPECT_EQ(s.GetPlacement(6).left, 7);

    // Data cut short reads as not valid.
    std::vector<BYTE> cut = Form(174, 5, 7, 18);
    // Leaves 15 of the 18 bar bytes, so the counts are right and the data runs out in the last
    // group.
    cut.resize(cut.size() - 3);
    CPaletteState c;
    auto rc = ReaderOver(cut);
    c.Read(rc);
    EXPECT_FALSE(c.IsValid());
    EXPECT_TRUE(rc.IsOverrun());
}
