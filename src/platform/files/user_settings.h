// The few choices a person makes that the next run should remember (the last display mode, the
// sound output device), kept as "key=value" lines in $XDG_CONFIG_HOME/zorvak/settings
// (~/.config/zorvak/settings where XDG_CONFIG_HOME is unset).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The settings file; empty when neither XDG_CONFIG_HOME nor HOME is set to an absolute path.
std::filesystem::path UserSettingsPath();

// The value kept under key, or empty.
std::string LoadUserSetting(const std::string& key);

// Keeps value under key, the other keys as they were; the file is replaced whole, so a failed
// write leaves the old one. False when it cannot be written (nothing else depends on it).
bool SaveUserSetting(const std::string& key, const std::string& value);

}  // namespace platform
