// The modern presentation in the runner: the menu by keys and pads, the
// settings screen, and the classic game untouched without it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/settings.h"
#include "app/tfrmdd.h"
#include "fixture_game.h"
#include "game_fixture.h"
#include "platform/headless/headless_platform.h"
#include "script.h"
#include "simulation.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

class Runner {
 public:
  Runner(const std::string& script, bool modern, std::string settingsFile = {},
         std::vector<ai::ComputerChoice> computers = {}) {
    test::WriteGameFolder(dir.path());
    test::WriteMap(dir.path() / "Maps" / "Other.hmf", test::GameFolderSpec{}.map);
    sim::Options options;
    options.script = sim::ParseScript(script);
    options.gameDir = dir.str();
    options.modern = modern;
    options.settingsFile = settingsFile;
    options.computers = std::move(computers);
    sim = std::make_unique<sim::Simulation>(options);
    // The runner only reads the file; these tests are of the game, which
    // saves the settings it read into that same file.
    sim->Form().settingsFile = std::move(settingsFile);
    lines.push_back(sim->Start());
  }
  // Runs passes up to and including `last`.
  void RunTo(int last) {
    while (next <= last && !sim->Closed()) lines.push_back(sim->Pass(next++));
  }
  TfrmDD& form() { return sim->Form(); }
  HeadlessPlatform& platform() { return sim->Platform(); }
  int Count(const std::string& sound) {
    int n = 0;
    for (const std::string& s : platform().sounds) n += s == sound;
    return n;
  }

  test::TempDir dir;
  std::unique_ptr<sim::Simulation> sim;
  std::vector<std::string> lines;
  int next = 0;
};

TEST(ModernMenu, KeysAndPadsStartAMatchOnlyInTheModernGame) {
  struct Case {
    const char* name;
    const char* script;
    bool modern;
    bool match;
  };
  const Case cases[] = {
      {"Return", "2 key RETURN\n", true, true},
      {"Space", "2 key SPACE\n", true, true},
      {"pad A", "1 pad-connect 0\n2 pad-button 0 A down\n3 pad-button 0 A up\n", true, true},
      {"away and back", "1 key DOWN\n2 key DOWN\n3 key UP\n4 key UP\n5 key RETURN\n", true, true},
      {"d-pad away and back",
       "1 pad-connect 0\n2 pad-button 0 DOWN down\n3 pad-button 0 DOWN up\n4 pad-button 0 UP down\n"
       "5 pad-button 0 UP up\n6 pad-button 0 A down\n",
       true, true},
      {"Return, classic", "2 key RETURN\n", false, false},
      {"pad A, classic", "1 pad-connect 0\n2 pad-button 0 A down\n3 pad-button 0 A up\n", false, false},
      {"Return on the map button", "1 key DOWN\n2 key RETURN\n", true, false},
  };
  for (const Case& c : cases) {
    Runner run(c.script, c.modern);
    run.RunTo(8);
    EXPECT_EQ(run.form().InGame, c.match) << c.name;
    EXPECT_EQ(run.lines.back().find("\"in_game\":true") != std::string::npos, c.match) << c.name;
  }
}

