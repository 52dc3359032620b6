// Every visual part of the demo is an Effect; the ten of them live in the EffectTable, indexed by
// effect number. Exactly one, the current one, is animated and drawn at a time.
#pragma once

#include <cstdint>

class Effect {
 public:
  // The first two slots of the table of operations; nothing calls them, no effect fills them.
  virtual void ReservedA(int) {}
  virtual void ReservedB(int) {}
  virtual void Init() = 0;
  virtual void Render() = 0;
  virtual void Tick() = 0;
  // Commands 64 and above, on the main thread at the start of a frame; the result is not used.
  virtual int OnCommand(int command) = 0;
  virtual void PreRender();  // clears the frame
  virtual void Activate() {}
  virtual ~Effect() = default;
};

constexpr uint32_t kEffectSlots = 10;

struct EffectTable {
  Effect* effects[kEffectSlots] = {};
  uint32_t count = 0;
};

extern EffectTable effectTable;

// Effect 0: shows the cleared screen (plus the global overlay).
class NullEffect : public Effect {
 public:
  void Init() override {}
  void Render() override {}
  void Tick() override {}
  int OnCommand(int) override { return 0; }
};
