#!/usr/bin/env bash
# Measures a whole headless run of the demo on the software device: its peak resident memory and
# wall time, and the time from launch to the first frame. The latter is the wall time of a run of
# one frame, from exec to exit, so it is an upper bound (it includes shutdown).
#
#   scripts/bench_run.sh [--mode WxHxB] [--threads N] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=640x480x32
threads=
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--mode WxHxB] [--threads N] [--build DIR]" >&2; exit 2 ;;
  esac
done
demo="$PWD/$build/bin/zorvak"
data="$PWD/$build/data"
[ -x "$demo" ] && [ -f "$data/zorvak.dat" ] || { echo "build first: no $demo or $data" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time): scripts/setup.sh installs it" >&2; exit 1; }
args=(--headless --mode "$mode" --data "$data")
[ -n "$threads" ] && args+=(--threads "$threads")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# GNU time's "%M" is the peak resident set in KiB, "%e" the elapsed seconds.
/usr/bin/time -f "%M %e" -o "$work/whole" "$demo" "${args[@]}" >/dev/null
read -r peak elapsed <"$work/whole"

# One frame at 60 fps of virtual time; the median of five launches.
for i in 1 2 3 4 5; do
  /usr/bin/time -f "%e" -o "$work/first$i" "$demo" "${args[@]}" --seconds 0.0167 >/dev/null
done
first=$(cat "$work"/first* | sort -n | sed -n 3p)

echo "mode $mode, threads ${threads:-one per core} ($(nproc) cores)"
echo "whole run: $elapsed s, peak resident memory $((peak / 1024)) MiB ($peak KiB)"
echo "launch to first frame (one-frame run, exec to exit, median of 5): $first s"