TEST(ModernMenu, TheHighlightWalksTheButtonsWithTheButtonSound) {
  Runner run("", true);
  run.RunTo(1);
  EXPECT_EQ(run.form().modernMenu.focus, MenuEntry::Game);
  EXPECT_EQ(run.Count("ButtonSound resume"), 0);
  const struct {
    std::uint16_t key;
    MenuEntry after;
  } steps[] = {{VK_DOWN, MenuEntry::Map},   {VK_DOWN, MenuEntry::Exit},     {VK_RIGHT, MenuEntry::Settings},
               {VK_LEFT, MenuEntry::Exit},  {VK_LEFT, MenuEntry::Online},   {VK_RIGHT, MenuEntry::Exit},
               {VK_UP, MenuEntry::Map},     {VK_UP, MenuEntry::Game},       {VK_RIGHT, MenuEntry::Settings},
               {VK_TAB, MenuEntry::Replays},  {VK_TAB, MenuEntry::Game},   {VK_LEFT, MenuEntry::Online},
               {VK_TAB, MenuEntry::Settings},
               // «Записи» lies top left, above the title: Up from the game button.
               {VK_UP, MenuEntry::Game},    {VK_UP, MenuEntry::Replays},    {VK_TAB, MenuEntry::Game},
               {VK_RIGHT, MenuEntry::Settings}};
  for (const auto& step : steps) {
    run.platform().sounds.clear();
    RunHandler(run.form(), [&] { run.form().FormKeyDown(step.key, {}); });
    EXPECT_EQ(run.form().modernMenu.focus, step.after);
    EXPECT_EQ(run.Count("ButtonSound resume"), 1);
    run.RunTo(run.next);
    // The highlighted button shows its lit picture; the others do not.
    TSprite* buttons[] = {&run.form().GameButton, &run.form().MapButton, &run.form().ExitButton, nullptr,
                          &run.form().modernMenu.settingsButton, &run.form().modernMenu.replaysButton};
    for (int i = 0; i < kMenuEntryCount; ++i)
      // (drawing moves a two-frame button on by one frame: the lit one was 1)
      if (buttons[i]) {
        EXPECT_EQ(buttons[i]->Frame, static_cast<MenuEntry>(i) == step.after ? 0 : 1) << i;
      }
    // The online button is a plate drawn by the menu: its rim is lit only
    // while it has the highlight.
    const TPixelCanvas& page = run.platform().LastPresentedPage();
    const bool rimLit = page.At(kOnlineButtonX, kOnlineButtonY + 10) == PixelFromRgb(255, 210, 60);
    EXPECT_EQ(rimLit, step.after == MenuEntry::Online);
  }
  // Nothing lies below the settings button: the highlight stays, silently.
  run.platform().sounds.clear();
  RunHandler(run.form(), [&] { run.form().FormKeyDown(VK_DOWN, {}); });
  EXPECT_EQ(run.form().modernMenu.focus, MenuEntry::Settings);
  EXPECT_EQ(run.Count("ButtonSound resume"), 0);
  // The pointer moving onto the game button takes the highlight there.
  run.form().MenuCursor.X = 300;
  run.form().MenuCursor.Y = 290;
  run.RunTo(run.next);
  EXPECT_EQ(run.form().modernMenu.focus, MenuEntry::Game);
  EXPECT_NE(run.lines.back().find("\"ButtonSound resume\""), std::string::npos) << run.lines.back();
  // Standing still there, it leaves the highlight to the keys.
  RunHandler(run.form(), [&] { run.form().FormKeyDown(VK_DOWN, {}); });
  run.RunTo(run.next + 2);
  EXPECT_EQ(run.form().modernMenu.focus, MenuEntry::Map);
}

TEST(ModernMenu, TheMapButtonRunsTheChooserAndTheExitButtonCloses) {
  Runner chooser("0 dialog Maps/Other.hmf\n1 key DOWN\n2 key RETURN\n", true);
  chooser.RunTo(4);
  EXPECT_EQ(chooser.platform().ModalRuns(), 1);
  EXPECT_EQ(chooser.form().MapName, "Other");
  EXPECT_NE(chooser.lines.back().find("\"map\":\"Other\""), std::string::npos);
  // The menu names the chosen map beside its button.
  const TSprite& map = chooser.form().MapButton;
  EXPECT_TRUE(test::TextShownAt(chooser.platform().LastPresentedPage(), map.X + map.Width + 14,
                                map.Y + (map.Height - 16) / 2 + 9, "Other", RGB(255, 220, 90)));

  Runner exit("1 pad-connect 0\n2 pad-button 0 DOWN down\n3 pad-button 0 DOWN down\n4 pad-button 0 A down\n", true);
  exit.RunTo(10);
  EXPECT_TRUE(exit.sim->Closed());
  EXPECT_EQ(exit.lines.size(), 1u + 5u);  // start-up, then passes 0..4
}

// The map chosen in the menu is written to the settings and chosen again
// at the next start, while its file is there.
TEST(ModernMenu, TheChosenMapIsKeptForTheNextStart) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  Runner choose("0 dialog Maps/Other.hmf\n1 key DOWN\n2 key RETURN\n", true, file);
  const std::string first = choose.form().MapName;
  choose.RunTo(4);
  ASSERT_EQ(choose.form().MapName, "Other");
  EXPECT_EQ(LoadSettings(file).settings.map, "Other");
  Runner again("", true, file);
  EXPECT_EQ(again.form().MapName, "Other");
  // Its file gone, the game's own first map instead.
  fs::remove(again.dir.path() / "Maps" / "Other.hmf");
  std::ofstream(file) << "[game]\nmap = Gone\n";
  Runner gone("", true, file);
  EXPECT_EQ(gone.form().MapName, first);
}

