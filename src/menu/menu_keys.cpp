// The modern menu by keys and pads: the arrows move the highlight to the
// button that lies that way on the screen, Return, Space and pad A press the
// highlighted one, Escape and pad B go back from the screens below the menu
// and, in the menu itself, ask before the game closes.
#include <iterator>
#include <limits>

#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "menu/modern_menu.h"
#include "runtime/sound/mixer.h"

namespace hk {
namespace {

// Tab walks every button in turn, as a list.
MenuEntry StepEntry(MenuEntry e, int by) {
  const int i = (static_cast<int>(e) + by + kMenuEntryCount) % kMenuEntryCount;
  const MenuEntry next = static_cast<MenuEntry>(i);
  return !kOnlineMenuEntry && next == MenuEntry::Online ? StepEntry(next, by) : next;
}

// A pad button as the key it stands for on the menu's screens.
std::uint16_t KeyOfPadButton(PadButton button) {
  switch (button) {
    case PadButton::A: return VK_RETURN;
    case PadButton::B: return VK_ESCAPE;
    case PadButton::DpadUp: return VK_UP;
    case PadButton::DpadDown: return VK_DOWN;
    case PadButton::DpadLeft: return VK_LEFT;
    case PadButton::DpadRight: return VK_RIGHT;
    default: return 0;
  }
}

}  // namespace

int EntryInDirection(const std::vector<TRect>& rects, int from, int dx, int dy) {
  if (from < 0 || from >= static_cast<int>(rects.size())) return -1;
  const TRect& a = rects[static_cast<std::size_t>(from)];
  // Centres doubled, so that halves stay whole.
  const int ax = a.Left + a.Right, ay = a.Top + a.Bottom;
  int best = -1;
  long long bestScore = std::numeric_limits<long long>::max();
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    const TRect& b = rects[static_cast<std::size_t>(i)];
    if (i == from || b.Right <= b.Left) continue;
    const long long along = static_cast<long long>(b.Left + b.Right - ax) * dx + static_cast<long long>(b.Top + b.Bottom - ay) * dy;
    const long long across = std::llabs(static_cast<long long>(b.Left + b.Right - ax) * dy) +
                             std::llabs(static_cast<long long>(b.Top + b.Bottom - ay) * dx);
    // Only what lies that way, within 45 degrees or so; a button beside
    // the way counts as farther than one straight ahead.
    if (along <= 0 || across > 2 * along) continue;
    const long long score = along + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

std::vector<TRect> TfrmDD::MenuEntryRects() const {
  std::vector<TRect> rects(static_cast<std::size_t>(kMenuEntryCount));
  const TSprite* buttons[] = {&GameButton, &MapButton, &ExitButton, &modernMenu.onlineButton, &modernMenu.settingsButton,
                              &modernMenu.replaysButton};
  for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i) {
    const TSprite& b = *buttons[i];
    if (i == static_cast<int>(MenuEntry::Online) && !kOnlineMenuEntry) continue;
    rects[static_cast<std::size_t>(i)] = {b.X, b.Y, b.X + b.Width, b.Y + b.Height};
  }
#ifdef __EMSCRIPTEN__
  for (MenuEntry e : {MenuEntry::DownloadReplay, MenuEntry::OpenReplay})
    rects[static_cast<std::size_t>(e)] = PageEntryRect(e);
#endif
  return rects;
}

void TfrmDD::MenuKeyDown(std::uint16_t key) {
  // Keys and pads at work: the pointer steps aside until the mouse moves.
  modernMenu.pointerHidden = true;
  // The replay browser over the menu takes them (a pad's too).
  if (replayScreens && replayScreens->KeyDown(key)) return;
  if (modernMenu.askingQuit) {
    modernMenu.askingQuit = false;
    if (key == VK_ESCAPE || key == VK_RETURN) {
      Close();
      return;
    }
    LastFrameTick = FrameDueNow(GetTickCount());
    return;
  }
  if (modernMenu.helpShown) {
    if (key == VK_F1 || key == VK_ESCAPE) modernMenu.helpShown = false;
    LastFrameTick = FrameDueNow(GetTickCount());
    return;
  }
  if (modernMenu.inSettings) {
    SettingsKeyDown(key);
    return;
  }
  if (modernMenu.inOnline) {
    OnlineScreenKeyDown(key, TShiftState{});
    return;
  }
  MenuEntry next = modernMenu.focus;
  int dx = 0, dy = 0;
  switch (key) {
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_TAB:
      next = StepEntry(modernMenu.focus, 1);
      break;
    case VK_RETURN:
    case VK_SPACE:
      PressMenuEntry(modernMenu.focus);
      return;
    case VK_ESCAPE:
      modernMenu.askingQuit = true;
      ResumeSound(ButtonSound);
      LastFrameTick = FrameDueNow(GetTickCount());
      return;
    case VK_F1:
      modernMenu.helpShown = true;
      LastFrameTick = FrameDueNow(GetTickCount());
      return;
    default:
      return;
  }
  if (dx != 0 || dy != 0) {
    const int to = EntryInDirection(MenuEntryRects(), static_cast<int>(modernMenu.focus), dx, dy);
    // Nothing lies that way: the highlight stays, silently.
    if (to < 0) return;
    next = static_cast<MenuEntry>(to);
  }
  // The same sound as the pointer arriving on a button.
  modernMenu.focus = next;
  ResumeSound(ButtonSound);
}

void TfrmDD::MenuPadButton(PadButton button) {
  if (const std::uint16_t key = KeyOfPadButton(button)) MenuKeyDown(key);
}

void TfrmDD::PadButtonDown(PadButton button) {
  // Over the winner or the pause a press is theirs (the held button skips
  // the winner): it must not also press a menu button underneath.
  if (presentation.modern && comforts.Showing() != MatchComforts::Screen::None) return;
  if (presentation.modern && InMenu && SettingsPadButton(*this, button)) return;
  if (presentation.modern && InMenu) MenuPadButton(button);
  // The replay viewer hears the pad as the keys it stands for.
  else if (presentation.modern && replayScreens)
    if (const std::uint16_t key = KeyOfPadButton(button)) replayScreens->KeyDown(key);
}

void TfrmDD::PressMenuEntry(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::Game:
      StartMatch();
      break;
    case MenuEntry::Map:
      ChooseMap(*this);
      break;
    case MenuEntry::Exit:
      Close();
      break;
    case MenuEntry::Online:
      if (!kOnlineMenuEntry) break;
      modernMenu.inOnline = true;
      modernMenu.onlineScreen = OnlineScreenState{};
      modernMenu.onlineScreen.address = settings.lastAddress;
      ResumeSound(ButtonSound);
      LastFrameTick = FrameDueNow(GetTickCount());
      break;
    case MenuEntry::Replays:
      if (replayScreens) replayScreens->OpenBrowser();
      break;
    case MenuEntry::Settings:
      modernMenu.inSettings = true;
      modernMenu.screen = SettingsScreenState{};
      ResumeSound(ButtonSound);
      // Drawn at once, not after the menu's frame gate.
      LastFrameTick = FrameDueNow(GetTickCount());
      break;
#ifdef __EMSCRIPTEN__
    case MenuEntry::DownloadReplay:
    case MenuEntry::OpenReplay:
      ResumeSound(ButtonSound);
      PressPageEntry(entry);
      break;
#endif
  }
}

void TfrmDD::ApplySettings() {
  for (int player = 1; player <= 2; ++player) {
    platform.SetPadKeys(player, settings.keys[static_cast<std::size_t>(player - 1)]);
    platform.SetPadButtons(player, settings.pads[static_cast<std::size_t>(player - 1)]);
  }
  platform.SetWindowMode(settings.fullscreen, settings.windowScale);
  platform.SetLanguage(Lang());
  // The mix hears the audio settings; the classic game keeps its own mix.
  if (presentation.modern)
    if (TMixer* mixer = platform.AudioMixer()) {
      mixer->SetMusicVolume(settings.audio.musicVolume);
      mixer->SetEffectsVolume(settings.audio.effectsVolume);
      mixer->SetStereo(settings.audio.stereo);
    }
}

}  // namespace hk
