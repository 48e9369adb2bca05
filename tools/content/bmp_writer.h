// Windows bitmap output: 24-bit BITMAPINFOHEADER files, bottom-up rows padded
// to four bytes, the plainest form every bitmap reader accepts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "raster.h"

namespace hk::content {

// The complete file contents for a picture.
std::vector<std::uint8_t> EncodeBmp(const Image& image);
// Writes the picture, creating its folder; throws naming the file on failure.
void WriteBmp(const std::filesystem::path& file, const Image& image);

}  // namespace hk::content
