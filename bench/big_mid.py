#!/usr/bin/env python3
"""Writes big.mid: a format-1 MIDI file of 16 tracks x 300 bars of sixteenth notes.

Every track plays one sixteenth after another for 300 bars of 4/4 at 480 ticks a quarter
(4,800 notes a track, 76,800 in all); each note is a note-on and a note-off with their own status
bytes (no running status), so the file holds about 154,000 events in about 614 KB. The first track
also carries the tempo and time signature; every track has a name and a program change. Pitches
walk in steps around a middle pitch per track (treble and bass tracks alternate), from a fixed
seed, so the file is the same on every run.

Usage: bench/big_mid.py [out.mid]   (default: big.mid)
Other scripts import make_big_mid(path).
"""
import random
import struct
import sys

TRACKS = 16
BARS = 300
DIVISION = 480
SIXTEENTH = DIVISION // 4


def varlen(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(groups)


def meta(delta, kind, data):
    return varlen(delta) + bytes([0xFF, kind]) + varlen(len(data)) + data


def track_channel(index):
    # Channel 10 (index 9) is the drum channel: tracks skip it and the last one shares channel 1.
    channels = [c for c in range(16) if c != 9]
    return channels[index % len(channels)]


def make_track(index, rng, bars=BARS):
    channel = track_channel(index)
    data = bytearray()
    data += meta(0, 0x03, f"Track {index + 1}".encode("ascii"))
    if index == 0:
        data += meta(0, 0x58, bytes([4, 2, 24, 8]))                  # 4/4
        data += meta(0, 0x51, struct.pack(">I", 500000)[1:])        # 120 beats a minute
    data += bytes([0, 0xC0 | channel, (index * 8) % 128])
    middle = 72 if index % 2 == 0 else 48
    key = middle
    for _ in range(bars * 16):
        key += rng.choice([-2, -1, 1, 2])
        key = min(max(key, middle - 10), middle + 10)
        velocity = rng.randint(60, 100)
        data += bytes([0, 0x90 | channel, key, velocity])
        data += varlen(SIXTEENTH) + bytes([0x80 | channel, key, 64])
    data += meta(0, 0x2F, b"")
    return bytes(data)


def make_big_mid(path, bars=BARS):
    """Writes the file to path (bars long: other lengths for growth tables) and answers its size in
    bytes."""
    rng = random.Random(36)
    chunks = [make_track(i, rng, bars) for i in range(TRACKS)]
    out = bytearray(b"MThd" + struct.pack(">IHHH", 6, 1, TRACKS, DIVISION))
    for chunk in chunks:
        out += b"MTrk" + struct.pack(">I", len(chunk)) + chunk
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "big.mid"
    print(f"{target}: {make_big_mid(target)} bytes")
