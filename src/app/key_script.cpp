/*
 * Splits the text at blanks and turns each MS:KEY word into a time and a key code, in the order
 * written, without sorting. One bad word discards the whole script: the result is empty and *error
 * names that word. On success *error is left alone, so the caller passes it in empty.
 */
#include "app/key_script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Esc comes as its character, as the window system sends it.
constexpr WPARAM kEscapeCharacter = 27;

struct NamedKey {
  const char* name;
  WPARAM key;
};

constexpr NamedKey kKeys[] = {{"space", VK_SPACE},   {"right", VK_RIGHT},       {"left", VK_LEFT},
                              {"pagedown", VK_NEXT}, {"pageup", VK_PRIOR},      {"home", VK_HOME},
                              {"f1", VK_F1},         {"esc", kEscapeCharacter}, {"q", 'q'}};

}  // namespace

std::vector<std::pair<double, WPARAM>> ParseKeyScript(const std::string& text, std::string* error) {
  std::vector<std::pair<double, WPARAM>> keys;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const size_t colon = word.find(':');
    char* end = nullptr;
    const double ms = colon == std::string::npos ? -1.0 : std::strtod(word.c_str(), &end);
    const std::string name = colon == std::string::npos ? "" : word.substr(colon + 1);
    const NamedKey* found = nullptr;
    for (const NamedKey& k : kKeys) {
      if (name == k.name) found = &k;
    }
    // The number must end exactly at the colon: "15x:q" stops at the x and is refused. Without a
    // colon ms is -1, which fails before colon is used as an offset.
    if (!std::isfinite(ms) || ms < 0.0 || end != word.c_str() + colon || found == nullptr) {
      *error =
          "'" + word + "' is not MS:KEY (keys: space right left pagedown pageup home f1 esc q)";
      return {};
    }
    keys.emplace_back(ms, found->key);
  }
  return keys;
}
