// The match core on its own: its step gives the window's frame, with or
// without drawing; the state hash sees every value that decides later frames;
// a snapshot brings a match back to where it was.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game_fixture.h"

namespace hk {
namespace {

using test::Folder;
using test::Match;

// Blocks to crash into, land and refuel on, and a deadly one, with both
// choppers near them.
test::GameFolderSpec Busy() {
  return Folder(100, 250, 460, 250, {{1, 60, 300}, {7, 200, 330}, {8, 300, 360}, {2, 420, 280}, {1, 500, 380}});
}

// Keys held for a few frames at a time, the players' own rhythm, and now and
// then a cheat key.
struct Script {
  std::vector<FrameInput> frames;
  std::vector<std::vector<CheatKey>> cheats;
};
Script RandomScript(std::uint32_t seed, int count, std::uint32_t firstTick) {
  std::mt19937 random(seed);
  Script s;
  FrameInput in;
  in.tick = firstTick;
  for (int i = 0; i < count; ++i) {
    for (std::uint8_t& k : in.keys)
      if (random() % 6 == 0) k = static_cast<std::uint8_t>(random() & control::kAll);
    s.frames.push_back(in);
    std::vector<CheatKey> cheats;
    if (random() % 40 == 0) cheats.push_back(static_cast<CheatKey>(random() % kCheatKeyCount));
    s.cheats.push_back(cheats);
    in.tick += 31;
  }
  return s;
}

// The window's scan codes of each player's seven keys, in control bit order.
constexpr std::uint8_t kCodes[2][7] = {{DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I},
                                       {DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9}};
constexpr std::uint16_t kCheatVk[kCheatKeyCount] = {VK_F1 + 7, VK_F9, VK_F10, VK_F11, VK_F12};

// The window's own frames with the keys held on its keyboard; the hash after each.
std::vector<std::uint64_t> WindowHashes(const Script& s) {
  Match m(Busy());
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    for (int p = 0; p < 2; ++p)
      for (int b = 0; b < 7; ++b) m.Hold(kCodes[p][b], (s.frames[i].keys[static_cast<std::size_t>(p)] >> b) & 1);
    for (CheatKey c : s.cheats[i])
      m.form().FormKeyDown(kCheatVk[static_cast<int>(c)], TShiftState{true, true, false});
    m.Frame();
    hashes.push_back(m.form().StateHash());
  }
  return hashes;
}

std::vector<std::uint64_t> CoreHashes(const Script& s, bool draw) {
  Match m(Busy());
  TfrmDD& f = m.form();
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    for (CheatKey c : s.cheats[i]) f.PressCheatKey(c);
    const MatchPage page = f.Page();
    f.Step(s.frames[i], draw ? &page : nullptr);
    hashes.push_back(f.StateHash());
  }
  return hashes;
}

TEST(MatchCore, StepsWithAndWithoutDrawingGiveTheWindowsFrames) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const Script s = RandomScript(seed, 400, 1031);
    const std::vector<std::uint64_t> window = WindowHashes(s);
    EXPECT_EQ(CoreHashes(s, true), window);
    EXPECT_EQ(CoreHashes(s, false), window);
    // The match moved on: a hash that never changes would prove nothing.
    EXPECT_NE(window.front(), window.back());
  }
}

TEST(MatchCore, AFrameWithoutDrawingStillEndsExplosionsAndImpacts) {
  Match m(Folder(100, 300, 460, 300));
  TfrmDD& f = m.form();
  f.Objects[0].Fuel = 0;  // blows up on its next update
  FrameInput in;
  in.tick = 2000;
  for (int i = 0; i < 10 && f.Lives[1] == 10; ++i) {
    f.Step(in);
    in.tick += 31;
  }
  EXPECT_EQ(f.Lives[1], 9) << "the explosion ran its frames and the chopper came back";
  EXPECT_EQ(f.Objects[0].Row, 0);
}

