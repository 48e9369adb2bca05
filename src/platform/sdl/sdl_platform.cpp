// The SDL back end and the game's message loop.
#include "platform/sdl/sdl_platform.h"

#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/event_routing.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "runtime/sound/mixer.h"
#include "runtime/modal_dialog.h"
#include "runtime/sound/mp3_music_player.h"
#include "runtime/video/text.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/sdl/sdl_window_manager.h"

namespace hk {

namespace {

// Where no session bus can be found, D-Bus starts one for the X display
// (forking dbus-launch) as SDL starts, and SDL would find none of the
// services it asks for on a bus that new. This process alone is told there
// is no session bus instead; an address given, or the per-user bus, stands.
void DeclineSessionBusLaunch() {
  if (SDL_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  if (const char* runtime = SDL_getenv("XDG_RUNTIME_DIR")) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// SDL falls back to a driver without any screen when the display cannot be
// reached for a moment (an X server resetting between clients): the game
// would then run unseen. Unless such a driver was asked for, try the display
// again for a while, then say why there is no window.
void StartVideo() {
  DeclineSessionBusLaunch();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  for (int attempt = 0;; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("Cannot start the video system: ") + SDL_GetError());
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((asked && *asked) || (driver != "offscreen" && driver != "dummy")) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (attempt == 20) throw std::runtime_error("Cannot open a window: no display could be reached");
    SDL_Delay(100);
  }
}

// Whether the kernel knows a graphics device (a DRM card or render node) an
// accelerated renderer could draw with.
bool HasGraphicsDevice() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return false;
}

// True when an OpenGL renderer is a software rasteriser (no graphics card).
bool RendersInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (!name) return false;
  const std::string text(name);
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (text.find(software) != std::string::npos) return true;
  return false;
}

std::optional<PadButton> PadButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    default: return std::nullopt;
  }
}


TShiftState ShiftFromSdl(Uint16 mod) {
  return TShiftState{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
}
}  // namespace

SdlPlatform::SdlPlatform() : mixer_(std::make_unique<TMixer>()) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  StartVideo();
  window_ = SDL_CreateWindow(kWindowCaption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                             kScreenHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window_) throw std::runtime_error(std::string("Cannot create the window: ") + SDL_GetError());
  // No vertical sync: the game paces itself by its frame gate and must not wait for
  // the screen.
  // Without a graphics device every accelerated renderer draws on the
  // processor, and only finding that out (loading a graphics library and
  // making a context) costs a fifth of a second and tens of megabytes.
  const char* askedRenderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if ((askedRenderer && *askedRenderer) || HasGraphicsDevice())
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ && RendersInSoftware(renderer_)) {
    // A graphics library that draws on the processor costs several times
    // what our own copy to the window does.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_) throw std::runtime_error(std::string("Cannot draw in the window: ") + SDL_GetError());
  SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (!texture_) throw std::runtime_error(std::string("Cannot create the screen texture: ") + SDL_GetError());
  musicEvent_ = SDL_RegisterEvents(1);
  // Gamepads are a welcome extra; without them the keyboard still plays.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "Hoverkin: no gamepads (%s)\n", SDL_GetError());
}

SdlPlatform::~SdlPlatform() {
  audio_.Close();
  for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::string SdlPlatform::CurrentDirectory() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  return ec ? std::string(".") : dir.string();
}

HResult SdlPlatform::SetDisplayMode(int, int, int) {
  displaySet_ = true;
  if (!wantFullscreen_) {
    fullscreen_ = false;
    ApplyWindowMode();
    return DD_OK;
  }
  if (!CoverDisplayWithoutWindowManager() && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    return DDERR_UNSUPPORTEDMODE;
  fullscreen_ = true;
  return DD_OK;
}

bool SdlPlatform::CoverDisplayWithoutWindowManager() {
  if (WindowManagerRuns(window_)) return false;
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return false;
  // Only what differs is asked for: SDL waits after each request to see it
  // carried out.
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != bounds.w || h != bounds.h) SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_GetWindowPosition(window_, &x, &y);
  if (x != bounds.x || y != bounds.y) SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  return true;
}

void SdlPlatform::SetWindowMode(bool fullscreen, int scale) {
  wantFullscreen_ = fullscreen;
  windowScale_ = scale;
  if (!displaySet_) return;  // the mode switch at start-up takes it
  fullscreen_ = fullscreen;
  ApplyWindowMode();
}

