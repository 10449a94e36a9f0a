# Shared by run.sh and test.sh: installs missing Debian packages, then configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# ccache keys on paths relative to the repository root, so clean clones in other folders share it.
# Without hashing the build folder, debug builds of a clone hit the entries of another clone too.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
JOBS="${KANTOREL_JOBS:-$(nproc)}"
# Unchanged headers hit even when a fresh clone gives them new times.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime}"
# All of test.sh's builds (sanitizer, thread, fuzz and program objects) fit in the cache, so a run in
# another folder hits every object; a larger configured size is kept.
KANTOREL_CCACHE_SIZE="${KANTOREL_CCACHE_SIZE:-12G}"
if command -v ccache >/dev/null; then
  ccache_size="$(ccache -k max_size 2>/dev/null || echo 0)"
  ccache_size="$(numfmt --from=iec "$ccache_size" 2>/dev/null || echo 0)"
  if [ "$ccache_size" -ne 0 ] && [ "$ccache_size" -lt "$(numfmt --from=iec "$KANTOREL_CCACHE_SIZE")" ]; then
    export CCACHE_MAXSIZE="$KANTOREL_CCACHE_SIZE"
  fi
  unset ccache_size
fi

# apt_update [sudo]: apt-get update, waiting up to 10 minutes for the package lists' lock while
# another apt run holds it (apt-get install waits for dpkg's lock by DPkg::Lock::Timeout; update
# gives up at once on the lists' lock).
apt_update() {
  local deadline=$((SECONDS + 600)) out
  while true; do
    if out="$("$@" apt-get -o DPkg::Lock::Timeout=600 update -qq 2>&1)"; then
      [ -z "$out" ] || echo "$out"
      return 0
    fi
    if [ $SECONDS -lt $deadline ] && grep -qE "Could not get lock|Unable to lock" <<<"$out"; then
      echo "apt-get update: waiting for the package lists' lock"
      sleep 5
      continue
    fi
    echo "$out" >&2
    return 1
  done
}

install_packages() {
  local missing=()
  while read -r pkg; do
    pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | xargs)"
    [ -z "$pkg" ] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$ROOT/scripts/apt-packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    apt_update $sudo
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# configure_and_build <build dir> <cmake args...>
# Configures (again, so changed options apply) and builds the default target of the build dir.
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# cpu_seconds: CPU time (user + system, whole seconds) of the script's finished child processes and
# all their descendants, from the kernel's account of this shell (/proc/<pid>/stat fields 16 and 17).
cpu_seconds() {
  local fields
  read -ra fields </proc/$$/stat 2>/dev/null || { echo 0; return; }
  echo $(((fields[15] + fields[16]) / $(getconf CLK_TCK)))
}

# step <name> <command...>: runs a step and prints its duration and the CPU time it took (on a
# loaded or larger machine the CPU time divided by the cores predicts the duration better); a
# failing step ends the script.
STEP_NAME=""
STEP_START=0
STEP_CPU=0
step() {
  STEP_NAME="$1"; shift
  STEP_START=$SECONDS
  STEP_CPU=$(cpu_seconds)
  echo "=== $STEP_NAME"
  "$@"
  echo "=== $STEP_NAME: $((SECONDS - STEP_START)) s (CPU $(($(cpu_seconds) - STEP_CPU)) s)"
  STEP_NAME=""
}
report_failed_step() {
  local rc=$?
  if [ $rc -ne 0 ] && [ -n "$STEP_NAME" ]; then
    echo "=== $STEP_NAME: FAILED after $((SECONDS - STEP_START)) s"
  fi
}
trap report_failed_step EXIT
