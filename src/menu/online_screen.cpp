// The online screen, drawn inside the menu's frames: create a game (host on
// the port, showing this machine's addresses while it waits) or join one by
// its address, typed into a field that remembers the last one joined; or,
// through the room server of the settings (or --server), create a room
// (its code shown large while it waits), enter one by its code or watch
// its match; or list the games hosting on the local network, or the room
// server's public rooms (menu/online_lists), side by side on one line.
// Arrows
// (or the d-pad) choose, Return (pad A) acts, Escape (pad B) goes back and
// closes a session still waiting. The pointer works as on the settings
// screen. Also the session's lines on the menu itself.
#include <algorithm>

#include "app/application.h"
#include "app/online_session.h"
#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "menu/modern_menu.h"
#ifndef __EMSCRIPTEN__
#include "menu/online_lists.h"
#endif
#include "app/screen_parts.h"
#include "runtime/video/text.h"

namespace hk {
using namespace screen;
namespace {

constexpr Pixel kTitle = PixelFromRgb(255, 220, 90);
constexpr Pixel kGood = PixelFromRgb(120, 230, 120);
// A joiner is not waiting for anyone: it connects to the host.
Txt WaitOrConnectText(const OnlineSession& session) {
  return session.Hosting() ? Txt::OnlineWaiting : Txt::OnlineConnecting;
}

// The rows of the screen while no session is open, and while one is.
constexpr int kHostRow = 0, kJoinRow = 1, kRoomRow = 2, kCodeRow = 3, kWatchRow = 4, kLanRow = 5, kPublicRow = 6,
              kBackRow = 7, kClosedRows = 8;
constexpr int kLeaveRow = 0, kReturnRow = 1, kCopyRow = 2;

constexpr int kPlateX = 170, kPlateW = 300, kPlateH = 30;
#ifdef __EMSCRIPTEN__
// The page has rooms only: it has no UDP of its own to host on, join an
// address or ask the local network with.
constexpr int kShownRows[] = {kRoomRow, kCodeRow, kWatchRow, kBackRow};
constexpr int kHostY = 0, kFieldY = 0, kLanY = 0;
constexpr int kRoomY = 90, kCodeY = 180, kWatchY = 230, kBackY = 290;
#else
constexpr int kShownRows[] = {kHostRow, kJoinRow, kRoomRow, kCodeRow, kWatchRow, kLanRow, kPublicRow, kBackRow};
constexpr int kHostY = 72, kFieldY = 146, kRoomY = 202, kCodeY = 276, kWatchY = 312, kLanY = 348, kBackY = 384;
#endif
constexpr int kOpenButtonsY = 330;

// The row `step` rows from `row` among those shown.
int StepRow(int row, int step) {
  constexpr int n = static_cast<int>(std::size(kShownRows));
  int at = 0;
  while (at < n && kShownRows[at] != row) ++at;
  return kShownRows[((at < n ? at : 0) + step % n + n) % n];
}

// A host waiting in a room on the page has its link to copy too.
bool CopyShown(TfrmDD& form) {
#ifdef __EMSCRIPTEN__
  const OnlineSession* s = form.onlineSession.get();
  return s && s->State() == OnlineSession::Phase::Waiting && s->InRoom() && s->Hosting() && !s->RoomCode().empty();
#else
  (void)form;
  return false;
#endif
}
int OpenRows(TfrmDD& form) { return CopyShown(form) ? 3 : 2; }

TRect PlateRect(int y) { return {kPlateX, y, kPlateX + kPlateW, y + kPlateH}; }
TRect OpenButtonRect(int row) {
  if (row == kCopyRow) return {220, 246, 420, 274};
  const int x = row == kLeaveRow ? 110 : 340;
  return {x, kOpenButtonsY, x + 190, kOpenButtonsY + 28};
}
// The two lists share a line, each a plate wider than half of one.
constexpr int kListW = 225, kListGap = 10, kListX = 320 - kListW - kListGap / 2;
TRect ClosedRowRect(int row) {
  if (row == kLanRow || row == kPublicRow) {
    const int x = row == kLanRow ? kListX : kListX + kListW + kListGap;
    return {x, kLanY, x + kListW, kLanY + kPlateH};
  }
  constexpr int kRowY[kClosedRows] = {kHostY, kFieldY, kRoomY, kCodeY, kWatchY, kLanY, kLanY, kBackY};
  return PlateRect(kRowY[row]);
}
bool FieldRow(int row) { return row == kJoinRow || row == kCodeRow; }

// A typed field: its plate, the text with a blinking cursor while chosen.
void Field(TSurface& page, int y, const std::string& label, const std::string& text, bool lit, bool blink) {
  DrawScreenText(page, kPlateX, y - 22, label, lit ? kLit : kLabel, kBlack);
  const TRect field = PlateRect(y);
  FillArea(page, field.Left, field.Top, field.Right - field.Left, field.Bottom - field.Top, lit ? kLitFill : kNavy);
  Outline(page, field, lit ? kRim : kSteel);
  DrawScreenText(page, kPlateX + 8, y + 7, text + (lit && blink ? "_" : ""), lit ? kLit : kValue, lit ? kLitFill : kNavy);
}

std::string ScoreText(const OnlineTally& t, Language lang) {
  return Say(lang, Txt::Score, {std::to_string(t.wins[0]), std::to_string(t.wins[1])});
}

// A session object may outlive its connection: a Closed one counts as not open here, yet its end
// message is still read for drawing. Waiting and Connected both count as open.
bool SessionOpen(TfrmDD& form) {
  return form.onlineSession && form.onlineSession->State() != OnlineSession::Phase::Closed;
}

void BackToMenu(TfrmDD& form) {
  form.modernMenu.inOnline = false;
  form.modernMenu.focus = MenuEntry::Online;
  form.LastFrameTick = FrameDueNow(form.GetTickCount());
  form.ResumeSound(form.ButtonSound);
}

void Act(TfrmDD& form, int row) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  if (SessionOpen(form)) {
#ifdef __EMSCRIPTEN__
    if (row == kCopyRow) {
      st.copied = CopyRoomLink(form.OnlinePlay().RoomCode());
      form.ResumeSound(form.ButtonSound);
      return;
    }
#endif
    if (row == kLeaveRow) {
      form.OnlinePlay().Close();
      st.waiting = false;
    } else {
      BackToMenu(form);
    }
    form.ResumeSound(form.ButtonSound);
    return;
  }
  st.error.clear();
  if (row == kBackRow) {
    BackToMenu(form);
    return;
  }
#ifndef __EMSCRIPTEN__
  if (row == kLanRow || row == kPublicRow) {
    OpenOnlineList(form, row == kLanRow ? OnlineList::Lan : OnlineList::PublicRooms);
    form.ResumeSound(form.ButtonSound);
    return;
  }
#endif
  OnlineSession& online = form.OnlinePlay();
  bool opened = false;
  if (row == kHostRow) {
    opened = online.Host(net::kDefaultPort, st.error);
  } else if (row == kRoomRow) {
    opened = online.HostRoom(form.RoomServer(), st.error);
  } else if (row == kCodeRow) {
    opened = online.JoinRoom(form.RoomServer(), st.code, st.error);
  } else if (row == kWatchRow) {
    opened = online.WatchRoom(form.RoomServer(), st.code, st.error);
  } else {
    opened = online.Join(st.address, st.error);
    if (opened && form.settings.lastAddress != online.Address()) {
      // Offered again next time, also after a restart.
      form.settings.lastAddress = online.Address();
      std::string error;
      if (!form.settingsFile.empty() && !SaveSettings(form.settings, form.settingsFile, error, form.Lang()))
        form.platform.ShowErrorBox(kApplicationTitle, error);
    }
  }
  st.waiting = opened;
  form.ResumeSound(form.ButtonSound);
}

// The rows shown now: a session's (leave, back; back highlighted) or the
// choices (host, join, back; host highlighted).
bool SyncRows(TfrmDD& form) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  const bool open = SessionOpen(form);
  if (open != st.sessionRows) {
    st.sessionRows = open;
    st.row = open ? kReturnRow : kShownRows[0];
  }
  // A row this screen does not show (the page's) gives way to the first.
  if (!open && StepRow(st.row, 0) != st.row) st.row = kShownRows[0];
  return open;
}

}  // namespace

