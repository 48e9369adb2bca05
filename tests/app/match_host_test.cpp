// The window as the match core's host: its own frames, read from its keyboard
// and drawn on its page, are the core's steps; the end of a match takes it to
// its menu; its DrawSprite reads its clock.
#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"
#include "random_frames.h"

namespace hk {
namespace {

using test::Folder;
using test::Match;

// The window's scan codes of each player's seven keys, in control bit order.
constexpr std::uint8_t kCodes[2][7] = {{DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I},
                                       {DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9}};
constexpr std::uint16_t kCheatVk[kCheatKeyCount] = {VK_F1 + 7, VK_F9, VK_F10, VK_F11, VK_F12};

// The window's own frames with the keys held on its keyboard; the hash after each.
std::vector<std::uint64_t> WindowHashes(const test::RandomFrames& s) {
  Match m(test::BusyFolder());
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    for (int p = 0; p < 2; ++p)
      for (int b = 0; b < 7; ++b) m.Hold(kCodes[p][b], (s.frames[i].keys[static_cast<std::size_t>(p)] >> b) & 1);
    for (CheatKey c : s.cheats[i])
      m.form().FormKeyDown(kCheatVk[static_cast<int>(c)], TShiftState{true, true, false});
    m.Frame();
    hashes.push_back(m.form().StateHash());
  }
  return hashes;
}

std::vector<std::uint64_t> CoreHashes(const test::RandomFrames& s, bool draw) {
  Match m(test::BusyFolder());
  TfrmDD& f = m.form();
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    for (CheatKey c : s.cheats[i]) f.PressCheatKey(c);
    const MatchPage page = f.Page();
    f.Step(s.frames[i], draw ? &page : nullptr);
    hashes.push_back(f.StateHash());
  }
  return hashes;
}

TEST(MatchHost, StepsWithAndWithoutDrawingGiveTheWindowsFrames) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const test::RandomFrames s = test::MakeRandomFrames(seed, 400, 1031);
    const std::vector<std::uint64_t> window = WindowHashes(s);
    EXPECT_EQ(CoreHashes(s, true), window);
    EXPECT_EQ(CoreHashes(s, false), window);
    // The match moved on: a hash that never changes would prove nothing.
    EXPECT_NE(window.front(), window.back());
  }
}

// A match ended by the core's own step (as a replay or online play runs it)
// reaches the window, which enters its menu.
TEST(MatchHost, TheEndOfTheMatchTakesTheWindowToItsMenu) {
  Match m(Folder(100, 300, 460, 300));
  TfrmDD& f = m.form();
  m.chopper(1).Fuel = 0;  // player 1's last life goes
  f.Lives[1] = 0;
  for (std::uint32_t tick = 2000; f.MatchEnds() == 0 && tick < 2000 + 11 * 31; tick += 31)
    f.Step(FrameInput{{0, control::kGun}, tick});
  ASSERT_EQ(f.MatchEnds(), 1);
  EXPECT_TRUE(f.InMenu) << "the window entered its menu";
}

// The window draws a single sprite with its clock read now.
TEST(MatchHost, DrawSpriteTakesTheClockReadNow) {
  HeadlessPlatform platform;
  TfrmDD form(platform);
  TSurface page(64, 64);
  TSprite s;
  s.Name = "8";
  s.Width = 32;
  s.Height = 17;
  s.Surface = std::make_shared<TSurface>(384, 17);
  s.LastAnimTick = 1000;
  s.CurrentTick = 1031;
  platform.SetTick(7777);
  ASSERT_EQ(form.DrawSprite(s, page), DD_OK);
  EXPECT_EQ(s.Frame, 1);
  EXPECT_EQ(s.LastAnimTick, 7777u);
}

// Both choppers' last lives: which ones run out in the same frame.
TEST(MatchEnd, TheLastLifeGivesTheOtherPlayerTheWin) {
  struct Case {
    bool out1, out2;
    int wins1, wins2, menuEntries;
  };
  const Case cases[] = {{true, false, 0, 1, 1}, {false, true, 1, 0, 1}, {true, true, 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out1 << c.out2);
    Match m(Folder(100, 300, 500, 300));
    TfrmDD& f = m.form();
    m.Frame();
    f.Lives = {0, 0};
    if (c.out1) m.chopper(1).Fuel = 0;
    if (c.out2) m.chopper(2).Fuel = 0;
    m.Frames(7);
    ASSERT_TRUE(f.InGame);
    ASSERT_FALSE(f.MouseDevice->Acquired()) << "a match gives up the mouse";
    const std::uint32_t flips = f.FlipCount;
    m.TakeSounds();
    m.Frame();
    EXPECT_EQ(f.Wins[1], c.wins1);
    EXPECT_EQ(f.Wins[2], c.wins2);
    EXPECT_FALSE(f.InGame);
    EXPECT_TRUE(f.InMenu);
    EXPECT_EQ(f.Lives[1], c.out1 ? 255 : 0);
    EXPECT_EQ(f.Lives[2], c.out2 ? 255 : 0);
    EXPECT_EQ(f.FlipCount, flips + 1) << "the game frame ran to its flip";
    EXPECT_TRUE(f.MouseDevice->Acquired()) << "a menu frame ran in the same pass and took the mouse back";
    const std::vector<std::string> sounds = m.TakeSounds();
    EXPECT_EQ(m.Count(sounds, "ButtonSound load"), c.menuEntries);
    EXPECT_EQ(m.Count(sounds, "RotorSound stop"), c.menuEntries);
    EXPECT_EQ(f.TitleSprite.Name.str(), "GName") << "the menu's sprites replaced the HUD";
    m.Frame();
    EXPECT_EQ(f.FlipCount, flips + 2) << "the menu runs its own frames from now on";
    EXPECT_EQ(f.Wins[1], c.wins1);
  }
}

}  // namespace
}  // namespace hk
