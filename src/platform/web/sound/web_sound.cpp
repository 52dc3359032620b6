// The sound-library calls in the browser: the module plays through libopenmpt in the page's
// AudioWorklet (music.js), which reports the order and row it has just mixed. The sync commands
// come from our own reader of the module's rows, as natively, and fire when the worklet reports
// their row; MIDASgetOption(3) gives the page's output latency, so the event queue hands each
// command over when its row is heard.
//
// Under the virtual clock (start-up, time skipped by a seek, a run of ?frame=N) nothing is heard:
// the worklet waits, and the clock's pump fires each row's commands at the moment the song reaches
// it by libopenmpt's timing of the song (ListSyncCommands). When the clock turns real the worklet
// goes on from the clock's song position. The song's moment 0 is mixed when MIDASplayModule is
// called, in either clock.
#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/has_threads.h"
#include "platform/sound/midas.h"
#include "platform/sound/module_file.h"
#include "platform/sound/output_device.h"
#include "platform/sound/sound.h"
#include "platform/sound/stored_options.h"
#include "platform/sound/sync_reader.h"

namespace platform::sound {
namespace {

constexpr DWORD kDefaultBufferMs = 100;

struct WebModule {
  std::vector<uint8_t> bytes;
  XmSyncTable syncs;
  std::vector<SyncCommand> timeline;  // every command with its song moment, for the virtual clock
};

struct HeldSync {
  DWORD command, order, row;
};

struct SoundState {
  std::recursive_mutex mutex;  // also taken on the page's thread, by the worklet's reports
  bool started = false, initialised = false, backgroundPlay = false;
  DWORD mixRate = 44100, outputMode = MIDAS_MODE_16BIT_STEREO, filterMode = 0;
  DWORD bufferMs = kDefaultBufferMs;
  std::string deviceName;
  std::vector<std::unique_ptr<WebModule>> modules;
  WebModule* playing = nullptr;
  MIDASmodulePlayHandle playHandle = 0, nextPlayHandle = 1;
  MIDASsyncCallback callback = nullptr;
  bool callbackSet = false;
  std::vector<HeldSync> held;  // reported before a callback was set
  int32_t lastOrder = -1, lastRow = -1;
  std::atomic<int> heardOrder{-1}, heardRow{-1};
  double songStartMs = 0.0;  // the clock's moment at which the song's moment 0 was mixed
  double songSeconds = 0.0;  // the playing song's length once through
  size_t nextTimed = 0;      // the timeline's next command for the pump
  DWORD latencyMs = 0;       // as MIDASgetOption(3) last reported it
  bool worklet = false;      // the worklet plays (the clock is real and not paused)
  // Follows the clock's changes between virtual and real time; without threads the program's
  // waits call FollowClock instead.
  std::thread watcher;
  std::atomic<bool> watching{false};
};

SoundState& State() {
  static SoundState* state = new SoundState;  // reached from the page's thread until the end
  return *state;
}

DWORD PageLatencyMs() {
  return static_cast<DWORD>(MAIN_THREAD_EM_ASM_INT({ return Module.zorvakMusic.latencyMs(); }));
}

const std::vector<RowSync>* RowSyncsLocked(const SoundState& s, int32_t order, int32_t row) {
  if (s.playing == nullptr) return nullptr;
  const XmSyncTable& table = s.playing->syncs;
  if (order < 0 || static_cast<size_t>(order) >= table.orders.size()) return nullptr;
  return table.At(table.orders[static_cast<size_t>(order)], row);
}

void FireRowLocked(SoundState& s, int32_t order, int32_t row) {
  const std::vector<RowSync>* syncs = RowSyncsLocked(s, order, row);
  if (syncs == nullptr) return;
  for (const RowSync& sync : *syncs) {
    if (s.callback != nullptr) {
      s.callback(sync.command, static_cast<DWORD>(order), static_cast<DWORD>(row));
    } else if (!s.callbackSet) {
      s.held.push_back({sync.command, static_cast<DWORD>(order), static_cast<DWORD>(row)});
    }
  }
}

// The first command of the timeline at or after the song moment songMs.
size_t TimedIndexAt(const WebModule& module, double songMs) {
  size_t i = 0;
  while (i < module.timeline.size() && module.timeline[i].timeMs < songMs) ++i;
  return i;
}

// The virtual clock moves to untilMs: every command whose row is mixed by then fires at its own
// moment, in song order.
void Pump(double untilMs) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.playing == nullptr || s.worklet) return;
  const std::vector<SyncCommand>& timeline = s.playing->timeline;
  while (s.nextTimed < timeline.size()) {
    const SyncCommand& next = timeline[s.nextTimed];
    const double moment = s.songStartMs + next.timeMs;
    if (moment > untilMs) break;
    platform::clock::SetVirtualNow(moment);
    s.lastOrder = static_cast<int32_t>(next.order);
    s.lastRow = static_cast<int32_t>(next.row);
    s.heardOrder = s.lastOrder;
    s.heardRow = s.lastRow;
    // One row's commands together, in channel order, as the row reader lists them.
    while (s.nextTimed < timeline.size() && timeline[s.nextTimed].order == next.order &&
           timeline[s.nextTimed].row == next.row) {
      ++s.nextTimed;
    }
    FireRowLocked(s, s.lastOrder, s.lastRow);
  }
}

