#!/usr/bin/env bash
# One command for a new machine: installs what is missing, builds, and runs the whole test suite,
# then the tests where threads meet (the real-time run, the event queue, cross-thread messages,
# the audio thread, the rasterizer's workers, the video pipes' writers) again in a
# ThreadSanitizer build of their own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
# The suite runs on a Release build (-O3, warnings still errors), the build users make.
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" --timeout 900

threaded=(realtime_test sequencing_test win32_test sound_unit_tests raster_test capture_device_test
          timer_test)
# The suites (or single tests) run again under ThreadSanitizer. Each must still be found under its
# name: a renamed one would otherwise drop out of this stage without a word.
suites=(RealTimeRun EventQueueTest EventScriptTest CommandsTest RandomTable MessageQueueTest
        Drivers/RealTimeSound VirtualPlayback ModulePlayer SoundLibrary ThreadedDrawing ParallelFor
        VideoSink CaptureOnDevice.AVideoRecordingHoldsAPictureAndASoundStream ClockTest)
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
