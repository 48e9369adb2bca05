// The soak run's script generator: one script per seed and map, read by the
// runner, and a session from it that plays matches on the chosen map and
// closes the game exactly in its last pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soak_script.h"
#include "fixture_game.h"
#include "script.h"
#include "simulation.h"

namespace hk {
namespace {

soak::SoakOptions Options(std::uint64_t seed, int passes, std::string map = "FuelFight") {
  soak::SoakOptions o;
  o.seed = seed;
  o.passes = passes;
  o.map = std::move(map);
  return o;
}

int Count(const std::vector<std::string>& lines, const std::string& what) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(what) != std::string::npos;
  return n;
}

TEST(SoakScript, TheSameSeedAndMapGiveTheSameScriptAndOthersDiffer) {
  const std::string script = soak::SoakScript(Options(7, 4000));
  EXPECT_EQ(soak::SoakScript(Options(7, 4000)), script);
  EXPECT_NE(soak::SoakScript(Options(8, 4000)), script);
  EXPECT_NE(soak::SoakScript(Options(7, 4000, "Cave")), script);
}

TEST(SoakScript, TheRunnerReadsEveryLineAndNothingFallsAfterTheLastPass) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    soak::SoakOptions o = Options(seed, 20000, "Cave");
    o.others = {"Towers", "Bridges"};
    const std::vector<sim::Command> commands = sim::ParseScript(soak::SoakScript(o));
    ASSERT_FALSE(commands.empty());
    int last = -1;
    for (const sim::Command& c : commands) {
      EXPECT_GE(c.pass, last) << "line " << c.line;  // in pass order
      last = c.pass;
    }
    EXPECT_EQ(last, o.passes - 1);  // the click on the exit button
  }
}

// A short session in a small game folder: matches start from menu clicks, the
// chooser's answers keep to existing maps, no error is shown, and the exit
// button is met only in the last pass.
TEST(SoakScript, ASessionPlaysMatchesWithoutErrorsAndClosesInItsLastPass) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path());
  test::WriteMap(dir.path() / "Maps" / "Second.hmf", test::MapSpec{});
  soak::SoakOptions o = Options(5, 2500);
  o.others = {"Second"};
  sim::Options run;
  run.script = sim::ParseScript(soak::SoakScript(o));
  run.gameDir = dir.str();
  sim::Simulation session(run);
  std::vector<std::string> trace{session.Start()};
  for (int pass = 0; pass < o.passes && !session.Closed(); ++pass) trace.push_back(session.Pass(pass));

  EXPECT_TRUE(session.Closed());
  EXPECT_EQ(trace.size(), static_cast<std::size_t>(o.passes) + 1);  // not closed before the last pass
  EXPECT_EQ(Count(trace, "\"errors\":[]"), o.passes + 1);
  EXPECT_GT(Count(trace, "\"in_game\":true"), o.passes / 4);
  EXPECT_GT(Count(trace, "\"map\":\"FuelFight\""), o.passes / 2);
}

}  // namespace
}  // namespace hk