// What the clock says, read before our lock is taken: the clock calls the pump, which takes it.
struct ClockState {
  bool virtualTime, paused;
  double nowMs;
};

ClockState ReadClock() {
  return {platform::clock::IsVirtual(), platform::clock::Paused(), platform::clock::NowMsExact()};
}

// The worklet plays only while the clock is real and running; it starts from the clock's song
// moment, and the pump takes over from the worklet's last row.
void FollowClockLocked(SoundState& s, const ClockState& clock) {
  const bool wanted = s.playing != nullptr && !clock.virtualTime && !clock.paused;
  if (wanted == s.worklet) return;
  s.worklet = wanted;
  if (wanted) {
    const double songMs = std::max(clock.nowMs - s.songStartMs, 0.0);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.resumeAt($0 / 1000); }, songMs);
  } else {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.pause(); });
    if (s.playing != nullptr) s.nextTimed = TimedIndexAt(*s.playing, clock.nowMs - s.songStartMs);
  }
}

void WatchClock() {
  SoundState& s = State();
  while (s.watching.load()) {
    const ClockState clock = ReadClock();
    {
      std::lock_guard lock(s.mutex);
      FollowClockLocked(s, clock);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void UseOutputDevice(bool) {}  // the page's output is always there
// A seek turned the clock virtual: the pump takes over at once, before the clock moves on. (In a
// build without threads the program's waits call it too, as the watcher would have.)
void FollowClock() {
  const ClockState clock = ReadClock();
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  FollowClockLocked(s, clock);
}
void SetQuickMixing(bool) {}

double PlayingSongSeconds() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  return s.playing != nullptr ? s.songSeconds : 0.0;
}

bool HeardRow(int* order, int* row) {
  SoundState& s = State();
  const int heardOrder = s.heardOrder.load(), heardRow = s.heardRow.load();
  if (heardOrder < 0) return false;
  *order = heardOrder;
  *row = heardRow;
  return true;
}

int OutputRate() {
  return State().initialised ? MAIN_THREAD_EM_ASM_INT({ return Module.zorvakMusic.sampleRate(); })
                             : 0;
}

unsigned RequestedBufferMs() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  return s.bufferMs;
}

std::vector<std::string> ListOutputDevices() { return {}; }  // only the page's own output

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

int BufferFramesFor(int rate, int bufferMs) {
  const double frames = static_cast<double>(rate) * bufferMs / 1000.0;
  int power = 64;
  while (power < 32768 && std::abs(power * 2 - frames) < std::abs(power - frames)) power *= 2;
  return power;
}

}  // namespace platform::sound

