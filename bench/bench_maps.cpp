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

namespace {

// The benchmark maps' pictures and start pads; the callers add the blocks.
hk::test::GameFolderSpec BenchFolder() {
  hk::test::GameFolderSpec folder;
  folder.textures = kSpreadTextures;
  folder.map.x1 = 100;
  folder.map.y1 = 60;
  folder.map.x2 = 500;
  folder.map.y2 = 60;
  return folder;
}

}  // namespace

// The column count is chosen so that cells come out nearly square, and rows are rounded up so that
// every block has a cell. For 100 blocks, sqrt(100 * 608 / 421) rounds to 12 columns, giving 9
// rows and 108 cells. The floor of 1 on both keeps the divisions valid for 0 blocks.
hk::test::GameFolderSpec SpreadFolder(int blocks) {
  hk::test::GameFolderSpec folder = BenchFolder();
  constexpr int kSpanX = 640 - 32, kSpanY = 440 - 19;
  const int columns =
      std::max(1, static_cast<int>(std::lround(std::sqrt(blocks * static_cast<double>(kSpanX) / kSpanY))));
  const int rows = std::max(1, (blocks + columns - 1) / columns);
  folder.map.blocks.reserve(static_cast<std::size_t>(blocks));
  for (int i = 0; i < blocks; ++i) {
    // The fuel pad test comes first, so an index matching both tests becomes a pad. The rest cycle
    // through 1 to 6, and adding the row number shifts the cycle from row to row.
    const int texture = i % 29 == 7 ? 7 : i % 31 == 8 ? 8 : 1 + (i * 5 + i / columns) % 6;
    // Multiplying before dividing spreads the rounding over the lattice. With 65533 blocks there
    // are 308 columns, and a step of 608 / 308 cut to 1 would fill only half the width.
    folder.map.blocks.push_back({texture, (i % columns) * kSpanX / columns, 40 + (i / columns) * kSpanY / rows});
  }
  return folder;
}

hk::test::GameFolderSpec SameSpotFolder(int blocks) {
  hk::test::GameFolderSpec folder = BenchFolder();
  folder.map.blocks.assign(static_cast<std::size_t>(blocks), {4, 300, 250});
  return folder;
}

// Returns false when the stamp file is absent or the copy reports an error. Existing files are not
// overwritten but fail the copy, so the game's files must not be in `dir` yet.
bool CopyShippedGame(const hk::test::TempDir& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(HK_GAME_DIR) / ".content-stamp", ec)) return false;
  std::filesystem::copy(HK_GAME_DIR, dir.path(), std::filesystem::copy_options::recursive, ec);
  return !ec;
}

// Keeps the lattice positions and start pads of SpreadFolder and replaces only the picture
// numbers, cycling 1 to 10.
hk::test::MapSpec ShippedSpreadMap(int blocks) {
  hk::test::MapSpec map = SpreadFolder(blocks).map;
  for (std::size_t i = 0; i < map.blocks.size(); ++i) map.blocks[i].texture = 1 + static_cast<int>(i % 10);
  return map;
}

// Expects `dir` to be filled already. The directory override must precede FormCreate, so that
// start-up runs against that folder.
bool StartGameIn(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir) {
  platform.SetCurrentDirectoryOverride(dir.str());
  return hk::RunHandler(form, [&] {
    form.FormCreate();
    form.FormActivate();
  });
}

hk::test::GameFolderSpec BusyFolder() {
  hk::test::GameFolderSpec folder;
  folder.map.x1 = 100;
  folder.map.y1 = 60;
  folder.map.x2 = 500;
  folder.map.y2 = 60;
  for (int i = 0; i < 100; ++i) {
    // Rows are ten wide, so each column has one picture: column 3 gets 7, column 7 gets 8, other
    // even columns 1 and other odd ones 2.
    const int texture = i % 10 == 3 ? 7 : i % 10 == 7 ? 8 : i % 2 == 0 ? 1 : 2;
    folder.map.blocks.push_back({texture, (i % 10) * 64, 110 + (i / 10) * 36});
  }
  return folder;
}

