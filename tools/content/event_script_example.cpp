#include "content/event_script_example.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace content {
namespace {

// The song's clock: 64-row sections, rows of 6 ticks at 125 BPM (120 ms), and the script's own
// 38 ms tick, counted from the start of the music.
constexpr int kRowsPerSection = 64;
constexpr double kRowMs = 120.0;
constexpr double kScriptTickMs = 38.0;

struct Accent {
  int section;  // the song's sections in playing order, from 0
  int row;
  int command;
  const char* word;
};

// Accents the music leaves out, each on a drum hit of its section: a flash on a downbeat where
// the scene has none, punches and extra meteors for the sky on its snares, explosions for the
// swarm on the bridge's snares, flashes of light in the blob room, pushes for the fountain's
// water on the half-time kicks. Played with the music (--script), they only add to its story.
const std::vector<Accent>& Accents() {
  static const std::vector<Accent> accents = {
      {4, 20, 128, "swarm-snare"},    {4, 28, 128, "swarm-snare"},
      {6, 4, 128, "bridge-snare"},    {6, 12, 128, "bridge-snare"},
      {6, 36, 128, "bridge-snare"},   {6, 44, 128, "bridge-snare"},
      {8, 8, 146, "sky-snare"},       {8, 24, 142, "meteor"},
      {8, 40, 146, "sky-snare"},      {9, 4, 146, "sky-snare"},
      {9, 12, 142, "meteor"},         {9, 44, 146, "sky-snare"},
      {10, 36, 206, "room-snare"},    {10, 44, 206, "room-snare"},
      {11, 4, 206, "room-snare"},     {11, 52, 206, "room-snare"},
      {12, 36, 206, "room-snare"},    {12, 44, 206, "room-snare"},
      {13, 4, 206, "tunnel-snare"},   {14, 4, 206, "tunnel-snare"},
      {17, 0, 39, "drift-groove"},    {24, 0, 39, "scene-pulse"},
      {25, 0, 39, "scene-verse"},     {27, 0, 39, "scene-bridge"},
      {30, 32, 39, "scene-climax"},   {35, 8, 151, "fountain-kick"},
      {35, 24, 151, "fountain-kick"}, {36, 10, 151, "fountain-kick"},
      {36, 26, 151, "fountain-kick"},
  };
  return accents;
}

}  // namespace

std::string BuildEventScript() {
  // tick,command,a,b,c,word; lines end in CR LF as the old tools wrote them.
  std::vector<std::pair<long, const Accent*>> records;
  for (const Accent& accent : Accents()) {
    const double ms = (accent.section * kRowsPerSection + accent.row) * kRowMs;
    records.push_back({std::lround(ms / kScriptTickMs), &accent});
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = std::to_string(records.size()) + "\r\n";
  for (const auto& [tick, accent] : records) {
    text += std::to_string(tick) + "," + std::to_string(accent->command) + ",0,0,0," +
            accent->word + "\r\n";
  }
  return text;
}

}  // namespace content
