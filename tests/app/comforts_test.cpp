// The comforts around a match in the runner with --modern: pause by key, pad
// and focus loss; the question before Escape leaves; the winner over the
// last frame; and the classic runner without any of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/tfrmdd.h"
#include "runtime/sound/mixer.h"
#include "fixture_game.h"
#include "game_fixture.h"
#include "platform/headless/headless_platform.h"
#include "sim_support.h"

namespace hk {
namespace {

bool Has(const std::string& line, const std::string& field) { return line.find(field) != std::string::npos; }

// Everything of the match a trace line shows: the objects and the pools.
std::string MatchPart(const std::string& line) {
  const std::size_t from = line.find("\"objects\":");
  const std::size_t to = line.find("\"screen\":");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  return line.substr(from, to - from);
}

struct Session {
  test::TempDir dir;
  std::unique_ptr<sim::Simulation> sim;
  std::vector<std::string> lines;  // lines[p + 1] is pass p

  // `settings`: the text of the file --settings names (none when empty).
  Session(const std::string& script, int passes, bool modern = true, const test::GameFolderSpec& content = {},
          const std::string& settings = {}) {
    test::WriteGameFolder(dir.path(), content);
    sim::Options options;
    options.script = sim::ParseScript(script);
    options.passes = passes;
    options.gameDir = dir.str();
    options.modern = modern;
    if (!settings.empty()) options.settingsFile = dir.Write("settings.ini", settings);
    sim = std::make_unique<sim::Simulation>(options);
    lines.push_back(sim->Start());
    for (int p = 0; p < passes && !sim->Closed(); ++p) lines.push_back(sim->Pass(p));
  }
  const std::string& at(int pass) const { return lines.at(static_cast<std::size_t>(pass + 1)); }
};

// The three ways to pause, each pressed again to resume at pass 40. Player 1
// holds W from pass 5, so the match moves whenever it runs.
struct PauseInput {
  const char* name;
  const char* press20;
  const char* press40;
};
class PauseTest : public ::testing::TestWithParam<PauseInput> {};

TEST_P(PauseTest, PauseFreezesTheMatchAndTheSameKeyResumesIt) {
  const PauseInput in = GetParam();
  const std::string script = std::string("0 pad-connect 7\n1 start-match\n5 down W\n") + "20 " + in.press20 +
                             "\n30 key Y\n30 down U\n" + "40 " + in.press40 + "\n";
  Session r(script, 50);
  EXPECT_TRUE(Has(r.at(19), "\"paused\":false"));
  for (int p = 20; p < 40; ++p) {
    EXPECT_TRUE(Has(r.at(p), "\"paused\":true")) << p;
    EXPECT_TRUE(Has(r.at(p), "\"in_game\":true")) << p;
    EXPECT_EQ(MatchPart(r.at(p)), MatchPart(r.at(19))) << "pass " << p << ": nothing of the match moves";
  }
  EXPECT_TRUE(Has(r.at(40), "\"paused\":false"));
  EXPECT_NE(MatchPart(r.at(45)), MatchPart(r.at(39))) << "the match runs on";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PauseTest,
                         ::testing::Values(PauseInput{"P", "key P", "key P"},
                                           PauseInput{"PauseKey", "key PAUSE", "key PAUSE"},
                                           PauseInput{"PadStart", "pad-button 7 START down",
                                                      "pad-button 7 START down"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pause, TheMixerIsHeldWhilePausedAndFreedOnResume) {
  Session r("1 start-match\n10 key P\n", 15);
  EXPECT_TRUE(r.sim->Form().DirectSound->Mixer().Held());
  RunHandler(r.sim->Form(), [&] { r.sim->Form().FormKeyDown('P', {}); });
  EXPECT_FALSE(r.sim->Form().DirectSound->Mixer().Held());
}

TEST(Pause, FocusLossPausesEveryTimeAndOnlyAPlayerResumes) {
  const std::string script =
      "1 start-match\n5 down W\n"
      "10 deactivate\n15 restore\n15 activate\n25 key P\n"
      "30 deactivate\n35 restore\n35 activate\n45 key P\n";
  Session r(script, 50);
  for (int p : {10, 20, 24, 30, 40, 44}) {
    EXPECT_TRUE(Has(r.at(p), "\"paused\":true")) << p;
    EXPECT_TRUE(Has(r.at(p), "\"in_game\":true")) << p;
  }
  EXPECT_EQ(MatchPart(r.at(24)), MatchPart(r.at(9)));
  EXPECT_EQ(MatchPart(r.at(44)), MatchPart(r.at(29)));
  EXPECT_TRUE(Has(r.at(25), "\"paused\":false"));
  EXPECT_TRUE(Has(r.at(45), "\"paused\":false"));
  EXPECT_NE(MatchPart(r.at(29)), MatchPart(r.at(25))) << "the match ran between the pauses";
}

// Escape asks; Escape or Return leaves, any other key goes back to the match.
struct Answer {
  const char* key;
  bool leaves;
};
class LeaveQuestionTest : public ::testing::TestWithParam<Answer> {};

TEST_P(LeaveQuestionTest, EscapeAsksFirst) {
  const Answer a = GetParam();
  Session r(std::string("1 start-match\n5 down W\n10 key ESCAPE\n20 key ") + a.key + "\n", 30);
  EXPECT_TRUE(Has(r.at(10), "\"in_game\":true"));
  EXPECT_TRUE(Has(r.at(10), "\"paused\":true"));
  EXPECT_EQ(MatchPart(r.at(19)), MatchPart(r.at(9)));
  if (a.leaves) {
    EXPECT_TRUE(Has(r.at(20), "\"in_menu\":true")) << r.at(20);
    EXPECT_TRUE(Has(r.at(20), "\"in_game\":false"));
    EXPECT_TRUE(Has(r.at(20), "\"wins\":[0,0]")) << "leaving counts no win";
  } else {
    EXPECT_TRUE(Has(r.at(20), "\"in_game\":true"));
    EXPECT_TRUE(Has(r.at(20), "\"paused\":false"));
    EXPECT_NE(MatchPart(r.at(25)), MatchPart(r.at(19)));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LeaveQuestionTest,
                         ::testing::Values(Answer{"ESCAPE", true}, Answer{"RETURN", true}, Answer{"A", false},
                                           Answer{"F9", false}));

TEST(LeaveQuestion, EscapeWhilePausedAsksAndACancelKeepsThePause) {
  Session r("1 start-match\n10 key P\n15 key ESCAPE\n20 key A\n", 25);
  EXPECT_TRUE(Has(r.at(24), "\"paused\":true"));
  EXPECT_EQ(r.sim->Form().comforts.Showing(), MatchComforts::Screen::Paused);
}

// Two keys in one pass that take one screen down and put another up: the new
// screen stands over the match's last frame alone, never over the screen
// taken down. Each case ends on the page that asking directly (`direct`, at
// pass 10) shows over the same frame of the match.
struct KeysInOnePass {
  const char* name;
  const char* at10;
  const char* at20;  // both keys in the one pass
  const char* direct;
  MatchComforts::Screen shown;
};
class OneScreenTest : public ::testing::TestWithParam<KeysInOnePass> {};

bool SamePage(const TPixelCanvas& a, const TPixelCanvas& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Data(), a.Data() + static_cast<std::size_t>(a.Width()) * a.Height(), b.Data());
}

TEST_P(OneScreenTest, TheNewScreenIsDrawnOverTheMatchNotOverTheOldScreen) {
  const KeysInOnePass c = GetParam();
  const std::string opening = "1 start-match\n5 down W\n";
  Session both(opening + c.at10 + c.at20, 21);
  Session direct(opening + c.direct, 11);
  EXPECT_EQ(both.sim->Form().comforts.Showing(), c.shown);
  EXPECT_EQ(direct.sim->Form().comforts.Showing(), c.shown);
  EXPECT_TRUE(Has(both.at(20), "\"frame_drawn\":true")) << "the new screen is shown at once";
  EXPECT_TRUE(SamePage(both.sim->Platform().LastPresentedPage(), direct.sim->Platform().LastPresentedPage()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OneScreenTest,
    ::testing::Values(KeysInOnePass{"ResumeAndLeave", "10 key P\n", "20 key P\n20 key ESCAPE\n", "10 key ESCAPE\n",
                                    MatchComforts::Screen::AskLeave},
                      KeysInOnePass{"NoThenLeave", "10 key ESCAPE\n", "20 key A\n20 key ESCAPE\n", "10 key ESCAPE\n",
                                    MatchComforts::Screen::AskLeave},
                      KeysInOnePass{"ResumeAndPause", "10 key P\n", "20 key P\n20 key P\n", "10 key P\n",
                                    MatchComforts::Screen::Paused}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaving by the question keeps the match as a replay at once, as Escape
// does in the classic game: the player may close the game (or the page)
// before another match starts.
TEST(LeaveQuestion, LeavingKeepsTheMatchAsAReplayAtOnce) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), {});
  sim::Options options;
  options.script = sim::ParseScript("1 start-match\n5 down W\n10 key ESCAPE\n12 key ESCAPE\n");
  options.passes = 20;
  options.gameDir = dir.str();
  options.modern = true;
  options.recordFile = dir.str() + "/left.hkr";
  sim::Simulation run(options);
  run.Start();
  for (int p = 0; p < 12; ++p) run.Pass(p);
  EXPECT_FALSE(std::filesystem::exists(options.recordFile)) << "asked, not yet left";
  run.Pass(12);
  EXPECT_TRUE(std::filesystem::exists(options.recordFile));
}

// Player 1 starts above the play field, so each of its lives ends at once
// and player 2 wins the match within a few dozen passes.
test::GameFolderSpec QuickLoss() {
  test::GameFolderSpec content;
  content.map.y1 = 20;
  return content;
}

int MatchEnd(const Session& r) {
  for (int p = 2; p + 1 < static_cast<int>(r.lines.size()); ++p)
    if (Has(r.at(p), "\"in_menu\":true")) return p;
  return -1;
}

// In the classic ink, or the modern presentation's lighter one.
bool MenuWinCountsShown(Session& r, bool modern = true) {
  return test::TextShownAt(r.sim->Platform().LastPresentedPage(), 160, 460, "1",
                           modern ? RGB(230, 120, 90) : RGB(128, 35, 14));
}

TEST(Winner, TheWinnerStaysThreeSecondsOverTheLastFrameThenTheMenu) {
  Session r("1 start-match\n", 400, true, QuickLoss());
  const int end = MatchEnd(r);
  ASSERT_GT(end, 1);
  EXPECT_TRUE(Has(r.at(end), "\"wins\":[0,1]"));
  // 3000 ms at 31 ms a pass: the winner is on through pass end + 96.
  const int lastWinnerPass = end + 3000 / 31;
  for (int p = end; p <= lastWinnerPass; p += 16) EXPECT_TRUE(Has(r.at(p), "\"in_menu\":true")) << p;
  Session still("1 start-match\n", lastWinnerPass, true, QuickLoss());
  EXPECT_EQ(still.sim->Form().comforts.Showing(), MatchComforts::Screen::Winner);
  EXPECT_EQ(still.sim->Form().comforts.Winner(), 2);
  EXPECT_FALSE(MenuWinCountsShown(still)) << "the menu waits behind the winner";
  Session after("1 start-match\n", lastWinnerPass + 4, true, QuickLoss());
  EXPECT_EQ(after.sim->Form().comforts.Showing(), MatchComforts::Screen::None);
  EXPECT_TRUE(MenuWinCountsShown(after)) << "then the menu with the count";
}

TEST(Winner, TheWinnerPageIsTheLastFrameUnderTheLettering) {
  Session r("1 start-match\n", 200, true, QuickLoss());
  const int end = MatchEnd(r);
  ASSERT_GT(end, 1);
  Session at("1 start-match\n", end + 1, true, QuickLoss());
  const TPixelCanvas& page = at.sim->Platform().LastPresentedPage();
  // The background picture of the match (blue about 0xA0 near its top),
  // darkened, shows beside the lettering.
  const int blue = (page.At(5, 100) & 0x1F) << 3;
  EXPECT_GT(blue, 0xA0 / 2 - 16) << "the match's picture is there";
  EXPECT_LT(blue, 0xA0 / 2 + 16) << "at half its brightness";
}

// Any key ends the winner screen at once: a key event, or a key or pad
// button newly held.
class WinnerSkipTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WinnerSkipTest, AnyKeySkipsTheWinner) {
  Session probe("1 start-match\n", 200, true, QuickLoss());
  const int end = MatchEnd(probe);
  ASSERT_GT(end, 1);
  const std::string script = "0 pad-connect 3\n1 start-match\n" + std::to_string(end + 5) + " " + GetParam() + "\n";
  Session r(script, end + 6, true, QuickLoss());
  EXPECT_EQ(r.sim->Form().comforts.Showing(), MatchComforts::Screen::None);
  EXPECT_TRUE(MenuWinCountsShown(r));
  Session before(script, end + 5, true, QuickLoss());
  EXPECT_EQ(before.sim->Form().comforts.Showing(), MatchComforts::Screen::Winner);
}

// First to 3 wins: the score at the top counts the series' wins, the third
// win shows the series' winner, and the next match counts afresh; the
// classic win counters go on counting every match.
TEST(MatchFormat, FirstToThreeEndsInTheSeriesWinnerAndTheNextSeriesCountsAfresh) {
  Session probe("1 start-match\n", 200, true, QuickLoss());
  const int length = MatchEnd(probe) - 1;  // passes from start-match to the end
  ASSERT_GT(length, 0);
  const int every = length + 12;
  std::string script;
  for (int k = 0; k < 4; ++k) {
    script += std::to_string(1 + k * every) + " start-match\n";
    script += std::to_string(1 + k * every + length + 4) + " key 0x20\n";  // skips the winner
  }
  Session r(script, 4 * every, true, QuickLoss(), "[game]\nmatch_format = first_to_3\n");
  for (int k = 0; k < 4; ++k) {
    const int start = 1 + k * every, end = start + length;
    const std::string score = "\"0 : " + std::to_string(k % 3) + "\"";
    EXPECT_TRUE(Has(r.at(start + 2), score)) << k << ": " << r.at(start + 2).substr(0, 200);
    EXPECT_TRUE(Has(r.at(end), "\"wins\":[0," + std::to_string(k + 1) + "]")) << k;
    const bool series = k == 2;
    // The pass that ends the match shows its winner.
    EXPECT_EQ(Has(r.at(end), "\"Игрок 2 выиграл серию!\""), series) << k;
    EXPECT_EQ(Has(r.at(end), "\"Победил игрок 2\""), !series) << k;
    EXPECT_TRUE(Has(r.at(end), "\"Счёт 0 : " + std::to_string(k % 3 + 1) + "\"")) << k;
    EXPECT_TRUE(Has(r.at(end), "\"Серия до 3 побед\"")) << k;
  }
  // Single matches (the default) count every win, with no series.
  Session single(script, 2 * every, true, QuickLoss());
  EXPECT_TRUE(Has(single.at(1 + every + 2), "\"0 : 1\""));
  EXPECT_TRUE(Has(single.at(1 + every + length), "\"Победил игрок 2\""));
  EXPECT_FALSE(Has(single.at(1 + every + length), "Серия"));
}

INSTANTIATE_TEST_SUITE_P(Keys, WinnerSkipTest,
                         ::testing::Values("key 0x20", "key ESCAPE", "down Y", "pad-button 3 A down"));

TEST(Classic, WithoutModernThereIsNoPauseNoQuestionNoWinnerAndNoPausedField) {
  Session r("1 start-match\n10 key P\n20 key ESCAPE\n", 30, false);
  EXPECT_FALSE(Has(r.at(15), "\"paused\""));
  EXPECT_NE(MatchPart(r.at(15)), MatchPart(r.at(11))) << "P is no key in the classic game";
  EXPECT_TRUE(Has(r.at(20), "\"in_menu\":true")) << "Escape leaves at once";
  Session lost("1 start-match\n", 200, false, QuickLoss());
  const int end = MatchEnd(lost);
  ASSERT_GT(end, 1);
  Session menu("1 start-match\n", end + 3, false, QuickLoss());
  EXPECT_TRUE(MenuWinCountsShown(menu, false)) << "straight to the menu";
}

TEST(StartUpFailure, TheRunnerTracesTheClosingPassAndEndsWithStatusThree) {
  test::TempDir empty;
  sim::Options options;
  options.gameDir = empty.str();
  options.passes = 10;
  std::FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(sim::Run(options, trace), 3);
  std::rewind(trace);
  char buffer[8192] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, trace);
  std::fclose(trace);
  const std::string text(buffer, n);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: the start-up pass";
  EXPECT_TRUE(Has(text, "\"pass\":-1"));
  EXPECT_TRUE(Has(text, empty.str())) << "the message names the folder";
  EXPECT_TRUE(Has(text, "--data"));
}

}  // namespace
}  // namespace hk
