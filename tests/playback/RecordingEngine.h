// A recording stand-in of the engine library for the playback tests: installed in place of the
// library's table, it keeps one play buffer whose room the test sets (capacity minus what is still
// held), and records the command words, the records put and the calls that matter to the feeder,
// the player and the playback window. One instance at a time (the table holds plain functions).
#pragma once

#include "engine/EngineApi.h"
#include "playback/EngineBinding.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace playback_test {

class RecordingEngine {
public:
    RecordingEngine()
    {
        Self() = this;
        tagEngineDllApi api;
        api.module = this;
        api.MidiMessage = [](uint32_t word, int32_t param) -> int32_t {
            Self()->words.push_back(word);
            Self()->calls.push_back("MidiMessage " + Hex(word) + " " + std::to_string(param));
            return 1;
        };
        api.AllocCircularBuffer = [](int32_t size) -> uint32_t {
            Self()->calls.push_back("Alloc " + std::to_string(size));
            return ++Self()->buffersMade;
        };
        api.FreeCircularBuffer = [](uint32_t buffer) -> int32_t {
            Self()->calls.push_back("Free " + std::to_string(buffer));
            return 1;
        };
        api.ClearCircularBuffer = [](uint32_t buffer) {
            Self()->calls.push_back("Clear " + std::to_string(buffer));
            Self()->held = 0;
        };
        api.IsBufFull = [](uint32_t) -> int32_t { return Self()->held >= Self()->capacity ? 1 : 0; };
        api.IsBufEmpty = [](uint32_t) -> int32_t { return Self()->held == 0 ? 1 : 0; };
        api.PutEvent = [](uint32_t, const tagEngineRecord* record) -> int32_t {
            if (Self()->held >= Self()->capacity) return 0;
            Self()->records.push_back(*record);
            ++Self()->held;
            return 1;
        };
        api.CBufSetDir = [](uint32_t, int32_t direction) { Self()->calls.push_back("SetDir " + std::to_string(direction)); };
        api.GoToTime = [](int32_t tick, HWND__*, uint32_t, int32_t) -> int32_t {
            Self()->calls.push_back("GoToTime " + std::to_string(tick));
            return 1;
        };
        api.SetPending_WM_TAKENEVENT = [](uint32_t, int32_t pending) { Self()->calls.push_back("PendingTaken " + std::to_string(pending)); };
        api.SetPending_WM_PERIOD = [](uint32_t, int32_t pending) { Self()->calls.push_back("PendingPeriod " + std::to_string(pending)); };
        api.AllNotesOff = [] { Self()->calls.push_back("AllNotesOff"); };
        api.StopTimer = [] { Self()->calls.push_back("StopTimer"); };
        InstallEngineStandIn(api);
    }
    ~RecordingEngine()
    {
        RemoveEngineStandIn();
        Self() = nullptr;
    }
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    // The engine plays (takes) the first n held records: room for n more.
    void Take(int n) { held = held > n ? held - n : 0; }

    static std::string Hex(uint32_t word)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", word);
        return text;
    }

    int capacity = ENGINE_BUFFER_CAPACITY;
    int held = 0;
    uint32_t buffersMade = 0;
    std::vector<uint32_t> words;
    std::vector<tagEngineRecord> records;
    std::vector<std::string> calls;

private:
    static RecordingEngine*& Self()
    {
        static RecordingEngine* self = nullptr;
        return self;
    }
};

}  // namespace playback_test
