// LoadLevel turns the menu's choice into a running match: the sounds, then
// the match state from its files (data/match_load.h) with the window's
// pictures, then the rotor; ReleaseLevel gives back a match's surfaces when
// it is left with Escape.
#include <new>
#include <stdexcept>
#include <string>

#include "app/tfrmdd.h"
#include "audio/sound_ops.h"
#include "data/match_load.h"
#include "runtime/file_path.h"
#include "runtime/utf8.h"

namespace hk {
namespace {

constexpr TColor kWhite = RGB(255, 255, 255);

// The window's pictures: a surface for each, one per file and colour key
// for the whole load, within the load's memory budget.
class WindowPictures final : public MatchPictures {
 public:
  explicit WindowPictures(TfrmDD& form) : form_(form) {}
  void Sprite(TSprite& sprite, const std::string& file, std::int32_t x, std::int32_t y) override {
    form_.LoadSpriteImage(sprite, *form_.DirectDraw, file, x, y, kWhite, &pictures_);
  }
  void Background(const std::string& file, int width, int height) override {
    form_.LoadPictureToBackground(file, width, height, &pictures_);
  }

 private:
  TfrmDD& form_;
  SpritePictures pictures_;
};

}  // namespace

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

void TfrmDD::LoadLevelFiles(const std::string& leftModelDir, const std::string& rightModelDir,
                            const std::string& mapPath) {
  if (MusicPlayer) MusicPlayer->Stop();

  LoadSoundField(ExplosionSound, "ExplosionSound", GameDir + "\\Sound\\expl.wav");
  LoadSoundField(GunSound, "GunSound", GameDir + "\\Sound\\gun.wav");
  DuplicateSoundField(GunSound2, "GunSound2", GunSound);
  LoadSoundField(MissileSound, "MissileSound", GameDir + "\\Sound\\missle.wav");
  LoadSoundField(RotorSound, "RotorSound", GameDir + "\\Sound\\Chopter.wav");
  DuplicateSoundField(MissileSound2, "MissileSound2", MissileSound);

  // A picture shared by many sprites is decoded once per load, and all of
  // them hold its one surface.
  WindowPictures pictures(*this);
  LoadMatchState(*this, MatchFiles{GameDir, MatchDir(), leftModelDir, rightModelDir, mapPath}, pictures);

  if (MouseDevice) MouseDevice->Unacquire();
  PlaySoundLooping(platform, RotorSound);

  NoteMatchLoaded();
  InMenu = false;
  InGame = true;
}

void TfrmDD::ReleaseLevel() {
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  for (std::size_t i = 0; i < count; ++i) Objects[i].Surface.reset();
  for (std::size_t i = 0; i < kPoolSize; ++i) {
    BulletPool1[i].Surface.reset();
    BulletPool2[i].Surface.reset();
    RocketPool1[i].Surface.reset();
    RocketPool2[i].Surface.reset();
    BombPool1[i].Surface.reset();
    BombPool2[i].Surface.reset();
    if (i < kScreenSlotCount) ScreenSlots[i].Surface.reset();
  }
  BackgroundSurface.reset();
  ReleaseSoundField(ButtonSound, "ButtonSound");
  ReleaseSoundField(GunSound, "GunSound");
  ReleaseSoundField(GunSound2, "GunSound2");
}

}  // namespace hk
