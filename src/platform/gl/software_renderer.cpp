// Which OpenGL renderers draw on the CPU, by the names their drivers give.
#include <string>

#include "platform/gl/context.h"

namespace gl {

bool IsSoftwareRenderer(const std::string& rendererName) {
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
    if (rendererName.find(cpu) != std::string::npos) return true;
  }
  return false;
}

}  // namespace gl
