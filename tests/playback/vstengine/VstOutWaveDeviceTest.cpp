// The VST player's wave output: conversion with clipping, chunks of one pool buffer, a full pool,
// buffers coming back, headers it does not own, a pool lock that times out, and closing with
// buffers still queued. The mixer runs on the virtual clock, so queued buffers stay queued until
// a test moves the clock.
#include "playback/vst/VstOutWaveDevice.h"
#include "tests/playback/vstengine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

WAVEFORMATEX Pcm16Stereo() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 4 * 44100;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    return format;
}

// Logs what each queued chunk held: its length and its first frame's left sample.
class LoggingWaveDevice : public CVstOutWaveDevice {
public:
    struct Chunk {
        DWORD bytes;
        int16_t firstLeft;
        int16_t firstRight;
    };
    bool PrepareHeader(WAVEHDR* header) override {
        const auto* b = reinterpret_cast<const unsigned char*>(header->lpData);
        chunks.push_back({header->dwBufferLength, static_cast<int16_t>(b[0] | b[1] << 8),
                          static_cast<int16_t>(b[2] | b[3] << 8)});
        return CVstOutWaveDevice::PrepareHeader(header);
    }
    std::vector<Chunk> chunks;
};

class VstOutWaveDeviceTest : public testing::Test {
protected:
    enginetest::VirtualTime time;
    LoggingWaveDevice device;
    std::vector<float> left = std::vector<float>(2000, 0.25f);
    std::vector<float> right = std::vector<float>(2000, -0.25f);

    void Open() {
        const WAVEFORMATEX format = Pcm16Stereo();
        ASSERT_TRUE(device.Open(&format, WAVE_MAPPER, 0, 0, CALLBACK_FUNCTION));
    }
    // Moves the clock so the mixer plays and returns what was queued.
    void Play(int ms) {
        time.AdvanceOnly(static_cast<uint64_t>(ms));
        audio::MixerSync();
    }
};

TEST_F(VstOutWaveDeviceTest, ConvertsWithClipping) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        int out;
    } cases[] = {
        {1.5f, 32767}, {-3.0f, -32768}, {1.0f, 32767}, {-1.0f, -32768}, {0.0f, 0},
        {0.5f, 16383}, {-0.5f, -16384}, {std::nanf(""), 0}, {inf, 0}, {-inf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CVstOutWaveDevice::ConvertSample(c.in), c.out);
    }
}

TEST_F(VstOutWaveDeviceTest, OpensOnlyWithACallbackFunctionAndAFormatTheDeviceTakes) {
    WAVEFORMATEX odd = Pcm16Stereo();
    odd.wBitsPerSample = 24;
    odd.nBlockAlign = 6;
    const WAVEFORMATEX good = Pcm16Stereo();
    const struct {
        const char* label;
        const WAVEFORMATEX* format;
        DWORD flags;
    } refused[] = {
        {"no callback", &good, CALLBACK_NULL},
        {"window callback", &good, CALLBACK_WINDOW},
        {"24-bit samples", &odd, CALLBACK_FUNCTION},
        {"no format", nullptr, CALLBACK_FUNCTION},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(device.Open(c.format, WAVE_MAPPER, 0, 0, c.flags));
        EXPECT_EQ(device.GetHandle(), nullptr);
        EXPECT_EQ(device.GetFormat(), nullptr);
        EXPECT_EQ(device.CountBuffers(), 0);
    }
    Open();
    EXPECT_EQ(device.CountBuffers(), 10);
    EXPECT_EQ(device.GetBufferBytes(), 3528u);
    EXPECT_EQ(device.GetChunkFrames(), 882);
    EXPECT_NE(device.GetProductName(), nullptr);
    EXPECT_EQ(device.GetChannels(), 2);
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.CountBuffers(), 0);
    EXPECT_EQ(device.GetProductName(), nullptr);
}

TEST_F(VstOutWaveDeviceTest, BlocksAreQueuedInChunksOfOneBuffer) {
    Open();
    left[0] = 1.5f;
    right[0] = -3.0f;
    ASSERT_TRUE(device.Write(left.data(), right.data(), 882));
    ASSERT_TRUE(device.Write(left.data(), right.data(), 1000));
    EXPECT_TRUE(device.Write(left.data(), right.data(), 0));
    ASSERT_EQ(device.chunks.size(), 3u);
    EXPECT_EQ(device.chunks[0].bytes, 882u * 4);
    EXPECT_EQ(device.chunks[1].bytes, 882u * 4);
    EXPECT_EQ(device.chunks[2].bytes, 118u * 4);
    EXPECT_EQ(device.chunks[0].firstLeft, 32767);
    EXPECT_EQ(device.chunks[0].firstRight, -32768);
    // The second chunk of a block starts at the block's frame 882.
    EXPECT_EQ(device.chunks[2].firstLeft, CVstOutWaveDevice::ConvertSample(0.25f));
    EXPECT_EQ(device.chunks[2].firstRight, CVstOutWaveDevice::ConvertSample(-0.25f));
    EXPECT_EQ(device.CountBusyBuffers(), 3);

    // Played, they come back to the pool, ready for the next writes.
    Play(100);
    EXPECT_EQ(device.CountBusyBuffers(), 0);
    EXPECT_TRUE(device.Write(left.data(), right.data(), 882));
    EXPECT_EQ(device.CountBusyBuffers(), 1);
}

