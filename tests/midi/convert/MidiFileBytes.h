// Small builders of standard MIDI file bytes for the reader tests and the fixture folder.
#pragma once

#include "platform/core/Types.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi_file_test {

using Bytes = std::vector<BYTE>;

inline void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes) out.push_back(static_cast<BYTE>(b));
}

inline void Append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline void PutBE32(Bytes& out, DWORD v) { Append(out, {int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
inline void PutLE32(Bytes& out, DWORD v) { Append(out, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24 & 0xFF)}); }

inline Bytes VarLen(DWORD v)
{
    Bytes groups;
    do {
        groups.insert(groups.begin(), static_cast<BYTE>(v & 0x7F));
        v >>= 7;
    } while (v);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    return groups;
}

inline void PutTag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

inline Bytes Header(int format, int tracks, int division)
{
    Bytes out;
    PutTag(out, "MThd");
    PutBE32(out, 6);
    Append(out, {format >> 8, format & 0xFF, tracks >> 8, tracks & 0xFF, division >> 8 & 0xFF, division & 0xFF});
    return out;
}

// A track chunk around the event bytes (each event with its delta already in front).
inline Bytes Track(const Bytes& events)
{
    Bytes out;
    PutTag(out, "MTrk");
    PutBE32(out, static_cast<DWORD>(events.size()));
    Append(out, events);
    return out;
}

// Events: a delta then the bytes.
inline Bytes Ev(DWORD delta, std::initializer_list<int> bytes)
{
    Bytes out = VarLen(delta);
    Append(out, bytes);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) Append(out, p);
    return out;
}

inline Bytes EndOfTrack(DWORD delta = 0) { return Ev(delta, {0xFF, 0x2F, 0x00}); }

// The public MIDI test files: $KANTOREL_MIDI_FIXTURES, else the shared fixtures beside the
// checkout; empty when none is there.
inline std::filesystem::path FixtureFolder()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* env = std::getenv("KANTOREL_MIDI_FIXTURES")) candidates.emplace_back(env);
    const std::filesystem::path source(KANTOREL_SOURCE_DIR);
    candidates.push_back(source.parent_path() / "shared/fixtures/midi/test-midi-files");
    candidates.push_back(source.parent_path().parent_path() / "shared/fixtures/midi/test-midi-files");
    for (const auto& c : candidates) {
        std::error_code ec;
        if (std::filesystem::is_directory(c, ec)) return c;
    }
    return {};
}

}  // namespace midi_file_test
