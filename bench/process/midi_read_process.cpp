// Reads a MIDI file into a new song as the program opens one (CMidiFileReader::ReadFile into a
// song of a document with an instrument list), frees the song and exits: the whole process is
// what bench/midi_file_compare.py times against other readers. With --times it prints the read
// and the free time (milliseconds, steady clock) on one line.
//
// Usage: bench_midi_read_process FILE [--times]    exit status 0 when the file was read
#include "bench/BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--times]\n", argv[0]);
        return 2;
    }
    const bool times = argc > 2 && std::strcmp(argv[2], "--times") == 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto doc = std::make_unique<CBenchMidiDocument>();
    bool ok = false;
    {
        CMidiFileReader reader{CString(argv[1])};
        ok = reader.ReadFile(doc->song);
        if (!ok) std::fprintf(stderr, "%s: %s (byte %zu)\n", argv[1], reader.GetErrorText().GetString(), reader.GetPosition());
    }
    const auto read = Clock::now();
    doc.reset();
    const auto freed = Clock::now();
    if (times) {
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf("read %.3f ms, free %.3f ms\n", ms(read - start), ms(freed - read));
    }
    return ok ? 0 : 1;
}
