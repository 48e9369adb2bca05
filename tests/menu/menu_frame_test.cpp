// The menu frame: the pointer, the held-button clicks, the highlight with its
// sound, the frame gate and what a drawn frame shows.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace hk {
namespace {

using test::Game;

// Pointer positions (top-left corner) against the menu's buttons.
constexpr TPoint kOutside{40, 40};
// These are corners of the pointer's box, 15 pixels on a side, and a button counts as touched when
// the box overlaps it.
constexpr TPoint kOnGame{260, 280};
constexpr TPoint kOnMap{260, 340};
constexpr TPoint kOnExit{260, 395};
// From y = 310 the box reaches down to 324, far enough to touch the game button and the map button
// together.
constexpr TPoint kOnGameAndMap{260, 310};
constexpr TPoint kOnMapAndExit{260, 365};

TEST(MenuPointer, MovesTwiceTheMouseMotion) {
  Game g;
  g.platform().AddMouseMotion(3, -2);
  g.Pass();
  EXPECT_EQ(g.form().MenuCursor.X, 85 + 6);
  EXPECT_EQ(g.form().MenuCursor.Y, 146 - 4);
}

TEST(MenuPointer, StaysOnTheScreen) {
  struct Case {
    int dx, dy, x, y;
  };
  // The pointer starts at (85, 146) and its box must fit on the screen, so the limits are 640 - 15
  // = 625 and 480 - 15 = 465. In the fifth case 146 + 320 = 466 is pulled back to 465, while one
  // step less gives 464 and is left alone. The last case ends at 85 - 84 = 1 and 146 - 146 = 0.
  const Case cases[] = {
      {1000, 0, 625, 146}, {-1000, 0, 0, 146}, {0, 1000, 85, 465}, {0, -1000, 85, 0},
      {270, 160, 625, 465}, {270, 159, 625, 464}, {-42, -73, 1, 0},
  };
  Game g;
  for (const Case& c : cases) {
    // One game serves all cases, so the pointer has to be put back before each motion.
    g.PointerAt(85, 146);
    g.platform().AddMouseMotion(c.dx, c.dy);
    g.Pass();
    EXPECT_EQ(g.form().MenuCursor.X, c.x) << c.dx << "," << c.dy;
    EXPECT_EQ(g.form().MenuCursor.Y, c.y) << c.dx << "," << c.dy;
  }
}

TEST(MenuPointer, LostMouseIsAcquiredAgainAndThatPassMovesNothing) {
  Game g;
  g.PointerAt(kOnGame.x, kOnGame.y);
  g.form().MouseDevice->Unacquire();  // as after a match
  g.platform().LoseInput(false, 3);    // three acquisitions report lost input
  g.platform().AddMouseMotion(5, 5);
  // The button is already held during the pass that wins the mouse back. That pass must read
  // neither button nor motion, or the match would start from input that was reported lost.
  g.platform().SetMouseButton(0, true);
  g.Pass();
  EXPECT_TRUE(g.form().MouseDevice->Acquired());
  EXPECT_EQ(g.form().MenuCursor.X, kOnGame.x);
  EXPECT_EQ(g.form().MenuCursor.Y, kOnGame.y);
  EXPECT_TRUE(g.form().InMenu) << "no click in a pass without input";
  g.Pass();
  EXPECT_TRUE(g.form().InGame) << "the next pass reads the held button";
}

TEST(MenuClick, HeldButtonMovedOntoTheGameButtonStartsTheMatch) {
  Game g;
  g.PointerAt(230, 280);  // its right edge at 244, left of the button
  g.platform().SetMouseButton(0, true);
  g.Pass(1);
  EXPECT_TRUE(g.form().InMenu);
  // The button went down beside the game button and is still held. What counts is that it is down
  // while the pointer touches the button, not where it was pressed.
  g.platform().AddMouseMotion(6, 0);  // to 242: one column over the button
  g.Pass(1);
  EXPECT_TRUE(g.form().InGame);
  EXPECT_FALSE(g.form().InMenu);
  EXPECT_EQ(g.Count(g.platform().music, "play"), 1) << "the match's track starts";
}

TEST(MenuClick, UpperOfTwoTouchedButtonsStartsTheMatch) {
  Game g;
  g.PointerAt(kOnGameAndMap.x, kOnGameAndMap.y);
  g.platform().SetMouseButton(0, true);
  const std::uint32_t flips = g.form().FlipCount;
  g.Pass(1);
  // Touching both buttons acts on the upper one alone: the match starts, and the zero modal runs
  // show that the chooser stayed shut.
  EXPECT_TRUE(g.form().InGame);
  EXPECT_EQ(g.platform().ModalRuns(), 0);
  EXPECT_EQ(g.form().FlipCount, flips) << "a starting pass draws nothing";
}

TEST(MenuClick, MapAndExitTogetherOpenTheChooserThenClose) {
  Game g;
  g.PointerAt(kOnMapAndExit.x, kOnMapAndExit.y);
  // A cancel is queued so that the chooser returns without changing the map. The exit button is
  // still handled in the same pass, unlike the game button, which keeps the map button from
  // acting.
  g.platform().QueueMapChoice(std::nullopt);
  g.platform().SetMouseButton(0, true);
  g.Pass(1);  // clicks act between drawn frames too
  EXPECT_EQ(g.platform().ModalRuns(), 1);
  EXPECT_TRUE(g.form().Closed());
  EXPECT_EQ(g.form().MapName, "FuelFight");
}

TEST(MenuClick, ReleasedButtonDoesNothing) {
  Game g;
  for (TPoint p : {kOnGame, kOnMap, kOnExit}) {
    g.PointerAt(p.x, p.y);
    g.Pass();
  }
  EXPECT_TRUE(g.form().InMenu);
  EXPECT_FALSE(g.form().Closed());
  EXPECT_EQ(g.platform().ModalRuns(), 0);
}

TEST(MenuHighlight, OnlyTheUpperTouchedButtonLightsUp) {
  Game g;
  g.PointerAt(kOnGameAndMap.x, kOnGameAndMap.y);
  g.Pass();
  // Drawing turns a highlighted button's frame 1 into 0 and a normal one's 0 into 1.
  EXPECT_EQ(g.form().GameButton.Frame, 0);
  EXPECT_EQ(g.form().MapButton.Frame, 1);
  EXPECT_EQ(g.form().ExitButton.Frame, 1);
}

TEST(MenuHighlight, ButtonSoundOncePerArrival) {
  struct Step {
    TPoint at;
    int sounds;
    const char* what;
  };
  // The steps share one game and their order matters, since an arrival is judged against the frame
  // before. Moving straight from one button to the next counts as an arrival, while the first
  // frame after entering the menu is silent even with the pointer on a button.
  const Step steps[] = {
      {kOnGame, 0, "first frame after entering the menu"},
      {kOnGame, 0, "resting"},
      {kOutside, 0, "leaving"},
      {kOnGame, 1, "coming back"},
      {kOnGame, 0, "resting again"},
      {kOnMap, 1, "straight onto the neighbour"},
      {kOnExit, 1, "and the next one"},
      {kOnExit, 0, "resting there"},
  };
  Game g;
  for (const Step& s : steps) {
    g.PointerAt(s.at.x, s.at.y);
    g.Pass();
    EXPECT_EQ(g.Count(g.TakeSounds(), "ButtonSound resume"), s.sounds) << s.what;
  }
}

TEST(MenuFrameGate, DrawsOnlyAfterMoreThan30ms) {
  Game g;
  const std::uint32_t flips = g.form().FlipCount;
  g.Pass(30);
  EXPECT_EQ(g.form().FlipCount, flips);
  g.Pass(1);
  EXPECT_EQ(g.form().FlipCount, flips + 1);
  // The gate measures from the tick of the last drawn frame, so another 30 ms is again too short;
  // the 31st draws.
  EXPECT_EQ(g.form().LastFrameTick, g.platform().GetTickCount());
  g.Pass(30);
  EXPECT_EQ(g.form().FlipCount, flips + 1);
}

TEST(MenuScreen, ShowsWinCountsLogoAndPointer) {
  Game g;
  // Wins is indexed by the player's number, 1 or 2.
  g.form().Wins[1] = 3;
  g.form().Wins[2] = 12;
  g.Pass();
  const TPixelCanvas& page = g.platform().LastPresentedPage();
  const TColor ink = RGB(128, 35, 14);
  EXPECT_TRUE(test::TextShownAt(page, 0, 440, "Побед у игрока 1 - ", ink));
  EXPECT_TRUE(test::TextShownAt(page, 160, 440, "3", ink));
  EXPECT_TRUE(test::TextShownAt(page, 0, 460, "Побед у игрока 2 - ", ink));
  EXPECT_TRUE(test::TextShownAt(page, 160, 460, "12", ink));
  // The logo is compared at both of its far corners and inside. It starts at x = 480, so its
  // column 159 falls on 639, the last column of the screen.
  const TSurface& logo = *g.form().BackgroundSurface;
  for (TPoint p : {TPoint{0, 0}, TPoint{159, 45}, TPoint{80, 20}})
    EXPECT_EQ(page.At(480 + p.x, p.y), logo.At(p.x, p.y));
  EXPECT_EQ(page.At(85, 146), PixelFromColor(RGB(0xE0, 0xE0, 0))) << "the pointer on top of the title";
  EXPECT_EQ(page.At(99, 146), PixelFromColor(RGB(0x30, 0x60, 0xC0))) << "the title beside it";
}

TEST(MenuScreen, TitleShowsItsFourFramesInTurn) {
  Game g;
  // The frame moves on by one with each drawn menu frame and returns to 0 after 3.
  for (int frame : {1, 2, 3, 0, 1}) {
    g.Pass();
    EXPECT_EQ(g.form().TitleSprite.Frame, frame);
  }
}

TEST(MenuScreen, FailedLogoCopyEndsThePassWithoutAFlip) {
  Game g;
  g.form().BackgroundSurface->MarkLost();
  // 31 ticks carry the call past the frame gate; otherwise it would end before it reached the lost
  // surface.
  g.platform().AdvanceTick(31);
  const std::uint32_t flips = g.form().FlipCount;
  // MenuFrame is called directly so that its result can be checked. The logo is copied before the
  // sprites and the flip, so a failure there leaves both undone.
  EXPECT_EQ(g.form().MenuFrame(), DDERR_SURFACELOST);
  EXPECT_EQ(g.form().FlipCount, flips);
  EXPECT_EQ(g.form().TitleSprite.Frame, 0) << "no sprite was drawn";
  g.Pass(0);  // the idle handler restores, the next pass draws
  g.Pass();
  EXPECT_EQ(g.form().FlipCount, flips + 1);
}

}  // namespace
}  // namespace hk
