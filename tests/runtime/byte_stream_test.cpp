// The shared byte reader and writer at their edges: every cut of a stream,
// counts over their limits, numbers over their width, bytes left over, and
// a fault that sticks.
#include "runtime/byte_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hk {
namespace {

// One of each field the writer has, read back by the matching reads.
std::vector<std::uint8_t> EveryField() {
  // The braced 0xAB becomes the stream's first byte, a header that the tests skip by starting
  // their readers at offset 1.
  ByteWriter w{0xAB};
  w.U8(0x12);
  w.U16(0x3456);
  w.U32(0x789ABCDEu);
  w.U64(0x0123456789ABCDEFull);
  // The largest value takes the variable-length form to its full five bytes, so the cuts tried
  // below also fall inside a number.
  w.Var(0xFFFFFFFFu);
  w.Counted(std::string("name"), 1, 64);
  w.Counted(std::vector<std::uint8_t>{1, 2, 3}, 2, 16);
  return w.Take();
}

struct Read {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0, var = 0;
  std::uint64_t u64 = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
};

// The reads must keep the writer's order, count widths (1, then 2 bytes) and limits (64, then 16),
// since the stream carries no field tags. Each is its own statement, which fixes that order.
Read ReadEveryField(ByteReader& r) {
  Read got;
  got.u8 = r.U8();
  got.u16 = r.U16();
  got.u32 = r.U32();
  got.u64 = r.U64();
  got.var = r.Var32();
  got.text = r.CountedText(1, 64);
  got.bytes = r.CountedBytes(2, 16);
  return got;
}

TEST(ByteStream, EveryFieldReadsBackFromAfterTheHeader) {
  const auto bytes = EveryField();
  // Stops here if the header is missing, because every later read would then be shifted by a byte.
  ASSERT_EQ(bytes[0], 0xAB);
  ByteReader r(bytes.data(), bytes.size(), 1);
  const Read got = ReadEveryField(r);
  EXPECT_EQ(r.Finish(), ByteFault::None);
  EXPECT_EQ(got.u8, 0x12);
  EXPECT_EQ(got.u16, 0x3456);
  EXPECT_EQ(got.u32, 0x789ABCDEu);
  EXPECT_EQ(got.u64, 0x0123456789ABCDEFull);
  EXPECT_EQ(got.var, 0xFFFFFFFFu);
  EXPECT_EQ(got.text, "name");
  EXPECT_EQ(got.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ByteStream, EveryCutOfAStreamIsTooShortAndYieldsNothingAfterTheCut) {
  const auto bytes = EveryField();
  // Starts at 1 because the reader begins after the header byte, and stops one short of the whole
  // stream, which would read without a fault.
  for (std::size_t size = 1; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    ByteReader r(bytes.data(), size, 1);
    const Read got = ReadEveryField(r);
    EXPECT_EQ(r.fault(), ByteFault::TooShort);
    EXPECT_EQ(r.Finish(), ByteFault::TooShort);
    // The last field never arrives whole, so it reads as empty.
    EXPECT_TRUE(got.bytes.empty());
  }
}

TEST(ByteStream, BytesLeftOverAreTooLong) {
  auto bytes = EveryField();
  bytes.push_back(0);
  ByteReader r(bytes.data(), bytes.size(), 1);
  ReadEveryField(r);
  // Reading alone does not object to the extra byte; only Finish looks at what is left.
  EXPECT_EQ(r.fault(), ByteFault::None);
  EXPECT_EQ(r.Finish(), ByteFault::TooLong);
}

struct CountCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Width of the count in front of the run, in bytes, low byte first: {2, 0} with a width of 2 is
  // a count of 2.
  int countBytes;
  std::size_t most;
  ByteFault fault;
  std::size_t leftAfter;  // bytes the read leaves unread
};

class CountedRun : public testing::TestWithParam<CountCase> {};

TEST_P(CountedRun, IsReadOnlyWithinItsLimitAndTheBytesThere) {
  const CountCase& c = GetParam();
  ByteReader r(c.bytes.data(), c.bytes.size());
  const auto got = r.CountedBytes(c.countBytes, c.most);
  EXPECT_EQ(r.fault(), c.fault);
  EXPECT_EQ(r.Left(), c.leftAfter);
  if (c.fault != ByteFault::None) {
    EXPECT_TRUE(got.empty());
  }
}

// A count over its limit is consumed but its run is not: {3, 0, 7, 8, 9} leaves 3 bytes. A count
// that is itself cut consumes nothing, so {5} leaves 1. The huge count has SIZE_MAX as its limit,
// so only the comparison with the one byte left can refuse it. The names become test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edges, CountedRun,
    testing::Values(CountCase{"AtItsLimit", {2, 0, 7, 8}, 2, 2, ByteFault::None, 0},
                    CountCase{"OverItsLimitReadsNoneOfIt", {3, 0, 7, 8, 9}, 2, 2, ByteFault::BadValue, 3},
                    CountCase{"LongerThanTheBytesLeft", {9, 0, 7, 8}, 2, 100, ByteFault::TooShort, 2},
                    CountCase{"HugeFourByteCount", {0xFF, 0xFF, 0xFF, 0xFF, 1}, 4, SIZE_MAX, ByteFault::TooShort, 1},
                    CountCase{"TheCountItselfCut", {5}, 2, 100, ByteFault::TooShort, 1},
                    CountCase{"Empty", {0}, 1, 0, ByteFault::None, 0}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

struct VarCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  ByteFault fault;
  std::uint32_t value;
};

class Var32 : public testing::TestWithParam<VarCase> {};

TEST_P(Var32, ReadsWhatFitsAndRefusesTheRest) {
  const VarCase& c = GetParam();
  ByteReader r(c.bytes.data(), c.bytes.size());
  EXPECT_EQ(r.Var32(), c.value);
  EXPECT_EQ(r.fault(), c.fault);
}

// Each byte carries seven bits, lowest first, and its top bit says another follows. Four bytes
// give 28 bits, so the fifth may add only four: 0x0F completes 0xFFFFFFFF, while 0x1F would set a
// 33rd bit.
INSTANTIATE_TEST_SUITE_P(
    Edges, Var32,
    testing::Values(VarCase{"OneByte", {0x7F}, ByteFault::None, 0x7F},
                    VarCase{"Widest", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, ByteFault::None, 0xFFFFFFFFu},
                    VarCase{"OverThirtyTwoBits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, ByteFault::BadValue, 0},
                    VarCase{"SixBytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, ByteFault::BadValue, 0},
                    VarCase{"Cut", {0x80, 0x80}, ByteFault::TooShort, 0}),
    [](const testing::TestParamInfo<VarCase>& info) { return std::string(info.param.name); });

TEST(ByteStream, TheFirstFaultSticksAndLaterReadsYieldZero) {
  const std::vector<std::uint8_t> bytes = {200, 1, 2, 3, 4, 5, 6, 7, 8};
  ByteReaderOf<ByteFault> r(bytes.data(), bytes.size());
  r.CountedText(1, 10);  // a count of 200: over the limit
  ASSERT_EQ(r.fault(), ByteFault::BadValue);
  // Eight bytes are still unread, enough for this number, so the zero comes from the earlier fault
  // and not from a shortage.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Raw(1), nullptr);
  // A later fault must not replace the first, nor may Finish turn it into TooLong for the bytes
  // still unread.
  r.Fail(ByteFault::TooShort);
  EXPECT_EQ(r.Finish(), ByteFault::BadValue);
}

TEST(ByteStream, TheWriterCutsARunToItsLimitAndToWhatItsCountCanSay) {
  const std::string longName(300, 'x');
  ByteWriter limited;
  limited.Counted(longName, 2, 10);
  EXPECT_EQ(limited.Size(), 2u + 10u);
  ByteWriter narrow;
  // With no limit given, the one-byte count sets it: 300 is cut to 255. Writing 300 into that byte
  // unreduced would leave 44, and the reader would take the rest of the run for other fields.
  narrow.Counted(longName, 1);
  const auto bytes = narrow.Take();
  ASSERT_EQ(bytes.size(), 1u + 255u);
  EXPECT_EQ(bytes[0], 255);
  ByteReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.CountedText(1, 255), std::string(255, 'x'));
  EXPECT_EQ(r.Finish(), ByteFault::None);
}

}  // namespace
}  // namespace hk
