#!/usr/bin/env bash
# Prints what a run of each effect alone draws, from the demo's own --stats: frames, mean frames a
# second, median and 99th percentile frame time, as a Markdown table. Headless runs go in virtual
# time (every frame drawn as fast as the machine goes, the clock moving a frame's step); shown runs
# (--shown, a display needed: xvfb-run) go in real time through the SDL display with the software
# device.
#
#   scripts/bench_runs.sh [--mode WxHxB] [--threads N] [--cores LIST] [--seconds S] [--shown]
#                         [--build DIR]
# --cores holds each run to those cores (taskset -c LIST); give as many as threads.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=1920x1080x32
threads=4
cores=""
seconds=5
shown=0
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --shown) shown=1; shift ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--mode WxHxB] [--threads N] [--cores LIST] [--seconds S] [--shown] [--build DIR]" >&2
       exit 2 ;;
  esac
done
bin="$build/bin/zorvak"
[ -x "$bin" ] || { echo "build first: no $bin" >&2; exit 1; }
pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
how=(--headless)
[ "$shown" = 1 ] && how=(--windowed --device software)

echo "$mode, $threads threads$([ -n "$cores" ] && echo ", cores $cores"), $seconds s a run," \
  "$([ "$shown" = 1 ] && echo shown || echo headless), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| effect | frames | mean fps | median ms | p99 ms |"
echo "|---|---:|---:|---:|---:|"
for effect in 1 2 3 4 5 6 7 8 9; do
  # --stats prints a header, then one row per effect: effect frames fps median p99 dropped.
  row=$(SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "${pin[@]}" "$bin" --data "$build/data" \
          "${how[@]}" --mode "$mode" --effect "$effect" --seconds "$seconds" \
          --threads "$threads" --stats 2>&1 | awk -v e="$effect" '$1 == e && NF >= 5' | head -1)
  [ -n "$row" ] || { echo "effect $effect: no statistics" >&2; exit 1; }
  echo "$row" | awk '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }'
done
