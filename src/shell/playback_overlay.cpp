#include "shell/playback_overlay.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d3d/state_block.h"
#include "platform/d3d/unseen.h"
#include "platform/sound/sound.h"
#include "platform/win32/bitmap_font.h"
#include "sequencing/commands.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback_settings.h"
#include "shell/song_time.h"

namespace {

namespace font = platform::win32::font;
using SteadyClock = std::chrono::steady_clock;

// Effect 0 draws nothing: the black between effects.
constexpr const char* kEffectNames[] = {"none (black)", "flag",    "sky and flares", "fountain",
                                        "blob tunnel",  "objects", "blob room",      "ray tracer",
                                        "deformation",  "scene"};

struct Overlay {
  bool visible = false;
  std::deque<SteadyClock::time_point> shown;  // frames shown in the last second
  double seekFromMs = -1.0, seekToMs = 0.0, seekWallMs = 0.0;
  // The part of the picture under the overlay, as drawn, to put back into the shown picture.
  std::vector<uint8_t> under;
  int underLeft = 0, underTop = 0, underWidth = 0, underHeight = 0, underBytes = 0;
};

Overlay& State() {
  static Overlay overlay;
  return overlay;
}

std::string Clock(double ms) {
  const double s = std::max(ms, 0.0) / 1000.0;
  char text[32];
  std::snprintf(text, sizeof(text), "%d:%05.2f", static_cast<int>(s / 60.0), std::fmod(s, 60.0));
  return text;
}

}  // namespace

std::vector<std::string> OverlayLines() {
  const Overlay& o = State();
  std::vector<std::string> lines;
  char text[128];
  int order = -1, row = -1;
  if (platform::sound::HeardRow(&order, &row)) {
    std::snprintf(text, sizeof(text), "song %s of %s  order %d  row %d",
                  Clock(SongTimeMs()).c_str(),
                  Clock(platform::sound::PlayingSongSeconds() * 1000.0).c_str(), order, row);
  } else {
    std::snprintf(text, sizeof(text), "song %s  not playing", Clock(SongTimeMs()).c_str());
  }
  lines.emplace_back(text);
  const uint32_t effect = currentEffect.load();
  std::snprintf(text, sizeof(text), "effect %u %s", effect,
                effect < std::size(kEffectNames) ? kEffectNames[effect] : "?");
  lines.emplace_back(text);
  std::snprintf(text, sizeof(text), "%zu frames/s%s", o.shown.size(),
                platform::clock::Paused() ? "  paused" : "");
  lines.emplace_back(text);
  if (o.seekFromMs >= 0.0) {
    std::snprintf(text, sizeof(text), "seek %s -> %s in %.2f s", Clock(o.seekFromMs).c_str(),
                  Clock(o.seekToMs).c_str(), o.seekWallMs / 1000.0);
    lines.emplace_back(text);
  }
  lines.emplace_back("last commands:");
  for (const DispatchedCommand& c : RecentCommands()) {
    std::snprintf(text, sizeof(text), "  %s %-6s %u", Clock(c.clockMs).c_str(),
                  CommandSourceName(c.source), static_cast<unsigned>(c.command));
    lines.emplace_back(text);
  }
  return lines;
}

namespace {

void Quad(IDirect3DDevice3* device, float left, float top, float right, float bottom,
          D3DCOLOR colour) {
  const float x[6] = {left, right, left, right, right, left};
  const float y[6] = {top, top, bottom, top, bottom, bottom};
  D3DTLVERTEX v[6];
  for (int i = 0; i < 6; ++i) v[i] = D3DTLVERTEX{x[i], y[i], 0.0f, 1.0f, colour, 0xFF000000u, 0, 0};
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, 0);
}

// Copies the rectangle under the overlay, moved by (dx, dy), out of a surface's pixels (save,
// which takes the surface's pixel size) or back in.
bool CopyRect(IDirectDrawSurface4* surface, Overlay& o, bool save, int dx = 0, int dy = 0) {
  DDSURFACEDESC2 description = {};
  description.size = sizeof(description);
  if (surface == nullptr || FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) {
    return false;
  }
  const int bytes = static_cast<int>(description.pixelFormat.rgbBitCount / 8);
  if (save) {
    o.underBytes = bytes;
    o.under.resize(static_cast<size_t>(o.underWidth) * o.underHeight * bytes);
  }
  const int left = o.underLeft + dx, top = o.underTop + dy;
  const bool fits = description.surface != nullptr && bytes > 0 && bytes == o.underBytes &&
                    left >= 0 && top >= 0 &&
                    static_cast<int>(description.width) >= left + o.underWidth &&
                    static_cast<int>(description.height) >= top + o.underHeight;
  if (fits) {
    const size_t rowBytes = static_cast<size_t>(o.underWidth) * bytes;
    for (int y = 0; y < o.underHeight; ++y) {
      uint8_t* row = static_cast<uint8_t*>(description.surface) +
                     static_cast<ptrdiff_t>(top + y) * description.pitch +
                     static_cast<ptrdiff_t>(left) * bytes;
      uint8_t* kept = o.under.data() + static_cast<size_t>(y) * rowBytes;
      if (save) {
        std::copy(row, row + rowBytes, kept);
      } else {
        std::copy(kept, kept + rowBytes, row);
      }
    }
  }
  surface->Unlock(nullptr);
  return fits;
}

