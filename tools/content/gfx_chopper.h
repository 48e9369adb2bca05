// The chopper drawing shared by the model sheets and the menu's pictures.
#pragma once
#include "raster.h"

namespace hk::content {

inline constexpr int kChopperWidth = 30;
inline constexpr int kChopperHeight = 22;

struct ChopperLook {
  Rgb body, bodyDark, bodyLight, accent;
};
ChopperLook GreenChopper();
ChopperLook RedChopper();

enum class ChopperPose { Hover, Climb, Cruise, Firing };

// One frame facing right, kChopperWidth x kChopperHeight, white background.
// rotor selects one of four rotor positions; in the hover pose the skids
// lie on the bottom row, so a landed chopper stands on its pad.
Image DrawChopper(const ChopperLook& look, ChopperPose pose, int rotor);

// Explosion frame f (0..7) of a chopper, width x 32.
Image DrawChopperExplosion(int width, int frame);

}  // namespace hk::content
