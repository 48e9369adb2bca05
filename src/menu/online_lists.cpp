// The online screen's lists, drawn inside the menu's frames.
#include "menu/online_lists.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/online_session.h"
#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "app/screen_parts.h"
#include "game/frame_gate.h"
#include "runtime/utf8.h"

namespace hk {
using namespace screen;
namespace {

constexpr Pixel kTitle = PixelFromRgb(255, 220, 90);
// The public list is the longer one: its create row, eight rooms and «Назад» make ten rows, the
// last at 90 + 9 * 34 = 396 and ending at 424.
constexpr std::size_t kShown = 8;  // games or rooms listed at once
constexpr int kRowX = 90, kRowW = 460, kRowH = 28, kFirstY = 90, kRowStep = 34;

TRect RowRect(std::size_t row) {
  const int y = kFirstY + static_cast<int>(row) * kRowStep;
  return {kRowX, y, kRowX + kRowW, y + kRowH};
}

// One row of a list: its label and what Enter on it does (it opens a
// session: true, or false with `error` set). No action: «Назад».
struct Entry {
  std::string label;
  std::function<bool(OnlineSession&, std::string& error)> act;
};

// What the list shows now: its rows (the last is «Назад»), and a line that
// stands in the place of the games while there are none.
struct Rows {
  std::vector<Entry> entries;
  std::size_t statusAt = 0;  // the row the status line takes
  std::string status;
  bool statusBlinks = false;
};

// Reads the games the session holds at this moment; OnlineListFrame keeps the search going. With
// no games statusAt stays 0, so the searching line stands at y 90 and «Назад» moves down to y 124.
Rows LanRows(TfrmDD& form) {
  Rows rows;
  std::vector<net::LanGame> games = form.OnlinePlay().LanGames();
  if (games.size() > kShown) games.resize(kShown);
  for (const net::LanGame& g : games) {
    // The action keeps its own copy, since the games vector is gone by the time the row is
    // pressed.
    const std::string address = g.Address();
    rows.entries.push_back({Printable(g.hostName, 24) + "  -  " + Printable(g.mapName, 24) + "  -  " + address,
                            [address](OnlineSession& s, std::string& error) { return s.Join(address, error); }});
  }
  if (games.empty()) {
    rows.status = Say(form.Lang(), Txt::LanSearching);
    rows.statusBlinks = true;
  }
  return rows;
}

// The create row comes first whether or not rooms are listed, so a status line belongs in row 1,
// and in an empty list «Назад» is drawn in row 2, at y 158.
Rows PublicRows(TfrmDD& form) {
  Rows rows;
  OnlineSession& online = form.OnlinePlay();
  const std::string server = form.RoomServer();
  rows.entries.push_back({std::string(Say(form.Lang(), Txt::PublicRoomHost)),
                          [server](OnlineSession& s, std::string& error) { return s.HostRoom(server, error, true); }});
  std::vector<rooms::ListedRoom> listed = online.PublicRooms();
  if (listed.size() > kShown) listed.resize(kShown);
  for (const rooms::ListedRoom& r : listed) {
    const std::string code = rooms::CodeText(r.code);
    rows.entries.push_back({Printable(r.mapName, 24) + "  -  " + Printable(r.hostName, 24) + "  -  " + code,
                            [server, code](OnlineSession& s, std::string& error) {
                              return s.JoinRoom(server, code, error);
                            }});
  }
  rows.statusAt = 1;
  if (listed.empty()) {
    // A problem the session reports takes precedence and stands still. Without one the line blinks
    // while the server is being asked, then says steadily that there are no rooms.
    rows.status = online.PublicRoomsProblem();
    if (rows.status.empty()) {
      rows.status = Say(form.Lang(), online.PublicRoomsHeard() ? Txt::PublicRoomsNone : Txt::PublicRoomsAsking);
      rows.statusBlinks = !online.PublicRoomsHeard();
    }
  }
  return rows;
}

Rows CurrentRows(TfrmDD& form) {
  Rows rows = form.modernMenu.onlineScreen.list == OnlineList::Lan ? LanRows(form) : PublicRows(form);
  // Added to either list, so there is at least one row and the remainders in OnlineListKey never
  // divide by zero. The null action makes Act just close the list.
  rows.entries.push_back({std::string(Say(form.Lang(), Txt::Back)), nullptr});
  return rows;
}

// Where row `i` is drawn: a status line takes the place of one row.
TRect EntryRect(const Rows& rows, std::size_t i) {
  // Drawing and the pointer's hit test both go through here, so a shifted row is clicked where it
  // is seen.
  return RowRect(!rows.status.empty() && i >= rows.statusAt ? i + 1 : i);
}

void Act(TfrmDD& form, const Entry& entry) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  // Closed before the action runs, so that the online screen comes next and shows the error if the
  // action fails.
  CloseOnlineList(form);
  if (entry.act) {
    st.error.clear();
    st.waiting = entry.act(form.OnlinePlay(), st.error);
  }
  form.ResumeSound(form.ButtonSound);
}

}  // namespace