TEST_F(VstOutWaveDeviceTest, AFullPoolRefusesAndQueuesNothing) {
    Open();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(device.Write(left.data(), right.data(), 882)) << i;
    EXPECT_EQ(device.CountBusyBuffers(), 10);
    EXPECT_FALSE(device.Write(left.data(), right.data(), 882));
    EXPECT_EQ(device.chunks.size(), 10u);
    // A block of two chunks with one buffer free queues its first chunk only.
    Play(20);
    EXPECT_EQ(device.CountBusyBuffers(), 9);
    EXPECT_FALSE(device.Write(left.data(), right.data(), 1000));
    EXPECT_EQ(device.chunks.size(), 11u);
    EXPECT_EQ(device.CountBusyBuffers(), 10);
}

TEST_F(VstOutWaveDeviceTest, AReturnedHeaderThatIsNotOursChangesNothing) {
    Open();
    ASSERT_TRUE(device.Write(left.data(), right.data(), 882));
    char data[16] = {};
    WAVEHDR foreign{};
    foreign.lpData = data;
    foreign.dwBufferLength = sizeof data;
    foreign.dwFlags = WHDR_PREPARED;
    device.OnCallback(WOM_DONE, reinterpret_cast<DWORD_PTR>(&foreign), 0);
    device.OnDone(nullptr);
    EXPECT_EQ(foreign.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(device.CountBusyBuffers(), 1);
}

// A chunk whose pool lock timed out is lost, and its buffer stays free for the next write.
TEST_F(VstOutWaveDeviceTest, AChunkWhoseLockTimedOutLeavesItsBufferFree) {
    Open();
    device.SetQueueWaitMs(5);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        device.GetPoolMutex().Lock();
        held = true;
        while (!release.load()) std::this_thread::yield();
        device.GetPoolMutex().Unlock();
    });
    while (!held.load()) std::this_thread::yield();
    EXPECT_TRUE(device.Write(left.data(), right.data(), 1000));  // both chunks lost, still success
    EXPECT_TRUE(device.chunks.empty());
    EXPECT_EQ(device.CountBusyBuffers(), 0);
    release = true;
    holder.join();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(device.Write(left.data(), right.data(), 882)) << i;
}

// Closing resets the device first: no buffer it still holds is freed under it (ASan would see the
// mixer read freed memory), and the device is closed, not refused as still playing.
TEST_F(VstOutWaveDeviceTest, ClosingWithBuffersQueuedIsClean) {
    Open();
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(device.Write(left.data(), right.data(), 882));
    Play(30);
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.GetHandle(), nullptr);
    EXPECT_EQ(device.CountBuffers(), 0);
    Play(200);
    // Open again, it works as new.
    Open();
    EXPECT_EQ(device.CountBusyBuffers(), 0);
    EXPECT_TRUE(device.Write(left.data(), right.data(), 882));
}

TEST_F(VstOutWaveDeviceTest, PutSampleKeepsInsideTheBuffer) {
    Open();
    std::vector<char> bytes(16, 0);
    WAVEHDR header{};
    header.lpData = bytes.data();
    header.dwBufferLength = 10;  // two frames and half of a third
    const struct {
        const char* label;
        int frame, channel;
        bool result;
        int changedAt;  // byte index that changes, -1 none
    } cases[] = {
        {"first frame right", 0, 1, true, 2},
        {"second frame left", 1, 0, true, 4},
        {"half frame in", 2, 0, true, 8},
        {"right of the half frame", 2, 1, true, -1},
        {"past the buffer", 3, 0, false, -1},
        {"third channel", 0, 2, false, -1},
        {"negative frame", -1, 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::fill(bytes.begin(), bytes.end(), 0);
        EXPECT_EQ(device.PutSample(&header, c.frame, c.channel, -2), c.result);
        for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
            const bool changed = i == c.changedAt || (c.changedAt >= 0 && i == c.changedAt + 1);
            EXPECT_EQ(bytes[static_cast<size_t>(i)] != 0, changed) << i;
        }
    }
    // 8-bit samples: value / 256 + 128.
    EXPECT_TRUE(device.Close());
    WAVEFORMATEX eight = Pcm16Stereo();
    eight.wBitsPerSample = 8;
    eight.nBlockAlign = 2;
    eight.nAvgBytesPerSec = 2 * 44100;
    ASSERT_TRUE(device.Open(&eight, WAVE_MAPPER, 0, 0, CALLBACK_FUNCTION));
    bytes[0] = bytes[3] = 7;
    EXPECT_TRUE(device.PutSample(&header, 1, 1, -255));  // toward zero: 0 + 128
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 128);
    EXPECT_TRUE(device.PutSample(&header, 1, 0, 32767));
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 255);
    EXPECT_TRUE(device.PutSample(&header, 0, 0, -32768));
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0);
}

}  // namespace
