// The entry point: reads the command line, sets up the platform, then hands over to WinMain.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/key_script.h"
#include "platform/capture/capture.h"
#include "platform/clock/clock.h"
#include "platform/d3d/display.h"
#include "platform/files/input_file.h"
#include "platform/files/user_settings.h"
#include "platform/frame_stats.h"
#include "platform/gl/context.h"
#include "platform/raster/raster.h"
#include "platform/raster/workers.h"
#include "platform/sound/output_device.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"
#include "platform/stop_signals.h"
#include "platform/win32/automation.h"
#include "platform/win32/sdl_video.h"
#include "render/renderer.h"
#include "sequencing/motion.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback.h"

#ifndef ZORVAK_VERSION
#define ZORVAK_VERSION "0"
#endif

namespace {

// Larger files are no module of ours; the player refuses them too.
constexpr uint64_t kMaxModuleBytes = 64u << 20;
// A mode the display does not offer is an option fault like any other.
constexpr UINT kOptionFault = 2;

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
      ExitProcess(kOptionFault);
    }
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 0, 0);
    platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
    chosenMode = DisplayMode{width, height, bits};
    return;
  }
  std::fprintf(stderr, "zorvak: the display offers no mode %s (it offers %s)\n", wanted.c_str(),
               offered.empty() ? "none" : offered.c_str());
  ExitProcess(kOptionFault);
}

