/*
 * Lists a module's sync commands in the sequence of its order list, with the time of each in
 * milliseconds. ReadXmSyncTable tells where the commands stand, and a separate decoder tells when
 * each row is reached. The walk goes by orders, so a pattern used twice yields its commands twice,
 * with a time for each use.
 */
#include <libopenmpt/libopenmpt.h>

#include "platform/sound/sync_reader.h"

namespace platform::sound {

std::vector<SyncCommand> ListSyncCommands(const std::vector<uint8_t>& xmBytes, std::string* error) {
  XmSyncTable table;
  // A table read only in part gives no list at all here, whereas playback keeps the part.
  if (!ReadXmSyncTable(xmBytes.data(), xmBytes.size(), &table, error)) return {};
  int openError = 0;
  openmpt_module* decoder =
      openmpt_module_create_from_memory2(xmBytes.data(), xmBytes.size(), nullptr, nullptr, nullptr,
                                         nullptr, &openError, nullptr, nullptr);
  if (decoder == nullptr) {
    if (error != nullptr) *error = "libopenmpt cannot read the module";
    return {};
  }
  std::vector<SyncCommand> list;
  for (size_t order = 0; order < table.orders.size(); ++order) {
    const int pattern = table.orders[order];
    // An order may name a pattern the file does not hold, which has no rows to list.
    if (static_cast<size_t>(pattern) >= table.patterns.size()) continue;
    const auto& rows = table.patterns[static_cast<size_t>(pattern)];
    for (size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].empty()) continue;
      // libopenmpt times a position by walking the song up to it, with every speed and tempo
      // change on the way.
      const double seconds = openmpt_module_set_position_order_row(
          decoder, static_cast<int32_t>(order), static_cast<int32_t>(row));
      for (const RowSync& sync : rows[row]) {
        list.push_back(SyncCommand{static_cast<uint32_t>(order), static_cast<uint32_t>(row),
                                   static_cast<uint32_t>(pattern), sync.channel, sync.command,
                                   seconds * 1000.0});
      }
    }
  }
  openmpt_module_destroy(decoder);
  return list;
}

}  // namespace platform::sound
