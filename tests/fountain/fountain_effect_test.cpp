/*
 * Runs the fountain scene without its real program around it: commands go in, ticks advance the
 * camera, words and rain, and the tests read the state or the recorded draws. A command takes
 * effect on the state at once, while motion and the projection scale follow only with the next
 * tick, so the order of the two matters. The fixture fills the random table and supplies an
 * archive with the drawn letter bitmap before an effect is constructed. One test needs a real
 * window, because the sentence ends by closing it, and another replays the whole scene's commands.
 */
#include "effects/fountain/fountain_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "content/fountain_content.h"
#include "effects/effects_fixture.h"
#include "sequencing/demo_state.h"
#include "sequencing/random_table.h"

namespace {

// A plain global because the window procedure has no object to count in; the window test resets it
// before use.
int destroyMessages = 0;

// Messages are counted and still passed on: without the default handling of the creation messages,
// CreateWindowExA would fail.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) ++destroyMessages;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Built from an iterator range, so zero bytes in the bitmap stay in the string instead of ending
// it.
std::string FontEntry() {
  const std::vector<uint8_t> bytes = content::EncodeTopDownTga24(content::DrawFountainFont());
  return {bytes.begin(), bytes.end()};
}

// The effect gets a pointer to the archive. As a member of the fixture, the archive outlives the
// effect that a test body constructs.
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
    // One cube stands for one set pixel of a letter, so HEY must have more than 30.
    EXPECT_GT(effect.words[k].CubeCount(), 10u * effect.words[k].text.size()) << expected[k];
    EXPECT_GT(effect.words[k].clusterCount, 0u);
  }
  EXPECT_EQ(&effect.CurrentWord(), &effect.words[0]);
  // Each word draws its own rotation.
  EXPECT_NE(effect.words[0].rotation.m[0], effect.words[1].rotation.m[0]);
  EXPECT_EQ(effect.rain.ActiveCount(), 0u);
}

// The pixels take 26 letters * 8 columns * 12 rows * 3 bytes = 7488 bytes after an 18-byte header.
// One byte less is refused, and the message gives the size of the whole entry, 18 + 7487 = 7505.
TEST(FountainFont, MissingOrShortEntryIsNamed) {
  std::vector<uint8_t> bitmap;
  ArchiveFile none{{"other.tga", "x"}};
  EXPECT_EQ(ReadFountainFont(none.Archive(), bitmap),
            "Error reading pfuenteagua.tga: entry missing");
  ArchiveFile shortFile{{"pfuenteagua.tga", std::string(18 + 7487, '\0')}};
  EXPECT_EQ(ReadFountainFont(shortFile.Archive(), bitmap),
            "Error reading pfuenteagua.tga: letter pixels at offset 18 need 7488 bytes, the entry "
            "holds 7505");
  // Header and pixels have different fill bytes, so a 5 at the front of the result shows that
  // exactly the header was skipped.
  ArchiveFile exact{{"pfuenteagua.tga", std::string(18, '\x07') + std::string(7488, '\x05')}};
  ASSERT_EQ(ReadFountainFont(exact.Archive(), bitmap), "");
  ASSERT_EQ(bitmap.size(), 7488u);
  EXPECT_EQ(bitmap[0], 5);
  EXPECT_EQ(bitmap[7487], 5);
}

TEST_F(FountainEffectTest, CameraCirclesAndTheZoomSpringSettles) {
  FountainEffect effect(&file.Archive());
  effect.Tick();
  // The orbit advances 1.5 degrees a tick, here from 30.
  EXPECT_FLOAT_EQ(effect.azimuth, 31.5f);
  // The angle is in radians: 9.8 is about 0.375 past three half turns, so the scale is about 2.54.
  EXPECT_NEAR(effect.projScale, 1.0 / std::tan(9.8), 1e-4);
  // Degrees to radians with 3.1415 / 180. The expected value has to use the same rounded factor as
  // the camera to agree within the tolerance.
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
  // 407 is 151 plus 256; the bits above the low byte do not change which command it is. Each punch
  // adds 0.2 to the velocity, so two before a tick add up.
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
  // Exact equality shows that the limit was really reached; otherwise the bounds in the loop could
  // hold without it ever acting.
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
    // Every second command carries 512 on top and must still flip the target between 60 and 30.
    effect.OnCommand(150 + 512 * (k % 2));
    EXPECT_EQ(effect.polarTarget, targets[k]) << k;
  }
  // Includes both neighbours of the used range 150..154, and 0x1FF, whose low byte is 255. Each
  // command of the range has one field checked here, so a stray match would show in one of them.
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
  // Set before the effect receives commands, since the closing request finds its window through
  // this global.
  mainWindow = window;
  destroyMessages = 0;

  FountainEffect effect(&file.Archive());
  const char* words[] = {"THIS", "IS", "THE", "REAL", "WATER", "DREAM"};
  // Each new word adds six drops.
  const uint32_t drops[] = {6, 12, 18, 24, 30, 36};
  for (int k = 0; k < 6; ++k) {
    effect.OnCommand(153);
    EXPECT_EQ(effect.CurrentWord().text, words[k]);
    EXPECT_EQ(effect.rain.ActiveCount(), drops[k]) << words[k];
    EXPECT_EQ(destroyMessages, 0);
  }
  // DREAM is the last word, so the seventh command has none to move to: it closes the window,
  // fills the rain to its limit and leaves the word as it is.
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

  // Cleared so that later tests cannot reach this window through the global.
  mainWindow = nullptr;
  DestroyWindow(window);
}

