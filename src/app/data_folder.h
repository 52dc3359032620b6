// Where the demo finds its data when the command line names no folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The folders looked in, in order: the current one, the one beside the program's folder
// (`<exe>/../data`, as the build tree lays it out), then the installed one
// (`<exe>/../share/zorvak`, which follows the program when an installed tree is moved, and the
// configured install prefix's).
std::vector<std::filesystem::path> DataFolderCandidates(const std::filesystem::path& current,
                                                        const std::filesystem::path& executable);

// The first candidate holding any of the demo's files (so that a folder with one of them missing
// is reported as such, not passed over for another), or an empty path.
std::filesystem::path FindDataFolder(const std::vector<std::filesystem::path>& candidates);

// The program's own file (/proc/self/exe), or an empty path when it cannot be told.
std::filesystem::path ExecutablePath();

// The demo's files missing from a folder, by name; empty when it holds them all.
std::vector<std::string> MissingDataFiles(const std::filesystem::path& folder);

// Plain words for a person: which files were missing where, and what to do about it.
std::string MissingDataAdvice(const std::vector<std::filesystem::path>& searched,
                              const std::vector<std::string>& missing, bool namedByOption);
