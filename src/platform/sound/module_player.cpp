/*
 * Turns a module's bytes into 16-bit stereo sound and reports its sync commands in step with it.
 * FromBytes pairs a libopenmpt decoder with a sync table read from the same bytes. ModulePlayer
 * drives that decoder without owning it, so the Module must outlive the player. Render mixes block
 * by block and calls CheckRow after each one, which logs a newly begun row and passes its commands
 * to the handler. RowBefore searches that log.
 */
#include "platform/sound/module_player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform::sound {

namespace {

// Rows kept for RowBefore: at the fastest an XM can go (speed 1, tempo 255: about 10 ms a row)
// these span more than the longest output buffer.
constexpr size_t kKeptRowStarts = 512;

}  // namespace

std::unique_ptr<Module> Module::FromBytes(std::vector<uint8_t> bytes, const char* name,
                                          std::string* why) {
  if (bytes.empty()) {
    if (why != nullptr) *why = "no bytes";
    return nullptr;
  }
  // Dither off: the same module renders the same samples every time.
  const openmpt_module_initial_ctl ctls[] = {{"dither", "0"}, {nullptr, nullptr}};
  int error = 0;
  openmpt_module* decoder = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, ctls);
  if (decoder == nullptr) {
    if (why != nullptr) {
      const char* text = openmpt_error_string(error);
      *why = text != nullptr && text[0] != '\0' ? text : "libopenmpt refused it";
      // The text is libopenmpt's own allocation, so it is copied into *why before it is freed.
      openmpt_free_string(text);
    }
    return nullptr;
  }
  std::unique_ptr<Module> module(new Module());
  module->bytes_ = std::move(bytes);
  module->decoder_ = decoder;
  module->SetQuickMixing(false);
  std::string syncFault;
  const auto& b = module->bytes_;
  // A failed read is reported only for data of 17 bytes or more that starts with E, as the XM
  // signature does; other data goes without sync commands and without a message.
  if (!ReadXmSyncTable(b.data(), b.size(), &module->syncs_, &syncFault) && b.size() >= 17 &&
      b[0] == 'E') {
    // An XM whose patterns are cut short still plays; only the sync commands after the fault are
    // lost.
    std::fprintf(stderr, "%s: %s; sync commands after it are ignored\n", name ? name : "module",
                 syncFault.c_str());
  }
  return module;
}

void Module::SetQuickMixing(bool quick) {
  // Eight-tap windowed sinc: libopenmpt's best interpolation, cheap at one module.
  openmpt_module_set_render_param(decoder_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  quick ? 1 : 8);
}

Module::~Module() {
  if (decoder_ != nullptr) openmpt_module_destroy(decoder_);
}

ModulePlayer::ModulePlayer(Module* module, int sampleRate, bool loop)
    : module_(module), sampleRate_(sampleRate) {
  openmpt_module* decoder = module_->Decoder();
  // -1 repeats forever, 0 plays once. Repeat count and position belong to the decoder, so a new
  // player on the same Module also moves an earlier one back to the start.
  openmpt_module_set_repeat_count(decoder, loop ? -1 : 0);
  openmpt_module_set_position_seconds(decoder, 0.0);
}

void ModulePlayer::CheckRow(size_t blockFrame, const SyncHandler& onSync) {
  openmpt_module* decoder = module_->Decoder();
  const int32_t order = openmpt_module_get_current_order(decoder);
  const int32_t row = openmpt_module_get_current_row(decoder);
  // Further blocks of the same row stop here, so a row lasting many blocks reports its commands
  // once.
  if (order == lastOrder_ && row == lastRow_) return;
  lastOrder_ = order;
  lastRow_ = row;
  // rendered_ still holds the total from before this Render call: with 4096 frames rendered
  // earlier, a block at 64 is logged at 4160.
  rowStarts_.push_back(RowStart{rendered_ + blockFrame, order, row});
  if (rowStarts_.size() > kKeptRowStarts) rowStarts_.pop_front();
  const int32_t pattern = openmpt_module_get_current_pattern(decoder);
  const std::vector<RowSync>* commands = module_->Syncs().At(pattern, row);
  if (commands == nullptr || !onSync) return;
  for (const RowSync& sync : *commands) {
    onSync(sync.command, static_cast<uint32_t>(order), static_cast<uint32_t>(row), blockFrame);
  }
}

size_t ModulePlayer::Render(int16_t* out, size_t frames, int volume, const SyncHandler& onSync) {
  openmpt_module* decoder = module_->Decoder();
  const int gain = std::clamp(volume, 0, 64);
  size_t done = 0;
  while (done < frames && !ended_) {
    // A request for 100 frames is mixed as 32, 32, 32 and 4.
    const size_t want = std::min(kSyncBlockFrames, frames - done);
    int16_t* block = out + done * 2;
    const size_t got = openmpt_module_read_interleaved_stereo(decoder, sampleRate_, want, block);
    if (got == 0) {
      ended_ = true;
      break;
    }
    if (gain != 64) {
      for (size_t i = 0; i < got * 2; ++i) block[i] = static_cast<int16_t>(block[i] * gain / 64);
    }
    // The decoder shows the row only once the block is rendered, while done must still be the
    // block's first frame, so this stands between the read and the addition.
    CheckRow(done, onSync);
    done += got;
  }
  rendered_ += done;
  return done;
}

bool ModulePlayer::RowBefore(uint64_t framesBack, int32_t* order, int32_t* row) const {
  if (framesBack > rendered_) return false;
  const uint64_t frame = rendered_ - framesBack;
  // Newest first, so the first start at or before the frame is the row wanted. With rows begun at
  // 0, 5000 and 10000, 12000 frames rendered and framesBack 4000, frame 8000 lies in the row from
  // 5000.
  for (auto it = rowStarts_.rbegin(); it != rowStarts_.rend(); ++it) {
    if (it->frame <= frame) {
      *order = it->order;
      *row = it->row;
      return true;
    }
  }
  return false;
}

}  // namespace platform::sound
