// The capture hub: one device-call hook and one frame observer feed the frame counter, the
// recording and the frame tracer. Its state is never destroyed, so the calls that end a capture
// work from an atexit handler or a static destructor alike.
#include "platform/capture/capture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/capture/capture_testing.h"
#include "platform/capture/frame_counter.h"
#include "platform/capture/frame_tracer.h"
#include "platform/capture/record_progress.h"
#include "platform/capture/record_session.h"
#include "platform/clock/clock.h"
#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/frame_observer.h"
#include "platform/sound/midas.h"
#include "platform/sound/sound.h"

namespace platform::capture {
namespace {

constexpr const char* kNothingRecorded =
    "nothing was recorded: the run ended before its first frame";

class Hub final : public d3d::DeviceCallObserver {
 public:
  // Taken by every hook; never held across exit.
  std::recursive_mutex mutex;
  FrameCounter counter;
  std::unique_ptr<RecordSession> recording;
  std::unique_ptr<RecordProgress> progress;
  double startAtSeconds = 0.0;
  std::string recordPath;
  std::unique_ptr<FrameTracer> tracer;
  std::atomic<bool> traceFailed{false};  // the trace could not be written
  std::once_flag hooked;

  void OnDeviceCreated(IDirect3DDevice3* device) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->SetDevice(device);
  }
  void OnBeginScene() override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnBeginScene(counter);
    counter.OnBeginScene();
  }
  void OnEndScene() override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnEndScene(counter);
  }
  void OnSetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnSetRenderState(counter, state, value);
  }
  void OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnSetTextureStageState(counter, stage, state, value);
  }
  void OnSetTexture(DWORD stage, IDirect3DTexture2* texture) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnSetTexture(counter, stage, texture);
  }
  void OnClear(const D3DRECT* rects, DWORD rectCount, DWORD flags, D3DCOLOR color,
               D3DVALUE z) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnClear(counter, rects, rectCount, flags, color, z);
  }
  void OnDrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                       DWORD vertexCount) override {
    std::lock_guard lock(mutex);
    if (tracer)
      tracer->OnDraw(counter, type, vertexFormat, vertices, vertexCount, nullptr, 0, false);
  }
  void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                              DWORD vertexCount, const WORD* indices, DWORD indexCount) override {
    std::lock_guard lock(mutex);
    if (tracer) {
      tracer->OnDraw(counter, type, vertexFormat, vertices, vertexCount, indices, indexCount, true);
    }
  }
  void OnBlt(IDirectDrawSurface4* dest, const RECT& destRect, IDirectDrawSurface4* source,
             const RECT& srcRect) override {
    std::lock_guard lock(mutex);
    if (tracer) tracer->OnBlt(counter, dest, destRect, source, srcRect);
  }

  void OnFrameShown(const display::Frame& frame) {
    std::string recordError, traceError;
    // Asked before our lock is taken: the sound library's lock comes first (see Hook).
    const double songSeconds =
        progress && progress->OnTerminal() ? sound::PlayingSongSeconds() : 0.0;
    {
      std::lock_guard lock(mutex);
      const std::optional<uint64_t> number = counter.OnPresent();
      if (tracer) traceError = tracer->OnPresent(frame, number, counter);
      if (recording) {
        const uint64_t before = recording->FramesWritten();
        recordError = recording->OnFrame(frame, number, clock::NowMsExact());
        if (progress && recording->FramesWritten() != before) {
          progress->OnFrameWritten(recording->FramesWritten(), songSeconds - startAtSeconds);
        }
      }
    }
    if (!traceError.empty()) {
      std::fprintf(stderr, "zorvak: --trace-frame: %s\n", traceError.c_str());
      traceFailed = true;  // the run goes on; it ends with exit code 1
    }
    if (!recordError.empty()) FailRecording(recordError);
  }

  void OnSamples(const int16_t* samples, size_t frames) {
    std::string error;
    {
      std::lock_guard lock(mutex);
      if (recording) error = recording->OnSamples(samples, frames);
    }
    if (!error.empty()) FailRecording(error);
  }

  // Installs the hooks once. Called without `mutex` held: the sound library's lock is taken here
  // and is held when the sink runs, so ours always comes second. The sound library's and the d3d
  // layer's own state is made before the exit handler is registered, so it outlives the handler.
  void Hook() {
    std::call_once(hooked, [this] {
      d3d::SetDeviceCallObserver(this);
      d3d::AddFrameObserver([this](const display::Frame& frame) { OnFrameShown(frame); });
      sound::SetSampleSink(
          [this](const int16_t* samples, size_t frames) { OnSamples(samples, frames); });
      std::atexit(FinishAtExit);
    });
  }

  // The recording cannot go on: finish what can be finished, say why and end the process. Not
  // exit(): this runs inside a present, and the program's static destructors must not run
  // beneath it.
  [[noreturn]] void FailRecording(const std::string& error) {
    StopRecording();
    std::fprintf(stderr, "zorvak: recording to %s failed: %s\n", recordPath.c_str(), error.c_str());
    std::fflush(nullptr);
    _exit(1);
  }

  static void FinishAtExit();
};

