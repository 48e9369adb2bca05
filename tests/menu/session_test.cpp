// A whole session in the headless runner: the menu, a match won by player 2,
// the win count on the menu, a match left with Escape, and the exit button.
#include <gtest/gtest.h>

#include <cstdio>

#include "game_fixture.h"
#include "sim_support.h"

namespace hk {
namespace {

bool Has(const std::string& line, const std::string& field) { return line.find(field) != std::string::npos; }

TEST(Session, MenuMatchWinEscapeExit) {
  test::GameFolderSpec content;
  content.map.y1 = 20;  // player 1 starts above the play field: every life ends at once
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), content);
  test::ScopedCurrentDir cwd(dir.path());  // where Debug.txt would go

  // From (85, 146), twice (88, 62) reaches (261, 270) on the game button and
  // twice (88, 122) reaches (261, 390) on the exit button.
  const std::string script =
      "1 mouse 88 62\n"
      "2 button down\n"
      "3 button up\n"
      "200 mouse 88 62\n"
      "201 button down\n"
      "202 button up\n"
      "210 key ESCAPE\n"
      "215 mouse 88 122\n"
      "216 button down\n";
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = 300;
  options.gameDir = dir.str();
  sim::Simulation s(options);

  const std::string start = s.Start();
  EXPECT_TRUE(Has(start, "\"in_menu\":true"));
  EXPECT_TRUE(Has(start, "\"wins\":[0,0]"));

  int matchEnd = -1, menuFrameAfterWin = -1, closedAt = -1;
  for (int pass = 0; pass < options.passes && !s.Closed(); ++pass) {
    const std::string line = s.Pass(pass);
    if (pass == 0) {
      EXPECT_TRUE(Has(line, "\"frame_drawn\":true")) << line;
    }
    if (pass == 2) {
      EXPECT_TRUE(Has(line, "\"in_game\":true")) << "the click starts the match";
    }
    if (matchEnd < 0 && pass > 2 && Has(line, "\"in_menu\":true")) {
      matchEnd = pass;
      EXPECT_TRUE(Has(line, "\"wins\":[0,1]")) << line;
      EXPECT_TRUE(Has(line, "\"lives\":[255,")) << "player 1 ran out of lives";
    }
    if (matchEnd >= 0 && pass > matchEnd && menuFrameAfterWin < 0 && pass < 200 && Has(line, "\"frame_drawn\":true")) {
      menuFrameAfterWin = pass;
      const TPixelCanvas& page = s.Platform().LastPresentedPage();
      EXPECT_TRUE(test::TextShownAt(page, 160, 460, "1", RGB(128, 35, 14)));
      EXPECT_TRUE(test::TextShownAt(page, 160, 440, "0", RGB(128, 35, 14)));
    }
    if (pass == 201) {
      EXPECT_TRUE(Has(line, "\"in_game\":true")) << "the second match starts";
    }
    if (pass == 210) {
      EXPECT_TRUE(Has(line, "\"in_menu\":true")) << line;
      EXPECT_TRUE(Has(line, "\"wins\":[0,1]")) << "leaving counts no win";
    }
    if (s.Closed()) closedAt = pass;
  }
  EXPECT_GT(matchEnd, 2);
  EXPECT_LT(matchEnd, 200) << "player 1 should lose well before the second click";
  EXPECT_GT(menuFrameAfterWin, 0);
  EXPECT_EQ(closedAt, 216) << "the exit button closes the game";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Debug.txt"));

  // The runner reports the same session with its closed status.
  std::FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(sim::Run(options, trace), 3);
  std::fclose(trace);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Debug.txt"));
}

}  // namespace
}  // namespace hk
