// The modern menu by keys and pads: the highlight walks the buttons, Return,
// Space and pad A press the highlighted one, Escape and pad B go back from
// the screens below the menu.
#include "app/tfrmdd.h"
#include "runtime/sound/mixer.h"

namespace hk {
namespace {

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

void TfrmDD::MenuKeyDown(std::uint16_t key) {
  if (modernMenu.inSettings) {
    SettingsKeyDown(key);
    return;
  }
#ifndef __EMSCRIPTEN__
  if (modernMenu.inOnline) {
    OnlineScreenKeyDown(key, TShiftState{});
    return;
  }
#endif
  MenuEntry next = modernMenu.focus;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      next = StepEntry(modernMenu.focus, -1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
    case VK_TAB:
      next = StepEntry(modernMenu.focus, 1);
      break;
    case VK_RETURN:
    case VK_SPACE:
      PressMenuEntry(modernMenu.focus);
      return;
    default:
      return;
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
  if (presentation.modern && InMenu) MenuPadButton(button);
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
      LastFrameTick = GetTickCount() - 31;
      break;
    case MenuEntry::Settings:
      modernMenu.inSettings = true;
      modernMenu.screen = SettingsScreenState{};
      ResumeSound(ButtonSound);
      // Drawn at once, not after the menu's frame gate.
      LastFrameTick = GetTickCount() - 31;
      break;
#ifdef __EMSCRIPTEN__
    case MenuEntry::DownloadReplay:
    case MenuEntry::OpenReplay:
      PressPageEntry(*this, entry);
      break;
#endif
  }
}

void TfrmDD::ApplySettings() {
  for (int player = 1; player <= 2; ++player)
    platform.SetPadKeys(player, settings.keys[static_cast<std::size_t>(player - 1)]);
  platform.SetWindowMode(settings.fullscreen, settings.windowScale);
  // The mix hears the audio settings; the classic game keeps its own mix.
  if (presentation.modern)
    if (TMixer* mixer = platform.AudioMixer()) {
      mixer->SetMusicVolume(settings.audio.musicVolume);
      mixer->SetEffectsVolume(settings.audio.effectsVolume);
      mixer->SetStereo(settings.audio.stereo);
    }
}

}  // namespace hk
