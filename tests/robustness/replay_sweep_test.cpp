// Every byte of a recorded replay's header, and of its frames, set to 0xFF
// and to 0x01 in turn: each damaged replay is refused with one line (status
// 2), plays and verifies (0) or plays and differs (4); never a crash, and
// each within a second and without a memory blow-up. Played in this process
// as `hoverkin-sim --replay FILE --verify` plays it, which keeps the sweep
// short under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/replay_files.h"
#include "game/replay.h"
#include "replay_support.h"

namespace hk {
namespace {

// Where the header ends and the frames begin, from the decoded fields.
std::size_t HeaderBytes(const Replay& r) {
  std::size_t n = 8 + 2 + 2 + 4 + 1 + 10 * 2 * 4 + 8;
  for (const std::string* s : {&r.mapName, &r.leftModel, &r.rightModel}) n += 2 + s->size();
  for (const std::vector<std::uint8_t>* b : {&r.mapFile, &r.leftModelFile, &r.rightModelFile}) n += 4 + b->size();
  n += 4;
  for (const ReplayPicture& p : r.pictures) n += 2 + p.name.size() + 8;
  return n + 4;
}

// One small game folder and a replay recorded there, for every sweep of a
// test program.
struct Recorded {
  test::TempDir dir;
  std::string game;
  std::vector<std::uint8_t> bytes;
  std::size_t header = 0;
};

const Recorded& Fixture() {
  static Recorded* r = [] {
    auto* made = new Recorded;
    made->game = made->dir / "game";
    test::WriteQuickReplayFolder(made->game);
    const std::string file = made->dir / "recorded.hkr";
    test::RecordReplay(made->game, test::kFiringScript, 12, file);
    made->bytes = *ReadFileBytes(file);
    made->header = HeaderBytes(DecodeReplay(made->bytes.data(), made->bytes.size()));
    return made;
  }();
  return *r;
}

struct Sweep {
  std::map<int, int> outcomes;                // by exit status
  std::map<std::string, int> refusedValues;   // refusals naming a carried value
};

// Plays the recorded replay with each byte of `at` set to 0xFF and to 0x01.
Sweep FlipEach(const std::vector<std::size_t>& at) {
  const Recorded& f = Fixture();
  const std::string file = f.dir / ("flipped-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".hkr");
  Sweep sweep;
  for (const std::size_t i : at) {
    for (const std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      if (f.bytes[i] == value) continue;
      SCOPED_TRACE("byte " + std::to_string(i) + " set to " + std::to_string(value));
      std::vector<std::uint8_t> flipped = f.bytes;
      flipped[i] = value;
      EXPECT_TRUE(WriteFileAtomically(file, flipped));
      const test::CaseCost cost;
      const test::PlayedReplay played = test::PlayReplayFile(file, f.game);
      HK_EXPECT_CASE_WITHIN_LIMITS(cost);
      ++sweep.outcomes[played.status];
      EXPECT_TRUE(played.status == 0 || played.status == 2 || played.status == 4) << played.messages;
      // A refusal is one line naming the file; a replay played ends with its
      // verdict, after one line naming the pictures that differ, if any do.
      const auto lines = std::count(played.messages.begin(), played.messages.end(), '\n');
      if (played.status == 2) {
        EXPECT_EQ(lines, 1) << played.messages;
        EXPECT_EQ(played.messages.find("hoverkin-sim: " + file + ": "), 0u) << played.messages;
        for (const char* name : {"Lives", "Wins", "StartX", "StartY", "Speed", "SheetOffset", "BulletIndex", "Landed",
                                 "OnFuelPad", "ExplosionDone"})
          if (played.messages.find(std::string("'s ") + name + " is ") != std::string::npos) ++sweep.refusedValues[name];
      } else {
        EXPECT_TRUE(lines == 1 || lines == 2) << played.messages;
        EXPECT_NE(played.messages.find(played.status == 0 ? "replay verified: " : "replay differs at frame "),
                  std::string::npos)
            << played.messages;
      }
    }
  }
  return sweep;
}

// The whole file in sixteen parts, each its own test so that they run side by
// side: every sixteenth byte from the part's number on.
constexpr std::size_t kParts = 16;

class ReplaySweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReplaySweep, EveryByteFlippedIsRefusedOrPlayed) {
  const Recorded& f = Fixture();
  ASSERT_LT(f.header, f.bytes.size());
  std::vector<std::size_t> at;
  for (std::size_t i = GetParam(); i < f.bytes.size(); i += kParts) at.push_back(i);
  Sweep sweep = FlipEach(at);
  // Most flips are refused; the rest play.
  EXPECT_GT(sweep.outcomes[2], 0);
  EXPECT_GT(sweep.outcomes[0] + sweep.outcomes[4], 0);
}
INSTANTIATE_TEST_SUITE_P(Part, ReplaySweep, ::testing::Range<std::size_t>(0, kParts));

// The carried values' lowest and highest bytes (the parts above flip every
// byte): a flip that takes a value out of what a match holds is refused by
// the value's name, one that keeps it within plays.
TEST(ReplaySweepCarried, FlipsOutOfRangeAreRefusedByName) {
  constexpr std::size_t kPairsAt = 8 + 2 + 2 + 4 + 1;
  std::vector<std::size_t> at;
  for (std::size_t i = kPairsAt; i < kPairsAt + 10 * 2 * 4; i += 4) {
    at.push_back(i);
    at.push_back(i + 3);
  }
  Sweep sweep = FlipEach(at);
  for (const char* name : {"Lives", "Wins", "StartX", "StartY", "Speed", "SheetOffset", "BulletIndex", "Landed",
                           "OnFuelPad", "ExplosionDone"})
    EXPECT_GT(sweep.refusedValues[name], 0) << name;
  EXPECT_GT(sweep.outcomes[0] + sweep.outcomes[4], 0) << "Wins set to 255 or Lives to 1 plays";
}

}  // namespace
}  // namespace hk
