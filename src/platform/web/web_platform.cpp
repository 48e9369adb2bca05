// The browser back end and the game's main loop in the page.
#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/application.h"
#include "app/event_routing.h"
#include "app/settings.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "runtime/modal_dialog.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/web/web_keymap.h"
#include "runtime/sound/mixer.h"
#include "runtime/sound/mp3_music_player.h"

namespace hk {

namespace {

class WebMusicPlayer;
WebMusicPlayer* g_music = nullptr;  // the player in use

// Owns the player the game asked for, and has the platform feed it.
class WebMusicPlayer final : public TMusicPlayer {
 public:
  WebMusicPlayer(WebPlatform& platform, TMixer& mixer, Notify notify)
      : platform_(platform), player_(mixer, std::move(notify), Mp3MusicPlayer::Threading::Caller) {
    platform_.SetMusic(&player_);
    g_music = this;
  }
  ~WebMusicPlayer() override {
    platform_.SetMusic(nullptr);
    if (g_music == this) g_music = nullptr;
  }
  void OutputModuleRegister(const std::string& module) override { player_.OutputModuleRegister(module); }
  void SetPlayerEnvironmentInteger(const std::string& name, std::intptr_t value) override {
    player_.SetPlayerEnvironmentInteger(name, value);
  }
  void SetOutputName(const std::string& name) override { player_.SetOutputName(name); }
  // The music comes after the menu (the page loads it meanwhile): a track
  // asked for before it is there opens and plays once it is.
  void InputOpen(const std::string& path) override {
    waiting_ = !platform_.MusicArrived();
    if (waiting_) {
      waitingPath_ = path;
      waitingPlay_ = false;
      return;
    }
    player_.InputOpen(path);
  }
  void Play() override {
    if (waiting_)
      waitingPlay_ = true;
    else
      player_.Play();
  }
  void Stop() override {
    if (waiting_)
      waitingPlay_ = false;
    else
      player_.Stop();
  }
  void InputSeek(std::uint32_t offset, std::uint32_t range) override {
    if (!waiting_) player_.InputSeek(offset, range);
  }
  void MusicArrived() {
    if (!waiting_) return;
    waiting_ = false;
    player_.InputOpen(waitingPath_);
    if (waitingPlay_) player_.Play();
  }
  void SetPriority(int priority) override { player_.SetPriority(priority); }

 private:
  WebPlatform& platform_;
  Mp3MusicPlayer player_;
  bool waiting_ = false;
  std::string waitingPath_;
  bool waitingPlay_ = false;
};

TShiftState ShiftOf(const EmscriptenKeyboardEvent& e) {
  return TShiftState{e.shiftKey != 0, e.ctrlKey != 0, e.altKey != 0};
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* user) {
  auto* p = static_cast<WebPlatform*>(user);
  // Alt+Enter: full screen, which the browser grants only inside the key's
  // own event.
  if (e->altKey && (std::string_view(e->code) == "Enter" || std::string_view(e->code) == "NumpadEnter")) {
    if (!e->repeat) EM_ASM({ if (Module.hkToggleFullscreen) Module.hkToggleFullscreen(); });
    return EM_TRUE;
  }
  const SDL_Scancode code = ScancodeFromDomCode(e->code);
  if (code == SDL_SCANCODE_UNKNOWN) return EM_FALSE;
  p->KeyDown(e->code, e->key, e->repeat != 0, ShiftOf(*e));
  if (!e->repeat) p->PassInsideEvent();
  // The browser's own use of the game's keys (scrolling, search ...) is off,
  // except the keys that reload or leave the page.
  return code != SDL_SCANCODE_F5 && code != SDL_SCANCODE_F11 && code != SDL_SCANCODE_F12;
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* e, void* user) {
  if (ScancodeFromDomCode(e->code) == SDL_SCANCODE_UNKNOWN) return EM_FALSE;
  static_cast<WebPlatform*>(user)->KeyUp(e->code);
  return EM_TRUE;
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* e, void* user) {
  static_cast<WebPlatform*>(user)->MouseMove(e->movementX, e->movementY);
  return EM_FALSE;
}

EM_BOOL OnMouseButton(int type, const EmscriptenMouseEvent* e, void* user) {
  auto* p = static_cast<WebPlatform*>(user);
  p->MouseButton(e->button, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) p->PassInsideEvent();
  return EM_FALSE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void* user) {
  auto* p = static_cast<WebPlatform*>(user);
  if (type == EMSCRIPTEN_EVENT_BLUR)
    p->FocusLost();
  else
    p->FocusGained();
  return EM_FALSE;
}

EM_BOOL OnAnimationFrame(double time, void* user) { return static_cast<WebPlatform*>(user)->AnimationFrame(time); }

WebPlatform* g_platform = nullptr;

}  // namespace

WebPlatform::WebPlatform(bool stepped, std::uint32_t seed)
    : stepped_(stepped),
      seed_(seed),
      musicArrived_(stepped),
      startMs_(emscripten_get_now()),
      mixer_(std::make_unique<TMixer>()),
      rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {
  g_platform = this;
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, EM_TRUE, OnKeyDown);
  emscripten_set_keyup_callback(window, this, EM_TRUE, OnKeyUp);
  emscripten_set_mousemove_callback("#screen", this, EM_TRUE, OnMouseMove);
  emscripten_set_mousedown_callback("#screen", this, EM_TRUE, OnMouseButton);
  emscripten_set_mouseup_callback(window, this, EM_TRUE, OnMouseButton);
  emscripten_set_blur_callback(window, this, EM_TRUE, OnFocus);
  emscripten_set_focus_callback(window, this, EM_TRUE, OnFocus);
}

