#!/usr/bin/env bash
# fuzz.sh <libFuzzer build dir>: runs every <name>_libfuzzer binary of the build for
# KANTOREL_FUZZ_SECONDS (default 20) over a fresh copy of its seed corpus (in <build>/fuzz-run/<name>;
# fuzz/corpus is never written), as many targets at a time as there are cores. Fails when a target
# finds anything, printing the reproducer's path and the end of the target's output.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
SECONDS_PER_TARGET="${KANTOREL_FUZZ_SECONDS:-20}"
JOBS="${KANTOREL_JOBS:-$(nproc)}"
RUN="$BUILD/fuzz-run"
rm -rf "$RUN"
mkdir -p "$RUN"

run_target() {
  local bin="$1" seconds="$2" root="$3" run="$4"
  local name
  name="$(basename "$bin" _libfuzzer)"
  local work="$run/$name"
  mkdir -p "$work/corpus"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    cp -R "$root/fuzz/corpus/$name/." "$work/corpus/"
  fi
  local rc=0
  "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/rc"
  local cov execs
  cov="$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 || true)"
  execs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/log" | grep -o '[0-9]*$' || true)"
  echo "$name: ${cov:-cov: ?}, ${execs:-?} runs$([ "$rc" -ne 0 ] && echo ", FAILED ($rc)")"
}
export -f run_target

shopt -s nullglob
bins=("$BUILD"/fuzz/*_libfuzzer)
if [ ${#bins[@]} -eq 0 ]; then
  echo "fuzz.sh: no *_libfuzzer binaries in $BUILD/fuzz" >&2
  exit 1
fi
printf '%s\n' "${bins[@]}" |
  xargs -P "$JOBS" -I{} bash -c 'run_target "$@"' _ {} "$SECONDS_PER_TARGET" "$ROOT" "$RUN"

failed=0
for bin in "${bins[@]}"; do
  name="$(basename "$bin" _libfuzzer)"
  work="$RUN/$name"
  if [ "$(cat "$work/rc" 2>/dev/null || echo 1)" -ne 0 ]; then
    failed=1
    echo "----- $name found a fault; output end ($work/log):"
    tail -n 60 "$work/log"
    for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
      echo "reproducer: $artifact"
      echo "  replay: $bin $artifact"
    done
  fi
done
exit $failed
