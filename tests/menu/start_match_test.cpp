// A match start that fails to load: the error is shown, the menu stays, and
// when the loader had already taken the menu's sprites or logo they come
// back whole.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace hk {
namespace {

using test::Game;

// Each case takes one file away, clicks the game button and then inspects the menu. The file goes
// only after the Game is built, so it is the match start behind the click that has to cope with
// the gap.
TEST(StartMatch, FailedLoadBringsTheMenuBack) {
  struct Case {
    const char* missing;
    bool menuReplaced;  // the loader got as far as the screen slots
  };
  const Case cases[] = {
      {"Models/PLeft/LALW_1/Model.mdl", true},
      {"Maps/FuelFight.hmf", true},
      {"Sound/expl.wav", false},
  };
  for (const Case& c : cases) {
    Game g;
    std::filesystem::remove(g.dir().path() / c.missing);
    TfrmDD& f = g.form();
    // The old surface is kept to be compared at the end: a rebuilt menu has a new one, an
    // untouched menu still holds this one.
    const SurfaceRef cursorBefore = f.MenuCursor.Surface;
    g.PointerAt(260, 280);
    g.platform().SetMouseButton(0, true);
    g.Pass(1);
    // Without the release the later pass would click the game button again: the next test shows
    // that a button still held acts on the following pass too.
    g.platform().SetMouseButton(0, false);

    ASSERT_EQ(g.platform().errors.size(), 1u) << c.missing;
    // Only the last part of the path is looked for, such as Model.mdl, so the message may spell
    // the folders in its own way.
    EXPECT_NE(g.platform().errors[0].find(std::filesystem::path(c.missing).filename().string()), std::string::npos)
        << g.platform().errors[0];
    EXPECT_TRUE(f.InMenu) << c.missing;
    EXPECT_FALSE(f.InGame) << c.missing;
    ASSERT_FALSE(g.platform().music.empty());
    EXPECT_EQ(g.platform().music.back(), "stop") << "the music stays stopped";

    // The menu's own six sprites and logo.
    EXPECT_TRUE(f.TitleSprite.Name == "GName") << c.missing;
    EXPECT_EQ(f.GameButton.Width, 108);
    EXPECT_EQ(f.GameButton.FrameCount, 2);
    EXPECT_EQ(f.MenuCursor.Width, 14);
    ASSERT_TRUE(f.BackgroundSurface);
    EXPECT_EQ(f.BackgroundSurface->Width(), 160) << c.missing;
    EXPECT_EQ(f.MenuCursor.Surface != cursorBefore, c.menuReplaced) << c.missing;
    if (c.menuReplaced) {
      EXPECT_EQ(f.MenuCursor.X, 85) << "a rebuilt menu starts its pointer afresh";
      EXPECT_EQ(f.MenuCursor.Y, 146);
    } else {
      EXPECT_EQ(f.MenuCursor.X, 260) << "an untouched menu keeps its pointer";
    }

    const std::uint32_t flips = f.FlipCount;
    g.Pass();
    EXPECT_EQ(f.FlipCount, flips + 1) << "menu frames are drawn again";
    // One pixel is enough to show that the background was drawn again and not merely loaded:
    // column 480 must show the picture's top left corner.
    EXPECT_EQ(g.platform().LastPresentedPage().At(480, 0), f.BackgroundSurface->At(0, 0));
    EXPECT_TRUE(g.Count(g.platform().music, "play") == 0) << "no track until a match starts";
  }
}

TEST(StartMatch, MenuWorksAfterAFailedLoad) {
  Game g;
  std::filesystem::rename(g.dir().path() / "Maps" / "FuelFight.hmf", g.dir().path() / "Maps" / "Other.hmf");
  RunHandler(g.form(), [&] { g.form().StartMatch(); });
  ASSERT_EQ(g.platform().errors.size(), 1u);
  // The answer is queued before the pass whose click asks for a map, as that pass takes it at
  // once.
  g.platform().QueueMapChoice(g.dir().str() + "/Maps/Other.hmf");
  g.PointerAt(260, 340);
  g.platform().SetMouseButton(0, true);
  g.Pass();
  EXPECT_EQ(g.form().MapName, "Other");
  // The button is still down from the map choice, so moving the pointer onto the game button is
  // all the next pass needs to start the match.
  g.PointerAt(260, 280);
  g.Pass();
  EXPECT_TRUE(g.form().InGame);
  EXPECT_EQ(g.platform().music.back(), "play");
}

}  // namespace
}  // namespace hk
