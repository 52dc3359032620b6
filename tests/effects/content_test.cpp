#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "archive/data_archive.h"
#include "content/archive_writer.h"
#include "content/flag_content.h"
#include "content/music/song.h"
#include "content/objects_content.h"
#include "effects/effects_fixture.h"
#include "effects/flag/text_block.h"
#include "effects/objects/objects_effect.h"
#include "math/fast_sqrt.h"
#include "platform/sound/sync_reader.h"
#include "render/picture_readers.h"
#include "sequencing/random_table.h"

namespace {

// The two effects' entries in an archive on disk, read back through the demo's own readers.
class EffectsContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ArchiveWriter writer;
    content::AddFlagContent(writer);
    content::AddObjectsContent(writer);
    const std::vector<uint8_t> bytes = writer.Build();
    path = new std::string((std::filesystem::temp_directory_path() /
                            ("zorvak-effects-content-" + std::to_string(getpid()) + ".dat"))
                               .string());
    std::ofstream(*path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    archive = DataArchive::OpenPath(*path).archive.release();
  }
  static void TearDownTestSuite() {
    delete archive;
    std::filesystem::remove(*path);
    delete path;
  }
  static bool PowerOfTwoUpTo512(int32_t n) { return n > 0 && n <= 512 && (n & (n - 1)) == 0; }

  static std::string* path;
  static DataArchive* archive;
};
std::string* EffectsContent::path = nullptr;
DataArchive* EffectsContent::archive = nullptr;

TEST_F(EffectsContent, OpaquePicturesHaveSizesTheDeviceTakes) {
  ASSERT_NE(archive, nullptr);
  std::vector<uint8_t> rgb(3 * kMaxPicturePixels);
  for (const char* name : {"pbandera.tga", "pfondobandera.tga", "pobjetos.tga"}) {
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadTga24(*archive, name, w, h, rgb), kPictureRead) << name;
    EXPECT_TRUE(PowerOfTwoUpTo512(w)) << name << " " << w;
    EXPECT_TRUE(PowerOfTwoUpTo512(h)) << name << " " << h;
    // Not a flat fill: a picture worth looking at has some range.
    const auto [lo, hi] = std::minmax_element(rgb.begin(), rgb.begin() + 3 * w * h);
    EXPECT_GT(*hi - *lo, 60) << name;
  }
}

TEST_F(EffectsContent, FontHasTheLettersAndABlankCell29) {
  std::vector<uint8_t> rgba(4 * kMaxPicturePixels);
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadTga32(*archive, "pfuente.tga", w, h, rgba), kPictureRead);
  ASSERT_TRUE(PowerOfTwoUpTo512(w));
  ASSERT_TRUE(PowerOfTwoUpTo512(h));
  auto cellStats = [&](int cell, int& opaqueWhite, int& anyAlpha, uint64_t& hash) {
    opaqueWhite = anyAlpha = 0;
    hash = 1469598103934665603ull;
    const int x0 = static_cast<int>(std::ceil(cell % 6 * w / 6.0));
    const int x1 = static_cast<int>(std::floor((cell % 6 + 1) * w / 6.0));
    const int y0 = static_cast<int>(std::ceil(cell / 6 * h / 5.0));
    const int y1 = static_cast<int>(std::floor((cell / 6 + 1) * h / 5.0));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * w + x)];
        if (p[3] > 0) ++anyAlpha;
        if (p[3] == 255 && p[0] == 255) ++opaqueWhite;
        hash = (hash ^ p[3]) * 1099511628211ull;
      }
    }
  };
  std::vector<uint64_t> hashes;
  for (int cell = 0; cell < 26; ++cell) {
    int white = 0, any = 0;
    uint64_t hash = 0;
    cellStats(cell, white, any, hash);
    EXPECT_GT(white, 100) << static_cast<char>('A' + cell);
    // The dark rim around each letter has alpha too.
    EXPECT_GT(any, white) << static_cast<char>('A' + cell);
    hashes.push_back(hash);
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
  for (int cell : {26, 27, 28, 29}) {
    int white = 0, any = 0;
    uint64_t hash = 0;
    cellStats(cell, white, any, hash);
    EXPECT_EQ(any, 0) << cell;
  }
}

TEST_F(EffectsContent, TextLoadsWithTitleAnchoredLineAndCredits) {
  TextBlock block;
  FlagParameters owner;
  ASSERT_EQ(block.Load(owner, *archive, kFlagTextEntry), "");
  ASSERT_GE(block.lineCount, 3u);
  const std::vector<std::string> lines = content::FlagTextLines();
  for (uint32_t k = 0; k < block.lineCount; ++k) {
    EXPECT_GT(block.lines[k].charCount, 0u) << k;
    for (char c : lines[k]) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ') << lines[k];
  }
  // The title and the anchored line must fit the screen at their fixed glyph widths.
  EXPECT_LE(block.lines[0].charCount * 0.2f, 2.0f);
  EXPECT_LE(block.lines[1].charCount * 0.16f, 2.0f);
}

