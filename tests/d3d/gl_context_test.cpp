// The hardware device's OpenGL context shares its thread with another GL user (SDL's renderer in a
// shown run): after the other made its own context current, the device's next call asks it to let
// go and draws into the device's context again, on the GPU copies made before.
#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/renderer.h"

namespace {

struct Other {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  int releases = 0;
};

Other& TheOther() {
  static Other other;
  return other;
}

void ReleaseOther() {
  Other& other = TheOther();
  ++other.releases;
  if (eglGetCurrentContext() == other.context) {
    eglMakeCurrent(other.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

uint32_t Fill(const std::vector<uint32_t>& pixels, size_t i) { return pixels[i] & 0xFFFFFFu; }

TEST(GlContext, ADrawAfterAnotherContextTookTheThreadLandsInTheDevicesCopy) {
  ASSERT_TRUE(gl::EnsureContext());
  Other& other = TheOther();
  other.display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(other.display, EGL_NO_DISPLAY);
  ASSERT_EQ(eglBindAPI(EGL_OPENGL_API), EGL_TRUE);
  other.context = eglCreateContext(other.display, nullptr, EGL_NO_CONTEXT, nullptr);
  ASSERT_NE(other.context, EGL_NO_CONTEXT);
  gl::SetOtherContextRelease(&ReleaseOther);

  constexpr int kSize = 8;
  std::vector<uint32_t> pixels(kSize * kSize, 0);
  const raster::Target target{reinterpret_cast<uint8_t*>(pixels.data()),
                              kSize * 4,
                              kSize,
                              kSize,
                              raster::PixelFormat::X8R8G8B8,
                              nullptr,
                              0};
  // The first clear makes the target's GPU copy in the device's context.
  ASSERT_TRUE(gl::ClearThrough(target, 0, 0, kSize, kSize, true, 0xFF0000FF, false, 0.0f));
  EXPECT_EQ(Fill(pixels, 0), 0x0000FFu);

  // The other user presents with its own context; then the device clears half the target again.
  ASSERT_EQ(eglMakeCurrent(other.display, EGL_NO_SURFACE, EGL_NO_SURFACE, other.context), EGL_TRUE);
  const int releasesBefore = other.releases;
  ASSERT_TRUE(gl::ClearThrough(target, 0, 0, kSize / 2, kSize, true, 0xFF00FF00, false, 0.0f));
  EXPECT_EQ(other.releases, releasesBefore + 1);  // once, not once a call
  EXPECT_NE(eglGetCurrentContext(), other.context);
  EXPECT_EQ(Fill(pixels, 0), 0x00FF00u);
  EXPECT_EQ(Fill(pixels, kSize - 1), 0x0000FFu);  // kept from the first clear, on the GPU copy

  // Letting go leaves the thread free for the other user.
  gl::ReleaseContext();
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  ASSERT_EQ(eglMakeCurrent(other.display, EGL_NO_SURFACE, EGL_NO_SURFACE, other.context), EGL_TRUE);

  gl::SetOtherContextRelease(nullptr);
  eglMakeCurrent(other.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(other.display, other.context);
}

}  // namespace
