// The seven picture loaders behind Renderer::LoadTexture and the texture creation frame they share.
#pragma once

#include <cstdint>
#include <functional>

#include "render/renderer.h"

class DataArchive;

// Fills one locked texture row, left to right: `pixels` points at the row's first pixel (16-bit
// or 8-bit as the format says) and holds exactly the picture's width.
using TextureRowFill = std::function<void(int32_t row, void* pixels)>;

// The creation frame: a texture surface of exactly width x height in `format`, stored in slot
// textureCount with its texture interface, locked (again while the device is still drawing),
// filled row by row from the top and unlocked. Returns the slot and takes it, or kNoTexture with
// nothing taken when the surface, its texture or its lock is refused or all slots are in use.
uint32_t CreateTextureSlot(Renderer& renderer, int32_t width, int32_t height,
                           const DDPIXELFORMAT& format, const TextureRowFill& fillRow);

// One loader: reads the named picture and fills a new slot. A picture that cannot be read ends
// the process with "Error loading <name>"; a refused texture is kNoTexture.
using PictureLoader = uint32_t (*)(Renderer& renderer, DataArchive* archive, const char* name);

// The loader of a PictureFormat code, or null for any other value.
PictureLoader PictureLoaderFor(int32_t format);