WebPlatform::~WebPlatform() { g_platform = nullptr; }

std::uint32_t WebPlatform::GetTickCount() { return stepped_ ? tick_ : clock_; }

std::uint32_t WebPlatform::RandomSeed() { return stepped_ ? seed_ : static_cast<std::uint32_t>(emscripten_get_now()); }

std::string WebPlatform::CurrentDirectory() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  return ec ? std::string(".") : dir.string();
}

HResult WebPlatform::SetDisplayMode(int, int, int) { return DD_OK; }

void WebPlatform::SetLanguage(Language language) {
  const std::string code(LanguageCode(language));
  EM_ASM({ if (Module.hkLanguage) Module.hkLanguage(UTF8ToString($0)); }, code.c_str());
}

void WebPlatform::SetWindowMode(bool fullscreen, int scale) {
  // The page scales the canvas by at most `scale` (0: the largest that fits)
  // and follows a change of full screen; the browser allows full screen only
  // just after the player's own key or click, which a change on the settings
  // screen is, so the setting the game starts with leaves the page as it is.
  EM_ASM({ if (Module.hkWindowMode) Module.hkWindowMode($0 != 0, $1); }, fullscreen ? 1 : 0, scale);
}

void WebPlatform::Present(std::shared_ptr<const TPixelCanvas> page) {
  lastPage_ = std::move(page);
  pagePending_ = true;
}

void WebPlatform::ShowPage(const TPixelCanvas& page) {
  const Pixel* src = page.Data();
  const std::size_t n = rgba_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The same 8-bit colours the runner's pictures hold; canvas memory is
    // R, G, B, A in that order, and ColorFromPixel gives 0x00BBGGRR.
    rgba_[i] = ColorFromPixel(src[i]) | 0xFF000000u;
  }
  EM_ASM({ Module.hkPaint(HEAPU8.subarray($0, $0 + $1)); }, rgba_.data(), rgba_.size() * 4);
}

void WebPlatform::ShowPendingPage() {
  if (!pagePending_) return;
  pagePending_ = false;
  ShowPage(*lastPage_);
}

void WebPlatform::ReadKeyboard(std::array<std::uint8_t, 256>& keys) {
  keys = keys_;
  pads_.Apply(keys);
  if (keyOverlay_) keyOverlay_(keys);
}

MouseReading WebPlatform::TakeMouseReading() {
  MouseReading m = mouse_;
  mouse_.dx = mouse_.dy = mouse_.dz = 0;
  return m;
}

