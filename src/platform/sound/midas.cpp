// The sound-library calls over libopenmpt and SDL2 audio.
//
// Real time: SDL's audio callback is the playback thread; it mixes the module and fires the sync
// callback there. Virtual time: no device; the clock's sound pump mixes ahead of the clock by the
// buffer length, as a real output buffer would, and hands the audible part to the sample sink.
#include "platform/sound/midas.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/module_file.h"
#include "platform/sound/module_player.h"
#include "platform/sound/output_device.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/stored_options.h"

namespace platform::sound {
namespace {

constexpr DWORD kDefaultMixRate = 44100;
constexpr DWORD kDefaultBufferMs = 60;
constexpr size_t kPumpChunkFrames = 1024;
// Sync commands kept for a callback not yet set: a song's first rows hold a handful.
constexpr size_t kMaxHeldSyncs = 64;

}  // namespace

struct SoundState {
  // Taken by every call and by the mixer (SDL's thread or the clock's pump). Recursive, so a sync
  // callback may call back into the library (set the volume, say) from the mixing thread.
  std::recursive_mutex mutex;

  std::atomic<DWORD> mixRate{kDefaultMixRate};
  std::atomic<DWORD> outputMode{MIDAS_MODE_16BIT_STEREO};
  std::atomic<DWORD> bufferMs{kDefaultBufferMs};
  std::atomic<DWORD> filterMode{1};
  std::string deviceName;  // empty: the system's default output

  bool started = false;
  bool initialised = false;
  bool virtualMode = false;   // no output at all: the clock's pump does all the mixing
  bool outputWanted = false;  // a shown run: a device even while the clock is virtual
  bool backgroundPlay = false;
  SDL_AudioDeviceID device = 0;
  std::atomic<int> outputRate{0};
  // The real-time output once opened (a device, or the silent stand-in): the buffer it granted, and
  // the settings it was opened with, so that MIDASinit opens it afresh when they changed since.
  bool outputOpen = false;
  int outputFrames = 0;
  std::atomic<DWORD> grantedMs{0};
  DWORD openedRate = 0, openedBufferMs = 0;
  std::string openedDeviceName;
  // Without any audio output the music still runs, silently, on a thread of ours in real time, so
  // the picture keeps in step with it.
  std::thread silentOutput;
  std::atomic<bool> silentRunning{false};

  std::vector<std::unique_ptr<Module>> modules;
  std::unique_ptr<ModulePlayer> player;
  Module* playing = nullptr;
  MIDASmodulePlayHandle playHandle = 0;
  MIDASmodulePlayHandle nextPlayHandle = 1;
  MIDASsyncCallback syncCallback = nullptr;
  // Sync commands mixed after the module started and before its callback was set (the output's
  // thread may mix the first rows while the caller is still between the two calls): handed to
  // the callback first thing once it is set, so the song's first commands are never lost.
  struct HeldSync {
    uint32_t command, order, row;
  };
  std::vector<HeldSync> heldSyncs;
  bool callbackSet = false;
  std::atomic<int> volume{64};

