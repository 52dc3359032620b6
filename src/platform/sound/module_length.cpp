/*
 * Measures a module's length with a short-lived decoder of its own, so a module being played is
 * not disturbed.
 */
#include <libopenmpt/libopenmpt.h>

#include "platform/sound/sound.h"

namespace platform::sound {

double ModuleSeconds(const std::vector<uint8_t>& moduleBytes) {
  int openError = 0;
  openmpt_module* decoder =
      openmpt_module_create_from_memory2(moduleBytes.data(), moduleBytes.size(), nullptr, nullptr,
                                         nullptr, nullptr, &openError, nullptr, nullptr);
  if (decoder == nullptr) return 0.0;
  const double seconds = openmpt_module_get_duration_seconds(decoder);
  openmpt_module_destroy(decoder);
  // A NaN fails the comparison as a negative value does, and both come out as 0.0.
  return seconds > 0.0 ? seconds : 0.0;
}

}  // namespace platform::sound
