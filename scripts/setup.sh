#!/usr/bin/env bash
# Installs the Debian packages that are missing, if any: `setup.sh run` those that building and
# running the demo need, `setup.sh` (or `setup.sh test`) those and what the tests, benchmarks,
# sanitizer builds and fuzzing need as well, `setup.sh --web` those and what the browser build and
# its tests need (scripts/web.sh). As root it runs apt-get itself; otherwise it prints the exact
# command to run and stops.
set -euo pipefail

# Building the demo, its data and its inspector, and watching it.
run_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libopenmpt-dev libpng-dev
              libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri)
# The test suite and the measures.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
               ffmpeg      # recordings to video, and the tests that make them
               libxmp-dev  # a second module player that checks the song
               time        # GNU time, for the peak memory of a run (scripts/bench_run.sh)
               xvfb        # an X server of its own for the full-screen test
               openbox     # a window manager for the full-screen cases that want one
               clang libclang-rt-14-dev)  # the libFuzzer targets and their runtime

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test | --web) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [run|test|--web]" >&2; exit 2 ;;
esac

if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten chromium chromium-driver)
  # Any node of 18 or later serves; Debian's only where none is installed.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