bool WebPlatform::OpenAudio(TMixer& mixer) {
  // The page made an audio context (it starts once the player presses a key
  // or clicks); its rate is the mixer's.
  const int rate = EM_ASM_INT({ return Module.hkAudioRate ? Module.hkAudioRate() : 0; });
  if (rate <= 0) return false;
  mixer.SetRate(rate);
  audioOpen_ = true;
  return true;
}

void WebPlatform::CloseAudio() { audioOpen_ = false; }

const std::int16_t* WebPlatform::Mix(int frames) {
  mixBuffer_.resize(static_cast<std::size_t>(frames) * TMixer::kChannels);
  if (audioOpen_)
    mixer_->Mix(mixBuffer_.data(), frames);
  else
    std::fill(mixBuffer_.begin(), mixBuffer_.end(), 0);
  return mixBuffer_.data();
}

std::unique_ptr<TMusicPlayer> WebPlatform::CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) {
  musicNotify_ = std::move(notify);
  // The player's state comes back as an event, handed over by the next pass.
  return std::make_unique<WebMusicPlayer>(*this, mixer, [this](int state) {
    events_.push_back(Event{Event::Kind::Music, 0, {}, false, state});
  });
}

void WebPlatform::ShowErrorBox(const std::string& title, const std::string& message) {
  std::printf("%s: %s\n", title.c_str(), message.c_str());
  ShowPendingPage();
  // Shown by the page over the game, which goes on: nothing waits for the
  // player's click. Like the desktop's box, it takes the next key press.
  EM_ASM({ if (Module.hkMessage) Module.hkMessage(UTF8ToString($0), UTF8ToString($1), false); }, title.c_str(),
         message.c_str());
}

void WebPlatform::ShowStartupFailure(const std::string& title, const std::string& message) {
  std::printf("%s: %s\n", title.c_str(), message.c_str());
  EM_ASM({ if (Module.hkMessage) Module.hkMessage(UTF8ToString($0), UTF8ToString($1), true); }, title.c_str(),
         message.c_str());
}

void WebPlatform::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  EM_ASM({ if (Module.hkClosed) Module.hkClosed(); });
}

void WebPlatform::RunModal(ModalDialog& dialog) {
  // Nothing here may wait for the player: a dialog run in place is
  // cancelled. The game starts its dialogs with StartModal.
  dialog.AnswerWith(std::nullopt);
}

void WebPlatform::StartModal(std::shared_ptr<ModalDialog> dialog, std::function<void()> finished) {
  ShowPendingPage();
  dialog_ = std::move(dialog);
  dialogFinished_ = std::move(finished);
  dialogDrawn_ = FrameDueNow(GetTickCount());
}


void WebPlatform::KeyDown(const char* code, const char* key, bool repeat, TShiftState shift) {
  const SDL_Scancode sdl = ScancodeFromDomCode(code);
  if (std::uint8_t scan = ScanCodeFromSdl(sdl)) keys_[scan] = 0x80;
  if (std::uint16_t vk = VirtualKeyFromSdl(sdl)) events_.push_back(Event{Event::Kind::Key, vk, shift, repeat});
  // Typed characters for the chooser's name field: one character, no
  // control key held.
  const std::string_view k(key ? key : "");
  if (!shift.Ctrl && !shift.Alt && !k.empty() && k.size() <= 4 &&
      (k.size() == 1 || (static_cast<unsigned char>(k[0]) & 0xC0) == 0xC0) &&
      static_cast<unsigned char>(k[0]) >= 0x20)
    events_.push_back(Event{Event::Kind::Text, 0, {}, false, 0, std::string(k)});
}

void WebPlatform::KeyUp(const char* code) {
  if (std::uint8_t scan = ScanCodeFromSdl(ScancodeFromDomCode(code))) keys_[scan] = 0;
}

void WebPlatform::MouseMove(int dx, int dy) {
  mouse_.dx += dx;
  mouse_.dy += dy;
  if (dialog_) dialog_->OnMouseMotion(dx, dy);
}

