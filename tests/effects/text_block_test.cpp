/*
 * Checks how a text entry becomes lines on screen and how those lines then move and collide. The
 * loading tests pass text through one helper, which hands back an error message, empty on success,
 * and compare the stored lines with values worked out by hand or from the random table. The motion
 * tests need no archive: they build lines directly, overwrite the few fields a case depends on,
 * run one step and read positions and velocities. Corners come from the update step, so a line has
 * to be updated before it is collided.
 */
#include "effects/flag/text_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effects/effects_fixture.h"
#include "effects/flag/flag_effect.h"
#include "platform/options.h"
#include "sequencing/random_table.h"

namespace {

// About 1/32767, which brings a table value of 0..32767 to 0..1.
constexpr float kUnit = 3.0518509e-05f;

// Puts another entry ahead of the wanted one, so the text has to be found by name and not by
// position.
std::string Load(TextBlock& block, const std::string& contents) {
  ArchiveFile file{{"other.txt", "1\r\n"}, {"parchivo.txt", contents}};
  FlagParameters owner;
  return block.Load(owner, file.Archive(), "parchivo.txt");
}

// The table is filled first because the third line's expected values are recomputed from it. Line
// k takes entries 2 + 4k to 5 + 4k.
TEST(TextBlockLoad, PlacesTitleAnchoredAndOrdinaryLines) {
  FillRandomTable();
  TextBlock block;
  ASSERT_EQ(Load(block, "3\r\nZORVAK\r\nAB CD\r\nhi, Z9\r\n"), "");
  ASSERT_EQ(block.lineCount, 3u);
  // Two discarded draws, then four per line.
  EXPECT_EQ(randomTable.readIndex, 2 + 4 * 3);

  // Mass is characters times glyph width times height, here 6 * 0.2 * 0.32 = 0.384. The starting
  // height grows with the line count: 3 * 0.3 + 2.4 = 3.3, well above the top edge at 1.
  const TextLine& title = block.lines[0];
  EXPECT_EQ(title.charCount, 6u);
  EXPECT_FLOAT_EQ(title.mass, 6 * 0.2f * 0.32f);
  EXPECT_FLOAT_EQ(title.position.y, 3 * 0.3f + 2.4f);
  EXPECT_EQ(title.position.x, 0.0f);
  EXPECT_EQ(title.anchored, 0);

  // The anchored line's mass takes an extra factor of 0.4: 5 * 0.16 * 0.22 = 0.176 becomes 0.0704.
  const TextLine& anchored = block.lines[1];
  EXPECT_EQ(anchored.charCount, 5u);
  EXPECT_EQ(anchored.anchored, 1);
  EXPECT_FLOAT_EQ(anchored.mass, 5 * 0.16f * 0.22f * 0.4f);
  // Whole on screen (y of 1 is the top edge), near the top.
  EXPECT_LT(anchored.position.y + anchored.height / 2, 1.0f);
  EXPECT_GT(anchored.position.y, 0.7f);
  // The letter sheet has six columns and five rows, so a cell's column over 6 gives u and its row
  // over 5 gives v. Cell 29 is column 5 of row 4: u = 5/6, v = 0.8.
  EXPECT_FLOAT_EQ(anchored.glyphUV[1].u, 1.0f / 6.0f);  // 'B'
  EXPECT_FLOAT_EQ(anchored.glyphUV[2].u, 0.8333333f);   // the space: blank cell 29
  EXPECT_FLOAT_EQ(anchored.glyphUV[2].v, 0.8f);

  const TextLine& ordinary = block.lines[2];
  EXPECT_EQ(ordinary.charCount, 6u);
  const int32_t* r = randomTable.values;
  EXPECT_FLOAT_EQ(ordinary.position.x, (r[2 + 8] * kUnit - 0.5f) * 1.5f);
  EXPECT_FLOAT_EQ(ordinary.position.y, 1.4f + 0.3f * 3);
  EXPECT_FLOAT_EQ(ordinary.glyphWidth, (r[2 + 10] * kUnit - 0.2f) * 0.05f + 0.06f);
  EXPECT_FLOAT_EQ(ordinary.height, (r[2 + 11] * kUnit - 0.2f) * 0.1f + 0.13f);
  EXPECT_FLOAT_EQ(ordinary.mass, 6 * ordinary.height * ordinary.glyphWidth);
  EXPECT_FLOAT_EQ(ordinary.damping, 0.8f);
  EXPECT_FLOAT_EQ(ordinary.impulseScale, 0.012f);
  EXPECT_FLOAT_EQ(ordinary.gravity, 0.001f);
  // Lower case, punctuation and digits all take the blank cell; 'Z' is cell 25.
  for (int c : {0, 1, 2, 3, 5}) EXPECT_FLOAT_EQ(ordinary.glyphUV[c].v, 0.8f) << c;
  // Cell 25 is column 1 of row 4. It shares v = 0.8 with the blank cell, so u tells the two apart.
  EXPECT_FLOAT_EQ(ordinary.glyphUV[4].u, 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(ordinary.glyphUV[4].v, 0.8f);
}

// An empty line still counts towards the announced three and is kept. The character count is a
// factor of the mass, so the mass is zero and collisions have to cope with that.
TEST(TextBlockLoad, EmptyLineHasNoMass) {
  TextBlock block;
  ASSERT_EQ(Load(block, "3\r\nT\r\nA\r\n\r\n"), "");
  EXPECT_EQ(block.lines[2].charCount, 0u);
  EXPECT_EQ(block.lines[2].mass, 0.0f);
}

// The longest accepted length; 99 is refused below. The second line is there because a text needs
// at least two.
TEST(TextBlockLoad, AcceptsLinesOfNinetyEightCharacters) {
  TextBlock block;
  ASSERT_EQ(Load(block, "2\r\n" + std::string(98, 'A') + "\r\nB\r\n"), "");
  EXPECT_EQ(block.lines[0].charCount, 98u);
}

TEST(TextBlockLoad, RefusesMalformedText) {
  struct Case {
    const char* what;
    std::string contents;
    const char* reason;
  } cases[] = {
      {"empty entry", "", "empty"},
      {"one line", "1\r\nTITLE\r\n", "at least two"},
      {"negative count", "-4\r\nA\r\nB\r\n", "at least two"},
      {"no count", "TITLE\r\nA\r\n", "line count"},
      {"count with trailing text", "2 lines\r\nA\r\nB\r\n", "line count"},
      {"count beyond the entry", "5\r\nA\r\nB\r\n", "holds 2"},
      {"huge count", "2000000000\r\nA\r\n", "holds 1"},
      {"long line", "2\r\nA\r\n" + std::string(99, 'B') + "\r\n", "longer than 98"},
      {"LF only", "2\r\nA\nB\r\n", "text line 1 does not end with CR LF"},
      {"last line unended", "2\r\nA\r\nB", "text line 2 does not end with CR LF"},
      {"long count line", std::string(1000, '0') + "2\r\nA\r\nB\r\n", "too long"},
  };
  // The count is compared with the lines the entry holds, so a huge one is refused just as 5 is. A
  // thousand zeros before the 2 are refused for their length, although the number itself would do.
  for (const Case& c : cases) {
    TextBlock block;
    const std::string message = Load(block, c.contents);
    EXPECT_NE(message.find("parchivo.txt"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(block.lineCount, 0u) << c.what;
  }
  TextBlock block;
  ArchiveFile file{{"other.txt", "2\r\nA\r\nB\r\n"}};
  FlagParameters owner;
  const std::string missing = block.Load(owner, file.Archive(), "parchivo.txt");
  EXPECT_NE(missing.find("parchivo.txt: the entry is missing"), std::string::npos) << missing;
}

// Many lines: every one meets every other on each tick, so only a screenful is kept, and the
// rest is said rather than making each tick slower with the square of the count.
TEST(TextBlockLoad, ManyLinesKeepTheFirstScreenfulAndSaySo) {
  // All 2000 lines are present, so loading succeeds and the notice goes to stderr instead of the
  // returned message.
  std::string contents = "2000\r\n";
  for (int k = 0; k < 2000; ++k) contents += "line " + std::to_string(k) + "\r\n";
  TextBlock block;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(block, contents), "");
  const std::string said = ::testing::internal::GetCapturedStderr();
  // 64 lines make 64 * 63 / 2 = 2016 pairs, against 1999000 for all 2000.
  EXPECT_EQ(block.lineCount, kMaxTextLines);
  EXPECT_NE(said.find("parchivo.txt: 2000 text lines announced; only the first 64 are shown"),
            std::string::npos)
      << said;
}

TEST(FlagEffectDeathTest, MissingTextEndsTheDemoNamingTheEntry) {
  // This style starts a new process for the statement, so the option set inside it does not reach
  // the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ArchiveFile file{{"other.txt", "2\r\nA\r\nB\r\n"}};
  EXPECT_EXIT(
      {
        platform::GetOptions().headless = true;
        FlagEffect effect(&file.Archive());
      },
      ::testing::ExitedWithCode(1), "ERROR: Error reading parchivo.txt: the entry is missing");
}

// A line of the given size, standing still at a position, its corners computed.
TextLine MakeLine(float x, float y, uint32_t chars, float glyphWidth, float height, float angle) {
  TextLine line;
  line.glyphWidth = glyphWidth;
  line.height = height;
  line.SetText(std::string(chars, 'A'));
  line.position = {x, y, 0.0f};
  line.angle = angle;
  // Zeroed before the update, which would otherwise sink the line while working out its corners.
  line.gravity = 0.0f;
  line.Update();
  return line;
}

TEST(TextLine, AnchoredLineSinksSlowlyAndNeverTurns) {
  TextLine free = MakeLine(0, 0, 4, 0.1f, 0.1f, 0);
  TextLine anchored = free;
  anchored.anchored = 1;
  for (TextLine* line : {&free, &anchored}) {
    line->gravity = 0.001f;
    line->velocity = {};
    line->angularVelocity = 0.05f;
    line->Update();
  }
  EXPECT_FLOAT_EQ(free.previousPosition.y - free.position.y, 0.001f);
  EXPECT_FLOAT_EQ(anchored.previousPosition.y - anchored.position.y, 0.0002f);
  EXPECT_FLOAT_EQ(free.angle, 0.05f);
  EXPECT_EQ(anchored.angle, 0.0f);
}

TEST(TextLine, CornerOnAnEdgeCountsAsInside) {
  struct Case {
    float cornerX;
    bool inside;
  } cases[] = {{0.5f, true}, {0.4f, true}, {0.5001f, false}};
  for (const Case& c : cases) {
    // a spans x -0.5..0.5 and y -0.25..0.25.
    TextLine a = MakeLine(0, 0, 2, 0.5f, 0.5f, 0);
    TextLine b = MakeLine(1.0f, 0, 2, 0.5f, 0.5f, 0);
    // Equal masses split the impulse in halves. The previous position differs from the current one
    // so that stepping back shows, as x going from 1 to 2.
    a.mass = b.mass = 1.0f;
    b.previousPosition = {2.0f, 0.0f, 0.0f};
    b.corner[3] = {c.cornerX, 0.0f, 0.0f};
    a.Collide(b, 3);
    if (!c.inside) {
      EXPECT_EQ(a.velocity.x, 0.0f) << c.cornerX;
      EXPECT_EQ(b.position.x, 1.0f) << c.cornerX;
      continue;
    }
    // The nearest edge is the one the corner came through; each line gets half of the impulse
    // and steps back, keeping 80 % of its speed.
    EXPECT_EQ(b.position.x, 2.0f) << c.cornerX;
    EXPECT_LT(a.velocity.x + b.velocity.x, 1e-7f) << c.cornerX;
    EXPECT_NEAR(a.velocity.Length(), 0.5f * 0.012f * 0.8f, 1e-6f) << c.cornerX;
  }
}

// Lines without characters have no width, so the corner lies on an edge and counts as inside.
// Dividing by their total mass would give 0 / 0, and the NaN would fail the comparisons below.
TEST(TextLine, MasslessLinesExchangeNoImpulse) {
  TextLine a = MakeLine(0, 0, 0, 0.5f, 0.5f, 0);
  TextLine b = MakeLine(0, 0, 0, 0.5f, 0.5f, 0);
  a.Collide(b, 0);
  EXPECT_EQ(a.mass + b.mass, 0.0f);
  for (const TextLine* line : {&a, &b}) {
    EXPECT_EQ(line->velocity.x, 0.0f);
    EXPECT_EQ(line->velocity.y, 0.0f);
    EXPECT_EQ(line->angularVelocity, 0.0f);
  }
}

TEST(TextLine, ImpulseThroughTheCentreDoesNotTurn) {
  TextLine line = MakeLine(0.3f, 0.2f, 3, 0.1f, 0.1f, 0);
  // A hit 0.01 from the centre counts as central; the plain formula would give 0.01 / 0.0001 =
  // 100. At 0.2 the turn is the cross product over the squared distance, 0.2 / 0.04 = 5.
  line.ApplyImpulse({0.31f, 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f});
  EXPECT_EQ(line.angularVelocity, 0.0f);
  EXPECT_EQ(line.velocity.y, 1.0f);
  line.ApplyImpulse({0.5f, 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f});
  EXPECT_FLOAT_EQ(line.angularVelocity, 0.2f / 0.04f);
}

// A tilted line with one corner past a wall gets 1 - x (or -1 - x) at that corner, which also
// turns it; the anchored line ignores the walls.
TEST(TextLine, WallsPushBackAtTheCornerThatCrosses) {
  struct Case {
    float x;
    int anchored;
    int corner;
  } cases[] = {{0.8f, 0, 2}, {-0.8f, 0, 0}, {0.8f, 1, -1}};
  for (const Case& c : cases) {
    TextBlock block;
    // Half extents of 0.2 and 0.1 turned by 0.1 reach 0.209 and 0.189 sideways, so at x = 0.8 one
    // corner is at 1.009 and its neighbour stays inside at 0.989.
    block.lines.push_back(MakeLine(c.x, 0, 4, 0.1f, 0.2f, 0.1f));
    block.lines[0].anchored = c.anchored;
    block.lineCount = 1;
    block.Update();
    const TextLine& line = block.lines[0];
    if (c.corner < 0) {
      EXPECT_EQ(line.velocity.x, 0.0f);
      EXPECT_EQ(line.angularVelocity, 0.0f);
      continue;
    }
    const Vector3 hit = line.corner[c.corner];
    const float wall = c.x > 0 ? 1.0f : -1.0f;
    ASSERT_GT(std::fabs(hit.x), 1.0f);
    const Vector3 r = hit - line.position;
    EXPECT_FLOAT_EQ(line.velocity.x, wall - hit.x);
    EXPECT_FLOAT_EQ(line.angularVelocity, -r.y * (wall - hit.x) / r.LengthSquared());
    EXPECT_NE(line.angularVelocity, 0.0f);
  }
}

}  // namespace