  // Virtual time: frames mixed, and frames of them already audible (handed to the sink).
  uint64_t mixedFrames = 0;
  uint64_t audibleFrames = 0;
  std::vector<int16_t> pending;  // mixed, not yet audible
  std::vector<int16_t> scratch;
  SampleSink sink;
};

namespace {

SoundLibrary* installed = nullptr;

SoundState& State() {
  if (installed != nullptr) return installed->State();
  static SoundState own;
  return own;
}

}  // namespace

SoundLibrary::SoundLibrary() : state(std::make_unique<SoundState>()) {}

SoundLibrary::~SoundLibrary() {
  if (installed == this) installed = nullptr;
}

void InstallSoundLibrary(SoundLibrary* library) { installed = library; }

namespace {

// Mixes `frames` frames into out (silence when nothing plays). onRow gets each sync command with
// the frame, within out, of the block where its row began.
template <typename OnSync>
void MixLocked(SoundState& s, int16_t* out, size_t frames, OnSync onSync) {
  size_t done = 0;
  if (s.player) {
    const MIDASsyncCallback callback = s.syncCallback;
    if (callback != nullptr) {
      for (const SoundState::HeldSync& held : s.heldSyncs) {
        onSync(callback, held.command, held.order, held.row, size_t{0});
      }
      s.heldSyncs.clear();
    }
    done = s.player->Render(out, frames, s.volume.load(std::memory_order_relaxed),
                            [&](uint32_t command, uint32_t order, uint32_t row, size_t frame) {
                              if (callback != nullptr) {
                                onSync(callback, command, order, row, frame);
                              } else if (!s.callbackSet && s.heldSyncs.size() < kMaxHeldSyncs) {
                                s.heldSyncs.push_back({command, order, row});
                              }
                            });
  }
  std::fill(out + done * 2, out + frames * 2, int16_t{0});
}

void AudioCallback(void*, Uint8* stream, int length) {
  SoundState& s = State();
  const size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
  auto* out = reinterpret_cast<int16_t*>(stream);
  std::lock_guard lock(s.mutex);
  // While the clock is virtual (time passing unseen) the pump mixes; while it stands still
  // nothing moves. Either way the device plays silence.
  if (clock::IsVirtual() || clock::Paused()) {
    std::fill(out, out + frames * 2, int16_t{0});
    return;
  }
  // What the pump mixed ahead of the clock plays first: its sync commands are already reported.
  const size_t held = std::min(s.pending.size() / 2, frames);
  std::copy(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(held * 2), out);
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(held * 2));
  MixLocked(s, out + held * 2, frames - held,
            [](MIDASsyncCallback callback, uint32_t command, uint32_t order, uint32_t row, size_t) {
              callback(command, order, row);
            });
  ApplyListenerGain(out, frames * 2);
}

void SilentOutputMain(int rate, int bufferFrames) {
  SoundState& s = State();
  std::vector<int16_t> buffer(static_cast<size_t>(bufferFrames) * 2);
  const auto period = std::chrono::duration<double>(static_cast<double>(bufferFrames) / rate);
  auto next = std::chrono::steady_clock::now();
  while (s.silentRunning.load(std::memory_order_acquire)) {
    AudioCallback(nullptr, reinterpret_cast<Uint8*>(buffer.data()),
                  static_cast<int>(buffer.size() * sizeof(int16_t)));
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
}

void StopSilentOutput(SoundState& s) {
  s.silentRunning.store(false, std::memory_order_release);
  if (s.silentOutput.joinable()) s.silentOutput.join();
}

uint64_t FrameAt(double ms, int rate) {
  if (ms <= 0.0) return 0;
  return static_cast<uint64_t>(std::floor(ms * rate / 1000.0));
}

void AppendMixedLocked(SoundState& s, uint64_t untilFrame, bool withMusic) {
  const int rate = s.outputRate.load();
  const double bufferMs = s.bufferMs.load();
  while (s.mixedFrames < untilFrame) {
    const size_t frames =
        static_cast<size_t>(std::min<uint64_t>(untilFrame - s.mixedFrames, kPumpChunkFrames));
    s.scratch.assign(frames * 2, 0);
    if (withMusic) {
      const uint64_t base = s.mixedFrames;
      MixLocked(s, s.scratch.data(), frames,
                [&](MIDASsyncCallback callback, uint32_t command, uint32_t order, uint32_t row,
                    size_t frame) {
                  // The clock reads the moment this row was mixed: the moment it is heard less
                  // the buffer length.
                  const double mixedAt = static_cast<double>(base + frame) * 1000.0 / rate;
                  clock::SetVirtualNow(mixedAt - bufferMs);
                  callback(command, order, row);
                });
    }
    s.pending.insert(s.pending.end(), s.scratch.begin(), s.scratch.end());
    s.mixedFrames += frames;
  }
}

void DeliverAudibleLocked(SoundState& s, uint64_t untilFrame) {
  const uint64_t available = s.pending.size() / 2;
  const uint64_t frames =
      std::min(untilFrame > s.audibleFrames ? untilFrame - s.audibleFrames : 0, available);
  if (frames == 0) return;
  if (s.sink) s.sink(s.pending.data(), static_cast<size_t>(frames));
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(frames * 2));
  s.audibleFrames += frames;
}

// Virtual time: the output has been playing silence since background play began, so a module
// started now begins one buffer length ahead of the clock.
void CatchUpLocked(SoundState& s, double nowMs) {
  const int rate = s.outputRate.load();
  AppendMixedLocked(s, FrameAt(nowMs + s.bufferMs.load(), rate), false);
}

void Pump(double untilMs) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.backgroundPlay) return;
  const int rate = s.outputRate.load();
  AppendMixedLocked(s, FrameAt(untilMs + s.bufferMs.load(), rate), true);
  DeliverAudibleLocked(s, FrameAt(untilMs, rate));
}

