#include "content/event_script_example.h"

namespace content {

std::string BuildEventScript() {
  // tick,command,a,b,c,word; ticks are 38 ms apart. Lines end in CR LF as the old tools wrote them.
  const char* const kLines[] = {
      "1,32,0,0,0,fade-in",   "105,39,0,0,0,flash",  "210,39,0,0,0,flash",
      "316,56,0,0,0,zoom",    "336,57,0,0,0,unzoom", "421,58,0,0,0,stretch",
      "441,59,0,0,0,release", "526,39,0,0,0,flash",  "760,33,0,0,0,fade-out",
  };
  std::string text = std::to_string(std::size(kLines)) + "\r\n";
  for (const char* line : kLines) text += std::string(line) + "\r\n";
  return text;
}

}  // namespace content
