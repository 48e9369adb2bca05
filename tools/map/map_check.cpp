// Reads the map the way the level loader does and replays the first frame's
// bounds and collision rules on its rectangles. Rectangles are computed in
// 64 bits: a map may hold any 32-bit position and a model any height.
#include "map_check.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>

#include "data/map_file.h"
#include "runtime/video/bitmap_file.h"
#include "data/model_file.h"
#include "game/broad_phase.h"
#include "runtime/video/geometry.h"
#include "runtime/error_text.h"

namespace hk::maptool {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kScreenWidth = hk::kScreenWidth;
constexpr std::int64_t kScreenHeight = hk::kScreenHeight;
constexpr std::int64_t kPlayTop = 40;
constexpr std::int64_t kStripFrameWidth = 32;  // one frame of a "7" or "8" strip

struct TBox {
  std::int64_t x, y, w, h;
  std::int64_t Right() const { return x + w; }
  std::int64_t Bottom() const { return y + h; }
};

// Rectangles with exclusive right and bottom edges share a pixel.
bool Overlap(const TBox& a, const TBox& b) {
  return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() &&
         b.y < a.Bottom();
}

bool InPlayArea(const TBox& b) {
  return b.x >= 0 && b.x <= kScreenWidth - b.w && b.y >= kPlayTop && b.y <= kScreenHeight - b.h;
}

std::string AreaText(const TBox& b) {
  return "X must be 0 to " + std::to_string(kScreenWidth - b.w) + ", Y " + std::to_string(kPlayTop) + " to " +
         std::to_string(kScreenHeight - b.h);
}

// Where the first frame's bounds rules put a sprite that never moves.
TBox Clamped(TBox b) {
  if (b.x > kScreenWidth - b.w)
    b.x = kScreenWidth - b.w;
  else if (b.x < 0)
    b.x = 0;
  if (b.y > kScreenHeight - b.h)
    b.y = kScreenHeight - b.h;
  else if (b.y < kPlayTop)
    b.y = kPlayTop;
  return b;
}

std::string Pos(std::int64_t x, std::int64_t y) { return std::to_string(x) + "," + std::to_string(y); }

struct TPicture {
  bool ok = false;
  std::int64_t w = 0, h = 0;
  std::string problem;  // when not ok
};

// Sizes come from the same decoder the game's bitmaps go through.
TPicture ReadBitmap(const fs::path& gameDir, const std::string& relative) {
  TPicture p;
  const fs::path full = gameDir / relative;
  std::string why;
  SDL_Surface* s = ReadBitmapSurface(full.string(), why);
  if (!s) {
    if (why == "file not found")
      p.problem = relative + " is missing";
    else
      p.problem = relative + (why.starts_with("not ") ? " is " : ": ") + why;
    return p;
  }
  p.ok = true;
  p.w = s->w;
  p.h = s->h;
  SDL_FreeSurface(s);
  return p;
}

struct TChopper {
  int player;
  std::optional<TBox> box;  // known when its model loaded
};

struct TBlock {
  std::int32_t index;
  TMapBlock values;
  TBox box;  // after the first frame's bounds rules
};

std::string BlockText(const TBlock& b) {
  return "block " + std::to_string(b.index) + " (texture " + std::to_string(b.values.Texture) + " at " +
         Pos(b.values.X, b.values.Y) + ")";
}

std::vector<std::string> CheckMapFiles(const std::string& mapPath, const fs::path& gameDir);

}  // namespace

std::vector<std::string> CheckMap(const std::string& mapPath, const fs::path& gameDir) {
  try {
    return CheckMapFiles(mapPath, gameDir);
  } catch (const std::bad_alloc&) {
    return {"not enough memory to check " + mapPath};
  }
}

