// A small picture of a map for the chooser: its background scaled down, its
// blocks where they stand, and the two start positions, drawn from the map
// file and the game's own pictures without loading a match.
#pragma once
#include <optional>
#include <string>

#include "runtime/video/surface.h"

namespace hk {

// `gameDir` is the game folder (GameDir); `mapPath` a host path of a map
// file. Nothing when the map or a picture it needs cannot be read.
std::optional<TPixelCanvas> RenderMapPreview(const std::string& gameDir, const std::string& mapPath, int width,
                                             int height);

}  // namespace hk
