// Reader of an XM module's sync commands: the `W` effect (effect type 32) whose parameter is the
// demo's sequencing command. libopenmpt plays `W` as a no-op, so we find the commands ourselves in
// the pattern data. The reader trusts no count in the file: every field is checked against the
// bytes that exist before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

constexpr uint8_t kSyncEffectType = 32;  // 'W' in the XM effect column

// One command on one row, in the channel it sits in.
struct RowSync {
  uint16_t channel;
  uint8_t command;
  bool operator==(const RowSync&) const = default;
};

// What the player needs: the song's order list and, per pattern and row, the sync commands in
// channel order.
struct XmSyncTable {
  std::vector<uint8_t> orders;  // pattern number per song position
  uint16_t restartPosition = 0;
  uint16_t channels = 0;
  std::vector<std::vector<std::vector<RowSync>>> patterns;  // [pattern][row] -> commands

  // Commands on that row, or nullptr when there are none (or the pattern/row does not exist).
  const std::vector<RowSync>* At(int pattern, int row) const;
  bool Empty() const;
};

// Reads the header and every pattern. Returns false with a message naming the field and its offset
// when the data is not an XM module or is cut short; the table then holds what was read before the
// fault (the patterns before the bad one), so a player may carry on with those commands.
bool ReadXmSyncTable(const uint8_t* data, size_t size, XmSyncTable* table, std::string* error);

// One sync command as it stands in the song, for people who work on the music.
struct SyncCommand {
  uint32_t order;
  uint32_t row;
  uint32_t pattern;
  uint32_t channel;
  uint32_t command;
  double timeMs;  // from the start of the song to the start of the row, first time it is reached
};

// Every sync command of the song in song order (order, row, channel). Times come from libopenmpt's
// own timing of the song (speed, tempo and their changes). Empty with *error set when the bytes
// are not a readable XM module.
std::vector<SyncCommand> ListSyncCommands(const std::vector<uint8_t>& xmBytes, std::string* error);

}  // namespace platform::sound
