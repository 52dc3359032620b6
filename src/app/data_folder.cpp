/*
 * Builds the ordered list of folders that may hold the data, picks the first with any of the files
 * in it, and words the message when some are missing. Choosing uses the loose Exists and reporting
 * the strict IsFile, so a dangling link named zorvak.dat selects its folder and is then listed as
 * missing.
 */
#include "app/data_folder.h"

#include <algorithm>
#include <system_error>

#ifndef ZORVAK_INSTALLED_DATA
#define ZORVAK_INSTALLED_DATA ""
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFiles[] = {"zorvak.dat", "Kesdemo.xm", "kk4.msh"};

bool IsFile(const fs::path& path) {
  // With an error_code the call reports failure as false instead of throwing. Links are followed,
  // so a link to a regular file counts.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Any kind of entry: a broken one is still the user's data, to be reported, not passed over.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::vector<fs::path> DataFolderCandidates(const fs::path& current, const fs::path& executable) {
  // The current folder stays first and as given: main compares the chosen folder with the front of
  // this list to tell whether it must change directory.
  std::vector<fs::path> candidates{current};
  auto add = [&](fs::path folder) {
    std::error_code error;
    // Resolves links and ".." so that duplicates compare equal, and accepts a folder that does not
    // exist. On failure the path is kept as built.
    const fs::path normal = fs::weakly_canonical(folder, error);
    if (!error) folder = normal;
    if (std::find(candidates.begin(), candidates.end(), folder) == candidates.end()) {
      candidates.push_back(std::move(folder));
    }
  };
  if (!executable.empty()) {
    // Drops the file name, then its folder: /opt/z/bin/zorvak gives /opt/z.
    const fs::path prefix = executable.parent_path().parent_path();
    add(prefix / "data");
    add(prefix / "share" / "zorvak");
  }
  if (const std::string installed = ZORVAK_INSTALLED_DATA; !installed.empty()) add(installed);
  return candidates;
}

fs::path FindDataFolder(const std::vector<fs::path>& candidates) {
  for (const fs::path& folder : candidates) {
    for (const char* name : kDataFiles) {
      if (Exists(folder / name)) return folder;
    }
  }
  return {};
}

fs::path ExecutablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

std::vector<std::string> MissingDataFiles(const fs::path& folder) {
  std::vector<std::string> missing;
  for (const char* name : kDataFiles) {
    if (!IsFile(folder / name)) missing.emplace_back(name);
  }
  return missing;
}

std::string MissingDataAdvice(const std::vector<fs::path>& searched,
                              const std::vector<std::string>& missing, bool namedByOption) {
  std::string files;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Three names read "a, b and c", two "a and b".
    files += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
  }
  std::string text = "zorvak: " + files + (missing.size() == 1 ? " is" : " are") + " missing";
  if (searched.size() == 1) {
    text += " in " + searched.front().string() + (namedByOption ? " (named by --data)" : "");
  } else {
    text += "; looked in:";
    for (const fs::path& folder : searched) text += "\n  " + folder.string();
  }
  text +=
      "\nName the folder that holds the data with --data DIR. In a source tree, scripts/build.sh "
      "makes it\nin build/data, and build/bin/zorvak finds it from any folder.\n";
  return text;
}