void EnterRoomFromLink(TfrmDD& form, const std::string& code, bool watch) {
  OnlineScreenState& st = form.modernMenu.onlineScreen;
  form.modernMenu.inOnline = true;
  st.list = OnlineList::None;
  st.code = code;
  SyncRows(form);
  st.row = watch ? kWatchRow : kCodeRow;
  Act(form, st.row);
}

void TfrmDD::OnlineScreenKeyDown(std::uint16_t key, TShiftState shift) {
  OnlineScreenState& st = modernMenu.onlineScreen;
#ifndef __EMSCRIPTEN__
  if (st.list != OnlineList::None) {
    OnlineListKey(*this, key);
    return;
  }
#endif
  const bool open = SyncRows(*this);
  if (key == VK_ESCAPE) {
    // A session still waiting is given up; a connected one stays.
    if (open && OnlinePlay().State() == OnlineSession::Phase::Waiting) OnlinePlay().Close();
    st.waiting = false;
    BackToMenu(*this);
    return;
  }
  const int rows = OpenRows(*this);
  switch (key) {
    case VK_UP:
      st.row = open ? (st.row + rows - 1) % rows : StepRow(st.row, -1);
      break;
    case VK_DOWN:
    case VK_TAB:
      st.row = open ? (st.row + 1) % rows : StepRow(st.row, 1);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (open) st.row = key == VK_LEFT ? kLeaveRow : kReturnRow;
      if (!open && (st.row == kLanRow || st.row == kPublicRow)) st.row = key == VK_LEFT ? kLanRow : kPublicRow;
      break;
    case VK_RETURN:
      Act(*this, st.row);
      return;
    case VK_SPACE:
      if (open || !FieldRow(st.row)) Act(*this, st.row);
      return;
    default:
      if (!open && st.row == kJoinRow && EditAddressField(st.address, key, shift.Shift)) st.error.clear();
      if (!open && st.row == kCodeRow && EditCodeField(st.code, key)) st.error.clear();
      return;
  }
  ResumeSound(ButtonSound);
}

