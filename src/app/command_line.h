// The demo's command line: options that answer the configuration dialog or go beyond it.
#pragma once

#include <string>

#include "platform/options.h"

struct CommandLine {
  platform::Options options;
  bool showHelp = false;
  bool showVersion = false;
  std::string dataDir;  // non-empty: read the data there, as if started in it
  std::string error;    // non-empty: the command line is wrong and this says how
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
const char* UsageText();
