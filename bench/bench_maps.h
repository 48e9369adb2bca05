// The maps the benchmarks generate: blocks of small pictures spread over the
// whole play area, as many as asked for, up to the format's 65533.
#pragma once
#include <memory>

#include "fixture_game.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"

namespace hk::bench {

// `blocks` blocks on an even lattice over the whole play area, row by row,
// so they overlap only where their number forces it; about one in 29 is a
// fuel pad and one in 31 a deadly block.
hk::test::GameFolderSpec SpreadFolder(int blocks);

// `blocks` blocks of texture 4 (16 x 16), every one at the same spot: each
// pair of them overlaps.
hk::test::GameFolderSpec SameSpotFolder(int blocks);

// A copy of the generated game folder (the shipped pictures, sounds, models
// and maps) in `dir`; false when the game data has not been generated.
bool CopyShippedGame(const hk::test::TempDir& dir);

// The lattice of SpreadFolder with the shipped block pictures of texture set
// 1 (numbers 1 to 10), written over the copy's FuelFight map.
hk::test::MapSpec ShippedSpreadMap(int blocks);

// Ten rows of ten blocks that do not overlap one another: mostly solid
// blocks, with fuel pads and deadly blocks among them, as a busy map has.
hk::test::GameFolderSpec BusyFolder();

// Both choppers back at their starts, flying with full stores, and every
// projectile in the air again, so each frame moves, draws and tests the same
// busy scene.
void ResetScene(hk::TfrmDD& form);

// The game started (in its menu) in a folder holding `folder`, for rows that
// load matches; false when it could not start.
bool StartGame(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir,
               const hk::test::GameFolderSpec& folder);
// The same in a folder already filled (a shipped copy).
bool StartGameIn(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir);

// A loaded match on a generated map, kept for all rows of its block count
// (loading 65533 blocks takes a while); 0 blocks: the busy map. Two frames
// have run, so the blocks sit where they stay and those that overlap one
// another are already hit, as on every frame after a match's first.
// Where a benchmark match's blocks come from: the lattice of small
// generated pictures, the same lattice drawn with the shipped pictures, or
// every block at one spot.
enum class Layout { Spread, Shipped, SameSpot };

// The game started in `dir` with a map of `blocks` blocks laid out so (0
// blocks: the busy map).
bool StartLayout(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir, Layout layout,
                 int blocks);

struct SpreadMatch {
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  std::unique_ptr<hk::TfrmDD> form;
  bool ready = false;

  explicit SpreadMatch(int blocks, Layout layout = Layout::Spread);
};

// One large match in memory at a time: asking for another drops the last.
SpreadMatch& SpreadMatchOf(int blocks, Layout layout = Layout::Spread);

}  // namespace hk::bench
