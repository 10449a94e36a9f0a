/*
 * Holds the registered MIDI element service in an atomic pointer, null until one is set.
 */
#include "score/model/MidiElementService.h"

#include <atomic>

namespace {
std::atomic<IMidiElementService*> g_service{nullptr};
}  // namespace

void SetMidiElementService(IMidiElementService* service) { g_service = service; }

IMidiElementService* GetMidiElementService() { return g_service; }