// The scene's own commands, at the step (of 38 ms, from the switch to the scene) they come at:
// words floating up to nine seconds while the camera circles, tips, stops and circles again.
// Every word reads on the screen left to right and within a few degrees of level for as long as
// it is whole (a word turned only as it came ended upside down).
TEST_F(FountainEffectTest, EveryWordReadsLevelOnScreenForAsLongAsItFloats) {
  struct Cue {
    int step;
    int command;
  };
  // Steps must not decrease: the loop below waits for an exact match on the next cue, so one
  // listed too late would never fire and would hold back all that follow. Two cues may share a
  // step, as at 253.
  const Cue story[] = {{101, 151}, {152, 153}, {202, 150}, {227, 152}, {253, 153}, {253, 150},
                       {303, 151}, {354, 153}, {404, 154}, {429, 152}, {455, 153}, {505, 154},
                       {505, 151}, {556, 153}, {632, 152}, {657, 153}, {707, 151}};
  constexpr int kLastStep = 897;
  RecordingRenderer recorder(640, 480);
  FountainEffect effect(&file.Archive());
  effect.Activate();
  // The first cube of the first and of the last letter: the leftmost pixels of their top rows,
  // one row of the font (the cubes come letter by letter, row by row).
  auto topRow = [&](char letter, uint32_t& count) {
    // Starts one past the last row, so the first set pixel lowers it. The count covers all the
    // letter's pixels, which is also its number of cubes.
    uint32_t top = JellyWord::kFontHeight;
    count = 0;
    for (uint32_t r = 0; r < JellyWord::kFontHeight; ++r) {
      for (uint32_t c = 0; c < JellyWord::kLetterWidth; ++c) {
        if (!JellyWord::PixelSet(effect.fontBitmap.data(), letter, r, c)) continue;
        top = std::min(top, r);
        ++count;
      }
    }
    return top;
  };
  auto middle = [](const JellyCube& cube) {
    // The mean of the eight corners, each weighted 1/8, since a soft cube has no fixed centre.
    Vector3 sum;
    for (const JellyCorner& c : cube.corners) sum += c.position * 0.125f;
    return sum;
  };
  auto onScreen = [&](const Vector3& p) {
    const Vector3 c = effect.camera.ToCamera(p);
    // In pixels the two axes scale alike: x by half the height, as y.
    return Vector3{c.x / c.z, c.y / c.z, 0.0f};
  };
  size_t next = 0;
  float steepest[FountainEffect::kWordCount] = {};
  int floated[FountainEffect::kWordCount] = {};
  for (int step = 0; step < kLastStep; ++step) {
    // Cues run before the tick, so a new word is already measured in the step it arrives.
    for (; next < std::size(story) && story[next].step == step; ++next)
      effect.OnCommand(story[next].command);
    effect.Tick();
    const JellyWord& word = effect.CurrentWord();
    // A burst word has no reading direction; measuring resumes with the next word.
    if (word.broken != 0) continue;
    uint32_t firstCount = 0, lastCount = 0;
    // Both cubes must come from the same font row, or the difference in rows would be measured as
    // tilt.
    ASSERT_EQ(topRow(word.text.front(), firstCount), topRow(word.text.back(), lastCount));
    // Counting back from the end by the last letter's cubes gives the index of its first one.
    const Vector3 rows = onScreen(middle(word.cubes[word.cubes.size() - lastCount])) -
                         onScreen(middle(word.cubes.front()));
    ASSERT_GT(rows.x, 0.0f) << word.text << " reads right to left at step " << step;
    // Screen y grows downwards; either way round is a tilt.
    const float degrees = std::fabs(std::atan2(rows.y, rows.x)) * 57.29578f;
    steepest[effect.currentWordIndex] = std::max(steepest[effect.currentWordIndex], degrees);
    ++floated[effect.currentWordIndex];
  }
  for (int k = 0; k < FountainEffect::kWordCount; ++k) {
    // Guards against a word passing because it was hardly measured. THIS is whole from step 152
    // until it bursts at 227, which is 75 steps, or 2.85 seconds.
    EXPECT_GT(floated[k], 70) << FountainEffect::kWords[k];
    EXPECT_LT(steepest[k], 12.0f) << FountainEffect::kWords[k];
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
  // Placed after the ticks, which would have moved it. The two positions differ by 1 in height,
  // which gives the streak its length.
  effect.rain.drops[0].position = {0.0f, 0.0f, 0.0f};
  effect.rain.drops[0].previousPosition = {0.0f, 0.0f, 1.0f};
  effect.Render();

  const auto& draws = recorder.device.draws;
  ASSERT_FALSE(draws.empty());
  // Walks the draws in recorded order through word, pool, water and rain; each part starts where
  // the one before ended, so a draw out of place fails.
  size_t k = 0;
  const size_t faces = effect.CurrentWord().VisibleFaceCount();
  for (; k < faces; ++k) {
    ASSERT_EQ(draws[k].type, D3DPT_TRIANGLEFAN) << k;
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  }
  size_t poolTriangles = 0;
  // The number of pool triangles is not fixed here, so they are counted up to the first draw of
  // another type. The drop is a triangle list too, but the water strips separate it from the pool.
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
  // A burst word draws all six faces of each cube, not just those counted as visible while it was
  // whole.
  ASSERT_EQ(fans.size(), 6u * effect.CurrentWord().CubeCount());
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(fans[0]->states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);
}

}  // namespace
