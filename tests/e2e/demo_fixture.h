// A temporary run folder holding the demo's data, or a chosen part of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"

class DemoFolder {
 public:
  // Copies the named files of the built data folder into a fresh folder.
  explicit DemoFolder(const std::vector<std::string>& files = {"zorvak.dat", "Kesdemo.xm",
                                                               "pefectos.txt", "kk4.msh"}) {
    for (const std::string& file : files) {
      std::filesystem::copy_file(std::filesystem::path(ZORVAK_DATA) / file, folder_.Path() / file);
    }
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.Path() / name, std::ios::binary | std::ios::trunc) << bytes;
  }

  testsupport::ProcessResult Run(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& environment = {},
                                 int timeoutSeconds = 120) const {
    return testsupport::RunProcess(ZORVAK_BIN, args, folder_.Path(), environment, timeoutSeconds);
  }

  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  testsupport::TempFolder folder_;
};

// ffprobe decoding a recording's first video stream and counting its frames: the count in out.
inline testsupport::ProcessResult CountVideoFrames(const std::string& ffprobe,
                                                   const std::filesystem::path& video,
                                                   const std::filesystem::path& folder) {
  return testsupport::RunProcess(
      ffprobe,
      {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
       "stream=nb_read_frames", "-of", "csv=p=0", video.string()},
      folder);
}
