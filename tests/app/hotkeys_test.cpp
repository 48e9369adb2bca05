// FormKeyDown: Escape leaves a match for the menu; the cheat chord and the
// refill keys act only during a match.
#include <gtest/gtest.h>

#include "menu_fixture.h"

namespace hk {
namespace {

using test::MenuGame;

constexpr TShiftState kCtrlShift{true, true, false};

// gtest builds a new fixture for each test, so every test gets its own game with a match already
// running, cheat mode still off.
class InMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here ends SetUp and gtest skips the test body, so no test presses keys
    // without a match.
    ASSERT_TRUE(RunHandler(*g.form, [&] { g.form->StartMatch(); }));
    ASSERT_TRUE(g.form->InGame);
    // Starting the match leaves its own sounds and music calls behind; they are dropped so that
    // the tests see only what their keys cause.
    g.TakeSounds();
    g.platform.music.clear();
  }
  TfrmDD& f() { return *g.form; }
  MenuGame g;
};

TEST_F(InMatch, EscapeReleasesTheLevelAndShowsTheMenu) {
  g.Key(VK_ESCAPE);
  EXPECT_FALSE(f().InGame);
  EXPECT_TRUE(f().InMenu);
  // The whole list is compared, so an extra, missing or reordered call fails. ButtonSound appears
  // twice: released with the match, then loaded for the menu.
  const std::vector<std::string> expected = {"ButtonSound release", "GunSound release", "GunSound2 release",
                                             "RotorSound stop", "ButtonSound load"};
  EXPECT_EQ(g.TakeSounds(), expected);
  for (const TSprite& s : f().Objects) EXPECT_FALSE(s.Surface) << s.Name.str();
  for (const TSprite& s : f().RocketPool1) EXPECT_FALSE(s.Surface);
  // Wins is indexed by player number, 1 and 2. Leaving by Escape counts as a win for neither.
  EXPECT_EQ(f().Wins[1], 0);
  EXPECT_EQ(f().Wins[2], 0);
  // The menu as every entry builds it, and a new track.
  EXPECT_EQ(f().MenuCursor.X, 85);
  EXPECT_EQ(f().MenuCursor.Y, 146);
  EXPECT_TRUE(f().TitleSprite.Name == "GName");
  ASSERT_TRUE(f().BackgroundSurface);
  EXPECT_EQ(f().BackgroundSurface->Width(), 160);
  EXPECT_EQ(f().BackgroundSurface->Height(), 46);
  ASSERT_FALSE(g.platform.music.empty());
  // Only the first and last music calls are fixed; what happens between them is left open.
  EXPECT_EQ(g.platform.music.front(), "stop");
  EXPECT_EQ(g.platform.music.back(), "play");
  g.Pass();
  EXPECT_TRUE(f().InMenu) << "the menu runs on";
}

TEST_F(InMatch, EscapeWhilePausedDoesNothing) {
  f().ApplicationEvents1Deactivate();
  g.Key(VK_ESCAPE);
  EXPECT_FALSE(f().InMenu);
  // Leaving a match drops this surface, so its presence shows that the match was not released.
  EXPECT_TRUE(f().Objects[0].Surface);
  EXPECT_TRUE(g.TakeSounds().empty());
}

TEST(Hotkeys, EscapeAndCheatKeysDoNothingInTheMenu) {
  MenuGame g;
  const SurfaceRef logo = g.form->BackgroundSurface;
  // Every key comes with Ctrl and Shift held, so F8 arrives as the complete chord and must still
  // be ignored.
  for (std::uint16_t key : {VK_ESCAPE, std::uint16_t(VK_F1 + 7), VK_F9, VK_F12}) g.Key(key, kCtrlShift);
  EXPECT_FALSE(g.form->CheatMode);
  EXPECT_EQ(g.form->BackgroundSurface, logo);
  EXPECT_TRUE(g.TakeSounds().empty());
  EXPECT_TRUE(g.platform.music.empty());
}

