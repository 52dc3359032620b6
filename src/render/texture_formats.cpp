// The device's 16-bit texture formats: which ones are offered, which ones the loaders use, and the
// packing of 8-bit channels into them.
#include <bit>

#include "render/renderer.h"

namespace {

uint32_t BitCount(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

// Runs once per format the device offers. The tests are independent, so a 16-bit RGB format with
// alpha bits lands in both formats16 and alpha16. A full list drops further entries, while the
// return value keeps the enumeration going.
HRESULT CollectTextureFormat(DDPIXELFORMAT* format, void* context) {
  auto* lists = static_cast<TextureFormatLists*>(context);
  if (format->rgbBitCount == 16 && lists->count16 < kMaxFormatsPerList) {
    lists->formats16[lists->count16++] = *format;
  }
  if (format->rgbBitCount <= 8 && format->flags == (DDPF_PALETTEINDEXED8 | DDPF_RGB) &&
      lists->countPalettized < kMaxFormatsPerList) {
    lists->palettized[lists->countPalettized++] = *format;
  }
  if (format->rgbBitCount == 16 && format->flags == (DDPF_RGB | DDPF_ALPHAPIXELS) &&
      lists->countAlpha < kMaxFormatsPerList) {
    lists->alpha16[lists->countAlpha++] = *format;
  }
  return D3DENUMRET_OK;
}

}  // namespace

TextureFormatLists& GetTextureFormatLists() {
  static TextureFormatLists lists = {};
  return lists;
}

// Turns a mask into a width and a shift: 0xF800 gives 5 bits at shift 11. A zero mask needs its
// own case, because countr_zero would return 32 for it.
ChannelLayout LayoutFromMask(uint32_t mask) {
  return ChannelLayout{BitCount(mask),
                       mask == 0 ? 0u : static_cast<uint32_t>(std::countr_zero(mask)), mask};
}

// Keeps the top bits of each value and moves them to the channel's place. With a 5-6-5 layout,
// 255, 128, 0 become 31 << 11 and 32 << 5, together 0xFC00. Layouts and values must be in the same
// order, and no channel may be wider than 8 bits, or the right shift would turn negative.
uint16_t PackPixel16(const ChannelLayout* layouts, int channelCount, const uint8_t* values) {
  uint32_t pixel = 0;
  for (int i = 0; i < channelCount; ++i) {
    const ChannelLayout& layout = layouts[i];
    if (layout.bits == 0) continue;
    pixel |= (static_cast<uint32_t>(values[i]) >> (8 - layout.bits)) << layout.shift;
  }
  return static_cast<uint16_t>(pixel);
}

int Renderer::ChooseTextureFormats() {
  TextureFormatLists& lists = GetTextureFormatLists();
  lists.count16 = 0;
  lists.countPalettized = 0;
  device->EnumTextureFormats(CollectTextureFormat, &lists);
  // SelectTextureFormats reads formats16 at the chosen index without a check, so an empty list has
  // to end here.
  if (lists.count16 == 0) return Fail("no 16bit textures supported");
  palettizedAvailable = lists.countPalettized != 0 ? 1 : 0;
  SelectTextureFormats();
  return 0;
}

void Renderer::SelectTextureFormats() {
  const TextureFormatLists& lists = GetTextureFormatLists();
  chosenOpaqueFormat = 0;
  uint32_t bestBits = 0;
  for (int i = 0; i < lists.count16; ++i) {
    const DDPIXELFORMAT& f = lists.formats16[i];
    const uint32_t bits = BitCount(f.rBitMask) + BitCount(f.gBitMask) + BitCount(f.bBitMask);
    // The strict comparison lets the earlier format win a tie. With 5-5-5 listed before 5-6-5, the
    // sums are 15 and 16 and the second is chosen.
    if (i == 0 || bits > bestBits) {
      bestBits = bits;
      chosenOpaqueFormat = i;
    }
  }
  chosenAlphaFormat = 0;
  uint32_t bestAlpha = 0;
  for (int i = 0; i < lists.countAlpha; ++i) {
    // Here the alpha width alone decides, so 4-4-4-4 beats 1-5-5-5.
    const uint32_t bits = BitCount(lists.alpha16[i].rgbAlphaBitMask);
    if (i == 0 || bits > bestAlpha) {
      bestAlpha = bits;
      chosenAlphaFormat = i;
    }
  }
  chosenPalettizedFormat = 0;

  const DDPIXELFORMAT& opaque = lists.formats16[chosenOpaqueFormat];
  opaqueLayout[0] = LayoutFromMask(opaque.rBitMask);
  opaqueLayout[1] = LayoutFromMask(opaque.gBitMask);
  opaqueLayout[2] = LayoutFromMask(opaque.bBitMask);
  // Without an alpha format the alpha loaders have nothing to pack into; their layout stays empty.
  const DDPIXELFORMAT alpha =
      lists.countAlpha > 0 ? lists.alpha16[chosenAlphaFormat] : DDPIXELFORMAT{};
  alphaLayout[0] = LayoutFromMask(alpha.rBitMask);
  alphaLayout[1] = LayoutFromMask(alpha.gBitMask);
  alphaLayout[2] = LayoutFromMask(alpha.bBitMask);
  alphaLayout[3] = LayoutFromMask(alpha.rgbAlphaBitMask);
}

void Renderer::BindTexture(uint32_t slot) { BindTextureStage(slot, 0); }

// kNoTexture, or any slot never filled, binds no texture.
void Renderer::BindTextureStage(uint32_t slot, uint32_t stage) {
  IDirect3DTexture2* texture = slot < kMaxTextureSlots ? textures[slot] : nullptr;
  device->SetTexture(stage, texture);
}

void Renderer::UnbindTexture() { device->SetTexture(0, nullptr); }

// Adds no reference: the slot keeps ownership, and the pointer is good until ReleaseTextures frees
// it.
IDirectDrawSurface4* Renderer::GetTextureSurface(uint32_t slot) const {
  return slot < kMaxTextureSlots ? textureSurfaces[slot] : nullptr;
}
