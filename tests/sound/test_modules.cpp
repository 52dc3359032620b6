#include "sound/test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "content/music/xm_writer.h"
#include "support/run_process.h"

namespace soundtest {

using namespace content::music;

std::vector<uint8_t> MakeTestXm(const std::vector<PlacedSync>& syncs, bool withSyncs) {
  XmSong song;
  song.name = "test";
  song.channels = kTestChannels;
  song.orders = {0, 1, 0};
  for (int p = 0; p < 2; ++p) {
    XmPattern pattern(kTestRows, kTestChannels);
    for (int row = 0; row < kTestRows; row += 4) {
      XmNote& n = pattern.At(row, 0);
      n.note = static_cast<uint8_t>(kNoteC4 + (p == 0 ? row / 4 : 7 - row / 4));
      n.instrument = 1;
      n.volume = VolumeColumn(48);
    }
    // An effect on a music channel next to a sync, so the reader must tell them apart.
    pattern.At(2, 1).effect = 10;  // volume slide
    pattern.At(2, 1).param = 0x01;
    song.patterns.push_back(pattern);
  }
  if (withSyncs) {
    for (const PlacedSync& s : syncs) {
      XmNote& n = song.patterns[static_cast<size_t>(s.pattern)].At(s.row, s.channel);
      n.effect = kEffectSync;
      n.param = s.command;
    }
  }
  XmInstrument tone;
  tone.name = "tone";
  tone.sample.name = "tone";
  for (int i = 0; i < 256; ++i) {
    tone.sample.data.push_back(static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * i / 256)));
  }
  tone.sample.loop = XmLoop::Forward;
  tone.sample.loopLength = 256;
  TuneForRate(261.63 * 256, &tone.sample);
  song.instruments.push_back(tone);
  return WriteXm(song);
}

std::string WriteTestFile(const std::string& baseName, const std::vector<uint8_t>& bytes) {
  // CTest runs every case in a process of its own, in parallel: one file per case.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() + "." : "") +
      baseName;
  std::replace(name.begin(), name.end(), '/', '_');
  // The folder is the process's own and goes when it ends.
  static const testsupport::TempFolder folder;
  name = (folder.Path() / name).string();
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return name;
}

}  // namespace soundtest