// Keys and pads put the pointer aside; the mouse moving brings it back.
TEST(ModernMenu, ThePointerHidesWhileKeysAreUsed) {
  Runner run("1 mouse -41 77\n3 key DOWN\n5 mouse 1 0\n7 pad-connect 0\n8 pad-button 0 UP down\n", true);
  // Whether any pixel of the pointer's 14 x 13 box is lit.
  auto pointerShown = [&] {
    const TPixelCanvas& page = run.platform().LastPresentedPage();
    const int x = run.form().MenuCursor.X, y = run.form().MenuCursor.Y;
    for (int dy = 0; dy < 13; ++dy)
      for (int dx = 0; dx < 14; ++dx)
        if (page.At(x + dx, y + dy) != 0) return true;
    return false;
  };
  run.RunTo(2);
  ASSERT_EQ(run.form().MenuCursor.Y, 300);
  EXPECT_TRUE(pointerShown());
  run.RunTo(4);
  EXPECT_FALSE(pointerShown());
  run.RunTo(6);
  EXPECT_TRUE(pointerShown());
  run.RunTo(9);
  EXPECT_FALSE(pointerShown());
}

TEST(ModernMenu, EscapeAndPadBLeaveTheSettingsScreenAndSave) {
  const char* scripts[] = {
      "1 key RIGHT\n2 key RETURN\n4 key LEFT\n5 key LEFT\n6 key DOWN\n7 key DOWN\n8 key RETURN\n9 key ESCAPE\n",
      "1 pad-connect 0\n2 pad-button 0 RIGHT down\n3 pad-button 0 A down\n4 pad-button 0 LEFT down\n"
      "5 pad-button 0 LEFT down\n6 pad-button 0 DOWN down\n7 pad-button 0 DOWN down\n8 pad-button 0 A down\n"
      "9 pad-button 0 B down\n",
  };
  for (const char* script : scripts) {
    test::TempDir config;
    const std::string file = (config.path() / "hoverkin" / "settings.ini").string();
    Runner run(script, true, file);
    run.RunTo(3);
    EXPECT_TRUE(run.form().modernMenu.inSettings) << script;
    EXPECT_TRUE(run.form().InMenu);
    run.RunTo(8);
    EXPECT_TRUE(run.form().modernMenu.inSettings) << script;
    EXPECT_FALSE(fs::exists(file));
    run.RunTo(10);
    EXPECT_FALSE(run.form().modernMenu.inSettings) << script;
    EXPECT_EQ(run.form().modernMenu.focus, MenuEntry::Settings);
    const LoadedSettings saved = LoadSettings(file);
    EXPECT_EQ(saved.message, "");
    EXPECT_EQ(saved.settings.audio.musicVolume, 90) << script;
    EXPECT_EQ(saved.settings.audio.effectsVolume, 100);
    EXPECT_FALSE(saved.settings.audio.stereo) << script;
  }
}

// Player 1's up bound to Q on the settings screen: Q then lifts the chopper
// and W no longer does; a key bound twice is shown.
TEST(ModernMenu, AKeyBoundOnTheSettingsScreenFliesTheChopper) {
  std::ostringstream script;
  script << "1 key RIGHT\n2 key RETURN\n";
  for (int pass = 3; pass < 10; ++pass) script << pass << " key DOWN\n";  // to player 1's up
  script << "10 key RETURN\n11 down Q\n12 up Q\n"
         << "14 key RIGHT\n15 key RETURN\n16 down NUMPAD7\n17 up NUMPAD7\n"  // player 2's up on player 2's gun
         << "20 key ESCAPE\n21 key UP\n22 key RETURN\n";
  Runner run(script.str(), true);
  run.RunTo(13);
  EXPECT_EQ(run.form().settings.keys[0][static_cast<std::size_t>(PlayerControl::Up)], DIK_Q);
  EXPECT_FALSE(run.form().modernMenu.screen.capturing);
  run.RunTo(18);
  EXPECT_EQ(run.form().settings.keys[1][static_cast<std::size_t>(PlayerControl::Up)], DIK_NUMPAD7);
  EXPECT_TRUE(test::TextShownAt(run.platform().LastPresentedPage(), 70, 438, "Красным: клавиша назначена дважды",
                                RGB(255, 90, 60)));
  run.RunTo(23);
  ASSERT_TRUE(run.form().InGame);

  auto climbWith = [&](std::uint8_t key) {
    const std::int32_t y0 = run.form().Objects[0].Y;
    run.platform().SetKey(key, true);
    run.RunTo(run.next + 10);
    run.platform().SetKey(key, false);
    return run.form().Objects[0].Y - y0;
  };
  EXPECT_LT(climbWith(DIK_Q), -5);
  EXPECT_GT(climbWith(DIK_W), 0);  // sinks: W is no longer up
}

