// The grid's build (a count, a running sum, a fill: no allocation per cell)
// and the block grid's cheap check for moved blocks.
#include "game/broad_phase.h"

#include <algorithm>

#include "game/collisions.h"

namespace hk {

void RectGrid::Build(const std::vector<TRect>& rects, std::int32_t firstIndex) {
  constexpr std::size_t kCells = static_cast<std::size_t>(kColumns) * kRows;
  start_.assign(kCells + 1, 0);
  // Count each cell's rectangles one slot ahead, so the running sum leaves
  // start_[cell] at the cell's first entry.
  for (const TRect& r : rects) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
    const int c0 = Column(r.Left), c1 = Column(r.Right - 1);
    for (int row = Row(r.Top), r1 = Row(r.Bottom - 1); row <= r1; ++row)
      for (int col = c0; col <= c1; ++col) ++start_[static_cast<std::size_t>(row * kColumns + col) + 1];
  }
  for (std::size_t cell = 1; cell <= kCells; ++cell) start_[cell] += start_[cell - 1];
  entries_.resize(start_[kCells]);
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  for (std::size_t n = 0; n < rects.size(); ++n) {
    const TRect& r = rects[n];
    if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
    const int c0 = Column(r.Left), c1 = Column(r.Right - 1);
    for (int row = Row(r.Top), r1 = Row(r.Bottom - 1); row <= r1; ++row)
      for (int col = c0; col <= c1; ++col)
        entries_[next[static_cast<std::size_t>(row * kColumns + col)]++] = {r,
                                                                            firstIndex + static_cast<std::int32_t>(n)};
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