Hub& TheHub() {
  static Hub* hub = new Hub;  // never destroyed: see above
  return *hub;
}

void Hub::FinishAtExit() {
  Hub& hub = TheHub();
  bool traceMissing = false;
  {
    std::lock_guard lock(hub.mutex);
    if (hub.tracer && !hub.tracer->Done() && !hub.traceFailed) {
      std::fprintf(
          stderr, "zorvak: --trace-frame %llu: the run ended after %llu frames; no trace written\n",
          static_cast<unsigned long long>(hub.tracer->Frame()),
          static_cast<unsigned long long>(hub.counter.NextFrame()));
      traceMissing = true;
    }
    traceMissing = traceMissing || hub.traceFailed;
  }
  std::string error = StopRecording();
  if (!error.empty()) {
    std::fprintf(stderr, "zorvak: recording to %s failed: %s\n", hub.recordPath.c_str(),
                 error.c_str());
  }
  // The run already failed for a reason of its own (a fatal error's code stays); a run that ends
  // well with nothing recorded is refused in main.
  if (error == kNothingRecorded) error.clear();
  // A trace that was asked for and not written is a failed run, whatever the demo returned.
  if (!error.empty() || traceMissing) {
    std::fflush(nullptr);
    _exit(1);
  }
}

// A name with another file's extension (take.avi, take.webm) would otherwise become a folder of
// PNGs by that name. A trailing slash or an existing folder says "folder" whatever the name.
std::string RefusedRecordPath(const std::string& path) {
  if (IsVideoPath(path) || path.empty() || path.back() == '/') return {};
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return {};
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return {};
  return "cannot record to " + path + ": " + extension +
         " is not a format the recorder writes; give a .mp4 or .mkv file for a video, or a "
         "folder (a name without an extension, or ending in /) for PNG frames and a WAV";
}

int MixRate() {
  const int output = sound::OutputRate();
  if (output > 0) return output;
  return static_cast<int>(MIDASgetOption(MIDAS_OPTION_MIXRATE));
}

}  // namespace

std::string StartRecording(const Options& options) {
  if (options.recordPath.empty()) return {};
  // A file size limit then fails the write (EFBIG) instead of killing the process unreported;
  // ffmpeg inherits this.
  std::signal(SIGXFSZ, SIG_IGN);
  Hub& hub = TheHub();
  hub.Hook();
  std::lock_guard lock(hub.mutex);
  if (hub.recording) return "a recording is already running";
  std::string error;
  if (const std::string refusal = RefusedRecordPath(options.recordPath); !refusal.empty()) {
    return refusal;
  }
  std::unique_ptr<RecordSink> sink = IsVideoPath(options.recordPath)
                                         ? OpenVideoSink(options.recordPath, options.fps, error)
                                         : OpenFolderSink(options.recordPath, error);
  if (!sink) return error;
  hub.recordPath = options.recordPath;
  hub.recording =
      std::make_unique<RecordSession>(std::move(sink), options.startAt * 1000.0, MixRate);
  double totalSeconds = options.seconds;
  if (!options.ranges.empty()) {
    std::vector<std::pair<double, double>> rangesMs;
    totalSeconds = 0.0;
    for (const auto& [start, end] : options.ranges) {
      rangesMs.emplace_back(start * 1000, end * 1000);
      totalSeconds += std::max(0.0, end - start);
    }
    hub.recording->KeepOnly(std::move(rangesMs));
  }
  hub.startAtSeconds = options.startAt;
  hub.progress = std::make_unique<RecordProgress>(options.fps, totalSeconds, isatty(2) != 0);
  return {};
}

std::string StopRecording() {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  if (!hub.recording) return {};
  std::string error = hub.recording->Finish();
  if (error.empty() && hub.recording->FramesWritten() == 0) {
    error = kNothingRecorded;
  } else if (error.empty() && hub.progress) {
    const int rate = MixRate();
    hub.progress->Finish(hub.recording->FramesWritten(),
                         rate > 0 ? static_cast<double>(hub.recording->SamplesWritten()) / rate : 0,
                         hub.recordPath);
  }
  hub.progress.reset();
  hub.recording.reset();
  return error;
}

std::string StartFrameTrace(const Options& options) {
  if (options.traceFrame < 0) return {};
  if (options.traceFile.empty()) return "--trace-frame needs a file to write the trace to";
  Hub& hub = TheHub();
  hub.Hook();
  std::lock_guard lock(hub.mutex);
  hub.tracer =
      std::make_unique<FrameTracer>(static_cast<uint64_t>(options.traceFrame), options.traceFile);
  return {};
}

void SetTracedDevice(IDirect3DDevice3* device) {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  if (hub.tracer) hub.tracer->SetDevice(device);
}

void ResetCapture() {
  StopRecording();
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  hub.tracer.reset();
  hub.traceFailed = false;
  hub.counter = FrameCounter{};
  hub.recordPath.clear();
}

}  // namespace platform::capture
