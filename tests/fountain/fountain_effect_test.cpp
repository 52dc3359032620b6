#include "effects/fountain/fountain_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/fountain_content.h"
#include "effects/effects_fixture.h"
#include "sequencing/demo_state.h"
#include "sequencing/random_table.h"

namespace {

int destroyMessages = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) ++destroyMessages;
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string FontEntry() {
  const std::vector<uint8_t> bytes = content::EncodeTopDownTga24(content::DrawFountainFont());
  return {bytes.begin(), bytes.end()};
}

class FountainEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { FillRandomTable(); }
  ArchiveFile file{{"pfuenteagua.tga", FontEntry()}};
};

TEST_F(FountainEffectTest, BuildsTheSevenWordsFromTheLetterBitmap) {
  FountainEffect effect(&file.Archive());
  ASSERT_EQ(effect.words.size(), 7u);
  const char* expected[] = {"HEY", "THIS", "IS", "THE", "REAL", "WATER", "DREAM"};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(effect.words[k].text, expected[k]);
    EXPECT_GT(effect.words[k].CubeCount(), 10u * effect.words[k].text.size()) << expected[k];
    EXPECT_GT(effect.words[k].clusterCount, 0u);
  }
  EXPECT_EQ(&effect.CurrentWord(), &effect.words[0]);
  // Each word draws its own rotation.
  EXPECT_NE(effect.words[0].rotation.m[0], effect.words[1].rotation.m[0]);
  EXPECT_EQ(effect.rain.ActiveCount(), 0u);
}

TEST(FountainFont, MissingOrShortEntryIsNamed) {
  std::vector<uint8_t> bitmap;
  ArchiveFile none{{"other.tga", "x"}};
  EXPECT_EQ(ReadFountainFont(none.Archive(), bitmap),
            "Error reading pfuenteagua.tga: entry missing");
  ArchiveFile shortFile{{"pfuenteagua.tga", std::string(18 + 7487, '\0')}};
  EXPECT_EQ(ReadFountainFont(shortFile.Archive(), bitmap),
            "Error reading pfuenteagua.tga: letter pixels at offset 18 need 7488 bytes, the entry "
            "holds 7505");
  ArchiveFile exact{{"pfuenteagua.tga", std::string(18, '\x07') + std::string(7488, '\x05')}};
  ASSERT_EQ(ReadFountainFont(exact.Archive(), bitmap), "");
  ASSERT_EQ(bitmap.size(), 7488u);
  EXPECT_EQ(bitmap[0], 5);
  EXPECT_EQ(bitmap[7487], 5);
}

TEST_F(FountainEffectTest, CameraCirclesAndTheZoomSpringSettles) {
  FountainEffect effect(&file.Archive());
  effect.Tick();
  EXPECT_FLOAT_EQ(effect.azimuth, 31.5f);
  EXPECT_NEAR(effect.projScale, 1.0 / std::tan(9.8), 1e-4);
  const float a = 31.5f * 0.01745277777777778f;
  const float b = 40.0f * 0.01745277777777778f;
  EXPECT_NEAR(effect.camera.eye.x, 50.0f * std::cos(a) * std::sin(b), 1e-3f);
  EXPECT_NEAR(effect.camera.eye.z, 50.0f * std::cos(b), 1e-3f);
  // The target lies straight ahead at its distance.
  const Vector3 ahead = effect.camera.ToCamera(effect.camera.target);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
  EXPECT_NEAR(ahead.z, (effect.camera.target - effect.camera.eye).Length(), 1e-2f);

  effect.OnCommand(151);
  EXPECT_FLOAT_EQ(effect.zoomVelocity, 0.2f);
  effect.OnCommand(151 + 256);
  EXPECT_FLOAT_EQ(effect.zoomVelocity, 0.4f);
  effect.Tick();
  EXPECT_GT(effect.zoom, 1.3f);
  for (int k = 0; k < 400; ++k) effect.Tick();
  EXPECT_NEAR(effect.zoom, 1.0f, 1e-3f);

  // Four punches at once would swing the angle past the tangent's pole: the scale holds the
  // closest zoom and never turns the picture over.
  for (int k = 0; k < 4; ++k) effect.OnCommand(151);
  float largest = 0.0f;
  for (int k = 0; k < 60; ++k) {
    effect.Tick();
    ASSERT_GT(effect.projScale, 0.0f) << k;
    ASSERT_LE(effect.projScale, FountainEffect::kMaxProjScale) << k;
    largest = std::max(largest, effect.projScale);
  }
  EXPECT_EQ(largest, FountainEffect::kMaxProjScale);
  for (int k = 0; k < 600; ++k) effect.Tick();
  EXPECT_NEAR(effect.projScale, 1.0 / std::tan(9.8), 1e-3);

  // Stopping the orbit holds the camera where it is.
  effect.OnCommand(154);
  const float held = effect.azimuth;
  effect.Tick();
  EXPECT_EQ(effect.azimuth, held);
  effect.OnCommand(154);
  effect.Tick();
  EXPECT_FLOAT_EQ(effect.azimuth, held + 1.5f);
}

