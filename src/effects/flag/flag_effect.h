// Effect 1: a waving flag on a pole over a full-screen background, with the lines of the text
// entry falling and tumbling in front of both.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/flag/cloth.h"
#include "effects/flag/flag_parameters.h"
#include "effects/flag/text_block.h"
#include "render/renderer.h"
#include "sequencing/effect.h"

class DataArchive;

class FlagEffect : public Effect, public FlagParameters {
 public:
  static constexpr uint32_t kClothCells = 30;
  static constexpr int kFlagSlot = 0;
  static constexpr int kFontSlot = 1;
  static constexpr int kBackgroundSlot = 2;

  // Reads the text lines from the archive (the demo's own when none is given); a missing or
  // malformed text entry ends the demo with a message naming it.
  explicit FlagEffect(DataArchive* archive = nullptr);

  void Init() override;
  void Render() override;
  void Tick() override;
  int OnCommand(int command) override;
  void Activate() override;

  // The background as two triangles over the whole screen.
  void DrawBackground();

  Cloth& FlagCloth() { return *cloth; }
  TextBlock& Text() { return text; }

  uint32_t textureSlots[3] = {kNoTexture, kNoTexture, kNoTexture};

 private:
  std::unique_ptr<Cloth> cloth;
  TextBlock text;
};
