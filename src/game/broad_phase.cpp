// The grid's build (a count, a running sum, a fill: no allocation per cell)
// and the block grid's cheap check for moved blocks.
#include "game/broad_phase.h"

#include <algorithm>

#include "game/collisions.h"

namespace hk {

int RectGrid::Home(const TRect& r) {
  const std::int64_t size = std::max(std::int64_t{r.Right} - r.Left, std::int64_t{r.Bottom} - r.Top);
  for (int level = 0; level < kLevels; ++level) {
    if (size > (std::int64_t{1} << Shift(level))) continue;
    const int columns = Columns(level);
    return CellsBefore(level) + Cell(r.Top, level, Rows(level)) * columns + Cell(r.Left, level, columns);
  }
  return kOversized;
}

void RectGrid::Build(const std::vector<TRect>& rects, std::int32_t firstIndex) {
  start_.assign(kCells + 1, 0);
  levelUsed_.fill(false);
  // Count each cell's rectangles one slot ahead, so the running sum leaves
  // start_[cell] at the cell's first entry.
  for (const TRect& r : rects)
    if (!Empty(r)) ++start_[static_cast<std::size_t>(Home(r)) + 1];
  for (std::size_t cell = 1; cell <= static_cast<std::size_t>(kCells); ++cell) start_[cell] += start_[cell - 1];
  for (int level = 0; level < kLevels; ++level) {
    const std::size_t first = static_cast<std::size_t>(CellsBefore(level));
    const std::size_t end = static_cast<std::size_t>(CellsBefore(level + 1));
    levelUsed_[static_cast<std::size_t>(level)] = start_[end] != start_[first];
  }
  entries_.resize(start_[kCells]);
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  for (std::size_t n = 0; n < rects.size(); ++n) {
    const TRect& r = rects[n];
    if (Empty(r)) continue;
    entries_[next[static_cast<std::size_t>(Home(r))]++] = {r, firstIndex + static_cast<std::int32_t>(n)};
  }
}

std::vector<std::int32_t> FirstOverlaps(const std::vector<TRect>& rects) {
  RectGrid grid;
  grid.Build(rects, 0);
  std::vector<std::int32_t> first(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) first[i] = grid.FirstOverlap(rects[i], static_cast<std::int32_t>(i));
  return first;
}

void BlockGrid::Resize(int count) {
  const std::size_t blocks = count > first_ ? static_cast<std::size_t>(count - first_) : 0;
  if (count != count_) {
    count_ = count;
    rects_.resize(blocks);
    live_.assign(blocks, 1);
    changed_ = true;
  }
}

void BlockGrid::Sync(const std::vector<TSprite>& objects, int count, bool noteLive) {
  if (noted_ && noteLive && count == count_) {
    noted_ = false;
    return;
  }
  noted_ = false;
  Resize(count);
  if (noteLive) {
    liveList_.clear();
    chopperBlocks_ = false;
  }
  const std::size_t blocks = rects_.size();
  for (std::size_t n = 0; n < blocks; ++n) {
    const TSprite& s = objects[static_cast<std::size_t>(first_) + n];
    const TRect r = GetRect(s);
    if (r != rects_[n]) {
      rects_[n] = r;
      changed_ = true;
    }
    if (noteLive) NoteLive(n, s);
  }
  if (changed_) {
    changed_ = false;
    grid_.Build(rects_, first_);
    ++rebuilds_;
  }
}

void BlockGrid::BeginNotes(int count) {
  noted_ = false;
  Resize(count);
  liveList_.clear();
  chopperBlocks_ = false;
}

void BlockGrid::EndNotes() {
  if (changed_) {
    changed_ = false;
    grid_.Build(rects_, first_);
    ++rebuilds_;
  }
  noted_ = true;
}

}  // namespace hk
