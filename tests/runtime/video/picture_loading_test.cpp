// Pictures from files: the bitmap kinds a game folder may hold, JPEG pictures
// fitted into their target size, and broken or missing files reported by name.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>

#include "runtime/video/bitmap_file.h"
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

// An RLE bitmap with a two-colour palette (black, white) and these bytes of
// packed pixels.
std::vector<std::uint8_t> RleBitmap(long long w, long long h, int bits, std::uint32_t compression,
                                    const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> v = {'B', 'M'};
  test::PutLe(v, static_cast<std::uint32_t>(14 + 40 + 8 + data.size()), 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 14 + 40 + 8, 4);
  test::PutLe(v, 40, 4);
  test::PutLe(v, static_cast<std::uint32_t>(w), 4);
  test::PutLe(v, static_cast<std::uint32_t>(h), 4);
  test::PutLe(v, 1, 2);
  test::PutLe(v, static_cast<std::uint32_t>(bits), 2);
  test::PutLe(v, compression, 4);
  test::PutLe(v, static_cast<std::uint32_t>(data.size()), 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 2, 4);  // colours used
  test::PutLe(v, 0, 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 0xFFFFFF, 4);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// A JPEG with `count` comment segments of 65,533 bytes after its start.
std::vector<std::uint8_t> WithComments(std::vector<std::uint8_t> jpeg, int count) {
  std::vector<std::uint8_t> comment = {0xFF, 0xFE, 0xFF, 0xFF};
  comment.resize(2 + 0xFFFF, 'c');
  for (int i = 0; i < count; ++i) jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
  return jpeg;
}

// A bitmap header as the test wants it: the 14-byte file header, then a
// header of `headerSize` bytes with the given size, depth and compression;
// `length` cuts or pads the file (0: just the headers).
std::vector<std::uint8_t> BitmapHead(std::uint32_t headerSize, std::int64_t w, std::int64_t h, int bits,
                                     std::uint32_t compression = 0, std::size_t length = 0) {
  std::vector<std::uint8_t> v = {'B', 'M'};
  test::PutLe(v, 0, 4);
  test::PutLe(v, 0, 4);
  test::PutLe(v, 14 + headerSize, 4);
  test::PutLe(v, headerSize, 4);
  if (headerSize == 12) {
    test::PutLe(v, static_cast<std::uint32_t>(w), 2);
    test::PutLe(v, static_cast<std::uint32_t>(h), 2);
    test::PutLe(v, 1, 2);
    test::PutLe(v, static_cast<std::uint32_t>(bits), 2);
  } else {
    test::PutLe(v, static_cast<std::uint32_t>(w), 4);
    test::PutLe(v, static_cast<std::uint32_t>(h), 4);
    test::PutLe(v, 1, 2);
    test::PutLe(v, static_cast<std::uint32_t>(bits), 2);
    test::PutLe(v, compression, 4);
  }
  v.resize(length ? length : std::max<std::size_t>(v.size(), 14 + headerSize), 0);
  return v;
}

// A JPEG file whose frame header claims another size (and, for a
// progressive one, the same picture stored progressively).
std::vector<std::uint8_t> JpegClaiming(const std::filesystem::path& good, int w, int h, bool progressive) {
  std::ifstream in(good, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      if (progressive) bytes[i + 1] = 0xC2;
      bytes[i + 5] = static_cast<std::uint8_t>(h >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(h);
      bytes[i + 7] = static_cast<std::uint8_t>(w >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(w);
      break;
    }
  return bytes;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Every header kind is checked before anything is allocated for the picture
// it claims, whatever the length of the file: refused within a second,
// without taking memory, naming the file.
TEST(PictureFiles, ClaimedSizesAreCheckedBeforeAnythingIsAllocated) {
  TempDir dir;
  test::WriteJpeg(dir.path() / "good.jpg", 32, 32, [](int, int) { return 0x102030u; });
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* said;
  };
  const Case cases[] = {
      // The file that once took 17 GB: 25 bytes, cut inside its core header.
      {"core25.bmp", BitmapHead(12, 57120, 53008, 1, 0, 25), "ends inside its 12-byte header"},
      {"core.bmp", BitmapHead(12, 57120, 53008, 8), "impossible size (57120 x 53008)"},
      {"core_no_pixels.bmp", BitmapHead(12, 4000, 4000, 24), "needs"},
      {"info40.bmp", BitmapHead(40, 100000, 10, 24), "impossible size"},
      {"info40_no_pixels.bmp", BitmapHead(40, 16384, 4096, 32), "needs"},
      {"info40_cut.bmp", BitmapHead(40, 16384, 4096, 8, 0, 30), "ends inside its 40-byte header"},
      {"info40_1bit.bmp", BitmapHead(40, 16384, 4096, 1), "needs"},
      {"info52.bmp", BitmapHead(52, 16385, 1, 24), "impossible size"},
      {"info56.bmp", BitmapHead(56, 9000, 9000, 16), "impossible size"},
      {"os2_64.bmp", BitmapHead(64, 16384, 16384, 4), "impossible size"},
      {"v4_topdown.bmp", BitmapHead(108, 20000, -20000, 24), "impossible size (20000 x 20000)"},
      {"v5_cut.bmp", BitmapHead(124, 10, 10, 24, 0, 100), "ends inside its 124-byte header"},
      {"v5_extremes.bmp", BitmapHead(124, 0x7FFFFFFF, -0x7FFFFFFF, 32), "impossible size"},
      {"header16.bmp", BitmapHead(16, 57120, 53008, 8), "16-byte header"},
      {"rle8.bmp", BitmapHead(40, 65535, 65535, 8, 1), "impossible size"},
      {"tiny.bmp", {'B', 'M', 1, 0, 0}, "ends inside"},
      // Two bytes of RLE data (the end of the picture) claiming the largest size.
      {"rle8_two_bytes.bmp", RleBitmap(16384, 4096, 8, 1, {0, 1}), "2 bytes of RLE data are too few"},
      {"rle4_two_bytes.bmp", RleBitmap(16384, 4096, 4, 2, {0, 1}), "2 bytes of RLE data are too few"},
      // One scan more than any picture is allowed; a thousand scans over a
      // 2,048 x 2,048 picture, each going over its 65,536 blocks.
      {"scans_101.jpg", test::ProgressiveJpegBytes(64, 64, 3, 91), "split into too many scans: more than 100"},
      {"scans_1000.jpg", test::ProgressiveJpegBytes(2048, 2048, 1, 1000), "would take too long to decode"},
      // A small picture behind 130 comments of 64 KB: more bytes than any
      // picture may take.
      {"long.jpg", WithComments(test::ProgressiveJpegBytes(64, 64, 3, 0), 130), "longer than the 8 MB"},
      {"huge.jpg", JpegClaiming(dir.path() / "good.jpg", 60000, 60000, false), "impossible size (60000 x 60000)"},
      {"progressive.jpg", JpegClaiming(dir.path() / "good.jpg", 16000, 4000, true), "progressive"},
  };
  for (const Case& c : cases) {
    const std::string file = (dir.path() / c.name).string();
    test::WriteBytes(file, c.bytes);
    const bool jpeg = file.ends_with(".jpg");
    const long peakBefore = PeakKilobytes();
    const auto started = std::chrono::steady_clock::now();
    try {
      if (jpeg)
        LoadJpegPicture(file, 640, 440);
      else
        LoadBitmapFile(file);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const std::runtime_error& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(file), std::string::npos) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    }
    // The decoder's budgets keep this short (a fraction of a second here);
    // the limit allows a busy two-core machine under the sanitizers, where
    // the thousand scans' case took 4.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
    EXPECT_LT(PeakKilobytes() - peakBefore, 64 * 1024) << c.name;
  }
}

// An RLE header's size is checked against the bytes behind it: up to
// 2,048 x 2,048 any, beyond that two bytes for every 255 pixels.
TEST(PictureFiles, RleClaimsAreCheckedAgainstTheirBytes) {
  struct Case {
    long long w, h;
    std::uint64_t dataBytes;
    bool refused;
  };
  const Case cases[] = {
      {2048, 2048, 2, false},         {2048, 2049, 2, true},          {16384, 4096, 2, true},
      {16384, 4096, 526344, true},    {16384, 4096, 526346, false},   {1, 1, 0, false},
  };
  for (const Case& c : cases) {
    for (const auto& [bits, compression] : {std::pair{8, 1u}, std::pair{4, 2u}}) {
      const std::vector<std::uint8_t> head = RleBitmap(c.w, c.h, bits, compression, {});
      const std::string fault = BitmapHeaderFault(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()),
                                                  head.size() + c.dataBytes);
      EXPECT_EQ(!fault.empty(), c.refused) << c.w << " x " << c.h << ", " << c.dataBytes << " bytes, " << bits
                                           << " bits: " << fault;
    }
  }
}

// A blank RLE picture as large as any may be without bytes in proportion:
// two bytes that end it at once.
TEST(PictureFiles, ABlankRlePictureStillLoads) {
  TempDir dir;
  test::WriteBytes(dir.path() / "blank.bmp", RleBitmap(2048, 2048, 8, 1, {0, 1}));
  const TBitmap b = LoadBitmapFile((dir.path() / "blank.bmp").string());
  EXPECT_EQ(b.Width(), 2048);
  EXPECT_EQ(b.Height(), 2048);
}

// Progressive pictures in up to 100 scans load, also a large one in the
// encoder's own six scans.
TEST(PictureFiles, ProgressivePicturesWithinTheLimitsLoad) {
  struct Case {
    int w, h, components, repeats;
  };
  for (const Case& c : {Case{640, 440, 3, 90}, Case{4096, 4096, 1, 0}, Case{4096, 4096, 1, 5}}) {
    TempDir dir;
    const auto file = dir.path() / "p.jpg";
    test::WriteBytes(file, test::ProgressiveJpegBytes(c.w, c.h, c.components, c.repeats));
    TBitmap b(1, 1);
    ASSERT_NO_THROW(b = LoadJpegPicture(file.string(), 640, 440)) << c.w << " x " << c.h << " + " << c.repeats;
    // Mid grey, whatever the repeated refinements made of the lowest bit.
    EXPECT_NEAR((b.At(100, 100) >> 5) & 0x3F, 32, 2) << c.w << " x " << c.h << " + " << c.repeats;
  }
}

// Where the header's claims fit the file, the file still loads: the checks
// refuse nothing the decoder reads whole.
TEST(PictureFiles, HeadersThatFitTheirFileStillLoad) {
  TempDir dir;
  // A core-header bitmap: 3 x 2 pixels, 24 bits, rows padded to 12 bytes.
  std::vector<std::uint8_t> core = BitmapHead(12, 3, 2, 24);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 3; ++x) core.insert(core.end(), {0x10, 0x20, 0xF0});
    core.insert(core.end(), 3, 0);
  }
  test::WriteBytes(dir.path() / "core.bmp", core);
  const TBitmap b = LoadBitmapFile((dir.path() / "core.bmp").string());
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.At(2, 1), PixelFromRgb(0xF0, 0x20, 0x10));
}

