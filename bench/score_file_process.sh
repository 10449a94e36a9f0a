#!/bin/sh
# A score's load and first save, each in a fresh process, with the whole process's figures: the
# orchestra score (20 staves x 300 bars) and the dense one (16 staves x 300 bars of beamed
# sixteenths), at 1, 2 and 4 times the bars. The scores are built by the benchmark program into a
# temporary folder and removed afterwards.
#
#   bench/score_file_process.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release); the
# program is built there first. RUNS: rounds (default 7). Each round runs every file's load
# process, then every file's load-and-save process, so that all of them meet the same load; each
# figure is the median of the rounds, with its spread (lowest-highest) beside it.
# Rows per file:
#   process  the whole load process (start, read, load, exit), as /usr/bin/time sees it: wall and
#            processor ms, minor page faults, peak resident MB (the highest of the rounds)
#   load     the load inside that process, as it measures itself (in-process figure): wall and
#            processor ms, and MB/s of the file from the median wall and processor times
#   save     the first save in a fresh process after a load (in-process figure; the atomic file
#            write included): wall ms and MB/s from the median
# On a busy machine wall times mostly measure the wait for a processor: compare the processor times.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-7}
cmake --build "$build" --target bench_score_file_process >/dev/null
tool=$build/bench/bench_score_file_process
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

field() { # field NAME LINE: the value after NAME in the line
    echo "$2" | awk -v n="$1" '{ for (i = 1; i < NF; i++) if ($i == n) { print $(i + 1); exit } }'
}

# stats FILE SCALE: the median, lowest and highest of the numbers in FILE (one a line), each times
# SCALE, as "median lowest highest".
stats() {
    sort -g "$1" | awk -v s="$2" '{ v[NR] = $1 * s } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}

files=""
for kind in orchestra dense; do
    for scale in 1 2 4; do
        name=$kind-$scale
        # Built, then loaded and saved once: a load gives the objects new ids, and the measured
        # file is one the program itself saved.
        "$tool" write "$kind" "$scale" "$work/built.qsn"
        "$tool" load-save "$work/built.qsn" "$work/$name.qsn" >/dev/null
        files="$files $name"
    done
done

round=0
while [ $round -lt "$runs" ]; do
    for name in $files; do
        line=$(/usr/bin/time -f 'process %e %U %S %R %M' "$tool" load "$work/$name.qsn" 2>"$work/time" | grep '^load')
        set -- $(grep '^process' "$work/time")
        echo "$2" >>"$work/$name.pwall"
        awk "BEGIN { print $3 + $4 }" >>"$work/$name.pcpu"
        echo "$5" >>"$work/$name.faults"
        echo "$6" >>"$work/$name.rss"
        field wall_s "$line" >>"$work/$name.wall"
        field cpu_s "$line" >>"$work/$name.cpu"
        field bytes "$line" >"$work/$name.bytes"
    done
    for name in $files; do
        line=$("$tool" load-save "$work/$name.qsn" "$work/saved.qsn" | grep '^save')
        field wall_s "$line" >>"$work/$name.save"
        if ! cmp -s "$work/$name.qsn" "$work/saved.qsn"; then echo "$name: the saved bytes differ from the loaded file's" >&2; exit 1; fi
    done
    round=$((round + 1))
done

echo "median of $runs alternated rounds (lowest-highest)"
printf '%-12s %7s  %-8s %-24s %-24s %s\n' score file_MB row wall_ms cpu_ms more
for name in $files; do
    bytes=$(cat "$work/$name.bytes")
    mb=$(awk "BEGIN { printf \"%.2f\", $bytes / 1e6 }")
    set -- $(stats "$work/$name.pwall" 1000); pwall="$1 ($2-$3)"
    set -- $(stats "$work/$name.pcpu" 1000); pcpu="$1 ($2-$3)"
    set -- $(stats "$work/$name.faults" 1); faults=$1
    set -- $(stats "$work/$name.rss" 0.0009765625); rss=$3
    set -- $(stats "$work/$name.wall" 1000); wall="$1 ($2-$3)"; wall_mbps=$(awk "BEGIN { printf \"%.1f\", $bytes / 1e3 / $1 }")
    wall_lo=$(awk "BEGIN { printf \"%.1f\", $bytes / 1e3 / $3 }"); wall_hi=$(awk "BEGIN { printf \"%.1f\", $bytes / 1e3 / $2 }")
    set -- $(stats "$work/$name.cpu" 1000); cpu="$1 ($2-$3)"; cpu_mbps=$(awk "BEGIN { printf \"%.1f\", $bytes / 1e3 / $1 }")
    set -- $(stats "$work/$name.save" 1000); save="$1 ($2-$3)"; save_mbps=$(awk "BEGIN { printf \"%.1f\", $bytes / 1e3 / $1 }")
    printf '%-12s %7s  %-8s %-24s %-24s %s\n' "$name" "$mb" process "$pwall" "$pcpu" "faults $faults, peak ${rss} MB"
    printf '%-12s %7s  %-8s %-24s %-24s %s\n' "" "" load "$wall" "$cpu" "in-process: $wall_mbps MB/s wall ($wall_lo-$wall_hi), $cpu_mbps MB/s CPU"
    printf '%-12s %7s  %-8s %-24s %-24s %s\n' "" "" save "$save" "" "in-process: $save_mbps MB/s wall"
done
