#!/usr/bin/env python3
"""Times MIDI file to PDF pages against MuseScore 3, side by side, whole process against whole
process on the same file and the same kind of output (a PDF of the score's pages).

Makes two files:
  - big.mid: bench/big_mid.py's 16 tracks x 300 bars of 4/4 in running sixteenths (about
    154,000 events, 614 KB);
  - piano.mid: the five-minute two-hand piano file of bench/midi_to_score.cpp (150 bars of 4/4,
    sixteenths over eighth-note triads, 6,000 notes).
then for each, in one run, times whole processes in alternated rounds (one of each per round, so
that all meet the same load), and prints the medians of wall and CPU (user + system) time with
their spread (lowest-highest), and the ratios of the medians:
  - bench process: bench_midi_to_pdf_process FILE.mid OUT.pdf (bench/process/midi_to_pdf_process.cpp):
    the program's own code for what a user does who opens the file, converts it with the
    MIDI-to-score dialog's defaults and prints the score to the PDF printer (reads the file,
    transcribes it, lays out the pages and prints them), in a process of its own: not the
    program, which has no way to convert a MIDI file and print it without a person at the
    dialogs; its steps' times (median, wall and CPU) are printed too;
  - the program: `kantorel4 /p SCORE.qsn` (headless), printing the score the transcription makes
    (stored once beforehand by the bench process): the program's start, the score's load, layout
    and print, and its exit; the same pages as the bench process prints, from a score file;
  - MuseScore 3: `mscore3 -o out.pdf FILE.mid` (QT_QPA_PLATFORM=offscreen).
Goals (bench process against mscore3, both whole processes from the MIDI file): big.mid at least
3x faster, piano.mid at least 2x, and the transcription of big.mid (the bench process's
"transcribe" step: quantising and arranging with the dialog's defaults, the transcription and the
new document's two recalculations) under 1.5 s.
With --growth it instead runs the bench process once on each file at 1x, 2x and 4x its bars and
prints each step's time, to show which steps grow faster than the music.
Installs musescore3 with apt when missing (a peer for this benchmark only).

Usage: bench/midi_to_pdf_compare.py [--growth] [build folder] [runs]   (default: build-release,
configured and built with -DCMAKE_BUILD_TYPE=Release when missing; 5 runs)
"""
import re
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from big_mid import make_big_mid, varlen  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ensure_musescore():
    if shutil.which("mscore3"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "-o", "DPkg::Lock::Timeout=600", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "-qq", "--no-install-recommends", "musescore3"],
                   check=True, env=env)


def write_midi(path, division, tracks):
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division))
        for body in tracks:
            body = bytes(body) + b"\x00\xff\x2f\x00"
            f.write(b"MTrk" + struct.pack(">I", len(body)) + body)
    return os.path.getsize(path)


def make_piano(path, bars=150, division=120):
    """The file of bench/midi_to_score.cpp's PianoFile(): a conductor track, running sixteenths in
    the right hand (channel 0) and eighth-note triads in the left (channel 1)."""
    sixteenth, eighth = division // 4, division // 2
    right, left = [], []
    for bar in range(bars):
        start = bar * 4 * division
        for i in range(16):
            right.append((start + i * sixteenth, sixteenth, 67 + (i * 5 + bar) % 14))
        for i in range(8):
            for k in (0, 4, 7):
                left.append((start + i * eighth, eighth, 43 + (bar % 5) + k))

    def track(channel, notes):
        events = []
        for tick, length, key in notes:
            events.append((tick, 1, 0x90 | channel, key))
            events.append((tick + length, 0, 0x80 | channel, key))
        events.sort(key=lambda e: (e[0], e[1]))  # stable: note-offs before note-ons at one tick
        body = bytearray([0x00, 0xC0 | channel, 0x00])
        last = 0
        for tick, _, status, key in events:
            body += varlen(tick - last) + bytes([status, key, 80 if status >= 0x90 else 0])
            last = tick
        return body

    conductor = b"\x00\xff\x58\x04\x04\x02\x18\x08" + b"\x00\xff\x51\x03\x07\xa1\x20"
    return write_midi(path, division, [conductor, track(0, right), track(1, left)])


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DKANTOREL_BENCH=ON"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build_dir, "-j", os.environ.get("JOBS", "2"), "bench_midi_to_pdf_process", "velkan_font", "kantorel4"], check=True,
                   stdout=subprocess.DEVNULL)