TEST(PictureFiles, OnlyRegularFilesAreRead) {
  TempDir dir;
  const auto pipe = dir.path() / "pipe.bmp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(LoadBitmapFile(pipe.string()), std::runtime_error);
  const auto jpegPipe = dir.path() / "pipe.jpg";
  ASSERT_EQ(::mkfifo(jpegPipe.c_str(), 0600), 0);
  EXPECT_THROW(LoadJpegPicture(jpegPipe.string(), 8, 8), std::runtime_error);
  EXPECT_THROW(LoadBitmapFile("/dev/zero"), std::runtime_error);
}

// The claimed size is told before any pixel is allocated, and a refusal there
// is the load's error.
TEST(LoadBitmapFile, TellsTheSizeBeforeDecodingAndCanBeRefused) {
  TempDir dir;
  const auto file = (dir.path() / "block.bmp").string();
  test::WriteBmp(file, 5, 3, [](int, int) { return 0x112233u; });
  long long seenW = 0, seenH = 0;
  std::string seenPath;
  const TBitmap b = LoadBitmapFile(file, [&](const std::string& host, long long w, long long h) {
    seenPath = host;
    seenW = w;
    seenH = h;
  });
  EXPECT_EQ(seenPath, file);
  EXPECT_EQ(seenW, 5);
  EXPECT_EQ(seenH, 3);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_THROW(LoadBitmapFile(file, [](const std::string&, long long, long long) { throw std::runtime_error("no"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace hk
