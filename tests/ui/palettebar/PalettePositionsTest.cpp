// Palette position words: defaults from the resource moved by the work area, the stored 28-byte
// value, and where a bar goes when its word is restored or when it opens over another.
#include "ui/palettebar/PaletteManager.h"

#include "app/settings/ProfileEntries.h"
#include "platform/sys/Profile.h"
#include "tests/app/settings/TestConfig.h"
#include "ui/palette/PaletteState.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

DWORD Word(int left, int top, bool visible) { return DWORD(left) | (DWORD(top) << 12) | (visible ? 0x80000000u : 0u); }

// The seven words as the resource ships them.
const std::array<DWORD, 7> kShipped = {Word(0, 0, true),     Word(0, 224, true),    Word(0, 140, true), Word(0, 430, true),
                                       Word(101, 136, false), Word(156, 136, false), Word(233, 136, false)};

class PalettePositionsTest : public ConfigFolderTest {
protected:
    std::array<DWORD, 7> Words() const
    {
        std::array<DWORD, 7> w{};
        for (int i = 0; i < 7; ++i) w[static_cast<size_t>(i)] = m.GetPositionWord(i);
        return w;
    }
    CPaletteManager m;
};

TEST_F(PalettePositionsTest, DefaultsAreTheResourceMovedByTheWorkArea)
{
    const struct {
        CRect work;
        int dx, dy;  // what each word gains, modulo 4096
    } rows[] = {{CRect(0, 0, 1024, 768), 0, 0}, {CRect(40, 30, 1024, 768), 40, 30}, {CRect(4090, 4000, 8000, 8000), 4090, 4000}};
    for (const auto& row : rows) {
        m.SetWorkArea(row.work);
        m.ComputeDefaultPositions();
        for (int i = 0; i < 7; ++i) {
            const DWORD s = kShipped[static_cast<size_t>(i)];
            EXPECT_EQ(Word((PalettePosLeft(s) + row.dx) % 4096, (PalettePosTop(s) + row.dy) % 4096, PalettePosVisible(s)),
                      m.GetPositionWord(i))
                << row.dx << " " << i;
        }
    }
}

TEST_F(PalettePositionsTest, StoredValueCoversTheDefaultsAsFarAsItReaches)
{
    m.SetWorkArea(CRect(10, 20, 1024, 768));
    m.ComputeDefaultPositions();
    const std::array<DWORD, 7> defaults = Words();

    m.LoadOrSavePositions(false);  // nothing stored: the defaults
    EXPECT_EQ(defaults, Words());

    const BYTE six[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ASSERT_TRUE(WriteProfileBinary("ControlBars", "Palettes", six, sizeof six));
    m.LoadOrSavePositions(false);
    std::array<DWORD, 7> want = defaults;
    want[0] = 0x44332211;
    want[1] = (defaults[1] & 0xFFFF0000) | 0x6655;
    EXPECT_EQ(want, Words());

    // Saved and read after a new start, all seven come back.
    for (int i = 0; i < 7; ++i) m.SetPositionWord(i, Word(100 + i, 200 + i, i % 2 == 0));
    const std::array<DWORD, 7> saved = Words();
    m.LoadOrSavePositions(true);
    RestartProgram();
    CPaletteManager next;
    next.SetWorkArea(CRect(0, 0, 800, 600));
    next.LoadOrSavePositions(false);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(saved[static_cast<size_t>(i)], next.GetPositionWord(i)) << i;
    std::vector<BYTE> raw;
    ASSERT_TRUE(GetProfileBinary("ControlBars", "Palettes", raw));
    EXPECT_EQ(28u, raw.size());
}

TEST_F(PalettePositionsTest, AStateNeverStoredSendsThePalettesToTheirDefaults)
{
    m.SetWorkArea(CRect(8, 8, 1024, 768));
    for (int i = 0; i < 7; ++i) m.SetPositionWord(i, Word(900, 900, false));
    m.SelectTool(ID_TOOL_NOTE_QUARTER);
    CPaletteState fresh;
    m.ApplyState(fresh);
    EXPECT_EQ(Word(8, 8, true), m.GetPositionWord(0));
    EXPECT_EQ(Word(241, 144, false), m.GetPositionWord(6));
    EXPECT_TRUE(m.IsToolSelected(ID_TOOL_NOTE_QUARTER));  // the tools stay
}

TEST(PalettePlacementTest, WordsHoldTwelveBitCornersAndTheVisibleBit)
{
    const struct {
        int left, top;
        bool visible;
        DWORD word;
    } rows[] = {{0, 0, false, 0}, {-5, -1, true, 0x80000000}, {4095, 4095, false, 0xFFFFFF}, {4097, 8192 + 3, true, 0x80003001}};
    for (const auto& r : rows) EXPECT_EQ(r.word, MakePalettePos(r.left, r.top, r.visible)) << r.left << " " << r.top;
}

TEST(PalettePlacementTest, RestoredBarsAreHeldInsideTheWorkArea)
{
    const CRect work(0, 30, 1000, 700);
    const CSize frame(200, 100);
    const struct {
        CPoint at, want;
    } rows[] = {
        {{100, 100}, {100, 100}},  // inside: unchanged
        {{100, 900}, {100, 650}},  // below the bottom: half the frame inside
        {{100, 10}, {100, 30}},    // above the top
        {{1500, 100}, {800, 100}}, // beyond the right: the whole width inside
        {{-40, 100}, {0, 100}},
        {{4000, 4000}, {800, 650}},
    };
    for (const auto& r : rows) EXPECT_EQ(r.want, ClampPaletteToWorkArea(r.at, frame, work)) << r.at.x << "," << r.at.y;
}

TEST(PalettePlacementTest, PalettesOpenedAtATakenCornerCascade)
{
    const struct {
        CPoint at;
        std::vector<CPoint> taken;
        CPoint want;
    } rows[] = {
        {{0, 0}, {}, {0, 0}},
        {{0, 0}, {{0, 0}}, {16, 16}},
        {{0, 0}, {{16, 16}, {0, 0}}, {32, 32}},  // a corner met later in the scan sends it on again
        {{0, 0}, {{32, 32}, {16, 16}, {0, 0}}, {48, 48}},
        {{5, 5}, {{0, 0}, {21, 21}}, {5, 5}},
    };
    for (const auto& r : rows) EXPECT_EQ(r.want, CascadePalette(r.at, r.taken)) << r.at.x << " " << r.taken.size();
}

}  // namespace