// A pad button bound on the settings screen by the pad itself: player 1's
// gun on Y, reached by the d-pad. In the match Y fires and A no longer does,
// while A and the d-pad still work the menu.
TEST(ModernMenu, APadButtonBoundOnTheSettingsScreenFiresTheGun) {
  std::ostringstream script;
  script << "1 pad-connect 0\n2 key RIGHT\n3 key RETURN\n";
  int pass = 5;
  // One command in each pass from pass 5 on; the pass it went to.
  auto next = [&](const char* command) {
    script << pass << ' ' << command << '\n';
    return pass++;
  };
  for (int i = 0; i < kSettingsGeneralRows + static_cast<int>(PlayerControl::Gun); ++i) next("key DOWN");
  next("key RIGHT");
  next("key RIGHT");  // player 1's pad column
  const int capture = next("pad-button 0 A down");  // A opens the wait
  next("pad-button 0 A up");
  const int bound = next("pad-button 0 Y down");
  next("pad-button 0 Y up");
  next("pad-button 0 B down");  // back to the menu
  const int menu = next("pad-button 0 B up");
  next("pad-button 0 UP down");  // settings to game
  next("pad-button 0 UP up");
  next("pad-button 0 A down");  // starts the match
  const int match = next("pad-button 0 A up") + 4;
  Runner run(script.str(), true);
  run.RunTo(capture + 1);
  EXPECT_TRUE(run.form().modernMenu.screen.capturingPad);
  run.RunTo(bound + 1);
  EXPECT_FALSE(run.form().modernMenu.screen.capturingPad);
  EXPECT_EQ(run.form().settings.pads[0][static_cast<std::size_t>(PlayerControl::Gun)], PadButton::Y);
  run.RunTo(menu);
  EXPECT_FALSE(run.form().modernMenu.inSettings);
  run.RunTo(match);
  ASSERT_TRUE(run.form().InGame) << "the pad's A still starts the match";

  auto fires = [&](PadButton button) {
    const int before = run.form().BulletIndex[1];
    run.platform().pads.Button(0, button, true);
    run.RunTo(run.next + 4);
    run.platform().pads.Button(0, button, false);
    run.RunTo(run.next + 20);
    return run.form().BulletIndex[1] != before;
  };
  EXPECT_FALSE(fires(PadButton::A));
  EXPECT_TRUE(fires(PadButton::Y));
}

// The pointer on the settings screen: onto player 1's rocket key, a click
// waits for a key, E is bound; a click on a volume's left half lowers it; the
// right button goes back.
TEST(ModernMenu, ThePointerWorksTheSettingsScreen) {
  Runner run("1 key RIGHT\n2 key RETURN\n4 mouse 110 70\n5 button down\n6 button up\n7 down E\n8 up E\n"
             "9 mouse 0 -100\n10 button down\n11 button up\n",
             true);
  run.RunTo(5);
  EXPECT_EQ(run.form().modernMenu.screen.row, kSettingsGeneralRows + static_cast<int>(PlayerControl::Rocket));
  EXPECT_TRUE(run.form().modernMenu.screen.capturing);
  run.RunTo(8);
  EXPECT_EQ(run.form().settings.keys[0][static_cast<std::size_t>(PlayerControl::Rocket)], DIK_E);
  run.RunTo(11);
  EXPECT_EQ(run.form().modernMenu.screen.row, 0);
  EXPECT_EQ(run.form().settings.audio.musicVolume, 95);
  run.platform().SetMouseButton(1, true);
  run.RunTo(12);
  EXPECT_FALSE(run.form().modernMenu.inSettings);
}

TEST(ModernMenu, ResetPutsEverySettingBackButKeepsUnknownLines) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  std::ofstream(file) << "[keys]\nplayer1_up = Q\nplayer3_up = Z\n[window]\nfullscreen = no\n";
  // Up from the first row wraps to the buttons; the first is the reset.
  Runner run("1 key RIGHT\n2 key RETURN\n3 key LEFT\n4 key UP\n5 key RETURN\n", true, file);
  run.RunTo(3);
  EXPECT_EQ(run.form().settings.keys[0][static_cast<std::size_t>(PlayerControl::Up)], DIK_Q);
  EXPECT_EQ(run.form().settings.audio.musicVolume, 95);
  EXPECT_FALSE(run.platform().windowFullscreen);
  run.RunTo(5);
  Settings expected;
  expected.otherLines = {{"keys", "player3_up = Z"}};
  EXPECT_EQ(run.form().settings, expected);
  EXPECT_TRUE(run.platform().windowFullscreen);
}