TEST_F(InMatch, CheatChordIsCtrlShiftF8) {
  struct Case {
    std::uint16_t key;
    TShiftState shift;
    bool toggles;
  };
  const std::uint16_t f7 = VK_F1 + 6, f8 = VK_F1 + 7;
  // An extra Alt is accepted, a missing Ctrl or Shift is not, and the neighbouring keys F7 and F9
  // fail even with the right modifiers.
  const Case cases[] = {
      {f8, {true, true, false}, true},   {f8, {true, true, true}, true},    {f8, {false, true, false}, false},
      {f8, {true, false, false}, false}, {f8, {true, false, true}, false},  {f8, {}, false},
      {f7, {true, true, false}, false},  {VK_F9, {true, true, false}, false},
  };
  // The cases share one match, so the mode carries over: the first row turns it on and the second
  // off again.
  for (const Case& c : cases) {
    const bool before = f().CheatMode;
    g.Key(c.key, c.shift);
    // The inequality acts as an exclusive or: with the mode on, a toggling row expects off and any
    // other row expects on.
    EXPECT_EQ(f().CheatMode, before != c.toggles)
        << "key " << c.key << " shift " << c.shift.Shift << " ctrl " << c.shift.Ctrl << " alt " << c.shift.Alt;
  }
}

TEST_F(InMatch, HeldChordTogglesOnEveryRepeat) {
  for (bool expected : {true, false, true}) {
    g.Key(VK_F1 + 7, kCtrlShift);
    EXPECT_EQ(f().CheatMode, expected);
  }
}

TEST_F(InMatch, CheatKeysRefillBothPlayers) {
  TSprite& one = f().Objects[0];
  TSprite& two = f().Objects[1];
  // The five amounts all differ from each other and from the refill values, so a store filled by
  // mistake shows up.
  auto spend = [&] {
    for (TSprite* s : {&one, &two}) {
      s->Rockets = 1;
      s->Bombs = 2;
      s->Fuel = 3;
    }
    f().Lives[1] = 4;
    f().Lives[2] = 5;
  };
  spend();
  for (std::uint16_t key : {VK_F9, VK_F10, VK_F11, VK_F12}) g.Key(key);
  EXPECT_EQ(one.Rockets, 1) << "cheat mode is off";
  EXPECT_EQ(two.Fuel, 3);
  EXPECT_EQ(f().Lives[1], 4);

  // The stores are not spent again: the keys above changed nothing, so they still hold the low
  // amounts.
  g.Key(VK_F1 + 7, kCtrlShift);
  ASSERT_TRUE(f().CheatMode);
  g.Key(VK_F9);
  EXPECT_EQ(one.Rockets, 14);
  EXPECT_EQ(two.Rockets, 14);
  EXPECT_EQ(one.Bombs, 2) << "one key, one store";
  g.Key(VK_F10);
  EXPECT_EQ(one.Bombs, 14);
  EXPECT_EQ(two.Bombs, 14);
  g.Key(VK_F11);
  EXPECT_EQ(one.Fuel, 5000);
  EXPECT_EQ(two.Fuel, 5000);
  EXPECT_GT(one.Fuel, one.MaxFuel) << "above the model's own tank";
  g.Key(VK_F12);
  EXPECT_EQ(f().Lives[1], 10);
  EXPECT_EQ(f().Lives[2], 10);
}

TEST_F(InMatch, CheatModeOutlivesTheMatchButItsKeysStopInTheMenu) {
  g.Key(VK_F1 + 7, kCtrlShift);
  g.Key(VK_ESCAPE);
  ASSERT_EQ(f().Objects.size(), 2u) << "the match's objects still exist";
  // A working F9 would raise this to 14, so a remaining 1 proves the key was ignored.
  f().Objects[0].Rockets = 1;
  g.Key(VK_F9);
  EXPECT_EQ(f().Objects[0].Rockets, 1);
  EXPECT_TRUE(f().CheatMode);
  g.Key(VK_F1 + 7, kCtrlShift);
  // Had the chord worked in the menu, it would have switched the mode off.
  EXPECT_TRUE(f().CheatMode);
}

}  // namespace
}  // namespace hk
