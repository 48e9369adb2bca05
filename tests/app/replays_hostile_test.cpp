// Replays written to hurt: carried values at the edges of what a match can
// hold, picture names that reach out of the game folder or at files that are
// no pictures, and replay files that are no files. Each is refused with one
// line naming the file and the fault (status 2), at once; a good value plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "data/map_file.h"
#include "data/model_file.h"
#include "game/replay.h"
#include "platform/headless/headless_platform.h"
#include "replay_support.h"

namespace hk {
namespace {
namespace fs = std::filesystem;

// One small game folder and one recorded replay for every test here.
struct Recorded {
  // Owns the folder on disk that game and file below point into, so both paths hold only as long
  // as this object lives.
  test::TempDir dir;
  std::string game, file;
  Replay replay;
  std::uint8_t turned[2] = {};  // each player's turned sheet offset
};

// Built by the first call and handed out by reference afterwards: the lambda initialises a
// function-level static, so it runs once per process. The object is never deleted, which keeps
// references to it valid to the end. It is const and shared by the tests, so a test that changes
// the replay works on its own copy.
const Recorded& Fixture() {
  static Recorded* r = [] {
    auto* made = new Recorded;
    made->game = made->dir / "game";
    test::WriteQuickReplayFolder(made->game);
    made->file = made->dir / "fight.hkr";
    test::RecordReplay(made->game, test::kFiringScript, 24, made->file);
    const auto bytes = ReadFileBytes(made->file);
    made->replay = DecodeReplay(bytes->data(), bytes->size());
    // Left model first, right model second, the same order as the players, so that p picks the
    // matching entry of turned.
    const std::vector<std::uint8_t>* models[] = {&made->replay.leftModelFile, &made->replay.rightModelFile};
    for (int p = 0; p < 2; ++p) {
      const std::string text(models[p]->begin(), models[p]->end());
      // Four times the model's width, cut to its low eight bits: a width of 16 gives 64, while a
      // width of 64 gives 256 and is stored as 0. The turned offset test asserts that the result
      // is above 0.
      made->turned[p] = static_cast<std::uint8_t>(4 * ParseModel(text, "model").Width);
    }
    return made;
  }();
  return *r;
}

// `replay` written next to the fixture's and played there.
test::PlayedReplay PlayChanged(const Replay& replay, const std::string& name) {
  const std::string file = Fixture().dir / name;
  // EXPECT and not ASSERT, because this function returns a value and the ASSERT macros can only
  // leave a function that returns void. Callers pass the same name again and again, so each write
  // takes the place of the last changed replay.
  EXPECT_TRUE(WriteFileAtomically(file, EncodeReplay(replay)));
  return test::PlayReplayFile(file, Fixture().game);
}

// Counts newline characters, not pieces of text: a message of one line must end in a newline to
// count as 1, and one without it counts as 0.
std::size_t Lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// The ground the other tests stand on. If the untouched recording did not play with status 0, a
// refusal of a changed copy would prove nothing about the change.
TEST(HostileReplay, TheRecordedReplayPlaysAndFiresBothGuns) {
  const Recorded& f = Fixture();
  // Stops the test here when the recording is too short, since the next lines index frame 2
  // directly.
  ASSERT_GE(f.replay.frames.size(), 20u);
  EXPECT_NE(f.replay.frames[2].keys[0] & control::kGun, 0);
  EXPECT_NE(f.replay.frames[2].keys[1] & control::kGun, 0);
  // The fixture map has four blocks of four textures: every picture a load reads.
  EXPECT_EQ(f.replay.pictures.size(), PictureLimit(f.replay));
  const test::PlayedReplay played = test::PlayReplayFile(f.file, f.game);
  EXPECT_EQ(played.status, 0) << played.messages;
}

// --- carried values ---

struct CarriedCase {
  // The index and the name below are matched by hand. The index picks what is changed, the name is
  // what the refusal must print, so a wrong pairing shows up as a failed search in the message.
  std::size_t pair;  // in Replay::pairs' order
  const char* name;
  // 1 or 2, as the messages count players; the arrays are indexed with player - 1.
  int player;
  // The value, from the recorded one (relative) or as given.
  bool relative;
  std::int32_t value;
  bool good;
};

// Takes the recorded value from the shared fixture and not from a changed copy, so the trace text
// and the played case get the same number however often it is called.
std::int32_t ValueOf(const CarriedCase& c) {
  const Recorded& f = Fixture();
  const std::int32_t recorded = f.replay.pairs[c.pair][static_cast<std::size_t>(c.player - 1)];
  return c.relative ? recorded + c.value : c.value;
}

// Played within its range, refused outside it.
void PlayCarried(const CarriedCase& c) {
  Replay replay = Fixture().replay;
  const std::int32_t value = ValueOf(c);
  replay.pairs[c.pair][static_cast<std::size_t>(c.player - 1)] = value;
  // Made before the replay is written and played, and checked straight after, so that the limits
  // cover both steps and none of the later comparisons.
  const test::CaseCost cost;
  const test::PlayedReplay played = PlayChanged(replay, "carried.hkr");
  HK_EXPECT_CASE_WITHIN_LIMITS(cost);
  if (c.good) {
    // Played to its end: it may then differ from the recording.
    EXPECT_TRUE(played.status == 0 || played.status == 4) << played.messages;
    // One hash for each frame shows that the match ran through to its last frame, even where
    // status 4 is accepted.
    EXPECT_EQ(played.hashes.size(), replay.frames.size());
  } else {
    EXPECT_EQ(played.status, 2);
    EXPECT_EQ(Lines(played.messages), 1u) << played.messages;
    const std::string named = "player " + std::to_string(c.player) + "'s " + c.name + " is " + std::to_string(value);
    // The / binds tighter than the +, so the folder is joined with the file name and the fixed
    // words first, and the named value is appended after. For Lives of player 2 set to 11 the text
    // ends in "carried.hkr: damaged: player 2's Lives is 11".
    EXPECT_NE(played.messages.find(Fixture().dir / "carried.hkr: damaged: " + named), std::string::npos)
        << played.messages;
  }
}

// Mostly pairs around an edge: Lives holds 10 and refuses 11, BulletIndex holds -1 and 14 and
// refuses -2 and 15. The start position and Speed pass only as recorded, hence the relative
// values. Speed plus 256 has the same low byte as the recorded one, so a comparison of single
// bytes would let it through. SheetOffset 1 can never be the turned offset, which is a multiple of
// four.
constexpr CarriedCase kCarried[] = {
    {0, "Lives", 1, false, 10, true},          {0, "Lives", 2, false, 11, false},
    {0, "Lives", 1, false, 0, true},           {0, "Lives", 2, false, -1, false},
    {1, "Wins", 1, false, 255, true},          {1, "Wins", 2, false, 256, false},
    {1, "Wins", 2, false, 0, true},            {1, "Wins", 1, false, -1, false},
    {2, "StartX", 1, true, 0, true},           {2, "StartX", 1, true, 1, false},
    {2, "StartX", 2, true, -1, false},         {3, "StartY", 2, true, 0, true},
    {3, "StartY", 2, true, 1, false},          {3, "StartY", 1, true, -1, false},
    {4, "Speed", 1, true, 0, true},            {4, "Speed", 1, true, 1, false},
    {4, "Speed", 2, true, 256, false},         {5, "SheetOffset", 1, false, 0, true},
    {5, "SheetOffset", 2, false, 1, false},    {5, "SheetOffset", 1, false, -1, false},
    {6, "BulletIndex", 1, false, 14, true},    {6, "BulletIndex", 2, false, 15, false},
    {6, "BulletIndex", 2, false, -1, true},    {6, "BulletIndex", 1, false, -2, false},
    {6, "BulletIndex", 1, false, 100, false},  {6, "BulletIndex", 1, false, 20, false},
    {7, "Landed", 1, false, 1, true},          {7, "Landed", 2, false, 2, false},
    {7, "Landed", 1, false, -1, false},        {8, "OnFuelPad", 2, false, 1, true},
    {8, "OnFuelPad", 1, false, 2, false},      {8, "OnFuelPad", 2, false, -1, false},
    {9, "ExplosionDone", 1, false, 1, true},   {9, "ExplosionDone", 2, false, 2, false},
    {9, "ExplosionDone", 1, false, -1, false},
};

// One test over the table: each case costs a load, the recording is shared.
TEST(HostileReplay, CarriedValuesPlayWithinTheirRangesAndAreRefusedOutside) {
  for (const CarriedCase& c : kCarried) {
    // The trace lasts for one pass of the loop and is added to failures inside PlayCarried too,
    // which otherwise would not tell which row of the table they belong to.
    SCOPED_TRACE(std::string(c.name) + " of player " + std::to_string(c.player) + " = " + std::to_string(ValueOf(c)));
    PlayCarried(c);
  }
}

TEST(HostileReplay, TheTurnedSheetOffsetIsHeldAndOneAboveIsNot) {
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    Replay replay = Fixture().replay;
    const std::int32_t turned = Fixture().turned[p - 1];
    // At 0 the turned offset would be the same as the plain one that the table already plays, and
    // the test would show nothing new.
    ASSERT_GT(turned, 0);
    replay.pairs[5][static_cast<std::size_t>(p - 1)] = turned;
    const test::PlayedReplay good = PlayChanged(replay, "turned.hkr");
    EXPECT_TRUE(good.status == 0 || good.status == 4) << good.messages;
    // Only this number differs from the copy that has just played, so the refusal can come from
    // nothing else.
    replay.pairs[5][static_cast<std::size_t>(p - 1)] = turned + 1;
    const test::PlayedReplay bad = PlayChanged(replay, "turned.hkr");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.messages.find("SheetOffset is " + std::to_string(turned + 1) + "; allowed: 0 or " +
                                std::to_string(turned)),
              std::string::npos)
        << bad.messages;
  }
}

