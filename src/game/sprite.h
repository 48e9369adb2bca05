// TSprite: the one record of everything drawn (choppers, blocks, projectiles,
// HUD icons, menu sprites). What a sprite is, and which rules apply to it, is
// decided by its Name alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/video/surface.h"

namespace hk {

// The kinds the rules tell apart, derived from the name once when it is set,
// so the per-frame rules compare a small value instead of text.
enum class SpriteKind : std::uint8_t {
  Other,  // HUD icons, menu sprites, inert blocks
  Chopter1,
  Chopter2,
  Bullet1,
  Bullet2,
  Rocket1,
  Rocket2,
  Bomb1,
  Bomb2,
  FuelPad,  // "7"
  Deadly,   // "8"
};

SpriteKind KindOfName(std::string_view name);

// The Name text together with its kind; compares with text by exact,
// case-sensitive equality.
class SpriteName {
 public:
  SpriteName() = default;
  SpriteName(std::string_view text) : text_(text), kind_(KindOfName(text)) {}
  SpriteName& operator=(std::string_view text) {
    text_ = text;
    kind_ = KindOfName(text);
    return *this;
  }
  const std::string& str() const { return text_; }
  SpriteKind kind() const { return kind_; }
  bool empty() const { return text_.empty(); }
  friend bool operator==(const SpriteName& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;
  SpriteKind kind_ = SpriteKind::Other;
};

struct TSprite {
  std::uint8_t Armor = 0;
  std::uint8_t MaxArmor = 0;
  std::uint8_t Direction = 0;
  std::uint16_t Fuel = 0;
  std::uint8_t Rockets = 0;
  std::uint8_t MaxRockets = 0;
  std::uint8_t Bombs = 0;
  std::uint8_t MaxBombs = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  SurfaceRef Surface;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool Hit = false;
  SpriteName Name;
  std::uint16_t Row = 0;
  std::uint8_t Spare = 0;
  std::uint16_t MaxFuel = 0;
  std::uint8_t Frame = 0;
  std::uint8_t FrameCount = 0;
  std::uint32_t LastAnimTick = 0;
  std::uint32_t CurrentTick = 0;
  std::int32_t HitX = 0;
  std::int32_t HitY = 0;

  SpriteKind Kind() const { return Name.kind(); }
};

inline bool IsChopper(SpriteKind k) { return k == SpriteKind::Chopter1 || k == SpriteKind::Chopter2; }
inline bool IsProjectile(SpriteKind k) { return k >= SpriteKind::Bullet1 && k <= SpriteKind::Bomb2; }
inline bool IsBullet(SpriteKind k) { return k == SpriteKind::Bullet1 || k == SpriteKind::Bullet2; }
inline bool IsRocket(SpriteKind k) { return k == SpriteKind::Rocket1 || k == SpriteKind::Rocket2; }
inline bool IsBomb(SpriteKind k) { return k == SpriteKind::Bomb1 || k == SpriteKind::Bomb2; }
// A chopper is exploding while its sheet row is the explosion row.
inline std::uint16_t ExplosionRow(const TSprite& s) { return static_cast<std::uint16_t>(4 * s.Height); }
inline bool IsExploding(const TSprite& s) { return s.Row == ExplosionRow(s); }

}  // namespace hk