void WebPlatform::MouseButton(int button, bool down) {
  // The page's buttons are left 0, middle 1, right 2.
  const int index = button == 0 ? 0 : button == 2 ? 1 : button == 1 ? 2 : -1;
  if (index < 0) return;
  mouse_.buttons[static_cast<std::size_t>(index)] = down ? 0x80 : 0;
  events_.push_back(Event{Event::Kind::Button, 0, {}, false, (index == 0 ? 1 : index == 1 ? 3 : 2) * (down ? 1 : -1)});
}

void WebPlatform::SetMusicArrived() {
  if (musicArrived_) return;
  musicArrived_ = true;
  if (g_music) g_music->MusicArrived();
}

void WebPlatform::TouchPoint(int x, int y, bool down) {
  if (down) events_.push_back(Event{Event::Kind::Point, 0, {}, false, std::clamp(x, 0, kScreenWidth - 1), {},
                                    std::clamp(y, 0, kScreenHeight - 1)});
  mouse_.buttons[0] = down ? 0x80 : 0;
  events_.push_back(Event{Event::Kind::Button, 0, {}, false, down ? 1 : -1});
}

// The on-screen controls' pad id: no browser pad has it (they count from 0).
constexpr std::int32_t kTouchPad = 1000;

void WebPlatform::TouchPad(int x, int y, int buttons) {
  if (!touchPad_) {
    touchPad_ = true;
    pads_.Connect(kTouchPad);
  }
  pads_.Axis(kTouchPad, PadAxis::LeftX, std::clamp(x, -1000, 1000) * 32767 / 1000);
  pads_.Axis(kTouchPad, PadAxis::LeftY, std::clamp(y, -1000, 1000) * 32767 / 1000);
  pads_.Button(kTouchPad, PadButton::A, (buttons & 1) != 0);
  pads_.Button(kTouchPad, PadButton::B, (buttons & 2) != 0);
  pads_.Button(kTouchPad, PadButton::X, (buttons & 4) != 0);
}

void WebPlatform::FocusLost() {
  // A stepped run is the runner's: the focus never changes in it.
  if (stepped_) return;
  // Keys let go while the page had no focus would stay held.
  keys_.fill(0);
  mouse_.buttons.fill(0);
  events_.push_back(Event{Event::Kind::FocusLost});
}

void WebPlatform::FocusGained() {
  if (!stepped_) events_.push_back(Event{Event::Kind::FocusGained});
}

void WebPlatform::FullscreenChanged(bool fullscreen) {
  if (!stepped_) events_.push_back(Event{Event::Kind::Fullscreen, 0, {}, false, fullscreen ? 1 : 0});
}

void WebPlatform::FileChangedElsewhere(const std::string& path) {
  if (!stepped_) events_.push_back(Event{Event::Kind::FileChanged, 0, {}, false, 0, path});
}

void WebPlatform::PassInsideEvent() {
  // A stepped run keeps the runner's order: events wait for the next pass.
  if (stepped_ || closed_ || inPass_ || !form_ || dialog_ || !form_->InMenu) return;
  Pass();
}