TEST_F(FountainEffectTest, PolarTargetCyclesAndOtherCommandsDoNothing) {
  FountainEffect effect(&file.Archive());
  const float targets[] = {60.0f, 30.0f, 60.0f, 30.0f};
  for (int k = 0; k < 4; ++k) {
    effect.OnCommand(150 + 512 * (k % 2));
    EXPECT_EQ(effect.polarTarget, targets[k]) << k;
  }
  for (const int command : {64, 149, 155, 200, 140, 0x1FF}) {
    effect.OnCommand(command);
    EXPECT_EQ(effect.polarTarget, 30.0f) << command;
    EXPECT_EQ(effect.zoomVelocity, 0.0f) << command;
    EXPECT_EQ(effect.wordIndex, 0) << command;
    EXPECT_EQ(effect.orbiting, 1) << command;
    EXPECT_EQ(effect.CurrentWord().broken, 0) << command;
  }
  effect.OnCommand(152);
  EXPECT_EQ(effect.CurrentWord().broken, 1);
  EXPECT_EQ(effect.words[1].broken, 0);
}

TEST_F(FountainEffectTest, WordCommandsSpellTheSentenceThenCloseTheWindow) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.lpszClassName = "fountain-test-window";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "fountain-test-window", "test", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                64, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  mainWindow = window;
  destroyMessages = 0;

  FountainEffect effect(&file.Archive());
  const char* words[] = {"THIS", "IS", "THE", "REAL", "WATER", "DREAM"};
  const uint32_t drops[] = {6, 12, 18, 24, 30, 36};
  for (int k = 0; k < 6; ++k) {
    effect.OnCommand(153);
    EXPECT_EQ(effect.CurrentWord().text, words[k]);
    EXPECT_EQ(effect.rain.ActiveCount(), drops[k]) << words[k];
    EXPECT_EQ(destroyMessages, 0);
  }
  effect.OnCommand(153 + 256);
  EXPECT_EQ(destroyMessages, 1);
  EXPECT_EQ(effect.rain.ActiveCount(), FountainEffect::kDropCount);
  EXPECT_EQ(effect.CurrentWord().text, "DREAM");
  // Later word commands ask nothing more and keep the rain within its drops.
  effect.OnCommand(153);
  effect.OnCommand(153);
  EXPECT_EQ(destroyMessages, 1);
  EXPECT_EQ(effect.rain.ActiveCount(), FountainEffect::kDropCount);
  effect.Tick();  // with every drop falling

  mainWindow = nullptr;
  DestroyWindow(window);
}

// While the camera circles, a new word reads left to right from the camera for the whole two bars
// (about 100 steps) it floats, not only as it comes.
TEST_F(FountainEffectTest, ANewWordReadsLeftToRightWhileTheCameraCircles) {
  FountainEffect effect(&file.Archive());
  ASSERT_EQ(effect.orbiting, 1);
  effect.OnCommand(153);
  const JellyWord& word = effect.CurrentWord();
  auto middle = [](const JellyCube& cube) {
    Vector3 sum;
    for (const JellyCorner& c : cube.corners) sum += c.position * 0.125f;
    return sum;
  };
  for (int step = 0; step < 100; ++step) {
    const Vector3 rows = middle(word.cubes.back()) - middle(word.cubes.front());
    ASSERT_GT(Vector3::Dot(rows, effect.camera.right), 0.0f) << "step " << step;
    effect.Tick();
  }
}

TEST_F(FountainEffectTest, RenderDrawsWordPoolWaterAndRainInOrder) {
  RecordingRenderer recorder(640, 480);
  FountainEffect effect(&file.Archive());
  effect.Activate();
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
  effect.OnCommand(153);
  effect.OnCommand(153);
  effect.rain.SetActiveCount(1);  // one drop falls
  for (int k = 0; k < 3; ++k) effect.Tick();
  effect.rain.drops[0].position = {0.0f, 0.0f, 0.0f};
  effect.rain.drops[0].previousPosition = {0.0f, 0.0f, 1.0f};
  effect.Render();

  const auto& draws = recorder.device.draws;
  ASSERT_FALSE(draws.empty());
  size_t k = 0;
  const size_t faces = effect.CurrentWord().VisibleFaceCount();
  for (; k < faces; ++k) {
    ASSERT_EQ(draws[k].type, D3DPT_TRIANGLEFAN) << k;
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  }
  size_t poolTriangles = 0;
  for (; k < draws.size() && draws[k].type == D3DPT_TRIANGLELIST; ++k, ++poolTriangles) {
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);
  }
  EXPECT_GT(poolTriangles, 4u);
  for (size_t strip = 0; strip < 35; ++strip, ++k) {
    ASSERT_LT(k, draws.size());
    ASSERT_EQ(draws[k].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_ADD);
  }
  ASSERT_EQ(draws.size(), k + 1);  // the one falling drop
  EXPECT_EQ(draws[k].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[k].vertices[0].color, RainShower::kStreakColor);
  EXPECT_EQ(draws[k].texture, nullptr);
  EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);

  // A burst word is drawn after the water, blended.
  recorder.device.draws.clear();
  effect.OnCommand(152);
  effect.Tick();
  effect.Render();
  const auto& after = recorder.device.draws;
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after[0].type, D3DPT_TRIANGLEFAN);
  const auto fans = DrawsOfType(recorder.device, D3DPT_TRIANGLEFAN);
  ASSERT_EQ(fans.size(), 6u * effect.CurrentWord().CubeCount());
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);
}

}  // namespace
