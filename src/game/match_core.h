// The match as a deterministic step: the state of a running match and the
// rules that advance it one frame from both players' keys, the frame's cheat
// keys and the frame's tick. The window hosts one (it derives from it, as the
// classic game kept the match in its globals), a replay or a look-ahead runs
// one without a window. Nothing here depends on the window or the platform.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "runtime/result.h"
#include "runtime/video/surface.h"
#include "game/collision_passes.h"
#include "game/sprite.h"

namespace hk {

inline constexpr int kPoolSize = 15;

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

// A player's seven control keys in one frame, one bit each.
namespace control {
inline constexpr std::uint8_t kRight = 1, kDown = 2, kUp = 4, kLeft = 8, kGun = 16, kRocket = 32, kBomb = 64;
inline constexpr std::uint8_t kAll = 0x7F;
}  // namespace control

// The cheat keys a match reacts to: the cheat-mode chord, then F9..F12.
enum class CheatKey : std::uint8_t { Toggle, Rockets, Bombs, Fuel, Lives };
inline constexpr int kCheatKeyCount = 5;

// The effects a frame plays, named by who plays them.
enum class MatchSound : std::uint8_t { Explosion, Gun1, Gun2, Missile1, Missile2 };

// What a frame tells its host while it runs, at the point it happens: the
// sounds in order, and the end of the match (the frame still runs to its end).
class MatchEvents {
 public:
  // `source`: the sprite the sound comes from, where it is at that moment.
  virtual void MatchSoundPlayed(MatchSound sound, const TSprite& source) = 0;
  virtual void MatchOver() = 0;

 protected:
  ~MatchEvents() = default;
};

// Where a frame is drawn: the page, the HUD's ten icons and the cheat icon
// (the host's pictures, not match state), and the play field's background.
struct MatchPage {
  TSurface* target = nullptr;
  TSprite* hudIcons = nullptr;
  TSprite* cheatIcon = nullptr;
  TSurface* background = nullptr;
};

// Clears the page for a match frame: all but the part the frame's copy of
// the play field's background covers whole (most of the page, written again
// straight after). Without a background to cover it, the whole page.
HResult ClearMatchPage(const MatchPage& page);

// The HUD numbers' inks as the classic frame draws them, player 1's and 2's.
inline constexpr TColor kHudInk[2] = {RGB(0, 145, 0), RGB(145, 0, 0)};
// Where a player's (1 or 2) five HUD numbers stand as the frame drew them.
std::array<TRect, 5> HudNumberRects(const MatchCore& m, int player);
// The modern presentation's rim around a player's HUD numbers: each pixel of
// their boxes that is not the numbers' ink but touches it becomes `rim`.
void OutlineHudNumbers(const MatchCore& m, int player, TPixelCanvas& page, Pixel rim);

// A whole frame's input as a replay or a look-ahead gives it.
struct FrameInput {
  std::array<std::uint8_t, 2> keys{};  // players 1 and 2
  std::uint32_t tick = 0;
  // Where the frame stopped when it was played (see FrameResult::stoppedAt);
  // -1: it ran to its end.
  std::int32_t stopAfter = -1;
};

struct FrameResult {
  HResult result = DD_OK;
  // -1 when the frame ran to its end. Otherwise it stopped at a failed
  // drawing after that many world objects and pool slots had been moved
  // (0: before the first), as the classic frame stops there.
  std::int32_t stoppedAt = -1;
};

// Everything of a match that changes while it runs, to go back to later. The
// first save from a match copies it whole; later saves from the same load
// copy only what frames change.
struct MatchSnapshot {
  std::uint64_t load = 0;
  std::vector<TSprite> objects;
  std::array<Pool, 6> pools;
  std::uint16_t objectCount = 0;
  bool cheatMode = false;
  std::uint32_t tick = 0;
  std::array<PlayerPair<std::int32_t>, 10> pairs;
};

class MatchCore {
 public:
  MatchCore() = default;
  MatchCore(const MatchCore&) = delete;
  MatchCore& operator=(const MatchCore&) = delete;

