#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the given arguments.
source "$(dirname "$0")/scripts/common.sh"
install_packages
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DKANTOREL_TESTS=OFF >&2
exec "$ROOT/build/kantorel4" "$@"
