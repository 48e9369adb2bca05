// The largest files a match is loaded from. The readers of data/ refuse
// anything larger, and a replay, which carries a map and two model files,
// refuses the same, without reading them itself.
#pragma once
#include <cstdint>

namespace hk {

// The object count (blocks + 2 choppers) is held in 16 bits, so larger maps
// would wrap around; they are refused instead.
inline constexpr std::int32_t MaxBlockCount = 65533;

// The longest map: the six header values, the count and MaxBlockCount blocks.
inline constexpr std::uint64_t MaxMapBytes = 28 + 12ULL * MaxBlockCount;
// Bytes after the last block are never read, so a file may carry some (an
// editor's own data, padding); up to this many are let be. A longer file is
// no map, and it is refused before anything is read.
inline constexpr std::uint64_t MaxMapTailBytes = 1ULL << 20;
inline constexpr std::uint64_t MaxMapFileBytes = MaxMapBytes + MaxMapTailBytes;

// Ten short lines are all a model holds; a longer file is refused unread.
inline constexpr std::uint64_t MaxModelFileBytes = 1 << 20;

}  // namespace hk
