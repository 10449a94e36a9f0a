# Shared by run.sh and test.sh: installs missing Debian packages, then configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# ccache keys on paths relative to the repository root, so clean clones in other folders share it.
# Without hashing the build folder, debug builds of a clone hit the entries of another clone too.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
JOBS="${KANTOREL_JOBS:-$(nproc)}"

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
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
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

# step <name> <command...>: runs a step and prints its duration; a failing step ends the script.
STEP_NAME=""
STEP_START=0
step() {
  STEP_NAME="$1"; shift
  STEP_START=$SECONDS
  echo "=== $STEP_NAME"
  "$@"
  echo "=== $STEP_NAME: $((SECONDS - STEP_START)) s"
  STEP_NAME=""
}
report_failed_step() {
  local rc=$?
  if [ $rc -ne 0 ] && [ -n "$STEP_NAME" ]; then
    echo "=== $STEP_NAME: FAILED after $((SECONDS - STEP_START)) s"
  fi
}
trap report_failed_step EXIT
