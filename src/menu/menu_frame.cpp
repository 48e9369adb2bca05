// MenuFrame: one idle pass of the menu. The mouse and the buttons act on
// every pass; the screen is redrawn at most once every 31 ms.
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/help_screen.h"
#include "app/overlay_drawing.h"
#include "app/startup_messages.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "menu/modern_menu.h"
#include "runtime/file_path.h"
#include "menu/map_chooser.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr std::uint8_t kButtonHeld = 0x80;
// The whole 14 x 13 pointer stays on the screen.
constexpr std::int32_t kPointerMaxX = 625;
constexpr std::int32_t kPointerMaxY = 465;
constexpr Pixel kBlackPixel = PixelFromRgb(0, 0, 0);
constexpr TColor kWinsColor = RGB(128, 35, 14);
// The modern presentation's win counts: the classic brick lightened to 6:1
// on black (the classic one reads at 2.2:1).
constexpr TColor kModernWinsColor = RGB(230, 120, 90);
constexpr TColor kMapNameLabelColor = RGB(150, 170, 210);
constexpr TColor kMapNameColor = RGB(255, 220, 90);
constexpr TColor kSeatColors[2] = {RGB(80, 200, 90), RGB(230, 80, 70)};
// Under each player's chopper on the title, the middle of the line.
constexpr int kSeatLineX[2] = {140, 490};
constexpr int kSeatLineY = 250;

// The hint line reads at 9:1 on the black page; the question's at least that
// on the darkened page's plate.
constexpr Pixel kHintInk = PixelFromRgb(150, 170, 210);
constexpr Pixel kQuestionInk = PixelFromRgb(255, 255, 255);
constexpr Pixel kQuestionPlate = PixelFromRgb(24, 30, 64);

Txt LevelWord(ai::Level level) {
  switch (level) {
    case ai::Level::Easy: return Txt::LevelEasyWord;
    case ai::Level::Normal: return Txt::LevelNormalWord;
    case ai::Level::Hard: return Txt::LevelHardWord;
  }
  return Txt::LevelNormalWord;
}

}  // namespace

std::optional<std::string> NoSuchMapRefusalIn(const std::string& path, Language language) {
  if (!StoredFileName(path).empty()) return std::nullopt;
  return NoSuchMapNote(std::filesystem::path(path).filename().string(), language);
}

// The map button: the chooser over the screen, then MapName from the file
// the file system finds for the chosen path. A cancel changes nothing. In
// the modern presentation a name that names no file is refused and the map
// chosen before stays; the classic game takes it and has no map.
void ChooseMap(TfrmDD& form) {
  const bool modern = form.presentation.modern;
  const Language lang = form.Lang();
  auto chooser = std::make_shared<MapChooser>(HostPath(form.GameDir + "\\Maps\\"), form.MapName + ".hmf", lang);
  if (modern) {
    chooser->ShowPreviews(form.GameDir);
    chooser->RefuseWith([lang](const std::string& path) { return NoSuchMapRefusalIn(path, lang); });
  }
  form.DirectDraw->FlipToGDISurface();
  form.platform.StartModal(chooser, [&form, chooser, modern, lang] {
    const std::optional<std::string>& path = chooser->Answer();
    if (!path) return;
    const std::string stored = StoredFileName(*path);
    if (modern && stored.empty()) {
      // An answer from elsewhere than the chooser's own keys (a script).
      form.platform.ShowErrorBox(kApplicationTitle,
                                 NoSuchMapMessage(std::filesystem::path(*path).filename().string(), form.MapName, lang));
      return;
    }
    form.MapName = MapNameFromFileName(stored);
    if (modern && form.settings.map != form.MapName && PlausibleMapName(form.MapName)) {
      // Chosen again after a restart.
      form.settings.map = form.MapName;
      std::string error;
      if (!form.settingsFile.empty() && !SaveSettings(form.settings, form.settingsFile, error, form.Lang()))
        form.platform.ShowErrorBox(kApplicationTitle, error);
    }
  });
}

