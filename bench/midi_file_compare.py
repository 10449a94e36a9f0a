#!/usr/bin/env python3
"""Times the MIDI file reader against midicsv and python3-mido on a generated file.

Makes big.mid (bench/big_mid.py: 16 tracks x 300 bars of sixteenths, about 154,000 events,
614 KB), then in one run times:
  - whole processes side by side, in turn (alternated runs, one warm-up round first), wall and CPU
    time and minor page faults, median of $RUNS (default 11) with the spread (lowest to highest):
    bench_midi_read_process (reads big.mid into a new song as the program does, frees it and
    exits; linked statically where the system allows, see bench/CMakeLists.txt), the same process
    on a file of no tracks (its start and exit alone), `midicsv big.mid /dev/null` and python3
    reading it with mido; then the first three again without the python run in the turn: a
    virtual machine may hand the memory freed while the 2 s python run goes on back to its host,
    and a process that then takes fresh large pages (our song's pool) pays for each of them, while
    one that runs right after another finds them in place;
  - in-process figures, rows of their own and compared only with in-process figures: our reader
    in a benchmark loop (bench_midi_file_read: the parse of the bytes into events, the whole
    ReadFile into a new song and freeing that song, each the median of 5, and the song's memory in
    the events' pool), the read and free times one fresh process measures of itself, and
    python3-mido's MidiFile inside the interpreter (median of 5);
and prints the figures and the ratios against the goals. The goals against midicsv and mido
compare whole processes with whole processes, on the same file. midicsv also formats every event
as text (to /dev/null) where ours builds the song in memory: the outputs are not the same, and
midicsv does more with each event.
Installs midicsv and python3-mido with apt when missing (for this benchmark only).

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
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DKANTOREL_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "-j", os.environ.get("JOBS", "2"), "bench_midi_file_read", "bench_midi_read_process"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "bench", "bench_midi_file_read"), os.path.join(build, "bench", "bench_midi_read_process")


def time_ours(exe, path):
    env = dict(os.environ, KANTOREL_BENCH_MIDI=path)
    out = subprocess.run([exe, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=env).stdout
    result = {}
    pool = (0.0, 0)
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/")[0]
            result[name] = b["real_time"] / 1000.0  # ms -> s
            if name == "BM_ReadFile" and "pool_MB" in b:
                pool = (b["pool_MB"], int(b["pool_chunks"]))
    return result["BM_ParseEvents"], result["BM_ReadFile"], result["BM_FreeSong"], pool


def run_process(command):
    """Wall and CPU (user + system) seconds and minor page faults of one run of the command, its
    output discarded."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{command[0]} failed with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt


class Figures:
    """One command's runs: wall and CPU seconds and page faults, each a list."""

    def __init__(self):
        self.wall, self.cpu, self.faults = [], [], []

    def median(self):
        return statistics.median(self.wall), statistics.median(self.cpu), statistics.median(self.faults)

    def row(self):
        """Median wall and CPU in ms, each with its spread, then the median page faults."""
        def cell(values):
            return f"{statistics.median(values) * 1000:8.2f} ({min(values) * 1000:7.2f}-{max(values) * 1000:7.2f})"
        return f"{cell(self.wall)} {cell(self.cpu)} {statistics.median(self.faults):8.0f}"


