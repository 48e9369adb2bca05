// Finding the rectangles that share a pixel without testing every pair: a
// uniform grid over the screen, and the map's blocks kept in one from frame
// to frame (they stop moving after the first frame).
#pragma once
#include <climits>
#include <cstdint>
#include <algorithm>
#include <array>
#include <vector>

#include "runtime/video/geometry.h"
#include "game/sprite.h"

namespace hk {

// Whether two rectangles share a pixel: exactly when IntersectRect reports
// an overlap (an empty rectangle shares none).
constexpr bool RectsOverlap(const TRect& a, const TRect& b) {
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) && std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

// The levels of RectGrid's cells: 8-pixel cells at the finest level (on maps
// of small blocks, few candidates per query), each level doubling the cell;
// a rectangle wider or taller than the coarsest cell goes to a list read in
// full.
namespace grid_levels {
constexpr int kCellShift = 3;
constexpr int kLevels = 7;  // cells of 8 .. 512 pixels
constexpr int Shift(int level) { return kCellShift + level; }
constexpr int Columns(int level) { return (kScreenWidth + (1 << Shift(level)) - 1) >> Shift(level); }
constexpr int Rows(int level) { return (kScreenHeight + (1 << Shift(level)) - 1) >> Shift(level); }
constexpr int CellsBefore(int level) {
  int cells = 0;
  for (int l = 0; l < level; ++l) cells += Columns(l) * Rows(l);
  return cells;
}
}  // namespace grid_levels

// Rectangles with their owners' indices, each stored once: a rectangle goes
// to the level whose square cells are at least its size, in the cell of its
// top-left corner, so a query looks in the cells of each level that could
// hold such a corner. Memory grows with the rectangles, never with their
// sizes (a map of large blocks once took tens of megabytes in a one-level
// grid of small cells). Any coordinates are accepted: whatever lies beyond
// an edge goes to the border cells. Empty rectangles are left out, as they
// touch nothing.
class RectGrid {
 public:
  static constexpr int kCellShift = grid_levels::kCellShift;
  static constexpr int kLevels = grid_levels::kLevels;

  // rects[n] belongs to index firstIndex + n.
  void Build(const std::vector<TRect>& rects, std::int32_t firstIndex);

  // Calls found(index) once for every stored rectangle that shares a pixel
  // with r, in no particular order.
  template <class Found>
  void ForEachOverlap(const TRect& r, Found&& found) const {
    ForEachCandidate(r, [&](const Entry* e, const Entry* end) {
      for (; e != end; ++e)
        if (RectsOverlap(r, e->rect)) found(e->index);
    });
  }

  // The smallest index of a stored rectangle other than `except` that shares
  // a pixel with r; -1 when there is none. A cell's entries are in index
  // order, so each cell is read only up to its first overlap.
  std::int32_t FirstOverlap(const TRect& r, std::int32_t except) const {
    std::int32_t best = INT32_MAX;
    ForEachCandidate(r, [&](const Entry* e, const Entry* end) {
      for (; e != end && e->index < best; ++e)
        if (e->index != except && RectsOverlap(r, e->rect)) {
          best = e->index;
          break;
        }
    });
    return best == INT32_MAX ? -1 : best;
  }

  // The rectangles stored: one entry for each non-empty one.
  std::size_t EntryCount() const { return entries_.size(); }

 private:
  struct Entry {
    TRect rect;
    std::int32_t index;
  };
  static constexpr int Shift(int level) { return grid_levels::Shift(level); }
  static constexpr int Columns(int level) { return grid_levels::Columns(level); }
  static constexpr int Rows(int level) { return grid_levels::Rows(level); }
  static constexpr int CellsBefore(int level) { return grid_levels::CellsBefore(level); }
  // Every level's cells, then the oversized list as one more "cell".
  static constexpr int kCells = grid_levels::CellsBefore(kLevels) + 1;
  static constexpr int kOversized = kCells - 1;
  static constexpr int Cell(std::int64_t v, int level, int cells) {
    return static_cast<int>(std::clamp<std::int64_t>(v >> Shift(level), 0, cells - 1));
  }
  static constexpr bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
  // The cell a non-empty rectangle is stored in, and its level (kLevels for
  // the oversized list).
  static int Home(const TRect& r, int& level);

