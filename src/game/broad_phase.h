// Finding the rectangles that share a pixel without testing every pair: a
// uniform grid over the screen, and the map's blocks kept in one from frame
// to frame (they stop moving after the first frame).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/video/geometry.h"
#include "game/sprite.h"

namespace hk {

// Whether two rectangles share a pixel: exactly when IntersectRect reports
// an overlap (an empty rectangle shares none).
constexpr bool RectsOverlap(const TRect& a, const TRect& b) {
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) && std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

// Rectangles with their owners' indices in square cells over the 640 x 480
// screen. Any coordinates are accepted: whatever lies beyond an edge goes to
// the border cells. Empty rectangles are left out, as they touch nothing.
class RectGrid {
 public:
  // 8-pixel cells: on maps of small blocks fewer candidates per query than
  // 16, and far fewer entries to build and walk than 4.
  static constexpr int kCellShift = 3;
  static constexpr int kColumns = kScreenWidth >> kCellShift;
  static constexpr int kRows = kScreenHeight >> kCellShift;

  // rects[n] belongs to index firstIndex + n.
  void Build(const std::vector<TRect>& rects, std::int32_t firstIndex);

  // Calls found(index) once for every stored rectangle that shares a pixel
  // with r, in no particular order.
  template <class Found>
  void ForEachOverlap(const TRect& r, Found&& found) const {
    if (r.Right <= r.Left || r.Bottom <= r.Top || entries_.empty()) return;
    const int c0 = Column(r.Left), c1 = Column(r.Right - 1);
    const int r0 = Row(r.Top), r1 = Row(r.Bottom - 1);
    for (int row = r0; row <= r1; ++row) {
      for (int col = c0; col <= c1; ++col) {
        const std::size_t cell = static_cast<std::size_t>(row * kColumns + col);
        for (std::uint32_t e = start_[cell]; e < start_[cell + 1]; ++e) {
          const Entry& s = entries_[e];
          if (!RectsOverlap(r, s.rect)) continue;
          // A pair spanning several cells is reported only by the cell that
          // holds the top-left pixel of its overlap, which both share.
          if (Column(std::max(r.Left, s.rect.Left)) != col || Row(std::max(r.Top, s.rect.Top)) != row) continue;
          found(s.index);
        }
      }
    }
  }

 private:
  struct Entry {
    TRect rect;
    std::int32_t index;
  };
  static constexpr int Column(std::int32_t x) { return std::clamp(x >> kCellShift, 0, kColumns - 1); }
  static constexpr int Row(std::int32_t y) { return std::clamp(y >> kCellShift, 0, kRows - 1); }

  std::vector<std::uint32_t> start_;  // per cell, then the end
  std::vector<Entry> entries_;
};

// Every pair (i, j), i < j, of rectangles that share a pixel, sorted.
std::vector<std::pair<int, int>> OverlappingPairs(const std::vector<TRect>& rects);

// The world objects from `first` on (the map's blocks) in a grid that is
// kept while none of their rectangles changes.
class BlockGrid {
 public:
  explicit BlockGrid(int first) : first_(first) {}

  // Checks the blocks among objects[0 .. count) against the grid and rebuilds
  // it when any rectangle differs; with noteLive, also notes which blocks are
  // still live.
  void Sync(const std::vector<TSprite>& objects, int count, bool noteLive);

  const RectGrid& Grid() const { return grid_; }
  const TRect& RectOf(int index) const { return rects_[static_cast<std::size_t>(index - first_)]; }
  // As of the last Sync that noted them: a block is done with once its Hit
  // is set (its own side of every later touch does nothing); choppers among
  // the blocks never are.
  bool Live(int index) const { return live_[static_cast<std::size_t>(index - first_)] != 0; }
  const std::vector<std::int32_t>& LiveBlocks() const { return liveList_; }
  int Rebuilds() const { return rebuilds_; }

 private:
  int first_;
  int count_ = -1;
  std::vector<TRect> rects_;
  std::vector<std::uint8_t> live_;
  std::vector<std::int32_t> liveList_;
  RectGrid grid_;
  int rebuilds_ = 0;
};

}  // namespace hk
