// The global game state: the match (world objects, the six projectile pools,
// the per-player pairs, indexed by player number 1 and 2), and around it the
// eleven screen slots shared by the HUD and the menu, the background, the
// names of the chosen map and models, and the random generator.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/video/surface.h"
#include "game/game_random.h"
#include "game/match_core.h"
#include "game/sprite.h"

namespace hk {

inline constexpr int kScreenSlotCount = 11;

struct GameState : MatchCore {
  GameState() = default;
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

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
