#!/usr/bin/env python3
"""Times the MIDI file reader against midicsv and python3-mido on a generated file.

Makes big.mid (bench/big_mid.py: 16 tracks x 300 bars of sixteenths, about 154,000 events,
614 KB), then in one run times:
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
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from big_mid import make_big_mid  # noqa: E402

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
        path = os.path.join(tmp, "big.mid")
        size = make_big_mid(path)
        parse, read = time_ours(exe, path)
        midicsv = time_midicsv(path)
        mido = time_mido(path)
    print(f"file: big.mid, {size} bytes, 16 tracks x 300 bars of sixteenths")
    print(f"reader, parse into events: {parse * 1000:8.2f} ms")
    print(f"reader, whole read (song): {read * 1000:8.2f} ms")
    print(f"midicsv (process):         {midicsv * 1000:8.2f} ms")
    print(f"mido MidiFile:             {mido * 1000:8.2f} ms")
    print(f"parse vs midicsv:      {midicsv / parse:6.1f}x faster (goal >= 2x)")
    print(f"whole read vs mido:    {mido / read:6.1f}x faster (goal >= 20x)")
    print(f"whole read vs midicsv: {midicsv / read:6.1f}x faster (goal >= 1x)")


if __name__ == "__main__":
    main()