def find_program(build_dir, name):
    for folder, _, files in os.walk(build_dir):
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    raise SystemExit(f"{name} not found under {build_dir}")


class Refused(Exception):
    pass


def run_timed(cmd, env, cwd):
    """One run of the command: (wall s, CPU s, stderr text, exit code)."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = child.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.stderr.close()
    return wall, usage.ru_utime + usage.ru_stime, err, os.waitstatus_to_exitcode(status)


def timed(cmd, env, cwd, expect):
    if os.path.exists(expect):
        os.remove(expect)
    wall, cpu, err, code = run_timed(cmd, env, cwd)
    if code != 0 or not os.path.exists(expect) or os.path.getsize(expect) == 0:
        raise Refused(f"{' '.join(cmd)} failed ({code}): {err.strip()[-2000:]}")
    return wall, cpu, err


STEP = re.compile(r"(\w+) ([0-9.]+) \(([0-9.]+)\)")


def headless_env(home):
    env = dict(os.environ, KANTOREL_DISPLAY="headless", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), KANTOREL_CONFIG_DIR=os.path.join(home, "config"),
               XDG_DOCUMENTS_DIR=os.path.join(home, "docs"), TEMP=os.path.join(home, "tmp"))
    env.pop("DISPLAY", None)
    for sub in ("config", "docs", "tmp"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    return env


def run_ours(exe, path, home, save=None):
    """One run of the bench process: (wall s, CPU s, {step: (wall ms, cpu ms)}); with save, the
    transcribed score is stored there too."""
    pdf = os.path.splitext(path)[0] + ".pdf"
    cmd = [exe, path, pdf] + (["save", save] if save else [])
    wall, cpu, err = timed(cmd, headless_env(home), os.path.dirname(path), pdf)
    steps = {name: (float(w), float(c)) for name, w, c in STEP.findall(err)}
    return wall, cpu, steps


def run_program(program, score, home):
    """The program printing the score headless: (wall s, CPU s)."""
    pdf = os.path.splitext(score)[0] + ".pdf"
    wall, cpu, _ = timed([program, "/p", score], headless_env(home), os.path.dirname(score), pdf)
    return wall, cpu


def run_musescore(path, home):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_RUNTIME_DIR=home)
    out = os.path.join(os.path.dirname(path), "mscore-out.pdf")
    wall, cpu, _ = timed(["mscore3", "-o", out, path], env, os.path.dirname(path), out)
    return wall, cpu


def spread(values):
    """Median with the spread, in seconds."""
    v = sorted(values)
    return f"{statistics.median(v):6.2f} ({v[0]:.2f}-{v[-1]:.2f})"


def median_steps(runs):
    names = list(runs[0].keys())
    return {n: (statistics.median(r[n][0] for r in runs), statistics.median(r[n][1] for r in runs)) for n in names}


def format_steps(steps):
    return ", ".join(f"{n} {wall / 1000:.2f} s ({cpu / 1000:.2f})" for n, (wall, cpu) in steps.items())


def growth(exe, tmp, home):
    """Ours once on each file at 1x, 2x and 4x its bars: each step's wall time (CPU time in brackets)."""
    files = {"big.mid": (make_big_mid, 300), "piano.mid": (make_piano, 150)}
    for name, (make, bars) in files.items():
        print(f"{name}: seconds per step at 1x, 2x, 4x the bars (CPU seconds in brackets)")
        table = []
        for factor in (1, 2, 4):
            path = os.path.join(tmp, f"{factor}x-{name}")
            make(path, bars * factor)
            wall, _, steps = run_ours(exe, path, home)
            table.append((factor, (wall, steps)))
        names = list(table[0][1][1].keys()) + ["total"]
        print(f"  {'step':12s}" + "".join(f"{f'{f}x ({bars * f} bars)':>24s}" for f, _ in table) + "   4x / 1x")
        for n in names:
            cells = []
            for _, (elapsed, steps) in table:
                cells.append((elapsed * 1000, None) if n == "total" else steps[n])
            text = "".join(f"{wall / 1000:>14.3f} ({cpu / 1000:7.3f})" if cpu is not None else f"{wall / 1000:>24.3f}" for wall, cpu in cells)
            ratio = cells[2][0] / cells[0][0] if cells[0][0] > 0 else float("nan")
            print(f"  {n:12s}{text}   {ratio:6.2f}")


