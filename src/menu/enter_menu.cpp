// EnterMenu: silences the match, loads what the menu shows, starts a track
// and switches the modes.
#include "app/tfrmdd.h"
#include "menu/modern_menu.h"
#include "audio/sound_ops.h"

namespace hk {
namespace {

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kRed = RGB(255, 0, 0);

// One row per menu slot: where the picture goes, which colour is keyed out, and the cell size when
// the picture is a sheet of frames stacked top to bottom.
struct MenuSprite {
  const char* file;
  std::int32_t x, y;
  TColor key;
  std::int32_t width, height;  // 0: the picture's own size
  std::uint8_t frameCount;
};
// Slots 0..5: TitleSprite, GameButton, MapButton, ExitButton, BannerSprite, MenuCursor.
constexpr MenuSprite kMenuSprites[] = {
    {"\\Data\\Hud\\Name.bmp", 85, 85, kWhite, 460, 172, 4},
    {"\\Data\\Hud\\Game.bmp", 255, 270, kBlack, 108, 46, 2},
    {"\\Data\\Hud\\Map.bmp", 237, 320, kBlack, 148, 50, 2},
    {"\\Data\\Hud\\Exit.bmp", 233, 375, kBlack, 154, 47, 2},
    {"\\Data\\Hud\\Banner.bmp", 420, 450, kRed, 0, 0, 0},
    {"\\Data\\Hud\\Cursor.bmp", 85, 146, kRed, 14, 13, 1},
};

}  // namespace

void TfrmDD::LoadMenuScreen() {
  // Resetting every slot first drops whatever name, frame or picture an earlier screen left,
  // including in slots the table does not fill.
  for (TSprite& slot : ScreenSlots) slot = TSprite{};
  for (std::size_t i = 0; i < std::size(kMenuSprites); ++i) {
    const MenuSprite& m = kMenuSprites[i];
    TSprite& s = ScreenSlots[i];
    LoadSpriteImage(s, *DirectDraw, GameDir + m.file, m.x, m.y, m.key);
    if (i == 0) s.Name = "GName";
    // Runs after the load so that the cell size replaces the size of the whole sheet. The 108 by
    // 46 game button then shows frame 1 from sheet y 46 to 92. The banner's zero width skips this,
    // so its FrameCount stays 0 and DrawSpriteAt draws the whole picture without a clock.
    if (m.width) {
      s.Width = m.width;
      s.Height = m.height;
      s.FrameCount = m.frameCount;
    }
  }
  LoadPictureToBackground(GameDir + "\\Data\\Brenhold.jpg", 160, 46);
  if (presentation.modern) {
    LoadLanguagePictures(*this);
    // This button gets a rectangle but no picture here. Without the online entry it stays
    // zero-sized.
    modernMenu.onlineButton = TSprite{};
    if (kOnlineMenuEntry) {
      modernMenu.onlineButton.X = kOnlineButtonX;
      modernMenu.onlineButton.Y = kOnlineButtonY;
      modernMenu.onlineButton.Width = kOnlineButtonW;
      modernMenu.onlineButton.Height = kOnlineButtonH;
    }
  }
}

// Loads the pictures that carry text in the form's current language. It can run again on its own,
// because each sprite is rebuilt from blank.
void LoadLanguagePictures(TfrmDD& form) {
  const bool english = form.Lang() == Language::English;
  // Right of the exit button, clear of the classic three and the banner.
  TSprite& button = form.modernMenu.settingsButton;
  // The reset below would return the button to frame 0, so its frame is kept aside and put back
  // after loading.
  const std::uint8_t frame = button.Frame;
  button = TSprite{};
  form.LoadOwnSpriteImage(button, english ? "\\Data\\Hud\\Settings_en.bmp" : "\\Data\\Hud\\Settings.bmp", 420, 375,
                          kBlack);
  button.Width = 190;
  button.Height = 47;
  button.FrameCount = 2;
  button.Frame = frame;
  form.modernMenu.settingsTitle = TSprite{};
  form.LoadOwnSpriteImage(form.modernMenu.settingsTitle,
                          english ? "\\Data\\Hud\\SettingsTitle_en.bmp" : "\\Data\\Hud\\SettingsTitle.bmp", 140, 14,
                          kBlack);
  // Top left, above the title: the stored replays.
  TSprite& replays = form.modernMenu.replaysButton;
  const std::uint8_t replaysFrame = replays.Frame;
  replays = TSprite{};
  form.LoadOwnSpriteImage(replays, english ? "\\Data\\Hud\\Replays_en.bmp" : "\\Data\\Hud\\Replays.bmp",
                          kReplaysButtonX, kReplaysButtonY, kBlack);
  replays.Width = 190;
  replays.Height = 47;
  replays.FrameCount = 2;
  replays.Frame = replaysFrame;
}

void TfrmDD::EnterMenu() {
  // The old track stops before PlayRandomTrack starts the next one; a missing player or rotor
  // sound is simply skipped.
  if (MusicPlayer) MusicPlayer->Stop();
  if (RotorSound) StopSound(platform, RotorSound);
  LoadSoundField(ButtonSound, "ButtonSound", GameDir + "\\Sound\\button.wav");
  LoadMenuScreen();
  PlayRandomTrack();
  InMenu = true;
  InGame = false;
  // Return alone starts a match.
  modernMenu.focus = MenuEntry::Game;
  // Clearing these makes the menu open on its main page, whatever was showing when it was last
  // left.
  modernMenu.inSettings = false;
  modernMenu.inOnline = false;
  modernMenu.askingQuit = false;
  modernMenu.helpShown = false;
}

}  // namespace hk
