#!/usr/bin/env bash
# Installs what is missing, then runs the test steps:
#  1. build-test: everything with AddressSanitizer and UndefinedBehaviorSanitizer, every test
#     (unit tests, fuzz corpora, build checks) with ctest; built by clang where it is present, with
#     the libFuzzer binaries from the same objects (else by g++, without them);
#  2. build-tsan: the threaded tests (ctest label "threaded") with ThreadSanitizer;
#  3. (where clang is present) the libFuzzer binaries of build-test, each run for a short time;
#  4. ./run.sh as a new user runs it: builds the program and opens a score in a window (under Xvfb).
# Warnings are errors (KANTOREL_WERROR=OFF in the environment turns that off). Arguments are passed
# to the first step's ctest. KANTOREL_FUZZ_SECONDS sets the time per fuzz target (default 20).
source "$(dirname "$0")/scripts/common.sh"
install_packages
WERROR="-DKANTOREL_WERROR=${KANTOREL_WERROR:-ON}"
BUILD="${KANTOREL_TEST_BUILD:-$ROOT/build-test}"
TSAN_BUILD="$ROOT/build-tsan"
# clang compiles the sanitizer build in about half of g++'s time, and its objects serve the fuzzing
# step too. A build folder configured for another compiler starts afresh.
SANITIZE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DKANTOREL_SANITIZE=ON -DKANTOREL_BENCH=OFF "$WERROR")
FUZZ=OFF
if command -v clang++ >/dev/null; then
  FUZZ=ON
  SANITIZE_ARGS+=(-DKANTOREL_LIBFUZZER=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$BUILD/CMakeCache.txt"; then
    rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
  fi
else
  SANITIZE_ARGS+=(-DKANTOREL_LIBFUZZER=OFF)
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:${LSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
total_start=$SECONDS

sanitizer_tests() {
  configure_and_build "$BUILD" "${SANITIZE_ARGS[@]}"
  rm -f "$BUILD/Testing/Temporary/LastTestsFailed.log"
  # Twice as many tests as cores at a time: the tests of the whole program spend much of their time
  # waiting for their X server and timers, and their cores would stand idle.
  (cd "$BUILD" && ctest --output-on-failure -j "$((JOBS * 2))" "$@") && return 0
  # The tests that drive the whole program on a private X server (fixtures App...X11) wait on a
  # real server's timing, which a loaded machine can stretch past their limits. When only such
  # tests failed, they run once more, one at a time; any other failure stands.
  local failed="$BUILD/Testing/Temporary/LastTestsFailed.log"
  [ -s "$failed" ] || return 1
  if grep -qvE '^[0-9]+:App[A-Za-z]*X11\.' "$failed"; then
    return 1
  fi
  echo "=== running the failed program tests once more, alone: $(cut -d: -f2 "$failed" | tr '\n' ' ')"
  (cd "$BUILD" && ctest --output-on-failure --rerun-failed -j 1)
}

thread_tests() {
  configure_and_build "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DKANTOREL_TSAN=ON "$WERROR"
  (cd "$TSAN_BUILD" && ctest --output-on-failure -j "$JOBS" -L threaded)
}

fuzzing() {
  "$ROOT/scripts/fuzz.sh" "$BUILD"
}

step "ASan/UBSan build and tests" sanitizer_tests "$@"
step "TSan build and threaded tests" thread_tests
if [ "$FUZZ" = ON ]; then
  step "libFuzzer runs" fuzzing
else
  echo "=== clang++ not found: no fuzzing"
fi
run_script() {
  KANTOREL_RUN_SCRIPT_TEST=1 bash "$ROOT/tests/cmake/RunScriptTest.sh" "$ROOT" "$ROOT/tests/data/app/empty.qsn"
}
step "run.sh opens a score in a window" run_script
echo "=== test.sh: $((SECONDS - total_start)) s (CPU $(cpu_seconds) s)"