void SdlPlatform::ApplyWindowMode() {
  if (!fullscreen_ || !CoverDisplayWithoutWindowManager())
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullscreen_) {
    // The chosen whole multiple of the picture, at most what fits the desktop.
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable);
    const int fits = std::max(1, std::min(usable.w / kScreenWidth, (usable.h - 48) / kScreenHeight));
    const int scale = windowScale_ > 0 ? std::min(windowScale_, fits) : fits;
    SDL_SetWindowSize(window_, kScreenWidth * scale, kScreenHeight * scale);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  ShowPage(*lastPage_);
}

void SdlPlatform::ShowPage(const TPixelCanvas& page) {
  SDL_UpdateTexture(texture_, nullptr, page.Data(), page.Width() * static_cast<int>(sizeof(Pixel)));
  // The bars around a letterboxed picture need clearing; a picture that
  // fills the window (a whole multiple of its size in both directions, as
  // the integer scale draws it) covers every pixel the clear would write.
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const bool fills = outW > 0 && outW % kScreenWidth == 0 && outH % kScreenHeight == 0 &&
                     outW / kScreenWidth == outH / kScreenHeight;
  if (!fills) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

// Like a page flip, showing happens after the game has gone on: the page is
// put on the screen once the running pass is over, so the time the screen
// takes is not counted into the game's frame.
void SdlPlatform::Present(std::shared_ptr<const TPixelCanvas> page) {
  lastPage_ = std::move(page);
  pagePending_ = true;
}

void SdlPlatform::ShowPendingPage() {
  if (!pagePending_) return;
  pagePending_ = false;
  ShowPage(*lastPage_);
}

void SdlPlatform::ReadKeyboard(std::array<std::uint8_t, 256>& keys) {
  keys.fill(0);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int i = 0; i < count; ++i)
    if (state[i])
      if (std::uint8_t code = ScanCodeFromSdl(static_cast<SDL_Scancode>(i))) keys[code] = 0x80;
  pads_.Apply(keys);
}

bool SdlPlatform::HandlePadEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        controllers_[id] = c;
        pads_.Connect(id);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      pads_.Disconnect(e.cdevice.which);
      if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: pads_.Button(e.cbutton.which, PadButton::A, down); break;
        case SDL_CONTROLLER_BUTTON_B: pads_.Button(e.cbutton.which, PadButton::B, down); break;
        case SDL_CONTROLLER_BUTTON_X: pads_.Button(e.cbutton.which, PadButton::X, down); break;
        case SDL_CONTROLLER_BUTTON_Y: pads_.Button(e.cbutton.which, PadButton::Y, down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: pads_.Button(e.cbutton.which, PadButton::DpadUp, down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: pads_.Button(e.cbutton.which, PadButton::DpadDown, down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: pads_.Button(e.cbutton.which, PadButton::DpadLeft, down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: pads_.Button(e.cbutton.which, PadButton::DpadRight, down); break;
        default: break;
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pads_.Axis(e.caxis.which, PadAxis::LeftX, e.caxis.value);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pads_.Axis(e.caxis.which, PadAxis::LeftY, e.caxis.value);
      return true;
    default:
      return false;
  }
}

MouseReading SdlPlatform::TakeMouseReading() {
  MouseReading m;
  int dx = 0, dy = 0;
  const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
  m.dx = dx;
  m.dy = dy;
  m.dz = wheel_;
  wheel_ = 0;
  m.buttons[0] = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) ? 0x80 : 0;
  m.buttons[1] = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) ? 0x80 : 0;
  m.buttons[2] = (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) ? 0x80 : 0;
  return m;
}

bool SdlPlatform::OpenAudio(TMixer& mixer) { return audio_.Open(mixer); }

void SdlPlatform::CloseAudio() { audio_.Close(); }

std::unique_ptr<TMusicPlayer> SdlPlatform::CreateMusicPlayer(TMixer& mixer, std::function<void(int)> notify) {
  musicNotify_ = std::move(notify);
  const Uint32 type = musicEvent_;
  // The player's thread posts its state; the loop hands it over on the main thread.
  return std::make_unique<Mp3MusicPlayer>(mixer, [type](int state) {
    SDL_Event e{};
    e.type = type;
    e.user.code = state;
    SDL_PushEvent(&e);
  });
}

void SdlPlatform::HandleMusicEvent(const SDL_Event& e) {
  if (musicNotify_) musicNotify_(e.user.code);
}

