// Pictures from files: the bitmap kinds a game folder may hold, JPEG pictures
// fitted into their target size, and broken or missing files reported by name.
#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/video/image_loading.h"
#include "fixture_game.h"

namespace hk {
namespace {

using test::TempDir;

TEST(LoadBitmapFile, TwentyFourBitColoursNarrowToFiveSixFive) {
  TempDir dir;
  const auto file = dir.path() / "a.bmp";
  test::WriteBmp(file, 3, 2, [](int x, int y) { return x == 0 ? 0xFFFFFFu : y == 0 ? 0xFAFEFAu : 0x804020u; });
  const TBitmap b = LoadBitmapFile(file.string());
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.At(0, 0), 0xFFFF);
  EXPECT_EQ(b.At(1, 0), 0xFFFF) << "near-white narrows onto white";
  EXPECT_EQ(b.At(2, 1), PixelFromRgb(0x80, 0x40, 0x20));
}

// Writes an SDL surface of the given format with a known picture.
void SaveWithSdl(const std::string& file, Uint32 format) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 3, SDL_BITSPERPIXEL(format), format);
  ASSERT_NE(s, nullptr);
  if (s->format->palette) {
    SDL_Color colors[3] = {{255, 255, 255, 255}, {200, 16, 40, 255}, {0, 0, 0, 255}};
    SDL_SetPaletteColors(s->format->palette, colors, 0, 3);
  }
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  SDL_Rect r{1, 1, 2, 1};
  SDL_FillRect(s, &r, SDL_MapRGB(s->format, 200, 16, 40));
  ASSERT_EQ(SDL_SaveBMP(s, file.c_str()), 0);
  SDL_FreeSurface(s);
}

TEST(LoadBitmapFile, PaletteAndThirtyTwoBitBitmapsRead) {
  TempDir dir;
  for (Uint32 format : {SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565}) {
    const std::string file = (dir.path() / "p.bmp").string();
    SaveWithSdl(file, format);
    const TBitmap b = LoadBitmapFile(file);
    ASSERT_EQ(b.Width(), 4) << SDL_GetPixelFormatName(format);
    EXPECT_EQ(b.At(0, 0), 0xFFFF) << SDL_GetPixelFormatName(format);
    EXPECT_EQ(b.At(1, 1), PixelFromRgb(200, 16, 40)) << SDL_GetPixelFormatName(format);
    EXPECT_EQ(b.At(3, 2), 0xFFFF) << SDL_GetPixelFormatName(format);
  }
}

TEST(LoadBitmapFile, RunLengthEncodedPaletteBitmapReads) {
  // 2 x 2, 8 bits a pixel, compression 1 (RLE8), palette of two colours.
  std::vector<std::uint8_t> v = {'B', 'M'};
  const std::vector<std::uint8_t> rle = {2, 1, 0, 0, 1, 0, 1, 1, 0, 1};  // bottom row: 1 1; top row: 0 1
  const std::uint32_t offset = 14 + 40 + 2 * 4;
  test::PutLe(v, offset + static_cast<std::uint32_t>(rle.size()), 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, offset, 4);
  test::PutLe(v, 40, 4);
  test::PutLe(v, 2, 4);
  test::PutLe(v, 2, 4);
  test::PutLe(v, 1, 2);
  test::PutLe(v, 8, 2);
  test::PutLe(v, 1, 4);
  test::PutLe(v, static_cast<std::uint32_t>(rle.size()), 4);
  test::PutLe(v, 2835, 4);
  test::PutLe(v, 2835, 4);
  test::PutLe(v, 2, 4);
  test::PutLe(v, 2, 4);
  test::PutLe(v, 0x00FFFFFF, 4);  // index 0: white (B, G, R, 0)
  test::PutLe(v, 0x00FF0000, 4);  // index 1: red
  v.insert(v.end(), rle.begin(), rle.end());
  TempDir dir;
  test::WriteBytes(dir.path() / "rle.bmp", v);
  const TBitmap b = LoadBitmapFile((dir.path() / "rle.bmp").string());
  ASSERT_EQ(b.Width(), 2);
  EXPECT_EQ(b.At(0, 1), 0xF800);
  EXPECT_EQ(b.At(1, 1), 0xF800);
  EXPECT_EQ(b.At(0, 0), 0xFFFF);
  EXPECT_EQ(b.At(1, 0), 0xF800);
}

TEST(LoadJpegPicture, SmallerPictureFillsTheTopLeftAndLargerIsCut) {
  TempDir dir;
  const auto small = dir.path() / "small.jpg";
  const auto large = dir.path() / "large.jpg";
  test::WriteJpeg(small, 100, 50, [](int, int) { return 0xE0E0E0u; });
  test::WriteJpeg(large, 300, 200, [](int x, int y) { return x < 160 && y < 46 ? 0x20C040u : 0x0000F0u; });

  const TBitmap a = LoadJpegPicture(small.string(), 160, 46);
  ASSERT_EQ(a.Width(), 160);
  ASSERT_EQ(a.Height(), 46);
  EXPECT_NEAR(a.At(50, 20) >> 11, 0xE0 >> 3, 1) << "covered part holds the picture";
  EXPECT_EQ(a.At(120, 20), 0) << "the rest stays black";

  const TBitmap b = LoadJpegPicture(large.string(), 160, 46);
  ASSERT_EQ(b.Width(), 160);
  // Only the top-left 160 x 46 of the larger picture: all of it green.
  for (int y = 2; y < 44; y += 7)
    for (int x = 2; x < 158; x += 13) EXPECT_GT((b.At(x, y) >> 5) & 0x3F, 40) << x << "," << y;
}

TEST(PictureFiles, MissingTruncatedAndCorruptFilesNameTheFile) {
  TempDir dir;
  test::WriteBmp(dir.path() / "good.bmp", 8, 8, [](int, int) { return 0x102030u; });
  test::WriteJpeg(dir.path() / "good.jpg", 32, 32, [](int, int) { return 0x102030u; });
  auto cut = [&](const char* from, const char* to, std::size_t keep) {
    std::ifstream in(dir.path() / from, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(keep);
    test::WriteBytes(dir.path() / to, bytes);
  };
  cut("good.bmp", "short.bmp", 40);
  cut("good.jpg", "short.jpg", 100);
  test::WriteBytes(dir.path() / "junk.bmp", std::vector<std::uint8_t>(300, 0x5A));
  test::WriteBytes(dir.path() / "junk.jpg", std::vector<std::uint8_t>(300, 0x5A));

  for (const char* name : {"missing.bmp", "short.bmp", "junk.bmp"}) {
    const std::string file = (dir.path() / name).string();
    try {
      LoadBitmapFile(file);
      ADD_FAILURE() << name << " loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
  for (const char* name : {"missing.jpg", "short.jpg", "junk.jpg"}) {
    const std::string file = (dir.path() / name).string();
    try {
      LoadJpegPicture(file, 64, 64);
      ADD_FAILURE() << name << " loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

TEST(PictureCache, DecodesAFileOnceForAllItsSprites) {
  TempDir dir;
  const auto file = (dir.path() / "block.bmp").string();
  test::WriteBmp(file, 4, 4, [](int, int) { return 0x112233u; });
  PictureCache cache;
  auto a = cache.Bitmap(file);
  auto b = cache.Bitmap(file);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(cache.Size(), 1u);
}

}  // namespace
}  // namespace hk
