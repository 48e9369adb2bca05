// The headless back end: pages kept in memory, input set by a script or a
// test, a clock that only moves when told, and a record of everything the
// game asked of the window, the sound and the music.
#pragma once
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/input/gamepad_keys.h"
#include "platform/headless/sound_log.h"
#include "runtime/platform.h"
#include "runtime/video/surface.h"

namespace hk {

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  // --- Platform ---
  std::uint32_t GetTickCount() override { return tick_; }
  std::string CurrentDirectory() override;
  HResult SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void Present(std::shared_ptr<const TPixelCanvas> page) override;
  void ReadKeyboard(std::array<std::uint8_t, 256>& keys) override {
    keys = keys_;
    pads.Apply(keys);
  }
  MouseReading TakeMouseReading() override;
  HResult AcquireFault(bool keyboard) override;
  std::uint32_t RandomSeed() override { return seed_; }
  TMixer* AudioMixer() override { return mixer_.get(); }
  bool OpenAudio(TMixer& mixer) override;
  void CloseAudio() override {}
  std::unique_ptr<TMusicPlayer> CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) override;
  void ShowErrorBox(const std::string& title, const std::string& message) override;
  void MinimizeWindow() override { minimized_ = true; }
  void MaximizeWindow() override { minimized_ = false; }
  void HideWindow() override { hidden_ = true; }
  void CloseWindow() override { closed_ = true; }
  bool WindowClosed() const override { return closed_; }
  // Answers the dialog with the next queued map choice (cancel when none).
  void RunModal(ModalDialog& dialog) override;
  void NoteSound(const std::string& field, std::string_view operation) override;
  void SetPadKeys(int player, const std::array<std::uint8_t, 7>& keys) override { pads.SetPlayerKeys(player, keys); }
  void SetPadButtons(int player, const PadButtons& buttons) override { pads.SetPlayerButtons(player, buttons); }
  void SetWindowMode(bool fullscreen, int scale) override {
    windowFullscreen = fullscreen;
    windowScale = scale;
  }
  // The window mode the game asked for last.
  bool windowFullscreen = true;
  int windowScale = 0;
  HResult InjectedFailure(std::string_view operation) override;

  // --- control by tests and the runner ---
  void SetTick(std::uint32_t tick) { tick_ = tick; }
  void AdvanceTick(std::uint32_t ms) { tick_ += ms; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }
  // An empty directory means the process's current one.
  void SetCurrentDirectoryOverride(std::string dir) { currentDir_ = std::move(dir); }
  void SetKey(std::uint8_t scanCode, bool held) { keys_[scanCode] = held ? 0x80 : 0; }
  void ReleaseAllKeys() { keys_.fill(0); }
  void AddMouseMotion(std::int32_t dx, std::int32_t dy) {
    mouse_.dx += dx;
    mouse_.dy += dy;
  }
  void SetMouseButton(int index, bool held) { mouse_.buttons[static_cast<std::size_t>(index)] = held ? 0x80 : 0; }
  // The wheel turned: 120 a notch, away from the player positive.
  void AddMouseWheel(std::int32_t dz) { mouse_.dz += dz; }
  // The next `times` acquires of the device answer DIERR_INPUTLOST.
  void LoseInput(bool keyboard, int times) { acquireFaults_[keyboard ? 1 : 0] = times; }
  // Makes a named runtime operation fail with `code` until cleared (DD_OK).
  void InjectFailure(const std::string& operation, HResult code);
  // The answer of the next map chooser: a path, or nothing for cancel.
  void QueueMapChoice(std::optional<std::string> path) { mapChoices_.push_back(std::move(path)); }

  // Gamepads feed the same key state as the keyboard.
  GamepadKeys pads;

  // --- what happened ---
  const TPixelCanvas& LastPresentedPage() const { return *presented_; }
  std::uint32_t PresentCount() const { return presentCount_; }
  bool Minimized() const { return minimized_; }
  bool Hidden() const { return hidden_; }
  int ModalRuns() const { return modalRuns_; }
  // Drained by the runner after each trace line.
  std::vector<std::string> errors;
  SoundLog sounds;
  std::vector<std::string> music;
  // The texts our screens drew in the pass (the runner sets this as the
  // overlay text log while a pass runs).
  std::vector<std::string> overlay;

 private:
  std::uint32_t tick_ = 1000;
  std::uint32_t seed_ = 1;
  std::string currentDir_;
  std::array<std::uint8_t, 256> keys_{};
  MouseReading mouse_;
  std::array<int, 2> acquireFaults_{};
  std::map<std::string, HResult, std::less<>> failures_;
  std::deque<std::optional<std::string>> mapChoices_;
  std::unique_ptr<TMixer> mixer_;
  // The page presented last, where the display device keeps it (blank before
  // the first).
  std::shared_ptr<const TPixelCanvas> presented_;
  std::uint32_t presentCount_ = 0;
  bool minimized_ = false;
  bool hidden_ = false;
  bool closed_ = false;
  int modalRuns_ = 0;
};

}  // namespace hk
