#!/usr/bin/env python3
"""Builds the shipped guitar chord library from one source: twelve roots times sixteen chord
qualities for six-string standard tuning, up to three diagrams a label, the first of each label
primary. Writes the library file (version 3) and the packed built-in table (resource data 73).

Diagrams are searched, not typed in: every fingering whose sounding strings give exactly the
label's pitch classes (the fifth may be left out of chords of five or more notes), with the root
in the bass, at most four fingers (a barre counts as one) and a span of at most four frets.

    make_chords.py --library res/chords.dat --table res/rcdata/73.bin
"""
import argparse
import itertools
import struct

TUNING = [40, 45, 50, 55, 59, 64]          # E2 A2 D3 G3 B3 E4 (MIDI keys)
TOTAL = 570
PER_LABEL = 3
LAYOUT = 0x65                               # 6 strings, 5 fret lines
PRIMARY = 0x80
SOUNDS, MUTED, BARRE = 0x10, 0x20, 0x80
MAX_FRET = 12

# (name, note byte, pitch class): letter index C=1 .. B=7, sharp 0x40, flat 0x80.
ROOTS = [("C", 0x01, 0), ("C#", 0x41, 1), ("D", 0x02, 2), ("Eb", 0x83, 3), ("E", 0x03, 4),
         ("F", 0x04, 5), ("F#", 0x44, 6), ("G", 0x05, 7), ("Ab", 0x86, 8), ("A", 0x06, 9),
         ("Bb", 0x87, 10), ("B", 0x07, 11)]

# (tonality, extension, augmentation, intervals above the root; the fifth is 7 where present).
QUALITIES = [
    ("", "", "", (0, 4, 7)),                # major
    ("min", "", "", (0, 3, 7)),
    ("", "7", "", (0, 4, 7, 10)),
    ("maj", "7", "", (0, 4, 7, 11)),
    ("min", "7", "", (0, 3, 7, 10)),
    ("", "6", "", (0, 4, 7, 9)),
    ("min", "6", "", (0, 3, 7, 9)),
    ("", "9", "", (0, 4, 7, 10, 2)),
    ("", "", "sus", (0, 5, 7)),             # sus4
    ("", "", "sus2", (0, 2, 7)),
    ("dim", "", "", (0, 3, 6)),
    ("dim", "7", "", (0, 3, 6, 9)),
    ("aug", "", "", (0, 4, 8)),
    ("min", "7", "(b5)", (0, 3, 6, 10)),
    ("", "", "(add9)", (0, 4, 7, 2)),
    ("", "7", "sus", (0, 5, 7, 10)),        # 7sus4
]

# The first record is pinned: C major, open position, the low E string without a mark.
PINNED = {(0x01, "", "", ""): [(1, (0x0000, 0x0013, 0x0012, 0x0010, 0x0011, 0x0010))]}


def fingering_ok(frets):
    """Frets per string (None muted). Muted strings only below the lowest sounding string, or
    the top string; at least four sounding strings; at most four fingers."""
    sounding = [i for i, f in enumerate(frets) if f is not None]
    if len(sounding) < 4:
        return False
    low = sounding[0]
    for i in range(low, 6):
        if frets[i] is None and i != 5:
            return False
    fretted = [frets[i] for i in sounding if frets[i] > 0]
    if not fretted:
        return True
    if max(fretted) - min(fretted) > 3:
        return False
    return fingers(frets)[0] <= 4


def fingers(frets):
    """Fingers needed and the barre (first string, last string) or None."""
    sounding = [i for i, f in enumerate(frets) if f is not None]
    fretted = [(i, frets[i]) for i in sounding if frets[i] > 0]
    plain = len(fretted)
    if plain <= 4 or not fretted:
        return plain, None
    lowest = min(f for _, f in fretted)
    on_lowest = [i for i, f in fretted if f == lowest]
    first, last = on_lowest[0], on_lowest[-1]
    # The barre lies over every string from the first to the last at that fret: none open between.
    for i in range(first, last + 1):
        if frets[i] is not None and frets[i] == 0:
            return 99, None
    count = 1 + sum(1 for i, f in fretted if f > lowest or i < first or i > last)
    return count, (first, last)


_INDEX = None


def fingering_index():
    """Every fingering with at least four sounding strings, by (pitch classes, bass pitch class)."""
    global _INDEX
    if _INDEX is None:
        _INDEX = {}
        for base in range(0, MAX_FRET - 2):
            # base 0: open position, frets 0..4; otherwise frets base..base+3 and no open strings.
            choices = [None] + (list(range(0, 5)) if base == 0 else list(range(base, base + 4)))
            for frets in itertools.product(choices, repeat=6):
                sounding = [i for i, f in enumerate(frets) if f is not None]
                if len(sounding) < 4:
                    continue
                if base > 0 and min(frets[i] for i in sounding) != base:
                    continue
                pcs = frozenset((TUNING[i] + frets[i]) % 12 for i in sounding)
                bass = (TUNING[sounding[0]] + frets[sounding[0]]) % 12
                _INDEX.setdefault((pcs, bass), []).append((base, frets))
    return _INDEX


