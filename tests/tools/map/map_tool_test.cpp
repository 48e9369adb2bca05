// hoverkin-map run as a program: text round trips of odd files, the text
// format the content maps are written in, and the check against a small
// game folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "data_fixtures.h"

namespace hk {
namespace {

using test::Bitmap;
using test::ModelText;
using test::ReadBytes;
using test::Records;
using test::TempDir;

const std::string kTool = std::string(HK_BINARY_DIR) + "/tools/map/hoverkin-map";

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool through the shell with `args` as written; `cwd` empty keeps
// the test's own directory. `before` runs in the same shell first (limits).
TRun RunTool(const std::string& args, const TempDir& scratch, const std::string& cwd = "",
             const std::string& before = "") {
  const std::string errFile = scratch / "stderr.txt";
  // Never waits for ever, should the tool block on a file.
  std::string command = before + "timeout 10 '" + kTool + "' " + args + " 2>'" + errFile + "'";
  if (!cwd.empty()) command = "cd '" + cwd + "' && " + command;
  TRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadBytes(errFile);
  return run;
}

class MapTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built";
  }
  TempDir dir;
};

// Every file decodes to text; a map the game loads, however odd, encodes back
// to the same bytes, and one the game refuses is not written at all, with the
// loader's own reason.
TEST_F(MapTool, DecodeThenEncodeGivesBackTheSameBytesOrRefusesWhatTheGameRefuses) {
  const std::string header = Records({3, 1, 40, 300, 570, 300});
  struct Case {
    std::string bytes;
    const char* refusal;  // null: the game loads it
  };
  const Case files[] = {
      {"", "ends before the background number"},
      {"\x01\x02\x03", "ends before the background number"},
      {header.substr(0, 10), "ends before player 1's start X"},
      {header, "ends before the block count"},
      {header + "\x02\x00\x00", "ends before the block count"},
      {header + Records({0}), nullptr},                                     // no blocks
      {header + Records({1, 7, 60, 421}) + std::string("\x00\xff", 2), nullptr},  // trailing bytes
      {header + Records({3, 1, 0, 448, 8}) + "\x09\x00", "ends before block 1's X"},
      {header + Records({-1, 1, 2, 3}), "a block count of -1; a map holds 0 to 65533 blocks"},
      {header + Records({70000, 1, 2, 3}), "a block count of 70000"},
      {header + Records({65534}), "a block count of 65534"},             // one past the most
      {header + Records({1, 1, 2, 3, 4, 5, 6}), nullptr},                  // one more block than announced
      {header + Records({2, INT32_MIN, -1, 2147483647, -7, 0, 0}) + std::string(40, '\x5a'), nullptr},
  };
  int i = 0;
  for (const Case& c : files) {
    SCOPED_TRACE("file " + std::to_string(i));
    const std::string map = dir.Write("m" + std::to_string(i) + ".hmf", c.bytes);
    const TRun decoded = RunTool("decode '" + map + "'", dir);
    const std::string back = dir / ("back" + std::to_string(i) + ".hmf");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const std::string text = dir.Write("m" + std::to_string(i) + ".txt", decoded.out);
    ++i;
    const TRun encoded = RunTool("encode '" + text + "' -o '" + back + "'", dir);
    if (c.refusal) {
      EXPECT_EQ(encoded.status, 1) << encoded.err;
      EXPECT_NE(encoded.err.find("the game would refuse this map"), std::string::npos) << encoded.err;
      EXPECT_NE(encoded.err.find(c.refusal), std::string::npos) << encoded.err;
      EXPECT_FALSE(std::filesystem::exists(back));
      continue;
    }
    ASSERT_EQ(encoded.status, 0) << encoded.err << decoded.out;
    EXPECT_EQ(ReadBytes(back), c.bytes) << decoded.out;
  }
}

