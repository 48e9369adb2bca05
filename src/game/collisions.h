// The geometry of the contact rules: a sprite's rectangle and its centre.
// SpritesTouch and ApplyHit themselves are methods of the window.
#pragma once
#include <cstdint>

#include "runtime/video/geometry.h"
#include "game/sprite.h"

namespace hk {

// (X, Y, X + Width, Y + Height), right and bottom exclusive.
inline TRect GetSpriteRect(const TSprite& s) { return TRect{s.X, s.Y, s.X + s.Width, s.Y + s.Height}; }
// C++ division truncates toward zero, as the rule wants for odd negative sizes.
inline std::int32_t CenterX(const TSprite& s) { return s.X + s.Width / 2; }
inline std::int32_t CenterY(const TSprite& s) { return s.Y + s.Height / 2; }

}  // namespace hk
