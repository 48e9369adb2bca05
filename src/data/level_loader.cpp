// LoadLevel turns the menu's choice into a running match; ReleaseLevel gives
// back a match's surfaces when it is left with Escape.
#include <new>
#include <stdexcept>
#include <string>

#include "app/sprite_pictures.h"
#include "app/tfrmdd.h"
#include "audio/sound_ops.h"
#include "data/map_file.h"
#include "data/model_file.h"
#include "runtime/file_path.h"
#include "runtime/utf8.h"
#include "runtime/video/image_loading.h"

namespace hk {
namespace {

constexpr TColor kWhite = RGB(255, 255, 255);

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

// One row of kPools: which member array of GameState to fill and what each of its sprites starts
// with. The member pointer lets one loop in LoadLevelFiles serve differently named pools.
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

}  // namespace

// Only running out of memory is reworded here; the std::runtime_error of a missing or faulty file
// passes through with its own message. Nothing is rolled back, so what was loaded before the throw
// stays in the window's fields.
void TfrmDD::LoadLevel(const std::string& leftModelDir, const std::string& rightModelDir,
                       const std::string& mapPath) {
  try {
    LoadLevelFiles(leftModelDir, rightModelDir, mapPath);
  } catch (const std::bad_alloc&) {
    // Whatever ran out, the player learns which match could not be loaded.
    throw std::runtime_error("Not enough memory to load the match on \"" + Printable(HostPath(mapPath), kQuotedPathChars) +
                             "\"");
  }
}

// Works in the order the map file dictates: the header supplies the background and start
// positions, the choppers need those positions, and the block records come last. InMenu and InGame
// change only at the very end, so a throw on the way leaves both as they were.
void TfrmDD::LoadLevelFiles(const std::string& leftModelDir, const std::string& rightModelDir,
                            const std::string& mapPath) {
  if (MusicPlayer) MusicPlayer->Stop();

  LoadSoundField(ExplosionSound, "ExplosionSound", GameDir + "\\Sound\\expl.wav");
  LoadSoundField(GunSound, "GunSound", GameDir + "\\Sound\\gun.wav");
  DuplicateSoundField(GunSound2, "GunSound2", GunSound);
  LoadSoundField(MissileSound, "MissileSound", GameDir + "\\Sound\\missle.wav");
  LoadSoundField(RotorSound, "RotorSound", GameDir + "\\Sound\\Chopter.wav");
  DuplicateSoundField(MissileSound2, "MissileSound2", MissileSound);

  for (int p = 1; p <= 2; ++p) {
    Lives[p] = 10;
    ExplosionDone[p] = false;
    SheetOffset[p] = 0;
  }

  // A picture shared by many sprites is decoded once per load, and all of
  // them hold its one surface.
  SpritePictures pictures;

  for (TSprite& slot : ScreenSlots) slot = TSprite{};
  for (int i = 0; i < kScreenSlotCount; ++i)
    LoadSpriteImage(ScreenSlots[static_cast<std::size_t>(i)], *DirectDraw, GameDir + kHudIcons[i].file,
                    kHudIcons[i].x, kHudIcons[i].y, kWhite, &pictures);

  TMapReader map;
  // The map stays open until the blocks are read; a throw in between closes it through the
  // reader's destructor.
  map.Open(HostPath(mapPath));
  const TMapHeader header = map.ReadHeader();
  StartX[1] = header.StartX1;
  StartY[1] = header.StartY1;
  StartX[2] = header.StartX2;
  StartY[2] = header.StartY2;

  LoadPictureToBackground(MatchDir() + "\\Data\\Bkg\\" + std::to_string(header.BackgroundNumber) + ".jpg", kScreenWidth,
                          440, &pictures);

  for (int i = 0; i < kPoolSize; ++i) {
    for (const PoolLoad& load : kPools) {
      TSprite& s = (this->*load.pool)[static_cast<std::size_t>(i)];
      s = TSprite{};
      LoadSpriteImage(s, *DirectDraw, GameDir + load.file, load.x, 0, kWhite, &pictures);
      // This must follow LoadSpriteImage, which gives the sprite its picture's size. Only width is
      // tested, so a row with width 0 has its height ignored too.
      if (load.width) {
        s.Width = load.width;
        s.Height = load.height;
      }
      s.Name = load.name;
      if (load.resetsLatch) {
        s.Direction = 0;
        s.Row = 0;
      }
    }
  }

  ObjectCount = 2;
  Objects.resize(2);

  Objects[0] = TSprite{};
  // The model folder is joined to the file name as it stands, so it must end in a separator.
  LoadSpriteImage(Objects[0], *DirectDraw, leftModelDir + "Model.bmp", StartX[1], StartY[1], kWhite, &pictures);
  Objects[0].Name = "Chopter1";
  Objects[0].Row = 0;
  Speed[1] = ApplyModel(ReadModelFile(HostPath(leftModelDir + "Model.mdl")), Objects[0]);

  Objects[1] = TSprite{};
  LoadSpriteImage(Objects[1], *DirectDraw, rightModelDir + "Model.bmp", StartX[2], StartY[2], kWhite, &pictures);
  Objects[1].Name = "Chopter2";
  Objects[1].Row = 0;
  Speed[2] = ApplyModel(ReadModelFile(HostPath(rightModelDir + "Model.mdl")), Objects[1]);

  const std::int32_t blockCount = map.ReadBlockCount();
  // At the reader's limit of 65533 blocks this gives 65535, the largest 16-bit value; one more
  // block would wrap to 0.
  ObjectCount = static_cast<std::uint16_t>(blockCount + 2);
  Objects.resize(ObjectCount);
  const std::string textures = MatchDir() + "\\Data\\Texture\\" + std::to_string(header.TextureSet) + "\\";
  for (int i = 2; i < ObjectCount; ++i) {
    // Objects 0 and 1 are the choppers, so block 0 lands in Objects[2].
    const TMapBlock block = map.ReadBlock(i - 2);
    TSprite& s = Objects[static_cast<std::size_t>(i)];
    s = TSprite{};
    LoadSpriteImage(s, *DirectDraw, textures + std::to_string(block.Texture) + ".bmp", block.X, block.Y, kWhite,
                    &pictures);
    s.Name = std::to_string(block.Texture);
    // Set after the load so that it replaces the picture's width; the height stays.
    if (block.Texture == 7 || block.Texture == 8) s.Width = 32;
  }
  map.Close();

  if (MouseDevice) MouseDevice->Unacquire();
  PlaySoundLooping(platform, RotorSound);

  NoteMatchLoaded();
  InMenu = false;
  InGame = true;
}

// Drops the sprites' holds on their surfaces but keeps the sprites themselves. A surface shared by
// many sprites goes only with its last holder.
void TfrmDD::ReleaseLevel() {
  // LoadLevelFiles sets ObjectCount before it resizes Objects, so a resize that throws can leave
  // the count above the vector's size; the smaller of the two keeps the index in range.
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  for (std::size_t i = 0; i < count; ++i) Objects[i].Surface.reset();
  for (std::size_t i = 0; i < kPoolSize; ++i) {
    BulletPool1[i].Surface.reset();
    BulletPool2[i].Surface.reset();
    RocketPool1[i].Surface.reset();
    RocketPool2[i].Surface.reset();
    BombPool1[i].Surface.reset();
    BombPool2[i].Surface.reset();
    // The pool loop also clears the icons, which reaches them all only while kPoolSize is at least
    // kScreenSlotCount.
    if (i < kScreenSlotCount) ScreenSlots[i].Surface.reset();
  }
  BackgroundSurface.reset();
  ReleaseSoundField(ButtonSound, "ButtonSound");
  ReleaseSoundField(GunSound, "GunSound");
  ReleaseSoundField(GunSound2, "GunSound2");
}

}  // namespace hk