// A text of 100,000 block lines would make a map of more blocks than the game
// takes: refused, and the old map stays.
TEST_F(MapTool, EncodeRefusesMoreBlocksThanTheGameTakes) {
  std::string text = "background 3\ntexture_set 1\nstart1 40 300\nstart2 570 300\n";
  for (int b = 0; b < 100000; ++b) text += "block 1 " + std::to_string(b % 600) + " 400\n";
  const std::string input = dir.Write("big.txt", text);
  const std::string map = dir.Write("a.hmf", Records({3, 1, 40, 300, 570, 300, 0}));
  const TRun r = RunTool("encode '" + input + "' -o '" + map + "'", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a block count of 100000"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(map), Records({3, 1, 40, 300, 570, 300, 0}));
}

// A killed encode leaves its temporary beside the map; the next encode there
// removes a dead writer's, never a running one's.
TEST_F(MapTool, EncodeRemovesDeadWritersTemporaries) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string dead = dir.Write("a.hmf.tmp-" + std::to_string(child), "half a map");
  const std::string running = dir.Write("a.hmf.tmp-" + std::to_string(::getpid()), "being written");
  const std::string other = dir.Write("notes.tmp-" + std::to_string(child), "not ours");
  const std::string text = dir.Write("a.txt", "background 3\ntexture_set 1\nstart1 40 300\nstart2 570 300\n");
  const TRun r = RunTool("encode '" + text + "' -o '" + (dir / "a.hmf") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(MapTool, DecodeShowsTheValuesUnderTheirKeywords) {
  const std::string map = dir.Write("A.hmf", Records({3, 1, 40, 300, 570, 300, 2, 1, 0, 448, 7, 60, 421}));
  const TRun r = RunTool("decode '" + map + "'", dir);
  ASSERT_EQ(r.status, 0);
  for (const char* line : {"\nbackground 3 ", "\ntexture_set 1 ", "\nstart1 40 300 ", "\nstart2 570 300 ",
                           "\nblock_count 2 ", "\nblock 1 0 448 ", "\nblock 7 60 421 "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  EXPECT_EQ(r.out.find("trailing"), std::string::npos);
}

TEST_F(MapTool, EncodeReadsTheContentTextFormat) {
  const std::string text = dir.Write("a.txt",
                                     "# comment lines start with '#'; anything after '#' on a line is a comment\n"
                                     "background 3          # BackgroundNumber: Data\\Bkg\\3.jpg\n"
                                     "texture_set 1         # TextureSet: Data\\Texture\\1\\\n"
                                     "start1 40 300         # player 1 start X Y\n"
                                     "start2 570 300        # player 2 start X Y\n"
                                     "block_count 2         # BlockCount\n"
                                     "block 1 0 448         # block 0: texture X Y\n"
                                     "\n"
                                     "block 7 60 421        # block 1: fuel pad\r\n"
                                     "trailing 00 ff        # optional: raw bytes after the last whole record\n");
  const TRun r = RunTool("encode '" + text + "' -o '" + (dir / "a.hmf") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.hmf"),
            Records({3, 1, 40, 300, 570, 300, 2, 1, 0, 448, 7, 60, 421}) + std::string("\x00\xff", 2));
}

TEST_F(MapTool, EncodeCountsTheBlockLinesWhenBlockCountIsLeftOut) {
  const std::string text =
      dir.Write("a.txt", "background -1\ntexture_set 2\nstart1 1 2\nstart2 3 4\nblock 8 5 6\nblock 1 7 8\n");
  ASSERT_EQ(RunTool("encode '" + text + "' -o '" + (dir / "a.hmf") + "'", dir).status, 0);
  EXPECT_EQ(ReadBytes(dir / "a.hmf"), Records({-1, 2, 1, 2, 3, 4, 2, 8, 5, 6, 1, 7, 8}));
}

TEST_F(MapTool, EncodeRefusesABadLineNamingItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"background 3\ntexture_set one\n", "line 2:"},
      {"background 3\ntexture_set 1\nstart1 40\n", "line 3:"},
      {"background 3\n\nstartX 1 2\n", "line 3:"},
      {"background 3\ntexture_set 1\nstart1 40 300\nstart2 1 2\nbackground 4\n", "line 5:"},
      {"background 2147483648\n", "line 1:"},
      {"trailing 0g\n", "line 1:"},
      {"background 3\ntexture_set 1\nstart1 40 300\nblock 1 2 3\n", "no \"start2\" line"},
      {"background 3\ntexture_set 1\nstart1 1 2\nstart2 1 2\nblock_count 0\nblock 1 2 3\n", "line 6:"},
  };
  for (const Case& c : cases) {
    const std::string text = dir.Write("bad.txt", c.text);
    const std::string out = dir / "bad.hmf";
    const TRun r = RunTool("encode '" + text + "' -o '" + out + "'", dir);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.text << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.text;
  }
}

// A write that fails half way (here the file size limit, as a full disk
// would) leaves the old map as it was, and no other file behind.
TEST_F(MapTool, AFailedEncodeLeavesTheOldMapAsItWas) {
  std::string text = "background 3\ntexture_set 1\nstart1 40 300\nstart2 570 300\n";
  for (int i = 0; i < 300; ++i) text += "block 1 " + std::to_string(i) + " 448\n";
  dir.Write("big.txt", text);
  const std::string old = Records({3, 1, 40, 300, 570, 300, 1, 1, 0, 448});
  const std::string map = dir.Write("Maps/Arena.hmf", old);
  ::chmod(map.c_str(), 0640);

  const TRun failed = RunTool("encode '" + (dir / "big.txt") + "' -o '" + map + "'", dir, "", "ulimit -f 2; ");
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_NE(failed.err.find("left as it was"), std::string::npos) << failed.err;
  EXPECT_EQ(ReadBytes(map), old);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Maps")) files += entry.exists();
  EXPECT_EQ(files, 1u) << "the new map's bytes are not left lying about";

  // Without the limit the same map replaces the old one, keeping its
  // permissions.
  const TRun done = RunTool("encode '" + (dir / "big.txt") + "' -o '" + map + "'", dir);
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(ReadBytes(map).size(), 28u + 12u * 300u);
  struct stat st {};
  ASSERT_EQ(::stat(map.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Decode and check open only a regular file no longer than a map can be: a
// named pipe or a device is refused at once instead of hanging the tool.
TEST_F(MapTool, DecodeAndCheckRefuseWhatIsNoMapFile) {
  const std::string pipe = dir / "pipe.hmf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = dir.Write("huge.hmf", Records({3, 1, 40, 300, 570, 300, 0}));
  ASSERT_EQ(::truncate(huge.c_str(), 200 << 20), 0);
  struct Case {
    std::string file, said;
  } cases[] = {{pipe, "named pipe"}, {"/dev/zero", "device"}, {huge, "209715200 bytes long"}};
  for (const Case& c : cases)
    for (const char* command : {"decode", "check"}) {
      const TRun r = RunTool(std::string(command) + " '" + c.file + "'", dir);
      EXPECT_EQ(r.status, 1) << command << " " << c.file;
      EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << command << " " << c.file << ": " << r.err;
      EXPECT_NE((r.out + r.err).find(c.file), std::string::npos) << r.out << r.err;
    }
}

TEST_F(MapTool, BadUsageExitsWithTwo) {
  for (const char* args : {"", "check", "encode a.txt", "frobnicate x", "decode a b"})
    EXPECT_EQ(RunTool(args, dir).status, 2) << args;
}

// A tiny game folder: 64x16 plain blocks, a fuel pad strip 256x19, a
// 40x20 model for player 1 and a 50x20 one for player 2.
class MapCheck : public MapTool {
 protected:
  void SetUp() override {
    MapTool::SetUp();
    game.Write("Data/Bkg/3.jpg", "\xff\xd8 not looked at");
    game.Write("Data/Texture/1/1.bmp", Bitmap(64, 16));
    game.Write("Data/Texture/1/7.bmp", Bitmap(256, 19));
    game.Write("Data/Texture/1/6.bmp", "BM but not a bitmap");
    game.Write("Models/PLeft/LALW_1/Model.mdl", ModelText(1, 10, 2000, 5, 5, 40, 20, 3));
    game.Write("Models/PLeft/LALW_1/Model.bmp", Bitmap(320, 112));
    game.Write("Models/PRight/LALW_1/Model.mdl", ModelText(1, 10, 2000, 5, 5, 50, 20, 3));
    game.Write("Models/PRight/LALW_1/Model.bmp", Bitmap(400, 112));
  }
  TRun Check(const std::string& bytes) {
    const std::string map = game.Write("Maps/T.hmf", bytes);
    return RunTool("check --game '" + game.path().string() + "' '" + map + "'", dir);
  }
  TempDir game;
};

// Player 1 on the left ground, player 2 on the right, a fuel pad between.
std::string CleanMap() {
  return Records({3, 1, 10, 400, 580, 400,  //
                  4, 1, 0, 464, 1, 64, 464, 1, 576, 464, 7, 300, 445});
}

TEST_F(MapCheck, CleanMapPasses) {
  const TRun r = Check(CleanMap());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  // Edges that only touch are no overlap, and the play area's own edges are
  // inside: the fuel pad counts as 32 wide, player 2's chopper as 50.
  const TRun edges = Check(Records({3, 1, 0, 460, 590, 40, 3, 1, 40, 464, 1, 104, 448, 7, 608, 461}));
  EXPECT_EQ(edges.status, 0) << edges.out;
}

TEST_F(MapCheck, RunsInTheCurrentGameFolder) {
  game.Write("Maps/C.hmf", CleanMap());
  EXPECT_EQ(RunTool("check Maps/C.hmf", dir, game.path().string()).status, 0);
  game.Write("Maps/D.hmf", Records({9, 1, 10, 400, 580, 400, 0}));
  const TRun r = RunTool("check Maps/D.hmf", dir, game.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Data/Bkg/9.jpg is missing"), std::string::npos) << r.out;
}

TEST_F(MapCheck, FindsEachKindOfProblem) {
  const std::string start = Records({3, 1, 10, 400, 580, 400});
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;
    long lines = 1;  // each fixture breaks one rule only
  } cases[] = {
      {"block count", start + Records({70000}), "block count of 70000"},
      {"negative count", start + Records({-1}), "block count of -1"},
      {"short file", start + Records({2, 1, 0, 464, 1, 64}), "ends before block 1's Y"},
      {"background", Records({4, 1, 10, 400, 580, 400, 0}), "background picture Data/Bkg/4.jpg is missing"},
      {"block picture", start + Records({2, 1, 0, 464, 5, 100, 300}),
       "block 1 (texture 5 at 100,300): block picture Data/Texture/1/5.bmp is missing"},
      {"broken picture", start + Records({1, 6, 100, 300}), "block 0 (texture 6 at 100,300): block picture Data/Texture/1/6.bmp is not a readable bitmap"},
      {"texture set", Records({3, 2, 10, 400, 580, 400, 1, 1, 0, 464}), "Data/Texture/2/1.bmp is missing"},
      {"block right", start + Records({1, 1, 577, 300}), "block 0 (texture 1 at 577,300) is outside the play area"},
      {"fuel pad right", start + Records({1, 7, 609, 300}), "block 0 (texture 7 at 609,300) is outside the play area"},
      {"block left", start + Records({1, 1, -1, 300}), "block 0 (texture 1 at -1,300) is outside"},
      {"block over HUD", start + Records({1, 1, 100, 39}), "block 0 (texture 1 at 100,39) is outside"},
      {"block low", start + Records({1, 1, 100, 465}), "block 0 (texture 1 at 100,465) is outside"},
      {"overlap", start + Records({3, 1, 0, 464, 1, 200, 300, 7, 263, 290}), "blocks 1 and 2 overlap"},
      // Moved back inside on the first frame, it lands on its neighbour.
      {"overlap after the edge", start + Records({2, 1, 600, 300, 1, 560, 300}), "blocks 0 and 1 overlap", 2},
      {"start 1 top", Records({3, 1, 10, 39, 580, 400, 0}), "player 1's start 10,39 is outside the play area"},
      {"start 2 right", Records({3, 1, 10, 400, 591, 400, 0}), "player 2's start 591,400 is outside the play area"},
      {"start 1 low", Records({3, 1, 10, 461, 580, 400, 0}), "player 1's start 10,461 is outside"},
      {"start on block", start + Records({1, 1, 0, 419}), "player 1's start 10,400 overlaps block 0"},
      {"starts together", Records({3, 1, 300, 200, 320, 210, 0}), "the two start positions overlap"},
  };
  for (const Case& c : cases) {
    const TRun r = Check(c.bytes);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << ":\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.lines) << c.name << ":\n" << r.out;
  }
}

// Of the overlapping pairs, each block's first is told (the pair that blows
// it up): one line a block at most, however many crowd one spot.
TEST_F(MapCheck, OverlapsAreToldOnceForEachBlockTheyBlowUp) {
  const std::string start = Records({3, 1, 10, 400, 580, 400});
  struct Case {
    const char* name;
    std::string blocks;
    std::vector<std::string> lines;
  } cases[] = {
      {"one spot", Records({3, 1, 100, 300, 1, 100, 300, 1, 100, 300}),
       {"blocks 0 and 1 overlap", "blocks 0 and 2 overlap"}},
      {"a chain", Records({3, 1, 100, 300, 1, 150, 300, 1, 200, 300}),
       {"blocks 0 and 1 overlap", "blocks 1 and 2 overlap"}},
  };
  for (const Case& c : cases) {
    const TRun r = Check(start + c.blocks);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(c.lines.size())) << c.name << ":\n"
                                                                                               << r.out;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = r.out.find(line, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << line << " in order:\n" << r.out;
    }
  }

  // The format's largest block count on one spot.
  std::string crowd = start + Records({65533});
  for (int n = 0; n < 65533; ++n) crowd += Records({1, 100, 300});
  const TRun r = Check(crowd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 65532);
  const std::size_t firstLine = r.out.find("blocks 0 and 1 overlap");
  const std::size_t lastLine = r.out.find("blocks 0 and 65532 overlap");
  ASSERT_NE(firstLine, std::string::npos);
  ASSERT_NE(lastLine, std::string::npos);
  EXPECT_LT(firstLine, lastLine);
  EXPECT_EQ(r.out.find("blocks 1 and 2 overlap"), std::string::npos);
}

TEST_F(MapCheck, ReportsABrokenModelAndStillChecksTheBlocks) {
  game.Write("Models/PRight/LALW_1/Model.mdl", ModelText(1, 10, 2000, 16, 5, 50, 20, 3));
  std::filesystem::remove(game / "Models/PLeft/LALW_1/Model.bmp");
  const TRun r = Check(Records({3, 1, 10, 400, 580, 400, 1, 5, 0, 464}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("player 1's model sheet Models/PLeft/LALW_1/Model.bmp is missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("player 2's model: Model file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rockets 16"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("block 0 (texture 5 at 0,464)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hk
