// The browser back end: the page's canvas, keyboard and mouse, Web Audio fed
// by our mixer, and a main loop that runs one pass of the game and hands
// control back to the browser, so nothing in the game ever waits in place.
// Dialogs (the map chooser) and error messages run over later passes.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform.h"
#include "runtime/input/gamepad_keys.h"
#include "runtime/input/key_codes.h"

namespace hk {

class TfrmDD;
class Mp3MusicPlayer;

class WebPlatform : public Platform {
 public:
  // Stepped: no main loop of its own; the page runs each pass with a fixed
  // step of the clock (starting at 1000, as the runner's), for tests that
  // compare pages with the runner's.
  WebPlatform(bool stepped, std::uint32_t seed);
  ~WebPlatform() override;

  // Start-up, then the main loop (unless stepped). Returns at once.
  void Start(TfrmDD& form);
  // One pass: the events since the last, then a dialog's frame or the
  // game's idle pass, then the page on the canvas. With `frames`, also the
  // frames of the game due by `frameClock` (the page's refresh: see
  // AnimationFrame).
  void Pass(bool frames = false, double frameClock = 0);
  // The browser's refresh at `time` (its clock, ms): the page shows a new
  // picture every so many refreshes, and runs the frames due by then.
  bool AnimationFrame(double time);
  // Stepped: the clock moves by `ms`, then one pass.
  void SteppedPass(std::uint32_t ms);
  // Fills the page's audio buffer: `frames` stereo frames, 16 bits.
  const std::int16_t* Mix(int frames);

  // --- Platform ---
  std::uint32_t GetTickCount() override;
  std::string CurrentDirectory() override;
  HResult SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void Present(std::shared_ptr<const TPixelCanvas> page) override;
  void ReadKeyboard(std::array<std::uint8_t, 256>& keys) override;
  MouseReading TakeMouseReading() override;
  std::uint32_t RandomSeed() override;
  TMixer* AudioMixer() override { return mixer_.get(); }
  bool OpenAudio(TMixer& mixer) override;
  void CloseAudio() override;
  std::unique_ptr<TMusicPlayer> CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) override;
  void ShowErrorBox(const std::string& title, const std::string& message) override;
  void ShowStartupFailure(const std::string& title, const std::string& message) override;
  void MinimizeWindow() override {}
  void MaximizeWindow() override {}
  void HideWindow() override {}
  void CloseWindow() override;
  bool WindowClosed() const override { return closed_; }
  void RunModal(ModalDialog& dialog) override;
  void StartModal(std::shared_ptr<ModalDialog> dialog, std::function<void()> finished) override;
  void SetPadKeys(int player, const std::array<std::uint8_t, 7>& keys) override { pads_.SetPlayerKeys(player, keys); }
  void SetPadButtons(int player, const PadButtons& buttons) override { pads_.SetPlayerButtons(player, buttons); }
  void SetWindowMode(bool fullscreen, int scale) override;
  // The page's own words follow the game's language (hkLanguage in page.js).
  void SetLanguage(Language language) override;

  // The computer players press their keys after every keyboard read.
  void SetKeyOverlay(std::function<void(std::array<std::uint8_t, 256>&)> overlay) { keyOverlay_ = std::move(overlay); }

  // What the page's listeners hand over; acted on at the next pass.
  void KeyDown(const char* code, const char* key, bool repeat, TShiftState shift);
  void KeyUp(const char* code);
  void MouseMove(int dx, int dy);
  void MouseButton(int button, bool down);
  void FocusLost();
  void FocusGained();
  // The page entered or left full screen (the player's own doing, or a
  // request the browser refused): the settings screen shows the real state.
  void FullscreenChanged(bool fullscreen);
  // Another page of the game wrote or removed `path` in the browser's
  // storage, and the page updated its copy: settings written there are read
  // again (unless the settings screen is open: its own save comes last).
  void FileChangedElsewhere(const std::string& path);
  // A finger on the picture outside a match, at (x, y) of the game's screen:
  // the pointer goes there and the left button is held, or let go.
  void TouchPoint(int x, int y, bool down);
  // The on-screen stick (x, y from -1000 to 1000) and the fire buttons held
  // (bit 0 gun, 1 rocket, 2 bomb) in a match: a pad of its own, which flies
  // the first player without one.
  void TouchPad(int x, int y, int buttons);
  // Called at the end of the page's own key or click event: in the menu the
  // pass runs at once, inside the event, as the browser starts a download
  // or opens its file picker only then.
  void PassInsideEvent();

  // The page has written the music into the game folder (it comes after
  // the menu); a stepped run has it from the start.
  void SetMusicArrived();
  bool MusicArrived() const { return musicArrived_; }

  // The music player in use registers itself here to be fed every pass.
  void SetMusic(Mp3MusicPlayer* music) { music_ = music; }

 private:
  struct Event {
    enum class Kind { Key, Text, Button, Music, FocusLost, FocusGained, Fullscreen, FileChanged, Point } kind;
    std::uint16_t vk = 0;
    TShiftState shift{};
    bool repeat = false;
    int value = 0;
    std::string text{};
    int y = 0;  // Point: value is x
  };
  void PassBody(bool frames, double frameClock);
  // The game's idle handler, once.
  void RunIdle();
  // The frames due by `frameClock`, each on its own tick of the gate.
  void RunDueFrames(double frameClock);
  // The milliseconds of a refresh, from the latest few.
  double RefreshMs() const;
  void Dispatch(const Event& e);
  void DispatchToDialog(const Event& e);
  void ModalPass();
  void ReadPads();
  void ShowPage(const TPixelCanvas& page);
  void ShowPendingPage();

  TfrmDD* form_ = nullptr;
  bool stepped_;
  std::uint32_t seed_;
  bool musicArrived_;
  std::uint32_t tick_ = 1000;  // stepped only
  double startMs_ = 0;
  // The game's clock (not stepped): moved by the passes only, to each
  // frame's own tick of the gate, so a match keeps the desktop's ticks.
  std::uint32_t clock_ = 0;
  std::array<double, 15> refreshes_{};  // the latest gaps between refreshes
  std::size_t refreshCount_ = 0;
  double lastRefresh_ = -1;
  double lastShown_ = -1e9;
  std::unique_ptr<TMixer> mixer_;
  bool audioOpen_ = false;
  std::vector<std::int16_t> mixBuffer_;
  Mp3MusicPlayer* music_ = nullptr;
  std::function<void(int)> musicNotify_;
  std::deque<Event> events_;
  std::array<std::uint8_t, 256> keys_{};
  MouseReading mouse_;
  GamepadKeys pads_;
  std::array<std::uint32_t, 4> padButtons_{};
  std::array<bool, 4> padConnected_{};
  std::function<void(std::array<std::uint8_t, 256>&)> keyOverlay_;
  // The page presented last (blank before the first).
  std::shared_ptr<const TPixelCanvas> lastPage_ = std::make_shared<const TPixelCanvas>(kScreenWidth, kScreenHeight);
  std::vector<std::uint32_t> rgba_;
  bool pagePending_ = false;
  bool closed_ = false;
  bool waitForEvent_ = false;
  bool inPass_ = false;
  bool touchPad_ = false;  // the on-screen controls are a connected pad
  bool inMatchShown_ = false;  // what the page was last told
  std::shared_ptr<ModalDialog> dialog_;
  std::function<void()> dialogFinished_;
  std::uint32_t dialogDrawn_ = 0;
};

}  // namespace hk