// Called by music.js on the page's thread each time the worklet has mixed a block: the order and
// row that block was in, and the song's moment at its end. Each command a row hands over is noted
// in the page with the clock's moment now and the clock's moment the song's own schedule gives this
// block (the song's moment 0 mixed at songStartMs): how late the command is then shown, measured
// from the song rather than from the machine's clock, tells whether it fires when its row is heard
// however slowly the worklet started or its reports reached the page.
extern "C" EMSCRIPTEN_KEEPALIVE void ZorvakMusicMixed(int order, int row, double songSeconds,
                                                      int handle) {
  platform::sound::SoundState& s = platform::sound::State();
  std::lock_guard lock(s.mutex);
  if (handle != static_cast<int>(s.playHandle) || s.playing == nullptr || !s.worklet) return;
  if (order == s.lastOrder && row == s.lastRow) return;
  s.lastOrder = order;
  s.lastRow = row;
  s.heardOrder = order;
  s.heardRow = row;
  if (const auto* syncs = platform::sound::RowSyncsLocked(s, order, row)) {
    const double nowMs = platform::clock::NowMsExact();
    const double scheduledMs = s.songStartMs + songSeconds * 1000.0;
    for (const platform::sound::RowSync& sync : *syncs) {
      EM_ASM({ Module.zorvakMusic.noteHandedOver($0, $1, $2); }, sync.command, nowMs, scheduledMs);
    }
  }
  platform::sound::FireRowLocked(s, order, row);
}

using platform::sound::SoundState;
using platform::sound::State;

BOOL MIDASstartup() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.started = true;
  return TRUE;
}

// The page mixes at its output's own rate; the rate asked for is kept for the set-up dialog.
BOOL MIDASsetOption(int option, DWORD value) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  return platform::sound::StoreOption(s, option, value);
}

DWORD MIDASgetOption(int option) {
  SoundState& s = State();
  switch (option) {
    case MIDAS_OPTION_MIXRATE: {
      std::lock_guard lock(s.mutex);
      return s.mixRate;
    }
    case MIDAS_OPTION_OUTPUTMODE: {
      std::lock_guard lock(s.mutex);
      return s.outputMode;
    }
    case MIDAS_OPTION_MIXBUFLEN: {
      // The real delay from the worklet's mixing to the listener: the browser decides it.
      const DWORD latency = platform::sound::PageLatencyMs();
      std::lock_guard lock(s.mutex);
      s.latencyMs = latency;
      return latency;
    }
    case MIDAS_OPTION_FILTERMODE: {
      std::lock_guard lock(s.mutex);
      return s.filterMode;
    }
    default:
      return 0;
  }
}

BOOL MIDASinit() {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.initialised = true;
  return TRUE;
}

BOOL MIDASstartBackgroundPlay(DWORD) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.initialised) return FALSE;
  if (s.backgroundPlay) return TRUE;
  s.backgroundPlay = true;
  platform::clock::SetSoundPump(platform::sound::Pump);
  if (platform::kHasThreads) {
    s.watching = true;
    s.watcher = std::thread(platform::sound::WatchClock);
  }
  return TRUE;
}

