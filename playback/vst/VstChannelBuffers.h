// The sample buffers of one plug-in instance: the table of input pointers the render step fills, and
// the output buffers the plug-in writes. The lock is the one the render step holds while it uses them.
#pragma once

#include "platform/sys/Sync.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVstEffect;

class CVstChannelBuffers : public CCriticalSection {
public:
    // Samples in each output buffer: no render call is longer.
    static constexpr int kBufferFrames = 24000;
    // Inputs the render step offers; further inputs of a plug-in read silence.
    static constexpr int kOfferedInputs = 2;

    CVstChannelBuffers() = default;
    ~CVstChannelBuffers() override { Free(); }
    CVstChannelBuffers(const CVstChannelBuffers&) = delete;
    CVstChannelBuffers& operator=(const CVstChannelBuffers&) = delete;

    // Builds the tables from the instance's input and output counts (checked by the effect before).
    bool Allocate(const CVstEffect& effect);
    bool Allocate(int32_t numInputs, int32_t numOutputs);
    void Free();

    // False without an input table or for a channel not below the input count.
    bool SetInput(int channel, float* samples);
    // Null for a channel not below the output channel count.
    float* GetOutput(int channel) const;

    float** GetInputTable() { return m_inputs.empty() ? nullptr : m_inputs.data(); }
    float** GetOutputTable() { return m_outputs.empty() ? nullptr : m_outputs.data(); }
    int GetInputCount() const { return m_numInputs; }
    int GetOutputChannelCount() const { return m_numOutputChannels; }
    // The plug-in's own output count (a mono plug-in has 1 here and 2 output channels).
    int GetOwnedOutputCount() const { return static_cast<int>(m_owned.size()); }

private:
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
    int m_numInputs = 0;
    int m_numOutputChannels = 0;
    std::vector<std::unique_ptr<float[]>> m_owned;  // one buffer per plug-in output
    std::unique_ptr<float[]> m_silence;             // what inputs past the offered two read
};
