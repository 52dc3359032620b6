#pragma once

#include "content/image.h"

namespace content {

// The 179 x 43 logo of the configuration dialog.
Image DrawDialogLogo();

}  // namespace content