namespace {

// Every slot of a pool flying across the field again.
void Launch(hk::Pool& pool, int dx, int dy) {
  // The offsets keep the pools from starting on the same points: slot 2 starts at 116,104 with no
  // offset and at 129,109 with 13,5.
  for (int k = 0; k < hk::kPoolSize; ++k) {
    hk::TSprite& p = pool[static_cast<std::size_t>(k)];
    p.X = 40 + k * 38 + dx;
    p.Y = 50 + k * 27 + dy;
    p.Row = 0;
    p.Hit = false;
    p.Direction = 1;
  }
}

}  // namespace

// Called before each measured frame, so that fuel, lives and hits do not add up over thousands of
// frames. Players count from 1, while their choppers sit at Objects[0] and Objects[1].
void ResetScene(hk::TfrmDD& form) {
  for (int p = 1; p <= 2; ++p) {
    hk::TSprite& c = form.Objects[static_cast<std::size_t>(p - 1)];
    c.X = form.StartX[p];
    c.Y = form.StartY[p];
    c.Row = 0;
    c.Hit = false;
    c.Fuel = c.MaxFuel;
    form.Lives[p] = 10;
  }
  Launch(form.BulletPool1, 0, 0);
  Launch(form.BulletPool2, 13, 5);
  Launch(form.RocketPool1, 3, 9);
  Launch(form.RocketPool2, 21, 14);
  Launch(form.BombPool1, 7, 2);
  Launch(form.BombPool2, 29, 11);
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

bool StartLayout(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir, Layout layout,
                 int blocks) {
  // Zero blocks selects the busy map, whatever the layout.
  if (blocks == 0) return StartGame(form, platform, dir, BusyFolder());
  switch (layout) {
    case Layout::Spread:
      return StartGame(form, platform, dir, SpreadFolder(blocks));
    case Layout::SameSpot:
      return StartGame(form, platform, dir, SameSpotFolder(blocks));
    case Layout::Shipped:
      if (!CopyShippedGame(dir)) return false;
      // Written after the copy, which would fail on a map file already there.
      hk::test::WriteMap(dir.path() / "Maps" / "FuelFight.hmf", ShippedSpreadMap(blocks));
      return StartGameIn(form, platform, dir);
  }
  return false;
}

SpreadMatch::SpreadMatch(int blocks, Layout layout) {
  form = std::make_unique<hk::TfrmDD>(platform);
  hk::TfrmDD& f = *form;
  const std::size_t expected = blocks == 0 ? BusyFolder().map.blocks.size() : static_cast<std::size_t>(blocks);
  const bool loaded = StartLayout(f, platform, dir, layout, blocks) &&
                      hk::RunHandler(f, [&] { f.LoadLevel(f.LeftModelDir(), f.RightModelDir(), f.MapPath()); });
  // The two extra objects are the choppers. Returning here leaves the match not ready, which
  // callers must check before using it.
  if (!loaded || !f.InGame || f.ObjectCount != expected + 2) return;
  // These untimed frames get the first one out of the way, where overlapping blocks are found and
  // applied once.
  for (int i = 0; i < 2; ++i) {
    ResetScene(f);
    platform.AdvanceTick(31);
    f.GameFrame();
  }
  platform.sounds.clear();
  ready = f.InGame;
}

// Keeps one match at a time, so a call with another key destroys the match behind any reference
// returned earlier. A match that failed to load is kept too and is not retried.
SpreadMatch& SpreadMatchOf(int blocks, Layout layout) {
  static std::map<std::pair<Layout, int>, std::unique_ptr<SpreadMatch>> matches;
  const std::pair<Layout, int> key{layout, blocks};
  if (!matches.contains(key)) {
    matches.clear();
    matches[key] = std::make_unique<SpreadMatch>(blocks, layout);
  }
  return *matches[key];
}

}  // namespace hk::bench
