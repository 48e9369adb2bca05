// The settings screen, drawn inside the menu's frames: volumes, stereo
// effects, the window, both players' keys and who plays each side. Arrows
// (or the d-pad) choose a row, left and right change a value or the player,
// Return (pad A) toggles, steps the level or waits for the key to bind,
// Escape (pad B) goes back to the menu and saves.
#include <algorithm>

#include "app/application.h"
#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "menu/modern_menu.h"
#include "app/screen_parts.h"
#include "runtime/texts.h"
#include "runtime/video/text.h"

namespace hk {
using namespace screen;
namespace {

constexpr int kRowHeight = 18;
constexpr int kGeneralTop = 80;
// The header a pixel higher than a row, so that the first key row's lit rim
// stays clear of its letters.
constexpr int kKeysHeaderY = kGeneralTop + kSettingsGeneralRows * kRowHeight + 5;
constexpr int kKeysTop = kKeysHeaderY + kRowHeight + 1;
constexpr int kGameTop = kKeysTop + kSettingsKeyRows * kRowHeight + 4;  // format and language
constexpr int kSeatsTop = kGameTop + 2 * kRowHeight + 4;
constexpr int kButtonsY = kSeatsTop + 2 * kRowHeight + 6;
constexpr int kLabelX = 70;
constexpr int kValueX = 300;
constexpr int kColumnX[2] = {300, 450};
constexpr int kColumnW = 140;
// The key rows' four columns: each player's key, then each player's pad
// button.
constexpr int kKeyColumnX[kSettingsKeyColumns] = {190, 320, 455, 545};
constexpr int kKeyColumnW[kSettingsKeyColumns] = {125, 125, 85, 85};
bool PadColumn(int column) { return column >= 2; }
int PlayerOfColumn(int column) { return column % 2; }
constexpr int kBarW = 200;
constexpr int kVolumeStep = 5;

constexpr Pixel kBarFill = PixelFromRgb(230, 150, 40);
constexpr Pixel kHeader = PixelFromRgb(128, 35, 14);

constexpr Txt kGeneralLabels[kSettingsGeneralRows] = {Txt::MusicVolume, Txt::EffectsVolume, Txt::Stereo, Txt::Screen,
                                                      Txt::WindowScale};
constexpr Txt kControlLabels[kSettingsKeyRows] = {Txt::ControlRight, Txt::ControlDown, Txt::ControlUp,  Txt::ControlLeft,
                                                  Txt::ControlGun,   Txt::ControlRocket, Txt::ControlBomb};
constexpr Txt kButtonLabels[2] = {Txt::ResetButton, Txt::DoneButton};
constexpr Txt kSeatLabels[2] = {Txt::Plays, Txt::Level};

Txt LevelText(ai::Level level) {
  switch (level) {
    case ai::Level::Easy: return Txt::LevelEasy;
    case ai::Level::Normal: return Txt::LevelNormal;
    case ai::Level::Hard: return Txt::LevelHard;
  }
  return Txt::LevelNormal;
}

Txt FormatText(MatchFormat format) {
  switch (format) {
    case MatchFormat::Single: return Txt::FormatSingle;
    case MatchFormat::FirstTo3: return Txt::FormatFirstTo3;
    case MatchFormat::FirstTo5: return Txt::FormatFirstTo5;
  }
  return Txt::FormatSingle;
}

ai::Level NextLevel(ai::Level level) {
  return level == ai::Level::Easy ? ai::Level::Normal : level == ai::Level::Normal ? ai::Level::Hard : ai::Level::Easy;
}

// The rows with a value left of their arrows, one for both players: the
// general ones, the format and the language.
bool ValueRow(int row) { return row < kSettingsGeneralRows || row == kSettingsFormatRow || row == kSettingsLanguageRow; }
int ValueRowY(int row) {
  return row < kSettingsGeneralRows ? kGeneralTop + row * kRowHeight : kGameTop + (row - kSettingsFormatRow) * kRowHeight;
}

// The top of a row of the players' columns: the keys, then who plays.
int ColumnRowY(int row) {
  return row < kSettingsSeatRow ? kKeysTop + (row - kSettingsGeneralRows) * kRowHeight
                                : kSeatsTop + (row - kSettingsSeatRow) * kRowHeight;
}

// A highlighted cell: the lit plate of the menu's buttons, its rim a pixel
// clear of the letters (whose box is the row's top 16 pixels).
void LitCell(TPixelCanvas& c, int x, int y, int w) {
  FillArea(c, x - 6, y - 2, w + 12, kRowHeight + 2, kLitFill);
  Outline(c, x - 6, y - 2, w + 12, kRowHeight + 2, kRim);
}

std::string ScaleText(int scale, Language lang) {
  return scale == 0 ? std::string(Say(lang, Txt::LargestScale)) : std::to_string(scale) + "x";
}

// The keyboard as it is now; false when it cannot be read.
bool ReadKeys(TfrmDD& form, std::array<std::uint8_t, 256>& keys) {
  keys.fill(0);
  if (!form.KeyboardDevice) return false;
  if (Succeeded(form.KeyboardDevice->GetDeviceState(256, keys.data()))) return true;
  form.KeyboardDevice->Acquire();
  return Succeeded(form.KeyboardDevice->GetDeviceState(256, keys.data()));
}

// While waiting for a key: the first key pressed that was not already held
// when the wait began is bound. Escape is never bound: it cancels.
void PollCapture(TfrmDD& form) {
  SettingsScreenState& st = form.modernMenu.screen;
  std::array<std::uint8_t, 256> now;
  if (!st.capturing || !ReadKeys(form, now)) return;
  for (std::size_t code = 1; code < now.size(); ++code)
    if (!(now[code] & kKeyDown)) st.heldAtCapture[code] = 0;
  for (std::size_t code = 1; code < now.size(); ++code) {
    if (!(now[code] & kKeyDown) || st.heldAtCapture[code] || code == DIK_ESCAPE) continue;
    const int control = st.row - kSettingsGeneralRows;
    form.settings.keys[static_cast<std::size_t>(PlayerOfColumn(st.column))][static_cast<std::size_t>(control)] =
        static_cast<std::uint8_t>(code);
    st.capturing = false;
    form.ApplySettings();
    form.ResumeSound(form.ButtonSound);
    return;
  }
}

// What the pointer is over: a row and column, or row -1 for nothing; for
// a value row, which half of the value (-1 left, 1 right).
struct PointerTarget {
  int row = -1;
  int column = 0;
  int half = 0;
};

PointerTarget TargetAt(int x, int y) {
  PointerTarget t;
  for (int row = 0; row < kSettingsSeatRow; ++row) {
    if (!ValueRow(row)) continue;
    const int top = ValueRowY(row) - 1;
    if (y >= top && y < top + kRowHeight && x >= kLabelX - 6 && x < 606) {
      t.row = row;
      t.half = x < kValueX + kBarW / 2 ? -1 : 1;
    }
  }
  for (int row = kSettingsGeneralRows; row < kSettingsFormatRow; ++row) {
    const int top = ColumnRowY(row) - 1;
    for (int c = 0; c < kSettingsKeyColumns; ++c)
      if (y >= top && y < top + kRowHeight && x >= kKeyColumnX[c] - 6 && x < kKeyColumnX[c] + kKeyColumnW[c] - 6) {
        t.row = row;
        t.column = c;
      }
  }
  for (int row = kSettingsSeatRow; row < kSettingsButtonRow; ++row) {
    const int top = ColumnRowY(row) - 1;
    for (int p = 0; p < 2; ++p)
      if (y >= top && y < top + kRowHeight && x >= kColumnX[p] - 6 && x < kColumnX[p] + kColumnW) {
        t.row = row;
        t.column = p;
      }
  }
  for (int b = 0; b < 2; ++b) {
    const int left = b == 0 ? 110 : 340;
    if (y >= kButtonsY && y < kButtonsY + 28 && x >= left && x < left + 190) {
      t.row = kSettingsButtonRow;
      t.column = b;
    }
  }
  return t;
}

}  // namespace

void TfrmDD::SettingsKeyDown(std::uint16_t key) {
  SettingsScreenState& st = modernMenu.screen;
  if (st.capturing) {
    if (key == VK_ESCAPE)
      st.capturing = false;
    else
      PollCapture(*this);
    return;
  }
  if (st.capturingPad) {
    // A pad button is waited for (SettingsPadButton); only Escape ends the
    // wait from the keyboard.
    if (key == VK_ESCAPE) st.capturingPad = false;
    return;
  }
  const bool keyRow = st.row >= kSettingsGeneralRows && st.row < kSettingsFormatRow;
  const bool seatRow = st.row == kSettingsSeatRow || st.row == kSettingsLevelRow;
  const bool buttonRow = st.row == kSettingsButtonRow;
  auto change = [&](int by) {
    switch (st.row) {
      case 0: settings.audio.musicVolume = std::clamp(settings.audio.musicVolume + by * kVolumeStep, 0, 100); break;
      case 1: settings.audio.effectsVolume = std::clamp(settings.audio.effectsVolume + by * kVolumeStep, 0, 100); break;
      case 2: settings.audio.stereo = !settings.audio.stereo; break;
      case 3: settings.fullscreen = !settings.fullscreen; break;
      case 4:
        settings.windowScale = (settings.windowScale + by + Settings::kMaxWindowScale + 1) % (Settings::kMaxWindowScale + 1);
        break;
      case kSettingsFormatRow:
        settings.matchFormat = static_cast<MatchFormat>((static_cast<int>(settings.matchFormat) + by + 3) % 3);
        break;
      case kSettingsLanguageRow:
        settings.language = Lang() == Language::English ? Language::Russian : Language::English;
        LoadLanguagePictures(*this);
        break;
      default:
        if (keyRow)
          st.column = std::clamp(st.column + by, 0, kSettingsKeyColumns - 1);
        else
          st.column = by < 0 ? 0 : 1;
        break;
    }
    if (st.row < kSettingsGeneralRows) ApplySettings();
  };
  switch (key) {
    case VK_UP:
      st.row = (st.row + kSettingsRows - 1) % kSettingsRows;
      // The pad columns are the key rows' only.
      if (st.row < kSettingsGeneralRows || st.row >= kSettingsFormatRow) st.column = std::min(st.column, 1);
      break;
    case VK_DOWN:
    case VK_TAB:
      st.row = (st.row + 1) % kSettingsRows;
      if (st.row < kSettingsGeneralRows || st.row >= kSettingsFormatRow) st.column = std::min(st.column, 1);
      break;
    case VK_LEFT:
      change(-1);
      break;
    case VK_RIGHT:
      change(1);
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (keyRow && PadColumn(st.column)) {
        st.capturingPad = true;
      } else if (keyRow) {
        st.capturing = true;
        std::array<std::uint8_t, 256> held;
        if (ReadKeys(*this, held)) st.heldAtCapture = held;
      } else if (seatRow) {
        PlayerSeat& seat = settings.seats[static_cast<std::size_t>(st.column)];
        if (st.row == kSettingsSeatRow)
          seat.computer = !seat.computer;
        else
          seat.level = NextLevel(seat.level);
        // The player's own choice now decides, over the command line's.
        commandLineComputers.reset();
      } else if (buttonRow && st.column == 0) {
        // Everything back to the classic defaults (two people playing);
        // lines of newer games, the file's layout, the address last
        // joined and the map chosen in the menu stay.
        auto other = std::move(settings.otherLines);
        SettingsLayout layout = std::move(settings.layout);
        std::string address = std::move(settings.lastAddress);
        std::string map = std::move(settings.map);
        const std::optional<Language> language = settings.language;
        settings = Settings{};
        settings.map = std::move(map);
        settings.language = language;
        settings.otherLines = std::move(other);
        settings.layout = std::move(layout);
        settings.lastAddress = std::move(address);
        commandLineComputers.reset();
        ApplySettings();
      } else if (buttonRow) {
        SettingsKeyDown(VK_ESCAPE);
        return;
      } else if (st.row >= 2) {
        change(1);
      }
      break;
    case VK_ESCAPE: {
      modernMenu.inSettings = false;
      modernMenu.focus = MenuEntry::Settings;
      LastFrameTick = FrameDueNow(GetTickCount());
      ResumeSound(ButtonSound);
      std::string error;
      if (!settingsFile.empty() && !SaveSettings(settings, settingsFile, error, Lang()))
        platform.ShowErrorBox(kApplicationTitle, error);
      return;
    }
    default:
      return;
  }
  ResumeSound(ButtonSound);
}

bool SettingsPadButton(TfrmDD& form, PadButton button) {
  SettingsScreenState& st = form.modernMenu.screen;
  if (!form.modernMenu.inSettings || !st.capturingPad) return false;
  st.capturingPad = false;
  // Start pauses a match and is never bound: it cancels.
  if (button >= PadButton::Start) return true;
  const int control = st.row - kSettingsGeneralRows;
  if (control < 0 || control >= kSettingsKeyRows) return true;
  form.settings.pads[static_cast<std::size_t>(PlayerOfColumn(st.column))][static_cast<std::size_t>(control)] = button;
  form.ApplySettings();
  form.ResumeSound(form.ButtonSound);
  return true;
}

HResult TfrmDD::SettingsFrame() {
  // The pointer works here as in the menu: moving onto a row or key takes
  // the highlight there, a click acts on it like Return (on a value, its
  // left or right half like the arrows), the right button goes back.
  SettingsScreenState& screen = modernMenu.screen;
  const auto [clicked, backClicked, moved] = MovePointer(*this, screen.leftWasDown, screen.rightWasDown);
  if (!screen.capturing && !screen.capturingPad) {
    const PointerTarget t = TargetAt(MenuCursor.X, MenuCursor.Y);
    if (t.row >= 0 && (moved || clicked) && (t.row != screen.row || t.column != screen.column)) {
      screen.row = t.row;
      if (t.row >= kSettingsGeneralRows) screen.column = t.column;
      ResumeSound(ButtonSound);
    }
    if (backClicked) {
      SettingsKeyDown(VK_ESCAPE);
      return DD_OK;
    }
    if (clicked && t.row >= 0) {
      const bool sided = t.row < 2 || t.row == 4 || t.row == kSettingsFormatRow || t.row == kSettingsLanguageRow;
      SettingsKeyDown(sided ? (t.half < 0 ? VK_LEFT : VK_RIGHT) : VK_RETURN);
      if (!modernMenu.inSettings) return DD_OK;
    }
  }
  PollCapture(*this);

  FrameTick = GetTickCount();
  if (!FrameDue(FrameTick - LastFrameTick)) return DD_OK;
  HResult r = ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;
  TSurface& page = *BackBuffer;
  const SettingsScreenState& st = modernMenu.screen;
  const bool blink = (GetTickCount() / 400) % 2 == 0;

  modernMenu.settingsTitle.CurrentTick = GetTickCount();
  r = DrawSprite(modernMenu.settingsTitle, page);
  if (Failed(r)) return r;

  const Language lang = Lang();
  // The rows of one value: the general ones, the format and the language.
  for (int row = 0; row < kSettingsSeatRow; ++row) {
    if (!ValueRow(row)) continue;
    const int y = ValueRowY(row);
    const bool lit = st.row == row;
    if (lit) LitCell(page, kLabelX, y, 540 - kLabelX + 60);
    const Pixel bg = lit ? kLitFill : kBlack;
    const Txt label = row < kSettingsGeneralRows ? kGeneralLabels[row]
                      : row == kSettingsFormatRow ? Txt::MatchFormatRow
                                                  : Txt::LanguageRow;
    DrawScreenText(page, kLabelX, y, Say(lang, label), lit ? kLit : kLabel, bg);
    std::string value;
    Pixel ink = lit ? kLit : kValue;
    if (row <= 1) {
      const int volume = row == 0 ? settings.audio.musicVolume : settings.audio.effectsVolume;
      FillArea(page, kValueX, y + 3, kBarW, 10, kNavy);
      Outline(page, kValueX - 1, y + 2, kBarW + 2, 12, kSteel);
      FillArea(page, kValueX, y + 3, kBarW * volume / 100, 10, kBarFill);
      DrawScreenText(page, kValueX + kBarW + 12, y, std::to_string(volume) + "%", ink, bg);
      continue;
    }
    if (row == 2) value = Say(lang, settings.audio.stereo ? Txt::On : Txt::Off);
    if (row == 3) value = Say(lang, settings.fullscreen ? Txt::FullScreen : Txt::InWindow);
    if (row == 4) {
      value = ScaleText(settings.windowScale, lang);
      if (settings.fullscreen && !lit) ink = kDim;
    }
    if (row == kSettingsFormatRow) value = Say(lang, FormatText(settings.matchFormat));
    if (row == kSettingsLanguageRow) value = Say(lang, Txt::LanguageName);
    DrawScreenText(page, kValueX, y, "< " + value + " >", ink, bg);
  }

  // The keys of both players, then their pad buttons, side by side; a key
  // bound twice (or a pad button twice for one player) in red.
  DrawScreenText(page, kLabelX, kKeysHeaderY, Say(lang, Txt::KeysHeader), kLabel, kBlack);
  const Txt headers[kSettingsKeyColumns] = {Txt::Player1, Txt::Player2, Txt::Pad1, Txt::Pad2};
  for (int c = 0; c < kSettingsKeyColumns; ++c)
    DrawScreenText(page, kKeyColumnX[c], kKeysHeaderY, Say(lang, headers[c]), kPlayerInk[PlayerOfColumn(c)], kBlack);
  FillArea(page, kLabelX, kKeysHeaderY + 17, 630 - kLabelX, 1, kHeader);
  const std::vector<int> doubled = DoublyBoundControls(settings.keys);
  for (int c = 0; c < kSettingsKeyRows; ++c) {
    const int y = kKeysTop + c * kRowHeight;
    const int row = kSettingsGeneralRows + c;
    DrawScreenText(page, kLabelX, y, Say(lang, kControlLabels[c]), st.row == row ? kLit : kLabel, kBlack);
    for (int column = 0; column < kSettingsKeyColumns; ++column) {
      const int p = PlayerOfColumn(column);
      const auto player = static_cast<std::size_t>(p);
      const bool lit = st.row == row && st.column == column;
      bool twice = false;
      std::string text;
      if (PadColumn(column)) {
        const PadButton button = settings.pads[player][static_cast<std::size_t>(c)];
        twice = std::count(settings.pads[player].begin(), settings.pads[player].end(), button) > 1;
        text = PadButtonLabel(button, lang);
        if (lit && st.capturingPad) text = blink ? std::string(Say(lang, Txt::PressPadButton)) : "";
      } else {
        twice = std::find(doubled.begin(), doubled.end(), p * kSettingsKeyRows + c) != doubled.end();
        text = KeyLabel(settings.keys[player][static_cast<std::size_t>(c)], lang);
        if (lit && st.capturing) text = blink ? std::string(Say(lang, Txt::PressKey)) : "";
      }
      if (lit) LitCell(page, kKeyColumnX[column], y, kKeyColumnW[column] - 12);
      const Pixel ink = twice ? kWarn : lit ? kLit : kValue;
      DrawScreenText(page, kKeyColumnX[column], y, text, ink, lit ? kLitFill : kBlack);
    }
  }
  FillArea(page, kLabelX, kGameTop - 3, kColumnX[1] + kColumnW - kLabelX, 1, kHeader);

  // Who plays each side, and the computer's level (dim while a person
  // plays that side).
  FillArea(page, kLabelX, kSeatsTop - 3, kColumnX[1] + kColumnW - kLabelX, 1, kHeader);
  for (int row = kSettingsSeatRow; row <= kSettingsLevelRow; ++row) {
    const int y = ColumnRowY(row);
    DrawScreenText(page, kLabelX, y, Say(lang, kSeatLabels[row - kSettingsSeatRow]), st.row == row ? kLit : kLabel,
                   kBlack);
    for (int p = 0; p < 2; ++p) {
      const PlayerSeat& seat = settings.seats[static_cast<std::size_t>(p)];
      const bool lit = st.row == row && st.column == p;
      if (lit) LitCell(page, kColumnX[p], y, kColumnW - 12);
      const Txt text = row == kSettingsSeatRow ? (seat.computer ? Txt::Computer : Txt::Person) : LevelText(seat.level);
      const Pixel ink = lit ? kLit : row == kSettingsLevelRow && !seat.computer ? kDim : kValue;
      DrawScreenText(page, kColumnX[p], y, Say(lang, text), ink, lit ? kLitFill : kBlack);
    }
  }

  // The two buttons.
  for (int b = 0; b < 2; ++b) {
    const bool lit = st.row == kSettingsButtonRow && st.column == b;
    const int w = 190, x = b == 0 ? 110 : 340, y = kButtonsY;
    Plate(page, {x, y, x + w, y + 28}, Say(lang, kButtonLabels[b]), lit);
  }

  // What needs saying, then how the screen works.
  const int noteY = kButtonsY + 32;
  if (!doubled.empty()) DrawScreenText(page, kLabelX, noteY, Say(lang, Txt::BoundTwice), kWarn, kBlack);
  const std::string_view hint = Say(lang, st.capturing      ? Txt::SettingsCapturingHint
                                          : st.capturingPad ? Txt::SettingsPadCapturingHint
                                                            : Txt::SettingsHint);
  return FinishFrame(*this, page, hint);
}

}  // namespace hk
