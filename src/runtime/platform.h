// What the runtime layer needs from the machine: a clock, a screen to show
// pages on, keyboard and mouse readings, an audio output, a window to
// minimise, hide and close, and a message box. The SDL back end gives the
// real ones; the headless back end gives scripted ones for tests and the
// runner.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/input/gamepad_keys.h"
#include "runtime/result.h"
#include "runtime/test_seam.h"
#include "runtime/texts.h"
#include "runtime/video/surface.h"

namespace hk {

class TMixer;
class TMusicPlayer;
class ModalDialog;

// Relative mouse motion gathered since the last reading, and the buttons.
struct MouseReading {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t dz = 0;
  std::array<std::uint8_t, 4> buttons{};
};

// The test seam is a base of its own: what the machine gives is declared here,
// what tests inject and observe is declared in runtime/test_seam.h.
class Platform : public TestSeam {
 public:
  virtual ~Platform() = default;

  // Milliseconds, 32 bits, wrapping.
  virtual std::uint32_t GetTickCount() = 0;
  // The process's current directory as the game takes it for GameDir.
  virtual std::string CurrentDirectory() = 0;

  // Display: the mode switch, and showing a finished page. The page is the
  // display device's visible one, whose pixels only the next flip changes:
  // a back end keeps it and reads it in place, never a copy of it.
  virtual HResult SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual void Present(std::shared_ptr<const TPixelCanvas> page) = 0;
  // The desktop is made visible under a dialog; nothing to do for our own.
  virtual void ShowDesktop() {}

  // Input: 256 bytes indexed by scan code (0x80 = held), and the mouse.
  virtual void ReadKeyboard(std::array<std::uint8_t, 256>& keys) = 0;
  virtual MouseReading TakeMouseReading() = 0;
  // The seed of the game's random generator at start-up: the clock.
  virtual std::uint32_t RandomSeed() { return GetTickCount(); }

  // The one mixer of the process, owned by the platform so it outlives the
  // sound device and the music player that both feed it.
  virtual TMixer* AudioMixer() { return nullptr; }
  // Audio: the output device pulls mixed sound from the mixer. False when no
  // output could be opened: the game then plays silently.
  virtual bool OpenAudio(TMixer& mixer) = 0;
  virtual void CloseAudio() = 0;
  // The music player; `notify` may be called from any thread, and the
  // platform hands the state to the game on its main thread.
  virtual std::unique_ptr<TMusicPlayer> CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) = 0;

  // Window and application.
  virtual void ShowErrorBox(const std::string& title, const std::string& message) = 0;
  // The game cannot start: shows why for a few seconds (a key or a click
  // ends it sooner), then returns so that the game closes by itself.
  virtual void ShowStartupFailure(const std::string& title, const std::string& message) {
    ShowErrorBox(title, message);
  }
  virtual void MinimizeWindow() = 0;
  virtual void MaximizeWindow() = 0;
  virtual void HideWindow() = 0;
  // Ends the message loop once the running handler returns.
  virtual void CloseWindow() = 0;
  virtual bool WindowClosed() const = 0;

  // The keys a player's gamepad holds (right, down, up, left, gun, rocket,
  // bomb), when the player has bound other keys than the classic ones.
  virtual void SetPadKeys(int player, const std::array<std::uint8_t, 7>& keys) {
    (void)player;
    (void)keys;
  }
  // Full screen, or a window with the picture scaled (0 = the largest scale
  // that fits the desktop).
  virtual void SetWindowMode(bool fullscreen, int scale) {
    (void)fullscreen;
    (void)scale;
  }
  // The pad buttons of a player's controls (runtime/input/gamepad_keys.h).
  virtual void SetPadButtons(int player, const PadButtons& buttons) {
    (void)player;
    (void)buttons;
  }
  // The language the back end's own words (its boxes) are in.
  virtual void SetLanguage(Language language) { (void)language; }

  // Runs a dialog modally over the last shown page until it is finished.
  virtual void RunModal(ModalDialog& dialog) = 0;
  // Starts a modal dialog and calls `finished` once it is finished. Here it
  // runs to the end at once; a back end that may not wait (the browser's)
  // runs it over its next passes instead, and runs no idle pass meanwhile.
  virtual void StartModal(std::shared_ptr<ModalDialog> dialog, std::function<void()> finished) {
    RunModal(*dialog);
    finished();
  }
};

}  // namespace hk
