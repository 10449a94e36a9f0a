#!/usr/bin/env python3
"""Writes the drum patterns the program ships (res/Style/*.krd).

Pattern file, little-endian: "KRDP", version 1 (16), style (8), beats (16), measures (16),
event count (32), then per event: measure (16), beat (8), position in thousandths of a beat (16),
General MIDI drum key (8), length in thousandths of a beat (16), velocity (8).
Run from anywhere; the files are written beside this script.
"""
import os
import struct

KICK, SIDE, SNARE, CLAP, HH, PEDAL_HH, OPEN_HH, CRASH, RIDE, TAMB, COWBELL = 36, 37, 38, 39, 42, 44, 46, 49, 51, 54, 56
SHAKER, CLAVES, HI_CONGA, LO_CONGA = 70, 75, 63, 64

# style indexes of the style table
ROCK, POP, DISCO, LATIN, SWING, WALTZ, COUNTRY = 0, 1, 6, 9, 16, 23, 11


def ev(measure, beat, pos, key, vel, length=250):
    return (measure, beat, pos, key, length, vel)


def eighths(key, measures, beats, vel=80, accent=100):
    return [ev(m, b, p, key, accent if p == 0 else vel) for m in range(measures) for b in range(beats) for p in (0, 500)]


PATTERNS = {
    "Rock": (ROCK, 4, 1, eighths(HH, 1, 4) + [
        ev(0, 0, 0, KICK, 110), ev(0, 2, 0, KICK, 105), ev(0, 2, 500, KICK, 90),
        ev(0, 1, 0, SNARE, 110), ev(0, 3, 0, SNARE, 110)]),
    "Pop": (POP, 4, 2, eighths(HH, 2, 4, 70, 90) + [
        ev(0, 0, 0, KICK, 110), ev(0, 1, 500, KICK, 90), ev(0, 2, 0, KICK, 100),
        ev(1, 0, 0, KICK, 110), ev(1, 2, 0, KICK, 100), ev(1, 2, 500, KICK, 90),
        ev(0, 1, 0, SNARE, 105), ev(0, 3, 0, SNARE, 105), ev(1, 1, 0, SNARE, 105), ev(1, 3, 0, SNARE, 105),
        ev(1, 3, 750, SNARE, 70)]),
    "Disco": (DISCO, 4, 1, [ev(0, b, 0, KICK, 110) for b in range(4)] +
              [ev(0, b, 500, OPEN_HH, 90, 400) for b in range(4)] +
              [ev(0, b, 0, HH, 70) for b in range(4)] + [ev(0, 1, 0, CLAP, 100), ev(0, 3, 0, CLAP, 100)]),
    "Bossa": (LATIN, 4, 2, [ev(m, b, p, HH, 70) for m in range(2) for b in range(4) for p in (0, 500)] +
              [ev(m, b, p, KICK, 95) for m in range(2) for b, p in ((0, 0), (1, 500), (2, 0), (3, 500))] +
              [ev(0, 0, 0, SIDE, 90), ev(0, 1, 500, SIDE, 90), ev(0, 3, 0, SIDE, 90),
               ev(1, 0, 500, SIDE, 90), ev(1, 2, 0, SIDE, 90)]),
    "Swing": (SWING, 4, 1, [ev(0, 0, 0, RIDE, 95, 600), ev(0, 1, 0, RIDE, 100, 600), ev(0, 1, 667, RIDE, 75, 300),
                            ev(0, 2, 0, RIDE, 95, 600), ev(0, 3, 0, RIDE, 100, 600), ev(0, 3, 667, RIDE, 75, 300),
                            ev(0, 1, 0, PEDAL_HH, 80), ev(0, 3, 0, PEDAL_HH, 80),
                            ev(0, 0, 0, KICK, 60), ev(0, 2, 0, KICK, 55)]),
    "Waltz": (WALTZ, 3, 1, [ev(0, 0, 0, KICK, 105), ev(0, 1, 0, SIDE, 80), ev(0, 2, 0, SIDE, 80),
                            ev(0, 1, 0, HH, 70), ev(0, 2, 0, HH, 70)]),
    "Country": (COUNTRY, 4, 1, [ev(0, 0, 0, KICK, 105), ev(0, 2, 0, KICK, 100),
                                ev(0, 1, 0, SNARE, 100), ev(0, 3, 0, SNARE, 100)] + eighths(TAMB, 1, 4, 60, 75)),
}


def write(folder, name, style, beats, measures, events):
    data = bytearray(b"KRDP") + struct.pack("<HBHHI", 1, style, beats, measures, len(events))
    for e in events:
        data += struct.pack("<HBHBHB", *e)
    with open(os.path.join(folder, name + ".krd"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (style, beats, measures, events) in PATTERNS.items():
        write(here, name, style, beats, measures, events)
