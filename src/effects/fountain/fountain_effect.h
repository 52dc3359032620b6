// Effect 3, the closing scene: a camera circles a pool of rippling water under rain while soft
// letters fall into it, one word per command, float, burst and fade; after the last word the next
// word command closes the main window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/fountain/fountain_parameters.h"
#include "effects/fountain/jelly_word.h"
#include "effects/fountain/pool.h"
#include "effects/fountain/rain_shower.h"
#include "effects/fountain/water_surface.h"
#include "render/renderer.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"

class DataArchive;

class FountainEffect : public Effect, public FountainParameters {
 public:
  static constexpr int kWordCount = 7;
  static constexpr uint32_t kWaterCells = 35;
  // Enough for a shower that reads as rain: six more drops fall with each word (with the five
  // the effect was first given, two to four streaks a frame showed).
  static constexpr uint32_t kDropCount = 42;
  static constexpr int kSkySlot = 0;
  static constexpr int kStoneSlot = 1;
  static constexpr const char* kFontEntry = "pfuenteagua.tga";
  static constexpr uint32_t kFontHeaderBytes = 18;
  static constexpr float kMaxProjScale = 20.0f;

  static const std::array<const char*, kWordCount> kWords;

  // Reads the letter bitmap from the archive (the demo's own when none is given); a missing or
  // short entry ends the demo with a message naming it.
  explicit FountainEffect(DataArchive* archive = nullptr);

  void Init() override;
  void Render() override;
  void Tick() override;
  int OnCommand(int command) override;
  void Activate() override;

  JellyWord& CurrentWord() { return words[static_cast<size_t>(currentWordIndex)]; }

  float azimuth = 30.0f;
  float polar = 40.0f;
  float polarTarget = 40.0f;
  float polarVelocity = 0.0f;
  float radius = 50.0f;
  int32_t orbiting = 1;
  float zoom = 1.0f;
  float zoomVelocity = 0.0f;
  int32_t wordCount = kWordCount;
  int32_t wordIndex = 0;
  // Set once the closing command has asked the main window to go.
  int32_t endRequested = 0;
  uint32_t textureSlots[2] = {kNoTexture, kNoTexture};
  std::vector<uint8_t> fontBitmap;
  std::vector<JellyWord> words;
  int32_t currentWordIndex = 0;
  // How fast the current word turns about the vertical, radians a step.
  float wordTurnSpeed = 0.0f;
  WaterSurface water;
  RainShower rain;
  Pool pool;

 private:
  void PlaceCamera();
  // The camera at this azimuth with the current polar angle and radius.
  FountainCamera CameraAt(float azimuthDegrees) const;
  // The camera a little ahead on its circle (where it is, when it stands still): the one the
  // current word steers to read from.
  FountainCamera CameraAhead() const;
  // Turns the current word to read from the camera, at once, turning on as the camera circles.
  void TurnCurrentWordToTheCamera();
  // This step's turn of the current word, steering to read from the camera ahead.
  float SteerCurrentWord();
  void RenderNow();

  // What a frame between two steps shows of the step before: the view.
  struct View {
    FountainCamera camera;
    float projScale = 0.0f;
  };
  StepHistory<View> viewBefore;
};

// Reads the raw letter bitmap: the 18 header bytes, then the pixels over them. Returns an empty
// string, or a message naming the entry when it is missing or too short.
std::string ReadFountainFont(DataArchive& archive, std::vector<uint8_t>& bitmap);
