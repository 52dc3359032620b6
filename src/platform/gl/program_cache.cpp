// The fragment programs, compiled once per key and kept.
#include "platform/gl/renderer_impl.h"
#include "platform/raster/span.h"

namespace gl {

// Returns 0 on failure and puts the compiler's log, cut to 2047 characters, in error if that is
// not null. On success error is not touched.
GLuint Compile(GLenum kind, const std::string& source, std::string* error) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    if (error != nullptr) *error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Null means the program could not be built; nothing is stored then, so the next call tries again.
// A new program is left in use, while one found in the cache is returned without being bound.
Program* Renderer::Impl::ProgramFor(const ProgramKey& key) {
  const std::string name = key.Text();
  auto it = programs.find(name);
  if (it != programs.end()) return &it->second;
  std::string error;
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(key), &error);
  if (fragment == 0) return nullptr;
  Program p;
  p.id = glCreateProgram();
  // The vertex shader is shared by all programs here and stays alive; the fragment shader is
  // released once linked.
  glAttachShader(p.id, vertexShader);
  glAttachShader(p.id, fragment);
  glLinkProgram(p.id);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p.id);
    return nullptr;
  }
  // Uniform values stay with their program, so the texture units and the dither table are set
  // once, here. Stage s has its index texture on unit 2s and its lookup on 2s + 1, so stage 1 uses
  // units 2 and 3.
  glUseProgram(p.id);
  boundProgram = p.id;
  Change();
  p.targetSize = glGetUniformLocation(p.id, "uTargetSize");
  const std::string stages[kTextureStageCount] = {"[0]", "[1]"};
  for (int s = 0; s < kTextureStageCount; ++s) {
    glUniform1i(glGetUniformLocation(p.id, ("uIndex" + stages[s]).c_str()), 2 * s);
    glUniform1i(glGetUniformLocation(p.id, ("uLookup" + stages[s]).c_str()), 2 * s + 1);
    p.size[s] = glGetUniformLocation(p.id, ("uSize" + stages[s]).c_str());
    p.scale[s] = glGetUniformLocation(p.id, ("uScale" + stages[s]).c_str());
    p.wrap[s] = glGetUniformLocation(p.id, ("uWrap" + stages[s]).c_str());
  }
  glUniform1i(glGetUniformLocation(p.id, "uTarget"), kTargetUnit);
  GLint dither[16];
  const raster::DitherTable& table = raster::OrderedDither();
  // Flattened row by row, as the shader indexes it: row 1, column 2 becomes entry 6.
  for (int i = 0; i < 16; ++i) dither[i] = table.t[i / 4][i % 4];
  glUniform1iv(glGetUniformLocation(p.id, "uDither"), 16, dither);
  return &programs.emplace(name, p).first->second;
}

}  // namespace gl
