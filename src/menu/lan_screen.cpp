// The local network's games, drawn inside the menu's frames.
#include "menu/lan_screen.h"

#include <algorithm>

#include "app/online_session.h"
#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "app/screen_parts.h"
#include "runtime/utf8.h"

namespace hk {
using namespace screen;
namespace {

constexpr Pixel kTitle = PixelFromRgb(255, 220, 90);
// With eight games the last one spans y 328 to 356 and the row for going back sits at 362 to 390.
constexpr std::size_t kShown = 8;
constexpr int kRowX = 90, kRowW = 460, kRowH = 28, kFirstY = 90, kRowStep = 34;

TRect RowRect(std::size_t row) {
  const int y = kFirstY + static_cast<int>(row) * kRowStep;
  return {kRowX, y, kRowX + kRowW, y + kRowH};
}

// Both the key handler and the frame take their list from here, so a row number is counted against
// the same cut-off list in each.
std::vector<net::LanGame> Shown(TfrmDD& form) {
  std::vector<net::LanGame> games = form.OnlinePlay().LanGames();
  if (games.size() > kShown) games.resize(kShown);
  return games;
}

}  // namespace

void CloseLanScreen(TfrmDD& form) {
  form.modernMenu.onlineScreen.lanShown = false;
  form.OnlinePlay().StopLanSearch();
}

void LanScreenKey(TfrmDD& form, std::uint16_t key) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  const std::vector<net::LanGame> games = Shown(form);
  const int rows = static_cast<int>(games.size()) + 1;  // the games, then «Назад»
  // The list can shrink between keys. With three games there are four rows, so a stored row 5
  // becomes 3, the one that goes back.
  st.lanRow = std::min(st.lanRow, rows - 1);
  switch (key) {
    case VK_ESCAPE:
      CloseLanScreen(form);
      break;
    case VK_UP:
      // Adding rows - 1 steps up without going negative: from row 0 of 4, (0 + 3) % 4 gives 3.
      st.lanRow = (st.lanRow + rows - 1) % rows;
      break;
    case VK_DOWN:
    case VK_TAB:
      st.lanRow = (st.lanRow + 1) % rows;
      break;
    case VK_RETURN:
    case VK_SPACE:
      // The row after the last game goes back; with no games that is row 0.
      if (st.lanRow >= static_cast<int>(games.size())) {
        CloseLanScreen(form);
        break;
      }
      {
        // The address is copied out first, then the search stops before joining. The error is
        // cleared beforehand, so any text left in it comes from this Join.
        const std::string address = games[static_cast<std::size_t>(st.lanRow)].Address();
        CloseLanScreen(form);
        st.error.clear();
        st.waiting = form.OnlinePlay().Join(address, st.error);
      }
      break;
    default:
      // Returning here keeps unhandled keys from playing the button sound.
      return;
  }
  form.ResumeSound(form.ButtonSound);
}

HResult LanScreenFrame(TfrmDD& form) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  // Called ahead of the frame gate, so the search is served even on calls that draw nothing.
  form.OnlinePlay().SearchLan();
  form.FrameTick = form.GetTickCount();
  if (!FrameDue(form.FrameTick - form.LastFrameTick)) return DD_OK;
  HResult r = form.ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;
  TSurface& page = *form.BackBuffer;
  DrawLargeTextCentered(page, 320, 24, Say(form.Lang(), Txt::LanGames), 2, kTitle);
  const std::vector<net::LanGame> games = Shown(form);
  // Clamped again because games may vanish without a key being pressed; the highest value selects
  // the row that goes back.
  st.lanRow = std::min(st.lanRow, static_cast<int>(games.size()));
  for (std::size_t i = 0; i < games.size(); ++i) {
    const net::LanGame& g = games[i];
    Plate(page, RowRect(i), Printable(g.hostName, 24) + "  -  " + Printable(g.mapName, 24) + "  -  " + g.Address(),
          st.lanRow == static_cast<int>(i));
  }
  if (games.empty()) {
    // The colour flips every 400 ms: tick 1000 gives 2, lit; tick 1200 gives 3, plain.
    const bool blink = (form.GetTickCount() / 400) % 2 == 0;
    DrawTextCentered(page, 320, kFirstY + 8, Say(form.Lang(), Txt::LanSearching), blink ? kLit : kLabel, kBlack);
  }
  // An empty list still leaves row 0 to the searching text, so this plate is drawn at row 1 (y
  // 124) although its selection index is 0.
  Plate(page, RowRect(std::max<std::size_t>(games.size(), 1)), Say(form.Lang(), Txt::Back), st.lanRow == static_cast<int>(games.size()));
  return FinishFrame(form, page, Say(form.Lang(), Txt::LanHint));
}

}  // namespace hk
