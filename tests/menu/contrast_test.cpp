// Legibility over screenshots of every screen of ours, in both languages:
// each text's ink against every pixel that touches its letters on the page
// as shown, by the WCAG contrast ratio (at least 4.5:1). Also the HUD
// numbers of a match in the modern presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "contrast.h"
#include "fixture_game.h"
#include "game/match_core.h"
#include "platform/headless/headless_platform.h"
#include "script.h"
#include "simulation.h"

namespace hk {
namespace {

using test::Contrast;
using test::Sample;
using test::Sampled;

// A run of the runner with --modern up to a pass; the texts of that pass's
// page with where they went.
struct Screen {
  test::TempDir dir;
  std::unique_ptr<sim::Simulation> sim;
  std::vector<OverlayTextBox> boxes;

  Screen(const std::string& script, int pass, bool english, const test::GameFolderSpec& content = {}) {
    test::WriteGameFolder(dir.path(), content);
    sim::Options options;
    options.script = sim::ParseScript(script);
    options.gameDir = dir.str();
    options.modern = true;
    if (english) options.settingsFile = dir.Write("settings.ini", "[game]\nlanguage = en\n");
    sim = std::make_unique<sim::Simulation>(options);
    SetOverlayBoxLog(&boxes);
    sim->Start();
    for (int p = 0; p <= pass && !sim->Closed(); ++p) {
      boxes.clear();
      sim->Pass(p);
    }
  }
  ~Screen() { SetOverlayBoxLog(nullptr); }
  const TPixelCanvas& Page() { return sim->Platform().LastPresentedPage(); }

  // Every text of the page reads at 4.5:1 at least; returns how many were
  // checked.
  std::size_t CheckTexts(const std::string& name) {
    const TPixelCanvas& page = Page();
    for (const OverlayTextBox& box : boxes) {
      const Sampled s = Sample(page, box.rect, box.ink);
      EXPECT_GT(s.inkPixels, 0) << name << ": «" << box.text << "» is not on the page";
      EXPECT_GE(s.lowest, 4.5) << name << ": «" << box.text << "» ink 0x" << std::hex << box.ink << " on 0x" << s.worst
                               << std::dec << " at " << s.lowest << ":1";
    }
    return boxes.size();
  }
};

struct Case {
  const char* name;
  const char* script;
  int pass;
};
const Case kScreens[] = {
    {"menu", "", 2},
    {"quit question", "2 key ESCAPE\n", 2},
    {"help over the menu", "2 key F1\n", 2},
    {"settings", "1 key RIGHT\n2 key RETURN\n", 4},
    {"settings, a lit key", "1 key RIGHT\n2 key RETURN\n4 key UP\n5 key UP\n5 key UP\n6 key UP\n7 key UP\n8 key UP\n", 9},
    {"settings, computer players", "1 key RIGHT\n2 key RETURN\n4 key UP\n5 key UP\n6 key UP\n7 key RETURN\n", 8},
    {"settings, a lit pad cell", "1 key RIGHT\n2 key RETURN\n4 key DOWN\n5 key DOWN\n6 key DOWN\n7 key DOWN\n"
     "8 key DOWN\n9 key RIGHT\n10 key RIGHT\n", 11},
    {"online screen", "1 key LEFT\n2 key RETURN\n", 4},
    {"match", "1 key RETURN\n", 6},
    {"pause", "1 key RETURN\n6 key P\n", 6},
    {"leave question", "1 key RETURN\n6 key ESCAPE\n", 6},
    {"help over a match", "1 key RETURN\n6 key F1\n", 6},
};

class ContrastTest : public ::testing::TestWithParam<bool> {};

TEST_P(ContrastTest, EveryTextOfEveryScreenReadsAtFourAndAHalfToOne) {
  const bool english = GetParam();
  for (const Case& c : kScreens) {
    Screen screen(c.script, c.pass, english);
    EXPECT_GT(screen.CheckTexts(c.name), 0u) << c.name << ": no text logged";
  }
}

// The winner and the series' winner over the match's last frame: their
// large lettering has its rim whatever the frame under it is.
TEST_P(ContrastTest, TheWinnersReadOverTheMatch) {
  const bool english = GetParam();
  for (const bool series : {false, true}) {
    Screen screen("1 key RETURN\n", 6, english);
    screen.boxes.clear();
    screen.sim->Form().comforts.ShowWinner(2, 1, 3, series);
    EXPECT_GE(screen.CheckTexts(series ? "series winner" : "winner"), 3u);
  }
}

// Both players' HUD numbers in a modern match: player 1's green on the black
// HUD, player 2's dark red within its rim.
TEST_P(ContrastTest, BothPlayersHudNumbersRead) {
  Screen screen("1 key RETURN\n", 6, GetParam());
  ASSERT_TRUE(screen.sim->Form().InGame);
  for (int player = 1; player <= 2; ++player)
    for (const TRect& r : HudNumberRects(screen.sim->Form(), player)) {
      const Sampled s = Sample(screen.Page(), r, PixelFromColor(kHudInk[player - 1]));
      EXPECT_GT(s.inkPixels, 0) << player;
      EXPECT_GE(s.lowest, 4.5) << "player " << player << " at " << s.lowest << ":1";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ContrastTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "English" : "Russian"; });

// The check itself: the classic HUD's dark red on black is found wanting,
// as it reads at 2.3:1, and black on white at 21:1.
TEST(ContrastCheck, MeasuresTheKnownRatios) {
  EXPECT_NEAR(Contrast(PixelFromRgb(0, 0, 0), PixelFromRgb(255, 255, 255)), 21.0, 0.01);
  const double classicRed = Contrast(PixelFromColor(kHudInk[1]), PixelFromRgb(0, 0, 0));
  EXPECT_LT(classicRed, 2.5);
  EXPECT_GT(classicRed, 2.0);
  TPixelCanvas page(40, 20, PixelFromRgb(0, 0, 0));
  DrawScreenText(page, 2, 2, "42", PixelFromColor(kHudInk[1]), PixelFromRgb(0, 0, 0));
  EXPECT_LT(Sample(page, {0, 0, 40, 20}, PixelFromColor(kHudInk[1])).lowest, 4.5);
}

}  // namespace
}  // namespace hk