def time_processes(commands, runs):
    """Runs the commands in turn, runs times over (alternated runs, one warm-up round first), and
    answers each command's Figures."""
    for command in commands.values():
        run_process(command)
    results = {name: Figures() for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            wall, cpu, faults = run_process(command)
            results[name].wall.append(wall)
            results[name].cpu.append(cpu)
            results[name].faults.append(faults)
    return results


def time_mido(path):
    code = ("import mido, statistics, time, sys\n"
            "times = []\n"
            "for _ in range(5):\n"
            "    s = time.perf_counter(); mido.MidiFile(sys.argv[1]); times.append(time.perf_counter() - s)\n"
            "print(statistics.median(times))\n")
    out = subprocess.run([SYSTEM_PYTHON, "-c", code, path], check=True, capture_output=True, text=True).stdout
    return float(out.strip())


def own_times(process, path):
    """Read and free times as the process itself measures them (median of 5)."""
    reads, frees = [], []
    for _ in range(5):
        out = subprocess.run([process, path, "--times"], check=True, capture_output=True, text=True).stdout.split()
        reads.append(float(out[1]) / 1000.0)
        frees.append(float(out[4]) / 1000.0)
    return statistics.median(reads), statistics.median(frees)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release")
    runs = int(os.environ.get("RUNS", "11"))
    ensure_tools()
    bench, process = build_bench(build)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "big.mid")
        size = make_big_mid(path)
        # A file of no tracks: the same process without the song, its start and exit alone.
        empty = os.path.join(tmp, "empty.mid")
        with open(empty, "wb") as f:
            f.write(b"MThd\x00\x00\x00\x06\x00\x01\x00\x00\x01\xe0")
        parse, read, free, pool = time_ours(bench, path)
        process_read, process_free = own_times(process, path)
        procs = time_processes({
            "ours": [process, path],
            "start": [process, empty],
            "midicsv": ["midicsv", path, "/dev/null"],
            "mido": [SYSTEM_PYTHON, "-c", "import mido, sys; mido.MidiFile(sys.argv[1])", path],
        }, runs)
        alone = time_processes({
            "ours": [process, path],
            "start": [process, empty],
            "midicsv": ["midicsv", path, "/dev/null"],
        }, runs)
        mido = time_mido(path)
    ours_wall, ours_cpu, _ = procs["ours"].median()
    csv_wall, csv_cpu, _ = procs["midicsv"].median()
    mido_wall, mido_cpu, _ = procs["mido"].median()
    print(f"file: big.mid, {size} bytes, 16 tracks x 300 bars of sixteenths")
    print(f"whole processes, alternated runs: median of {runs} (lowest-highest)")
    print(f"  {'':40s} {'wall ms':>26s} {'CPU ms':>26s} {'faults':>8s}")
    labels = (("ours", "bench_midi_read_process big.mid"), ("start", "bench_midi_read_process (no tracks)"),
              ("midicsv", "midicsv big.mid /dev/null"), ("mido", "python3 -c 'mido.MidiFile(big.mid)'"))
    for name, label in labels:
        print(f"  {label:40s} {procs[name].row()}")
    print(f"the same without the python run in the turn, median of {runs} (lowest-highest)")
    for name, label in labels[:3]:
        print(f"  {label:40s} {alone[name].row()}")
    print("in-process figures (not comparable with the processes above):")
    print(f"  benchmark loop, parse into events:      {parse * 1000:8.2f} ms (median of 5)")
    print(f"  benchmark loop, whole read (song):      {read * 1000:8.2f} ms (median of 5)")
    print(f"  benchmark loop, freeing the song:       {free * 1000:8.2f} ms (median of 5)")
    print(f"  the song in the events' pool:           {pool[0]:8.2f} MB in {pool[1]} chunks of 2 MB")
    print(f"  one fresh process, its own read / free: {process_read * 1000:8.2f} / {process_free * 1000:.2f} ms (median of 5)")
    print(f"  mido MidiFile inside python:            {mido * 1000:8.2f} ms (median of 5)")
    print("goals (whole process against whole process, or in-process against in-process):")
    print(f"  process vs midicsv process:      {csv_wall / ours_wall:6.2f}x faster wall, {csv_cpu / ours_cpu:6.2f}x CPU (goal >= 2x)")
    alone_ours, alone_csv = alone["ours"].median(), alone["midicsv"].median()
    print(f"    (without the python run:       {alone_csv[0] / alone_ours[0]:6.2f}x faster wall, {alone_csv[1] / alone_ours[1]:6.2f}x CPU)")
    print(f"  process vs mido process:         {mido_wall / ours_wall:6.1f}x faster wall, {mido_cpu / ours_cpu:6.1f}x CPU (goal >= 20x)")
    print(f"  in-process read vs in-process mido: {mido / read:6.1f}x faster (goal >= 20x)")
    print(f"  in-process free vs read:         {free / read:6.2f} (goal < 1)")

if __name__ == "__main__":
    main()
