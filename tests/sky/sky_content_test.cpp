/*
 * Builds the sky entries with the content code, writes them to a temporary archive once for the
 * suite, and checks what the demo's readers get back from it. The fixture's static path and
 * archive are shared by the tests, which only read them. Mesh, pictures and sprites go through
 * that archive, while the tiling test draws its images directly and the glow curve is checked by
 * calling its function.
 */
#include "content/sky_content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "content/archive_writer.h"
#include "effects/effects_fixture.h"
#include "effects/sky/morph_mesh.h"
#include "render/picture_readers.h"

namespace {

// The sky effect's entries in an archive on disk, read back through the demo's own readers.
class SkyContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ArchiveWriter writer;
    content::AddSkyContent(writer);
    const std::vector<uint8_t> bytes = writer.Build();
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("zorvak-sky-content-" + std::to_string(getpid()) + ".dat"));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the archive is opened below.
    std::ofstream(*path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Ownership passes to the static pointer, which TearDownTestSuite deletes; a null one is
    // caught by the ASSERT_NE in the tests that read it.
    archive = DataArchive::OpenPath(path->string()).archive.release();
  }
  static void TearDownTestSuite() {
    delete archive;
    std::filesystem::remove(*path);
    delete path;
  }
  // Clearing the lowest set bit leaves 0 only for a power of two: 256 & 255 is 0, but 96 & 95 is
  // 64. Zero would pass that test too, hence n > 0.
  static bool PowerOfTwoUpTo512(int32_t n) { return n > 0 && n <= 512 && (n & (n - 1)) == 0; }

  static std::filesystem::path* path;
  static DataArchive* archive;
};
std::filesystem::path* SkyContent::path = nullptr;
DataArchive* SkyContent::archive = nullptr;

TEST_F(SkyContent, BodyIsAClosedOutwardMeshWithSeveralKeyFrames) {
  ASSERT_NE(archive, nullptr);
  MorphMeshData data;
  ASSERT_EQ(ReadMorphMeshData(*archive, "pp.dat", data), "");
  EXPECT_GE(data.vertexCount, 500u);
  EXPECT_LE(data.vertexCount, 2000u);
  EXPECT_GE(data.frameCount, 4u);
  // Closed: every side is shared by exactly two triangles, once in each direction.
  std::map<std::pair<uint32_t, uint32_t>, int> sides;
  for (size_t k = 0; k < data.triangles.size(); k += 3) {
    // Triangle (4, 7, 9) counts 4→7, 7→9 and 9→4. A neighbour wound the wrong way would repeat a
    // direction and raise its count to 2.
    for (int s = 0; s < 3; ++s) ++sides[{data.triangles[k + s], data.triangles[k + (s + 1) % 3]}];
  }
  for (const auto& [side, count] : sides) {
    ASSERT_EQ(count, 1);
    ASSERT_EQ(sides.count({side.second, side.first}), 1u);
  }
  // Both halves are edge counts: edges stores two indices per edge, and sides holds each edge in
  // both directions.
  EXPECT_EQ(data.edges.size() / 2, sides.size() / 2);
  // In every frame the triangles turn outward and the shape differs from the others.
  for (uint32_t f = 0; f < data.frameCount; ++f) {
    const Vector3* p = data.positions.data() + static_cast<size_t>(f) * data.vertexCount;
    int inward = 0;
    float volume = 0.0f;
    for (size_t k = 0; k < data.triangles.size(); k += 3) {
      const Vector3 &a = p[data.triangles[k]], &b = p[data.triangles[k + 1]],
                    &c = p[data.triangles[k + 2]];
      // Six times the signed volume of the tetrahedron from the origin to this triangle; over a
      // closed mesh the sum is the enclosed volume, positive when the winding is outward.
      const float v = Vector3::Dot(a, Vector3::Cross(b, c));
      volume += v / 6.0f;
      // a + b + c points from the origin to the triangle's centre, so a negative product means the
      // face turns towards the origin.
      inward += Vector3::Dot(Vector3::Cross(b - a, c - a), a + b + c) < 0.0f;
    }
    EXPECT_GT(volume, 1000.0f) << f;
    // Fewer than one triangle in twenty may do so, such as under 100 of 2000.
    EXPECT_LT(inward, static_cast<int>(data.triangles.size() / 3 / 20)) << f;
    if (f > 0) {
      float moved = 0.0f;
      for (uint32_t v = 0; v < data.vertexCount; ++v) {
        // The distance is taken from frame 0, whose positions come first in the array.
        moved = std::max(moved, (p[v] - data.positions[v]).Length());
      }
      EXPECT_GT(moved, 3.0f) << f;
    }
  }
}

