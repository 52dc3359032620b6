// Reads the scene file and prepares it: face planes, object kinds, materials with their textures,
// the lights, the active camera, the loop length and the torch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/scene/scene_types.h"

constexpr const char* kSceneFileName = "kk4.msh";
constexpr const char* kSharedLightmapName = "Laymaps.tga";
constexpr const char* kTorchLightWord = "antorcha";
constexpr const char* kTorchNodeName = "Spray antorcha mano";
constexpr const char* kMovingNodeWord = "movil";

// Loads one picture (format 0) by archive entry name and returns its slot or kNoTexture.
using SceneTextureLoader = std::function<uint32_t(const char* entryName)>;

struct SceneLoadResult {
  std::unique_ptr<Scene> scene;  // null when error is set
  std::string error;             // names the file, the field and its byte offset
};

// Reads the file with plain file reads and prepares the scene. Every count is checked against the
// bytes left before anything is allocated and every index against its table.
SceneLoadResult LoadScene(const std::string& fileName, const SceneTextureLoader& loadTexture);
// The same from bytes already in memory; fileName only names the file in messages.
SceneLoadResult LoadSceneFromBytes(const std::string& fileName, const std::vector<uint8_t>& bytes,
                                   const SceneTextureLoader& loadTexture);

// In place: the last path component, without its extension, with ".tga" appended. name is a
// buffer of kMaxPath bytes.
void NormaliseTextureName(char* name);

// The kind an object gets from its skinned flag and its node's name.
ObjectKind DecideObjectKind(uint8_t skinnedFlag, const char* nodeName);

// The node's pose at time t: between keys while a later key exists, the last key unchanged once
// t reaches it, the identity for a node without keys.
Matrix34 SampleNode(const SceneNode& node, float t);