MIDASmodule MIDASloadModule(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  std::vector<uint8_t> bytes;
  if (!platform::sound::ReadModuleFile(fileName, bytes)) return nullptr;
  auto module = std::make_unique<platform::sound::WebModule>();
  std::string error;
  if (!platform::sound::ReadXmSyncTable(bytes.data(), bytes.size(), &module->syncs, &error)) {
    // As natively: a table read in part keeps what was read; a file that is no module at all is
    // refused here, before the page's player is asked.
    if (module->syncs.orders.empty()) {
      std::fprintf(stderr, "%s: not a module that can be played: %s\n", fileName, error.c_str());
      return nullptr;
    }
    std::fprintf(stderr, "%s: %s\n", fileName, error.c_str());
  }
  module->bytes = std::move(bytes);
  std::string timingError;
  module->timeline = platform::sound::ListSyncCommands(module->bytes, &timingError);
  if (!timingError.empty()) std::fprintf(stderr, "%s: %s\n", fileName, timingError.c_str());
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  platform::sound::WebModule* handle = module.get();
  s.modules.push_back(std::move(module));
  return handle;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, BOOL loopSong) {
  SoundState& s = State();
  const platform::sound::ClockState clock = platform::sound::ReadClock();
  std::lock_guard lock(s.mutex);
  const auto it = std::find_if(s.modules.begin(), s.modules.end(),
                               [module](const auto& m) { return m.get() == module; });
  if (it == s.modules.end() || !s.initialised) return 0;
  s.playing = it->get();
  s.playHandle = s.nextPlayHandle++;
  if (s.nextPlayHandle == 0) s.nextPlayHandle = 1;
  s.lastOrder = s.lastRow = -1;
  s.heardOrder = -1;
  s.heardRow = -1;
  s.callback = nullptr;
  s.callbackSet = false;
  s.held.clear();
  s.songStartMs = clock.nowMs;
  s.nextTimed = 0;
  s.worklet = false;
  // The page copies the bytes before this returns and holds the song until the clock is real
  // (FollowClockLocked); it is heard once the browser lets it (the viewer's first key or click).
  // It answers with the song's length once through, by the page's own libopenmpt.
  s.songSeconds = MAIN_THREAD_EM_ASM_DOUBLE(
      { return Module.zorvakMusic.play(HEAPU8.slice($0, $0 + $1), $2, $3); },
      s.playing->bytes.data(), s.playing->bytes.size(), loopSong ? 1 : 0, s.playHandle);
  platform::sound::FollowClockLocked(s, clock);
  return s.playHandle;
}

BOOL MIDASsetMusicSyncCallback(MIDASmodulePlayHandle playHandle, MIDASsyncCallback callback) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  s.callback = callback;
  s.callbackSet = true;
  if (callback != nullptr) {
    for (const auto& held : s.held) callback(held.command, held.order, held.row);
  }
  s.held.clear();
  return TRUE;
}

BOOL MIDASsetMusicVolume(MIDASmodulePlayHandle playHandle, DWORD volume) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  const int clamped = static_cast<int>(std::min<DWORD>(volume, 64));
  MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.setVolume($0 / 64); }, clamped);
  return TRUE;
}

BOOL MIDASstopModule(MIDASmodulePlayHandle playHandle) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  if (playHandle == 0 || playHandle != s.playHandle) return FALSE;
  s.playing = nullptr;
  s.worklet = false;
  s.heardOrder = -1;
  MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.stop(); });
  return TRUE;
}

BOOL MIDASfreeModule(MIDASmodule module) {
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = std::find_if(s.modules.begin(), s.modules.end(),
                               [module](const auto& m) { return m.get() == module; });
  if (it == s.modules.end()) return FALSE;
  if (s.playing == module) {
    s.playing = nullptr;
    s.worklet = false;
    MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.stop(); });
  }
  s.modules.erase(it);
  return TRUE;
}

BOOL MIDASstopBackgroundPlay() {
  SoundState& s = State();
  std::thread watcher;
  {
    std::lock_guard lock(s.mutex);
    if (!s.backgroundPlay) return FALSE;
    s.backgroundPlay = false;
    s.worklet = false;
    platform::clock::SetSoundPump(nullptr);
    s.watching = false;
    watcher = std::move(s.watcher);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.zorvakMusic.stop(); });
  }
  if (watcher.joinable()) watcher.join();
  return TRUE;
}

BOOL MIDASclose() {
  MIDASstopBackgroundPlay();
  SoundState& s = State();
  std::lock_guard lock(s.mutex);
  s.playing = nullptr;
  s.initialised = false;
  return TRUE;
}
