#!/usr/bin/env python3
"""Times a tie-heavy MIDI file converted to a score and printed to PDF, as whole processes.

bench/slow/measure_quadratic.mid (4,229 bytes, many held notes in one measure) becomes 27 pages
full of ties. Each run is one fresh `bench_midi_to_pdf_process FILE OUT.pdf`
(bench/process/midi_to_pdf_process.cpp: what the program does when a user opens the file, converts
it with the MIDI-to-score dialog's defaults and prints the score to the PDF printer). Printed per
build: the medians and spread (lowest-highest) of wall time, processor time, the "print" step's wall
and processor time, peak memory, and the PDF's size with its page count.

Given a second build folder (for example one of the main branch), the two builds alternate run by
run, so that both meet the same load; on a busy machine compare the processor times.
Goals: the whole process under 1.5 s, the PDF under 1 MB.

Usage: bench/curve_print.py [build folder] [baseline build folder] [runs] [MIDI file]
(default: build-release, no baseline, 7 runs, bench/slow/measure_quadratic.mid; Release builds with
-DKANTOREL_BENCH=ON and the target bench_midi_to_pdf_process)
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIDI = os.path.join(ROOT, "bench", "slow", "measure_quadratic.mid")


def spawn_measured(program, midi, work, index):
    """One whole process, with its own resource usage (wait4): its figures by name."""
    out = os.path.join(work, f"run{index}.pdf")
    err_path = os.path.join(work, f"run{index}.err")
    with open(err_path, "w") as err_file:
        start = time.monotonic()
        child = subprocess.Popen([program, midi, out], stdout=subprocess.DEVNULL, stderr=err_file)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
    err = open(err_path).read()
    os.remove(err_path)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} {midi} failed ({status}): {err}")
    step = re.search(r"print ([0-9.]+) \(([0-9.]+)\)", err)
    size = os.path.getsize(out)
    with open(out, "rb") as f:
        pages = len(re.findall(rb"/Type\s*/Page\b(?!s)", f.read()))
    os.remove(out)
    return {
        "wall": wall * 1000,
        "cpu": (usage.ru_utime + usage.ru_stime) * 1000,
        "print wall": float(step.group(1)) if step else 0.0,
        "print cpu": float(step.group(2)) if step else 0.0,
        "peak MiB": usage.ru_maxrss / 1024,
        "PDF KB": size / 1000,
        "pages": pages,
    }


def summary(values):
    v = sorted(values)
    return f"{statistics.median(v):9.1f} ({v[0]:.1f}-{v[-1]:.1f})"


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release"))
    baseline = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    midi = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else MIDI
    builds = [b for b in (baseline, build) if b]
    programs = {}
    for b in builds:
        program = os.path.join(b, "bench", "bench_midi_to_pdf_process")
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program} (a Release build with -DKANTOREL_BENCH=ON, target bench_midi_to_pdf_process)")
        programs[b] = program
    print(f"{os.path.relpath(midi, ROOT)} converted and printed to PDF, whole processes, {runs} alternated runs")
    with tempfile.TemporaryDirectory(prefix="kantorel-curves-") as work:
        samples = {b: [] for b in builds}
        index = 0
        for b in builds:  # one untimed run of each first
            spawn_measured(programs[b], midi, work, index)
            index += 1
        for _ in range(runs):
            for b in builds:
                samples[b].append(spawn_measured(programs[b], midi, work, index))
                index += 1
    for b in builds:
        label = "baseline" if b == baseline else "build"
        print(f"{label}: {b}")
        for key in ("wall", "cpu", "print wall", "print cpu", "peak MiB", "PDF KB", "pages"):
            unit = " ms" if key in ("wall", "cpu", "print wall", "print cpu") else ""
            print(f"  {key + unit:<14} {summary([s[key] for s in samples[b]])}")


if __name__ == "__main__":
    main()
