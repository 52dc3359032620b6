// Every sync command of a song with its moment, as natively: our reader finds the commands, and
// libopenmpt times each row by walking the song up to it. In the browser libopenmpt is the
// player's own build, which the page loads before the program starts (page.js); the times come
// from its openmpt_module_set_position_order_row, the call the native build makes.
#include <emscripten.h>
#include <emscripten/threading.h>

#include <vector>

#include "platform/sound/sync_reader.h"

namespace platform::sound {

std::vector<SyncCommand> ListSyncCommands(const std::vector<uint8_t>& xmBytes, std::string* error) {
  XmSyncTable table;
  if (!ReadXmSyncTable(xmBytes.data(), xmBytes.size(), &table, error)) return {};
  std::vector<SyncCommand> list;
  std::vector<int32_t> positions;  // order, row of each row that holds commands
  for (size_t order = 0; order < table.orders.size(); ++order) {
    const int pattern = table.orders[order];
    if (static_cast<size_t>(pattern) >= table.patterns.size()) continue;
    const auto& rows = table.patterns[static_cast<size_t>(pattern)];
    for (size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].empty()) continue;
      positions.push_back(static_cast<int32_t>(order));
      positions.push_back(static_cast<int32_t>(row));
      for (const RowSync& sync : rows[row]) {
        list.push_back(SyncCommand{static_cast<uint32_t>(order), static_cast<uint32_t>(row),
                                   static_cast<uint32_t>(pattern), sync.channel, sync.command,
                                   0.0});
      }
    }
  }
  if (positions.empty()) return list;
  std::vector<double> seconds(positions.size() / 2, 0.0);
  const int read = MAIN_THREAD_EM_ASM_INT(
      {
        const times = Module.zorvakPage.songTimes(HEAPU8.slice($0, $0 + $1),
                                                  HEAP32.slice($2 >> 2, ($2 >> 2) + $3));
        if (!times) return 0;
        HEAPF64.set(times, $4 >> 3);
        return 1;
      },
      xmBytes.data(), xmBytes.size(), positions.data(), positions.size(), seconds.data());
  if (read == 0) {
    if (error != nullptr) *error = "libopenmpt cannot read the module";
    return {};
  }
  size_t next = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && (list[i].order != list[i - 1].order || list[i].row != list[i - 1].row)) ++next;
    list[i].timeMs = seconds[next] * 1000.0;
  }
  return list;
}

}  // namespace platform::sound