def main():
    args = [a for a in sys.argv[1:] if a != "--growth"]
    build_dir = os.path.abspath(args[0]) if len(args) > 0 else os.path.join(ROOT, "build-release")
    runs = int(args[1]) if len(args) > 1 else 5
    if "--growth" not in sys.argv[1:]:
        ensure_musescore()
    build(build_dir)
    exe = find_program(build_dir, "bench_midi_to_pdf_process")
    program = os.path.join(build_dir, "kantorel4")
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        if "--growth" in sys.argv[1:]:
            growth(exe, tmp, home)
            return
        files = {"big.mid": make_big_mid, "piano.mid": make_piano}
        goals = {"big.mid": 3.0, "piano.mid": 2.0}
        rows = []
        for name, make in files.items():
            path = os.path.join(tmp, name)
            size = make(path)
            ours, theirs, printed, steps = [], [], [], []
            try:
                # The transcribed score, for the program to print; this run also warms the files up.
                score = os.path.join(tmp, os.path.splitext(name)[0] + "-score.qsn")
                run_ours(exe, path, home, save=score)
                run_program(program, score, home)
                for _ in range(runs):
                    wall, cpu, step = run_ours(exe, path, home)
                    ours.append((wall, cpu))
                    steps.append(step)
                    theirs.append(run_musescore(path, home))
                    printed.append(run_program(program, score, home))
            except Refused as refused:
                print(refused)
                rows.append((name, size, None, None, None, None))
                continue
            rows.append((name, size, ours, theirs, printed, median_steps(steps)))
    print(f"{runs} alternated rounds each: median seconds (lowest-highest)")
    for name, size, ours, theirs, printed, steps in rows:
        if ours is None:
            print(f"{name:10s} {size:8d} bytes   refused (see above)")
            continue
        print(f"{name} ({size} bytes)  {'wall s':>22s} {'CPU s':>22s}")
        for label, figures in (("bench process, MIDI to PDF", ours), ("mscore3 -o, MIDI to PDF", theirs),
                               ("kantorel4 /p of its score", printed)):
            print(f"  {label:28s} {spread([w for w, _ in figures]):>22s} {spread([c for _, c in figures]):>22s}")
        wall_ratio = statistics.median(w for w, _ in theirs) / statistics.median(w for w, _ in ours)
        cpu_ratio = statistics.median(c for _, c in theirs) / statistics.median(c for _, c in ours)
        verdict = "met" if wall_ratio >= goals[name] and cpu_ratio >= goals[name] else "NOT met"
        print(f"  bench process vs mscore3: {wall_ratio:5.2f}x faster wall, {cpu_ratio:5.2f}x CPU (goal >= {goals[name]:.0f}x: {verdict})")
        print(f"  bench process steps: {format_steps(steps)}")
    if rows[0][5]:
        wall, cpu = rows[0][5]["transcribe"]
        print(f"transcription of big.mid (quantise, arrange, transcribe, two recalculations): {wall / 1000:.2f} s, CPU {cpu / 1000:.2f} s "
              f"(goal < 1.5 s)")

if __name__ == "__main__":
    main()
