/*
 * Stores settings as key=value lines in one file under the user's configuration folder. Each load
 * reads the file afresh. A save reads all settings, changes one and writes the whole set to a
 * temporary file that then replaces the old one.
 */
#include "platform/files/user_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

namespace platform {
namespace {

// Larger is no settings file of ours.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

std::map<std::string, std::string> ReadAll(const std::filesystem::path& path) {
  std::map<std::string, std::string> values;
  std::error_code error;
  // An error from file_size comes back as the largest uintmax_t, so it fails the size limit as
  // well and yields no settings.
  if (path.empty() || !std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) > kMaxSettingsBytes) {
    return values;
  }
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    // Only the first equals sign splits, so a=b=c gives key a the value b=c. A key that occurs
    // twice keeps its last value.
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace

std::filesystem::path UserSettingsPath() {
  // Only absolute folders count, as the XDG rules say; a relative one would land anywhere.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/')
    return std::filesystem::path(config) / "zorvak" / "settings";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config" / "zorvak" / "settings";
  }
  return {};
}

std::string LoadUserSetting(const std::string& key) {
  const auto values = ReadAll(UserSettingsPath());
  const auto found = values.find(key);
  // A missing key and an empty value look the same to the caller.
  return found != values.end() ? found->second : std::string();
}

bool SaveUserSetting(const std::string& key, const std::string& value) {
  const std::filesystem::path path = UserSettingsPath();
  // Keys and values are one line each.
  if (path.empty() || key.find_first_of("=\n") != std::string::npos ||
      value.find('\n') != std::string::npos) {
    return false;
  }
  // Just the parsed pairs survive a save: comments and lines without an equals sign are dropped,
  // and keys come out sorted.
  auto values = ReadAll(path);
  values[key] = value;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  // In the same folder as the target, so the rename stays within one file system; the process id
  // keeps two processes off each other's temporary file.
  const std::filesystem::path temporary =
      path.string() + ".tmp" + std::to_string(static_cast<long>(getpid()));
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [k, v] : values) out << k << '=' << v << '\n';
    // Output is buffered, so a full disk may show only at the flush. Failing here leaves the old
    // settings untouched.
    if (!out.flush()) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (!error) return true;
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace platform