// Opens the real-time output with the settings as they stand; without a device the music runs on
// the silent stand-in with the buffer we would have asked for. Called without the lock: SDL runs
// the callback under its own device lock, and the callback takes ours.
void OpenOutput(SoundState& s) {
  const std::string deviceName = OutputDeviceName();
  const DWORD rateAsked = s.mixRate.load(), bufferAsked = s.bufferMs.load();
  int rate = 0, frames = 0;
  const SDL_AudioDeviceID device =
      OpenOutputDevice(deviceName, static_cast<int>(rateAsked), static_cast<int>(bufferAsked),
                       AudioCallback, &rate, &frames);
  std::lock_guard lock(s.mutex);
  if (device == 0) {
    std::fprintf(stderr, "sound: the music runs without sound\n");
    rate = static_cast<int>(rateAsked);
    frames = BufferFramesFor(rate, static_cast<int>(bufferAsked));
    s.device = 0;
  } else {
    s.device = device;
  }
  s.outputRate = rate;
  s.outputFrames = frames;
  s.grantedMs = std::max<DWORD>(
      1, static_cast<DWORD>(std::lround(static_cast<double>(frames) * 1000.0 / rate)));
  s.outputOpen = true;
  s.openedRate = rateAsked;
  s.openedBufferMs = bufferAsked;
  s.openedDeviceName = deviceName;
}

// Closes what OpenOutput opened (background play has stopped). Called without the lock.
void CloseOutput(SoundState& s) {
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard lock(s.mutex);
    device = s.device;
    s.device = 0;
    s.outputOpen = false;
    s.grantedMs = 0;
  }
  // Closing waits for a callback under way, so none arrives once this returns.
  if (device != 0) CloseOutputDevice(device);
}

void StopPlayerLocked(SoundState& s) {
  s.player.reset();
  s.playing = nullptr;
  s.playHandle = 0;
  s.syncCallback = nullptr;
  s.heldSyncs.clear();
  s.callbackSet = false;
  s.volume = 64;
}

}  // namespace

void UseOutputDevice(bool wanted) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.outputWanted = wanted;
}

void FollowClock() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.backgroundPlay || !clock::IsVirtual()) return;
  // The device mixed in real time up to about now plus its buffer; the pump goes on from there.
  const double now = clock::NowMsExact();
  const int rate = s.outputRate.load();
  s.pending.clear();
  s.audibleFrames = FrameAt(now, rate);
  s.mixedFrames = FrameAt(now + s.bufferMs.load(), rate);
}

void SetQuickMixing(bool quick) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.playing != nullptr) s.playing->SetQuickMixing(quick);
}