TEST_F(EffectsContent, EveryLineIsOnScreenWhenTheFlagLeaves) {
  // The lines fall only while the flag is shown: play its steps of the story, from the music's
  // switch to the flag to the next switch, as the demo does from start-up.
  std::string error;
  const auto syncs = platform::sound::ListSyncCommands(content::music::BuildSong(), &error);
  ASSERT_TRUE(error.empty()) << error;
  double from = -1.0, to = -1.0;
  for (const auto& c : syncs) {
    if (c.command >= 10) continue;
    if (c.command == 1) {
      from = c.timeMs;
    } else if (from >= 0.0 && to < 0.0) {
      to = c.timeMs;
    }
  }
  ASSERT_GT(to, from);
  InitMathTables();
  FillRandomTable();
  TextBlock block;
  FlagParameters owner;
  ASSERT_EQ(block.Load(owner, *archive, kFlagTextEntry), "");
  const int steps = static_cast<int>((to - from) / 38.0);
  for (int k = 0; k < steps; ++k) block.Update();
  for (uint32_t k = 0; k < block.lineCount; ++k) {
    for (const Vector3& corner : block.lines[k].corner) {
      EXPECT_LT(std::fabs(corner.x), 1.0f) << "line " << k;
      EXPECT_LT(std::fabs(corner.y), 1.0f) << "line " << k;
    }
  }
}

TEST_F(EffectsContent, ParticleIsARunLengthGlowFromCentreToRim) {
  std::vector<uint8_t> indices(kMaxPicturePixels);
  std::array<uint8_t, kPcxPaletteBytes> palette{};
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadPcxArchive(*archive, "pparticula.pcx", w, h, indices, palette), kPictureRead);
  ASSERT_TRUE(PowerOfTwoUpTo512(w));
  ASSERT_EQ(w, h);
  EXPECT_EQ(indices[static_cast<size_t>(h / 2) * w + w / 2], 0);
  for (int32_t x = 0; x < w; ++x) {
    EXPECT_EQ(indices[x], 255) << x;  // the top row lies outside the glow
  }
  // Brightness falls steadily from the centre outward along a row.
  for (int32_t x = w / 2 + 1; x < w; ++x) {
    EXPECT_GE(indices[static_cast<size_t>(h / 2) * w + x],
              indices[static_cast<size_t>(h / 2) * w + x - 1]);
  }
}

// The swarm as the story plays it: its steps from the music's switch to it up to the next switch,
// each effect command applied before the step at or after its time, as the demo applies commands
// at the start of a frame.
struct SwarmCue {
  int step;
  int command;
};
std::vector<SwarmCue> SwarmStory(int& steps) {
  std::string error;
  const auto syncs = platform::sound::ListSyncCommands(content::music::BuildSong(), &error);
  EXPECT_TRUE(error.empty()) << error;
  double from = -1.0, to = -1.0;
  std::vector<std::pair<double, int>> commands;
  for (const auto& c : syncs) {
    if (c.command < 10) {
      if (c.command == 5) {
        from = c.timeMs;
      } else if (from >= 0.0 && to < 0.0) {
        to = c.timeMs;
      }
    } else if (c.command >= 128 && from >= 0.0 && to < 0.0) {
      commands.emplace_back(c.timeMs, static_cast<int>(c.command));
    }
  }
  EXPECT_GT(to, from);
  steps = static_cast<int>((to - from) / 38.0);
  std::vector<SwarmCue> cues;
  for (const auto& [at, command] : commands) {
    cues.push_back({static_cast<int>(std::ceil((at - from) / 38.0)), command});
  }
  return cues;
}

// How the sprites of one drawn frame add up, on a grid of 4 x 4 pixel cells: the brightest channel
// of the brightest cell, 1 being white. The sprites are added, so a pile of them goes far past 1.
class SpriteBuildUp {
 public:
  static constexpr int kCell = 4;
  SpriteBuildUp(int width, int height, std::vector<float> glow, int glowSize)
      : columns(width / kCell), rows(height / kCell), glow(std::move(glow)), glowSize(glowSize) {}

