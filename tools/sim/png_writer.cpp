// PNG output through libpng.
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace hk::sim {

// Writes the page as an 8-bit RGB picture, one row buffer reused from top to bottom. libpng
// reports an error by jumping back to the setjmp test, which frees its structs, closes the file
// and throws.
void WritePng(const TPixelCanvas& page, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write \"" + path + "\"");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Built before setjmp, so a jump back from libpng passes over no constructor.
  std::vector<png_byte> row(static_cast<std::size_t>(page.Width()) * 3);
  // The null tests come first because png_jmpbuf needs a real png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("cannot write \"" + path + "\"");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.Width()), static_cast<png_uint_32>(page.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < page.Height(); ++y) {
    const Pixel* src = page.Row(y);
    for (int x = 0; x < page.Width(); ++x) {
      const TColor c = ColorFromPixel(src[x]);
      // A TColor holds red in its low byte: 0x0000FF becomes the bytes FF 00 00.
      row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(c & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>((c >> 8) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>((c >> 16) & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write \"" + path + "\"");
}

}  // namespace hk::sim
