// Who plays each side: the settings screen's choice, kept in the settings
// file, seats the computer in a match started from the menu, unless the
// command line named the computer players for the run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "game_fixture.h"

namespace hk {
namespace {

using ai::ComputerChoice;
using ai::Level;
using test::Game;

// Frames of a match in which the player's controls read any key held.
int FramesWithKeys(Game& g, int player, int frames) {
  int n = 0;
  for (int i = 0; i < frames; ++i) {
    g.Frame();
    n += g.form().FrameKeys[static_cast<std::size_t>(player - 1)] != 0;
  }
  return n;
}

TEST(WhoPlays, AMatchStartedFromTheMenuSeatsTheComputerChosen) {
  struct Case {
    const char* name;
    bool modern;
    std::array<PlayerSeat, 2> seats;
    std::optional<std::vector<ComputerChoice>> commandLine;
    std::vector<ComputerChoice> seated;
  };
  const PlayerSeat person{}, hard{true, Level::Hard}, easy{true, Level::Easy};
  const Case cases[] = {
      {"people", true, {person, person}, std::nullopt, {}},
      {"computer as player 2", true, {person, hard}, std::nullopt, {{2, Level::Hard}}},
      {"computer on both sides", true, {easy, hard}, std::nullopt, {{1, Level::Easy}, {2, Level::Hard}}},
      {"a person whose level is kept", true, {PlayerSeat{false, Level::Hard}, person}, std::nullopt, {}},
      {"the command line in place of the settings", true, {person, hard}, std::vector<ComputerChoice>{{1, Level::Easy}},
       {{1, Level::Easy}}},
      {"the classic game keeps to the command line", false, {person, hard}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    Game g(test::Folder(100, 300, 500, 300), [&](TfrmDD& f) {
      f.presentation.modern = c.modern;
      f.settings.seats = c.seats;
      f.commandLineComputers = c.commandLine;
    });
    if (c.modern)
      g.Key(VK_RETURN);  // the highlight starts on the game button
    else
      g.StartMatch();
    ASSERT_TRUE(g.form().InGame) << c.name;
    EXPECT_EQ(g.form().computers.Choices(), c.seated) << c.name;
    // Nobody touches the keyboard: the computer's players alone press keys.
    for (int player = 1; player <= 2; ++player) {
      bool seated = false;
      for (const ComputerChoice& s : c.seated) seated |= s.player == player;
      const int pressed = FramesWithKeys(g, player, 40);
      if (seated)
        EXPECT_GT(pressed, 10) << c.name << ", player " << player;
      else
        EXPECT_EQ(pressed, 0) << c.name << ", player " << player;
    }
  }
}

// Settings screen: Up twice from the first row wraps past the buttons to
// the level row, once more to who plays.
TEST(WhoPlays, TheSettingsScreenChangesWhoPlaysByKeysAndSavesIt) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  Game g(test::Folder(100, 300, 500, 300), [&](TfrmDD& f) {
    f.presentation.modern = true;
    f.settingsFile = file;
  });
  TfrmDD& f = g.form();
  g.Key(VK_RIGHT);
  g.Key(VK_RETURN);
  ASSERT_TRUE(f.modernMenu.inSettings);
  g.Key(VK_UP);
  g.Key(VK_UP);
  EXPECT_EQ(f.modernMenu.screen.row, kSettingsLevelRow);
  g.Key(VK_UP);
  EXPECT_EQ(f.modernMenu.screen.row, kSettingsSeatRow);
  g.Key(VK_RIGHT);  // player 2's column
  g.Key(VK_RETURN);
  EXPECT_EQ(f.settings.seats[1], (PlayerSeat{true, Level::Normal}));
  g.Key(VK_DOWN);
  g.Key(VK_RETURN);
  EXPECT_EQ(f.settings.seats[1].level, Level::Hard);
  g.Key(VK_RETURN);
  EXPECT_EQ(f.settings.seats[1].level, Level::Easy);
  g.Key(VK_SPACE);
  EXPECT_EQ(f.settings.seats[1].level, Level::Normal);
  g.Key(VK_LEFT);  // player 1: computer, then a person again
  g.Key(VK_UP);
  g.Key(VK_RETURN);
  EXPECT_TRUE(f.settings.seats[0].computer);
  g.Key(VK_RETURN);
  EXPECT_EQ(f.settings.seats[0], PlayerSeat{});
  g.Frame();
  EXPECT_TRUE(test::TextShownAt(g.platform().LastPresentedPage(), 450, 382,
                                "Средний", RGB(230, 230, 240)))
      << "player 2's level, not dimmed";

  g.Key(VK_ESCAPE);
  ASSERT_FALSE(f.modernMenu.inSettings);
  const LoadedSettings saved = LoadSettings(file);
  EXPECT_EQ(saved.message, "");
  EXPECT_EQ(saved.settings.seats[0], PlayerSeat{});
  EXPECT_EQ(saved.settings.seats[1], (PlayerSeat{true, Level::Normal}));
  // The menu says who plays under each chopper.
  g.Frame();
  const std::string who = "компьютер (средний)";
  EXPECT_TRUE(test::TextShownAt(g.platform().LastPresentedPage(), 490 - TextExtent(who).w / 2, 250, who,
                                RGB(230, 80, 70)));
  EXPECT_TRUE(test::TextShownAt(g.platform().LastPresentedPage(), 140 - TextExtent("человек").w / 2, 250, "человек",
                                RGB(80, 200, 90)));

  g.Key(VK_UP);  // from the settings button up to the game button
  g.Key(VK_RETURN);
  ASSERT_TRUE(f.InGame);
  EXPECT_EQ(f.computers.Choices(), (std::vector<ComputerChoice>{{2, Level::Normal}}));
  EXPECT_GT(FramesWithKeys(g, 2, 40), 10);
}

// --computer plays for the run without being written to the file; the
// player's own change on the settings screen then decides.
TEST(WhoPlays, TheCommandLineChoiceIsNotSavedAndGivesWayToTheMenu) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  Game g(test::Folder(100, 300, 500, 300), [&](TfrmDD& f) {
    f.presentation.modern = true;
    f.settingsFile = file;
    f.settings.seats[1] = {true, Level::Easy};
    f.commandLineComputers = std::vector<ComputerChoice>{{1, Level::Hard}};
  });
  TfrmDD& f = g.form();
  // Through the settings screen and back unchanged: saved as it was.
  g.Key(VK_RIGHT);
  g.Key(VK_RETURN);
  g.Key(VK_ESCAPE);
  EXPECT_EQ(LoadSettings(file).settings.seats, (std::array<PlayerSeat, 2>{PlayerSeat{}, {true, Level::Easy}}));
  g.Key(VK_UP);
  g.Key(VK_RETURN);
  ASSERT_TRUE(f.InGame);
  EXPECT_EQ(f.computers.Choices(), (std::vector<ComputerChoice>{{1, Level::Hard}}));

  // Back in the menu, player 2's level changed on the settings screen.
  g.Key(VK_ESCAPE);
  g.Key(VK_ESCAPE);
  g.Frame();
  ASSERT_TRUE(f.InMenu);
  g.Key(VK_RIGHT);
  g.Key(VK_RETURN);
  g.Key(VK_UP);
  g.Key(VK_UP);
  g.Key(VK_RIGHT);
  g.Key(VK_RETURN);
  g.Key(VK_ESCAPE);
  EXPECT_EQ(LoadSettings(file).settings.seats, (std::array<PlayerSeat, 2>{PlayerSeat{}, {true, Level::Normal}}));
  g.Key(VK_UP);
  g.Key(VK_RETURN);
  ASSERT_TRUE(f.InGame);
  EXPECT_EQ(f.computers.Choices(), (std::vector<ComputerChoice>{{2, Level::Normal}}));
}

}  // namespace
}  // namespace hk