void WebPlatform::ReadPads() {
  if (stepped_ || emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  const int count = std::min(emscripten_get_num_gamepads(), static_cast<int>(padConnected_.size()));
  for (int i = 0; i < static_cast<int>(padConnected_.size()); ++i) {
    EmscriptenGamepadEvent pad{};
    const bool connected = i < count && emscripten_get_gamepad_status(i, &pad) == EMSCRIPTEN_RESULT_SUCCESS &&
                           pad.connected && std::string_view(pad.mapping) == "standard";
    const auto slot = static_cast<std::size_t>(i);
    if (connected != padConnected_[slot]) {
      padConnected_[slot] = connected;
      padButtons_[slot] = 0;
      if (connected)
        pads_.Connect(i);
      else
        pads_.Disconnect(i);
    }
    if (!connected) continue;
    // The standard mapping's buttons: A, B, X, Y, ..., Start 9, d-pad 12..15.
    static constexpr std::pair<int, PadButton> kButtons[] = {
        {0, PadButton::A},       {1, PadButton::B},         {2, PadButton::X},         {3, PadButton::Y},
        {12, PadButton::DpadUp}, {13, PadButton::DpadDown}, {14, PadButton::DpadLeft}, {15, PadButton::DpadRight},
        {9, PadButton::Start}};
    std::uint32_t held = 0;
    for (auto [index, button] : kButtons)
      if (index < pad.numButtons && pad.digitalButton[index]) held |= 1u << static_cast<int>(button);
    const std::uint32_t pressed = held & ~padButtons_[slot];
    for (const auto& entry : kButtons) {
      const PadButton button = entry.second;
      const std::uint32_t bit = 1u << static_cast<int>(button);
      if ((held ^ padButtons_[slot]) & bit && button != PadButton::Start) pads_.Button(i, button, (held & bit) != 0);
      if (!(pressed & bit)) continue;
      if (dialog_) {
        if (std::uint16_t key = DialogKeyOfPadButton(button)) dialog_->OnKeyDown(key, TShiftState{});
      } else {
        EventRouter(*form_).PadButtonDown(button);
      }
    }
    padButtons_[slot] = held;
    if (pad.numAxes >= 2) {
      pads_.Axis(i, PadAxis::LeftX, static_cast<std::int32_t>(pad.axis[0] * 32767));
      pads_.Axis(i, PadAxis::LeftY, static_cast<std::int32_t>(pad.axis[1] * 32767));
    }
  }
}

void WebPlatform::Dispatch(const Event& e) {
  TfrmDD& form = *form_;
  EventRouter route(form);
  switch (e.kind) {
    case Event::Kind::Music:
      if (musicNotify_) RunHandler(form, [&] { musicNotify_(e.value); });
      break;
    case Event::Kind::Key:
      route.KeyDown(e.vk, e.shift, e.repeat);
      break;
    case Event::Kind::FocusLost:
      route.FocusLost();
      break;
    case Event::Kind::FocusGained:
      // A page, like a window, resumes on the focus alone.
      route.FocusGained(true);
      break;
    case Event::Kind::Fullscreen:
      // Only the page knows whether it fills the screen: the setting follows.
      form.settings.fullscreen = e.value != 0;
      break;
    case Event::Kind::FileChanged:
      if (form.settingsFile.empty() || e.text != form.settingsFile || form.modernMenu.inSettings) break;
      RunHandler(form, [&] {
        LoadedSettings loaded = LoadSettings(form.settingsFile, form.presentation.defaultLanguage);
        const bool fullscreen = form.settings.fullscreen;
        form.settings = std::move(loaded.settings);
        form.settings.fullscreen = fullscreen;
        form.ApplySettings();
        if (!loaded.message.empty()) ShowErrorBox(kApplicationTitle, loaded.message);
      });
      break;
    case Event::Kind::Point:
      route.PointAt(e.value, e.y);
      break;
    case Event::Kind::Text:
    case Event::Kind::Button:
      break;
  }
}

void WebPlatform::DispatchToDialog(const Event& e) {
  switch (e.kind) {
    case Event::Kind::Music:
      if (musicNotify_) RunHandler(*form_, [&] { musicNotify_(e.value); });
      break;
    case Event::Kind::Key:
      dialog_->OnKeyDown(e.vk, e.shift);
      break;
    case Event::Kind::Text:
      dialog_->OnTextInput(e.text);
      break;
    case Event::Kind::Button:
      dialog_->OnMouseButton(e.value < 0 ? -e.value : e.value, e.value > 0);
      break;
    case Event::Kind::Point:
      // Its pointer moves twice the motion and stops at the edges: to the
      // corner, then to the point.
      dialog_->OnMouseMotion(-kScreenWidth, -kScreenHeight);
      dialog_->OnMouseMotion((e.value + 1) / 2, (e.y + 1) / 2);
      break;
    case Event::Kind::Fullscreen:
    case Event::Kind::FileChanged:
      // The dialog's answer comes first; the game hears these after it.
      Dispatch(e);
      break;
    case Event::Kind::FocusLost:
    case Event::Kind::FocusGained:
      break;
  }
}

void WebPlatform::ModalPass() {
  while (!events_.empty() && dialog_ && !dialog_->Finished()) {
    Event e = std::move(events_.front());
    events_.pop_front();
    DispatchToDialog(e);
  }
  if (!dialog_->Finished()) {
    if (FrameDue(GetTickCount() - dialogDrawn_)) {
      TPixelCanvas page(kScreenWidth, kScreenHeight);
      std::copy(lastPage_->Data(), lastPage_->Data() + static_cast<std::size_t>(kScreenWidth) * kScreenHeight,
                page.Data());
      dialog_->Draw(page, GetTickCount());
      ShowPage(page);
      dialogDrawn_ = GetTickCount();
    }
    return;
  }
  std::shared_ptr<ModalDialog> done = std::move(dialog_);
  std::function<void()> finished = std::move(dialogFinished_);
  dialog_.reset();
  // What moved the mouse in the dialog must not move the menu's pointer.
  mouse_.dx = mouse_.dy = 0;
  RunHandler(*form_, finished);
  ShowPage(*lastPage_);
}

void WebPlatform::Start(TfrmDD& form) {
  form_ = &form;
  clock_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now() - startMs_));
  RunHandler(form, [&] { form.FormCreate(); });
  if (!closed_) form.FormActivate();
  ShowPendingPage();
  if (closed_ || stepped_) return;
  emscripten_request_animation_frame_loop(OnAnimationFrame, this);
}

