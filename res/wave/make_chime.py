#!/usr/bin/python3
"""Writes the about box's chime, res/wave/200.wav: two decaying bell tones (a fifth apart), 0.6 s,
22050 Hz, 16-bit mono, peaking near -12 dBFS: no louder than the music the synthesizer plays."""
import math
import os
import struct
import wave

RATE = 22050
LENGTH = 0.6
TONES = [(0.0, 880.0), (0.12, 1318.5)]  # start in seconds, frequency


def sample(t):
    value = 0.0
    for start, freq in TONES:
        if t < start:
            continue
        u = t - start
        envelope = math.exp(-6.0 * u) * min(1.0, u / 0.005)
        value += envelope * (math.sin(2 * math.pi * freq * u) + 0.3 * math.sin(2 * math.pi * 2 * freq * u))
    return value * 0.155


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "200.wav")
    frames = bytearray()
    for i in range(int(RATE * LENGTH)):
        v = max(-1.0, min(1.0, sample(i / RATE)))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