  float Peak(const std::vector<RecordedDraw>& draws) {
    sum.assign(static_cast<size_t>(columns) * rows * 3, 0.0f);
    for (const RecordedDraw& d : draws) {
      if (d.type != D3DPT_TRIANGLESTRIP || d.vertices.size() != 4) continue;
      const float left = d.vertices[0].sx, right = d.vertices[3].sx;
      const float top = d.vertices[1].sy, bottom = d.vertices[0].sy;
      if (right <= left || bottom <= top) continue;
      const D3DCOLOR c = d.vertices[0].color;
      const float rgb[3] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                            static_cast<float>(c & 0xFF) / 255.0f};
      const int x0 = std::max(0, static_cast<int>(left / kCell));
      const int x1 = std::min(columns - 1, static_cast<int>(right / kCell));
      const int y0 = std::max(0, static_cast<int>(top / kCell));
      const int y1 = std::min(rows - 1, static_cast<int>(bottom / kCell));
      for (int y = y0; y <= y1; ++y) {
        const float v = ((static_cast<float>(y) + 0.5f) * kCell - top) / (bottom - top);
        if (v < 0.0f || v >= 1.0f) continue;
        for (int x = x0; x <= x1; ++x) {
          const float u = ((static_cast<float>(x) + 0.5f) * kCell - left) / (right - left);
          if (u < 0.0f || u >= 1.0f) continue;
          const float a = glow[static_cast<size_t>(static_cast<int>(v * glowSize) * glowSize +
                                                   static_cast<int>(u * glowSize))];
          float* cell = &sum[(static_cast<size_t>(y) * columns + x) * 3];
          for (int k = 0; k < 3; ++k) cell[k] += rgb[k] * a;
        }
      }
    }
    return *std::max_element(sum.begin(), sum.end());
  }

 private:
  int columns, rows;
  std::vector<float> glow;
  int glowSize;
  std::vector<float> sum;
};

TEST_F(EffectsContent, TheSwarmNeverPacksIntoAWhiteKnotThroughItsStory) {
  int steps = 0;
  const std::vector<SwarmCue> story = SwarmStory(steps);
  ASSERT_GT(steps, 400);
  std::vector<uint8_t> indices(kMaxPicturePixels);
  std::array<uint8_t, kPcxPaletteBytes> palette{};
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadPcxArchive(*archive, "pparticula.pcx", w, h, indices, palette), kPictureRead);
  std::vector<float> glow(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < glow.size(); ++i) glow[i] = (255.0f - indices[i]) / 255.0f;

  InitMathTables();
  // The demo's draws at this point depend on everything before it; any draws show the knot: the
  // explosions at the end of the chorus and the softer push let the cloud fall back into a ball
  // about a third of its usual size, its sprites piled up to six to twelve times white.
  for (unsigned seed : {1u, 77u, 4242u}) {
    SeedDemoRandom(seed);
    RecordingRenderer recorder(640, 480);
    ObjectsEffect effect;
    effect.screenWidth = 640;
    effect.screenHeight = 480;
    effect.aspect = 640.0f / 480.0f;
    SpriteBuildUp buildUp(640, 480, glow, w);
    size_t cue = 0;
    float brightest = 0.0f;
    double tightest = 1e9, fullLight = 0.0;
    for (int step = 0; step < steps; ++step) {
      for (; cue < story.size() && story[cue].step <= step; ++cue) {
        effect.OnCommand(story[cue].command);
      }
      effect.Tick();
      recorder.device.draws.clear();
      effect.swarm.Draw();
      brightest = std::max(brightest, buildUp.Peak(recorder.device.draws));

      ParticleSprite sprites[ParticleSwarm::kParticleCount];
      float light[ParticleSwarm::kParticleCount];
      double spread = 0.0;
      for (int i = 0; i < ParticleSwarm::kParticleCount; ++i) {
        sprites[i] = effect.SpriteOf(effect.swarm.particles[i]);
        spread += effect.swarm.particles[i].worldPosition.LengthSquared();
      }
      ParticleSwarm::CrowdBrightness(sprites, light);
      fullLight += static_cast<double>(std::count(std::begin(light), std::end(light), 1.0f)) /
                   ParticleSwarm::kParticleCount / steps;
      // The cloud starts as a cube of +-100 and first settles.
      if (step > 30) {
        tightest = std::min(tightest, std::sqrt(spread / ParticleSwarm::kParticleCount));
      }
    }
    EXPECT_LT(brightest, 4.0f) << "seed " << seed;
    // Its usual radius (root mean square) is 60 to 110.
    EXPECT_GT(tightest, 34.0) << "seed " << seed;
    // Away from the crowded spots every sprite keeps its full light.
    EXPECT_GT(fullLight, 0.9) << "seed " << seed;
  }
}

TEST(PcxEncoder, HighValuesAndLongRunsAreEscaped) {
  std::vector<uint8_t> indices(2 * 70, 0xC5);
  indices[0] = 3;
  const std::vector<uint8_t> pcx = content::EncodePcx8(indices, 70, 2);
  // Row 0: the literal 3, then 63 + 6 copies of 0xC5 as two runs; row 1: 63 + 7.
  const std::vector<uint8_t> expected = {3, 0xFF, 0xC5, 0xC6, 0xC5, 0xFF, 0xC5, 0xC7, 0xC5, 12};
  ASSERT_GE(pcx.size(), 128 + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pcx.begin() + 128));
  EXPECT_THROW(content::EncodePcx8(indices, 69, 2), std::invalid_argument);
}

}  // namespace
