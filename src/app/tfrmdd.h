// TfrmDD: the game's one window. It owns the runtime objects and the mode
// flags, and every stage of the game is one of its methods; the game state it
// works on is the global state it derives from, which outlives its fields.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/video/display_device.h"
#include "runtime/input/input_devices.h"
#include "runtime/sound/music_player.h"
#include "platform/platform.h"
#include "runtime/result.h"
#include "runtime/sound/sound_device.h"
#include "runtime/video/surface.h"
#include "game/collision_passes.h"
#include "game/game_state.h"
#include "runtime/input/key_codes.h"
#include "app/match_comforts.h"
#include "app/presentation.h"

namespace hk {

class PictureCache;

// Thrown by LogFatalError after the window has been closed: nothing of the
// operation in progress may run any more. Not an error to show.
struct FatalExit {};

class TfrmDD : public GameState {
 public:
  explicit TfrmDD(Platform& platform);
  ~TfrmDD();
  TfrmDD(const TfrmDD&) = delete;
  TfrmDD& operator=(const TfrmDD&) = delete;

  Platform& platform;

  // --- fields, in the window's order ---
  std::unique_ptr<TMusicPlayer> MusicPlayer;
  std::shared_ptr<TDisplayDevice> DirectDraw;
  SurfaceRef BackBuffer;
  SurfaceRef PrimarySurface;
  std::shared_ptr<TDirectInput> DirectInput;
  InputDeviceRef MouseDevice;
  InputDeviceRef KeyboardDevice;
  std::shared_ptr<TSoundDevice> DirectSound;
  SoundBufferRef RotorSound;
  SoundBufferRef GunSound;
  SoundBufferRef ExplosionSound;
  SoundBufferRef GunSound2;
  SoundBufferRef MissileSound;
  SoundBufferRef MissileSound2;
  SoundBufferRef ButtonSound;
  bool InGame = false;
  bool InMenu = false;
  std::uint32_t FrameTick = 0;
  std::uint32_t LastFrameTick = 0;
  TPixelFormat DisplayPixelFormat;
  // The keyboard as the controls read it once per player per frame.
  std::array<std::uint8_t, 256> KeyState{};

  // Pages shown so far; the main loop waits when a pass showed none.
  std::uint32_t FlipCount = 0;
  // How the collision passes find their pairs, and what they keep for it.
  CollisionSearch Collisions;

  // Classic unless the program asks for the comforts: tests and the runner
  // show the classic game by default.
  Presentation presentation{false};
  // Pause, the question before leaving a match, the winner (modern only).
  MatchComforts comforts{*this};

  // --- application shell ---
  void FormCreate();
  void FormActivate();
  void FormClose();
  void FormKeyDown(std::uint16_t key, TShiftState shift);
  void ApplicationEvents1Idle(bool& done);
  void ApplicationEvents1Deactivate();
  void ApplicationEvents1Restore();
  // Hides the system pointer; true = handled, not passed on.
  bool WMSetCursor();
  // Writes Debug.txt, closes the window and throws FatalExit.
  [[noreturn]] void LogFatalError(HResult code, const std::string& label);
  // Closes the window: FormClose, then the message loop ends.
  void Close();
  bool Closed() const { return closed_; }
  bool FatalErrorLogged() const { return fatalLogged_; }
  // Start-up could not load the game's data: the window closed after saying
  // what is missing and where the game looked.
  bool StartupFailed() const { return startupFailed_; }
  std::uint32_t GetTickCount() { return platform.GetTickCount(); }

  // --- display ---
  HResult ClearBackBuffer(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  HResult FlipPages();
  HResult RestoreSurfaces();
  // Text on the back page on a black box, in the given colour; false when
  // the page has no device context (nothing is drawn).
  bool TextOutOnBackBuffer(int x, int y, const std::string& text, TColor color);
  // Loads a bitmap into the sprite's own new surface with a colour key. With
  // a cache, a picture shared by many sprites is decoded once.
  void LoadSpriteImage(TSprite& sprite, TDisplayDevice& device, const std::string& fileName, std::int32_t x,
                       std::int32_t y, TColor colorKey, PictureCache* cache = nullptr);
  // The JPEG path: the picture unscaled into a width x height BackgroundSurface.
  void LoadPictureToBackground(const std::string& fileName, int width, int height);

  // --- sound fields ---
  void LoadSoundField(SoundBufferRef& field, const char* name, const std::string& path);
  void DuplicateSoundField(SoundBufferRef& field, const char* name, const SoundBufferRef& source);
  void ReleaseSoundField(SoundBufferRef& field, const char* name);
  void RestartSound(const SoundBufferRef& buffer);
  void ResumeSound(const SoundBufferRef& buffer);
  // RestartSound for an effect that comes from a sprite: with the modern
  // presentation it is heard where the sprite is on the screen.
  void RestartSoundAt(const SoundBufferRef& buffer, const TSprite& source);

  // --- match ---
  HResult GameFrame();
  void ControlPlayer1();
  void ControlPlayer2();
  void UpdateSprite(TSprite& sprite);
  HResult DrawSprite(TSprite& sprite, TSurface& target);
  bool SpritesTouch(TSprite& a, TSprite& b);
  void ApplyHit(TSprite& target, TSprite& other);
  void LoadLevel(const std::string& leftModelDir, const std::string& rightModelDir, const std::string& mapPath);
  void ReleaseLevel();

  // --- menu ---
  void EnterMenu();
  // The menu's sprites and logo (the middle steps of EnterMenu).
  void LoadMenuScreen();
  HResult MenuFrame();
  // What a click on the game button runs: the match with the current map
  // and models, then its music.
  void StartMatch();
  // The paths a click on the game button loads.
  std::string LeftModelDir() const;
  std::string RightModelDir() const;
  std::string MapPath() const;

  // --- music ---
  void PlayRandomTrack();
  void MusicPlayerNotifyPlayerState(int state);

 private:
  bool closed_ = false;
  bool fatalLogged_ = false;
  bool startupFailed_ = false;
};

}  // namespace hk
