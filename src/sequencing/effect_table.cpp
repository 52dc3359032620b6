// The table of effects by number. Each effect that exists takes its slot here; the others show the
// cleared screen until they are built.
#include "sequencing/effect.h"

void BuildEffectTable() {
  effectTable.count = kEffectSlots;
  for (uint32_t i = 0; i < kEffectSlots; ++i) {
    switch (i) {
      default:
        effectTable.effects[i] = new NullEffect();
        break;
    }
  }
}
