// One module being played: libopenmpt renders the sound in small blocks, and between blocks we
// watch which row is playing, so the sync commands of a row are reported as soon as the row has
// begun, before anything after it is rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sync_reader.h"

struct openmpt_module;

namespace platform::sound {

// Frames rendered between two looks at the playing row: about 0.7 ms at 44.1 kHz, the accuracy of
// the reported moment of a row.
constexpr size_t kSyncBlockFrames = 32;

// A loaded module: the file's bytes, libopenmpt's decoder and the sync commands we found.
class Module {
 public:
  // nullptr when libopenmpt cannot read the bytes. A sync table that cannot be read in full is
  // reported on standard error under `name`; playback keeps what was read.
  // Null when libopenmpt cannot read the bytes; *why (if given) then says what it reported.
  static std::unique_ptr<Module> FromBytes(std::vector<uint8_t> bytes, const char* name,
                                           std::string* why = nullptr);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  openmpt_module* Decoder() const { return decoder_; }
  // Quick: the cheapest interpolation, for sound nobody hears (time skipped); the rows come at the
  // same samples either way.
  void SetQuickMixing(bool quick);
  const XmSyncTable& Syncs() const { return syncs_; }

 private:
  Module() = default;
  std::vector<uint8_t> bytes_;
  openmpt_module* decoder_ = nullptr;
  XmSyncTable syncs_;
};

// (command, order, row, frame) where frame is the first frame of the block in which the row began,
// counted from the start of this Render call's output.
using SyncHandler =
    std::function<void(uint32_t command, uint32_t order, uint32_t row, size_t frame)>;

class ModulePlayer {
 public:
  // Starts the module from its beginning; loop = repeat forever.
  ModulePlayer(Module* module, int sampleRate, bool loop);

  // Renders up to `frames` interleaved stereo frames, scaled by volume/64, reporting sync commands
  // of each row that begins. Returns the frames rendered; fewer (the rest left untouched) only when
  // a song that does not loop has ended.
  size_t Render(int16_t* out, size_t frames, int volume, const SyncHandler& onSync);
  bool Ended() const { return ended_; }
  // The order and row being mixed (-1 before the first block).
  int32_t Order() const { return lastOrder_; }
  int32_t Row() const { return lastRow_; }
  // The order and row that were being mixed `framesBack` frames before the last one rendered:
  // what is heard through an output that lags the mixing by that much. False before that row.
  bool RowBefore(uint64_t framesBack, int32_t* order, int32_t* row) const;

 private:
  void CheckRow(size_t blockFrame, const SyncHandler& onSync);

  struct RowStart {
    uint64_t frame;  // counted from the start of the song's output
    int32_t order, row;
  };

  Module* module_;
  int sampleRate_;
  bool ended_ = false;
  int32_t lastOrder_ = -1;
  int32_t lastRow_ = -1;
  uint64_t rendered_ = 0;
  std::deque<RowStart> rowStarts_;  // the last rows begun, enough to cover any output's lag
};

}  // namespace platform::sound