// The window shows the refusal in a box, in Russian in the modern
// presentation, and plays nothing.
TEST(HostileReplay, TheWindowSaysWhyInItsLanguage) {
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern);
    Replay bad = Fixture().replay;
    // Pair 6 is BulletIndex and entry 0 is player 1, the two things looked for in the box below.
    bad.pairs[6][0] = 100;
    HeadlessPlatform platform;
    platform.SetTick(5000);
    platform.SetCurrentDirectoryOverride(Fixture().game);
    TfrmDD form(platform);
    form.presentation.modern = modern;
    form.PendingReplay = std::make_shared<const Replay>(bad);
    form.ReplayName = "bad.hkr";
    test::TempDir work;
    form.ReplayWorkDir = work.str();
    // The replay, its name, the work folder and the presentation are all set before this call,
    // because FormCreate is the only handler run here and the refusal has to come out of it.
    RunHandler(form, [&] { form.FormCreate(); });
    EXPECT_TRUE(form.ReplayFailed);
    // Must hold before errors[0] is read. Exactly one box is wanted, not one for each step that
    // fails.
    ASSERT_EQ(platform.errors.size(), 1u);
    const std::string& box = platform.errors[0];
    EXPECT_NE(box.find("bad.hkr"), std::string::npos) << box;
    EXPECT_NE(box.find("BulletIndex"), std::string::npos) << box;
    // The Russian text also pins the allowed range, -1 to 14. The field keeps its name BulletIndex
    // in both languages, as the check above shows.
    EXPECT_NE(box.find(modern ? "игрока 1 равно 100, а допустимо от -1 до 14" : "player 1's BulletIndex is 100"),
              std::string::npos)
        << box;
    EXPECT_EQ(form.ReplayFramesPlayed(), 0u);
  }
}

