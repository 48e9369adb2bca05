// JPEG output through libjpeg: baseline files at a fixed quality, without
// chroma subsampling so the pixel art keeps its colour edges.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "raster.h"

namespace hk::content {

inline constexpr int kJpegQuality = 90;

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality = kJpegQuality);
// Writes the picture, creating its folder; throws naming the file on failure.
void WriteJpeg(const std::filesystem::path& file, const Image& image, int quality = kJpegQuality);

}  // namespace hk::content
