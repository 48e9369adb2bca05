// The generated benchmark maps.
#include "bench_maps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app/application.h"

namespace hk::bench {

// Block pictures of texture set 1 by number: plain ones of a few small
// sizes, and the fuel pad and deadly strips (drawn 32 wide).
const std::map<int, std::pair<int, int>> kSpreadTextures = {{1, {4, 4}},  {2, {8, 8}},  {3, {12, 12}},  {4, {16, 16}},
                                                            {5, {16, 8}}, {6, {8, 16}}, {7, {256, 19}}, {8, {384, 17}}};

hk::test::GameFolderSpec SpreadFolder(int blocks) {
  hk::test::GameFolderSpec folder;
  folder.textures = kSpreadTextures;
  folder.map.x1 = 100;
  folder.map.y1 = 60;
  folder.map.x2 = 500;
  folder.map.y2 = 60;
  constexpr int kSpanX = 640 - 32, kSpanY = 440 - 19;
  const int columns =
      std::max(1, static_cast<int>(std::lround(std::sqrt(blocks * static_cast<double>(kSpanX) / kSpanY))));
  const int rows = std::max(1, (blocks + columns - 1) / columns);
  folder.map.blocks.reserve(static_cast<std::size_t>(blocks));
  for (int i = 0; i < blocks; ++i) {
    const int texture = i % 29 == 7 ? 7 : i % 31 == 8 ? 8 : 1 + (i * 5 + i / columns) % 6;
    folder.map.blocks.push_back({texture, (i % columns) * kSpanX / columns, 40 + (i / columns) * kSpanY / rows});
  }
  return folder;
}

hk::test::GameFolderSpec SameSpotFolder(int blocks) {
  hk::test::GameFolderSpec folder;
  folder.textures = kSpreadTextures;
  folder.map.x1 = 100;
  folder.map.y1 = 60;
  folder.map.x2 = 500;
  folder.map.y2 = 60;
  folder.map.blocks.assign(static_cast<std::size_t>(blocks), {4, 300, 250});
  return folder;
}

bool CopyShippedGame(const hk::test::TempDir& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(HK_GAME_DIR) / ".content-stamp", ec)) return false;
  std::filesystem::copy(HK_GAME_DIR, dir.path(), std::filesystem::copy_options::recursive, ec);
  return !ec;
}

hk::test::MapSpec ShippedSpreadMap(int blocks) {
  hk::test::MapSpec map = SpreadFolder(blocks).map;
  for (std::size_t i = 0; i < map.blocks.size(); ++i) map.blocks[i].texture = 1 + static_cast<int>(i % 10);
  return map;
}

bool StartGameIn(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir) {
  platform.SetCurrentDirectoryOverride(dir.str());
  return hk::RunHandler(form, [&] {
    form.FormCreate();
    form.FormActivate();
  });
}

bool StartGame(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir,
               const hk::test::GameFolderSpec& folder) {
  hk::test::WriteGameFolder(dir.path(), folder);
  platform.SetCurrentDirectoryOverride(dir.str());
  return hk::RunHandler(form, [&] {
    form.FormCreate();
    form.FormActivate();
  });
}

}  // namespace hk::bench
