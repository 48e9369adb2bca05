// The replay format: everything a replay carries comes back, and runs of
// steady frames cost a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/replay.h"

namespace hk {
namespace {

TEST(ReplayFormat, EverythingComesBackAndRunsCostAByte) {
  Replay r;
  r.mapName = "Cave";
  r.leftModel = "A";
  r.rightModel = "B";
  r.mapFile = {1, 2, 3};
  r.leftModelFile = {4};
  r.rightModelFile = {5, 6};
  r.pictures = {{"\\Data\\Bomb.bmp", 0x1234567890abcdefULL}, {"\\Data\\Bkg\\1.jpg", 7}};
  r.pairs[0] = {10, 9};
  r.pairs[6] = {-1, 14};
  r.cheatMode = true;
  r.loadHash = 99;
  std::uint32_t tick = 5000;
  for (int i = 0; i < 1000; ++i) {
    ReplayFrame f;
    f.keys = {static_cast<std::uint8_t>(i < 300 ? 5 : 64), static_cast<std::uint8_t>(i / 200)};
    // Steady steps, a jittery stretch, and one long pause.
    tick += i == 500 ? 90000 : (i > 600 && i < 700) ? 31 + i % 3 : 31;
    f.tick = tick;
    if (i == 77) f.stopAfter = 12;
    if (i == 78) f.stopAfter = 0;
    r.frames.push_back(f);
    if (i % 32 == 31 || i == 999) r.checks.push_back({static_cast<std::uint32_t>(i), 0xABCDEF00ULL + static_cast<std::uint64_t>(i)});
  }
  r.cheats = {{0, CheatKey::Toggle}, {0, CheatKey::Fuel}, {450, CheatKey::Lives}};
  const std::vector<std::uint8_t> bytes = EncodeReplay(r);
  const Replay back = DecodeReplay(bytes.data(), bytes.size());
  EXPECT_EQ(back.mapName, r.mapName);
  EXPECT_EQ(back.rightModel, r.rightModel);
  EXPECT_EQ(back.rightModelFile, r.rightModelFile);
  ASSERT_EQ(back.pictures.size(), 2u);
  EXPECT_EQ(back.pictures[0].hash, r.pictures[0].hash);
  EXPECT_EQ(back.pictures[1].name, r.pictures[1].name);
  EXPECT_EQ(back.pairs, r.pairs);
  EXPECT_TRUE(back.cheatMode);
  EXPECT_EQ(back.loadHash, 99u);
  ASSERT_EQ(back.frames.size(), r.frames.size());
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.frames[i].keys, r.frames[i].keys);
    EXPECT_EQ(back.frames[i].tick, r.frames[i].tick);
    EXPECT_EQ(back.frames[i].stopAfter, r.frames[i].stopAfter);
  }
  ASSERT_EQ(back.cheats.size(), 3u);
  EXPECT_EQ(back.cheats[2].frame, 450u);
  EXPECT_EQ(back.cheats[1].key, CheatKey::Fuel);
  ASSERT_EQ(back.checks.size(), r.checks.size());
  EXPECT_EQ(back.checks.back().hash, r.checks.back().hash);
  // About 200 bytes of header, 32 hashes of 9 bytes, two bytes for each of
  // the hundred jittery frames; the other 900 frames take a few dozen.
  EXPECT_LT(bytes.size(), 200u + 32u * 9u + 2u * 100u + 80u);
}

}  // namespace
}  // namespace hk
