#include <gtest/gtest.h>

#include "effects/effects_fixture.h"
#include "effects/flag/flag_effect.h"
#include "effects/objects/objects_effect.h"

namespace {

TEST(FlagEffectRender, BackgroundFlagThenTextWithTheirStates) {
  RecordingRenderer recorder(640, 480);
  ArchiveFile file{{"parchivo.txt", "3\r\nTITLE\r\nAB CD\r\n\r\n"}};
  FlagEffect effect(&file.Archive());
  effect.screenWidth = 640;
  effect.screenHeight = 480;
  // The anchored line in view, so its corners are on screen.
  effect.Text().lines[1].position = {0.0f, 0.0f, 0.0f};
  effect.Tick();
  EXPECT_EQ(effect.OnCommand(150), 1);
  effect.Render();

  const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  const auto strips = DrawsOfType(recorder.device, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(lists.size(), 1u);
  // 30 cloth strips, then one quad per character: 5 for the title, 5 for "AB CD", none for the
  // empty line.
  ASSERT_EQ(strips.size(), 30u + 5u + 5u);

  const RecordedDraw& background = *lists[0];
  ASSERT_EQ(background.vertices.size(), 6u);
  EXPECT_EQ(background.vertices[4].sx, 640.0f);
  EXPECT_EQ(background.vertices[4].sy, 480.0f);
  EXPECT_EQ(background.vertices[4].tu, 1.0f);
  EXPECT_EQ(background.vertices[4].sz, 0.99f);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);

  const RecordedDraw& cloth = *strips[0];
  EXPECT_EQ(cloth.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);
  EXPECT_EQ(cloth.states.at(D3DRENDERSTATE_ZENABLE), 1u);

  const RecordedDraw& letter = *strips[30 + 5 + 2];  // the space of "AB CD"
  EXPECT_EQ(letter.states.at(D3DRENDERSTATE_ZENABLE), 0u);
  EXPECT_EQ(letter.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(letter.states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
  EXPECT_EQ(letter.states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(letter.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(letter.vertices[0].tu, 5.0f / 6.0f + 1.0f / 510.0f);
  EXPECT_FLOAT_EQ(letter.vertices[3].tv, 1.0f - 1.0f / 510.0f);
  EXPECT_EQ(letter.vertices[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(letter.vertices[0].sz, 0.5f);
  // World -1..1 covers the screen: the line of five 0.16-wide glyphs around x = 0 spans
  // 0.8 units, and its third glyph sits in the middle.
  EXPECT_NEAR((letter.vertices[0].sx + letter.vertices[3].sx) / 2, 320.0f, 0.5f);
  EXPECT_NEAR(letter.vertices[2].sx - letter.vertices[0].sx, 0.16f * 320.0f, 0.5f);
  EXPECT_LT(letter.vertices[0].sy, letter.vertices[1].sy);  // y up in the world, down on screen

  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ZENABLE), 1u);

  effect.Activate();
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_WRAP0), 0u);
}

TEST(ObjectsEffectRender, CopyDimBackgroundThenParticles) {
  RecordingRenderer recorder(640, 480);
  ObjectsEffect effect;
  effect.Tick();
  for (int k = 0; k < 5; ++k) effect.OnCommand(131);
  effect.Render();

  ASSERT_EQ(recorder.backBuffer.copiedFrom.size(), 1u);
  const CopyRect expected = effect.ZoomCopyRect();
  EXPECT_EQ(recorder.backBuffer.copiedFrom[0].left, expected.left);
  EXPECT_EQ(recorder.backBuffer.copiedFrom[0].bottom, expected.bottom);
  EXPECT_EQ(recorder.backBuffer.copiedFrom[0].right, expected.right);
  EXPECT_EQ(recorder.backBuffer.copiedFrom[0].top, expected.top);

  const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  const auto strips = DrawsOfType(recorder.device, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(strips.size(), 150u);

  const RecordedDraw& dim = *lists[0];
  EXPECT_EQ(dim.vertices[0].color, static_cast<uint32_t>(effect.TrailAlphaByte()) << 24);
  EXPECT_EQ(effect.TrailAlphaByte(), 127);
  EXPECT_EQ(dim.states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
  EXPECT_EQ(dim.states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_SRCALPHA);
  EXPECT_EQ(dim.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_ALWAYS);
  EXPECT_EQ(dim.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);
  EXPECT_EQ(dim.texture, nullptr);

  // The background is shown turned by 180 degrees and added.
  const RecordedDraw& background = *lists[1];
  EXPECT_EQ(background.vertices[0].tu, 1.0f);
  EXPECT_EQ(background.vertices[0].tv, 1.0f);
  EXPECT_EQ(background.vertices[4].tu, 0.0f);
  EXPECT_EQ(background.vertices[4].sz, 0.5f);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_ONE);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_ONE);

  for (const RecordedDraw* sprite : strips) {
    EXPECT_EQ(sprite->states.at(D3DRENDERSTATE_ZWRITEENABLE), 0u);
    EXPECT_EQ(sprite->states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(sprite->states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(sprite->states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_ONE);
  }
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ZWRITEENABLE), 1u);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_LESSEQUAL);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
}

TEST(ObjectsEffectRender, ParticleSpriteSize) {
  RecordingRenderer recorder(640, 480);
  ObjectsEffect effect;
  effect.aspect = 640.0f / 480.0f;
  SwarmParticle particle;
  particle.size = 100.0f;
  particle.red = 1.0f;
  particle.green = 0.5f;
  particle.blue = 0.25f;
  effect.DrawParticle(particle);
  ASSERT_EQ(recorder.device.draws.size(), 1u);
  const std::vector<D3DTLVERTEX>& v = recorder.device.draws[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  // k = 1.7321125 * 100 / 350 + 1 (the sparks keep their size from the first distance); half
  // width trunc(trunc(478.4) / 26.67) = 17, half height trunc(358.8) / 20 = 17.
  EXPECT_EQ(v[0].sx, 320.0f - 17.0f);
  EXPECT_EQ(v[0].sy, 240.0f + 17.0f);
  EXPECT_EQ(v[3].sx, 320.0f + 17.0f);
  EXPECT_EQ(v[3].sy, 240.0f - 17.0f);
  EXPECT_EQ(v[0].tu, 1.0f);
  EXPECT_EQ(v[0].tv, 0.0f);
  EXPECT_EQ(v[3].tu, 0.0f);
  EXPECT_EQ(v[3].tv, 1.0f);
  EXPECT_EQ(v[0].color, 0xFFFF7F3Fu);
  EXPECT_EQ(v[0].sz, 0.1f);

  // Thrown to the eye or behind it, a particle is left out instead of drawn mirrored and huge.
  for (float z : {-210.0f, -240.0f, -400.0f}) {
    SCOPED_TRACE(z);
    recorder.device.draws.clear();
    particle.viewPosition.z = z;
    effect.DrawParticle(particle);
    EXPECT_TRUE(recorder.device.draws.empty());
  }
}

}  // namespace

// The effect's own wind (the cloth tests set theirs): it bellies the flag out toward the viewer
// (the eye is at depth 0, the sheet at 330) and lifts it, the whole sheet moving clearly so.
TEST(FlagEffectRender, TheEffectsWindBelliesTheFlagTowardTheViewer) {
  RecordingRenderer recorder(640, 480);
  ArchiveFile file{{"parchivo.txt", "2\r\nA\r\nB\r\n"}};
  FlagEffect effect(&file.Archive());
  const std::vector<ClothParticle> before = effect.FlagCloth().Particles();
  for (int t = 0; t < 60; ++t) effect.Tick();
  Vector3 mean{};
  for (size_t k = 0; k < before.size(); ++k) {
    mean += effect.FlagCloth().Particles()[k].position - before[k].position;
  }
  mean = mean / static_cast<float>(before.size());
  EXPECT_LT(mean.z, -40.0f);
  EXPECT_GT(mean.y, 5.0f);
}
