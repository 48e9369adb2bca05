/*
 * Turns an image into an uncompressed 24-bit BMP file. EncodeBmp builds the whole file in memory,
 * headers first, and WriteBmp saves those bytes, throwing if the file cannot be created or
 * written.
 */
#include "bmp_writer.h"

#include <fstream>
#include <stdexcept>

namespace hk::content {

namespace {

// Low byte first on any host: 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const Image& image) {
  const std::uint32_t w = static_cast<std::uint32_t>(image.Width());
  const std::uint32_t h = static_cast<std::uint32_t>(image.Height());
  // BMP rows fill whole groups of four bytes: 5 pixels take 15 bytes, so the stride is 16 with one
  // byte of padding.
  const std::uint32_t stride = (w * 3 + 3) & ~3u;
  const std::uint32_t headers = 14 + 40;
  std::vector<std::uint8_t> out;
  out.reserve(headers + stride * h);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  Put32(out, headers + stride * h);
  Put32(out, 0);
  Put32(out, headers);
  // BITMAPINFOHEADER: positive height means the rows are stored bottom-up.
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, stride * h);
  Put32(out, 2835);  // 72 dpi, as most painting programs write
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (std::uint32_t row = 0; row < h; ++row) {
    const int y = static_cast<int>(h - 1 - row);
    for (std::uint32_t x = 0; x < w; ++x) {
      // The format stores blue first.
      const Rgb c = image.At(static_cast<int>(x), y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

void WriteBmp(const std::filesystem::path& file, const Image& image) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(image);
  std::error_code ec;
  // An error here is passed over, as a folder that is still missing makes the open below fail and
  // throw.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(file.string() + ": cannot create the bitmap file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out a write error, such as a full disk, while it can still be thrown.
  if (!out.flush()) throw std::runtime_error(file.string() + ": cannot write the bitmap file");
}

}  // namespace hk::content
