// The lines of "parchivo.txt" beside the flag: loaded once, stepped once per tick, drawn in front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/flag/flag_parameters.h"
#include "effects/flag/text_line.h"
#include "sequencing/motion.h"

class DataArchive;

constexpr const char* kFlagTextEntry = "parchivo.txt";
constexpr uint32_t kMaxTextLineLength = 98;
constexpr uint32_t kMaxCountLineLength = 999;
// Every line meets every other on each tick; past a screenful of lines that work grows with the
// square of the count for nothing anyone could read, so only the first lines are kept.
constexpr uint32_t kMaxTextLines = 64;

class TextBlock {
 public:
  // Reads the text entry and places the lines, drawing from NextRandom as the effect always has.
  // Returns an empty string on success, otherwise a message naming the entry and what is wrong
  // with it; the block is then left empty.
  std::string Load(const FlagParameters& owner, DataArchive& archive, const char* name);

  void Update();
  // A frame between two steps draws each line part of the way from its pose at the step before.
  void Draw() const;
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { cornersBefore.Forget(); }

  std::vector<TextLine> lines;
  uint32_t lineCount = 0;

 private:
  const FlagParameters* owner = nullptr;
  struct Corners {
    Vector3 corner[4];
  };
  StepHistory<std::vector<Corners>> cornersBefore;
  std::vector<Corners> CornersNow() const;
};
