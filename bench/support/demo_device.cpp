/*
 * Prepares the process once, then supplies a device of the requested size. The tables, archive and
 * window class are made on the first call and kept. A device is reused while its size matches;
 * otherwise it is shut down and made anew with a new window.
 */
#include "support/demo_device.h"

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"

bool SetUpDemoDevice(uint32_t width, uint32_t height) {
  // The outcome is remembered, failure included: after a failed first call, later calls return
  // false without trying again.
  static const bool archiveReady = [] {
    platform::GetOptions().headless = true;
    FillRandomTable();
    InitMathTables();
    // Static because dataArchive holds only a raw pointer to it.
    static std::unique_ptr<DataArchive> archive =
        DataArchive::OpenPath(std::string(ZORVAK_DATA_DIR) + "/zorvak.dat").archive;
    if (!archive) return false;
    dataArchive = archive.get();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "bench";
    RegisterClassA(&windowClass);
    return true;
  }();
  if (!archiveReady) return false;
  Renderer& renderer = TheRenderer();
  if (renderer.Device() != nullptr && static_cast<uint32_t>(renderer.Width()) == width &&
      static_cast<uint32_t>(renderer.Height()) == height) {
    return true;
  }
  if (renderer.Device() != nullptr) renderer.Shutdown();
  HWND window =
      CreateWindowExA(0, "bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                      static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
  renderer.exitOnError = 0;
  renderer.quiet = 1;
  return renderer.InitFullScreen(width, height, 32, window, 1) == 0 && renderer.Device() != nullptr;
}
