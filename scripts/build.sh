#!/usr/bin/env bash
# Configures and builds into build/ (the demo in build/bin, its data in build/data). Release, as
# the test suite and CI build it, so running and testing share one build instead of rebuilding it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build
