// The content builder: writes every file the demo reads, the same bytes on every run.
//
//   zorvak-content OUTDIR              zorvak.dat, Kesdemo.xm and pefectos.txt into OUTDIR
//   zorvak-content --resources FILE    the program's compiled-in bitmaps as a C++ source
//   zorvak-content --icon FILE.png     the program's icon for desktops, 256 x 256
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/archive_writer.h"
#include "content/content_list.h"
#include "content/dialog_logo.h"
#include "content/event_script_example.h"
#include "content/music/song.h"
#include "content/program_icon.h"

namespace {

// Written beside the target and renamed over it, so a failed run never leaves a half file.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}

int WriteResources(const std::filesystem::path& path) {
  const content::Image logo = content::DrawDialogLogo();
  const std::vector<uint8_t> rgb = content::ToRgb(logo);
  std::string source =
      "// Drawn by the content builder; do not edit.\n#include <cstdint>\n\n"
      "extern const int kLogoBitmapWidth = " +
      std::to_string(logo.Width()) + ";\n" +
      "extern const int kLogoBitmapHeight = " + std::to_string(logo.Height()) + ";\n" +
      "extern const uint8_t kLogoBitmapPixels[] = {";
  for (size_t i = 0; i < rgb.size(); ++i) {
    source += (i % 24 == 0 ? "\n    " : " ") + std::to_string(rgb[i]) + ",";
  }
  source += "\n};\n";
  // The windows' icon: the desktop icon, smaller.
  constexpr int kWindowIconSize = 64;
  const content::Image icon = content::DrawProgramIcon(kWindowIconSize);
  source += "\nextern const int kIconBitmapSize = " + std::to_string(kWindowIconSize) +
            ";\nextern const uint8_t kIconBitmapPixels[] = {";
  for (int y = 0, i = 0; y < icon.Height(); ++y) {
    for (int x = 0; x < icon.Width(); ++x) {
      const content::Rgba& p = icon.At(x, y);
      for (const uint8_t channel : {p.r, p.g, p.b, p.a}) {
        source += (i++ % 24 == 0 ? "\n    " : " ") + std::to_string(channel) + ",";
      }
    }
  }
  source += "\n};\n";
  std::filesystem::create_directories(path.parent_path());
  if (!WriteFile(path, source.data(), source.size())) {
    std::fprintf(stderr, "zorvak-content: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int WriteData(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "zorvak-content: cannot make %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return 1;
  }
  ArchiveWriter archive;
  content::AddAllEntries(archive);
  const std::string script = content::BuildEventScript();
  std::vector<content::LooseFile> files = content::BuildLooseFiles();
  files.push_back({"zorvak.dat", archive.Build()});
  files.push_back({"Kesdemo.xm", content::music::BuildSong()});
  files.push_back({"pefectos.txt", std::vector<uint8_t>(script.begin(), script.end())});
  for (const content::LooseFile& file : files) {
    if (!WriteFile(folder / file.name, file.bytes)) {
      std::fprintf(stderr, "zorvak-content: cannot write %s\n", (folder / file.name).c_str());
      return 1;
    }
  }
  return 0;
}

int WriteIcon(const std::filesystem::path& path) {
  constexpr int kIconSize = 256;
  const std::filesystem::path temporary = path.string() + ".tmp";
  std::error_code error;
  if (!content::WritePng(temporary.string(), content::DrawProgramIcon(kIconSize)) ||
      (std::filesystem::rename(temporary, path, error), error)) {
    std::fprintf(stderr, "zorvak-content: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--resources") return WriteResources(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--icon") return WriteIcon(argv[2]);
    if (argc == 2 && argv[1][0] != '-') return WriteData(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvak-content: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "Usage: zorvak-content OUTDIR | zorvak-content --resources FILE.cpp | "
               "zorvak-content --icon FILE.png\n");
  return 2;
}
