#include "effects/scene/name_map.h"

uint32_t NameHash(const char* key) {
  uint32_t h = 0;
  for (const char* c = key; *c != '\0'; ++c) {
    // Each byte counts as a signed char, as the original hash read it.
    h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h;
}