// --- picture names ---

struct NameCase {
  const char* what;
  std::vector<std::string> names;  // put in place of the first pictures, or added after them
  bool added;
  // Left empty when the fault is not about one name, as with too many pictures; then only the
  // fault text is searched for.
  std::string shown;  // the name the refusal quotes
  const char* fault;
};

// Files below the game folder that are no pictures to read.
void PlantFiles() {
  // Planted once per process, because the game folder is shared and a second mkfifo at the same
  // path would fail.
  static bool planted = [] {
    const fs::path data = fs::path(Fixture().game) / "Data";
    // Opening a pipe that has no writer normally blocks, and /dev/zero below never ends. Both must
    // be turned away by their kind before a read, or the case would hang. The .bmp endings get
    // these names past the check of the extension.
    EXPECT_EQ(::mkfifo((data / "Pipe.bmp").c_str(), 0600), 0);
    fs::create_directories(data / "Folder.bmp");
    fs::create_symlink("/dev/zero", data / "Zero.bmp");
    return true;
  }();
  (void)planted;
}

// Refused at once, the first bad name quoted.
void PlayNames(const NameCase& c) {
  Replay replay = Fixture().replay;
  // Replacing keeps the number of pictures as recorded, which is already the limit, so only the
  // name is at fault. Adding one goes over that limit: 22 recorded and one more make the 23 of the
  // last row. Rows that replace need no more names than there are recorded pictures.
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    if (c.added)
      replay.pictures.push_back({c.names[i], 1});
    else
      replay.pictures[i].name = c.names[i];
  }
  const test::CaseCost cost;
  const test::PlayedReplay played = PlayChanged(replay, "names.hkr");
  HK_EXPECT_CASE_WITHIN_LIMITS(cost);
  EXPECT_EQ(played.status, 2);
  EXPECT_EQ(Lines(played.messages), 1u) << played.messages;
  // Keeps a long name from filling the message: the "too long" row has 1 + 600 + 4 = 605
  // characters, and is quoted as its first 80 followed by dots.
  EXPECT_LT(played.messages.size(), 400u);
  EXPECT_EQ(played.messages.find("hoverkin-sim: " + Fixture().dir / "names.hkr: damaged: "), 0u) << played.messages;
  if (!c.shown.empty()) {
    EXPECT_NE(played.messages.find("the picture name \"" + c.shown + "\" " + c.fault), std::string::npos)
        << played.messages;
  } else {
    EXPECT_NE(played.messages.find(c.fault), std::string::npos) << played.messages;
  }
  // Nothing was played: there is no hash at all, or just one empty entry.
  EXPECT_TRUE(played.hashes.empty() || played.hashes == std::vector<std::string>{""});
}

