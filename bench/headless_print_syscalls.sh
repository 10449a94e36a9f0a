#!/bin/bash
# What one headless print costs besides printing: runs `kantorel4 /p score.qsn` with
# KANTOREL_DISPLAY=headless in a fresh configuration folder, under strace, and counts
#   - writes of the settings file (renames onto user.reg) and fsyncs in the configuration folder,
#   - fsyncs in all,
#   - timed waits: futex waits with a time-out, poll/ppoll/select with a time-out, sleeps; with the
#     time spent in them,
# then times the print without strace (median of 5 runs). It runs twice: with no settings file
# (the first start of a new user) and with the file the first run left.
# Goal: at most one settings write per print and no timed waits.
#
# Usage: bench/headless_print_syscalls.sh [path/to/kantorel4] [score.qsn]
#   Defaults: build-release/kantorel4 (a Release build with -DKANTOREL_BENCH=ON) and the piano
#   template res/Templates/Piano.qsn. The score is copied to a scratch folder (the PDF goes beside it).
#   strace is installed with apt when missing (the benchmark's own tool, not the build's).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build-release/kantorel4}
score=${2:-$root/res/Templates/Piano.qsn}
[ -x "$program" ] || { echo "no program at $program (build the kantorel4 target)" >&2; exit 2; }
[ -f "$score" ] || { echo "no score at $score" >&2; exit 2; }
if ! command -v strace >/dev/null; then
    sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
fi

work=$(mktemp -d /tmp/kantorel-print-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/docs"
cp "$score" "$work/docs/score.qsn"

run_print() {
    KANTOREL_DISPLAY=headless KANTOREL_CONFIG_DIR="$work/config" XDG_DOCUMENTS_DIR="$work/docs" \
        TEMP="$work/tmp" DISPLAY= "$@" /p "$work/docs/score.qsn" >/dev/null 2>"$work/stderr"
}

# One traced print; prints its counts.
traced() {
    local log="$work/trace"
    rm -f "$log"
    run_print strace -f -qq -y -T -o "$log" \
        -e trace=fsync,fdatasync,rename,renameat,renameat2,futex,nanosleep,clock_nanosleep,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait \
        "$program"
    local code=$?
    awk -v config="$work/config" -v code="$code" '
        # A call split by another thread ("<unfinished ...>" then "<... resumed>") is joined per pid.
        /<unfinished \.\.\.>$/ { pending[$1] = $0; next }
        / resumed>/ { pid = $1; line = pending[pid] " " $0; delete pending[pid]; handle(line); next }
        { handle($0) }
        function handle(line,   name, t, out) {
            name = line; sub(/^[0-9]+ +/, "", name); sub(/\(.*/, "", name)
            t = 0
            if (match(line, /<[0-9.]+>$/)) t = substr(line, RSTART + 1, RLENGTH - 2) + 0
            # A wait that ran out: a time-out error, a finished sleep, a poll that found nothing.
            out = line ~ /ETIMEDOUT/ || line ~ /^[0-9]+ +(clock_)?nanosleep/ || line ~ /\) += 0 </
            if (name ~ /^rename/) {
                if (index(line, config "/user.reg\"") && line ~ /= 0 /) writes++
            } else if (name == "fsync" || name == "fdatasync") {
                fsyncs++
                if (index(line, config)) configFsyncs++
            } else if (name == "futex") {
                if (line ~ /FUTEX_WAIT/ && line ~ /tv_sec=/) { waits++; waitTime += t; ranOut += out }
            } else if (name == "nanosleep" || name == "clock_nanosleep") {
                waits++; waitTime += t; ranOut += out
            } else if (name == "poll") {
                # poll(fds, n, timeout): a positive time-out is a timed wait.
                if (match(line, /\], [0-9]+, [0-9]+\)/)) {
                    split(substr(line, RSTART, RLENGTH), a, ", "); sub(/\)/, "", a[3])
                    if (a[3] + 0 > 0) { waits++; waitTime += t; ranOut += out }
                }
            } else if (name ~ /^(ppoll|select|pselect6|epoll_wait|epoll_pwait)$/) {
                if (line ~ /tv_sec=[1-9]|tv_nsec=[1-9]|, [1-9][0-9]*\) +=/) { waits++; waitTime += t; ranOut += out }
            }
        }
        END {
            printf "  exit code %d; settings writes %d; fsyncs %d (%d of them in the settings folder)\n",
                   code, writes, fsyncs, configFsyncs
            printf "  calls with a time-out %d, %d of them waited it out; %.3f s in them\n", waits, ranOut, waitTime
        }' "$log"
}

median_ms() {
    local times=()
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s%N)
        run_print "$program"
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}

echo "headless print of $(basename "$score") with $program"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "first start (no settings file):"
traced
echo "again (with the settings file of the first run):"
traced
echo "  wall time without strace, median of 5: $(median_ms) ms"
[ -s "$work/stderr" ] && { echo "standard error of the last print:"; sed 's/^/  /' "$work/stderr"; }
exit 0
