#!/usr/bin/env python3
"""Times a headless print from the command line as a user starts it: `kantorel4 /p score.qsn`
under KANTOREL_DISPLAY=headless, whole processes, each in a new user's home (fresh settings,
documents and temporary folders: the first start of a new user) and again in a home an earlier
print used. The scores are the benchmark's dense music (beamed sixteenths) on two staves, with as
many bars as print on 8 and 16 pages; the page count is read from each PDF.

With more than one program (for example a build of another revision), every round runs each
program on each score in turn, so that all of them meet the same load. Each figure is the median
of the rounds with its spread (lowest-highest): wall and processor (user + system) ms, and the
minor page faults.

Usage: bench/print_process.py [build folder] [rounds] [other kantorel4 ...]
  build folder: a Release build with -DKANTOREL_BENCH=ON (default build-release; the targets
  kantorel4 and bench_score_file_process are built there); rounds: default 7.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Bars of the two-staff score, by the pages they print on.
SCORES = {"8 pages": 320, "16 pages": 660}


def print_once(program, score, home):
    """One print of score in the home folder: (wall s, CPU s, minor faults, pages)."""
    for sub in ("config", "docs", "tmp", "home"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    copy = os.path.join(home, "docs", "score.qsn")
    shutil.copyfile(score, copy)
    pdf = os.path.join(home, "docs", "score.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME")}
    env.update(KANTOREL_DISPLAY="headless", HOME=os.path.join(home, "home"), KANTOREL_CONFIG_DIR=os.path.join(home, "config"),
               XDG_DOCUMENTS_DIR=os.path.join(home, "docs"), TEMP=os.path.join(home, "tmp"))
    start = time.perf_counter()
    child = subprocess.Popen([program, "/p", copy], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0 or not os.path.exists(pdf):
        sys.exit(f"{program} /p {score} failed ({status}): {err.strip()[-2000:]}")
    with open(pdf, "rb") as f:
        pages = f.read().count(b"/Type /Page %")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt, pages


def cell(values, scale=1000.0, digits=1):
    v = sorted(x * scale for x in values)
    return f"{statistics.median(v):8.{digits}f} ({v[0]:.{digits}f}-{v[-1]:.{digits}f})"


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build-release")
    rounds = int(args[1]) if len(args) > 1 else 7
    programs = [os.path.join(build, "kantorel4")] + [os.path.abspath(p) for p in args[2:]]
    subprocess.run(["cmake", "--build", build, "--target", "kantorel4", "bench_score_file_process"], check=True, stdout=subprocess.DEVNULL)
    tool = os.path.join(build, "bench", "bench_score_file_process")
    with tempfile.TemporaryDirectory() as work:
        scores = {}
        for name, bars in SCORES.items():
            path = os.path.join(work, f"piano-{bars}.qsn")
            subprocess.run([tool, "write-bars", "piano", str(bars), os.path.join(work, "built.qsn")], check=True)
            subprocess.run([tool, "load-save", os.path.join(work, "built.qsn"), path], check=True, stdout=subprocess.DEVNULL)
            scores[name] = path
        results = {}
        kept = {}
        for p in range(len(programs)):
            kept[p] = os.path.join(work, f"kept-{p}")
        # One warm-up round: the files the programs map are read once before timing.
        for p, program in enumerate(programs):
            for name, score in scores.items():
                print_once(program, score, kept[p])
        for r in range(rounds):
            for p, program in enumerate(programs):
                for name, score in scores.items():
                    for home_kind in ("new home", "used home"):
                        home = os.path.join(work, f"new-{p}-{r}") if home_kind == "new home" else kept[p]
                        figures = results.setdefault((p, name, home_kind), ([], [], [], []))
                        wall, cpu, faults, pages = print_once(program, score, home)
                        figures[0].append(wall)
                        figures[1].append(cpu)
                        figures[2].append(faults)
                        figures[3].append(pages)
                        if home_kind == "new home":
                            shutil.rmtree(home, ignore_errors=True)
    print(f"kantorel4 /p score.qsn, headless, whole processes: median of {rounds} alternated rounds (lowest-highest)")
    for p, program in enumerate(programs):
        print(f"program {p}: {program}")
    print(f"{'':3s} {'score':22s} {'home':10s} {'wall ms':>24s} {'CPU ms':>24s} {'page faults':>24s}")
    for (p, name, home_kind), (wall, cpu, faults, pages) in results.items():
        label = f"{SCORES[name]} bars, {statistics.median(pages):.0f} pages"
        print(f"{p:<3d} {label:22s} {home_kind:10s} {cell(wall):>24s} {cell(cpu):>24s} {cell(faults, 1, 0):>24s}")


if __name__ == "__main__":
    main()