// Defined ahead of the table, whose rows are built from it when the program starts; within one
// source file such objects are initialised in the order they are written.
const std::string kLong(600, 'a');
// Each row expects one particular fault, so the order of the checks is pinned as well: the
// "slashes inside" name also climbs out of the folder, yet is refused for its '/'. Doubles are
// found regardless of case and the second spelling is quoted. A control character is shown as '?'.
// With two bad names the earlier one is reported.
const NameCase kNames[] = {
    {"up and out", {"\\..\\..\\..\\..\\dev\\zero"}, false, "\\..\\..\\..\\..\\dev\\zero", "leaves or skips a folder"},
    {"up to a file", {"\\..\\..\\etc\\passwd.bmp"}, false, "\\..\\..\\etc\\passwd.bmp", "leaves or skips"},
    {"relative", {"..\\..\\etc\\passwd"}, false, "..\\..\\etc\\passwd", "does not start below the game folder"},
    {"absolute", {"/etc/passwd.bmp"}, false, "/etc/passwd.bmp", "does not start below"},
    {"slashes inside", {"\\Data/../../../etc/x.bmp"}, false, "\\Data/../../../etc/x.bmp", "holds a '/' or ':'"},
    {"drive", {"\\C:\\x.bmp"}, false, "\\C:\\x.bmp", "holds a '/' or ':'"},
    {"empty part", {"\\Data\\\\Bomb.bmp"}, false, "\\Data\\\\Bomb.bmp", "leaves or skips"},
    {"dot part", {"\\Data\\.\\Bomb.bmp"}, false, "\\Data\\.\\Bomb.bmp", "leaves or skips"},
    {"trailing backslash", {"\\Data\\Bomb.bmp\\"}, false, "\\Data\\Bomb.bmp\\", "leaves or skips"},
    {"control character", {std::string("\\Data\\B\x01omb.bmp")}, false, "\\Data\\B?omb.bmp", "holds a control"},
    {"wrong extension", {"\\Data\\Bomb.txt"}, false, "\\Data\\Bomb.txt", "is not of a picture"},
    {"no extension", {"\\Sound\\gun"}, false, "\\Sound\\gun", "is not of a picture"},
    {"too long", {"\\" + kLong + ".bmp"}, false, "\\" + std::string(79, 'a') + "...", "is longer than 512"},
    {"device", {"\\Data\\Zero.bmp"}, false, "\\Data\\Zero.bmp", "names no picture file: it is a device"},
    {"named pipe", {"\\Data\\Pipe.bmp"}, false, "\\Data\\Pipe.bmp", "names no picture file: it is a named pipe"},
    {"directory", {"\\Data\\Folder.bmp"}, false, "\\Data\\Folder.bmp", "names no picture file: it is a directory"},
    {"twice", {"\\Data\\Bomb.bmp", "\\Data\\Bomb.bmp"}, false, "\\Data\\Bomb.bmp", "is given twice"},
    {"twice in other case", {"\\Data\\Bomb.bmp", "\\DATA\\bomb.BMP"}, false, "\\DATA\\bomb.BMP", "is given twice"},
    {"the first bad one", {"\\Data\\A.txt", "\\..\\B.bmp"}, false, "\\Data\\A.txt", "is not of a picture"},
    {"one too many", {"\\Data\\Texture\\1\\3.bmp"}, true, "", "23 pictures, but a load of its map reads at most 22"},
};