TEST_F(SkyContent, PicturesHaveSizesTheDeviceTakesAndSomeRange) {
  ASSERT_NE(archive, nullptr);
  std::vector<uint8_t> rgb(3 * kMaxPicturePixels);
  for (const char* name : {"pcielom.tga", "pfondo.tga", "pfondo2.tga"}) {
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadTga24(*archive, name, w, h, rgb), kPictureRead) << name;
    EXPECT_TRUE(PowerOfTwoUpTo512(w) && PowerOfTwoUpTo512(h)) << name;
    // The buffer is sized for the largest picture and reused, so only the first 3 * w * h bytes
    // belong to this one.
    const auto [lo, hi] = std::minmax_element(rgb.begin(), rgb.begin() + 3 * w * h);
    EXPECT_GT(*hi - *lo, 60) << name;
  }
}

TEST_F(SkyContent, SkyLayersTileSoTheirSlidingShowsNoSeam) {
  auto step = [](const content::Rgba& a, const content::Rgba& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  };
  for (const content::Image& image : {content::DrawSkyLayer(), content::DrawSkyWisps()}) {
    const int n = image.Width();
    // Wrapping across an edge changes no more than stepping inside the picture does.
    int inside = 0, across = 0;
    for (int k = 0; k < n; ++k) {
      for (int j = 0; j + 1 < n; ++j) {
        inside = std::max({inside, step(image.At(j, k), image.At(j + 1, k)),
                           step(image.At(k, j), image.At(k, j + 1))});
      }
      // When the picture repeats, its last column or row lies next to its first.
      across = std::max({across, step(image.At(0, k), image.At(n - 1, k)),
                         step(image.At(k, 0), image.At(k, n - 1))});
    }
    EXPECT_LE(across, inside);
    // A flat picture would pass the seam check with 0 on both sides.
    EXPECT_GT(inside, 0);
  }
}

TEST_F(SkyContent, SpritesAreClearAtTheirEdgesAndGlowInside) {
  ASSERT_NE(archive, nullptr);
  std::vector<uint8_t> indices(kMaxPicturePixels);
  std::array<uint8_t, kPcxPaletteBytes> palette{};
  std::vector<std::string> names;
  for (int k = 0; k < 10; ++k) names.push_back("pShine" + std::to_string(k) + ".pcx");
  for (int k = 0; k < 5; ++k) names.push_back("pFlare" + std::to_string(k) + ".pcx");
  std::vector<uint8_t> firstShine;
  for (const std::string& name : names) {
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadPcxArchive(*archive, name.c_str(), w, h, indices, palette), kPictureRead) << name;
    EXPECT_TRUE(PowerOfTwoUpTo512(w) && w == h) << name;
    uint8_t edge = 0, inside = 0;
    for (int k = 0; k < w; ++k) {
      edge = std::max({edge, indices[k], indices[static_cast<size_t>(k) * w],
                       indices[static_cast<size_t>(h - 1) * w + k]});
    }
    for (int k = 0; k < w * h; ++k) inside = std::max(inside, indices[k]);
    EXPECT_EQ(edge, 0) << name;
    // Brightest texels sit near index 128, where the alpha-index texel adds the most.
    EXPECT_GE(inside, 80) << name;
    EXPECT_LE(inside, 128) << name;
    // Copied because the next picture overwrites indices; pShine0 precedes pShine5 in names, so
    // the copy is ready for the comparison.
    if (name == "pShine0.pcx") firstShine.assign(indices.begin(), indices.begin() + w * h);
    if (name == "pShine5.pcx") {
      EXPECT_FALSE(std::equal(firstShine.begin(), firstShine.end(), indices.begin())) << name;
    }
  }
  EXPECT_EQ(content::GlowIndex(0.0f), 0);
  EXPECT_EQ(content::GlowIndex(1.0f), 128);
  // The texel adds (1 - i) * i, at most 0.25 at i = 0.5, so half a glow should add 0.125. Index 37
  // gives about 0.124, within the rounding allowed.
  const float i = content::GlowIndex(0.5f) / 255.0f;
  EXPECT_NEAR((1.0f - i) * i, 0.125f, 0.003f);
}

}  // namespace
