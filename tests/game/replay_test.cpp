// Replays: the file format round trip, recording and replaying matches on
// every shipped map, a changed input found at the right stored hash, and bad
// files refused with one line and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "app/replay_files.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"
#include "fixture_game.h"
#include "game/replay.h"
#include "replay_support.h"
#include "simulation.h"

namespace hk {
namespace {
namespace fs = std::filesystem;

using Played = test::PlayedReplay;
std::string HashOf(const std::string& line) { return test::StateHashOf(line); }

std::vector<std::string> Record(const std::string& map, const std::string& script, int passes, const std::string& file) {
  return test::RecordReplay(HK_GAME_DIR, script, passes, file, map);
}

Played Play(const std::string& file, bool verify = true, const std::string& gameDir = HK_GAME_DIR) {
  return test::PlayReplayFile(file, gameDir, verify);
}

// Both players' keys pressed and let go at random, and now and then a cheat
// key (the chord first, so the others act).
std::string RandomScript(std::uint32_t seed, int passes) {
  const char* keys[] = {"W", "A", "S", "D", "Y", "U", "I", "UP", "LEFT", "DOWN", "RIGHT", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
  const char* cheats[] = {"F8 shift ctrl", "F9", "F10", "F11", "F12"};
  std::mt19937 random(seed);
  std::string s = "0 start-match\n3 key F8 shift ctrl\n";
  for (int p = 1; p < passes; ++p) {
    if (random() % 3 == 0)
      s += std::to_string(p) + (random() % 2 ? " down " : " up ") + keys[random() % std::size(keys)] + "\n";
    if (random() % 50 == 0) s += std::to_string(p) + " key " + cheats[random() % std::size(cheats)] + "\n";
  }
  return s;
}

std::vector<std::string> ShippedMaps() {
  std::vector<std::string> maps;
  for (const auto& e : fs::directory_iterator(fs::path(HK_GAME_DIR) / "Maps"))
    if (e.path().extension() == ".hmf") maps.push_back(e.path().stem().string());
  std::sort(maps.begin(), maps.end());
  return maps;
}

TEST(Replay, RecordedMatchesOnEveryShippedMapReplayAndVerify) {
  const std::vector<std::string> maps = ShippedMaps();
  ASSERT_FALSE(maps.empty());
  test::TempDir dir;
  for (std::size_t m = 0; m < maps.size(); ++m) {
    SCOPED_TRACE(maps[m]);
    const std::string file = (dir.path() / (maps[m] + ".hkr")).string();
    const std::vector<std::string> recorded = Record(maps[m], RandomScript(static_cast<std::uint32_t>(m + 1), 400), 400, file);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".part"));
    for (const std::string& h : recorded) EXPECT_TRUE(std::regex_match(h, std::regex("\"0x[0-9a-f]{16}\""))) << h;
    const Played played = Play(file);
    EXPECT_EQ(played.status, 0);
    ASSERT_GT(played.hashes.size(), 50u) << "a match of some length";
    EXPECT_EQ(played.messages, "replay verified: " + std::to_string(played.hashes.size()) + " frames\n");
    // Every pass of the recording ran a frame of the match (it starts in pass
    // 0) until the match ended: the replay's passes have the same hashes.
    ASSERT_LE(played.hashes.size(), recorded.size());
    EXPECT_EQ(played.hashes, std::vector<std::string>(recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t>(played.hashes.size())));
    const auto bytes = ReadFileBytes(file);
    const Replay replay = DecodeReplay(bytes->data(), bytes->size());
    EXPECT_FALSE(replay.cheats.empty()) << "the script's cheat keys are in the replay";
    EXPECT_EQ(replay.mapName, maps[m]);
  }
}

TEST(Replay, OneChangedInputFailsVerifyAtTheNextStoredHash) {
  test::TempDir dir;
  const std::string file = (dir.path() / "climb.hkr").string();
  Record("FuelFight", "0 start-match\n1 down W\n", 100, file);
  auto bytes = ReadFileBytes(file);
  Replay replay = DecodeReplay(bytes->data(), bytes->size());
  ASSERT_EQ(replay.frames.size(), 100u);
  ASSERT_EQ(replay.frames[40].keys[0], control::kUp);
  replay.frames[40].keys[0] = 0;  // player 1 lets go of Up for one frame
  const std::string changed = (dir.path() / "changed.hkr").string();
  ASSERT_TRUE(WriteFileAtomically(changed, EncodeReplay(replay)));
  const Played played = Play(changed);
  EXPECT_EQ(played.status, 4);
  EXPECT_EQ(played.messages, "replay differs at frame 63\n");  // hashes stored after frames 31, 63, 95, 99
  EXPECT_EQ(Play(file).status, 0);
}

TEST(Replay, BadFilesAreRefusedWithOneLineAndStatus2) {
  test::TempDir dir;
  const std::string good = (dir.path() / "good.hkr").string();
  Record("Canyon", RandomScript(9, 120), 120, good);
  const std::vector<std::uint8_t> bytes = *ReadFileBytes(good);
  Replay badMap = DecodeReplay(bytes.data(), bytes.size());
  badMap.mapFile.resize(40);  // the header and block count, then the first block cut short
  std::vector<std::uint8_t> newer = bytes;
  newer[8] = static_cast<std::uint8_t>(kReplayVersion + 1);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"garbage", {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2, 3}, "not a replay"},
      {"empty", {}, "not a replay"},
      {"header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40), "cut short"},
      {"frames", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 12), "cut short"},
      {"newer", newer, "newer version"},
      {"map", EncodeReplay(badMap), "the map does not load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / (std::string(c.name) + ".hkr")).string();
    ASSERT_TRUE(WriteFileAtomically(file, c.bytes));
    const Played played = Play(file);
    EXPECT_EQ(played.status, 2);
    EXPECT_EQ(played.messages.find("hoverkin-sim: " + file + ": "), 0u) << played.messages;
    EXPECT_NE(played.messages.find(c.fault), std::string::npos) << played.messages;
    EXPECT_EQ(std::count(played.messages.begin(), played.messages.end(), '\n'), 1) << played.messages;
    EXPECT_TRUE(played.hashes.empty() || played.hashes == std::vector<std::string>{""});
  }
  // Every shorter piece of a good file is refused by the reader.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(DecodeReplay(bytes.data(), n), ReplayError) << n << " bytes";
}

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

}  // namespace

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