TEST(MatchCore, TheFramesSoundsAndTheEndOfTheMatchComeOut) {
  Match m(Folder(100, 300, 460, 300));
  TfrmDD& f = m.form();
  f.Lives[1] = 0;
  f.Objects[0].Fuel = 0;
  FrameInput in;
  in.keys[1] = control::kGun;
  in.tick = 2000;
  f.Step(in);
  EXPECT_EQ(f.FrameSounds(), (std::vector<MatchSound>{MatchSound::Explosion}));
  for (int i = 0; i < 10 && f.MatchEnds() == 0; ++i) {
    in.tick += 31;
    f.Step(in);
  }
  EXPECT_EQ(f.MatchEnds(), 1);
  EXPECT_EQ(f.Wins[2], 1);
  EXPECT_TRUE(f.InMenu) << "the window entered its menu";
}

// Each value the rules read, changed alone, changes the hash.
TEST(MatchCore, TheHashSeesEveryValueThatDecidesLaterFrames) {
  Match m(Busy());
  TfrmDD& f = m.form();
  m.Frames(3);
  using Change = void (*)(TfrmDD&);
  const Change changes[] = {
      [](TfrmDD& g) { g.Objects[4].X += 1; },
      [](TfrmDD& g) { g.Objects[0].Fuel -= 1; },
      [](TfrmDD& g) { g.Objects[1].Hit = !g.Objects[1].Hit; },
      [](TfrmDD& g) { g.Objects[2].LastAnimTick += 1; },
      [](TfrmDD& g) { g.Objects[3].Frame += 1; },
      [](TfrmDD& g) { g.RocketPool2[7].Y += 1; },
      [](TfrmDD& g) { g.BombPool1[0].Direction ^= 1; },
      [](TfrmDD& g) { g.BulletPool1[14].HitX += 1; },
      [](TfrmDD& g) { g.Lives[2] -= 1; },
      [](TfrmDD& g) { g.Wins[1] += 1; },
      [](TfrmDD& g) { g.BulletIndex[1] += 1; },
      [](TfrmDD& g) { g.Landed[2] = !g.Landed[2]; },
      [](TfrmDD& g) { g.ExplosionDone[1] = !g.ExplosionDone[1]; },
      [](TfrmDD& g) { g.SheetOffset[1] += 1; },
      [](TfrmDD& g) { g.CheatMode = !g.CheatMode; },
      [](TfrmDD& g) { g.MatchTick += 1; },
      [](TfrmDD& g) { g.ObjectCount -= 1; },
  };
  MatchSnapshot before;
  f.Save(before);
  const std::uint64_t hash = f.StateHash();
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i](f);
    EXPECT_NE(f.StateHash(), hash);
    f.Restore(before);
    EXPECT_EQ(f.StateHash(), hash);
  }
}

TEST(MatchCore, RestoringASnapshotPlaysOnAsIfNeverLeft) {
  const Script s = RandomScript(7, 300, 1031);
  Match m(Busy());
  TfrmDD& f = m.form();
  for (std::size_t i = 0; i < 100; ++i) f.Step(s.frames[i]);
  MatchSnapshot snap, scratch;
  f.Save(snap);
  f.Save(scratch);  // a second save from the same match copies only what moves
  std::vector<std::uint64_t> first, again;
  for (std::size_t i = 100; i < s.frames.size(); ++i) {
    for (CheatKey c : s.cheats[i]) f.PressCheatKey(c);
    f.Step(s.frames[i]);
    first.push_back(f.StateHash());
  }
  f.Restore(snap);
  for (std::size_t i = 100; i < s.frames.size(); ++i) {
    for (CheatKey c : s.cheats[i]) f.PressCheatKey(c);
    f.Step(s.frames[i]);
    again.push_back(f.StateHash());
  }
  EXPECT_EQ(again, first);

  // Into another window's match: the whole state goes over.
  Match other(Folder(10, 100, 600, 100));
  other.form().Restore(snap);
  f.Restore(snap);
  EXPECT_EQ(other.form().StateHash(), f.StateHash());
  other.form().Step(s.frames[100]);
  f.Step(s.frames[100]);
  EXPECT_EQ(other.form().StateHash(), f.StateHash());
}

}  // namespace
}  // namespace hk
