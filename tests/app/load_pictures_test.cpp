// The pictures of a match load: one surface per file shared by every sprite
// showing it (and brought back once when surfaces are lost), a budget that
// refuses a match whose pictures would take too much memory, by the file's
// name, and no bare "std::bad_alloc" shown to the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <set>

#include "app/application.h"
#include "runtime/builtin_files.h"
#include "runtime/video/image_loading.h"
#include "game_fixture.h"

namespace hk {
namespace {

// A 1-bit bitmap with both colours white, of any size: 1/8 byte a pixel on
// disk, much more once decoded.
void WriteOneBitBmp(const std::filesystem::path& file, int w, int h) {
  const int stride = ((w + 31) / 32) * 4;
  std::vector<std::uint8_t> v = {'B', 'M'};
  test::PutLe(v, static_cast<std::uint32_t>(62 + stride * h), 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 62, 4);
  test::PutLe(v, 40, 4);
  test::PutLe(v, static_cast<std::uint32_t>(w), 4);
  test::PutLe(v, static_cast<std::uint32_t>(h), 4);
  test::PutLe(v, 1, 2);
  test::PutLe(v, 1, 2);
  for (int i = 0; i < 6; ++i) test::PutLe(v, i == 1 ? static_cast<std::uint32_t>(stride * h) : 0u, 4);
  for (int i = 0; i < 2; ++i) test::PutLe(v, 0xFFFFFF, 4);
  v.resize(v.size() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
  test::WriteBytes(file, v);
}

TEST(MatchPictures, EachFileIsOneSurfaceSharedByItsSprites) {
  test::Match m(test::Folder(100, 100, 500, 100,
                             {{1, 10, 300}, {2, 100, 300}, {1, 200, 300}, {7, 300, 300}, {7, 400, 300}}));
  TfrmDD& f = m.form();
  ASSERT_TRUE(f.InGame);
  EXPECT_EQ(f.Objects[2].Surface, f.Objects[4].Surface);
  EXPECT_NE(f.Objects[2].Surface, f.Objects[3].Surface);
  EXPECT_EQ(f.Objects[5].Surface, f.Objects[6].Surface);
  EXPECT_EQ(f.Objects[5].Width, 32) << "a strip's width stays the sprite's own";
  EXPECT_EQ(f.Objects[5].Surface->Width(), 256);
  EXPECT_EQ(f.BombPool1[0].Surface, f.BombPool2[kPoolSize - 1].Surface);
  EXPECT_EQ(f.BulletPool1[3].Surface, f.BulletPool2[7].Surface);
  EXPECT_NE(f.RocketPool1[0].Surface, f.RocketPool2[0].Surface);
  std::set<const TSurface*> blockSurfaces;
  for (std::size_t i = 2; i < f.Objects.size(); ++i) blockSurfaces.insert(f.Objects[i].Surface.get());
  EXPECT_EQ(blockSurfaces.size(), 3u);

  // Lost and restored: each shared surface comes back once for all its
  // sprites, picture kept, and frames go on.
  const Pixel before = f.Objects[2].Surface->At(1, 1);
  f.DirectDraw->LoseAllSurfaces();
  EXPECT_EQ(f.RestoreSurfaces(), DD_OK);
  for (std::size_t i = 2; i < f.Objects.size(); ++i) EXPECT_FALSE(f.Objects[i].Surface->IsLost()) << i;
  EXPECT_FALSE(f.BulletPool2[0].Surface->IsLost());
  EXPECT_EQ(f.Objects[4].Surface->At(1, 1), before);
  const std::uint32_t flips = f.FlipCount;
  m.Frame();
  EXPECT_EQ(f.FlipCount, flips + 1);
}

// A valid 16384 x 4096 1-bit texture (within the size a picture may claim)
// used by 200 blocks: refused before it is decoded, naming the file; the
// game stays usable and a sound map starts afterwards.
TEST(MatchPictures, AMatchPastTheBudgetIsRefusedNamingTheFile) {
  test::GameFolderSpec folder = test::Folder(100, 100, 500, 100);
  for (int n = 0; n < 200; ++n) folder.map.blocks.push_back({5, 10 + n, 300});
  test::Game g(folder);
  const auto texture = g.dir().path() / "Data" / "Texture" / "1" / "5.bmp";
  WriteOneBitBmp(texture, 16384, 4096);
  TfrmDD& f = g.form();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunHandler(f, [&] { f.StartMatch(); }));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(g.platform().errors.size(), 1u);
  const std::string& error = g.platform().errors[0];
  EXPECT_NE(error.find(texture.string()), std::string::npos) << error;
  EXPECT_NE(error.find("512 MB"), std::string::npos) << error;
  EXPECT_LT(took, std::chrono::seconds(1)) << "refused before decoding";
  EXPECT_TRUE(f.InMenu);
  EXPECT_FALSE(f.InGame);

  test::WriteSolidBmp(texture, 16, 16, 0x806040);
  EXPECT_TRUE(RunHandler(f, [&] { f.StartMatch(); }));
  EXPECT_TRUE(f.InGame);
  EXPECT_EQ(g.platform().errors.size(), 1u);
}

TEST(RunHandler, RunningOutOfMemoryIsSaidInWords) {
  test::Match m;
  EXPECT_FALSE(RunHandler(m.form(), [] { throw std::bad_alloc(); }));
  ASSERT_EQ(m.platform().errors.size(), 1u);
  EXPECT_EQ(m.platform().errors[0].find("bad_alloc"), std::string::npos) << m.platform().errors[0];
  EXPECT_NE(m.platform().errors[0].find("memory"), std::string::npos) << m.platform().errors[0];
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// The pictures of ours in the modern menu: the data folder's own file wins;
// without one the picture built into the game stands in, so a folder of the
// classic files alone starts; a file there but broken is told, not replaced.
TEST(OwnPictures, TheFolderWinsAndTheBuiltInStandsInForAMissingFile) {
  enum class Folder { Own, Missing, Broken };
  const BuiltinFile* builtin = FindBuiltinFile("\\Data\\Hud\\Settings.bmp");
  ASSERT_NE(builtin, nullptr);
  ASSERT_NE(FindBuiltinFile("\\Data\\Hud\\SettingsTitle.bmp"), nullptr);
  const TBitmap built = LoadBitmapBytes("built-in", builtin->bytes);
  for (const Folder folder : {Folder::Own, Folder::Missing, Folder::Broken}) {
    test::Game g({}, [&](TfrmDD& form) {
      form.presentation.modern = true;
      const std::filesystem::path hud = std::filesystem::path(form.platform.CurrentDirectory()) / "Data" / "Hud";
      if (folder == Folder::Missing) {
        std::filesystem::remove(hud / "Settings.bmp");
        std::filesystem::remove(hud / "SettingsTitle.bmp");
      }
      if (folder == Folder::Broken) test::WriteBytes(hud / "Settings.bmp", {'B', 'M', 1, 2, 3});
    });
    const int what = static_cast<int>(folder);
    if (folder == Folder::Broken) {
      EXPECT_TRUE(g.form().Closed()) << what;
      ASSERT_EQ(g.platform().errors.size(), 1u);
      EXPECT_NE(g.platform().errors[0].find("/Data/Hud/Settings.bmp"), std::string::npos) << g.platform().errors[0];
      continue;
    }
    ASSERT_TRUE(g.form().InMenu) << what;
    EXPECT_TRUE(g.platform().errors.empty()) << what;
    const TSprite& button = g.form().modernMenu.settingsButton;
    ASSERT_TRUE(button.Surface) << what;
    const TPixelCanvas& shown = *button.Surface;
    ASSERT_EQ(shown.Width(), built.Width());
    ASSERT_EQ(shown.Height(), built.Height());
    const bool asBuiltIn = std::equal(shown.Data(), shown.Data() + built.Width() * built.Height(), built.Data());
    EXPECT_EQ(asBuiltIn, folder == Folder::Missing) << what;
    if (folder == Folder::Own) {
      EXPECT_EQ(shown.At(5, 5), PixelFromRgb(0x80, 0x60, 0x20)) << "the fixture's own colour";
    }
    EXPECT_TRUE(g.form().modernMenu.settingsTitle.Surface) << what;
  }
}

}  // namespace
}  // namespace hk
