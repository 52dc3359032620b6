#!/usr/bin/env bash
# Prints the cost of a whole frame of every effect (Tick, Render, the fade overlay, Present) on the
# software device as a Markdown table: milliseconds per frame and frames per second at 640 x 480
# and 1920 x 1080 with 1, 2 and 4 threads, each the median of several runs of bench/frames.
#
#   scripts/bench_frames.sh [--repetitions N] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=3
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) repetitions="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--repetitions N] [--build DIR]" >&2; exit 2 ;;
  esac
done
case "$repetitions" in
  '' | *[!0-9]* | 0) echo "--repetitions takes a whole number from 1, not '$repetitions'" >&2; exit 2 ;;
esac
bench="$PWD/$build/bench/frames_bench"
data="$build/data"
[ -x "$bench" ] || { echo "build first: no $bench" >&2; exit 1; }
[ -f "$data/zorvak.dat" ] || { echo "build first: no $data/zorvak.dat" >&2; exit 1; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
# The device is set up once per process, so each size runs in a process of its own. The effects
# read their loose files (kk4.msh) from the working folder, as the demo does.
for size in 0 1; do
  (cd "$data" && "$bench" --benchmark_filter="BM_EffectFrame/effect:[0-9]+/size:$size/" \
     --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
     --benchmark_format=csv 2>/dev/null) >>"$results" ||
    { echo "frames_bench failed at size $size" >&2; exit 1; }
done

# Rows "BM_EffectFrame/effect:E/size:S/threads:T/.../real_time_median",iterations,real_time,...,
# error_occurred (field 9); a single run has no aggregates, only the row of the run itself.
awk -F, -v cores="$(nproc)" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v reps="$repetitions" '
  BEGIN {
    split("flag,sky,fountain,tunnel,objects,blob room,ray tracer,deformation,scene", names, ",")
  }
  $1 ~ /real_time(_median)?"$/ {
    split($1, parts, "/")
    sub("effect:", "", parts[2]); sub("size:", "", parts[3]); sub("threads:", "", parts[4])
    key = parts[2] "," parts[3] "," parts[4]
    ms[key] = $9 == "" ? $3 : ""
  }
  END {
    print "| effect | 640x480, 1 thread | 2 threads | 4 threads | 1920x1080, 1 thread | 2 threads | 4 threads |"
    print "|---|---|---|---|---|---|---|"
    for (e = 1; e <= 9; ++e) {
      line = "| " e " " names[e] " |"
      for (s = 0; s <= 1; ++s) {
        for (t = 1; t <= 4; t *= 2) {
          key = e "," s "," t
          if (ms[key] == "") {
            line = line " failed |"
          } else {
            line = line sprintf(" %.2f ms, %.0f fps |", ms[key], 1000 / ms[key])
          }
        }
      }
      print line
    }
    printf "\nMedian of %d runs per cell; %d cores, load average %s when the table was printed.\n",
           reps, cores, load
  }' "$results"
