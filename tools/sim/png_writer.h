// Writes a page as a PNG picture, each 5-6-5 pixel widened to 8 bits a channel.
#pragma once
#include <string>

#include "runtime/video/surface.h"

namespace hk::sim {

// Throws std::runtime_error naming the file when it cannot be written.
void WritePng(const TPixelCanvas& page, const std::string& path);

}  // namespace hk::sim
