// Kinds of sprites by their names.
#include "game/sprite.h"

namespace hk {

// Turns a sprite's name into its rule kind by trying exact, case-sensitive matches in turn; any
// other text, such as "chopter1" or the empty name, falls through to Other.
SpriteKind KindOfName(std::string_view name) {
  if (name == "Chopter1") return SpriteKind::Chopter1;
  if (name == "Chopter2") return SpriteKind::Chopter2;
  if (name == "Bullet1") return SpriteKind::Bullet1;
  if (name == "Bullet2") return SpriteKind::Bullet2;
  if (name == "Rocket1") return SpriteKind::Rocket1;
  if (name == "Rocket2") return SpriteKind::Rocket2;
  if (name == "Bomb1") return SpriteKind::Bomb1;
  if (name == "Bomb2") return SpriteKind::Bomb2;
  if (name == "7") return SpriteKind::FuelPad;
  if (name == "8") return SpriteKind::Deadly;
  return SpriteKind::Other;
}

}  // namespace hk
