// The seven picture loaders behind Renderer::LoadTexture and the texture creation frame they share.
#pragma once

#include <cstdint>
#include <string>

#include "render/renderer.h"

class DataArchive;

// One loader: reads the named picture and fills a new slot. A picture that cannot be read ends
// the process with "Error loading <name>"; a refused texture is kNoTexture.
using PictureLoader = uint32_t (*)(Renderer& renderer, DataArchive* archive, const char* name);

// The loader of a PictureFormat code, or null for any other value.
PictureLoader PictureLoaderFor(int32_t format);

// While one lives, a picture that cannot be read is reported as named by `file` (the data file
// whose contents asked for it), so that the message says where to look.
class PictureRequester {
 public:
  explicit PictureRequester(std::string file);
  ~PictureRequester();
  PictureRequester(const PictureRequester&) = delete;
  PictureRequester& operator=(const PictureRequester&) = delete;
};
