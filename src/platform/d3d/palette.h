// An 8-bit palette of 256 entries, kept both as the entries callers set and as the opaque
// 0xAARRGGBB colours the rasterizer samples a palettized texture through.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d/ref_counted.h"

namespace platform::d3d {

inline constexpr DWORD kPaletteSize = 256;

// What samples through a palette (a palettized texture): told before its colours change, so work
// queued on it that reads them lands first.
class PaletteUser {
 public:
  virtual void BeforePaletteChange() = 0;

 protected:
  ~PaletteUser() = default;
};

class Palette final : public RefCounted<IDirectDrawPalette> {
 public:
  explicit Palette(const PALETTEENTRY* entries);

  HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) override;
  HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* entries) override;

  const uint32_t* Colors() const { return colors.data(); }
  const PALETTEENTRY* Entries() const { return entries.data(); }
  // Counts the changes of the entries, so what was decoded through them can tell it is stale.
  uint64_t Version() const { return version; }
  void AddUser(PaletteUser* user) { users.push_back(user); }
  void RemoveUser(PaletteUser* user) { std::erase(users, user); }

 private:
  uint64_t version = 0;
  std::array<PALETTEENTRY, kPaletteSize> entries{};
  std::array<uint32_t, kPaletteSize> colors{};
  std::vector<PaletteUser*> users;  // one entry per attachment
};

// What a palettized texture without a palette shows: opaque black.
const uint32_t* BlackPalette();

class Clipper final : public RefCounted<IDirectDrawClipper> {
 public:
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HWND Window() const { return window; }

 private:
  HWND window = nullptr;
};

}  // namespace platform::d3d
