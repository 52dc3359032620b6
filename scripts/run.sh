#!/usr/bin/env bash
# One command for a new machine: installs what building and running the demo need, builds the
# demo and its data (not the tests: scripts/test.sh does), and runs it on its data folder, from
# any folder. Options are passed on to the demo (see build/bin/zorvak --help). The build says
# nothing unless it fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" run
build="$root/build"
log="$build/run-build.log"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # A first build leaves the tests and benchmarks out; scripts/test.sh turns them on in the same
  # tree later, and what is built here is not built again.
  echo "zorvak: building the demo and its data (the first time takes a few minutes)..." >&2
  mkdir -p "$build"
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVAK_TESTS=OFF \
       -DZORVAK_BENCHMARKS=OFF >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
fi
if ! cmake --build "$build" --target zorvak content >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "zorvak: the build failed; the whole log is $log" >&2
  exit 1
fi
exec "$build/bin/zorvak" --data "$build/data" "$@"
