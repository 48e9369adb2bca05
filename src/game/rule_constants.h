// The numbers of the rules that more than one part of the game needs: the
// frame's motion (game/sprite_motion.cpp), the controls' launches
// (game/player_controls.cpp) and the computer's look-ahead (ai/flight_model),
// which must move things exactly as the frame does.
#pragma once
#include <cstdint>

#include "runtime/video/geometry.h"

namespace hk {

// The play field: the screen, below the HUD.
inline constexpr int kFieldWidth = kScreenWidth;
inline constexpr int kFieldHeight = kScreenHeight;
inline constexpr int kFieldTop = 40;  // the ceiling: a chopper above it blows up

// Flight per frame, before the player's speed is added (half of it).
inline constexpr int kBulletSpeed = 8;
inline constexpr int kRocketSpeed = 16;
inline constexpr int kBombFall = 8;

// Where a shot in flight is parked: bullets at or past kBulletRange (or left
// of 0), rockets past kRocketRange, bombs that have sunk to kBombFloor.
inline constexpr int kBulletRange = 630;
inline constexpr int kRocketRange = 615;
inline constexpr int kBombFloor = 472;

// Launches, from a chopper at (x, y) of width w: bullets and rockets leave 14
// pixels below its top, bombs from (x + 15, y + 25). The twins differ in
// their x offsets, and those differences are part of the game.
inline constexpr int kShotLaunchDy = 14;
inline constexpr int kBombLaunchDx = 15;
inline constexpr int kBombLaunchDy = 25;

constexpr int GunLaunchX(int player, int x, int w, bool facesRight) {
  if (player == 1) return facesRight ? x + w + 1 : x - 12;
  return facesRight ? x + w + 1 : x - 1;
}

constexpr int RocketLaunchX(int player, int x, int w, bool facesRight) {
  if (player == 1) return facesRight ? x + 31 : x - 10;
  return facesRight ? x + w + 1 : x - 25;
}

}  // namespace hk
