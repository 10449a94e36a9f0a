#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test (unit tests and the fuzz corpora) with ctest.
source "$(dirname "$0")/scripts/common.sh"
install_packages
BUILD="${KANTOREL_TEST_BUILD:-$ROOT/build-test}"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKANTOREL_SANITIZE=ON -DKANTOREL_BENCH=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