double WebPlatform::RefreshMs() const {
  if (refreshCount_ < 3) return 1000.0 / 60;
  std::array<double, 15> gaps = refreshes_;
  const auto n = static_cast<std::ptrdiff_t>(std::min(refreshCount_, gaps.size()));
  std::nth_element(gaps.begin(), gaps.begin() + n / 2, gaps.begin() + n);
  return gaps[static_cast<std::size_t>(n / 2)];
}

// Frames come on the gate's ticks, 31 ms apart, and a refresh at 60 Hz is
// 16.7 ms: a picture shown at the first refresh after its frame would come
// two refreshes after the one before mostly, and one refresh after now and
// then, which the eye sees as judder. So a picture is shown every so many
// refreshes, no sooner than a frame's time (two at 60 Hz, four at 120 Hz),
// each with the frames due by then, its newest frame shown: at 60 Hz one
// frame in about fifteen is run but not shown, and the match keeps its
// ticks.
bool WebPlatform::AnimationFrame(double time) {
  if (closed_) return false;
  if (lastRefresh_ >= 0) {
    const double gap = time - lastRefresh_;
    // A long gap is a stall or a hidden page, no refresh rate.
    if (gap > 1 && gap < 100) refreshes_[refreshCount_++ % refreshes_.size()] = gap;
  }
  lastRefresh_ = time;
  const double refresh = RefreshMs();
  const int every = std::max(1, static_cast<int>(std::ceil(kFramePeriodMs / refresh - 0.1)));
  const bool show = time - lastShown_ >= every * refresh - refresh / 2;
  if (show) lastShown_ = time;
  // A picture drawn now is on screen at the next refresh: frames due by
  // half a refresh from now belong to it.
  Pass(show, time - startMs_ + refresh / 2);
  return !closed_;
}

void WebPlatform::Pass(bool frames, double frameClock) {
  if (closed_ || !form_ || inPass_) return;
  // A page event inside the pass (the page's own calls) runs no pass.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(inPass_);
  PassBody(frames, frameClock);
}

void WebPlatform::RunIdle() {
  if (closed_ || dialog_) return;
  waitForEvent_ = !RunHandler(*form_, [&] {
    bool done = false;
    form_->ApplicationEvents1Idle(done);
  });
}