// A file with a line the game does not understand: the rest counts, and
// leaving the settings screen keeps the file whole beside the one written,
// with the player's comment in its place.
TEST(ModernMenu, LeavingTheSettingsKeepsADamagedFileWhole) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  const std::string text = "# my keys\n[keys]\nplayer1_up = q\nplayer1_gun = ???\n\n[sound]\nmusic_volume = 60\n";
  std::ofstream(file) << text;
  Runner run("1 key RIGHT\n2 key RETURN\n3 key LEFT\n4 key ESCAPE\n", true, file);
  // The start-up's line of the trace carries the message.
  EXPECT_NE(run.lines[0].find("строка 4"), std::string::npos) << run.lines[0];
  run.RunTo(5);
  EXPECT_FALSE(run.form().modernMenu.inSettings);
  for (std::size_t i = 1; i < run.lines.size(); ++i)
    EXPECT_EQ(run.lines[i].find("настройки"), std::string::npos) << "saved without a word: " << run.lines[i];
  EXPECT_EQ(test::ReadBytes(file + ".damaged"), text);
  const LoadedSettings saved = LoadSettings(file);
  EXPECT_EQ(saved.message, "");
  EXPECT_EQ(saved.settings.keys[0][static_cast<std::size_t>(PlayerControl::Up)], DIK_Q);
  EXPECT_EQ(saved.settings.audio.musicVolume, 55);
  EXPECT_EQ(test::ReadBytes(file).rfind("# my keys\n[keys]\nplayer1_up = Q\n", 0), 0u);
}

// The runner's --computer plays in place of the settings' choice until the
// settings screen changes it; from then on the window seats that choice.
TEST(ModernMenu, TheRunnersComputerGivesWayToTheSettingsScreen) {
  test::TempDir config;
  const std::string file = (config.path() / "settings.ini").string();
  std::ofstream(file) << "[players]\nplayer1 = computer\nplayer1_level = hard\n";
  // A match; leave it; on the settings screen player 1's level (Up twice
  // from the first row); back, and a match again.
  Runner run("1 key RETURN\n60 key ESCAPE\n61 key ESCAPE\n63 key RIGHT\n64 key RETURN\n65 key UP\n66 key UP\n"
             "67 key RETURN\n68 key ESCAPE\n69 key UP\n70 key RETURN\n",
             true, file, {{2, ai::Level::Easy}});
  // Passes up to `last` whose frame read keys of player 1, of player 2.
  auto framesWithKeys = [&](int last) {
    std::array<int, 2> n{};
    while (run.next <= last) {
      run.RunTo(run.next);
      for (std::size_t p = 0; p < 2; ++p) n[p] += run.form().FrameKeys[p] != 0;
    }
    return n;
  };
  run.RunTo(5);
  ASSERT_TRUE(run.form().InGame);
  EXPECT_TRUE(run.form().computers.Empty()) << "the stored choice is not seated";
  std::array<int, 2> keys = framesWithKeys(55);
  EXPECT_EQ(keys[0], 0);
  EXPECT_GT(keys[1], 10);
  // Keys of player 2 held as the runner's computer may have left them when
  // the match ended.
  run.RunTo(66);
  run.platform().SetKey(DIK_RIGHT, true);
  run.platform().SetKey(DIK_NUMPAD7, true);
  run.RunTo(69);
  ASSERT_FALSE(run.form().InGame);
  EXPECT_EQ(LoadSettings(file).settings.seats[0], (PlayerSeat{true, ai::Level::Easy}));
  run.RunTo(72);
  ASSERT_TRUE(run.form().InGame);
  EXPECT_EQ(run.form().computers.Choices(), (std::vector<ai::ComputerChoice>{{1, ai::Level::Easy}}));
  keys = framesWithKeys(130);
  EXPECT_GT(keys[0], 10);
  EXPECT_EQ(keys[1], 0) << "the runner's computer let go of player 2's keys";
}

TEST(ModernMenu, TheRunnerNeverReadsThePlayersSettings) {
  test::TempDir config;
  fs::create_directories(config.path() / "hoverkin");
  std::ofstream(config.path() / "hoverkin" / "settings.ini") << "[keys]\nplayer1_up = Q\n[sound]\nmusic_volume = 5\n";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
  Runner run("", true);
  run.RunTo(1);
  EXPECT_EQ(run.form().settings, Settings{});
  EXPECT_EQ(run.form().settingsFile, "");
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace hk
