// The playback console's refresh as the application reaches it; the console's own change replaces this.
#pragma once

class IProgramSeams {
public:
    virtual ~IProgramSeams() = default;
    // The playback console's refresh (code, no object) and its answer; 0 without a console.
    virtual int UpdateMidiConsole(int code);
};