  // Hands visit(first entry, end) every cell that can hold a rectangle
  // overlapping r; nothing for an empty r or an empty grid. Always inlined,
  // so that each query compiles to one loop.
  template <class Visit>
  [[gnu::always_inline]] void ForEachCandidate(const TRect& r, Visit&& visit) const {
    // Parked shots wait off the field: most queries miss every rectangle.
    if (Empty(r) || entries_.empty() || !RectsOverlap(r, bounds_)) return;
    const Entry* entries = entries_.data();
    for (int level = 0; level < kLevels; ++level) {
      if (!levelUsed_[static_cast<std::size_t>(level)]) continue;
      // A stored corner more than a cell left of or above r cannot reach it.
      const std::int64_t reach = (std::int64_t{1} << Shift(level)) - 1;
      const int columns = Columns(level), rows = Rows(level), base = CellsBefore(level);
      const int c0 = Cell(std::int64_t{r.Left} - reach, level, columns), c1 = Cell(r.Right - 1, level, columns);
      const int r0 = Cell(std::int64_t{r.Top} - reach, level, rows), r1 = Cell(r.Bottom - 1, level, rows);
      for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
          const Span& span = cells_[static_cast<std::size_t>(base + row * columns + col)];
          visit(entries + span.begin, entries + span.end);
        }
    }
    if (levelUsed_[kLevels]) visit(entries + cells_[kOversized].begin, entries + cells_[kOversized].end);
  }

  // A cell's entries. Only the cells of the levels in use are kept up to
  // date: a grid of a few rectangles (the live blocks, rebuilt every frame)
  // then costs its few levels, not every cell of every level.
  struct Span {
    std::uint32_t begin, end;
  };
  std::vector<Span> cells_ = std::vector<Span>(kCells);
  std::vector<Entry> entries_;
  std::vector<std::int32_t> homes_;             // each rectangle's cell while building
  TRect bounds_{};                              // the smallest rectangle holding every stored one
  std::array<bool, kLevels + 1> levelUsed_{};  // the last: the oversized list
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
  // Grid().FirstOverlap(RectOf(index), index), kept until the grid is next
  // rebuilt: the blocks stop moving, so each block's answer is found once.
  std::int32_t FirstOverlapOf(int index) {
    const std::size_t n = static_cast<std::size_t>(index - first_);
    std::int32_t& found = firstOverlaps_[n];
    if (found == kNotFound) found = grid_.FirstOverlap(rects_[n], index);
    return found;
  }
  // Lays the grid out, with every block's first overlap, for the blocks at
  // where(block) instead of where they stand: the level load lays it out
  // for where the first frame's move puts them, so that frame finds the
  // grid up to date. Any later check still compares the real rectangles.
  template <class Where>
  void Prepare(const std::vector<TSprite>& objects, int count, Where&& where) {
    noted_ = false;
    Resize(count);
    for (std::size_t n = 0; n < rects_.size(); ++n) {
      const TRect r = where(objects[static_cast<std::size_t>(first_) + n]);
      if (r != rects_[n]) {
        rects_[n] = r;
        changed_ = true;
      }
    }
    if (changed_) Rebuild();
    for (std::size_t n = 0; n < rects_.size(); ++n) FirstOverlapOf(first_ + static_cast<int>(n));
  }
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
  void Rebuild();
  static constexpr std::int32_t kNotFound = -2;  // not yet looked for

  int first_;
  int count_ = -1;
  bool changed_ = false;
  bool noted_ = false;  // the last notes are complete and not yet used
  std::vector<TRect> rects_;
  std::vector<std::uint8_t> live_;
  std::vector<std::int32_t> liveList_;
  bool chopperBlocks_ = false;
  RectGrid grid_;
  std::vector<std::int32_t> firstOverlaps_;  // kNotFound, -1 for none, or an index
  int rebuilds_ = 0;
};

}  // namespace hk
