#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) into build-fuzz/
# and runs each for SECONDS (default 60), FUZZ_JOBS at a time (default: half the cores). Every
# target starts from the seeds made from the content and keeps what it finds in
# build-fuzz/fuzz-corpus/<target>; a crash leaves its input in build-fuzz/fuzz-crashes/<target>/
# and makes this script fail. Without clang the targets are skipped with a note. FUZZ_BUILD names
# a build folder already configured with ZORVAK_FUZZ (scripts/test.sh passes its sanitizer build)
# in place of build-fuzz/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
cores="$(nproc 2>/dev/null || echo 2)"
jobs="${FUZZ_JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}"

if ! command -v clang++ >/dev/null 2>&1 ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: clang++ or its libFuzzer runtime is missing (Debian: clang, libclang-rt-dev);" \
       "the fuzz targets are skipped" >&2
  exit 0
fi

build="${FUZZ_BUILD:-$root/build-fuzz}"
if [ -z "${FUZZ_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DZORVAK_FUZZ=ON -DZORVAK_SANITIZE=address,undefined \
        -DZORVAK_TESTS=OFF -DZORVAK_BENCHMARKS=OFF >/dev/null
elif [ ! -f "$build/fuzz/targets.txt" ]; then
  echo "fuzz: $build is not a build configured with -DZORVAK_FUZZ=ON" >&2
  exit 1
fi
mapfile -t entries < <(grep -v '^$' "$build/fuzz/targets.txt")
targets=()
for entry in "${entries[@]}"; do targets+=("${entry%%:*}"); done
cmake --build "$build" --target fuzz_seeds "${targets[@]}"

mkdir -p "$build/fuzz-logs"
rm -f "$build/fuzz-logs/"*.sanitizer.*
run_one() {
  local target="${1%%:*}" seeds="${1##*:}"
  local corpus="$build/fuzz-corpus/$target" crashes="$build/fuzz-crashes/$target"
  mkdir -p "$corpus" "$crashes"
  # One input may take a while in the drawing targets, never ten seconds. The targets keep
  # standard error quiet while a reader reports, so the sanitizers write to files of their own.
  if ASAN_OPTIONS="log_path=$build/fuzz-logs/$target.sanitizer" \
     UBSAN_OPTIONS="log_path=$build/fuzz-logs/$target.sanitizer:print_stacktrace=1" \
     "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" "$build/fuzz-seeds/$seeds" \
       >"$build/fuzz-logs/$target.log" 2>&1; then
    echo "$target: $(grep -m1 'stat::number_of_executed_units' "$build/fuzz-logs/$target.log" |
                     awk '{print $2}') inputs in ${seconds} s, no crash"
  else
    echo "$target: FAILED (see $build/fuzz-logs/$target.log; input in $crashes/)"
    cat "$build/fuzz-logs/$target.sanitizer".* 2>/dev/null | head -n 40
    tail -n 20 "$build/fuzz-logs/$target.log"
    return 1
  fi
}
export -f run_one
export build seconds
printf '%s\n' "${entries[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
