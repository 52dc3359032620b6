// The demo's content and a headless software device, made once for a benchmark binary.
#pragma once

#include <cstdint>

// Opens the built archive, fills the random and math tables and sets up a full-screen headless
// device of width x height (again at another size when asked). False when anything is missing.
bool SetUpDemoDevice(uint32_t width = 640, uint32_t height = 480);
