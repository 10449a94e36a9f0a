/*
 * Turns a plug-in's channel counts into the two pointer tables a render call takes, backed by
 * zeroed blocks this object owns. Allocate begins by freeing the former set, so pointers taken
 * from it earlier are dead even when the new counts are refused.
 */
#include "playback/vst/VstChannelBuffers.h"

#include "platform/vst/VstInterface.h"
#include "playback/vst/VstEffect.h"

#include <new>

bool CVstChannelBuffers::Allocate(const CVstEffect& effect) {
    const AEffect* instance = effect.GetAEffect();
    if (instance == nullptr) return false;
    return Allocate(instance->numInputs, instance->numOutputs);
}

bool CVstChannelBuffers::Allocate(int32_t numInputs, int32_t numOutputs) {
    Free();
    if (numInputs < 0 || numInputs > CVstEffect::kMaxChannels || numOutputs < 0 ||
        numOutputs > CVstEffect::kMaxChannels)
        return false;
    try {
        m_inputs.assign(static_cast<size_t>(numInputs), nullptr);
        if (numInputs > kOfferedInputs) {
            m_silence.reset(new float[kBufferFrames]());
            // With 4 inputs, slots 0 and 1 stay null until SetInput fills them, while 2 and 3
            // share one silent buffer.
            for (int i = kOfferedInputs; i < numInputs; ++i) m_inputs[static_cast<size_t>(i)] = m_silence.get();
        }
        for (int i = 0; i < numOutputs; ++i) m_owned.emplace_back(new float[kBufferFrames]());
        if (numOutputs > 0) {
            for (auto& buffer : m_owned) m_outputs.push_back(buffer.get());
            // Listing the single buffer twice lets channels 0 and 1 of a mono plug-in read the
            // same samples.
            if (numOutputs == 1) m_outputs.push_back(m_owned[0].get());
        }
    } catch (const std::bad_alloc&) {
        // Drops whatever was built before memory ran out, so a failure leaves empty tables and
        // zero counts.
        Free();
        return false;
    }
    m_numInputs = numInputs;
    m_numOutputChannels = numOutputs == 0 ? 0 : (numOutputs < 2 ? 2 : numOutputs);
    return true;
}

void CVstChannelBuffers::Free() {
    m_inputs.clear();
    m_inputs.shrink_to_fit();
    m_outputs.clear();
    m_outputs.shrink_to_fit();
    m_owned.clear();
    m_silence.reset();
    m_numInputs = 0;
    m_numOutputChannels = 0;
}

bool CVstChannelBuffers::SetInput(int channel, float* samples) {
    if (m_inputs.empty() || channel < 0 || channel >= m_numInputs) return false;
    m_inputs[static_cast<size_t>(channel)] = samples;
    return true;
}

float* CVstChannelBuffers::GetOutput(int channel) const {
    if (channel < 0 || channel >= m_numOutputChannels) return nullptr;
    return m_outputs[static_cast<size_t>(channel)];
}
