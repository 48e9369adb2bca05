// LoadLevel in its order, with what a failure leaves behind, the state it
// loads the same as the data layer's without a window, and ReleaseLevel's list.
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "core_match.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"

namespace hk {
namespace {

using test::GameFolderSpec;
using test::MapBlock;

// The game started in the menu of a fixture folder; loads are called
// directly, as the game button does.
struct Loader {
  // The members are destroyed in reverse order, so the form goes before the platform it was built
  // on, and the folder goes last.
  test::TempDir dir;
  HeadlessPlatform platform;
  std::unique_ptr<TfrmDD> form;

  // The folder must be written and set as the current directory before FormCreate runs. A test
  // that needs a damaged folder therefore removes files after construction, so that the form
  // starts from a complete folder and only Load meets the gap.
  explicit Loader(const GameFolderSpec& spec = {}) {
    test::WriteGameFolder(dir.path(), spec);
    platform.SetCurrentDirectoryOverride(dir.str());
    form = std::make_unique<TfrmDD>(platform);
    form->FormCreate();
    // Clears what start-up recorded, so that a test can compare the whole list with what LoadLevel
    // alone adds.
    platform.sounds.clear();
    platform.music.clear();
  }
  // The load as the menu runs it; false when it raised an error (kept).
  bool Load() {
    // Turns an exception into a false result, so that a test can go on to inspect the half-loaded
    // form. The form is not rebuilt, and a second call loads over whatever the first one left.
    try {
      form->LoadLevel(form->LeftModelDir(), form->RightModelDir(), form->MapPath());
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }
  // Holds the message of the last failed load. A later successful load does not clear it, so it
  // means something only after Load has returned false.
  std::string error;
};

GameFolderSpec WithBlocks(std::vector<MapBlock> blocks) {
  GameFolderSpec spec;
  spec.map.blocks = std::move(blocks);
  return spec;
}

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
  // The same spec feeds both sides: this one loads without a window, and the form below loads from
  // its own copy of the folder.
  test::CoreMatch core(spec, test::CoreMatch::Pictures::SizesOnly);

  test::TempDir dir;
  test::WriteGameFolder(dir.path(), spec);
  HeadlessPlatform platform;
  platform.SetCurrentDirectoryOverride(dir.str());
  TfrmDD form(platform);
  form.FormCreate();
  form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath());