bool HeardRow(int* order, int* row) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.player) return false;
  // What is heard was mixed one output buffer ago: the granted one in real time, the one asked for
  // in virtual time (MIDASgetOption(3) either way).
  const double lagMs = static_cast<double>(s.outputOpen ? s.grantedMs.load() : s.bufferMs.load());
  const auto lagFrames = static_cast<uint64_t>(std::llround(lagMs * s.outputRate.load() / 1000.0));
  int32_t heardOrder = -1, heardRow = -1;
  if (!s.player->RowBefore(lagFrames, &heardOrder, &heardRow)) return false;
  *order = heardOrder;
  *row = heardRow;
  return true;
}

void SetSampleSink(SampleSink sink) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

int OutputRate() { return State().outputRate.load(); }

unsigned RequestedBufferMs() { return State().bufferMs.load(); }

double PlayingSongSeconds() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  return s.playing != nullptr && s.playing->Decoder() != nullptr
             ? openmpt_module_get_duration_seconds(s.playing->Decoder())
             : 0.0;
}

std::string OutputDeviceName() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  return s.deviceName;
}

void SetOutputDeviceName(const std::string& name) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.deviceName = name;
}

}  // namespace platform::sound

using platform::sound::Module;
using platform::sound::ModulePlayer;
using platform::sound::SoundState;
namespace vclock = platform::clock;

namespace {

SoundState& S() { return platform::sound::State(); }

}  // namespace

BOOL MIDASstartup() {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  s.started = true;
  return TRUE;
}

// The options are atomics here: the mixer reads them without the library's lock.
BOOL MIDASsetOption(int option, DWORD value) {
  return platform::sound::StoreOption(S(), option, value);
}

DWORD MIDASgetOption(int option) {
  SoundState& s = S();
  switch (option) {
    case MIDAS_OPTION_MIXRATE:
      return s.mixRate;
    case MIDAS_OPTION_OUTPUTMODE:
      return s.outputMode;
    case MIDAS_OPTION_MIXBUFLEN: {
      // The length the output granted, which is the real delay between mixing and hearing: asking
      // for it in real time opens the output (MIDASinit then plays through it). In virtual time the
      // output is ours and grants what is asked.
      bool open = false;
      {
        std::lock_guard lock(s.mutex);
        open = s.outputOpen;
        if (!open && (!s.started || s.initialised || vclock::IsVirtual())) return s.bufferMs;
      }
      if (!open) platform::sound::OpenOutput(s);
      return s.grantedMs;
    }
    case MIDAS_OPTION_FILTERMODE:
      return s.filterMode;
    default:
      return 0;
  }
}

BOOL MIDASinit() {
  SoundState& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (s.initialised) return TRUE;
    s.virtualMode = vclock::IsVirtual() && !s.outputWanted;
    if (s.virtualMode) {
      s.outputRate = static_cast<int>(s.mixRate.load());
      s.initialised = true;
      return TRUE;
    }
  }
  // The output may be open already (asked for its buffer length); settings changed since then are
  // taken by opening it afresh.
  bool stale = false, open = false;
  {
    std::lock_guard lock(s.mutex);
    open = s.outputOpen;
    stale = open && (s.openedRate != s.mixRate.load() || s.openedBufferMs != s.bufferMs.load() ||
                     s.openedDeviceName != s.deviceName);
  }
  if (stale) platform::sound::CloseOutput(s);
  if (!open || stale) platform::sound::OpenOutput(s);
  std::lock_guard lock(s.mutex);
  s.initialised = true;
  return TRUE;
}

