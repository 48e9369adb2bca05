// The maps the benchmarks generate: blocks of small pictures spread over the
// whole play area, as many as asked for, up to the format's 65533.
#pragma once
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

// The game started (in its menu) in a folder holding `folder`, for rows that
// load matches; false when it could not start.
bool StartGame(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir,
               const hk::test::GameFolderSpec& folder);
// The same in a folder already filled (a shipped copy).
bool StartGameIn(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir);

}  // namespace hk::bench
