/*
 * Supplies fuzz targets with inputs in the form their readers take, and with a small device to
 * draw on. Raw bytes are wrapped either as an in-memory archive or as a temporary file tied to an
 * object's lifetime. Standard error is switched at the descriptor level, and the drawing setup
 * runs once per process. A failed setup step ends the process rather than letting a target run
 * half prepared.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "math/fast_sqrt.h"
#include "platform/d3d/display.h"
#include "platform/options.h"
#include "sequencing/random_table.h"

namespace fuzz {
namespace {

constexpr uint32_t kWidth = 160, kHeight = 120;

// A display without a screen whose one mode is small, so that a frame costs little.
class SmallDisplay final : public platform::display::Display {
 public:
  // The one mode must match the size and depth that SetUpDemo asks for.
  std::vector<platform::display::ModeInfo> Modes() override { return {{kWidth, kHeight, 32, 60}}; }
  platform::display::ModeInfo DesktopMode() override { return {kWidth, kHeight, 32, 60}; }
  bool HasHardwareDevice() override { return true; }
  void Present(HWND, const platform::display::Frame&, bool) override {}
};

}  // namespace

std::unique_ptr<DataArchive> OneEntryArchive(const char* name, const uint8_t* data, size_t size) {
  // The layout is a 4-byte entry count, one record, then the data, so the input starts right after
  // the record.
  const uint32_t dataAt = 4 + kArchiveRecordSize;
  std::vector<uint8_t> bytes(dataAt, 0);
  // The count is little-endian and the other three bytes are already zero, which makes it 1.
  bytes[0] = 1;
  std::strncpy(reinterpret_cast<char*>(bytes.data() + 4), name, kArchiveNameLength);
  // The record's name is followed by the data's offset from the start of the archive and its size;
  // a 10-byte input gives {dataAt, 10}.
  const uint32_t fields[2] = {dataAt, static_cast<uint32_t>(size)};
  std::memcpy(bytes.data() + 4 + kArchiveNameLength, fields, sizeof fields);
  bytes.insert(bytes.end(), data, data + size);
  ArchiveOpenResult result = DataArchive::FromBytes(name, std::move(bytes));
  Check(result.archive != nullptr);
  return std::move(result.archive);
}

InputOnDisk::InputOnDisk(const char* name, const uint8_t* data, size_t size) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps parallel fuzzers apart. Two objects with the same name in one process
  // would share a file.
  path =
      std::string(dir != nullptr ? dir : "/tmp") + "/fuzz-" + std::to_string(getpid()) + "-" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  // An empty input skips the write, as its pointer may be null, and still leaves an empty file.
  if (size > 0) Check(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);
}

InputOnDisk::~InputOnDisk() { std::remove(path.c_str()); }

QuietStderr::QuietStderr() {
  // Text already buffered is flushed first, so that it reaches the real standard error.
  std::fflush(stderr);
  saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 2);
    // Descriptor 2 now refers to the null device itself, so this one is no longer needed.
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  // Flushed before the switch back, or buffered reports would come out on the restored stream.
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
}

void SetUpDemo() {
  static bool ready = false;
  if (ready) return;
  platform::GetOptions().headless = true;
  // Installed before the device is made, so that InitFullScreen finds the small mode.
  platform::display::SetDisplay(std::make_unique<SmallDisplay>());
  FillRandomTable();
  InitMathTables();
  static std::unique_ptr<DataArchive> archive =
      DataArchive::OpenPath(std::string(ZORVAK_DATA_DIR) + "/zorvak.dat").archive;
  if (!archive) {
    std::fprintf(stderr, "fuzz: no archive in %s; build the content first\n", ZORVAK_DATA_DIR);
    std::abort();
  }
  dataArchive = archive.get();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "fuzz";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "fuzz", "fuzz", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
  Renderer& renderer = TheRenderer();
  renderer.exitOnError = 0;
  renderer.quiet = 1;
  if (renderer.InitFullScreen(kWidth, kHeight, 32, window, 1) != 0 ||
      renderer.Device() == nullptr) {
    std::fprintf(stderr, "fuzz: no headless device\n");
    std::abort();
  }
  // Reached only when every step has succeeded, as the failures above abort.
  ready = true;
}

}  // namespace fuzz