// Sets the state only: the search starts with the next OnlineListFrame.
void OpenOnlineList(TfrmDD& form, OnlineList list) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  st.list = list;
  st.listRow = 0;
}

// Stops both searches, so callers need not know which list was open. The online screen also calls
// this when it finds a session open with a list still set.
void CloseOnlineList(TfrmDD& form) {
  form.modernMenu.onlineScreen.list = OnlineList::None;
  form.OnlinePlay().StopLanSearch();
  form.OnlinePlay().StopPublicSearch();
}

void OnlineListKey(TfrmDD& form, std::uint16_t key) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  const Rows rows = CurrentRows(form);
  const int count = static_cast<int>(rows.entries.size());
  // The list may have shrunk since the highlight was set: from row 5, with three rows left, it
  // lands on row 2, «Назад».
  st.listRow = std::min(st.listRow, count - 1);
  switch (key) {
    case VK_ESCAPE:
      CloseOnlineList(form);
      break;
    case VK_UP:
      // Adding count - 1 steps back without going negative: from row 0 of 3, (0 + 2) % 3 = 2.
      st.listRow = (st.listRow + count - 1) % count;
      break;
    case VK_DOWN:
    case VK_TAB:
      st.listRow = (st.listRow + 1) % count;
      break;
    case VK_RETURN:
    case VK_SPACE:
      Act(form, rows.entries[static_cast<std::size_t>(st.listRow)]);
      // Act plays the button's sound itself, so the one below is skipped.
      return;
    default:
      return;
  }
  form.ResumeSound(form.ButtonSound);
}

HResult OnlineListFrame(TfrmDD& form) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  const bool lan = st.list == OnlineList::Lan;
  // Repeated on every frame, before the rows are built from what the search has found.
  if (lan)
    form.OnlinePlay().SearchLan();
  else
    form.OnlinePlay().SearchPublicRooms(form.RoomServer());
  const Rows rows = CurrentRows(form);
  st.listRow = std::min(st.listRow, static_cast<int>(rows.entries.size()) - 1);

  // The pointer, as on the online screen: onto a row takes the highlight, a
  // click acts, the right button goes back.
  const auto [clicked, backClicked, moved] = MovePointer(form, st.leftWasDown, st.rightWasDown);
  if (backClicked) {
    OnlineListKey(form, VK_ESCAPE);
    return DD_OK;
  }
  for (std::size_t i = 0; i < rows.entries.size(); ++i) {
    if (!EntryRect(rows, i).Contains({form.MenuCursor.X, form.MenuCursor.Y})) continue;
    // A pointer at rest does not count, or it would take the highlight back from the arrow keys on
    // every frame.
    if ((moved || clicked) && st.listRow != static_cast<int>(i)) {
      st.listRow = static_cast<int>(i);
      form.ResumeSound(form.ButtonSound);
    }
    if (clicked) {
      Act(form, rows.entries[i]);
      // The list is closed now, so these rows must not be drawn again.
      return DD_OK;
    }
  }

  form.FrameTick = form.GetTickCount();
  // Only the drawing waits for the frame gate; the pointer above is read on every call.
  if (!FrameDue(form.FrameTick - form.LastFrameTick)) return DD_OK;
  HResult r = form.ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;
  TSurface& page = *form.BackBuffer;
  const Language lang = form.Lang();
  DrawLargeTextCentered(page, 320, 24, Say(lang, lan ? Txt::LanGames : Txt::PublicRooms), 2, kTitle);
  for (std::size_t i = 0; i < rows.entries.size(); ++i)
    Plate(page, EntryRect(rows, i), rows.entries[i].label, st.listRow == static_cast<int>(i));
  if (!rows.status.empty()) {
    // Lit for 400 ms, then plain for 400 ms.
    const bool blink = rows.statusBlinks && (form.GetTickCount() / 400) % 2 == 0;
    DrawTextCentered(page, 320, RowRect(rows.statusAt).Top + 8, rows.status, blink ? kLit : kLabel, kBlack);
  }
  return FinishFrame(form, page, Say(lang, lan ? Txt::LanHint : Txt::PublicRoomsHint));
}

}  // namespace hk
