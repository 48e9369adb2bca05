// The match core on its own: a frame without drawing still ends explosions
// and impacts; its sounds and the end of the match come out to its host; the
// state hash sees every value that decides later frames; a snapshot brings a
// match back to where it was. (That its step gives the window's frames is the
// window's test, tests/app/match_host_test.cpp.)
#include <gtest/gtest.h>

#include <vector>

#include "core_match.h"
#include "game/collision_passes.h"
#include "random_frames.h"

namespace hk {
namespace {

using test::CoreMatch;
using test::Folder;

TEST(MatchCore, AFrameWithoutDrawingStillEndsExplosionsAndImpacts) {
  CoreMatch m(Folder(100, 300, 460, 300));
  GameState& f = m.state();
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
  CoreMatch m(Folder(100, 300, 460, 300));
  GameState& f = m.state();
  f.Lives[1] = 0;
  f.Objects[0].Fuel = 0;
  FrameInput in;
  in.keys[1] = control::kGun;
  in.tick = 2000;
  f.Step(in);
  EXPECT_EQ(f.FrameSounds(), (std::vector<MatchSound>{MatchSound::Explosion}));
  EXPECT_EQ(m.TakeSounds(), (std::vector<MatchSound>{MatchSound::Explosion})) << "the host heard it";
  for (int i = 0; i < 10 && f.MatchEnds() == 0; ++i) {
    in.tick += 31;
    f.Step(in);
  }
  EXPECT_EQ(f.MatchEnds(), 1);
  EXPECT_EQ(f.Wins[2], 1);
  EXPECT_EQ(m.MatchOvers(), 1) << "the host was told the match is over";
}

// Each value the rules read, changed alone, changes the hash.
TEST(MatchCore, TheHashSeesEveryValueThatDecidesLaterFrames) {
  CoreMatch m(test::BusyFolder());
  GameState& f = m.state();
  m.Frames(3);
  using Change = void (*)(GameState&);
  const Change changes[] = {
      [](GameState& g) { g.Objects[4].X += 1; },
      [](GameState& g) { g.Objects[0].Fuel -= 1; },
      [](GameState& g) { g.Objects[1].Hit = !g.Objects[1].Hit; },
      [](GameState& g) { g.Objects[2].LastAnimTick += 1; },
      [](GameState& g) { g.Objects[3].Frame += 1; },
      [](GameState& g) { g.RocketPool2[7].Y += 1; },
      [](GameState& g) { g.BombPool1[0].Direction ^= 1; },
      [](GameState& g) { g.BulletPool1[14].HitX += 1; },
      [](GameState& g) { g.Lives[2] -= 1; },
      [](GameState& g) { g.Wins[1] += 1; },
      [](GameState& g) { g.BulletIndex[1] += 1; },
      [](GameState& g) { g.Landed[2] = !g.Landed[2]; },
      [](GameState& g) { g.ExplosionDone[1] = !g.ExplosionDone[1]; },
      [](GameState& g) { g.SheetOffset[1] += 1; },
      [](GameState& g) { g.CheatMode = !g.CheatMode; },
      [](GameState& g) { g.MatchTick += 1; },
      [](GameState& g) { g.ObjectCount -= 1; },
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
  const test::RandomFrames s = test::MakeRandomFrames(7, 300, 1031);
  CoreMatch m(test::BusyFolder());
  GameState& f = m.state();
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

  // Into another match: the whole state goes over.
  CoreMatch other(Folder(10, 100, 600, 100));
  other.state().Restore(snap);
  f.Restore(snap);
  EXPECT_EQ(other.state().StateHash(), f.StateHash());
  other.state().Step(s.frames[100]);
  f.Step(s.frames[100]);
  EXPECT_EQ(other.state().StateHash(), f.StateHash());
}

// A frame stopped after its world objects were moved leaves the blocks'
// check behind; a snapshot restored after it holds other blocks, which the
// collision passes must see as they are, not as that frame left them.
TEST(MatchCore, RestoredBlocksAreCheckedAfresh) {
  const test::GameFolderSpec folder = Folder(100, 100, 460, 100, {{1, 200, 300}, {1, 210, 304}});
  CoreMatch m(folder);
  GameState& f = m.state();
  MatchSnapshot snap;
  f.Save(snap);
  FrameInput in;
  in.tick = 1031;
  f.Step(in);  // the two overlapping blocks hit each other
  ASSERT_TRUE(f.Objects[2].Hit && f.Objects[3].Hit);
  in.tick += 31;
  in.stopAfter = f.ObjectCount + 1;
  f.Step(in);
  f.Restore(snap);
  ASSERT_FALSE(f.Objects[2].Hit || f.Objects[3].Hit);
  WorldCollisionPass(f);
  ProjectileCollisionPass(f);
  EXPECT_TRUE(f.Objects[2].Hit && f.Objects[3].Hit);

  CoreMatch fresh(folder);
  fresh.state().Restore(snap);
  WorldCollisionPass(fresh.state());
  ProjectileCollisionPass(fresh.state());
  EXPECT_EQ(f.StateHash(), fresh.state().StateHash());
}

}  // namespace
}  // namespace hk
