// The maps the benchmarks generate: blocks of small pictures spread over the
// whole play area, as many as asked for, up to the format's 65533.
#pragma once
#include "../tests/fixture_game.h"

namespace hk::bench {

// `blocks` blocks on an even lattice over the whole play area, row by row,
// so they overlap only where their number forces it; about one in 29 is a
// fuel pad and one in 31 a deadly block.
hk::test::GameFolderSpec SpreadFolder(int blocks);

}  // namespace hk::bench
