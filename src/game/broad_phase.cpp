// The grid's build (a count, a running sum, a fill: no allocation per cell)
// and the block grid's cheap check for moved blocks.
#include "game/broad_phase.h"

#include <algorithm>

#include "game/collisions.h"

namespace hk {

// Sorts rectangles into a multi-level grid and keeps the map blocks' grid current between frames.
// Build asks Home for each rectangle's cell, then packs the entries into one array. BlockGrid
// compares current rectangles with its stored ones, through Sync or between BeginNotes and
// EndNotes, and calls Rebuild only after a change.
int RectGrid::Home(const TRect& r, int& level) {
  const std::int64_t size = std::max(std::int64_t{r.Right} - r.Left, std::int64_t{r.Bottom} - r.Top);
  for (level = 0; level < kLevels; ++level) {
    // A size equal to the cell still fits: 8 pixels stay at level 0, 9 go to level 1, and 513 fall
    // through with level at kLevels, the oversized slot of levelUsed_.
    if (size > (std::int64_t{1} << Shift(level))) continue;
    const int columns = Columns(level);
    return CellsBefore(level) + Cell(r.Top, level, Rows(level)) * columns + Cell(r.Left, level, columns);
  }
  return kOversized;
}

void RectGrid::Build(const std::vector<TRect>& rects, std::int32_t firstIndex) {
  levelUsed_.fill(false);
  homes_.resize(rects.size());
  // Inside out, so the first non-empty rectangle replaces all four sides.
  bounds_ = TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (std::size_t n = 0; n < rects.size(); ++n) {
    if (Empty(rects[n])) {
      homes_[n] = -1;
      continue;
    }
    bounds_ = TRect{std::min(bounds_.Left, rects[n].Left), std::min(bounds_.Top, rects[n].Top),
                    std::max(bounds_.Right, rects[n].Right), std::max(bounds_.Bottom, rects[n].Bottom)};
    int level = 0;
    homes_[n] = Home(rects[n], level);
    levelUsed_[static_cast<std::size_t>(level)] = true;
  }
  // The cells of the levels in use: counted, then laid out one after the
  // other, each cell's entries in the rectangles' order.
  const auto usedCells = [&](auto&& each) {
    for (int level = 0; level <= kLevels; ++level)
      if (levelUsed_[static_cast<std::size_t>(level)])
        for (int cell = CellsBefore(level); cell < (level < kLevels ? CellsBefore(level + 1) : kCells); ++cell)
          each(cells_[static_cast<std::size_t>(cell)]);
  };
  usedCells([](Span& span) { span.end = 0; });
  for (const std::int32_t home : homes_)
    if (home >= 0) ++cells_[static_cast<std::size_t>(home)].end;
  std::uint32_t next = 0;
  // Turns counts into start offsets: counts 2, 0, 3 give begins 0, 2, 2 and a total of 5. Each end
  // restarts at its begin as the write cursor of the fill below.
  usedCells([&next](Span& span) {
    span.begin = next;
    next += span.end;
    span.end = span.begin;
  });
  entries_.resize(next);
  // Going through n in ascending order keeps each cell sorted by index, which FirstOverlap relies
  // on to stop early.
  for (std::size_t n = 0; n < rects.size(); ++n)
    if (homes_[n] >= 0)
      entries_[cells_[static_cast<std::size_t>(homes_[n])].end++] = {rects[n], firstIndex + static_cast<std::int32_t>(n)};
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
    liveList_.reserve(blocks);
    // Forces a rebuild even if no rectangle differs, since firstOverlaps_ is sized only there.
    changed_ = true;
  }
}

void BlockGrid::Rebuild() {
  changed_ = false;
  grid_.Build(rects_, first_);
  firstOverlaps_.assign(rects_.size(), kNotFound);
  // The projectile pass compares this count to know when its grid of live blocks is out of date.
  ++rebuilds_;
}

void BlockGrid::Sync(const std::vector<TSprite>& objects, int count, bool noteLive) {
  // Notes serve one Sync only; a different count or a call without noteLive discards them and
  // walks the blocks.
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
  if (changed_) Rebuild();
}

void BlockGrid::BeginNotes(int count) {
  noted_ = false;
  Resize(count);
  liveList_.clear();
  chopperBlocks_ = false;
}

void BlockGrid::EndNotes() {
  // Must come before noted_ is set, because the Sync that uses the notes returns without looking
  // at changed_.
  if (changed_) Rebuild();
  noted_ = true;
}

}  // namespace hk
