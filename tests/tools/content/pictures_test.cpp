// The picture writers of the content generator: files the game's loaders and
// SDL read back exactly as they were drawn.
#include <SDL.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_writer.h"
#include "jpeg_writer.h"
#include "raster.h"

namespace hk::content {
namespace {

// Encodes small pictures and checks the result with independent decoders, SDL for BMP and libjpeg
// for JPEG, then tests the raster helpers directly. The BMP tests take their input from Checker,
// which gives each pixel its own colour at the sizes used here, so swapped channels, flipped rows
// or shifted columns show up as mismatches. BMP pixels must come back exact, while the JPEG test
// allows a bounded error per channel.
Image Checker(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.Set(x, y, {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60), static_cast<std::uint8_t>(200 - x * y)});
  return image;
}

TEST(BmpWriter, RoundTripsThroughSdlForRowsThatNeedPadding) {
  for (const int width : {1, 2, 3, 4, 5}) {
    const Image image = Checker(width, 3);
    const std::vector<std::uint8_t> bytes = EncodeBmp(image);
    // Rows are padded up to a multiple of 4 bytes: width 1 takes 3 bytes and is stored as 4, width
    // 4 takes 12 and needs none, width 5 takes 15 and is stored as 16.
    const size_t stride = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), 54 + stride * 3) << "width " << width;
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // BMP stores blue first; converting to RGB24 fixes the byte order as red, green, blue for the
    // comparison below.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->w, width);
    ASSERT_EQ(rgb->h, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows are stepped by the surface's pitch because SDL may pad them beyond width * 3.
        const auto* p = static_cast<const std::uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 3;
        const Rgb want = image.At(x, y);
        EXPECT_EQ(p[0], want.r) << x << "," << y;
        EXPECT_EQ(p[1], want.g) << x << "," << y;
        EXPECT_EQ(p[2], want.b) << x << "," << y;
      }
    SDL_FreeSurface(rgb);
  }
}

TEST(BmpWriter, FailureNamesTheFile) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "hk-gfx-blocked" / "x.bmp";
  // Clears whatever an interrupted run left under this name, then makes sure only the folder above
  // it exists, so the name is free for the plain file.
  std::filesystem::remove_all(file.parent_path());
  std::filesystem::create_directories(file.parent_path().parent_path());
  // A plain file where the folder should be makes the write fail.
  { std::FILE* f = std::fopen(file.parent_path().c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  try {
    WriteBmp(file, Checker(2, 2));
    FAIL() << "writing below a file succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.bmp"), std::string::npos) << e.what();
  }
  std::filesystem::remove(file.parent_path());
}

TEST(JpegWriter, WritesBaselineFullColourPictures) {
  Image image(32, 16, {200, 40, 30});
  // The colours meet at x = 16, a multiple of the 8-pixel JPEG block, so no block mixes the two.
  image.FillRect(16, 0, 16, 16, {30, 60, 190});
  const std::vector<std::uint8_t> bytes = EncodeJpeg(image);
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  EXPECT_FALSE(info.progressive_mode);
  EXPECT_EQ(info.image_width, 32u);
  EXPECT_EQ(info.image_height, 16u);
  EXPECT_EQ(info.comp_info[1].h_samp_factor, info.comp_info[0].h_samp_factor);  // no chroma subsampling
  // The output colour space has to be set after the header is read, which fills in defaults, and
  // before decompression starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(32 * 3);
  JSAMPROW rows[1] = {row.data()};
  int worst = 0;
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < 32; ++x) {
      const Rgb want = image.At(x, y);
      worst = std::max({worst, std::abs(row[x * 3] - want.r), std::abs(row[x * 3 + 1] - want.g), std::abs(row[x * 3 + 2] - want.b)});
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  EXPECT_LE(worst, 24);
}

TEST(Raster, ColoursNearTheKeyFallTogetherIn16Bits) {
  // 248 and 252 are the lowest values that share white's top 5 and 6 bits (248 >> 3 = 31, 252 >> 2
  // = 63); 247 gives 30 and 251 gives 62, so one such channel is enough to differ.
  struct Case {
    Rgb colour;
    bool transparent;
  } const cases[] = {{{255, 255, 255}, true}, {{250, 254, 250}, true}, {{248, 252, 248}, true},
                     {{247, 255, 255}, false}, {{255, 251, 255}, false}, {{236, 238, 240}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Same565(c.colour, kKeyWhite), c.transparent) << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

TEST(Raster, ArtRowsBecomePixelsAndUnknownSymbolsStayKeyed) {
  // The palette has no entry for '.', and the second row is one symbol shorter than the first,
  // which sets the width of 3.
  const Image art = FromArt({"ab.", ".b"}, {{'a', {10, 20, 30}}, {'b', {40, 50, 60}}});
  ASSERT_EQ(art.Width(), 3);
  ASSERT_EQ(art.Height(), 2);
  EXPECT_EQ(art.At(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(art.At(1, 1), (Rgb{40, 50, 60}));
  EXPECT_EQ(art.At(2, 0), kKeyWhite);
  EXPECT_EQ(art.At(2, 1), kKeyWhite);  // short rows are padded with the key
  EXPECT_EQ(art.FlippedX().At(2, 0), (Rgb{10, 20, 30}));
}

}  // namespace
}  // namespace hk::content
