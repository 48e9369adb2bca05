// Finding the rectangles that share a pixel without testing every pair: a
// uniform grid over the screen, and the map's blocks kept in one from frame
// to frame (they stop moving after the first frame).
#pragma once
#include <climits>
#include <cstdint>
#include <algorithm>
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
    ForEachCell(r, [&](int col, int row, const Entry* e, const Entry* end) {
      for (; e != end; ++e) {
        if (!RectsOverlap(r, e->rect)) continue;
        // A pair spanning several cells is reported only by the cell that
        // holds the top-left pixel of its overlap, which both share.
        if (Column(std::max(r.Left, e->rect.Left)) != col || Row(std::max(r.Top, e->rect.Top)) != row) continue;
        found(e->index);
      }
    });
  }

  // The smallest index of a stored rectangle other than `except` that shares
  // a pixel with r; -1 when there is none. A cell's entries are in index
  // order, so each cell is read only up to its first overlap.
  std::int32_t FirstOverlap(const TRect& r, std::int32_t except) const {
    std::int32_t best = INT32_MAX;
    ForEachCell(r, [&](int, int, const Entry* e, const Entry* end) {
      for (; e != end && e->index < best; ++e)
        if (e->index != except && RectsOverlap(r, e->rect)) {
          best = e->index;
          break;
        }
    });
    return best == INT32_MAX ? -1 : best;
  }

 private:
  struct Entry {
    TRect rect;
    std::int32_t index;
  };
  static constexpr int Column(std::int32_t x) { return std::clamp(x >> kCellShift, 0, kColumns - 1); }
  static constexpr int Row(std::int32_t y) { return std::clamp(y >> kCellShift, 0, kRows - 1); }

  // Hands visit(column, row, first entry, end) every cell r covers, row by
  // row; nothing for an empty r or an empty grid. Always inlined, so that
  // each query compiles to the loop it was written as before.
  template <class Visit>
  [[gnu::always_inline]] void ForEachCell(const TRect& r, Visit&& visit) const {
    if (r.Right <= r.Left || r.Bottom <= r.Top || entries_.empty()) return;
    const int c0 = Column(r.Left), c1 = Column(r.Right - 1);
    const int r0 = Row(r.Top), r1 = Row(r.Bottom - 1);
    const Entry* entries = entries_.data();
    for (int row = r0; row <= r1; ++row) {
      for (int col = c0; col <= c1; ++col) {
        const std::size_t cell = static_cast<std::size_t>(row * kColumns + col);
        visit(col, row, entries + start_[cell], entries + start_[cell + 1]);
      }
    }
  }

  std::vector<std::uint32_t> start_;  // per cell, then the end
  std::vector<Entry> entries_;
};

// For each rectangle, the smallest index of another one sharing a pixel with
// it (-1 for none). Walking the overlapping pairs in order, a pair is the
// first to reach one of its rectangles exactly when it is (n, first[n]) or
// (first[n], n) for some n: the pairs that still matter once every
// rectangle reached is done with, found in time that grows with the
// rectangles, not with the pairs.
std::vector<std::int32_t> FirstOverlaps(const std::vector<TRect>& rects);

// The world objects from `first` on (the map's blocks) in a grid that is
// kept while none of their rectangles changes.
class BlockGrid {
 public:
  explicit BlockGrid(int first) : first_(first) {}

  // Checks the blocks among objects[0 .. count) against the grid and rebuilds
  // it when any rectangle differs; with noteLive, also notes which blocks are
  // still live and whether any block is named like a chopper.
  void Sync(const std::vector<TSprite>& objects, int count, bool noteLive);

  // The same check, made by the game frame while it moves every object
  // (each block is at hand then): BeginNotes, Note for every block in order,
  // EndNotes. The next Sync with noteLive and the same count then needs no
  // second walk over the blocks.
  void BeginNotes(int count);
  void Note(int index, const TSprite& s) {
    const std::size_t n = static_cast<std::size_t>(index - first_);
    const TRect r = GetRect(s);
    if (r != rects_[n]) {
      rects_[n] = r;
      changed_ = true;
    }
    NoteLive(n, s);
  }
  void EndNotes();
  // Drops the notes not yet used: the objects may have been replaced since
  // (a snapshot restored), so the next Sync walks the blocks itself.
  void ForgetNotes() { noted_ = false; }

  const RectGrid& Grid() const { return grid_; }
  const TRect& RectOf(int index) const { return rects_[static_cast<std::size_t>(index - first_)]; }
  // As of the last Sync that noted them: a block is done with once its Hit
  // is set (its own side of every later touch does nothing); choppers among
  // the blocks never are.
  bool Live(int index) const { return live_[static_cast<std::size_t>(index - first_)] != 0; }
  // Whether a block bears a chopper's name (never one from a map file): such
  // a block lands and is never done with, so the order of all its pairs
  // counts. As of the last Sync that noted the live blocks.
  bool HasChopperBlocks() const { return chopperBlocks_; }
  const std::vector<std::int32_t>& LiveBlocks() const { return liveList_; }
  int Rebuilds() const { return rebuilds_; }

 private:
  static TRect GetRect(const TSprite& s) { return TRect{s.X, s.Y, s.X + s.Width, s.Y + s.Height}; }
  void NoteLive(std::size_t n, const TSprite& s) {
    const bool chopper = IsChopper(s.Kind());
    chopperBlocks_ |= chopper;
    const bool live = !s.Hit || chopper;
    live_[n] = live;
    if (live) liveList_.push_back(first_ + static_cast<std::int32_t>(n));
  }
  void Resize(int count);

  int first_;
  int count_ = -1;
  bool changed_ = false;
  bool noted_ = false;  // the last notes are complete and not yet used
  std::vector<TRect> rects_;
  std::vector<std::uint8_t> live_;
  std::vector<std::int32_t> liveList_;
  bool chopperBlocks_ = false;
  RectGrid grid_;
  int rebuilds_ = 0;
};

}  // namespace hk
