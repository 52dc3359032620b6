/*
 * Puts real archives into temporary files and swaps the global renderer's device and surfaces for
 * recorders, so that tests can read an effect's drawing back as data. Render states and the stage
 * 0 texture build up in the device; each draw stores a copy of them with its vertices, so later
 * changes leave earlier records alone. The renderer holds plain pointers into RecordingRenderer,
 * which must therefore outlive all rendering.
 */
#include "effects/effects_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "content/archive_writer.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"

namespace {

// The roots the simulations use are table-driven; the tables are filled once, as at start-up.
class MathTablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::GetOptions().headless = true;
    InitMathTables();
  }
};
// gtest owns and deletes the environment. The variable exists so that its initializer registers it
// before the first test runs.
const auto* const kMathTables = ::testing::AddGlobalTestEnvironment(new MathTablesEnvironment);

}  // namespace

ArchiveFile::ArchiveFile(std::initializer_list<std::pair<std::string, std::string>> entries) {
  ArchiveWriter writer;
  for (const auto& [name, contents] : entries) writer.Add(name, {contents.begin(), contents.end()});
  const std::vector<uint8_t> bytes = writer.Build();
  // mkstemp overwrites the six X's in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvak-effects-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  path = pattern;
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
  // before OpenPath reads the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ArchiveOpenResult result = DataArchive::OpenPath(path.string());
  if (!result.archive) throw std::runtime_error(result.message);
  archive = std::move(result.archive);
}

ArchiveFile::~ArchiveFile() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove(path, ignored);
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  states[state] = value;
  return D3D_OK;
}

// A state never set reads as 0. Checking count first keeps a query from adding an entry to the map
// that draws copy.
HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  *value = states.count(state) != 0 ? states[state] : 0;
  return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DTexture2* texture) {
  if (stage == 0) stage0 = texture;
  return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                       DWORD vertexCount, DWORD) {
  const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
  draws.push_back({type, vertexFormat, {v, v + vertexCount}, 0, states, stage0});
  return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat,
                                              void* vertices, DWORD vertexCount, WORD* indices,
                                              DWORD indexCount, DWORD) {
  const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
  RecordedDraw draw{type, vertexFormat, {}, indexCount, states, stage0};
  for (DWORD k = 0; k < indexCount; ++k) {
    EXPECT_LT(indices[k], vertexCount);
    draw.vertices.push_back(v[indices[k]]);
  }
  draws.push_back(std::move(draw));
  return D3D_OK;
}

HRESULT RecordingSurface::Blt(RECT*, IDirectDrawSurface4*, RECT* srcRect, DWORD, void*) {
  // All -1 stands for a null source rectangle, which means the whole surface.
  copiedFrom.push_back(srcRect != nullptr ? *srcRect : RECT{-1, -1, -1, -1});
  return DD_OK;
}

RecordingRenderer::RecordingRenderer(int width, int height) {
  Renderer& renderer = TheRenderer();
  renderer.width = width;
  renderer.height = height;
  renderer.device = &device;
  renderer.primary = &primary;
  renderer.backBuffer = &backBuffer;
}

RecordingRenderer::~RecordingRenderer() {
  Renderer& renderer = TheRenderer();
  renderer.device = nullptr;
  renderer.primary = nullptr;
  renderer.backBuffer = nullptr;
}

// The pointers refer into device.draws and last only until it grows or is cleared.
std::vector<const RecordedDraw*> DrawsOfType(const RecordingDevice& device, D3DPRIMITIVETYPE type) {
  std::vector<const RecordedDraw*> found;
  for (const RecordedDraw& draw : device.draws) {
    if (draw.type == type) found.push_back(&draw);
  }
  return found;
}
