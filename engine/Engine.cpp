// The timer and MIDI engine (kr5Timer.so): the engine itself, and loading and unloading. Its clock
// thread runs on the platform clock: it wakes at the deadline of the next play-buffer record and
// every notice period, sends what is due to the output devices, and posts the engine's messages to
// the window. Input arrives on the platform's MIDI-in callbacks; it is echoed, recorded, or moves an
// external clock. The parts: EngineBuffers (buffer handles), EngineDevices (devices and sound),
// EngineClock (the clock thread and timing), EngineCommands (command words), EngineInput (input,
// recording and echo).
#include "engine/EngineCore.h"

namespace kr5 {

Engine& E()
{
    static Engine engine;
    return engine;
}

void Post(Engine& e, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (e.window)
        PostMessage(e.window, message, wParam, lParam);
}

}  // namespace kr5

using namespace kr5;

extern "C" {

int32_t InitializeDll(HWND__* window)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.window = window;
    EnsureThread(e);
    return 1;
}

void BeforeFreeDll(void)
{
    Engine& e = E();
    std::unique_ptr<sys::CClockThread> thread;
    {
        Lock lock(e.lock);
        e.running = false;
        e.recording = e.echoing = false;
        CloseUnusedInputs(e);
        EndSoundingNotes(e, NowUs());
        for (int port = 0; port < kPorts; ++port)
            ClosePort(e, port, true);
        e.enabledMask = 0;
        e.buffers.Clear();
        // A later InitializeDll starts from the defaults.
        e.tempo = 500000;
        e.division = 120;
        e.speedFirst = e.speedSecond = 100;
        e.flags = e.flagMask = 0;
        e.muted = {};
        e.transpose = {};
        e.songTranspose = 0;
        e.reroute.clear();
        e.sounding.clear();
        e.ports = {};
        e.playBuffer = e.recordBuffer = 0;
        e.anchorTick = e.stoppedTick = 0;
        e.waitingSynchro = false;
        e.clickPort = 0;
        e.clickChannel = 9;
        e.clickPrimaryVelocity = 100;
        e.clickSecondaryVelocity = 80;
        e.clickPrimaryKey = 76;
        e.clickSecondaryKey = 77;
        e.beatsPerBar = 4;
        e.beatUnitLog2 = 2;
        e.barOriginTick = e.nextClickTick = 0;
        e.externalRemainder = 0;
        e.drumPort = 0;
        e.drumChannel = 9;
        e.echoIn = e.echoOut = e.recordMask = 0;
        e.procs = {};  // the program registers its procedures again before the next InitializeDll
        e.window = nullptr;
        CancelWakes(e);
        thread = std::move(e.thread);
    }
    thread.reset();  // outside the lock: a running wake may be waiting for it
}

}  // extern "C"
