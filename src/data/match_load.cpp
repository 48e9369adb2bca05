// The match state from the map, the two models and the pictures they name.
#include "data/match_load.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "data/map_file.h"
#include "data/model_file.h"
#include "runtime/file_path.h"
#include "runtime/utf8.h"
#include "runtime/video/geometry.h"
#include "runtime/video/image_loading.h"

namespace hk {
namespace {

// Fills a GameState for one match from the map, two model files and the pictures they name.
// LoadMatchState sets the order and hands each picture to the caller's MatchPictures, which gives
// the sprite its size and place; names, model values and fixed sizes are written over that
// afterwards. The map stays open from header to last block, because the choppers need the header's
// start places and are loaded before the block count is read. PictureSizes is the MatchPictures
// that keeps only dimensions.
struct IconPlace {
  const char* file;
  std::int32_t x, y;
};
// HudIcons 0..9, then CheatIcon.
constexpr IconPlace kHudIcons[kScreenSlotCount] = {
    {"\\Data\\Lives1.bmp", 0, 0},     {"\\Data\\Lives2.bmp", 320, 0},   {"\\Data\\Fuel1.bmp", 0, 20},
    {"\\Data\\Fuel2.bmp", 320, 20},   {"\\Data\\Rokets1.bmp", 90, 20}, {"\\Data\\Rokets2.bmp", 410, 20},
    {"\\Data\\Armor1.bmp", 90, 0},    {"\\Data\\Armor2.bmp", 410, 0},  {"\\Data\\Bombs1.bmp", 180, 0},
    {"\\Data\\Bombs2.bmp", 500, 0},   {"\\Data\\Cheats.bmp", 245, 15},
};

// One row per pool; the member pointer lets a single loop fill all six pools of whichever
// GameState is being loaded.
struct PoolLoad {
  Pool GameState::*pool;
  const char* file;
  std::int32_t x;
  std::int32_t width, height;  // 0: the picture's own size
  const char* name;
  bool resetsLatch;  // Direction and Row set to 0
};
constexpr PoolLoad kPools[] = {
    {&GameState::RocketPool1, "\\Data\\Rocket.bmp", -50, 22, 8, "Rocket1", true},
    {&GameState::RocketPool2, "\\Data\\Rocket2.bmp", -50, 22, 8, "Rocket2", true},
    {&GameState::BombPool1, "\\Data\\Bomb.bmp", -50, 7, 7, "Bomb1", true},
    {&GameState::BombPool2, "\\Data\\Bomb.bmp", -50, 7, 7, "Bomb2", true},
    {&GameState::BulletPool1, "\\Data\\Bullet.bmp", -2, 0, 0, "Bullet1", false},
    {&GameState::BulletPool2, "\\Data\\Bullet.bmp", -2, 0, 0, "Bullet2", false},
};

// The background is drawn above the HUD's rows: the screen's width, 440 high.
constexpr int kBackgroundHeight = 440;

// Turns an allocation failure into the std::runtime_error naming the file that callers of the load
// expect.
[[noreturn]] void OutOfMemory(const std::string& fileName) {
  throw std::runtime_error("Cannot load picture \"" + Printable(HostPath(fileName), kQuotedPathChars) +
                           "\": not enough memory");
}

}  // namespace

void PictureSizes::Sprite(TSprite& sprite, const std::string& file, std::int32_t x, std::int32_t y) {
  sprite.Surface.reset();
  auto found = sizes_.find(file);
  // Sizes are remembered under the game path, so a picture shared by many sprites, such as
  // Bomb.bmp in both bomb pools, is decoded and charged to the budget once.
  if (found == sizes_.end()) {
    std::optional<TBitmap> bitmap;
    try {
      bitmap.emplace(LoadBitmapFile(file, [this](const std::string& host, long long width, long long height) {
        budget_.Charge(host, width, height, kBitmapDecodeBytesPerPixel);
      }));
    } catch (const std::bad_alloc&) {
      OutOfMemory(file);
    }
    // Reached only after a successful decode, so a file that failed leaves no entry behind.
    found = sizes_.emplace(file, std::pair(bitmap->Width(), bitmap->Height())).first;
  }
  sprite.Width = found->second.first;
  sprite.Height = found->second.second;
  sprite.Hit = false;
  sprite.X = x;
  sprite.Y = y;
}

void PictureSizes::Background(const std::string& file, int width, int height) {
  // Charged at the size asked for, 2 bytes a pixel, before the picture is decoded.
  budget_.Charge(HostPath(file), width, height, 2);
  try {
    LoadJpegPicture(file, width, height);
  } catch (const std::bad_alloc&) {
    OutOfMemory(file);
  }
}

void LoadMatchState(GameState& s, const MatchFiles& files, MatchPictures& pictures) {
  // Per-player arrays are indexed 1 and 2, while the same players' choppers are Objects[0] and
  // Objects[1].
  for (int p = 1; p <= 2; ++p) {
    s.Lives[p] = 10;
    s.ExplosionDone[p] = false;
    s.SheetOffset[p] = 0;
  }

  for (TSprite& slot : s.ScreenSlots) slot = TSprite{};
  for (int i = 0; i < kScreenSlotCount; ++i)
    pictures.Sprite(s.ScreenSlots[static_cast<std::size_t>(i)], files.gameDir + kHudIcons[i].file, kHudIcons[i].x,
                    kHudIcons[i].y);

  TMapReader map;
  map.Open(HostPath(files.mapPath));
  const TMapHeader header = map.ReadHeader();
  s.StartX[1] = header.StartX1;
  s.StartY[1] = header.StartY1;
  s.StartX[2] = header.StartX2;
  s.StartY[2] = header.StartY2;

  pictures.Background(files.matchDir + "\\Data\\Bkg\\" + std::to_string(header.BackgroundNumber) + ".jpg", kScreenWidth,
                      kBackgroundHeight);

  for (int i = 0; i < kPoolSize; ++i) {
    for (const PoolLoad& load : kPools) {
      TSprite& sprite = (s.*load.pool)[static_cast<std::size_t>(i)];
      sprite = TSprite{};
      pictures.Sprite(sprite, files.gameDir + load.file, load.x, 0);
      // Must follow Sprite, which has just set the picture's own size.
      if (load.width) {
        sprite.Width = load.width;
        sprite.Height = load.height;
      }
      sprite.Name = load.name;
      if (load.resetsLatch) {
        sprite.Direction = 0;
        sprite.Row = 0;
      }
    }
  }

  s.ObjectCount = 2;
  s.Objects.resize(2);

  s.Objects[0] = TSprite{};
  pictures.Sprite(s.Objects[0], files.leftModelDir + "Model.bmp", s.StartX[1], s.StartY[1]);
  s.Objects[0].Name = "Chopter1";
  s.Objects[0].Row = 0;
  // ApplyModel comes after Sprite so that the model's frame size replaces the size of the whole
  // Model.bmp.
  s.Speed[1] = ApplyModel(ReadModelFile(HostPath(files.leftModelDir + "Model.mdl")), s.Objects[0]);

  s.Objects[1] = TSprite{};
  pictures.Sprite(s.Objects[1], files.rightModelDir + "Model.bmp", s.StartX[2], s.StartY[2]);
  s.Objects[1].Name = "Chopter2";
  s.Objects[1].Row = 0;
  s.Speed[2] = ApplyModel(ReadModelFile(HostPath(files.rightModelDir + "Model.mdl")), s.Objects[1]);

  const std::int32_t blockCount = map.ReadBlockCount();
  // ReadBlockCount has already refused negative and oversized counts. With 3 blocks the count is
  // 5, and the loop fills objects 2 to 4 from blocks 0 to 2; the resize keeps both choppers.
  s.ObjectCount = static_cast<std::uint16_t>(blockCount + 2);
  s.Objects.resize(s.ObjectCount);
  const std::string textures = files.matchDir + "\\Data\\Texture\\" + std::to_string(header.TextureSet) + "\\";
  for (int i = 2; i < s.ObjectCount; ++i) {
    const TMapBlock block = map.ReadBlock(i - 2);
    TSprite& sprite = s.Objects[static_cast<std::size_t>(i)];
    sprite = TSprite{};
    pictures.Sprite(sprite, textures + std::to_string(block.Texture) + ".bmp", block.X, block.Y);
    sprite.Name = std::to_string(block.Texture);
    // These two textures are 32 wide whatever their picture's width; the height stays the
    // picture's.
    if (block.Texture == 7 || block.Texture == 8) sprite.Width = 32;
  }
  map.Close();
}

}  // namespace hk
