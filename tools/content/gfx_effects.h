// Fire and smoke shared by the chopper explosions and the projectile impacts.
#pragma once
#include <cstdint>

#include "raster.h"

namespace hk::content {

// Paints a ragged fireball centred at (cx, cy) into target. age runs from 0
// (a fresh white-hot flash) to 1 (thin smoke about to vanish); pixels outside
// the ball are left alone.
void PaintBlast(Image& target, double cx, double cy, double radius, double age, std::uint32_t seed);

// A few glowing sparks and dark debris flung out from (cx, cy).
void PaintDebris(Image& target, double cx, double cy, double reach, double age, int count, std::uint32_t seed);

}  // namespace hk::content
