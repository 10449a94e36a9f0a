#!/usr/bin/env bash
# As a new user would: ./run.sh with a score installs what is missing, builds the program in the
# repository's build folder and opens the main window with that score. Runs under a private Xvfb
# with a private home, XDG folders and temporary folder, and ends the program afterwards.
# It builds the whole program, so it runs only when KANTOREL_RUN_SCRIPT_TEST=1 (else skipped, 77).
set -euo pipefail
ROOT="$1"
FIXTURE="$2"
if [ "${KANTOREL_RUN_SCRIPT_TEST:-0}" != 1 ]; then
  echo "skipped: set KANTOREL_RUN_SCRIPT_TEST=1 to build and start the program through ./run.sh"
  exit 77
fi
WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config" "$WORK/tmp"
chmod 700 "$WORK/runtime"
cp "$FIXTURE" "$WORK/fixture.qsn"

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ XVFB_PID <&3
read -r NUMBER <&3
DISPLAY=":$NUMBER"

# The compiler cache stays the caller's: with the private home ccache would start an empty cache
# there and compile the whole program again each time.
if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
  CCACHE_DIR="$(ccache -k cache_dir 2>/dev/null || true)"
  if [ -n "$CCACHE_DIR" ]; then export CCACHE_DIR; else unset CCACHE_DIR; fi
fi

env -u KANTOREL_CONFIG_DIR -u KANTOREL_DISPLAY DISPLAY="$DISPLAY" HOME="$WORK/home" \
  XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK/tmp" \
  "$ROOT/run.sh" "$WORK/fixture.qsn" >"$WORK/run.log" 2>&1 &
APP_PID=$!

# The build may take a while; the window is found once the program runs.
for _ in $(seq 1 3600); do
  if DISPLAY="$DISPLAY" xdotool search --onlyvisible --name "^Kantorel Player - fixture.qsn$" >/dev/null 2>&1; then
    echo "found the main window with the score"
    exit 0
  fi
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "run.sh ended without showing the window:"; tail -20 "$WORK/run.log"; exit 1
  fi
  sleep 1
done
echo "no window within the time"; tail -20 "$WORK/run.log"; exit 1
