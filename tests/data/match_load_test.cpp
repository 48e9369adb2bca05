// Loading a match without a window: the same match state as the window's
// load, sprite for sprite, and the same refusals naming the file.
#include "data/match_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "core_match.h"
#include "platform/headless/headless_platform.h"

namespace hk {
namespace {

using test::GameFolderSpec;

// What the rules read of a sprite (not its picture).
void ExpectSameSprite(const TSprite& a, const TSprite& b, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(a.Name.str(), b.Name.str());
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.Row, b.Row);
  EXPECT_EQ(a.Direction, b.Direction);
  EXPECT_EQ(a.Armor, b.Armor);
  EXPECT_EQ(a.Fuel, b.Fuel);
  EXPECT_EQ(a.Rockets, b.Rockets);
  EXPECT_EQ(a.Bombs, b.Bombs);
  EXPECT_EQ(a.Hit, b.Hit);
}

TEST(MatchLoad, WithoutAWindowGivesTheStateTheWindowsLoadGives) {
  GameFolderSpec spec;
  spec.map.x1 = 100;
  spec.map.x2 = 460;
  spec.map.blocks = {{1, 60, 300}, {2, 420, 280}, {7, 200, 400}, {8, 10, 120}};
  test::CoreMatch core(spec);

  test::TempDir dir;
  test::WriteGameFolder(dir.path(), spec);
  HeadlessPlatform platform;
  platform.SetCurrentDirectoryOverride(dir.str());
  TfrmDD form(platform);
  form.FormCreate();
  form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath());

  const GameState& a = core.state();
  ASSERT_EQ(a.ObjectCount, form.ObjectCount);
  ASSERT_EQ(a.ObjectCount, 6);
  for (std::size_t i = 0; i < a.ObjectCount; ++i)
    ExpectSameSprite(a.Objects[i], form.Objects[i], "object " + std::to_string(i));
  for (std::size_t i = 0; i < a.ScreenSlots.size(); ++i)
    ExpectSameSprite(a.ScreenSlots[i], form.ScreenSlots[i], "HUD slot " + std::to_string(i));
  for (std::size_t i = 0; i < kPoolSize; ++i) {
    ExpectSameSprite(a.BulletPool1[i], form.BulletPool1[i], "bullet 1");
    ExpectSameSprite(a.BulletPool2[i], form.BulletPool2[i], "bullet 2");
    ExpectSameSprite(a.RocketPool1[i], form.RocketPool1[i], "rocket 1");
    ExpectSameSprite(a.RocketPool2[i], form.RocketPool2[i], "rocket 2");
    ExpectSameSprite(a.BombPool1[i], form.BombPool1[i], "bomb 1");
    ExpectSameSprite(a.BombPool2[i], form.BombPool2[i], "bomb 2");
  }
  for (int p = 1; p <= 2; ++p) {
    EXPECT_EQ(a.Speed[p], form.Speed[p]);
    EXPECT_EQ(a.Lives[p], form.Lives[p]);
    EXPECT_EQ(a.StartX[p], form.StartX[p]);
    EXPECT_EQ(a.StartY[p], form.StartY[p]);
  }
  // The rules need no pictures: none is kept without a window.
  EXPECT_FALSE(a.Objects[0].Surface);
  EXPECT_TRUE(form.Objects[0].Surface);
}

TEST(MatchLoad, AMissingPictureIsRefusedByName) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path());
  std::filesystem::remove(dir.path() / "Data" / "Fuel1.bmp");
  GameState s;
  PictureSizes pictures;
  try {
    LoadMatchState(s, test::CoreMatch::Files(dir.str()), pictures);
    FAIL() << "loaded without a HUD icon";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Fuel1.bmp"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace hk