  // --- the state ---
  // Objects[0] is player 1's chopper, Objects[1] player 2's, then the blocks.
  std::vector<TSprite> Objects;
  std::uint16_t ObjectCount = 0;

  Pool BulletPool1, BulletPool2, RocketPool1, RocketPool2, BombPool1, BombPool2;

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

  // The tick of the frame running or last run: every clock reading of a
  // frame is this one value.
  std::uint32_t MatchTick = 0;

  // How the collision passes find their pairs, and what they keep for it.
  CollisionSearch Collisions;

  // Who hears the frame's sounds and the end of the match; none: they are
  // only collected.
  MatchEvents* Events = nullptr;

  // --- the rules ---
  void UpdateSprite(TSprite& sprite);
  bool SpritesTouch(TSprite& a, TSprite& b);
  void ApplyHit(TSprite& target, TSprite& other);
  // One player's controls for this frame.
  void Control(int player, std::uint8_t keys);
  // A cheat key pressed during the match, applied at once.
  void PressCheatKey(CheatKey key);
  // The sprite's animation step at `tick` (the ends of explosions and impacts
  // come here), then, with a target, its picture onto it. Off-page sprites
  // are left alone; a sprite without a picture fails.
  // With a batch, the copy onto the target is gathered there (the result is
  // the same; the batch's Flush draws it).
  HResult DrawSpriteAt(TSprite& sprite, TSurface* target, std::uint32_t tick, TBlitBatch* batch = nullptr);

  // --- frames ---
  // The classic frame in its parts: the tick, both players' controls (the
  // host may read its keyboard in between), then the rest of the frame.
  void BeginFrame(std::uint32_t tick);
  // Moves, animates and (with a page) draws everything, then the collision
  // passes. With stopOnDrawFailure the frame stops at a failed drawing, as
  // the classic frame does; otherwise drawing is given up for the rest of
  // the frame. stopAfter >= 0 stops the frame where a recorded one stopped.
  FrameResult FrameBody(const MatchPage* page, bool stopOnDrawFailure, std::int32_t stopAfter = -1);
  // A whole frame: tick, controls, the rest. Without a page nothing is drawn
  // and the state comes out the same.
  FrameResult Step(const FrameInput& input, const MatchPage* page = nullptr);

  // The sounds of the frame running or last run, in order.
  const std::vector<MatchSound>& FrameSounds() const { return frameSounds_; }
  // How often the match has ended (the last life lost) since it was loaded.
  int MatchEnds() const { return matchEnds_; }

  // --- state as a whole ---
  // Called by the level load once a match is in place.
  void NoteMatchLoaded();
  // Notes a sound of the frame and tells the host.
  // `source` is the sprite the sound comes from (the host may place it).
  void PlayFrameSound(MatchSound sound, const TSprite& source);
  bool MatchLoaded() const { return load_ != 0; }
  // 64 bits over everything that decides later frames (no pictures, no
  // sounds, no drawing-only values).
  std::uint64_t StateHash() const;
  void Save(MatchSnapshot& snapshot) const;
  void Restore(const MatchSnapshot& snapshot);

 private:
  void EndMatch();
  // Makes room for what the first frame of the loaded match gathers.
  void ReserveFrame();
  std::array<Pool*, 6> Pools() { return {&BulletPool1, &BulletPool2, &RocketPool1, &RocketPool2, &BombPool1, &BombPool2}; }
  std::array<const Pool*, 6> Pools() const {
    return {&BulletPool1, &BulletPool2, &RocketPool1, &RocketPool2, &BombPool1, &BombPool2};
  }

  std::vector<MatchSound> frameSounds_;
  // The world objects' copies of a drawn frame, reused from frame to frame
  // (empty between frames: no match state).
  TBlitBatch objectBlits_;
  int matchEnds_ = 0;
  std::uint64_t load_ = 0;
};

}  // namespace hk
