// Loading a match without a window: a refusal names the file. That the state
// is the window's load, sprite for sprite, is the window's test
// (tests/app/level_loading_test.cpp).
#include "data/match_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core_match.h"

namespace hk {
namespace {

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
