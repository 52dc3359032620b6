/*
 * Turns the argument list into a CommandLine and supplies the help text. ParseCommandLine walks
 * the arguments once, hands each value to a small parser that accepts it only as a whole, and
 * stops at the first fault, whose wording becomes the result's error. Rules that involve several
 * options wait until the walk is over, so the order they were typed in does not matter. An unknown
 * option is compared with a table of names to offer a hint. Callers must look at error before
 * using the options, because a refused number may already be stored there.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// from_chars takes a minus sign but no plus and no leading blanks, so callers check the range
// themselves. Requiring ptr == end refuses "60x", though value already holds 60 by then.
bool ParseInt(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Times on the command line: 0 up to a day, written as a plain number.
constexpr double kMaxSeconds = 86400.0;
// Larger displays do not exist; a surface of more would ask for gigabytes.
constexpr unsigned kMaxModeSide = 16384;

bool ParseSeconds(std::string_view text, double& value) {
  // strtod needs a terminated string, which a view cut out of a range list is not, hence the copy.
  std::string copy(text);
  char* end = nullptr;
  // The range test below is written as a negation because NaN fails every comparison: asking for
  // parsed < 0 or parsed > kMaxSeconds instead would let it through.
  const double parsed = std::strtod(copy.c_str(), &end);
  // Also refuses NaN, infinities and negative values.
  if (copy.empty() || end != copy.c_str() + copy.size() ||
      !(parsed >= 0.0 && parsed <= kMaxSeconds))
    return false;
  // Written only on success, so a refused text leaves the caller's number as it was.
  value = parsed;
  return true;
}

// Digits only: no sign, no blanks (from_chars would take neither, sscanf's %u takes "-1").
bool ParseSide(std::string_view text, unsigned& value) {
  const char* end = text.data() + text.size();
  // A number too large for the type, such as 99999999999, comes back as an error and is refused
  // rather than wrapped into a small one.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// WIDTHxHEIGHTxBITS, or WIDTHxHEIGHT for 32 bits.
bool ParseMode(std::string_view text, platform::Options& options) {
  unsigned w = 0, h = 0, b = 32;
  const size_t x1 = text.find('x');
  if (x1 == std::string_view::npos) return false;
  // For "640x480" x2 is npos, so the height runs to the end of the text and b keeps its 32. For
  // "640x480x16" the separators sit at 3 and 7, so the height is the 7 - 3 - 1 = 3 characters from
  // position 4. A third 'x' falls into the bits part, where ParseSide refuses it.
  const size_t x2 = text.find('x', x1 + 1);
  if (!ParseSide(text.substr(0, x1), w) ||
      !ParseSide(text.substr(x1 + 1, x2 == std::string_view::npos ? x2 : x2 - x1 - 1), h) ||
      (x2 != std::string_view::npos && !ParseSide(text.substr(x2 + 1), b))) {
    return false;
  }
  if (w == 0 || h == 0 || w > kMaxModeSide || h > kMaxModeSide || (b != 16 && b != 32))
    return false;
  // The options are touched only after every check has passed, so a refused mode never leaves half
  // of itself behind.
  options.haveMode = true;
  options.modeWidth = w;
  options.modeHeight = h;
  options.modeBits = b;
  return true;
}

// "A-B,C-D": seconds, each start below its end, each range after the one before.
bool ParseRanges(std::string_view text, platform::Options& options) {
  // A second --ranges replaces the first instead of adding to it.
  options.ranges.clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // The split is at the first dash, so a start written with a minus sign leaves an empty text
    // before it, which ParseSeconds refuses.
    const size_t dash = item.find('-');
    double start = 0.0, end = 0.0;
    if (dash == std::string_view::npos || !ParseSeconds(item.substr(0, dash), start) ||
        !ParseSeconds(item.substr(dash + 1), end) || end <= start) {
      return false;
    }
    // Comparing with the last range alone is enough, since the list is already ascending. Ranges
    // may touch: 10-20,20-30 passes, while 10-20,15-30 is refused.
    if (!options.ranges.empty() && start < options.ranges.back().second) return false;
    options.ranges.emplace_back(start, end);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Without this test the trailing comma in "10-20," would end the loop as a success.
    if (text.empty()) return false;
  }
  return !options.ranges.empty();
}

// The order decides ties: NearestOption keeps the earlier of two equally close names, and its
// prefix pass returns the first match, so "--st" suggests --start-at and not --stats.
constexpr const char* kOptionNames[] = {
    "--help",    "--version", "--mode",    "--windowed",     "--script",      "--headless",
    "--record",  "--fps",     "--seconds", "--start-at",     "--ranges",      "--effect",
    "--threads", "--stats",   "--data",    "--log-commands", "--trace-frame", "--device"};

// Edit distance (insertions, deletions, substitutions, swaps of neighbours), for the hint.
size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
  // row and column stand for empty prefixes, which cost one edit per character.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Counts a swap of neighbours as one edit instead of two substitutions. For "--hepl" against
      // "--help", the cell at 6, 6 becomes d[4][4] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The option a mistyped one most likely meant: a close spelling, or the one it begins, or none.
std::string_view NearestOption(std::string_view typed) {
  std::string_view best;
  size_t bestDistance = 3;  // more than two edits away is no longer a typo
  for (const char* name : kOptionNames) {
    const std::string_view option = name;
    const size_t distance = Distance(typed, option);
    if (distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  }
  // An unfinished name can be many edits away: "--thr" is four short of --threads, so only this
  // pass finds it. Four characters means the dashes and at least two letters, as fewer would fit
  // too many names.
  if (best.empty() && typed.size() >= 4) {
    for (const char* name : kOptionNames) {
      if (std::string_view(name).starts_with(typed)) return name;
    }
  }
  return best;
}

}  // namespace

// Returns a string literal, so nobody frees it. The limits it quotes, such as 86400 seconds, are
// typed by hand and have to be changed together with the checks in the parser.
const char* UsageText() {
  return "Usage: zorvak [options]\n"
         "Plays the demo, on the data in zorvak.dat, Kesdemo.xm and kk4.msh (see below).\n"
         "With no options the configuration dialog asks for the display mode.\n"
         "\n"
         "  --mode WxH[xB]       answer the dialog with this mode (e.g. 640x480x32; 32 bits\n"
         "                       when left out)\n"
         "  --windowed           run in a window instead of full screen\n"
         "  --script             follow the event script pefectos.txt as well as the music\n"
         "  --headless           no window, no sound device: virtual time, as fast as it goes\n"
         "  --record PATH        headless, and write every frame and the sound: a .mp4/.mkv\n"
         "                       file through ffmpeg, or a folder of PNG frames and a WAV\n"
         "  --fps N              frames per second of virtual time (default 60)\n"
         "  --seconds S          stop after S seconds (at most 86400)\n"
         "  --start-at T         run the first T seconds unseen, show or record from there\n"
         "                       (at most 86400)\n"
         "  --ranges A-B,C-D     with --record: record only these stretches (seconds)\n"
         "  --effect N           watch effect N alone\n"
         "  --log-commands       print '<clock ms> <source> <command>' for every command\n"
         "  --trace-frame N FILE write every device call of frame N to FILE\n"
         "  --stats [FILE.csv]   at exit, per effect: frames, mean fps, median and 99th\n"
         "                       percentile frame time, animation steps dropped (CSV to FILE)\n"
         "  --threads N          draw with N threads (default: one per core); the picture is\n"
         "                       the same for every N\n"
         "  --data DIR           read the data in DIR, as if started there (paths given to\n"
         "                       other options stay relative to where the demo was started)\n"
         "  --device KIND        hardware (OpenGL) or software; by default hardware for shown\n"
         "                       runs where a GPU gives OpenGL 3.3, software for headless runs\n"
         "                       and where OpenGL is drawn on the CPU (GL_RENDERER llvmpipe,\n"
         "                       softpipe, swrast or SwiftShader)\n"
         "  --vsync on|off       shown runs wait for the display's refresh (default on; off\n"
         "                       for measuring how fast frames can go)\n"
         "  --motion KIND        smooth (default): every frame drawn at its own moment\n"
         "                       between the 38 ms animation steps; steps: every frame\n"
         "                       drawn from the last step, as the demo first looked\n"
         "  --help, --version\n"
         "\n"
         "Keys while it shows: Esc or q fades out and ends, Space pauses, Right and Left\n"
         "seek 10 s, Page Down and Page Up go to the next and previous effect, Home to the\n"
         "start, F1 shows what plays, Alt+Enter or F11 toggles full screen, M mutes, + and -\n"
         "set the volume.\n"
         "\n"
         "Without --data the data is looked for in the current folder, then in <bin>/../data,\n"
         "then in the installed folder (<bin>/../share/zorvak).\n";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  platform::Options& options = result.options;
  // Keeps the first message only, so a later complaint cannot hide the one that came before it.
  auto fail = [&](std::string message) {
    if (result.error.empty()) result.error = std::move(message);
  };
  // Starts at 1 because argv[0] is the program's name. The error test in the condition ends the
  // walk after the first fault.
  for (int i = 1; i < argc && result.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // Moves i on, so the walk does not read the value as an option. It takes the next argument
    // whatever it looks like: "--record --fps" records to a path named --fps. A null return means
    // the error is already set, so callers just skip their work.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        fail(std::string(name) + " needs a value");
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      // Does not end the walk: a fault in a later argument still sets error, which main reports
      // before it looks at this flag.
      result.showHelp = true;
    } else if (arg == "--version") {
      result.showVersion = true;
    } else if (arg == "--mode") {
      if (const char* v = value("--mode"); v != nullptr && !ParseMode(v, options)) {
        fail(std::string(
                 "--mode wants WIDTHxHEIGHT or WIDTHxHEIGHTxBITS (sides 1 to 16384, 16 or 32 "
                 "bits), not '") +
             v + "'");
      }
    } else if (arg == "--windowed") {
      options.windowed = true;
    } else if (arg == "--script") {
      options.script = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--record") {
      if (const char* v = value("--record"); v != nullptr) {
        options.recordPath = v;
        // Nothing in the walk clears this flag again, so recording stays headless whatever options
        // follow.
        options.headless = true;
        if (options.recordPath.empty()) fail("--record needs a path");
      }
    } else if (arg == "--fps") {
      // ParseInt stores straight into options.fps, so an out-of-range number is kept there even as
      // it is refused; the error is what stops the run.
      if (const char* v = value("--fps");
          v != nullptr && (!ParseInt(v, options.fps) || options.fps < 1 || options.fps > 1000)) {
        fail(std::string("--fps wants a whole number from 1 to 1000, not '") + v + "'");
      }
    } else if (arg == "--seconds") {
      if (const char* v = value("--seconds"); v != nullptr && !ParseSeconds(v, options.seconds)) {
        fail(std::string("--seconds wants a number of seconds from 0 to 86400, not '") + v + "'");
      }
    } else if (arg == "--start-at") {
      if (const char* v = value("--start-at"); v != nullptr && !ParseSeconds(v, options.startAt)) {
        fail(std::string("--start-at wants a number of seconds from 0 to 86400, not '") + v + "'");
      }
    } else if (arg == "--ranges") {
      if (const char* v = value("--ranges"); v != nullptr && !ParseRanges(v, options)) {
        fail(
            std::string("--ranges wants ascending ranges of seconds such as 10-20,120-130, not '") +
            v + "'");
      }
    } else if (arg == "--effect") {
      if (const char* v = value("--effect");
          v != nullptr &&
          (!ParseInt(v, options.effect) || options.effect < 0 || options.effect > 9)) {
        fail(std::string("--effect wants an effect number from 0 to 9, not '") + v + "'");
      }
    } else if (arg == "--threads") {
      if (const char* v = value("--threads");
          v != nullptr &&
          (!ParseInt(v, options.threads) || options.threads < 1 || options.threads > 64)) {
        fail(std::string("--threads wants a whole number from 1 to 64, not '") + v + "'");
      }
    } else if (arg == "--stats") {
      // Peeks at the next argument instead of calling value(), since a missing file is no fault
      // here. A file whose name begins with a dash has to be written as ./-name.
      options.stats = true;
      // The file is optional: the next argument is it unless it is an option.
      if (i + 1 < argc && argv[i + 1][0] != '-') options.statsFile = argv[++i];
    } else if (arg == "--data") {
      if (const char* v = value("--data"); v != nullptr) {
        result.dataDir = v;
        if (result.dataDir.empty()) fail("--data needs a folder");
      }
    } else if (arg == "--log-commands") {
      options.logCommands = true;
    } else if (arg == "--trace-frame") {
      const char* frame = value("--trace-frame");
      // Takes two arguments in order, frame then file. The second is asked for only when the first
      // was there, and either one missing gives the same "needs a value" message.
      const char* file = frame != nullptr ? value("--trace-frame") : nullptr;
      if (frame != nullptr && file != nullptr) {
        if (!ParseInt(frame, options.traceFrame) || options.traceFrame < 0) {
          fail(std::string("--trace-frame wants a frame number, not '") + frame + "'");
        }
        options.traceFile = file;
      }
    } else if (arg == "--device") {
      if (const char* v = value("--device"); v != nullptr) {
        if (const auto choice = platform::DeviceChoiceNamed(v)) {
          options.device = *choice;
        } else {
          fail(std::string("--device wants hardware or software, not '") + v + "'");
        }
      }
    } else if (arg == "--vsync") {
      if (const char* v = value("--vsync"); v != nullptr) {
        const std::string_view choice = v;
        if (choice == "on" || choice == "off") {
          options.vsync = choice == "on";
        } else {
          fail(std::string("--vsync wants on or off, not '") + v + "'");
        }
      }
    } else if (arg == "--motion") {
      if (const char* v = value("--motion"); v != nullptr) {
        options.motion = v;
        if (options.motion != "smooth" && options.motion != "steps") {
          fail(std::string("--motion wants smooth or steps, not '") + v + "'");
        }
      }
    } else {
      const std::string_view nearest = NearestOption(arg);
      fail("unknown option '" + std::string(arg) + "'" +
           (nearest.empty() ? "" : "; did you mean " + std::string(nearest) + "?"));
    }
  }
  // Left until after the walk so that --ranges may come before --record.
  if (result.error.empty() && !options.ranges.empty()) {
    if (options.recordPath.empty()) {
      fail("--ranges goes with --record");
    } else if (options.seconds >= 0.0 || options.startAt > 0.0) {
      fail("--ranges takes the place of --start-at and --seconds");
    }
  }
  return result;
}