TEST(Replay, PicturesMissingFromTheGameFolderAreNamed) {
  test::TempDir dir;
  const std::string file = (dir.path() / "fight.hkr").string();
  Record("FuelFight", "0 start-match\n", 40, file);
  const fs::path game = dir.path() / "game";
  fs::copy(HK_GAME_DIR, game, fs::copy_options::recursive);
  fs::remove(game / "Data" / "Bomb.bmp");
  const Played played = Play(file, true, game.string());
  EXPECT_EQ(played.status, 2);
  EXPECT_NE(played.messages.find(file + ": pictures missing from the game folder: \\Data\\Bomb.bmp"), std::string::npos)
      << played.messages;
}

TEST(Trace, TheStateHashIsNullUntilAMatchIsLoaded) {
  sim::Options options;
  options.script = sim::ParseScript("3 start-match\n");
  options.passes = 5;
  options.gameDir = HK_GAME_DIR;
  sim::Simulation s(options);
  EXPECT_EQ(HashOf(s.Start()), "null");
  for (int p = 0; p < 3; ++p) EXPECT_EQ(HashOf(s.Pass(p)), "null");
  EXPECT_TRUE(std::regex_match(HashOf(s.Pass(3)), std::regex("\"0x[0-9a-f]{16}\"")));
}

// The window's replay player: frames follow the clock times the speed,
// Right and Left double and halve it within 1x..8x, Space pauses, Escape
// closes; played to its end, the match is where the recording left it.
TEST(ReplayWindow, PausesChangesSpeedAndPlaysToTheEnd) {
  test::TempDir dir;
  const std::string file = (dir.path() / "fight.hkr").string();
  Record("FuelFight", RandomScript(4, 200), 200, file);
  const auto bytes = ReadFileBytes(file);
  auto replay = std::make_shared<const Replay>(DecodeReplay(bytes->data(), bytes->size()));
  ASSERT_GT(replay->frames.size(), 100u);

  HeadlessPlatform platform;
  platform.SetTick(5000);
  platform.SetCurrentDirectoryOverride(HK_GAME_DIR);
  TfrmDD form(platform);
  form.PendingReplay = replay;
  form.ReplayName = file;
  form.ReplayWorkDir = (dir.path() / "work").string();
  ASSERT_TRUE(RunHandler(form, [&] { form.FormCreate(); }));
  ASSERT_FALSE(form.ReplayFailed);
  auto pass = [&](std::uint32_t ms) {
    platform.AdvanceTick(ms);
    bool done = false;
    RunHandler(form, [&] { form.ApplicationEvents1Idle(done); });
    return form.ReplayFramesPlayed();
  };
  EXPECT_EQ(pass(31), 2u) << "frames at 0 and 31 ms";
  EXPECT_EQ(pass(31), 3u);
  struct Step {
    std::uint16_t key;
    int speed;
    bool paused;
    std::size_t framesPer31ms;
  };
  const Step steps[] = {{VK_RIGHT, 2, false, 2}, {VK_RIGHT, 4, false, 4}, {VK_RIGHT, 8, false, 8},
                        {VK_RIGHT, 8, false, 8}, {VK_LEFT, 4, false, 4},  {VK_SPACE, 4, true, 0},
                        {VK_SPACE, 4, false, 4}, {VK_LEFT, 2, false, 2},  {VK_LEFT, 1, false, 1},
                        {VK_LEFT, 1, false, 1}};
  for (const Step& st : steps) {
    form.FormKeyDown(st.key, TShiftState{});
    EXPECT_EQ(form.ReplaySpeed(), st.speed);
    EXPECT_EQ(form.ReplayPaused(), st.paused);
    const std::size_t before = form.ReplayFramesPlayed();
    EXPECT_EQ(pass(31) - before, st.framesPer31ms) << "key " << st.key;
  }
  for (int i = 0; i < 400 && form.ReplayFramesPlayed() < replay->frames.size(); ++i) pass(31);
  ASSERT_EQ(form.ReplayFramesPlayed(), replay->frames.size());
  EXPECT_EQ(form.StateHash(), replay->checks.back().hash);
  EXPECT_FALSE(form.Closed());
  form.FormKeyDown(VK_ESCAPE, TShiftState{});
  EXPECT_TRUE(form.Closed());
}

}  // namespace
}  // namespace hk
