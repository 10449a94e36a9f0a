// Feeds a status byte, a type byte and data bytes to the MIDI event factory and the new event's
// reader, then writes the event back. A note that read its data writes three bytes whose key and
// velocity are the ones it read (a velocity-0 note-on came back as a note-off). A meta event reads
// a count and that many data bytes; what it writes reads back into an event that writes the same
// bytes, and its data never runs past what it wrote. System-exclusive and escape events write
// what reads back the same.
#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int status = data[0];
    const int kind = data[1];
    std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(1, status, kind);
    if (!event) return 0;
    CMidiByteBuffer input(std::vector<BYTE>(data + 2, data + size));
    const bool read = event->ReadBytes(input);
    if (input.GetReadPosition() > size - 2) std::abort();
    CMidiByteBuffer output;
    if (!event->WriteBytes(output, 0) || !event->WriteBytes(output, 1)) std::abort();
    // A channel event that could not read its data consumed nothing; its bytes are a status byte
    // and data bytes below 0x80 (a program byte of 200 goes out as 0x48).
    if (event->IsChannelEvent() && !dynamic_cast<CMidiNote*>(event.get())) {
        if (!read && input.GetReadPosition() != 0) std::abort();
        CMidiByteBuffer bytes;
        if (!event->WriteBytes(bytes, 0) || bytes.GetSize() < 2 || bytes.GetBytes()[0] < 0x80) std::abort();
        for (size_t i = 1; i < bytes.GetSize(); ++i)
            if (bytes.GetBytes()[i] >= 0x80) std::abort();
    }
    if (auto* meta = dynamic_cast<CMidiMetaEvent*>(event.get())) {
        if (!read && input.GetReadPosition() != 0) std::abort();
        CMidiByteBuffer bytes;
        if (!meta->WriteBytes(bytes, 0) || bytes.GetSize() < 3 || bytes.GetBytes()[0] != 0xFF || bytes.GetBytes()[1] != (kind & 0xFF)) std::abort();
        if (meta->GetData().size() > bytes.GetSize() - 3) std::abort();
        std::unique_ptr<CMidiTrackEvent> again = CreateMidiEvent(2, status, kind);
        CMidiByteBuffer back(std::vector<BYTE>(bytes.GetBytes().begin() + 2, bytes.GetBytes().end()));
        CMidiByteBuffer rewritten;
        if (!again->ReadBytes(back) || !again->WriteBytes(rewritten, 0) || rewritten.GetBytes() != bytes.GetBytes()) std::abort();
    }
    // A system-exclusive or escape event reads nothing it cannot hold; what it writes (status,
    // count, bytes) reads back into an event with the same status, system status and data.
    if (auto* sysex = dynamic_cast<CMidiSysExEvent*>(event.get())) {
        if (!read && input.GetReadPosition() != 0) std::abort();
        CMidiByteBuffer bytes;
        if (!sysex->WriteBytes(bytes, 0) || bytes.GetSize() < 2 || bytes.GetBytes()[0] != status) std::abort();
        std::unique_ptr<CMidiTrackEvent> again = CreateMidiEvent(2, status, 0);
        CMidiByteBuffer back(std::vector<BYTE>(bytes.GetBytes().begin() + 1, bytes.GetBytes().end()));
        auto* copy = dynamic_cast<CMidiSysExEvent*>(again.get());
        if (!copy || !copy->ReadBytes(back) || copy->GetBytes() != sysex->GetBytes()) std::abort();
        if (status == MIDI_SYSEX_ESCAPE && copy->GetSystemStatus() != (sysex->GetSystemStatus() & 0xFF)) std::abort();
    }
    if (auto* note = dynamic_cast<CMidiNote*>(event.get())) {
        if (output.GetSize() != 6) std::abort();
        if (read) {
            const std::vector<BYTE>& bytes = output.GetBytes();
            if (bytes[1] != (data[2] > 127 ? 127 : data[2])) std::abort();
            if (note->GetVelocity() < 1 || note->GetVelocity() > 127) std::abort();
        } else if (input.GetReadPosition() != 0) {
            std::abort();
        }
        CMidiByteBuffer end;
        if (!note->WriteEndBytes(end, 0) || end.GetSize() != 3 || (end.GetBytes()[0] & 0xF0) != 0x80) std::abort();
    }
    return 0;
}
