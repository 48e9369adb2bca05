// The map reader: records in file order, the loader's two stretches, the
// value named when a file runs out, and the refused block counts.
#include "data/map_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

#include "data_fixtures.h"

namespace hk {
namespace {

using test::Records;
using test::ErrorOf;
using test::TempDir;

TEST(MapReader, ReadsHeaderThenBlockCountAndBlocksInFileOrder) {
  TempDir dir;
  // Thirteen values: six for the header, the block count, then texture, X and Y for each of two
  // blocks. The header's values all differ, so two swapped fields would show.
  const std::string path =
      dir.Write("Maps/A.hmf", Records({-1, 2, 40, 300, 570, 310, 2, 1, 0, 448, 7, 60, 421}));
  TMapReader r;
  r.Open(path);
  const TMapHeader h = r.ReadHeader();
  EXPECT_EQ(h.BackgroundNumber, -1);  // names the background file -1.jpg
  EXPECT_EQ(h.TextureSet, 2);
  EXPECT_EQ(h.StartX1, 40);
  EXPECT_EQ(h.StartY1, 300);
  EXPECT_EQ(h.StartX2, 570);
  EXPECT_EQ(h.StartY2, 310);

  // Both models are read between the two stretches; the map stays open and
  // goes on right after the header.
  ASSERT_EQ(r.ReadBlockCount(), 2);
  // Initialisers in one declaration run from left to right, so block 0 is read before block 1. As
  // arguments of one function call the two reads would have no fixed order.
  const TMapBlock b0 = r.ReadBlock(0), b1 = r.ReadBlock(1);
  EXPECT_EQ(b0.Texture, 1);
  EXPECT_EQ(b0.X, 0);
  EXPECT_EQ(b0.Y, 448);
  EXPECT_EQ(b1.Texture, 7);
  EXPECT_EQ(b1.X, 60);
  EXPECT_EQ(b1.Y, 421);
  r.Close();
  EXPECT_FALSE(r.IsOpen());
}

TEST(MapReader, ValuesAreLittleEndianTwosComplement) {
  TempDir dir;
  // The length of 12 is needed because the data holds zero bytes: without it the string would end
  // after the first 8, and the third value would be missing.
  const std::string path = dir.Write("m.hmf", std::string("\x78\x56\x34\x12\xfe\xff\xff\xff\x00\x00\x00\x80", 12));
  TMapReader r;
  r.Open(path);
  EXPECT_EQ(r.ReadValue("a"), 0x12345678);
  EXPECT_EQ(r.ReadValue("b"), -2);
  // The bytes 00 00 00 80 make 0x80000000, the sign bit alone, which is the smallest 32-bit value.
  EXPECT_EQ(r.ReadValue("c"), INT_MIN);
}

TEST(MapReader, BlockCountZeroReadsNoBlocks) {
  TempDir dir;
  const std::string path = dir.Write("m.hmf", Records({3, 1, 40, 300, 570, 300, 0}));
  TMapReader r;
  r.Open(path);
  // The result is not used; the call moves the reader past the six header values to the count.
  r.ReadHeader();
  EXPECT_EQ(r.ReadBlockCount(), 0);
}

TEST(MapReader, TrailingBytesAfterTheLastBlockAreIgnored) {
  TempDir dir;
  // Three extra bytes, fewer than one value needs: the reader stops after the announced blocks and
  // does not ask whether the file ends there.
  const std::string path = dir.Write("m.hmf", Records({3, 1, 40, 300, 570, 300, 1, 5, 10, 100}) + "\x01\x02\x03");
  TMapReader r;
  r.Open(path);
  r.ReadHeader();
  ASSERT_EQ(r.ReadBlockCount(), 1);
  const TMapBlock b = r.ReadBlock(0);
  EXPECT_EQ(b.Texture, 5);
  EXPECT_EQ(b.X, 10);
  EXPECT_EQ(b.Y, 100);
}

// A file announcing two blocks but cut inside the second fails at the first
// value that is not there whole.
TEST(MapReader, FileShorterThanItsBlocksFailsAtTheFirstMissingValue) {
  struct Case {
    std::size_t keep;  // bytes of block 1 still in the file
    const char* what;
  } cases[] = {{0, "block 1's texture number"}, {2, "block 1's texture number"}, {4, "block 1's X"},
               {7, "block 1's X"},              {8, "block 1's Y"},               {11, "block 1's Y"}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string whole = Records({3, 1, 40, 300, 570, 300, 2, 1, 0, 448, 9, 9, 9});
    // The whole file is 52 bytes and block 1 its last 12. With keep 7 it is cut to 47: the texture
    // number is whole, but X has only 3 of its 4 bytes, so X is the value named.
    const std::string path = dir.Write("Maps/A.hmf", whole.substr(0, whole.size() - 12 + c.keep));
    TMapReader r;
    r.Open(path);
    r.ReadHeader();
    // The count is accepted although the blocks are not all there; the shortage shows only when a
    // block is read.
    ASSERT_EQ(r.ReadBlockCount(), 2);
    r.ReadBlock(0);
    EXPECT_EQ(ErrorOf([&] { r.ReadBlock(1); }), "Map file \"" + path + "\" ends before " + c.what) << c.keep;
  }
}

TEST(MapReader, FileShorterThanTheHeaderFailsAtTheHeaderValue) {
  TempDir dir;
  // Two whole values and then fewer than the four bytes the third needs, so the error names the
  // third header value.
  const std::string path = dir.Write("m.hmf", Records({3, 1}) + "\x28\x00");
  TMapReader r;
  r.Open(path);
  EXPECT_EQ(ErrorOf([&] { r.ReadHeader(); }), "Map file \"" + path + "\" ends before player 1's start X");

  // Here the header is complete at 24 bytes and reads without error; the failure belongs to the
  // count.
  const std::string noCount = dir.Write("n.hmf", Records({3, 1, 40, 300, 570, 300}));
  TMapReader n;
  n.Open(noCount);
  n.ReadHeader();
  EXPECT_EQ(ErrorOf([&] { n.ReadBlockCount(); }), "Map file \"" + noCount + "\" ends before the block count");
}

TEST(MapReader, MissingFileNamesTheFile) {
  TempDir dir;
  const std::string path = dir / "Maps/Nowhere.hmf";
  TMapReader r;
  const std::string error = ErrorOf([&] { r.Open(path); });
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // and leaves the message free to go on after the path.
  EXPECT_EQ(error.rfind("Cannot open map file \"" + path + "\"", 0), 0u) << error;
  EXPECT_FALSE(r.IsOpen());
}

TEST(MapReader, BlockCountOutsideZeroTo65533IsRefused) {
  // The two nearest values outside the range and the two extremes of the type.
  for (std::int32_t count : {-1, 65534, INT_MIN, INT_MAX}) {
    TempDir dir;
    const std::string path = dir.Write("m.hmf", Records({3, 1, 40, 300, 570, 300, count}));
    TMapReader r;
    r.Open(path);
    r.ReadHeader();
    const std::string error = ErrorOf([&] { r.ReadBlockCount(); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // The message gives the number signed, as the file holds it: -1 appears as -1, not as a large
    // unsigned value.
    EXPECT_NE(error.find("block count of " + std::to_string(count)), std::string::npos) << error;
  }
  // Both ends of the range are accepted. The files hold no blocks at all, which does not matter as
  // none is read.
  for (std::int32_t count : {0, 65533}) {
    TempDir dir;
    TMapReader r;
    r.Open(dir.Write("m.hmf", Records({3, 1, 40, 300, 570, 300, count})));
    r.ReadHeader();
    EXPECT_EQ(r.ReadBlockCount(), count);
  }
}

}  // namespace
}  // namespace hk
