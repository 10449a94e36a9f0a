#!/bin/sh
# The engine's send lateness on the real clock: 30 s of sixteenths on 16 channels through
# kr5Timer.so into a test output, each message's actual send time against its scheduled one (the
# MIDI capture's two times), first on the machine as it is, then with every core busy
# (stress-ng --cpu 0). Beside each, a bare real-time clock thread of the platform waking at the same
# times: the floor the machine's scheduler sets. Goal: the engine's p99 <= 1000 us.
#
#   bench/send_lateness.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release).
# Installs stress-ng with apt when it is missing. The clock thread runs under SCHED_FIFO where the
# process may (root or CAP_SYS_NICE), else with 1 us timer slack; the table says which.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
seconds=${2:-30}
install() {
    if [ "$(id -u)" = 0 ]; then apt-get install -y "$@" >/dev/null 2>&1; else sudo apt-get install -y "$@" >/dev/null 2>&1; fi
}
command -v stress-ng >/dev/null 2>&1 || install stress-ng
cmake --build "$build" --target bench_send_lateness >/dev/null
bin="$build/bench/bench_send_lateness"

load() { cut -d' ' -f1 /proc/loadavg; }
row() {
    printf '%-36s load %-6s %s\n' "$1" "$(load)" "$("$bin" $2 "$seconds" | sed 's/=/ /g' | awk '{ printf "%s %s/%s  p50 %6s us  p99 %6s us  max %6s us  %s", $1, $2, $4, $6, $8, $10, $12 }')"
}

echo "send lateness, ${seconds} s of sixteenths on 16 channels, $(nproc) cores"
row "engine, machine as it is" ""
row "bare clock thread, machine as it is" "--bare"
stress-ng --cpu 0 --quiet >/dev/null 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null || true' EXIT INT TERM
sleep 3
row "engine, every core busy" ""
row "bare clock thread, every core busy" "--bare"
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
