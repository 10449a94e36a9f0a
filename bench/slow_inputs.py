#!/usr/bin/env python3
"""Times five inputs that once took seconds, each beside a control input of the same kind:

  - process: `kantorel4 /p FILE.mid` under KANTOREL_DISPLAY=headless (open and print; the MIDI
    overview lays the song out): bench/slow/held-note-many-measures.mid, one note held through
    thousands of measures, beside the test file it was made from;
  - in-process: each of four fuzz targets' inputs (fuzz/corpus/<target>/slow-*) beside another
    input of its corpus, through the target's own entry point (bench_input_<target>,
    bench/process/fuzz_input_timer.cpp).

Case and control alternate, so that both meet the same load; the medians of wall and processor
time are printed with their spread (lowest to highest). On a busy machine compare the processor
times.

Usage: bench/slow_inputs.py [build folder] [rounds]   (default: build-release, 7 rounds; a Release
build with -DKANTOREL_BENCH=ON, targets kantorel4 and bench_input_fuzz_*)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

PRINT_CASE = os.path.join(ROOT, "bench", "slow", "held-note-many-measures.mid")
PRINT_CONTROL = os.path.join(CORPUS, "fuzz_midi_file", "test-rpn-00-00-pitch-bend-range.mid")
IN_PROCESS = [
    ("fuzz_midi_play", "slow-96B.bin", "long-bars-walk.bin"),
    ("fuzz_midi_clipboard", "slow-519B.bin", "two-tracks-cut-replace"),
    ("fuzz_midi_file", "slow-305B.mid", "test-rpn-00-00-pitch-bend-range.mid"),
    ("fuzz_scan_page", "slow-364B.bin", "grey_lzw.tif"),
]


def timed_print(program, midi, work):
    """One headless open and print of a copy of the file in a fresh configuration: (wall, cpu) s."""
    run = tempfile.mkdtemp(dir=work)
    for sub in ("config", "docs", "tmp"):
        os.makedirs(os.path.join(run, sub))
    copy = os.path.join(run, "docs", os.path.basename(midi))
    shutil.copyfile(midi, copy)
    env = dict(os.environ, KANTOREL_DISPLAY="headless", KANTOREL_CONFIG_DIR=os.path.join(run, "config"),
               XDG_DOCUMENTS_DIR=os.path.join(run, "docs"), TEMP=os.path.join(run, "tmp"), DISPLAY="")
    start = time.monotonic()
    child = subprocess.Popen([program, "/p", copy], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    # A MIDI file without a score prints nothing and says so (exit status 1).
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"{program} /p {midi} failed ({status})")
    shutil.rmtree(run, ignore_errors=True)
    return wall, usage.ru_utime + usage.ru_stime


def summary(values):
    ms = sorted(v * 1000 for v in values)
    return f"{statistics.median(ms):9.2f} ms ({ms[0]:.2f}-{ms[-1]:.2f})"


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    program = os.path.join(build, "kantorel4")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program} (build the kantorel4 target)")

    print(f"process: kantorel4 /p (open and print, headless), {rounds} alternated runs")
    with tempfile.TemporaryDirectory(prefix="kantorel-slow-") as work:
        samples = {PRINT_CASE: [], PRINT_CONTROL: []}
        for midi in samples:  # one untimed run of each first
            timed_print(program, midi, work)
        for _ in range(rounds):
            for midi in samples:
                samples[midi].append(timed_print(program, midi, work))
        for label, midi in (("case", PRINT_CASE), ("control", PRINT_CONTROL)):
            walls = [w for w, _ in samples[midi]]
            cpus = [c for _, c in samples[midi]]
            print(f"  {label:<8} wall {summary(walls)}  cpu {summary(cpus)}  {os.path.relpath(midi, ROOT)}")

    for target, case, control in IN_PROCESS:
        timer = os.path.join(build, "bench", f"bench_input_{target}")
        if not os.access(timer, os.X_OK):
            sys.exit(f"no timer at {timer} (build the bench_input_{target} target)")
        print(f"in-process: {target}, {rounds} alternated runs")
        sys.stdout.flush()
        subprocess.run([timer, str(rounds), os.path.join(CORPUS, target, case), os.path.join(CORPUS, target, control)],
                       check=True)


if __name__ == "__main__":
    main()
