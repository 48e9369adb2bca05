// The replay format: everything a replay carries comes back, and runs of
// steady frames cost a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/replay.h"

namespace hk {
namespace {

// A replay of every kind of operation: keys, steps, stops, cheats, hashes.
Replay EveryOperation() {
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
  return r;
}


TEST(ReplayFormat, EverythingComesBackAndRunsCostAByte) {
  const Replay r = EveryOperation();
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

// A small replay of two frames a step of 31 ms apart, who played and the
// result filled in.
Replay TwoFrames() {
  Replay r;
  r.mapName = "Cave";
  r.leftModel = "A";
  r.rightModel = "B";
  r.mapFile.assign(3000, 7);  // longer than the part a list reads
  r.pairs[1] = {2, 1};
  r.players = {ReplayPlayer{ReplaySeat::Person, 0}, ReplayPlayer{ReplaySeat::Computer, 2}};
  r.finalWins = {3, 1};
  r.frames = {ReplayFrame{{1, 2}, 1000, -1}, ReplayFrame{{0, 0}, 1031, -1}};
  r.checks = {{1, 5}};
  return r;
}

TEST(ReplayFormat, WhoPlayedTheResultAndTheLengthComeFromTheStartAlone) {
  const Replay r = TwoFrames();
  const std::vector<std::uint8_t> bytes = EncodeReplay(r);
  const Replay back = DecodeReplay(bytes.data(), bytes.size());
  EXPECT_EQ(back.players[1].seat, ReplaySeat::Computer);
  EXPECT_EQ(back.players[1].level, 2);
  EXPECT_EQ(back.finalWins, r.finalWins);
  // The first 200 bytes hold the summary; the map file comes after it.
  const ReplaySummary s = DecodeReplaySummary(bytes.data(), 200);
  EXPECT_EQ(s.version, 2);
  EXPECT_EQ(s.mapName, "Cave");
  EXPECT_EQ(s.players[0].seat, ReplaySeat::Person);
  EXPECT_EQ(s.players[1].seat, ReplaySeat::Computer);
  EXPECT_TRUE(s.resultKnown);
  EXPECT_EQ(s.finalWins[0], 3);
  EXPECT_EQ(s.frames, 2u);
  EXPECT_EQ(s.lengthMs, 62u);
  // Cut inside the summary: refused as cut short, never read past the end.
  EXPECT_THROW(DecodeReplaySummary(bytes.data(), 120), ReplayError);
  // A seat that is none, a level above hard.
  for (std::size_t at : {std::size_t{117}, std::size_t{118}}) {
    std::vector<std::uint8_t> bad = bytes;
    bad[at] = 9;
    EXPECT_THROW(DecodeReplay(bad.data(), bad.size()), ReplayError) << at;
  }
}

TEST(ReplayFormat, VersionOneFilesStillPlay) {
  Replay r = TwoFrames();
  std::vector<std::uint8_t> bytes = EncodeReplay(r);
  // Version 1 had no summary block after the three names (14 bytes).
  const std::size_t names = 8 + 2 + 2 + 4 + 1 + 80 + 8 + (2 + 4) + (2 + 1) + (2 + 1);
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(names), bytes.begin() + static_cast<std::ptrdiff_t>(names + 14));
  bytes[8] = 1;
  const Replay back = DecodeReplay(bytes.data(), bytes.size());
  EXPECT_EQ(back.frames.size(), 2u);
  EXPECT_EQ(back.players[0].seat, ReplaySeat::Unknown);
  const ReplaySummary s = DecodeReplaySummary(bytes.data(), bytes.size());
  EXPECT_EQ(s.version, 1);
  EXPECT_EQ(s.mapName, "Cave");
  EXPECT_FALSE(s.resultKnown);
  EXPECT_FALSE(s.lengthKnown);
}

// A match sent to spectators in pieces while it is played: the header as it
// stood after the first frame, then the frames recorded since each piece,
// read back whole equal the replay's own file.
TEST(ReplayFormat, PiecesAsRecordedReadBackAsTheWholeReplay) {
  const Replay whole = EveryOperation();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{200}, std::size_t{1000}}) {
    SCOPED_TRACE(piece);
    Replay soFar = whole;
    soFar.frames.resize(1);
    const std::vector<std::uint8_t> header = EncodeReplayHeader(soFar);
    ReplayFrameEncoder encoder;
    std::vector<std::uint8_t> operations;
    for (std::size_t end = piece; encoder.Next() < whole.frames.size(); end += piece) {
      const std::size_t before = operations.size();
      encoder.Encode(whole, end, operations);
      EXPECT_GT(operations.size(), before);
    }
    const std::vector<std::uint8_t> bytes =
        JoinReplayStream(header, operations, static_cast<std::uint32_t>(whole.frames.size()));
    EXPECT_EQ(EncodeReplay(DecodeReplay(bytes.data(), bytes.size())), EncodeReplay(whole));
    // The frame count the header held when sent is put right.
    EXPECT_THROW(DecodeReplay(bytes.data(), bytes.size() - 1), ReplayError);
  }
}

}  // namespace
}  // namespace hk