  const GameState& a = core.state();
  // Fatal on a mismatch, because the loop below indexes both object lists with one count. The 6 is
  // the two choppers plus the four blocks of the spec.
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
  // Players are numbered from 1 in these arrays, so element 0 is left out of the comparison.
  for (int p = 1; p <= 2; ++p) {
    EXPECT_EQ(a.Speed[p], form.Speed[p]);
    EXPECT_EQ(a.Lives[p], form.Lives[p]);
    EXPECT_EQ(a.StartX[p], form.StartX[p]);
    EXPECT_EQ(a.StartY[p], form.StartY[p]);
  }
  // Loaded for its sizes only, no picture is kept without a window.
  EXPECT_FALSE(a.Objects[0].Surface);
  EXPECT_TRUE(form.Objects[0].Surface);
}

TEST(LoadLevel, LoadsAMatchInOrderAndSwitchesTheModesLast) {
  // Each block is given as texture number, x and y. The textures are deliberately out of numeric
  // order, so the checks below also show that blocks keep the order of the map.
  Loader g(WithBlocks({{1, 0, 400}, {7, 100, 420}, {8, 200, 420}, {2, 300, 300}}));
  ASSERT_TRUE(g.Load()) << g.error;
  TfrmDD& f = *g.form;
  EXPECT_TRUE(f.InGame);
  EXPECT_FALSE(f.InMenu);
  // Compared as one list, so a sound that is absent, extra or out of turn fails the test. Each
  // duplicate comes after the load of the sound it is named after, and the rotor loop starts once
  // everything else is done.
  const std::vector<std::string> sounds = {
      "ExplosionSound load", "GunSound load",         "GunSound2 duplicate", "MissileSound load",
      "RotorSound load",     "MissileSound2 duplicate", "RotorSound loop"};
  EXPECT_EQ(g.platform.sounds, sounds);
  EXPECT_EQ(g.platform.music, std::vector<std::string>{"stop"});
  EXPECT_FALSE(f.MouseDevice->Acquired()) << "the match gives the mouse up";

  ASSERT_EQ(f.ObjectCount, 6);
  ASSERT_EQ(f.Objects.size(), 6u);
  EXPECT_EQ(f.Objects[0].Name, "Chopter1");
  EXPECT_EQ(f.Objects[1].Name, "Chopter2");
  EXPECT_EQ(f.Objects[0].X, 100);
  EXPECT_EQ(f.Objects[1].Y, 300);
  EXPECT_EQ(f.Objects[0].Width, 24) << "the frame size comes from the model file";
  EXPECT_EQ(f.Objects[0].MaxFuel, 1000);
  EXPECT_EQ(f.Speed[1], 4);
  // Blocks: the texture number as the name; 7 and 8 one strip frame wide.
  const struct {
    const char* name;
    int w, h, x, y;
  } blocks[] = {{"1", 64, 16, 0, 400}, {"7", 32, 19, 100, 420}, {"8", 32, 17, 200, 420}, {"2", 32, 32, 300, 300}};
  // The first two objects are the choppers, so block i stands at i + 2: the block with texture 7,
  // second in the map, is Objects[3] at 100, 420.
  for (int i = 0; i < 4; ++i) {
    const TSprite& b = f.Objects[static_cast<std::size_t>(i + 2)];
    EXPECT_EQ(b.Name, blocks[i].name);
    EXPECT_EQ(b.Width, blocks[i].w) << blocks[i].name;
    EXPECT_EQ(b.Height, blocks[i].h) << blocks[i].name;
    EXPECT_EQ(b.X, blocks[i].x);
    EXPECT_EQ(b.Y, blocks[i].y);
    EXPECT_TRUE(b.Surface);
  }
  // Pools parked with their sizes; the sprites of one picture file hold its
  // one surface.
  EXPECT_EQ(f.RocketPool1[3].Name, "Rocket1");
  EXPECT_EQ(f.RocketPool2[3].X, -50);
  EXPECT_EQ(f.BombPool2[14].Width, 7);
  EXPECT_EQ(f.BulletPool1[0].X, -2);
  EXPECT_EQ(f.BulletPool1[0].Width, 6) << "gun shots keep their picture's size";
  // Without this check two empty references would compare equal on the next line, and the sharing
  // of one surface would seem proven.
  ASSERT_TRUE(f.BulletPool1[0].Surface);
  EXPECT_EQ(f.BulletPool1[0].Surface, f.BulletPool1[1].Surface);
  EXPECT_NE(f.BulletPool1[0].Surface, f.RocketPool1[0].Surface);
  EXPECT_EQ(f.HudIcons[4].X, 90);
  EXPECT_EQ(f.HudIcons[4].Y, 20);
  EXPECT_EQ(f.CheatIcon.X, 245);
  ASSERT_TRUE(f.BackgroundSurface);
  EXPECT_EQ(f.BackgroundSurface->Width(), 640);
  EXPECT_EQ(f.BackgroundSurface->Height(), 440);
}

TEST(LoadLevel, AMapWithNoBlocksHasOnlyTheChoppers) {
  Loader g;
  ASSERT_TRUE(g.Load()) << g.error;
  EXPECT_EQ(g.form->ObjectCount, 2);
  EXPECT_EQ(g.form->Objects.size(), 2u);
}

TEST(LoadLevel, BackgroundMinusOneIsTheFileMinusOneJpg) {
  GameFolderSpec spec;
  spec.map.background = -1;
  Loader g(spec);
  // The number goes straight into the file name, so -1 does not mean "no background". The load
  // fails until a picture of that name exists, and then succeeds on the same form, which shows
  // that a failed load can be repeated.
  EXPECT_FALSE(g.Load());
  EXPECT_NE(g.error.find("/Data/Bkg/-1.jpg"), std::string::npos) << g.error;
  test::WriteJpeg(g.dir.path() / "Data" / "Bkg" / "-1.jpg", 640, 440, [](int, int) { return 0x102030u; });
  EXPECT_TRUE(g.Load()) << g.error;
}

TEST(LoadLevel, AMissingMapLeavesSoundsAndHudIconsAndTheMenuMode) {
  Loader g;
  std::filesystem::remove(g.dir.path() / "Maps" / "FuelFight.hmf");
  g.platform.music.clear();
  EXPECT_FALSE(g.Load());
  EXPECT_NE(g.error.find("FuelFight.hmf"), std::string::npos) << g.error;
  TfrmDD& f = *g.form;
  // The modes switch at the very end of a load, so an error at any earlier step leaves the menu
  // active.
  EXPECT_TRUE(f.InMenu);
  EXPECT_FALSE(f.InGame);
  EXPECT_EQ(g.platform.music, std::vector<std::string>{"stop"}) << "the music stays stopped";
  EXPECT_TRUE(f.RotorSound && f.MissileSound2) << "the sounds loaded so far stay";
  EXPECT_EQ(f.HudIcons[0].X, 0) << "the HUD icons stand in the menu's slots";
  EXPECT_EQ(f.HudIcons[1].X, 320);
  // The logo and the match background share this field, so its width tells how far a load came:
  // 160 is still the logo, 640 the match picture.
  EXPECT_EQ(f.BackgroundSurface->Width(), 160) << "the logo was not replaced yet";
}

TEST(LoadLevel, AMissingModelFileOfPlayerTwoStopsBeforeTheBlocks) {
  Loader g(WithBlocks({{1, 0, 400}}));
  std::filesystem::remove(g.dir.path() / "Models" / "PRight" / "LALW_1" / "Model.mdl");
  EXPECT_FALSE(g.Load());
  EXPECT_NE(g.error.find("PRight/LALW_1/Model.mdl"), std::string::npos) << g.error;
  TfrmDD& f = *g.form;
  EXPECT_FALSE(f.InGame);
  // The map does hold one block, so a count of 3 would mean that the blocks were read before
  // player 2's model.
  EXPECT_EQ(f.ObjectCount, 2) << "no block has been read";
  EXPECT_EQ(f.Objects[1].Name, "Chopter2");
  EXPECT_TRUE(f.Objects[1].Surface) << "player 2's sheet was loaded";
  EXPECT_EQ(f.Speed[1], 4) << "player 1's model was read";
  EXPECT_EQ(f.BackgroundSurface->Width(), 640) << "the match background replaced the logo";
  EXPECT_EQ(f.BombPool2[14].Name, "Bomb2");
}

TEST(LoadLevel, RefusedValuesStopTheMatchWithAnErrorNamingTheFile) {
  GameFolderSpec rockets;
  rockets.right.rockets = 16;
  GameFolderSpec wide;
  wide.left.width = 64;
  GameFolderSpec blocks;
  // With the two choppers, 65534 blocks would make 65536 objects, one more than 16 bits can count;
  // 65533 blocks still fit, as 65535 objects.
  blocks.map.announcedBlocks = 65534;
  for (const GameFolderSpec& spec : {rockets, wide, blocks}) {
    Loader g(spec);
    EXPECT_FALSE(g.Load());
    EXPECT_FALSE(g.form->InGame);
    EXPECT_TRUE(g.error.find("Model.mdl") != std::string::npos || g.error.find(".hmf") != std::string::npos)
        << g.error;
  }
}

TEST(LoadLevel, TwoMatchesInARowReplaceEverythingAndKeepWinsAndBulletIndex) {
  Loader g(WithBlocks({{1, 0, 400}}));
  ASSERT_TRUE(g.Load()) << g.error;
  TfrmDD& f = *g.form;
  // Taken before the second load, which overwrites these fields, so that old and new can be
  // compared afterwards.
  const SurfaceRef firstChopper = f.Objects[0].Surface, firstBlock = f.Objects[2].Surface;
  const SurfaceRef firstRocket = f.RocketPool1[0].Surface, firstBackground = f.BackgroundSurface;
  const SoundBufferRef firstGun = f.GunSound;
  // Values that a fresh load would not set, so that each outcome is visible: the lives return to
  // 10, while the wins and the bullet index keep their 7 and 9.
  f.Lives[1] = 3;
  f.Wins[2] = 7;
  f.BulletIndex[1] = 9;
  ASSERT_TRUE(g.Load()) << g.error;
  EXPECT_NE(f.Objects[0].Surface, firstChopper);
  EXPECT_NE(f.Objects[2].Surface, firstBlock);
  EXPECT_NE(f.RocketPool1[0].Surface, firstRocket);
  EXPECT_NE(f.BackgroundSurface, firstBackground);
  EXPECT_NE(f.GunSound, firstGun);
  EXPECT_EQ(f.Lives[1], 10);
  EXPECT_EQ(f.Wins[2], 7);
  EXPECT_EQ(f.BulletIndex[1], 9);
}

TEST(ReleaseLevel, GivesBackEverySurfaceOfTheMatchAndThreeSounds) {
  Loader g(WithBlocks({{1, 0, 400}, {2, 100, 100}}));
  ASSERT_TRUE(g.Load()) << g.error;
  TfrmDD& f = *g.form;
  // Drops the entries of the load, so that the list compared below holds releases only.
  g.platform.sounds.clear();
  f.ReleaseLevel();
  for (const TSprite& s : f.Objects) EXPECT_FALSE(s.Surface);
  for (const Pool* pool : {&f.BulletPool1, &f.BulletPool2, &f.RocketPool1, &f.RocketPool2, &f.BombPool1,
                           &f.BombPool2})
    for (const TSprite& s : *pool) EXPECT_FALSE(s.Surface);
  for (const TSprite& s : f.ScreenSlots) EXPECT_FALSE(s.Surface);
  EXPECT_FALSE(f.BackgroundSurface);
  EXPECT_EQ(g.platform.sounds,
            (std::vector<std::string>{"ButtonSound release", "GunSound release", "GunSound2 release"}));
  // ReleaseLevel leaves these four loaded, so code that runs after it can still find them set.
  // ButtonSound, which it does release, is not among the sounds that LoadLevel loads.
  EXPECT_TRUE(f.ExplosionSound && f.MissileSound && f.MissileSound2 && f.RotorSound);
  // Two choppers and two blocks: the list keeps its length, so code walking Objects after a
  // release must expect sprites with an empty Surface.
  EXPECT_EQ(f.Objects.size(), 4u) << "the sprites stay in their slots without surfaces";
}

}  // namespace
}  // namespace hk
