// The tournament's idle contestant and its figure of how long a player holds
// out on the last life: an idle player loses every life without a key of its
// own, and the figure is the frames from its last life to the end.
#include <gtest/gtest.h>

#include "fixture_game.h"
#include "game_fixture.h"
#include "tournament.h"

namespace hk {
namespace {

using tournament::Cause;
using tournament::Contestant;

// Ground, a pad under each start, a crate in the middle.
test::GameFolderSpec Arena() {
  return test::Folder(120, 380, 480, 380,
                      {{1, 0, 464}, {1, 64, 464}, {1, 128, 464}, {1, 192, 464}, {1, 256, 464}, {1, 320, 464},
                       {1, 384, 464}, {1, 448, 464}, {1, 512, 464}, {1, 576, 464}, {7, 116, 445}, {7, 476, 445},
                       {2, 304, 250}});
}

TEST(Tournament, ParsesTheIdleContestant) {
  const auto idle = tournament::ParseContestant("idle");
  ASSERT_TRUE(idle.has_value());
  EXPECT_TRUE(idle->idle);
  EXPECT_EQ(idle->Name(), "idle");
  const auto hard = tournament::ParseContestant("hard");
  ASSERT_TRUE(hard.has_value());
  EXPECT_FALSE(hard->idle);
  EXPECT_FALSE(tournament::ParseContestant("sleepy").has_value());
}

TEST(Tournament, MeasuresAnIdlePlayersLastLife) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Arena());
  for (int idleSide : {1, 2}) {
    SCOPED_TRACE("idle player " + std::to_string(idleSide));
    const Contestant computer = *tournament::ParseContestant("hard");
    const Contestant idle = *tournament::ParseContestant("idle");
    const auto r = tournament::PlayMatch(dir.str(), "FuelFight", idleSide == 1 ? idle : computer,
                                         idleSide == 1 ? computer : idle, 3, tournament::kTenMinutes);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.winner, 3 - idleSide);
    // The idle chopper never flies into an edge or the ceiling by itself.
    EXPECT_EQ(r.lost[static_cast<std::size_t>(idleSide)][static_cast<std::size_t>(Cause::EdgeOrCeiling)], 0);
    const int from = r.lastLife[static_cast<std::size_t>(idleSide)];
    ASSERT_GT(from, 0);
    EXPECT_LT(from, r.frames);
    EXPECT_EQ(tournament::LastLifeToEnd(r, idleSide), r.frames - from);
    // The winner never got down to its last life.
    EXPECT_EQ(r.lastLife[static_cast<std::size_t>(3 - idleSide)], -1);
    EXPECT_FALSE(tournament::LastLifeToEnd(r, 3 - idleSide).has_value());
  }
}

}  // namespace
}  // namespace hk