// Draws the overlay into the back buffer through the device, keeping what lies under it.
bool DrawOverlay() {
  Overlay& o = State();
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  const std::vector<std::string> lines = OverlayLines();
  const int scale = std::max(1, renderer.Height() / 400);
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int margin = 4 * scale;
  o.underLeft = 8 * scale;
  o.underTop = 8 * scale;
  o.underWidth = std::min(static_cast<int>(longest) * font::kCellWidth * scale + 2 * margin,
                          renderer.Width() - o.underLeft);
  o.underHeight = std::min(static_cast<int>(lines.size()) * font::kCellHeight * scale + 2 * margin,
                           renderer.Height() - o.underTop);
  if (o.underWidth <= 0 || o.underHeight <= 0) return false;
  // A window's surfaces have the desktop's pixel size, not the mode's.
  if (!CopyRect(renderer.BackBuffer(), o, true)) return false;

  const auto kept = platform::d3d::CaptureDeviceState(device);
  if (!kept || FAILED(device->BeginScene())) return false;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const float left = static_cast<float>(o.underLeft), top = static_cast<float>(o.underTop);
  Quad(device, left - 0.5f, top - 0.5f, left + o.underWidth - 0.5f, top + o.underHeight - 0.5f,
       0xB0000000u);
  const float s = static_cast<float>(scale);
  for (size_t i = 0; i < lines.size(); ++i) {
    const float lineTop = top + margin + static_cast<float>(i * font::kCellHeight) * s;
    for (size_t c = 0; c < lines[i].size(); ++c) {
      const float cellLeft = left + margin + static_cast<float>(c * font::kCellWidth) * s;
      for (int r = 0; r < font::kGlyphRows; ++r) {
        const uint8_t bits = font::GlyphRow(static_cast<unsigned char>(lines[i][c]), r);
        const float y = lineTop + static_cast<float>(font::kGlyphTop + r) * s - 0.5f;
        // One quad per run of ink in the row.
        for (int x = 0; x < font::kGlyphWidth;) {
          if ((bits & (0x10 >> x)) == 0) {
            ++x;
            continue;
          }
          int end = x;
          while (end < font::kGlyphWidth && (bits & (0x10 >> end)) != 0) ++end;
          Quad(device, cellLeft + static_cast<float>(x) * s - 0.5f, y,
               cellLeft + static_cast<float>(end) * s - 0.5f, y + s, 0xFFE8E8E8u);
          x = end;
        }
      }
    }
  }
  device->EndScene();
  platform::d3d::RestoreDeviceState(device, kept.get());
  return true;
}

// After the frame with the overlay was presented: the overlay leaves the pictures a later frame
// may build on. Full screen, that is the front buffer the frame was flipped to; a window keeps the
// frame in the back buffer and copies it to its place on the desktop's surface.
void RemoveOverlayFromShownPicture() {
  Renderer& renderer = TheRenderer();
  Overlay& o = State();
  if (!renderer.Windowed()) {
    CopyRect(renderer.Primary(), o, false);
    return;
  }
  CopyRect(renderer.BackBuffer(), o, false);
  POINT origin = {0, 0};
  ClientToScreen(renderer.window, &origin);
  CopyRect(renderer.Primary(), o, false, origin.x, origin.y);
}

void NoteShown() {
  Overlay& o = State();
  const auto now = SteadyClock::now();
  o.shown.push_back(now);
  while (!o.shown.empty() && now - o.shown.front() > std::chrono::seconds(1)) o.shown.pop_front();
}

}  // namespace

void ToggleOverlay() { State().visible = !State().visible; }

void NoteSeek(double fromMs, double toMs, double wallMs) {
  Overlay& o = State();
  o.seekFromMs = fromMs;
  o.seekToMs = toMs;
  o.seekWallMs = wallMs;
}

void PresentDemoFrame() {
  Renderer& renderer = TheRenderer();
  // Only a shown run has an overlay; time passing unseen shows nothing.
  const bool overlay =
      State().visible && playbackSettings.shown && platform::d3d::Showing() && DrawOverlay();
  renderer.Present();
  if (platform::d3d::Showing()) NoteShown();
  // The picture shown is what the next frame may read back: without the overlay.
  if (overlay) RemoveOverlayFromShownPicture();
}

void ShowHeldPicture() {
  Renderer& renderer = TheRenderer();
  // A flip left the frame before in the back buffer; a window's back buffer still holds the
  // picture shown.
  if (!renderer.Windowed()) renderer.CopyFrontToBack(0, 0, renderer.Width(), renderer.Height());
  PresentDemoFrame();
}
