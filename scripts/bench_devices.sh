#!/usr/bin/env bash
# Times the software device against the hardware (OpenGL) device on the same frames: a busy frame
# of every effect is traced from a headless run, then replayed through each device at 640 x 480 and
# 1920 x 1080, each with the same number of threads (ours through --threads, Mesa's llvmpipe
# through LP_NUM_THREADS). Prints a Markdown table of median milliseconds per frame and the
# hardware device's figures per frame (draw calls, state changes, bytes uploaded and read back).
#
#   scripts/bench_devices.sh [--threads N] [--repeat N] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
threads=4
repeat=20
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--threads N] [--repeat N] [--build DIR]" >&2; exit 2 ;;
  esac
done
demo="$build/bin/zorvak"
inspect="$build/bin/zorvak-inspect"
[ -x "$demo" ] && [ -x "$inspect" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/* "$work"/

# Frame 150: two and a half seconds into each effect.
for effect in 1 2 3 4 5 6 7 8 9; do
  (cd "$work" && "$OLDPWD/$demo" --headless --effect "$effect" --seconds 2.6 \
     --trace-frame 150 "effect$effect.trace" >/dev/null)
done

median() { sed -n 's/^\([0-9.]*\) ms median.*/\1/p'; }
echo "| effect | size | software ms | hardware ms | draw calls | state changes | bytes uploaded | of which target pixels | bytes read |"
echo "|---|---|---|---|---|---|---|---|---|"
for effect in 1 2 3 4 5 6 7 8 9; do
  for size in 640x480 1920x1080; do
    trace="$work/effect$effect.trace"
    software=$("$inspect" replay "$trace" "$work/out.png" --size "$size" --device software \
                 --repeat "$repeat" --threads "$threads" | median)
    out=$("$inspect" replay "$trace" "$work/out.png" --size "$size" --device hardware \
            --repeat "$repeat" --threads "$threads" --figures)
    hardware=$(echo "$out" | median)
    figures=$(echo "$out" | sed -n 's/^draw calls \([0-9]*\), state changes \([0-9]*\), bytes uploaded \([0-9]*\) (target pixels \([0-9]*\)), bytes read \([0-9]*\)$/\1 | \2 | \3 | \4 | \5/p')
    echo "| $effect | $size | $software | $hardware | $figures |"
  done
done
echo
echo "Threads: $threads (LP_NUM_THREADS=$threads for llvmpipe); median of $repeat draws of each frame."
