// Effect 3 alone in virtual time: recorded frames that show and move, and the closing word
// command ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "content/archive_writer.h"
#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/command_log.h"
#include "support/frame_checks.h"

namespace {

using testsupport::ColourCount;
using testsupport::MeanDifference;

using platform::capture::RgbImage;

// Reduces the program's log to bare command numbers and keeps the order in which they were logged,
// so a test can count one command and also ask which came last.
std::vector<unsigned> LoggedCommands(const std::string& out) {
  std::vector<unsigned> commands;
  for (const testsupport::LoggedCommand& c : testsupport::ParseCommandLog(out)) {
    commands.push_back(c.command);
  }
  return commands;
}

TEST(FountainRun, RecordedFramesShowThePoolAndMove) {
  DemoFolder folder;
  // A word change and a burst on the way.
  folder.Write("pefectos.txt",
               "3\r\n40,153,0,0,0,word\r\n70,151,0,0,0,zoom\r\n95,152,0,0,0,burst\r\n");
  const std::filesystem::path take = folder.Path() / "take";
  // Five seconds at 10 frames a second is nominally 50 frames. The check below accepts 45, so it
  // does not depend on the exact count at either end.
  const auto result = folder.Run(
      {"--record", take.string(), "--effect", "3", "--script", "--seconds", "5", "--fps", "10"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(take)) {
    if (entry.path().extension() == ".png") frames.push_back(entry.path());
  }
  // directory_iterator gives entries in no specified order. Sorting by name restores time order,
  // because the frame numbers are zero-padded.
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 45u);
  std::vector<RgbImage> images;
  // Takes every sixth frame from index 3 (3, 9, 15 and so on), so neighbouring samples lie 0.6
  // seconds apart and have had time to differ.
  for (size_t k = 3; k < frames.size(); k += 6) {
    RgbImage image;
    // ReadPng returns an empty string on success, so a failed read prints its own message here.
    ASSERT_EQ(platform::capture::ReadPng(frames[k].string(), image), "") << frames[k];
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_GT(ColourCount(image), 60u) << frames[k];
    images.push_back(std::move(image));
  }
  for (size_t k = 1; k < images.size(); ++k) {
    // A frozen picture would give a difference of 0. The indices in the message count samples, not
    // frames: sample 1 is frame 9.
    EXPECT_GT(MeanDifference(images[k - 1], images[k]), 2.0) << "frames " << k - 1 << " and " << k;
  }
}

TEST(FountainRun, TwoVirtualRecordingsAreTheSameFrames) {
  DemoFolder folder;
  folder.Write("pefectos.txt", "2\r\n10,153,0,0,0,word\r\n30,152,0,0,0,burst\r\n");
  std::vector<std::string> takes[2];
  for (int run = 0; run < 2; ++run) {
    const std::filesystem::path take = folder.Path() / ("take" + std::to_string(run));
    const auto result = folder.Run(
        {"--record", take.string(), "--effect", "3", "--script", "--seconds", "2", "--fps", "10"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Compares frames 0, 3, 6, 9, 12 and 15 of the roughly 20 that two seconds give, as whole file
    // bytes.
    for (int frame = 0; frame < 16; frame += 3) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06d.png", frame);
      std::ifstream in(take / name, std::ios::binary);
      ASSERT_TRUE(in) << name;
      takes[run].emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // Comparing inside EXPECT_TRUE keeps raw PNG bytes out of the failure message.
  EXPECT_TRUE(takes[0] == takes[1]);
}

TEST(FountainRun, SeventhWordCommandEndsTheProgram) {
  DemoFolder folder;
  // Seven word commands a quarter second apart, then a marker that must never be reached.
  std::string script = "8\r\n";
  // The entries stand at 6, 12 and so on to 42. With six units to a quarter second, the marker at
  // 150 falls near 6.25 seconds, well inside the 30 allowed, so only an early end can keep it out
  // of the log.
  for (int k = 1; k <= 7; ++k) script += std::to_string(6 * k) + ",153,0,0,0,word\r\n";
  script += "150,154,0,0,0,late\r\n";
  folder.Write("pefectos.txt", script);
  const auto result =
      folder.Run({"--headless", "--effect", "3", "--script", "--seconds", "30", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<unsigned> commands = LoggedCommands(result.out);
  // back() below is undefined on an empty vector, so an empty log has to stop the test here.
  ASSERT_FALSE(commands.empty()) << result.out;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 153u), 7) << result.out;
  EXPECT_EQ(commands.back(), 153u) << result.out;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 154u), 0) << result.out;
}

TEST(FountainRun, CutLetterBitmapStopsTheDemoNamingIt) {
  // The built archive again, with the letter bitmap cut short.
  ArchiveOpenResult opened =
      DataArchive::OpenPath((std::filesystem::path(ZORVAK_DATA) / "zorvak.dat").string());
  ASSERT_NE(opened.archive, nullptr) << opened.message;
  DataArchive& built = *opened.archive;
  ArchiveWriter writer;
  for (uint32_t k = 0; k < built.Count(); ++k) {
    const std::string name = DataArchive::EntryName(built.Entry(k));
    // Find has to come first: it places the read position at the entry, and End() minus Position()
    // is then the entry's size.
    ASSERT_TRUE(built.Find(name.c_str()));
    std::vector<uint8_t> bytes(built.End() - built.Position());
    built.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Keeps the 18 bytes before the pixels and 4000 of the 7488 pixel bytes (208 x 12 pixels of 3
    // bytes), hence the 4018 in the expected message.
    if (name == "pfuenteagua.tga") bytes.resize(18 + 4000);
    writer.Add(name, std::move(bytes));
  }
  const std::vector<uint8_t> archive = writer.Build();
  DemoFolder folder({"Kesdemo.xm", "pefectos.txt"});
  folder.Write("zorvak.dat", std::string(archive.begin(), archive.end()));
  const auto result = folder.Run({"--headless", "--seconds", "2"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Error reading pfuenteagua.tga: letter pixels at offset 18 need 7488 "
                            "bytes, the entry holds 4018"),
            std::string::npos)
      << result.err;
}

}  // namespace
