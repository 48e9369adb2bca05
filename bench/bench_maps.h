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

// The game started (in its menu) in a folder holding `folder`, for rows that
// load matches; false when it could not start.
bool StartGame(hk::TfrmDD& form, hk::HeadlessPlatform& platform, const hk::test::TempDir& dir,
               const hk::test::GameFolderSpec& folder);

}  // namespace hk::bench
