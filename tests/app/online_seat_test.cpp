// The seat a joining game keeps on disk for joining again: kept and read back
// per address, forgotten, nothing taken from a file that is not one of ours,
// and the folder bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/online_seat.h"
#include "temp_dir.h"

namespace hk {
namespace {

TEST(OnlineSeat, KeptPerAddressAndForgotten) {
  test::TempDir dir;
  const std::filesystem::path folder = dir.path() / "seats";
  EXPECT_EQ(KeptSeat(folder, "127.0.0.1:7641"), 0u);
  ASSERT_TRUE(KeepSeat(folder, "127.0.0.1:7641", 0x0123456789abcdefu));
  ASSERT_TRUE(KeepSeat(folder, "example.org:7641", 42));
  EXPECT_EQ(KeptSeat(folder, "127.0.0.1:7641"), 0x0123456789abcdefu);
  EXPECT_EQ(KeptSeat(folder, "example.org:7641"), 42u);
  EXPECT_EQ(KeptSeat(folder, "127.0.0.1:7642"), 0u);
  ForgetSeat(folder, "127.0.0.1:7641");
  EXPECT_EQ(KeptSeat(folder, "127.0.0.1:7641"), 0u);
  EXPECT_EQ(KeptSeat(folder, "example.org:7641"), 42u);
  // No folder at all (no HOME): nothing kept, nothing read.
  EXPECT_FALSE(KeepSeat({}, "127.0.0.1:7641", 1));
  EXPECT_EQ(KeptSeat({}, "127.0.0.1:7641"), 0u);
}

TEST(OnlineSeat, AFileNotOfOursGivesNoSeat) {
  test::TempDir dir;
  const std::filesystem::path folder = dir.path() / "seats";
  ASSERT_TRUE(KeepSeat(folder, "h:1", 7));
  ASSERT_EQ(KeptSeat(folder, "h:1"), 7u);
  const std::string name = "seats/h_1.seat";
  for (const std::string& bytes : std::vector<std::string>{"0123456789abcdeg\n", "0123456789abcdef", "0123456789ABCDEF\n",
                                  "0123456789abcdef\n\n", std::string(1 << 20, '0')}) {
    dir.Write(name, bytes);
    EXPECT_EQ(KeptSeat(folder, "h:1"), 0u) << bytes.substr(0, 20);
  }
  std::filesystem::remove(folder / "h_1.seat");
  std::filesystem::create_directory(folder / "h_1.seat");
  EXPECT_EQ(KeptSeat(folder, "h:1"), 0u);
}

TEST(OnlineSeat, TheFolderKeepsTheNewestSeats) {
  test::TempDir dir;
  const std::filesystem::path folder = dir.path() / "seats";
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (std::size_t i = 0; i < kMaxKeptSeats + 4; ++i) {
    ASSERT_TRUE(KeepSeat(folder, "h:" + std::to_string(i + 1), i + 1));
    // Each older than the next.
    std::filesystem::last_write_time(folder / ("h_" + std::to_string(i + 1) + ".seat"),
                                     old + std::chrono::seconds(static_cast<int>(i)));
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, kMaxKeptSeats);
  EXPECT_EQ(KeptSeat(folder, "h:1"), 0u);
  EXPECT_EQ(KeptSeat(folder, "h:" + std::to_string(kMaxKeptSeats + 4)), kMaxKeptSeats + 4);
}

}  // namespace
}  // namespace hk
