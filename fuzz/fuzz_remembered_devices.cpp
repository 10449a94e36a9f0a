// Remembered MIDI device names read against devices of any names (raw 32-byte name fields that may
// lack their zero byte): the input is "<OutDevNames>\0<InpDevNames>\0<output names>\0<input names>",
// the names split at line feeds. The masks hold only bits of present devices 0-30 (and the mapper),
// the output mask is never 0 and the input mask is 0 only without inputs.
#include "playback/MidiPortManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size() && lines.size() < 40) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

class FuzzEnvironment : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return static_cast<UINT>(outputs.size()); }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override
    {
        Fill(outputs.at(static_cast<size_t>(device)), caps.szPname);
        return outputs[static_cast<size_t>(device)].size() % 7 == 3 ? 1 : 0;
    }
    UINT GetInputCount() override { return static_cast<UINT>(inputs.size()); }
    UINT GetInputCaps(int device, tagMidiInputCaps& caps) override
    {
        Fill(inputs.at(static_cast<size_t>(device)), caps.szPname);
        return 0;
    }
    int SendEngineMessage(DWORD, int) override { return 0; }
    CString GetRememberedNames(const char* value) override { return std::string(value) == "OutDevNames" ? outNames : inNames; }

    // Up to 32 raw bytes, without a zero byte when the name is that long.
    static void Fill(const std::string& name, char* field) { std::memcpy(field, name.data(), std::min<size_t>(name.size(), 32)); }

    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    CString outNames;
    CString inNames;
};

DWORD PresentBits(size_t count, bool mapper)
{
    DWORD bits = mapper ? 1u : 0u;
    for (size_t i = 0; i < count && i <= 30; ++i) bits |= 1u << (i + 1);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = std::min(input.find('\0', pos), input.size());
        parts.push_back(input.substr(pos, end - pos));
        pos = std::min(end + 1, input.size());
    }
    parts.push_back(input.substr(pos));
    FuzzEnvironment environment;
    environment.outNames = CString(parts[0]);
    environment.inNames = CString(parts[1]);
    if (!parts[2].empty()) environment.outputs = SplitLines(parts[2]);
    if (!parts[3].empty()) environment.inputs = SplitLines(parts[3]);
    SetMidiDeviceEnvironment(&environment);
    {
        CMidiPortManager manager;
        const DWORD outputs = manager.GetOutputMask();
        const DWORD inputs = manager.GetInputMask();
        if (outputs == 0 || (outputs & ~PresentBits(environment.outputs.size(), true)) != 0) std::abort();
        if ((inputs & ~PresentBits(environment.inputs.size(), false)) != 0) std::abort();
        if ((inputs == 0) != environment.inputs.empty()) std::abort();
        if (manager.GetPortCount() != static_cast<int>(environment.outputs.size()) + 1) std::abort();
        for (const tagMidiPort& port : manager.GetPorts())
            if (port.GetName().GetLength() > 32) std::abort();
        if (LoadRememberedOutputMask() != outputs || LoadRememberedInputMask() != inputs) std::abort();
    }
    SetMidiDeviceEnvironment(nullptr);
    return 0;
}
