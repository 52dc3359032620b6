// Writes the seed inputs of every fuzz target from the content builder's files: entries of the
// built archive as they are, the small files beside it, and a few small inputs of our own that
// reach every part of their format quickly (a small archive, a small body, a small scene).
//   make_seeds DATA_DIR OUT_DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "content/archive_writer.h"
#include "content/scene/scene_model.h"
#include "content/scene/scene_writer.h"

namespace {

namespace fs = std::filesystem;
using content::scene::Face;
using content::scene::Group;
using content::scene::Key;
using content::scene::Material;
using content::scene::Object;
using content::scene::SceneModel;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Entry(DataArchive& archive, const char* name) {
  if (!archive.Find(name)) {
    std::fprintf(stderr, "make_seeds: the archive has no %s\n", name);
    std::exit(1);
  }
  std::vector<uint8_t> bytes(archive.End() - archive.Position());
  archive.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

// A tetrahedron in two frames with its six edges.
std::vector<uint8_t> SmallBody() {
  std::vector<uint8_t> out;
  PutU32(out, 2);
  PutU32(out, 4);
  const float corners[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
  for (float scale : {1.0f, 1.5f}) {
    for (const auto& c : corners) {
      for (float v : c) PutFloat(out, v * scale);
    }
  }
  PutU32(out, 4);
  for (uint32_t i : {0u, 1u, 2u, 0u, 3u, 1u, 0u, 2u, 3u, 1u, 3u, 2u}) PutU32(out, i);
  PutU32(out, 6);
  for (uint32_t i : {0u, 1u, 0u, 2u, 0u, 3u, 1u, 2u, 1u, 3u, 2u, 3u}) PutU32(out, i);
  return out;
}

// One group: a flying camera, a moving box, a torch and its light, a skinned object, a static
// floor with a lightmapped material named in its list, and two materials.
std::vector<uint8_t> SmallScene() {
  SceneModel model;
  Group group;
  auto track = [](double z0, double z1) {
    std::vector<Key> keys;
    for (int k = 0; k < 4; ++k) keys.push_back({{1, 0, 0, 0}, {0, 1, z0 + (z1 - z0) * k / 3}});
    return keys;
  };
  group.nodes = {{"camara", track(-20, -5)},
                 {"caja movil", track(0, 3)},
                 {"Spray antorcha mano", track(2, 4)},
                 {"luz antorcha", track(2, 4)},
                 {"suelo", track(0, 0)},
                 {"hueso", track(0, 1)}};
  group.lights = {{3, {1.0, 0.6, 0.2}, {"suelo"}}};
  Object floor;
  floor.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  Face a{{0, 1, 2}, {0, 0, 1, 0, 1, 1}, {0, 0, 1, 0, 1, 1}, 0};
  Face b{{0, 2, 3}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 0, 1}, 0};
  floor.faces = {a, b};
  floor.node = 4;
  floor.materialNames = {"piedra"};
  Object box = floor;
  box.node = 1;
  box.materialNames = {};
  box.faces[0].slot = box.faces[1].slot = 1;
  Object skinned = floor;
  skinned.node = 5;
  skinned.skinned = true;
  group.objects = {floor, box, skinned};
  group.hasSkin = true;
  group.skin.object = 2;
  group.skin.bones = {{{{{0, 0, 0}, 0, 1.0f, true}, {{1, 0, 0}, 2, 0.5f, false}}, 5}};
  group.values = {1, 2};
  group.cameras = {0};
  model.groups = {group};
  model.materials = {
      Material{"piedra", "c:\\texturas\\stone.jpg", "luz.tga", content::scene::kModeLightmapped},
      Material{"madera", "madera.png", "", content::scene::kModeTextured}};
  return content::scene::EncodeScene(model);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds DATA_DIR OUT_DIR\n");
    return 2;
  }
  const fs::path data = argv[1], out = argv[2];
  ArchiveOpenResult opened = DataArchive::OpenPath((data / "zorvak.dat").string());
  if (!opened.archive) {
    std::fprintf(stderr, "make_seeds: %s\n", opened.message.c_str());
    return 1;
  }
  DataArchive& archive = *opened.archive;

  ArchiveWriter small;
  for (const char* name : {"parchivo.txt", "datosray.dat", "pFlare2.pcx"})
    small.Add(name, Entry(archive, name));
  Write(out / "archive", "small.dat", small.Build());
  for (const char* name : {"loading.tga", "pfuenteagua.tga"})
    Write(out / "tga24", name, Entry(archive, name));
  Write(out / "tga32", "firepart.tga", Entry(archive, "firepart.tga"));
  for (const char* dir : {"pcx", "pcx_file"}) {
    for (const char* name : {"pparticula.pcx", "pFlare2.pcx"})
      Write(out / dir, name, Entry(archive, name));
  }
  Write(out / "text", "parchivo.txt", Entry(archive, "parchivo.txt"));
  for (const char* dir : {"body", "draw_body"}) {
    Write(out / dir, "pp.dat", Entry(archive, "pp.dat"));
    Write(out / dir, "small.dat", SmallBody());
  }
  Write(out / "camera", "datosray.dat", Entry(archive, "datosray.dat"));
  // The built scene is over a megabyte: too slow to mutate. The small one has every kind of record.
  for (const char* dir : {"scene", "draw_scene"}) Write(out / dir, "small.msh", SmallScene());
  Write(out / "script", "pefectos.txt", ReadFile(data / "pefectos.txt"));
  Write(out / "sync", "Kesdemo.xm", ReadFile(data / "Kesdemo.xm"));
  return 0;
}