def candidates(root_pc, intervals):
    wanted = frozenset((root_pc + i) % 12 for i in intervals)
    sets = [wanted]
    if len(intervals) >= 5 and 7 in intervals:
        sets.append(wanted - {(root_pc + 7) % 12})
    found = []
    for pcs in sets:
        found += [c for c in fingering_index().get((pcs, root_pc), []) if fingering_ok(c[1])]
    return found


def score(candidate):
    base, frets = candidate
    sounding = [f for f in frets if f is not None]
    n_fingers, barre = fingers(frets)
    span = max(sounding) - min([f for f in sounding if f > 0] or [0])
    return (base > 0, base, -len(sounding), n_fingers, span, barre is not None, frets)


def encode(base, frets):
    """String values and the base fret of a searched fingering."""
    first = 1 if base == 0 else base
    values = []
    for f in frets:
        if f is None:
            values.append(MUTED)
        elif f == 0:
            values.append(SOUNDS)
        else:
            values.append(SOUNDS | (f - first + 1))
    _, barre = fingers(frets)
    if barre:
        a, b = barre
        space = frets[a] - first + 1
        values[a] |= BARRE | (space << 8) | (b << 12)
    return first, tuple(values)


def choose(cands):
    """Up to PER_LABEL diagrams: the best, then the best at other positions."""
    ordered = sorted(cands, key=score)
    chosen = []
    for c in ordered:
        if all(abs(c[0] - d[0]) >= 3 for d in chosen):
            chosen.append(c)
        if len(chosen) == PER_LABEL:
            break
    for c in ordered:
        if len(chosen) == PER_LABEL:
            break
        if c not in chosen:
            chosen.append(c)
    return chosen


def build():
    labels = []
    for _, note, pc in ROOTS:
        for tonality, extension, augmentation, intervals in QUALITIES:
            key = (note, tonality, extension, augmentation)
            if key in PINNED:
                diagrams = PINNED[key]
                # A searched diagram that only marks a pinned one's silent string is the same.
                same = [(f, tuple(v or MUTED for v in values)) for f, values in diagrams]
                rest = [encode(*c) for c in choose(candidates(pc, intervals))]
                diagrams = diagrams + [d for d in rest if d not in same]
            else:
                diagrams = [encode(*c) for c in choose(candidates(pc, intervals))]
            labels.append((key, diagrams[:PER_LABEL]))
    total = sum(len(d) for _, d in labels)
    extra = total - TOTAL
    if extra < 0:
        raise SystemExit("only %d diagrams found" % total)
    # Labels from the end of the list give up their last diagram until the total is met.
    for index in range(len(labels) - 1, -1, -1):
        if extra == 0:
            break
        key, diagrams = labels[index]
        if len(diagrams) == PER_LABEL:
            labels[index] = (key, diagrams[:-1])
            extra -= 1
    records = []
    for (note, tonality, extension, augmentation), diagrams in labels:
        for n, (first, values) in enumerate(diagrams):
            position = first | (PRIMARY if n == 0 else 0)
            records.append((note, 0, tonality, extension, augmentation, LAYOUT, position, values))
    assert len(records) == TOTAL
    return records


def text_field(text, size):
    raw = text.encode("ascii")
    assert len(raw) < size
    return raw + b"\0" * (size - len(raw))


def library_bytes(records):
    out = bytearray(b"glib" + struct.pack("<II", 3, len(records)))
    for root, bass, ton, ext, aug, layout, position, values in records:
        out += bytes([root, bass]) + text_field(ton, 4) + text_field(ext, 6) + text_field(aug, 10)
        out += bytes([layout, position])
        out += struct.pack("<16H", *(list(values) + [0] * (16 - len(values))))
    return bytes(out)


def table_bytes(records):
    out = bytearray(struct.pack("<i", len(records)))
    for root, bass, ton, ext, aug, layout, position, values in records:
        out += bytes([root, bass])
        for text in (ton, ext, aug):
            out += text.encode("ascii") + b"\0"
        out += bytes([layout, position])
        out += struct.pack("<%dH" % (layout >> 4), *values[: layout >> 4])
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--table", required=True)
    args = parser.parse_args()
    records = build()
    with open(args.library, "wb") as f:
        f.write(library_bytes(records))
    with open(args.table, "wb") as f:
        f.write(table_bytes(records))


if __name__ == "__main__":
    main()
