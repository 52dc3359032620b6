// The entry point: reads the command line, sets up the platform, then hands over to WinMain.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/key_script.h"
#include "platform/capture/capture.h"
#include "platform/clock/clock.h"
#include "platform/d3d/display.h"
#include "platform/frame_stats.h"
#include "platform/gl/context.h"
#include "platform/raster/raster.h"
#include "platform/raster/workers.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"
#include "platform/win32/automation.h"
#include "render/renderer.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback.h"

#ifndef ZORVAK_VERSION
#define ZORVAK_VERSION "0"
#endif

namespace {

// Answers the configuration dialog as the command line says: the mode's list entry is selected and
// OK pressed, the hidden check boxes ticked.
void AnswerConfigDialog(HWND dialog) {
  const platform::Options& options = platform::GetOptions();
  // Automation of the one answer the command line cannot give: ZORVAK_DIALOG=cancel presses Cancel.
  if (const char* answer = std::getenv("ZORVAK_DIALOG");
      answer != nullptr && std::string(answer) == "cancel") {
    platform::win32::SendCommand(dialog, kCancelButton, BN_CLICKED);
    return;
  }
  SendDlgItemMessageA(dialog, kWindowedCheckBox, BM_SETCHECK, options.windowed ? BST_CHECKED : 0,
                      0);
  SendDlgItemMessageA(dialog, kScriptCheckBox, BM_SETCHECK, options.script ? BST_CHECKED : 0, 0);
  if (!options.haveMode && !options.headless) return;  // the viewer picks the mode

  const unsigned width = options.haveMode ? options.modeWidth : 640;
  const unsigned height = options.haveMode ? options.modeHeight : 480;
  const unsigned bits = options.haveMode ? options.modeBits : 32;
  const std::string wanted =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
  const LRESULT count = SendDlgItemMessageA(dialog, kModeList, LB_GETCOUNT, 0, 0);
  std::string offered;
  for (LRESULT i = 0; i < count; ++i) {
    char text[64] = {};
    SendDlgItemMessageA(dialog, kModeList, LB_GETTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(text));
    if (wanted == text) {
      SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
      platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
      return;
    }
    if (offered.find(text) == std::string::npos)
      offered += std::string(offered.empty() ? "" : ", ") + text;
  }
  // A window may have any size up to the desktop's: OK is pressed on the list and the size given
  // is the one the window gets.
  if (options.windowed && count > 0) {
    const platform::display::ModeInfo desktop = platform::display::GetDisplay().DesktopMode();
    if (width > desktop.width || height > desktop.height) {
      std::fprintf(stderr, "zorvak: a %ux%u window does not fit the %ux%u desktop\n", width, height,
                   desktop.width, desktop.height);
      ExitProcess(1);
    }
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 0, 0);
    platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
    chosenMode = DisplayMode{width, height, bits};
    return;
  }
  std::fprintf(stderr, "zorvak: the display offers no mode %s (it offers %s)\n", wanted.c_str(),
               offered.empty() ? "none" : offered.c_str());
  ExitProcess(1);
}

// --data DIR: the demo reads its files from the working directory, so it starts in DIR; the paths
// the other options name are taken where the demo was started. Returns an error text.
std::string EnterDataFolder(const std::string& folder, platform::Options& options) {
  std::error_code error;
  for (std::string* path : {&options.recordPath, &options.traceFile}) {
    if (path->empty()) continue;
    const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    if (error) return "cannot resolve " + *path + ": " + error.message();
    // A folder recording keeps its trailing slash, which says "folder" to the recorder.
    *path = absolute.string();
  }
  if (!std::filesystem::is_directory(folder, error)) {
    return "--data " + folder + ": " + (error ? error.message() : "not a folder");
  }
  std::filesystem::current_path(folder, error);
  if (error) return "--data " + folder + ": " + error.message();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = ParseCommandLine(argc, argv);
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "zorvak: %s\n\n%s", commandLine.error.c_str(), UsageText());
    return 2;
  }
  if (commandLine.showHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (commandLine.showVersion) {
    std::printf("zorvak %s\n", ZORVAK_VERSION);
    return 0;
  }
  platform::Options& options = platform::GetOptions();
  options = commandLine.options;
  if (!commandLine.dataDir.empty()) {
    if (const std::string error = EnterDataFolder(commandLine.dataDir, options); !error.empty()) {
      std::fprintf(stderr, "zorvak: %s\n", error.c_str());
      return 1;
    }
  }
  if (!options.headless && !platform::DisplayAvailable()) {
    std::fprintf(
        stderr,
        "zorvak: there is no display here (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "To watch it elsewhere, record it: zorvak --record demo.mp4 (or --record FOLDER for\n"
        "PNG frames and a WAV), or run it without picture or sound: zorvak --headless.\n");
    return 1;
  }

  if (std::string error;
      options.device == platform::DeviceChoice::kHardware && !gl::EnsureContext(&error)) {
    std::fprintf(stderr, "zorvak: --device hardware: no OpenGL 3.3 context (%s)\n", error.c_str());
    return 1;
  }

  // Start-up and any stretch skipped pass in virtual time; a shown run goes on in real time once
  // its picture shows.
  platform::clock::UseVirtualClock(options.fps);
  // The sound library's state for the process: what the capture writes at exit still reads it.
  static platform::sound::SoundLibrary soundLibrary;
  platform::sound::InstallSoundLibrary(&soundLibrary);
  platform::sound::UseOutputDevice(!options.headless);
  playbackSettings.shown = !options.headless;
  playbackSettings.startAtMs = options.startAt * 1000.0;
  for (const auto& [start, end] : options.ranges) {
    playbackSettings.rangesMs.emplace_back(start * 1000.0, end * 1000.0);
  }
  if (const char* keys = std::getenv("ZORVAK_KEYS"); keys != nullptr) {
    std::string error;
    playbackSettings.keyScript = ParseKeyScript(keys, &error);
    for (const auto& [ms, key] : playbackSettings.keyScript) {
      if (key == VK_SPACE && options.headless) {
        error = "space pauses a shown run; a --headless or --record run has no pause";
      }
    }
    if (!error.empty()) {
      std::fprintf(stderr, "zorvak: ZORVAK_KEYS: %s\n", error.c_str());
      return 2;
    }
  }
  if (options.seconds >= 0.0) {
    platform::clock::SetDeadline((options.startAt + options.seconds) * 1000.0,
                                 [] { platform::win32::CloseAllWindows(); });
  }
  // The software device's workers for the whole run (and the effects' loops that share them).
  raster::WorkerPool workers(options.threads);
  raster::InstallWorkers(&workers);
  if (options.stats) {
    std::atexit([] {
      const std::string error = platform::ReportFrameStats();
      if (!error.empty()) std::fprintf(stderr, "zorvak: %s\n", error.c_str());
    });
  }
  sequencerSettings.logCommands = options.logCommands;
  sequencerSettings.soloEffect = options.effect;

  for (const std::string& error :
       {platform::capture::StartRecording(options), platform::capture::StartFrameTrace(options)}) {
    if (!error.empty()) {
      std::fprintf(stderr, "zorvak: %s\n", error.c_str());
      return 1;
    }
  }

  RegisterDemoResources();
  platform::win32::SetDialogAutoAnswer(kConfigDialogId, AnswerConfigDialog);
  TheRenderer();  // lists the display modes before the demo starts, as the dialog expects

  std::string commandTail;
  for (int i = 1; i < argc; ++i) commandTail += std::string(i > 1 ? " " : "") + argv[i];
  return WinMain(nullptr, nullptr, commandTail.data(), SW_SHOWNORMAL);
}
