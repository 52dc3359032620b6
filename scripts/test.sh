#!/usr/bin/env bash
# One command for a new machine: installs what is missing, builds, and runs the whole test suite,
# then the browser build's tests in a real browser,
# then the tests where threads meet (the real-time run, the event queue, cross-thread messages,
# the audio thread, the rasterizer's workers and the effects' loops on them, frames drawn on while
# the next is queued, the window's present thread, the video pipes' writers) again in a
# ThreadSanitizer build of their own, then the suites (all but the longest end-to-end runs) and
# every effect alone in an address and undefined-behaviour build, and last each fuzz target for a
# short while (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
# The suite runs on a Release build (-O3, warnings still errors), the build users make.
# Tests and benchmarks on, also in a tree that scripts/run.sh made without them.
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DZORVAK_TESTS=ON -DZORVAK_BENCHMARKS=ON
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" --timeout 900

# The browser build (scripts/web.sh installs emscripten, Chromium and the npm packages it lacks)
# and its tests in headless Chromium, compared with the native build above.
"$root/scripts/web.sh"
(cd "$root/web" && node --test --test-concurrency=1 tests/)

threaded=(realtime_test sequencing_test win32_test sound_unit_tests sound_realtime_test raster_test
          capture_device_test clock_test raytrace_test blobs_test d3d_test)
# The suites (or single tests) run again under ThreadSanitizer. Each must still be found under its
# name: a renamed one would otherwise drop out of this stage without a word.
suites=(RealTimeRun EventQueueTest EventScriptTest CommandsTest RandomTable MessageQueueTest
        Drivers/RealTimeSound VirtualPlayback ModulePlayer SoundLibrary ThreadedDrawing ParallelFor
        VideoSink CaptureOnDevice.AVideoRecordingHoldsAPictureAndASoundStream ClockTest
        TracerTest.AnyThreadCountTracesTheSameFrame
        FieldGrid.AnyThreadCountGivesTheSameNodesAndTriangles
        BlobMesh.AnyThreadCountProjectsTheSameVertices SurfacePresenter
        Device.UnwatchedFlipsDrawOnWhileTheNextFrameIsQueuedAndEndAsOneThreadDraws)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAK_SANITIZE=thread \
      -DZORVAK_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --target zorvak content "${threaded[@]}"
for suite in "${suites[@]}"; do
  listed="$(ctest --test-dir build-tsan -N -R "^${suite}(\\.|$)")"
  if ! grep -q "^Total Tests: [1-9]" <<<"$listed"; then
    echo "test.sh: no test named ${suite} in the ThreadSanitizer build" >&2
    exit 1
  fi
done
ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" --timeout 900 \
      -R "^($(IFS='|'; echo "${suites[*]}"))(\\.|$)"

# Address and undefined-behaviour sanitizers, float-to-int overflow included, at -O1 and without
# the benchmarks. Clang builds it, so that the same build holds the fuzz targets run last. A
# sanitizer's finding ends a process with its own exit code, so that a test expecting the demo to
# fail with 1 does not take a report for the failure it wanted. Leaks are looked for in the demo,
# not in the system's libraries.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DZORVAK_SANITIZE=address,undefined,float-cast-overflow -DZORVAK_FUZZ=ON \
      -DZORVAK_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
export ASAN_OPTIONS="exitcode=86:detect_leaks=1"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
# Every suite but the end-to-end ones. Of those, the runs given bad input or faults go in by
# name; the others record or compare seconds of the demo's pictures, run ten times slower here,
# and are left to the Release run above: the code they draw with runs below, each effect alone.
# Two more are left to the Release run: the real-time seek test presses its keys at moments of
# real time, which a build this slow reaches at other points of the song (it also runs under
# ThreadSanitizer), and the scene built again on another number of threads only compares the
# two files (the scene builder already ran in this build, making the data).
left=(RealTimeRun.SeekingWithTheKeysEndsCleanly
      GeneratedScene.ABuildOnAnotherNumberOfThreadsGivesTheSameFileAndLightmap)
e2e=(BadInput StartUp RecordingFaults DataFolder Inspector ReplayTool DecodeCommandTest)
for suite in "${e2e[@]}"; do
  listed="$(ctest --test-dir build-asan -N -L '^e2e$' -R "^${suite}\\.")"
  if ! grep -q "^Total Tests: [1-9]" <<<"$listed"; then
    echo "test.sh: no end-to-end test named ${suite} in the sanitizer build" >&2
    exit 1
  fi
done
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" --timeout 900 \
      -LE '^e2e$' -E "^($(IFS='|'; echo "${left[*]}"))\$"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" --timeout 900 \
      -L '^e2e$' -R "^($(IFS='|'; echo "${e2e[*]}"))\\."
# Every effect alone, headless, for a few seconds of its own.
for effect in 0 1 2 3 4 5 6 7 8 9; do
  if ! build-asan/bin/zorvak --data build-asan/data --headless --effect "$effect" --seconds 3 \
       >/dev/null; then
    echo "test.sh: effect $effect failed in the address and undefined-behaviour build" >&2
    exit 1
  fi
done
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

# Each fuzz target for 20 seconds, one per core, from the build above.
FUZZ_BUILD="$root/build-asan" FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" "$root/scripts/fuzz.sh" 20