HResult TfrmDD::OnlineScreenFrame() {
  OnlineScreenState& st = modernMenu.onlineScreen;
  OnlineSession* session = onlineSession.get();
  // Connected: the menu, where the host starts the match.
  if (st.waiting && session && session->State() == OnlineSession::Phase::Connected) {
    st.waiting = false;
    modernMenu.inOnline = false;
    modernMenu.focus = MenuEntry::Game;
    LastFrameTick = FrameDueNow(GetTickCount());
    return DD_OK;
  }
#ifndef __EMSCRIPTEN__
  if (st.list != OnlineList::None && !SessionOpen(*this)) return OnlineListFrame(*this);
  if (st.list != OnlineList::None) CloseOnlineList(*this);
#endif
  const bool open = SyncRows(*this);

  // The pointer: onto a row takes the highlight, a click acts (on the
  // field, only chooses it), the right button goes back.
  const auto [clicked, backClicked, moved] = MovePointer(*this, st.leftWasDown, st.rightWasDown);
  if (backClicked) {
    OnlineScreenKeyDown(VK_ESCAPE, TShiftState{});
    return DD_OK;
  }
  const int rows = open ? OpenRows(*this) : kClosedRows;
  for (int row = 0; row < rows; ++row) {
    if (!open && StepRow(row, 0) != row) continue;
    const TRect r = open ? OpenButtonRect(row) : ClosedRowRect(row);
    if (!r.Contains({MenuCursor.X, MenuCursor.Y})) continue;
    if ((moved || clicked) && st.row != row) {
      st.row = row;
      ResumeSound(ButtonSound);
    }
    if (clicked && (open || !FieldRow(row))) {
      Act(*this, row);
      if (!modernMenu.inOnline) return DD_OK;
    }
  }

  FrameTick = GetTickCount();
  if (!FrameDue(FrameTick - LastFrameTick)) return DD_OK;
  HResult r = ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;
  TSurface& page = *BackBuffer;
  const bool blink = (GetTickCount() / 400) % 2 == 0;
  const Language lang = Lang();
  // Above the first plate, which the rooms' rows bring up close.
  DrawLargeTextCentered(page, 320, 16, Say(lang, Txt::OnlineTitle), 3, kTitle);
  int noteY = 420;

  if (!open) {
    if (StepRow(kHostRow, 0) == kHostRow) {
      Plate(page, PlateRect(kHostY), Say(lang, Txt::OnlineHost), st.row == kHostRow);
      DrawTextCentered(page, 320, kHostY + kPlateH + 6,
                       Say(lang, Txt::OnlineHostNote, {std::to_string(net::kDefaultPort)}), kLabel, kBlack);
      Field(page, kFieldY, std::string(Say(lang, Txt::OnlineJoinLabel)), st.address, st.row == kJoinRow, blink);
      DrawTextCentered(page, 320, kFieldY + kPlateH + 6, Say(lang, Txt::OnlineJoinNote), kLabel, kBlack);
    }
    Plate(page, PlateRect(kRoomY), Say(lang, Txt::RoomHost), st.row == kRoomRow);
    const std::string server = RoomServer();
    DrawTextCentered(page, 320, kRoomY + kPlateH + 6,
                     server.empty() ? std::string(Say(lang, Txt::RoomNoServer)) : Say(lang, Txt::RoomServerIs, {server}),
                     kLabel, kBlack);
    Field(page, kCodeY, std::string(Say(lang, Txt::RoomCodeLabel)), st.code, st.row == kCodeRow, blink);
    Plate(page, PlateRect(kWatchY), Say(lang, Txt::RoomWatch), st.row == kWatchRow);
    if (StepRow(kLanRow, 0) == kLanRow) {
      Plate(page, ClosedRowRect(kLanRow), Say(lang, Txt::LanGamesShort), st.row == kLanRow);
      Plate(page, ClosedRowRect(kPublicRow), Say(lang, Txt::PublicRooms), st.row == kPublicRow);
    }
    Plate(page, PlateRect(kBackY), Say(lang, Txt::Back), st.row == kBackRow);
    if (!st.error.empty()) {
      DrawTextCentered(page, 320, noteY, st.error, kWarn, kBlack);
      noteY += 20;
    }
    if (session && !session->EndMessage().empty()) {
      DrawTextCentered(page, 320, noteY, session->EndMessage(), kWarn, kBlack);
      if (!session->EndDetail().empty()) DrawTextCentered(page, 320, noteY + 20, session->EndDetail(), kLabel, kBlack);
    }
  } else if (session->State() == OnlineSession::Phase::Waiting) {
    int y = 100;
    if (session->InRoom()) {
      if (session->Hosting()) {
        const std::string code = session->RoomCode();
        DrawTextCentered(page, 320, y, Say(lang, code.empty() ? Txt::RoomCreating : Txt::RoomCreated), kValue, kBlack);
        if (!code.empty()) DrawLargeTextCentered(page, 320, y + 30, code, 4, kTitle);
        DrawTextCentered(page, 320, y + 100, Say(lang, Txt::RoomTellCode, {session->Address()}), kLabel, kBlack);
#ifdef __EMSCRIPTEN__
        if (!code.empty()) {
          DrawTextCentered(page, 320, y + 120, Say(lang, Txt::RoomLinkIs, {RoomLinkText(code)}), kValue, kBlack);
          Plate(page, OpenButtonRect(kCopyRow), Say(lang, st.copied ? Txt::RoomLinkCopied : Txt::RoomCopyLink),
                st.row == kCopyRow);
        }
#endif
      } else {
        DrawTextCentered(page, 320, y,
                         Say(lang, session->Watching() ? Txt::RoomAwaitingMatch : Txt::RoomEntering,
                             {st.code, session->Address()}),
                         kValue, kBlack);
      }
      y += 120;
      if (CopyShown(*this)) y += 50;
    } else if (session->Hosting()) {
      DrawTextCentered(page, 320, y, Say(lang, Txt::OnlineHosted, {std::to_string(session->Port())}), kValue, kBlack);
      y += 30;
      DrawTextCentered(page, 320, y, Say(lang, Txt::OnlineAddresses), kLabel, kBlack);
      y += 20;
      const std::vector<std::string> addresses = LocalIPv4Addresses();
      for (std::size_t i = 0; i < addresses.size() && i < 6; ++i, y += 18)
        DrawTextCentered(page, 320, y, addresses[i], kTitle, kBlack);
    } else {
      DrawTextCentered(page, 320, y, Say(lang, Txt::OnlineConnectingTo, {session->Address()}), kValue, kBlack);
    }
    DrawTextCentered(page, 320, std::max(y + 20, 270), Say(lang, WaitOrConnectText(*session)),
                     blink ? kLit : kLabel, kBlack);
    Plate(page, OpenButtonRect(kLeaveRow), Say(lang, Txt::Cancel), st.row == kLeaveRow);
    Plate(page, OpenButtonRect(kReturnRow), Say(lang, Txt::ToMenu), st.row == kReturnRow);
  } else {
    const int me = session->LocalPlayer();
    DrawTextCentered(page, 320, 110, Say(lang, Txt::OnlineConnected), kGood, kBlack);
    DrawTextCentered(page, 320, 140, Say(lang, Txt::OnlineYouArePlayer, {std::to_string(me)}), kPlayerInk[me - 1], kBlack);
    DrawLargeTextCentered(page, 320, 170, ScoreText(session->Tally(), lang), 2, kValue);
    if (session->InRoom()) {
      DrawTextCentered(page, 320, 220,
                       Say(lang, Txt::RoomAndPath, {session->RoomCode(), PathText(session->Path(), lang)}), kValue,
                       kBlack);
      DrawTextCentered(page, 320, 240, Say(lang, Txt::RoomWatchers, {std::to_string(session->Watchers())}), kLabel,
                       kBlack);
    }
    Plate(page, OpenButtonRect(kLeaveRow), Say(lang, Txt::Disconnect), st.row == kLeaveRow);
    Plate(page, OpenButtonRect(kReturnRow), Say(lang, Txt::ToMenu), st.row == kReturnRow);
  }
  const std::string_view hint = Say(lang, open ? Txt::OnlineOpenHint : Txt::OnlineClosedHint);
  return FinishFrame(*this, page, hint);
}

