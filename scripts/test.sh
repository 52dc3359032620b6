#!/usr/bin/env bash
# One command for a new machine: installs what is missing, builds, and runs the whole test suite,
# then the real-time run under ThreadSanitizer in a build of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAK_SANITIZE=thread \
      -DZORVAK_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -L threads