TEST(HostileReplay, PictureNamesOutOfTheFolderOrAtNoPictureAreRefusedAtOnce) {
  // Has to come before the loop: the device, pipe and directory rows expect something to stand at
  // those names.
  PlantFiles();
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    PlayNames(c);
  }
}

TEST(HostileReplay, ManyMissingPicturesAreCountedNotListed) {
  Replay replay = Fixture().replay;
  // A map that says it has the most blocks may name that many pictures.
  const std::uint32_t blocks = MaxBlockCount;
  // Stores the block count in bytes 24 to 27 of the map file, lowest byte first: 0x00010203 would
  // become 03 02 01 00. It must be done before the loop below, whose limit is worked out from the
  // changed replay.
  for (int i = 0; i < 4; ++i) replay.mapFile[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(blocks >> (8 * i));
  // Taken before the list grows, since the recorded pictures are present in the game folder and do
  // not count as missing. With 22 of them, 65551 - 22 = 65529 names are added; five are listed and
  // 65524 are left for "more".
  const std::size_t recorded = replay.pictures.size();
  for (std::size_t i = 0; replay.pictures.size() < PictureLimit(replay); ++i)
    replay.pictures.push_back({"\\Data\\Texture\\1\\" + std::to_string(1000 + i) + ".bmp", 1});
  ASSERT_EQ(replay.pictures.size(), 65551u);
  const test::CaseCost cost;
  const test::PlayedReplay played = PlayChanged(replay, "missing.hkr");
  HK_EXPECT_CASE_WITHIN_LIMITS(cost);
  EXPECT_EQ(played.status, 2);
  EXPECT_EQ(Lines(played.messages), 1u);
  EXPECT_LT(played.messages.size(), 400u);
  EXPECT_NE(played.messages.find("pictures missing from the game folder: \\Data\\Texture\\1\\1000.bmp, "
                                 "\\Data\\Texture\\1\\1001.bmp, \\Data\\Texture\\1\\1002.bmp, "
                                 "\\Data\\Texture\\1\\1003.bmp, \\Data\\Texture\\1\\1004.bmp and " +
                                 std::to_string(65551 - recorded - 5) + " more\n"),
            std::string::npos)
      << played.messages;
}

// --- replay files that are no files ---

TEST(HostileReplay, AReplayFileThatIsNoFileIsRefusedUnread) {
  test::TempDir dir;
  const std::string folder = dir / "folder.hkr";
  fs::create_directories(folder);
  const std::string pipe = dir / "pipe.hkr";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Longer than any replay, and nothing but a hole: never read.
  const std::string huge = dir / "huge.hkr";
  { std::ofstream(huge).put('x'); }
  // Stretches the one-byte file to a single byte over the limit. The length alone must be enough
  // to refuse it.
  fs::resize_file(huge, kMaxReplayFileBytes + 1);
  struct Case {
    std::string file;
    std::string fault;
  };
  const Case cases[] = {
      {folder, "cannot be read: it is a directory"},
      {pipe, "cannot be read: it is a named pipe, not a file"},
      {"/dev/zero", "cannot be read: it is a device, not a file"},
      {huge, "cannot be read: it is " + std::to_string(kMaxReplayFileBytes + 1) + " bytes long, more than the " +
                 std::to_string(kMaxReplayFileBytes)},
      {dir / "none.hkr", "cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const test::CaseCost cost;
    // Played straight from its path and not through PlayChanged, which would write a replay first.
    const test::PlayedReplay played = test::PlayReplayFile(c.file, Fixture().game);
    HK_EXPECT_CASE_WITHIN_LIMITS(cost);
    EXPECT_EQ(played.status, 2);
    // A result of 0 means that the message begins with this text, so nothing may be printed ahead
    // of it.
    EXPECT_EQ(played.messages.find("hoverkin-sim: " + c.file + ": " + c.fault), 0u) << played.messages;
    EXPECT_EQ(Lines(played.messages), 1u) << played.messages;
    // The game's own reading says the same.
    try {
      // Coming back without an exception is the failure here. The error's own text starts with the
      // fault, without the program and file names that the message above puts in front.
      ReadReplayToPlay(c.file);
      ADD_FAILURE() << "read";
    } catch (const ReplayError& e) {
      EXPECT_EQ(std::string(e.what()).find(c.fault), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace hk