void WebPlatform::RunDueFrames(double frameClock) {
  TfrmDD& form = *form_;
  const auto target = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max(0.0, frameClock)));
  // Further behind than this (a stall, a page that was hidden): the clock
  // jumps to now, as the desktop's does after a stall, and the match has
  // lost that time.
  constexpr std::uint32_t kMostFrames = 4;
  if (!form.InGame && !form.InMenu) {
    clock_ = std::max(clock_, target);
    RunIdle();
    return;
  }
  for (std::uint32_t n = 0; !closed_ && !dialog_; ++n) {
    const std::uint32_t due = form.LastFrameTick + kFramePeriodMs;
    const auto ahead = static_cast<std::int32_t>(target - due);
    if (ahead < 0) {
      if (n == 0) RunIdle();  // the input of this pass, no frame
      return;
    }
    if (n == kMostFrames || ahead > static_cast<std::int32_t>(kMostFrames * kFramePeriodMs)) {
      clock_ = std::max(clock_, target);
      RunIdle();
      return;
    }
    if (static_cast<std::int32_t>(due - clock_) > 0) clock_ = due;
    const std::uint32_t flips = form.FlipCount;
    const std::uint32_t last = form.LastFrameTick;
    RunIdle();
    // Nothing drawn and the gate not moved (paused, or between screens):
    // the next pass tries again.
    if (form.FlipCount == flips && form.LastFrameTick == last) return;
    if (form.FlipCount == flips) continue;
  }
}

void WebPlatform::PassBody(bool frames, double frameClock) {
  TfrmDD& form = *form_;
  if (music_) music_->Pump();
  ReadPads();
  if (dialog_) {
    if (!stepped_) clock_ = std::max(clock_, static_cast<std::uint32_t>(emscripten_get_now() - startMs_));
    ModalPass();
    return;
  }
  const bool hadEvents = !events_.empty();
  while (!closed_ && !dialog_ && !events_.empty()) {
    Event e = std::move(events_.front());
    events_.pop_front();
    Dispatch(e);
  }
  // After an error the idle pass waits for the next event, as on the desktop.
  if (waitForEvent_ && !hadEvents) return;
  waitForEvent_ = false;
  const std::uint32_t flips = form.FlipCount;
  const double began = emscripten_get_now();
  if (stepped_ || (!frames && hadEvents))
    RunIdle();
  else if (frames)
    RunDueFrames(frameClock);
  ShowPendingPage();
  // The page shows its on-screen controls in a match only.
  if (!stepped_ && form.InGame != inMatchShown_) {
    inMatchShown_ = form.InGame;
    EM_ASM({ if (Module.hkInMatch) Module.hkInMatch($0 != 0); }, inMatchShown_ ? 1 : 0);
  }
  // The page keeps the time each drawn frame took and its tick, for the
  // measurements (tools/web/measure.js).
  if (form.FlipCount != flips)
    EM_ASM({ if (Module.hkFrameDrawn) Module.hkFrameDrawn($0, $1 >>> 0); }, emscripten_get_now() - began,
           GetTickCount());
}

void WebPlatform::SteppedPass(std::uint32_t ms) {
  tick_ += ms;
  Pass();
}

}  // namespace hk

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE const std::int16_t* hk_web_mix(int frames) {
  return hk::g_platform ? hk::g_platform->Mix(frames) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void hk_web_stepped_pass(int ms) {
  if (hk::g_platform) hk::g_platform->SteppedPass(static_cast<std::uint32_t>(ms));
}

EMSCRIPTEN_KEEPALIVE void hk_web_fullscreen_changed(int fullscreen) {
  if (hk::g_platform) hk::g_platform->FullscreenChanged(fullscreen != 0);
}

EMSCRIPTEN_KEEPALIVE void hk_web_touch_point(int x, int y, int down) {
  if (!hk::g_platform) return;
  hk::g_platform->TouchPoint(x, y, down != 0);
  // A tap on a menu button acts inside the page's own event, as a click.
  if (down) hk::g_platform->PassInsideEvent();
}

EMSCRIPTEN_KEEPALIVE void hk_web_music_arrived() {
  if (hk::g_platform) hk::g_platform->SetMusicArrived();
}

EMSCRIPTEN_KEEPALIVE void hk_web_touch_pad(int x, int y, int buttons) {
  if (hk::g_platform) hk::g_platform->TouchPad(x, y, buttons);
}

EMSCRIPTEN_KEEPALIVE void hk_web_file_changed_elsewhere(const char* path) {
  if (hk::g_platform && path) hk::g_platform->FileChangedElsewhere(path);
}

}