BOOL MIDASstartBackgroundPlay(DWORD) {
  SoundState& s = S();
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.initialised) return FALSE;
    if (s.backgroundPlay) return TRUE;
    s.backgroundPlay = true;
    if (s.virtualMode || vclock::IsVirtual()) {
      s.mixedFrames = 0;
      s.audibleFrames = 0;
      s.pending.clear();
      platform::sound::CatchUpLocked(s, vclock::NowMsExact());
      // Frames before now were silence the listener has already heard.
      platform::sound::DeliverAudibleLocked(
          s, platform::sound::FrameAt(vclock::NowMsExact(), s.outputRate.load()));
      vclock::SetSoundPump(platform::sound::Pump);
      if (s.virtualMode) return TRUE;
    }
    device = s.device;
    if (device == 0) {
      s.silentRunning = true;
      s.silentOutput =
          std::thread(platform::sound::SilentOutputMain, s.outputRate.load(), s.outputFrames);
      return TRUE;
    }
  }
  SDL_PauseAudioDevice(device, 0);
  return TRUE;
}

MIDASmodule MIDASloadModule(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  std::vector<uint8_t> bytes;
  if (!platform::sound::ReadModuleFile(fileName, bytes)) return nullptr;
  std::string why;
  std::unique_ptr<Module> module = Module::FromBytes(std::move(bytes), fileName, &why);
  if (!module) {
    std::fprintf(stderr, "%s: not a module that can be played: %s\n", fileName, why.c_str());
    return nullptr;
  }
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Module* handle = module.get();
  s.modules.push_back(std::move(module));
  return handle;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, BOOL loopSong) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  const auto it = std::find_if(s.modules.begin(), s.modules.end(),
                               [module](const auto& m) { return m.get() == module; });
  if (it == s.modules.end() || !s.initialised) return 0;
  if (vclock::IsVirtual() && s.backgroundPlay) {
    platform::sound::CatchUpLocked(s, vclock::NowMsExact());
  }
  platform::sound::StopPlayerLocked(s);
  s.player = std::make_unique<ModulePlayer>(it->get(), s.outputRate.load(), loopSong != FALSE);
  s.playing = it->get();
  s.playHandle = s.nextPlayHandle++;
  if (s.nextPlayHandle == 0) s.nextPlayHandle = 1;
  return s.playHandle;
}

BOOL MIDASsetMusicSyncCallback(MIDASmodulePlayHandle playHandle, MIDASsyncCallback callback) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  s.syncCallback = callback;
  s.callbackSet = true;
  if (callback == nullptr) s.heldSyncs.clear();  // taken away: nobody wants them
  return TRUE;
}

BOOL MIDASsetMusicVolume(MIDASmodulePlayHandle playHandle, DWORD volume) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  s.volume = static_cast<int>(std::min<DWORD>(volume, 64));
  return TRUE;
}

BOOL MIDASstopModule(MIDASmodulePlayHandle playHandle) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  platform::sound::StopPlayerLocked(s);
  return TRUE;
}

BOOL MIDASfreeModule(MIDASmodule module) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  const auto it = std::find_if(s.modules.begin(), s.modules.end(),
                               [module](const auto& m) { return m.get() == module; });
  if (it == s.modules.end()) return FALSE;
  if (s.playing == module) platform::sound::StopPlayerLocked(s);
  s.modules.erase(it);
  return TRUE;
}

BOOL MIDASstopBackgroundPlay() {
  SoundState& s = S();
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.backgroundPlay) return FALSE;
    s.backgroundPlay = false;
    vclock::SetSoundPump(nullptr);
    if (s.virtualMode) return TRUE;
    device = s.device;
  }
  // Both wait for a mix under way, outside our lock, which the mixer takes.
  if (device == 0) {
    platform::sound::StopSilentOutput(s);
  } else {
    SDL_PauseAudioDevice(device, 1);
  }
  return TRUE;
}

BOOL MIDASclose() {
  SoundState& s = S();
  MIDASstopBackgroundPlay();
  platform::sound::CloseOutput(s);
  std::lock_guard lock(s.mutex);
  platform::sound::StopPlayerLocked(s);
  s.initialised = false;
  s.virtualMode = false;
  s.outputRate = 0;
  s.pending.clear();
  s.mixedFrames = s.audibleFrames = 0;
  return TRUE;
}
