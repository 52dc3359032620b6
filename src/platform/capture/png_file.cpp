/*
 * Encodes and decodes 8-bit RGB pictures with libpng, turning its longjmp errors into returned
 * text. WritePng and ReadPng own the C++ objects, the file and the png structs, and hand pointers
 * to EncodeRows, ReadHeader and ReadRows, which each set a jump target before calling libpng. An
 * error there comes out as false with its message in the caller's pngError, so the structs are
 * still destroyed. Reading takes two helpers because the row buffer can be sized only after the
 * header and its conversions are known.
 */
#include "platform/capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::capture {
namespace {

// Closes ReadPng's file on whichever return it takes; WritePng closes by hand because it needs the
// result of fclose.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// libpng reports errors by longjmp; the message is kept here and the jump lands in the caller's
// setjmp. Only plain data lives between setjmp and the calls that may jump.
void OnPngError(png_structp png, png_const_charp message) {
  // The error pointer is the pngError string passed when the struct was created; it must be filled
  // before the jump, as nothing after that runs.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng calls that may jump, each in a function of its own with nothing but its arguments
// live across the setjmp.
bool EncodeRows(png_structp png, png_infop info, std::FILE* file, int width, int height,
                png_bytepp rows) {
  // setjmp gives 0 when called and 1 when OnPngError jumps back, so an error in a call below
  // resumes here.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  // Sub stores each byte as its difference from the same channel one pixel to the left; naming one
  // filter spares libpng from trying several on each row.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, png_uint_32* width,
                png_uint_32* height, size_t* rowBytes) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_user_limits(png, 16384, 16384);  // never allocate from an absurd header
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (png_get_bit_depth(png, info) < 8) png_set_expand(png);
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  // Applies the conversions asked for above to the info struct, so the row size read next is the
  // converted one: an RGBA row of 100 pixels gives 300 bytes, not 400.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  // The jump target has to be set again here, since the one from ReadHeader died when that
  // function returned.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

}  // namespace

std::string WritePng(const std::string& path, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
    return path + ": no picture to write";
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path + ": cannot create: " + std::strerror(errno);
  std::string pngError;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // The rows point into the caller's picture, not a copy; the cast only suits libpng's
    // signature, as encoding leaves them unchanged.
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(image.rgb.data() + static_cast<size_t>(y) * image.width * 3);
  }
  bool ok = false;
  if (png != nullptr && info != nullptr) {
    ok = EncodeRows(png, info, file, image.width, image.height, rows.data());
  } else {
    pngError = "out of memory";
  }
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  // Buffered bytes may reach the disk only in fclose, so a full disk can show here after libpng
  // has succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    std::remove(path.c_str());
    return path + ": cannot write the picture" + (pngError.empty() ? "" : ": " + pngError);
  }
  return {};
}

std::string ReadPng(const std::string& path, RgbImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": cannot open: " + std::strerror(errno);
  FileCloser closer{file};
  std::string pngError;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Decoding fills a local picture, so `image` keeps its old content when reading fails.
  RgbImage result;
  bool ok = false;
  if (png != nullptr && info != nullptr) {
    png_uint_32 width = 0, height = 0;
    size_t rowBytes = 0;
    if (ReadHeader(png, info, file, &width, &height, &rowBytes)) {
      // The row pointers below assume three bytes a pixel, so a layout the conversions did not
      // bring to that is refused.
      if (rowBytes != static_cast<size_t>(width) * 3) {
        pngError = "unexpected pixel layout";
      } else {
        result.width = static_cast<int>(width);
        result.height = static_cast<int>(height);
        result.rgb.resize(static_cast<size_t>(width) * height * 3);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = result.rgb.data() + y * rowBytes;
        ok = ReadRows(png, info, rows.data());
      }
    }
  } else {
    pngError = "out of memory";
  }
  png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr,
                          nullptr);
  if (!ok) return path + ": not a readable PNG" + (pngError.empty() ? "" : ": " + pngError);
  image = std::move(result);
  return {};
}

}  // namespace platform::capture
