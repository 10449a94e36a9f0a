#!/bin/sh
# A score's load and first save, each in a fresh process, with the whole process's peak resident
# memory: the orchestra score (20 staves x 300 bars) and the dense one (16 staves x 300 bars of
# beamed sixteenths), at 1, 2 and 4 times the bars. The scores are built by the benchmark program
# into a temporary folder and removed afterwards.
#
#   bench/score_file_process.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release); the
# program is built there first. RUNS: processes per figure (default 3); the best run is shown.
# Columns: file size, load time (wall and processor), load MB/s (wall), peak RSS of the load-only
# process (/usr/bin/time's maximum resident size where installed, else the process's VmHWM), and
# the first save in a fresh process (after a load; the atomic file write included), MB/s wall.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-3}
cmake --build "$build" --target bench_score_file_process >/dev/null
tool=$build/bench/bench_score_file_process
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

field() { # field NAME LINE: the value after NAME in the line
    echo "$2" | awk -v n="$1" '{ for (i = 1; i < NF; i++) if ($i == n) { print $(i + 1); exit } }'
}

printf '%-9s %5s %8s %9s %8s %9s %9s %9s %9s\n' score scale file_MB load_ms load_cpu load_MBps peak_MB save_ms save_MBps
for kind in orchestra dense; do
    for scale in 1 2 4; do
        file=$work/$kind-$scale.qsn
        # Built, then loaded and saved once: a load gives the objects new ids, and the measured
        # file is one the program itself saved.
        "$tool" write "$kind" "$scale" "$work/built.qsn"
        "$tool" load-save "$work/built.qsn" "$file" >/dev/null
        best_load=""; best_line=""; peak=""
        i=0
        while [ $i -lt "$runs" ]; do
            if [ -x /usr/bin/time ]; then
                line=$(/usr/bin/time -f 'maxrss_kB %M' "$tool" load "$file" 2>"$work/time")
                rss=$(field maxrss_kB "$(cat "$work/time")")
            else
                line=$("$tool" load "$file")
                rss=$(field VmHWM_kB "$line")
            fi
            load=$(field wall_s "$(echo "$line" | grep '^load')")
            if [ -z "$best_load" ] || awk "BEGIN { exit !($load < $best_load) }"; then best_load=$load; best_line=$line; fi
            if [ -z "$peak" ] || [ "$rss" -gt "$peak" ]; then peak=$rss; fi
            i=$((i + 1))
        done
        best_save=""; save_line=""
        i=0
        while [ $i -lt "$runs" ]; do
            line=$("$tool" load-save "$file" "$work/saved.qsn" | grep '^save')
            save=$(field wall_s "$line")
            if [ -z "$best_save" ] || awk "BEGIN { exit !($save < $best_save) }"; then best_save=$save; save_line=$line; fi
            i=$((i + 1))
        done
        load_line=$(echo "$best_line" | grep '^load')
        bytes=$(field bytes "$load_line")
        printf '%-9s %5s %8.2f %9.1f %8.1f %9.1f %9.1f %9.1f %9.1f\n' "$kind" "${scale}x" \
            "$(awk "BEGIN { print $bytes / 1e6 }")" \
            "$(awk "BEGIN { print $(field wall_s "$load_line") * 1000 }")" \
            "$(awk "BEGIN { print $(field cpu_s "$load_line") * 1000 }")" \
            "$(field wall_MBps "$load_line")" \
            "$(awk "BEGIN { print $peak / 1024 }")" \
            "$(awk "BEGIN { print $(field wall_s "$save_line") * 1000 }")" \
            "$(field wall_MBps "$save_line")"
        if ! cmp -s "$file" "$work/saved.qsn"; then echo "  the saved bytes differ from the loaded file's" >&2; exit 1; fi
    done
done
