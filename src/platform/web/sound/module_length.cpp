// In the browser the module is read by the page's worklet, not here: its length is not known
// before it plays, and a start past the end is not refused early.
#include "platform/sound/sound.h"

namespace platform::sound {

double ModuleSeconds(const std::vector<uint8_t>&) { return 0.0; }

}  // namespace platform::sound