HResult TfrmDD::MenuFrame() {
  const bool modern = presentation.modern;
  if (modern && modernMenu.inSettings) return SettingsFrame();
  if (modern && modernMenu.inOnline) return OnlineScreenFrame();

  // 1. The mouse. A failed read costs this pass its input.
  TMouseState mouse;
  if (!MouseDevice || Failed(MouseDevice->GetDeviceState(sizeof mouse, &mouse))) {
    mouse = TMouseState{};
    if (MouseDevice)
      while (MouseDevice->Acquire() == DIERR_INPUTLOST) {
      }
  }

  // 2. The pointer moves twice as far as the mouse, then is held on screen
  // (wide arithmetic so that a wild reading cannot overflow).
  long long x = MenuCursor.X + 2LL * mouse.lX;
  long long y = MenuCursor.Y + 2LL * mouse.lY;
  if (x > kPointerMaxX) x = kPointerMaxX;
  if (x < 0) x = 0;
  if (y > kPointerMaxY) y = kPointerMaxY;
  if (y < 0) y = 0;
  MenuCursor.X = static_cast<std::int32_t>(x);
  MenuCursor.Y = static_cast<std::int32_t>(y);
  if (modern && (mouse.lX != 0 || mouse.lY != 0)) modernMenu.pointerHidden = false;

  bool overlayUp = false;
  // Over the question or the help, a click is an answer of "no" (or closes
  // the help); the buttons under them do not hear it.
  if (modern && (modernMenu.askingQuit || modernMenu.helpShown)) {
    const bool held = mouse.rgbButtons[0] == kButtonHeld;
    if (held && !modernMenu.overlayClickHeld) {
      modernMenu.askingQuit = false;
      modernMenu.helpShown = false;
      LastFrameTick = FrameDueNow(GetTickCount());
    }
    modernMenu.overlayClickHeld = held;
    overlayUp = true;
  } else if (modern) {
    modernMenu.overlayClickHeld = mouse.rgbButtons[0] == kButtonHeld;
  }

  // 3. A held left button over a button acts; the upper button first.
  const bool pressed = mouse.rgbButtons[0] == kButtonHeld && !overlayUp;
  if (pressed && SpritesTouch(MenuCursor, GameButton)) {
    StartMatch();
    return DD_OK;
  }
  if (pressed && SpritesTouch(MenuCursor, MapButton)) ChooseMap(*this);
  if (pressed && SpritesTouch(MenuCursor, ExitButton)) {
    Close();
    return DD_OK;
  }
  if (modern && pressed && SpritesTouch(MenuCursor, modernMenu.settingsButton)) {
    PressMenuEntry(MenuEntry::Settings);
    return DD_OK;
  }
  if (modern && replayScreens && pressed && SpritesTouch(MenuCursor, modernMenu.replaysButton)) {
    PressMenuEntry(MenuEntry::Replays);
    return DD_OK;
  }
  if (modern && kOnlineMenuEntry && pressed && SpritesTouch(MenuCursor, modernMenu.onlineButton)) {
    PressMenuEntry(MenuEntry::Online);
    return DD_OK;
  }
#ifdef __EMSCRIPTEN__
  if (modern) {
    const bool clicked = pressed && !modernMenu.leftWasDown;
    modernMenu.leftWasDown = pressed;
    if (const std::optional<MenuEntry> entry = PageEntryAt(MenuCursor.X, MenuCursor.Y); entry && clicked) {
      modernMenu.focus = *entry;
      PressMenuEntry(*entry);
      return DD_OK;
    }
  }
#endif

  // 4. The frame gate.
  FrameTick = GetTickCount();
  if (!FrameDue(FrameTick - LastFrameTick)) return DD_OK;

  // 5. Black page.
  HResult r = ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;

  // 6. Win counts.
  const Language lang = Lang();
  const TColor winsInk = modern ? kModernWinsColor : kWinsColor;
  TextOutOnBackBuffer(0, 440, std::string(Say(lang, Txt::WinsOfPlayer1)), winsInk);
  TextOutOnBackBuffer(160, 440, std::to_string(Wins[1]), winsInk);
  TextOutOnBackBuffer(0, 460, std::string(Say(lang, Txt::WinsOfPlayer2)), winsInk);
  TextOutOnBackBuffer(160, 460, std::to_string(Wins[2]), winsInk);

  // 7. The logo, top right.
  if (!BackgroundSurface) return E_FAIL_CODE;
  r = BackBuffer->BltFast(480, 0, *BackgroundSurface, nullptr, DDBLTFAST_WAIT);
  if (Failed(r)) return r;

  // 8. One highlighted button at most. Drawing flips a button's two frames,
  // so Frame is 0 here only while the highlight stays: the sound marks an
  // arrival, not a stay.
  if (modern) {
    // The highlight is the keys' and pads' as much as the pointer's: a
    // pointer moving onto a button takes it there, and it stays where it
    // was put until something moves it.
    const bool pointerMoved = MenuCursor.X != modernMenu.lastPointerX || MenuCursor.Y != modernMenu.lastPointerY;
    modernMenu.lastPointerX = MenuCursor.X;
    modernMenu.lastPointerY = MenuCursor.Y;
    TSprite* buttons[] = {&GameButton, &MapButton, &ExitButton, &modernMenu.onlineButton,
                          &modernMenu.settingsButton, &modernMenu.replaysButton};
    constexpr int kButtons = static_cast<int>(std::size(buttons));
    for (int i = 0; i < kButtons && pointerMoved && !overlayUp; ++i)
      if (SpritesTouch(MenuCursor, *buttons[i])) {
        if (modernMenu.focus != static_cast<MenuEntry>(i)) ResumeSound(ButtonSound);
        modernMenu.focus = static_cast<MenuEntry>(i);
        break;
      }
#ifdef __EMSCRIPTEN__
    if (const std::optional<MenuEntry> entry = PageEntryAt(MenuCursor.X, MenuCursor.Y); entry && pointerMoved) {
      if (modernMenu.focus != *entry) ResumeSound(ButtonSound);
      modernMenu.focus = *entry;
    }
#endif
    for (int i = 0; i < kButtons; ++i) buttons[i]->Frame = modernMenu.focus == static_cast<MenuEntry>(i) ? 1 : 0;
  } else {
    bool found = false;
    for (TSprite* button : {&GameButton, &MapButton, &ExitButton}) {
      if (SpritesTouch(MenuCursor, *button) && !found) {
        if (button->Frame != 0) ResumeSound(ButtonSound);
        button->Frame = 1;
        found = true;
      } else {
        button->Frame = 0;
      }
    }
  }

  // 9. The six menu sprites in slot order, the pointer last.
  for (TSprite* sprite : {&TitleSprite, &GameButton, &MapButton, &ExitButton, &BannerSprite}) {
    sprite->CurrentTick = GetTickCount();
    r = DrawSprite(*sprite, *BackBuffer);
    if (Failed(r)) return r;
  }
  if (modern) {
    // The settings button, and the chosen map beside its button.
    modernMenu.settingsButton.CurrentTick = GetTickCount();
    r = DrawSprite(modernMenu.settingsButton, *BackBuffer);
    if (Failed(r)) return r;
    modernMenu.replaysButton.CurrentTick = GetTickCount();
    r = DrawSprite(modernMenu.replaysButton, *BackBuffer);
    if (Failed(r)) return r;
    const int x = MapButton.X + MapButton.Width + 14;
    const int y = MapButton.Y + (MapButton.Height - 16) / 2;
    DrawScreenText(*BackBuffer, x, y - 9, Say(lang, Txt::MapLabel), PixelFromColor(kMapNameLabelColor), kBlackPixel);
    DrawScreenText(*BackBuffer, x, y + 9, MapName, PixelFromColor(kMapNameColor), kBlackPixel);
    // The online button and the session's lines; online, who plays each
    // chopper is said there.
    bool seatsSaid = false;
    seatsSaid = DrawOnlineStatus();
#ifdef __EMSCRIPTEN__
    DrawPageEntries(*BackBuffer, Lang(), modernMenu.focus);
#endif
    // Who plays each chopper in the next match.
    const std::vector<ai::ComputerChoice> seated = ComputerPlayers();
    for (int player = 1; player <= 2 && !seatsSaid; ++player) {
      std::string who(Say(lang, Txt::SeatPerson));
      for (const ai::ComputerChoice& c : seated)
        if (c.player == player) who = Say(lang, Txt::SeatComputer, {Say(lang, LevelWord(c.level))});
      const int w = TextExtent(who).w;
      DrawScreenText(*BackBuffer, kSeatLineX[player - 1] - w / 2, kSeatLineY, who, PixelFromColor(kSeatColors[player - 1]),
                     kBlackPixel);
    }
  }
  if (modern) {
    const std::string_view hint = Say(lang, Txt::MenuHint);
    const int w = TextExtent(hint).w;
    // Below the buttons' row, right of the wins and above the banner.
    DrawScreenText(*BackBuffer, 640 - w - 8, 428, hint, kHintInk, kBlackPixel);
    if (modernMenu.helpShown) {
      DrawHelp(*BackBuffer, settings, lang);
    } else if (modernMenu.askingQuit) {
      DarkenCanvas(*BackBuffer);
      FillCanvasRect(*BackBuffer, {100, 160, 540, 280}, kQuestionPlate);
      DrawLargeTextCentered(*BackBuffer, 320, 180, Say(lang, Txt::QuitQuestion), 3, kQuestionInk);
      DrawTextCentered(*BackBuffer, 320, 245, Say(lang, Txt::QuitAnswers), kQuestionInk, kQuestionPlate);
    }
  }
  if (!modern || !modernMenu.pointerHidden) {
    MenuCursor.CurrentTick = GetTickCount();
    r = DrawSprite(MenuCursor, *BackBuffer);
    if (Failed(r)) return r;
  }

  // 10. Show it.
  FlipPages();
  LastFrameTick = GetTickCount();
  return DD_OK;
}

}  // namespace hk