bool TfrmDD::DrawOnlineStatus() {
  TSurface& page = *BackBuffer;
  if (kOnlineMenuEntry) {
    const TRect r{kOnlineButtonX, kOnlineButtonY, kOnlineButtonX + kOnlineButtonW, kOnlineButtonY + kOnlineButtonH};
    Plate(page, r, Say(Lang(), Txt::OnlineTitle), modernMenu.focus == MenuEntry::Online);
  }
  const Language lang = Lang();
  OnlineSession* session = onlineSession.get();
  if (!session) return false;
  const int x = 8;
  switch (session->State()) {
    case OnlineSession::Phase::Closed:
      if (!session->EndMessage().empty()) {
        DrawScreenText(page, x, 8, session->EndMessage(), kWarn, kBlack);
        if (!session->EndDetail().empty()) DrawScreenText(page, x, 26, session->EndDetail(), kLabel, kBlack);
      }
      return false;
    case OnlineSession::Phase::Waiting:
      DrawScreenText(page, x, 8, std::string(Say(lang, Txt::OnlineStatusPrefix)) + std::string(Say(lang, WaitOrConnectText(*session))),
                     kLit, kBlack);
      DrawScreenText(page, x, 26,
                     session->InRoom()    ? Say(lang, Txt::RoomIs, {session->RoomCode()})
                     : session->Hosting() ? Say(lang, Txt::OnlinePort, {std::to_string(session->Port())})
                                          : Say(lang, Txt::OnlineAddress, {session->Address()}),
                     kLabel, kBlack);
      return false;
    case OnlineSession::Phase::Connected:
      break;
  }
  const int me = session->LocalPlayer();
  DrawScreenText(page, x, 8, Say(lang, Txt::OnlineStatusYouAre, {std::to_string(me)}), kPlayerInk[me - 1], kBlack);
  DrawScreenText(page, x, 26,
                 ScoreText(session->Tally(), lang) +
                     (session->InRoom() ? Say(lang, Txt::RoomPathAndWatchers,
                                              {PathText(session->Path(), lang), std::to_string(session->Watchers())})
                                        : std::string()),
                 kValue, kBlack);
  DrawScreenText(page, x, 44, Say(lang, session->Hosting() ? Txt::OnlineHostStarts : Txt::OnlinePeerStarts), kLabel,
                 kBlack);
  for (int player = 1; player <= 2; ++player) {
    const std::string_view who = Say(lang, player == me ? Txt::OnlineYou : Txt::OnlinePeer);
    const TSize size = TextExtent(who);
    constexpr int kSeatLineX[2] = {140, 490};
    DrawScreenText(page, kSeatLineX[player - 1] - size.w / 2, 250, who, kPlayerInk[player - 1], kBlack);
  }
  return true;
}

}  // namespace hk