// --data DIR: the demo reads its files from the working directory, so it starts in DIR; the paths
// the other options name are taken where the demo was started. Returns an error text.
std::string EnterDataFolder(const std::string& folder, platform::Options& options) {
  std::error_code error;
  for (std::string* path : {&options.recordPath, &options.traceFile, &options.statsFile}) {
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

// Enters the data folder: the one --data names, else the first of the usual places that holds the
// archive. Missing files are told in plain words here; the start-up that follows still reports
// them its own way. Returns an error text.
std::string ChooseDataFolder(const std::string& named, platform::Options& options) {
  std::error_code error;
  std::filesystem::path folder = named;
  std::vector<std::filesystem::path> searched{named};
  if (named.empty()) {
    searched = DataFolderCandidates(std::filesystem::current_path(error), ExecutablePath());
    folder = FindDataFolder(searched);
    if (folder.empty()) {
      std::fputs(MissingDataAdvice(searched, MissingDataFiles(searched.front()), false).c_str(),
                 stderr);
      return {};
    }
    if (folder == searched.front()) {
      // Started in it: the paths given stay as they were written.
      if (const auto missing = MissingDataFiles("."); !missing.empty()) {
        std::fputs(MissingDataAdvice({folder}, missing, false).c_str(), stderr);
      }
      return {};
    }
    searched = {folder};
  }
  if (const std::string entered = EnterDataFolder(folder.string(), options); !entered.empty()) {
    return entered;
  }
  if (const auto missing = MissingDataFiles("."); !missing.empty()) {
    std::fputs(MissingDataAdvice(searched, missing, !named.empty()).c_str(), stderr);
  }
  return {};
}

// A start past the song's end would run the whole song unseen and show nothing: refused, with
// the song's length; so is a range that starts past it. A range that only ends past it is kept,
// cut where the demo ends, and said: the user asked for more than there is. Returns an error text;
// an unreadable module is left to the start-up to report.
std::string CheckTheRunWithinTheSong(const platform::Options& options) {
  const double start = options.ranges.empty() ? options.startAt : options.ranges.front().first;
  if (start <= 0.0 && options.ranges.empty()) return {};
  const platform::InputFile module = platform::ReadInputFile("Kesdemo.xm", kMaxModuleBytes);
  const double songSeconds = module.error == platform::InputError::kNone
                                 ? platform::sound::ModuleSeconds(module.bytes)
                                 : 0.0;
  if (songSeconds <= 0.0) return {};
  const int minutes = static_cast<int>(songSeconds) / 60;
  const int seconds = static_cast<int>(songSeconds) % 60;
  char text[200];
  if (options.ranges.empty()) {
    if (start < songSeconds) return {};
    std::snprintf(text, sizeof(text),
                  "--start-at %g is past the song's end: it lasts %d:%02d (%.1f s); start before "
                  "that",
                  start, minutes, seconds, songSeconds);
    return text;
  }
  for (const auto& [from, to] : options.ranges) {
    if (from >= songSeconds) {
      std::snprintf(text, sizeof(text),
                    "--ranges %g-%g is past the song's end: it lasts %d:%02d (%.1f s); start "
                    "before that",
                    from, to, minutes, seconds, songSeconds);
      return text;
    }
    if (to > songSeconds) {
      std::fprintf(stderr,
                   "zorvak: --ranges %g-%g ends past the song's end: it lasts %d:%02d (%.1f s); "
                   "the recording stops where the demo ends\n",
                   from, to, minutes, seconds, songSeconds);
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Ours before SDL's: SDL would turn them into a quit event that a dialog never reads.
  platform::InstallStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  CommandLine commandLine = ParseCommandLine(argc, argv);
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "zorvak: %s\nSee zorvak --help for the options.\n",
                 commandLine.error.c_str());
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
  if (const std::string error = ChooseDataFolder(commandLine.dataDir, options); !error.empty()) {
    std::fprintf(stderr, "zorvak: %s\n", error.c_str());
    return 1;
  }
  if (const std::string error = CheckTheRunWithinTheSong(options); !error.empty()) {
    std::fprintf(stderr, "zorvak: %s\n", error.c_str());
    return 2;
  }
  if (!options.headless && !platform::DisplayAvailable()) {
    std::fprintf(
        stderr,
        "zorvak: there is no display here (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "To watch it elsewhere, record it: zorvak --record demo.mp4 (or --record FOLDER for\n"
        "PNG frames and a WAV), or run it without picture or sound: zorvak --headless.\n");
    return 1;
  }
  if (!options.headless && !platform::win32::OpenWindowSystem()) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "zorvak: the display (DISPLAY=%s, WAYLAND_DISPLAY=%s) cannot be opened: is its\n"
                 "server running, and may this user use it? To run without it, record it:\n"
                 "zorvak --record demo.mp4 (or --record FOLDER), or zorvak --headless.\n",
                 x11 != nullptr ? x11 : "", wayland != nullptr ? wayland : "");
    return 1;
  }

  // A person answers the dialog: the last mode and device are preselected and the new ones kept.
  rememberDialogChoices = !options.headless && !options.haveMode;
  LoadRememberedChoices();

  // A shown run makes its window's own context with the device (and falls back to software with
  // one line where it cannot); an unseen one can say at once.
  const bool offscreen = options.headless || !options.recordPath.empty();
  if (std::string error; offscreen && options.device == platform::DeviceChoice::kHardware &&
                         !gl::EnsureContext(&error)) {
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
    // Asked for a file it cannot write, the run would play to its end for nothing: find out now.
    if (!options.statsFile.empty()) {
      std::FILE* file = std::fopen(options.statsFile.c_str(), "ab");
      if (file == nullptr) {
        std::fprintf(stderr, "zorvak: --stats %s: cannot write it: %s\n", options.statsFile.c_str(),
                     std::strerror(errno));
        return 1;
      }
      std::fclose(file);
    }
    std::atexit([] {
      const std::string error = platform::ReportFrameStats();
      if (!error.empty()) {
        // The run's own result does not hide a report that was asked for and not written.
        std::fprintf(stderr, "zorvak: %s\n", error.c_str());
        std::fflush(nullptr);
        _exit(1);
      }
    });
  }
  sequencerSettings.logCommands = options.logCommands;
  sequencerSettings.soloEffect = options.effect;
  motionSettings.motion = options.motion == "steps" ? Motion::kSteps : Motion::kSmooth;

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
  const int code = WinMain(nullptr, nullptr, commandTail.data(), SW_SHOWNORMAL);
  // A recording that ends with the run says what it kept, or why it kept nothing.
  if (const std::string error = platform::capture::StopRecording(); !error.empty()) {
    std::fprintf(stderr, "zorvak: recording to %s failed: %s\n", options.recordPath.c_str(),
                 error.c_str());
    if (platform::StopSignal() == 0) return 1;
  }
  if (const int signal = platform::StopSignal(); signal != 0) return platform::StopExitCode(signal);
  return code;
}