namespace {

std::vector<std::string> CheckMapFiles(const std::string& mapPath, const fs::path& gameDir) {
  std::vector<std::string> problems;
  TMapReader reader;
  TMapHeader header;
  try {
    reader.Open(mapPath);
    header = reader.ReadHeader();
  } catch (const std::exception& e) {
    problems.push_back(ExceptionText(e));
    return problems;
  }

  const std::string background = "Data/Bkg/" + std::to_string(header.BackgroundNumber) + ".jpg";
  std::error_code ec;
  if (!fs::is_regular_file(gameDir / background, ec))
    problems.push_back("background picture " + background + " is missing");

  // The models the game always flies, player 1 from PLeft, player 2 from PRight.
  TChopper choppers[2] = {{1, std::nullopt}, {2, std::nullopt}};
  const char* folders[2] = {"Models/PLeft/LALW_1/", "Models/PRight/LALW_1/"};
  const std::int32_t starts[2][2] = {{header.StartX1, header.StartY1}, {header.StartX2, header.StartY2}};
  for (int p = 0; p < 2; ++p) {
    const std::string who = "player " + std::to_string(p + 1) + "'s ";
    const TPicture sheet = ReadBitmap(gameDir, std::string(folders[p]) + "Model.bmp");
    if (!sheet.ok) problems.push_back(who + "model sheet " + sheet.problem);
    TModelValues model;
    try {
      model = ReadModelFile((gameDir / folders[p] / "Model.mdl").string());
    } catch (const std::exception& e) {
      problems.push_back(who + "model: " + ExceptionText(e));
      continue;
    }
    const TBox box{starts[p][0], starts[p][1], model.Width, model.Height};
    choppers[p].box = box;
    if (!InPlayArea(box)) {
      // Only the floor is harmless: it merely pulls the chopper up.
      const bool onlyLow = box.x >= 0 && box.x <= kScreenWidth - box.w && box.y >= kPlayTop;
      problems.push_back(who + "start " + Pos(box.x, box.y) + " is outside the play area for its " +
                         std::to_string(box.w) + "x" + std::to_string(box.h) + " chopper: " + AreaText(box) +
                         (onlyLow ? " (it is pulled up to the floor)" : " (it explodes at once, after every respawn too)"));
    }
  }

  std::vector<TBlock> blocks;
  try {
    const std::int32_t count = reader.ReadBlockCount();
    std::map<std::int32_t, TPicture> pictures;
    for (std::int32_t i = 0; i < count; ++i) {
      TBlock b{i, reader.ReadBlock(i), {}};
      const std::string picture = "Data/Texture/" + std::to_string(header.TextureSet) + "/" +
                                  std::to_string(b.values.Texture) + ".bmp";
      auto found = pictures.find(b.values.Texture);
      if (found == pictures.end()) found = pictures.emplace(b.values.Texture, ReadBitmap(gameDir, picture)).first;
      const TPicture& pic = found->second;
      if (!pic.ok) {
        problems.push_back(BlockText(b) + ": block picture " + pic.problem);
        continue;
      }
      const bool strip = b.values.Texture == 7 || b.values.Texture == 8;
      const TBox raw{b.values.X, b.values.Y, strip ? kStripFrameWidth : pic.w, pic.h};
      if (!InPlayArea(raw))
        problems.push_back(BlockText(b) + " is outside the play area for its " + std::to_string(raw.w) + "x" +
                           std::to_string(raw.h) + " size: " + AreaText(raw) + " (it is moved to the edge)");
      b.box = Clamped(raw);
      blocks.push_back(b);
    }
  } catch (const std::exception& e) {
    problems.push_back(ExceptionText(e));
  }

  // Blocks touching each other blow up in the first frame's collision passes.
  // Of all the overlapping pairs, the ones that blow a block up are told: each
  // block's first (the one with the lowest other index), in index order. At
  // most one line a block, however many of them crowd one spot.
  std::vector<TRect> rects;
  rects.reserve(blocks.size());
  for (const TBlock& b : blocks) {
    // Far beyond the screen every box is alike; kept in 32 bits.
    const auto edge = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
    };
    rects.push_back(TRect{edge(b.box.x), edge(b.box.y), edge(b.box.Right()), edge(b.box.Bottom())});
  }
  const std::vector<std::int32_t> first = FirstOverlaps(rects);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::size_t n = 0; n < first.size(); ++n)
    if (first[n] >= 0) pairs.emplace_back(std::minmax(static_cast<std::int32_t>(n), first[n]));
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const auto& [m, n] : pairs) {
    const TBlock& a = blocks[static_cast<std::size_t>(m)];
    const TBlock& b = blocks[static_cast<std::size_t>(n)];
    problems.push_back("blocks " + std::to_string(a.index) + " and " + std::to_string(b.index) + " overlap (" +
                       BlockText(a) + ", " + BlockText(b) + "): both blow up on the first frame");
  }

  for (const TChopper& c : choppers) {
    if (!c.box) continue;
    for (const TBlock& b : blocks)
      if (Overlap(*c.box, b.box))
        problems.push_back("player " + std::to_string(c.player) + "'s start " + Pos(c.box->x, c.box->y) +
                           " overlaps " + BlockText(b) + ": the chopper crashes on the first frame");
  }
  if (choppers[0].box && choppers[1].box && Overlap(*choppers[0].box, *choppers[1].box))
    problems.push_back("the two start positions overlap: both choppers lose their fuel on the first frame");
  return problems;
}

}  // namespace

}  // namespace hk::maptool
