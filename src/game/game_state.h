// The global game state: the world objects, the six projectile pools, the
// eleven screen slots shared by the HUD and the menu, and the per-player
// pairs, indexed by player number 1 and 2.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/video/surface.h"
#include "game/game_random.h"
#include "game/sprite.h"

namespace hk {

inline constexpr int kPoolSize = 15;
inline constexpr int kScreenSlotCount = 11;

// A value per player; index 0 is unused so the code reads Lives[1], Lives[2].
template <class T>
struct PlayerPair {
  std::array<T, 3> v{};
  constexpr PlayerPair() = default;
  constexpr PlayerPair(T first, T second) : v{T{}, first, second} {}
  T& operator[](int player) { return v[static_cast<std::size_t>(player)]; }
  const T& operator[](int player) const { return v[static_cast<std::size_t>(player)]; }
};

using Pool = std::array<TSprite, kPoolSize>;

struct GameState {
  GameState() = default;
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // Objects[0] is player 1's chopper, Objects[1] player 2's, then the blocks.
  std::vector<TSprite> Objects;
  std::uint16_t ObjectCount = 0;

  Pool BulletPool1, BulletPool2, RocketPool1, RocketPool2, BombPool1, BombPool2;

  // HudIcons 0..9 then CheatIcon: one run of eleven slots. The menu uses the
  // first six for its own sprites.
  std::array<TSprite, kScreenSlotCount> ScreenSlots;
  TSprite* const HudIcons = ScreenSlots.data();
  TSprite& CheatIcon = ScreenSlots[10];
  TSprite& TitleSprite = ScreenSlots[0];
  TSprite& GameButton = ScreenSlots[1];
  TSprite& MapButton = ScreenSlots[2];
  TSprite& ExitButton = ScreenSlots[3];
  TSprite& BannerSprite = ScreenSlots[4];
  TSprite& MenuCursor = ScreenSlots[5];

  SurfaceRef BackgroundSurface;
  bool CheatMode = false;

  PlayerPair<std::uint8_t> Lives{10, 10};
  PlayerPair<std::uint8_t> Wins{0, 0};
  PlayerPair<std::int32_t> StartX{0, 0};
  PlayerPair<std::int32_t> StartY{0, 0};
  PlayerPair<std::uint8_t> Speed{0, 0};
  PlayerPair<std::uint8_t> SheetOffset{0, 0};
  PlayerPair<std::int32_t> BulletIndex{-1, -1};
  PlayerPair<bool> Landed{false, false};
  PlayerPair<bool> OnFuelPad{false, false};
  PlayerPair<bool> ExplosionDone{false, false};

  std::string GameDir;
  std::string MapName;
  std::string LeftModelName;
  std::string RightModelName;

  GameRandom Random;

  // The last step of shutdown: the globals are emptied.
  void ClearGlobals() {
    BackgroundSurface.reset();
    MapName.clear();
    LeftModelName.clear();
    RightModelName.clear();
    GameDir.clear();
    Objects.clear();
    ObjectCount = 0;
  }
};

}  // namespace hk