// The box is drawn in the game window rather than in a window of its own: a
// window manager may leave the focus on the game window, whose keys would
// then wait in its queue and run the failed action again once the box went.
// Here the game window's own keys close the box, and what was pressed
// before or while it was up is thrown away.
void SdlPlatform::ShowErrorBox(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  if (!window_) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
    return;
  }
  ShowPendingPage();
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  DropQueuedInput();
  TPixelCanvas page(kScreenWidth, kScreenHeight);
  std::copy(lastPage_->Data(), lastPage_->Data() + static_cast<std::size_t>(kScreenWidth) * kScreenHeight,
            page.Data());
  DrawMessageBox(page, title, message, modern_ ? Say(language_, Txt::BoxCloseHint) : "OK: Enter");
  ShowPage(page);
  const Uint32 shownAt = SDL_GetTicks();
  SDL_Event e;
  while (true) {
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (e.type == SDL_QUIT) {
      SDL_PushEvent(&e);  // the main loop closes the window next
      break;
    }
    if (e.type == musicEvent_) HandleMusicEvent(e);
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      ShowPage(page);
    if (ClosesMessageBox(e, shownAt)) break;
  }
  DropQueuedInput();
  // What moved the mouse meanwhile must not move the menu's pointer.
  SDL_GetRelativeMouseState(nullptr, nullptr);
  ShowPage(*lastPage_);
}

// A message box would wait for a click that may never come (no pointer, a
// window manager that hides it): the page itself says why, for long enough
// to read, and the game then closes.
void SdlPlatform::ShowStartupFailure(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  constexpr Uint32 kShownMs = 15000;
  constexpr int kMargin = 16;
  constexpr int kLineHeight = 20;
  const Pixel white = PixelFromRgb(255, 255, 255);
  const Pixel grey = PixelFromRgb(170, 170, 170);
  TPixelCanvas page(kScreenWidth, kScreenHeight);
  int y = 40;
  // Long lines (a deep folder) break between words where the page ends; a
  // blank line is half a line.
  const int rows = (kScreenHeight - 40 - y - kLineHeight) / kLineHeight;
  for (const std::string& line : WrapMessage(message, kScreenWidth - 2 * kMargin, static_cast<std::size_t>(rows))) {
    if (line.empty()) {
      y += kLineHeight / 2;
      continue;
    }
    DrawText(page, kMargin, y, line, white, 0);
    y += kLineHeight;
  }
  DrawText(page, kMargin, kScreenHeight - 40, Say(language_, Txt::BoxClosesSoon),
           grey, 0);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  ShowPage(page);
  // Keys pressed while the game was starting do not count: the page waits
  // for a press made once it shows.
  DropQueuedInput();
  const Uint32 shownAt = SDL_GetTicks();
  const Uint32 until = shownAt + kShownMs;
  SDL_Event e;
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    if (!SDL_WaitEventTimeout(&e, 50)) continue;
    if (e.type == SDL_QUIT || e.type == SDL_MOUSEBUTTONDOWN) break;
    if (e.type == SDL_KEYDOWN && !e.key.repeat && SDL_TICKS_PASSED(e.key.timestamp, shownAt)) break;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) ShowPage(page);
  }
  SDL_HideWindow(window_);
}

// Full screen, losing the focus puts the game away; in a window it only
// pauses, and the window stays where the player put it.
void SdlPlatform::MinimizeWindow() {
  if (fullscreen_) SDL_MinimizeWindow(window_);
}

void SdlPlatform::MaximizeWindow() {
  if (!fullscreen_) return;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlPlatform::HideWindow() { SDL_HideWindow(window_); }

void SdlPlatform::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  ApplyWindowMode();
}

void SdlPlatform::Dispatch(const SDL_Event& e, TfrmDD& form) {
  if (e.type == musicEvent_) {
    RunHandler(form, [&] { HandleMusicEvent(e); });
    return;
  }
  EventRouter route(form);
  if (HandlePadEvent(e)) {
    if (e.type == SDL_CONTROLLERBUTTONDOWN)
      if (std::optional<PadButton> b = PadButtonFromSdl(e.cbutton.button)) route.PadButtonDown(*b);
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      form.Close();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if ((k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) && (k.mod & KMOD_ALT)) {
        if (!e.key.repeat) ToggleFullscreen();
        break;
      }
      std::uint16_t vk = VirtualKeyFromSdl(k.scancode);
      if (vk) route.KeyDown(vk, ShiftFromSdl(k.mod), e.key.repeat != 0);
      break;
    }
    case SDL_MOUSEWHEEL:
      wheel_ += e.wheel.y * 120;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          route.FocusLost();
          break;
        case SDL_WINDOWEVENT_RESTORED:
          route.Restored();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // A window that was never put away resumes on the focus alone.
          route.FocusGained(!fullscreen_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED));
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          ShowPage(*lastPage_);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

std::uint64_t SdlPlatform::Ticks() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count());
}

