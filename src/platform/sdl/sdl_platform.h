// The SDL back end: the real window (full screen on the desktop's mode, the
// 640x480 picture scaled and letterboxed), keyboard, mouse, audio device and
// message boxes, and the message loop that drives the game.
#pragma once
#include <SDL.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "runtime/input/gamepad_keys.h"
#include "runtime/platform.h"
#include "platform/sdl/sdl_audio_output.h"

namespace hk {

class TfrmDD;

class SdlPlatform : public Platform {
 public:
  // Throws std::runtime_error when SDL cannot give us a window.
  SdlPlatform();
  ~SdlPlatform() override;

  // The message loop: start-up, then events and idle passes until the window
  // closes. Returns the process's exit status.
  int Run(TfrmDD& form);

  // --- Platform ---
  std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(Ticks()); }
  std::string CurrentDirectory() override;
  HResult SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void Present(std::shared_ptr<const TPixelCanvas> page) override;
  void ReadKeyboard(std::array<std::uint8_t, 256>& keys) override;
  MouseReading TakeMouseReading() override;
  TMixer* AudioMixer() override { return mixer_.get(); }
  bool OpenAudio(TMixer& mixer) override;
  void CloseAudio() override;
  std::unique_ptr<TMusicPlayer> CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) override;
  void ShowErrorBox(const std::string& title, const std::string& message) override;
  void ShowStartupFailure(const std::string& title, const std::string& message) override;
  void MinimizeWindow() override;
  void MaximizeWindow() override;
  void HideWindow() override;
  void CloseWindow() override { closed_ = true; }
  bool WindowClosed() const override { return closed_; }
  void RunModal(ModalDialog& dialog) override;
  void SetPadKeys(int player, const std::array<std::uint8_t, 7>& keys) override { pads_.SetPlayerKeys(player, keys); }
  void SetPadButtons(int player, const PadButtons& buttons) override { pads_.SetPlayerButtons(player, buttons); }
  void SetWindowMode(bool fullscreen, int scale) override;

  // The modern presentation: pads also work the map chooser.
  void SetModern(bool modern) { modern_ = modern; }
  void SetLanguage(Language language) override { language_ = language; }

 private:
  void Dispatch(const SDL_Event& e, TfrmDD& form);
  void HandleMusicEvent(const SDL_Event& e);
  void ToggleFullscreen();
  // Puts the window in the mode fullscreen_ and windowScale_ say.
  void ApplyWindowMode();
  // Gamepad events update the pads' keys; false for other events.
  bool HandlePadEvent(const SDL_Event& e);
  void ShowPage(const TPixelCanvas& page);
  void ShowPendingPage();
  // Milliseconds since the back end started, on the clock the frame waits
  // sleep on; GetTickCount is its low 32 bits.
  std::uint64_t Ticks() const;
  // Sleeps until the tick count reaches `tick`, to the moment it turns.
  void SleepUntilTick(std::uint64_t tick) const;
  // Covers the display with the window where no window manager would act on
  // a full-screen request.
  bool CoverDisplayWithoutWindowManager();

  std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<TMixer> mixer_;
  SdlAudioOutput audio_;
  Uint32 musicEvent_ = 0;
  std::function<void(int)> musicNotify_;
  // The page presented last (blank before the first).
  std::shared_ptr<const TPixelCanvas> lastPage_ = std::make_shared<const TPixelCanvas>(kScreenWidth, kScreenHeight);
  bool closed_ = false;
  bool fullscreen_ = false;
  // Full screen, or a window at this scale (0 = the largest that fits), as
  // the settings want; the mode switch at start-up follows it.
  bool wantFullscreen_ = true;
  int windowScale_ = 0;
  bool displaySet_ = false;
  bool modern_ = false;
  Language language_ = Language::Russian;
  bool pagePending_ = false;
  std::int32_t wheel_ = 0;
  GamepadKeys pads_;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace hk
