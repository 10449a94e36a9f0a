#!/usr/bin/env python3
"""Times MIDI file to PDF pages against MuseScore 3, side by side.

Makes two files:
  - big.mid: bench/big_mid.py's 16 tracks x 300 bars of 4/4 in running sixteenths (about
    154,000 events, 614 KB);
  - piano.mid: the five-minute two-hand piano file of bench/midi_to_score.cpp (150 bars of 4/4,
    sixteenths over eighth-note triads, 6,000 notes).
then for each, in one run, times (whole processes, median of the runs):
  - ours: `kantorel4 /p FILE.mid` headless (KANTOREL_DISPLAY=headless, a fresh HOME): reads the
    file, transcribes it with the MIDI-to-score defaults, lays out the pages and prints them to
    FILE.pdf beside it;
  - MuseScore 3: `mscore3 -o out.pdf FILE.mid` (QT_QPA_PLATFORM=offscreen).
and prints the times and ratios (goals: big.mid at least 3x faster, piano.mid at least 2x). It also
runs bench_midi_to_score's transcription of big.mid alone (goal: under 1.5 s).
Installs musescore3 with apt when missing (a peer for this benchmark only).

Usage: bench/midi_to_pdf_compare.py [build folder] [runs]   (default: build-release, configured
and built with -DCMAKE_BUILD_TYPE=Release when missing; 3 runs)
"""
import json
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
    subprocess.run(["ninja", "-C", build_dir, "-j", os.environ.get("JOBS", "2"), "kantorel4", "velkan_font", "bench_midi_to_score"], check=True,
                   stdout=subprocess.DEVNULL)


def find_program(build_dir, name):
    for folder, _, files in os.walk(build_dir):
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    raise SystemExit(f"{name} not found under {build_dir}")


class Refused(Exception):
    pass


def timed(cmd, env, cwd, expect):
    if os.path.exists(expect):
        os.remove(expect)
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0 or not os.path.exists(expect) or os.path.getsize(expect) == 0:
        raise Refused(f"{' '.join(cmd)} failed ({done.returncode}): {done.stderr.strip()[-2000:]}")
    return elapsed


def time_ours(exe, path, home, runs):
    env = dict(os.environ, KANTOREL_DISPLAY="headless", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.pop("DISPLAY", None)
    pdf = os.path.splitext(path)[0] + ".pdf"
    try:
        return statistics.median(timed([exe, "/p", path], env, os.path.dirname(path), pdf) for _ in range(runs))
    except Refused as refused:
        print(refused)
        return None


def time_musescore(path, home, runs):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_RUNTIME_DIR=home)
    out = os.path.join(os.path.dirname(path), "mscore-out.pdf")
    return statistics.median(timed(["mscore3", "-o", out, path], env, os.path.dirname(path), out) for _ in range(runs))


def time_transcription(bench, path):
    env = dict(os.environ, KANTOREL_BENCH_MIDI=path)
    out = subprocess.run([bench, "--benchmark_filter=BM_MidiToScoreFile", "--benchmark_format=json"], check=True, capture_output=True, text=True,
                         env=env).stdout
    for b in json.loads(out)["benchmarks"]:
        if b["name"].startswith("BM_MidiToScoreFile"):
            return b["real_time"] / 1000.0  # ms -> s
    raise SystemExit("BM_MidiToScoreFile gave no time")


def main():
    build_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build-release")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    ensure_musescore()
    build(build_dir)
    exe = find_program(build_dir, "kantorel4")
    bench = find_program(build_dir, "bench_midi_to_score")
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        files = {"big.mid": make_big_mid, "piano.mid": make_piano}
        goals = {"big.mid": 3.0, "piano.mid": 2.0}
        rows = []
        for name, make in files.items():
            path = os.path.join(tmp, name)
            size = make(path)
            ours = time_ours(exe, path, home, runs)
            theirs = time_musescore(path, home, runs)
            rows.append((name, size, ours, theirs))
        transcription = time_transcription(bench, os.path.join(tmp, "big.mid"))
    for name, size, ours, theirs in rows:
        if ours is None:
            print(f"{name:10s} {size:8d} bytes   kantorel4 /p: refused (see above)   mscore3 -o: {theirs:7.2f} s")
            continue
        print(f"{name:10s} {size:8d} bytes   kantorel4 /p: {ours:7.2f} s   mscore3 -o: {theirs:7.2f} s   "
              f"{theirs / ours:5.2f}x faster (goal >= {goals[name]:.0f}x)")
    print(f"transcription of big.mid (quantise, arrange, transcribe, two recalculations): {transcription:.2f} s (goal < 1.5 s)")


if __name__ == "__main__":
    main()
