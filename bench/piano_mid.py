#!/usr/bin/env python3
"""Writes piano.mid, the 243 s stream of the synthesizer benchmarks, with mido: two voices of
eighths (a scale walk on a piano, a broken-fifth bass on a finger bass), 120 bars at 120 bpm,
480 ticks a quarter, the end of track 3 s after the last release so the notes can die away.

    piano_mid.py OUT.mid
"""
import sys

import mido

SCALE = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62]
EIGHTHS = 120 * 8


def note(voice, e):
    return SCALE[e % 14] if voice == 0 else (43 if e % 2 else 36) + 5 * ((e // 8) % 2)


def main(path):
    events = [(0, mido.Message('program_change', channel=0, program=0)),
              (0, mido.Message('program_change', channel=1, program=33))]
    for e in range(EIGHTHS):
        t = e * 240
        for v in range(2):
            if e > 0:
                events.append((t, mido.Message('note_off', channel=v, note=note(v, e - 1), velocity=0)))
            events.append((t, mido.Message('note_on', channel=v, note=note(v, e), velocity=90)))
    end = EIGHTHS * 240
    for v in range(2):
        events.append((end, mido.Message('note_off', channel=v, note=note(v, EIGHTHS - 1), velocity=0)))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    last = 0
    for t, m in events:
        track.append(m.copy(time=t - last))
        last = t
    track.append(mido.MetaMessage('end_of_track', time=end + 6 * 480 - last))  # 3 s of decay
    f = mido.MidiFile(ticks_per_beat=480)
    f.tracks.append(track)
    f.save(path)


if __name__ == '__main__':
    main(sys.argv[1])