void SdlPlatform::SleepUntilTick(std::uint64_t tick) const {
  // An absolute deadline on the steady clock (CLOCK_MONOTONIC): a sleep
  // interrupted by a signal resumes towards the same moment.
  const auto at = (epoch_ + std::chrono::milliseconds(tick)).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at);
  timespec when{};
  when.tv_sec = static_cast<time_t>(seconds.count());
  when.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(at - seconds).count());
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

int SdlPlatform::Run(TfrmDD& form) {
  RunHandler(form, [&] { form.FormCreate(); });
  if (!closed_) {
    SDL_ShowWindow(window_);
    SDL_SetRelativeMouseMode(SDL_TRUE);
    form.FormActivate();
  }
  bool waitForMessage = false;
  SDL_Event e;
  while (!closed_) {
    while (!closed_ && SDL_PollEvent(&e)) Dispatch(e, form);
    if (closed_) break;
    if (waitForMessage) {
      // After an error the loop waits for the next message before it runs
      // the idle handler again.
      if (SDL_WaitEvent(&e)) Dispatch(e, form);
      waitForMessage = false;
      continue;
    }
    const std::uint32_t flips = form.FlipCount;
    waitForMessage = !RunHandler(form, [&] {
      bool done = false;
      form.ApplicationEvents1Idle(done);
    });
    ShowPendingPage();
    if (closed_ || waitForMessage || form.FlipCount != flips) continue;
    // Nothing was shown: sleep instead of spinning a core. Outside a match
    // and the menu only a message wakes the game.
    if (!form.InGame && !form.InMenu) {
      if (SDL_WaitEvent(&e)) Dispatch(e, form);
      continue;
    }
    // Frames run on the gate, so sleep to the very moment it opens: a wait
    // in whole milliseconds from now would overshoot by up to one. The
    // messages that come meanwhile are handled at the top of the loop,
    // before that frame, as they would have been; the frame reads the keys
    // itself.
    const std::uint64_t now = Ticks();
    const std::uint32_t wait = MsUntilFrameDue(static_cast<std::uint32_t>(now) - form.LastFrameTick);
    if (wait != 0) SleepUntilTick(now + wait);
  }
  return form.FatalErrorLogged() || form.StartupFailed() ? 1 : 0;
}

void SdlPlatform::RunModal(ModalDialog& dialog) {
  ShowPendingPage();
  TPixelCanvas page(kScreenWidth, kScreenHeight);
  Uint32 lastDraw = FrameDueNow(GetTickCount());
  SDL_Event e;
  while (!dialog.Finished()) {
    if (FrameDue(GetTickCount() - lastDraw)) {
      std::copy(lastPage_->Data(), lastPage_->Data() + static_cast<std::size_t>(kScreenWidth) * kScreenHeight,
                page.Data());
      dialog.Draw(page, GetTickCount());
      ShowPage(page);
      lastDraw = GetTickCount();
    }
    const int wait = static_cast<int>(MsUntilFrameDue(GetTickCount() - lastDraw));
    if (!SDL_WaitEventTimeout(&e, std::max(wait, 1))) continue;
    do {
      if (e.type == musicEvent_) {
        HandleMusicEvent(e);
        continue;
      }
      if (HandlePadEvent(e)) {
        // The modern presentation works the chooser with a pad too.
        if (modern_ && e.type == SDL_CONTROLLERBUTTONDOWN)
          if (std::optional<PadButton> b = PadButtonFromSdl(e.cbutton.button))
            if (std::uint16_t key = DialogKeyOfPadButton(*b)) dialog.OnKeyDown(key, TShiftState{});
        continue;
      }
      switch (e.type) {
        case SDL_QUIT:
          dialog.AnswerWith(std::nullopt);
          SDL_PushEvent(&e);  // the main loop closes the window next
          return;
        case SDL_KEYDOWN:
          if (std::uint16_t vk = VirtualKeyFromSdl(e.key.keysym.scancode))
            dialog.OnKeyDown(vk, ShiftFromSdl(e.key.keysym.mod));
          break;
        case SDL_TEXTINPUT:
          dialog.OnTextInput(e.text.text);
          break;
        case SDL_MOUSEMOTION:
          dialog.OnMouseMotion(e.motion.xrel, e.motion.yrel);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          dialog.OnMouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
          break;
        default:
          break;
      }
    } while (!dialog.Finished() && SDL_PollEvent(&e));
  }
  // What moved the mouse in the dialog must not move the menu's pointer.
  SDL_GetRelativeMouseState(nullptr, nullptr);
  ShowPage(*lastPage_);
}

}  // namespace hk
