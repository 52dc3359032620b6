/*
 * Keeps a palette's entries and their opaque colours in step by writing both arrays together. A
 * change tells the attached users first, then writes, then raises the version. The clipper here
 * just stores its window.
 */
#include "platform/d3d/palette.h"

namespace platform::d3d {
namespace {

uint32_t ToColor(const PALETTEENTRY& entry) {
  return 0xFF000000u | (uint32_t{entry.red} << 16) | (uint32_t{entry.green} << 8) | entry.blue;
}

// Subtracting cannot wrap as base + count could: base 250 leaves room for 6 entries, and base 256
// passes with a count of 0.
bool InRange(DWORD base, DWORD count) {
  return base <= kPaletteSize && count <= kPaletteSize - base;
}

}  // namespace

Palette::Palette(const PALETTEENTRY* initial) {
  for (DWORD i = 0; i < kPaletteSize; ++i) {
    entries[i] = initial[i];
    colors[i] = ToColor(initial[i]);
  }
}

HRESULT Palette::GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* out) {
  (void)flags;
  if (out == nullptr || !InRange(base, count)) return DDERR_INVALIDPARAMS;
  for (DWORD i = 0; i < count; ++i) out[i] = entries[base + i];
  return DD_OK;
}

HRESULT Palette::SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* in) {
  (void)flags;
  // A refused call leaves before users are told or the version moves.
  if (in == nullptr || !InRange(base, count)) return DDERR_INVALIDPARAMS;
  for (PaletteUser* user : users) user->BeforePaletteChange();  // they may sample these colours
  for (DWORD i = 0; i < count; ++i) {
    entries[base + i] = in[i];
    colors[base + i] = ToColor(in[i]);
  }
  ++version;
  return DD_OK;
}

const uint32_t* BlackPalette() {
  static const std::array<uint32_t, kPaletteSize> black = [] {
    std::array<uint32_t, kPaletteSize> colors{};
    colors.fill(0xFF000000u);
    return colors;
  }();
  return black.data();
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND newWindow) {
  (void)flags;
  window = newWindow;
  return DD_OK;
}

}  // namespace platform::d3d
