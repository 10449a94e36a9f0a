#!/usr/bin/env python3
"""Times the MIDI file reader against midicsv and python3-mido on a generated file.

Makes a 16-track format-1 file of about 600 KB (notes with running status, controllers, program
changes, tempo and time signatures), then in one run times:
  - our reader (bench_midi_file_read, Release build): the parse of the bytes into events alone and
    the whole ReadFile into a new song, each the median of 5;
  - midicsv, the whole process with its output discarded (median of 5);
  - python3-mido, MidiFile inside the interpreter (median of 5).
and prints the times and the ratios. Installs midicsv and python3-mido with apt when missing.

Usage: bench/midi_file_compare.py [build folder]   (default: build-release, configured and built
with -DCMAKE_BUILD_TYPE=Release when missing)
"""
import json
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYSTEM_PYTHON = "/usr/bin/python3"


def ensure_tools():
    missing = []
    if shutil.which("midicsv") is None:
        missing.append("midicsv")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import mido"], capture_output=True).returncode != 0:
        missing.append("python3-mido")
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "-o", "DPkg::Lock::Timeout=600", "update", "-qq"], check=True, env=env)
        subprocess.run(sudo + ["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                       check=True, env=env)


def varlen(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(groups)


def make_file(path, target=600_000, tracks=16, division=480):
    rng = random.Random(7)
    chunks = []
    conductor = bytearray()
    conductor += b"\x00\xff\x58\x04\x04\x02\x18\x08" + b"\x00\xff\x51\x03\x07\xa1\x20"
    per_track = target // tracks
    bar = division * 4
    for b in range(1, 400):
        conductor += varlen(bar) + b"\xff\x51\x03" + struct.pack(">I", rng.randint(400000, 700000))[1:]
        if b % 50 == 0:
            conductor += b"\x00\xff\x58\x04\x03\x02\x18\x08"
    conductor += b"\x00\xff\x2f\x00"
    chunks.append(bytes(conductor))
    for t in range(1, tracks):
        channel = (t - 1) % 16
        data = bytearray()
        data += b"\x00" + bytes([0xC0 | channel, rng.randint(0, 127)])
        data += b"\x00" + bytes([0xB0 | channel, 7, 100]) + b"\x00" + bytes([10, 64])
        while len(data) < per_track:
            key = rng.randint(36, 96)
            length = rng.choice([60, 120, 240, 480])
            data += varlen(rng.choice([0, 0, 60, 120])) + bytes([0x90 | channel, key, rng.randint(40, 120)])
            if rng.random() < 0.1:
                data += b"\x00" + bytes([0xB0 | channel, 1, rng.randint(0, 127)])
                data += b"\x00" + bytes([0x90 | channel])  # back to notes (status again)
                data += bytes([key, 0])
                data += b"\x00" + bytes([key, rng.randint(40, 120)])
            data += varlen(length) + bytes([key, 0])  # running status note-off
            if rng.random() < 0.02:
                data += b"\x00" + bytes([0xC0 | channel, rng.randint(0, 127)])
                data += b"\x00" + bytes([0x90 | channel, key, 0])
        data += b"\x00\xff\x2f\x00"
        chunks.append(bytes(data))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, tracks, division))
        for chunk in chunks:
            f.write(b"MTrk" + struct.pack(">I", len(chunk)) + chunk)
    return os.path.getsize(path)


def build_bench(build):
    exe = os.path.join(build, "bench", "bench_midi_file_read")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DKANTOREL_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "-j", os.environ.get("JOBS", "3"), "bench_midi_file_read"], check=True, stdout=subprocess.DEVNULL)
    return exe


def time_ours(exe, path):
    env = dict(os.environ, KANTOREL_BENCH_MIDI=path)
    out = subprocess.run([exe, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=env).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/")[0]
            result[name] = b["real_time"] / 1000.0  # ms -> s
    return result["BM_ParseEvents"], result["BM_ReadFile"]


def time_midicsv(path):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run(["midicsv", path], check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_mido(path):
    code = ("import mido, statistics, time, sys\n"
            "times = []\n"
            "for _ in range(5):\n"
            "    s = time.perf_counter(); mido.MidiFile(sys.argv[1]); times.append(time.perf_counter() - s)\n"
            "print(statistics.median(times))\n")
    out = subprocess.run([SYSTEM_PYTHON, "-c", code, path], check=True, capture_output=True, text=True).stdout
    return float(out.strip())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release")
    ensure_tools()
    exe = build_bench(build)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.mid")
        size = make_file(path)
        parse, read = time_ours(exe, path)
        midicsv = time_midicsv(path)
        mido = time_mido(path)
    print(f"file: {size} bytes, 16 tracks, format 1")
    print(f"reader, parse into events: {parse * 1000:8.2f} ms")
    print(f"reader, whole read (song): {read * 1000:8.2f} ms")
    print(f"midicsv (process):         {midicsv * 1000:8.2f} ms")
    print(f"mido MidiFile:             {mido * 1000:8.2f} ms")
    print(f"parse vs midicsv:      {midicsv / parse:6.1f}x faster (goal >= 2x)")
    print(f"whole read vs mido:    {mido / read:6.1f}x faster (goal >= 20x)")
    print(f"whole read vs midicsv: {midicsv / read:6.1f}x faster (goal >= 1x)")


if __name__ == "__main__":
    main()
