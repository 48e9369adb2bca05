// The online session's life in the window: opened, served, ended, opened again.
#include "app/online_session.h"

#include <arpa/inet.h>
#ifndef __EMSCRIPTEN__
#include <ifaddrs.h>
#include <net/if.h>
#endif
#include <netinet/in.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/application.h"
#include "app/online_seat.h"
#include "app/overlay_drawing.h"
#include "app/replay_files.h"
#include "app/settings.h"
#include "app/startup_messages.h"
#include "app/screen_parts.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr Pixel kPanel = PixelFromRgb(16, 22, 48);
constexpr Pixel kWhite = PixelFromRgb(255, 255, 255);
using screen::kLabel;
using screen::kRim;
using screen::kSteel;
using screen::kValue;

// A panel over the match: filled, with a one-pixel rim.
void FrameBox(TPixelCanvas& page, const TRect& r, Pixel fill, Pixel rim) {
  // Filled first: the fill covers the whole rectangle and would hide a rim drawn before it.
  FillCanvasRect(page, r, fill);
  screen::Outline(page, r, rim);
}

// What others see this game as, on the local network and in a public room:
// the computer's name, or the game's where the name is no plain one.
std::string ComputerName() {
  char name[65] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !PlausibleAddress(name)) return "Hoverkin";
  return name;
}

// Strips spaces and tabs at both ends; a blank text gives an empty string.
std::string Trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

}  // namespace

// Finds the winner from whose win count changed. The counts are indexed by player number, 1 and 2,
// while `wins` starts at 0: going from 2:1 to 3:1 changes only player 1's count, so wins[0] grows
// and 1 is returned.
int OnlineTally::MatchEnded(const PlayerPair<std::uint8_t>& before, const PlayerPair<std::uint8_t>& after) {
  const bool first = after[1] != before[1], second = after[2] != before[2];
  // Both at once, or neither: a draw or a match left, counted for nobody.
  if (first == second) return 0;
  const int winner = first ? 1 : 2;
  ++wins[static_cast<std::size_t>(winner - 1)];
  return winner;
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> found, loopback;
#ifndef __EMSCRIPTEN__
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    std::vector<std::string>& into = (a->ifa_flags & IFF_LOOPBACK) ? loopback : found;
    if (std::find(into.begin(), into.end(), text) == into.end()) into.emplace_back(text);
  }
  freeifaddrs(list);
  found.insert(found.end(), loopback.begin(), loopback.end());
#endif
  return found;
}

// Applies one key press to the text and returns whether the key belongs to the field. Backspace on
// an empty text and a character beyond kMaxAddressLength change nothing but still count as
// handled.
bool EditAddressField(std::string& text, std::uint16_t key, bool shift) {
  if (key == VK_BACK) {
    if (!text.empty()) text.pop_back();
    return true;
  }
  char c = 0;
  // Letter and digit key codes equal the ASCII capitals and digits, so without Shift the A key
  // gives 65 - 65 + 97 = 97, a small a.
  if (key >= 'A' && key <= 'Z' && !shift) c = static_cast<char>(key - 'A' + 'a');
  if (key >= 'A' && key <= 'Z' && shift) c = static_cast<char>(key);
  if (key >= '0' && key <= '9' && !shift) c = static_cast<char>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) c = static_cast<char>('0' + (key - VK_NUMPAD0));
  if (key == VK_OEM_PERIOD && !shift) c = '.';
  if (key == VK_DECIMAL) c = '.';
  if ((key == VK_OEM_MINUS && !shift) || key == VK_SUBTRACT) c = '-';
  if (key == VK_OEM_1 && shift) c = ':';
  if (c == 0) return false;
  if (text.size() < kMaxAddressLength) text.push_back(c);
  return true;
}

bool ParseJoinAddress(std::string_view text, std::string& host, std::uint16_t& port) {
  const std::string address = Trimmed(text);
  if (!PlausibleAddress(address)) return false;
  return net::EnetSession::ParseAddress(address, host, port);
}

std::string WaitingText(std::uint32_t leftMs, Language language) {
  return Say(language, Txt::OnlineWaitingPeer, {std::to_string((leftMs + 999) / 1000)});
}

std::string WaitingForKeysText(std::uint32_t waitedMs, Language language) {
  return Say(language, Txt::OnlineWaitingKeys, {std::to_string(waitedMs / 1000)});
}

OnlineSession::OnlineSession(TfrmDD& form) : form_(form) {}

std::string OnlineSession::Said(Txt text) const { return std::string(Say(form_.Lang(), text)); }
std::string OnlineSession::Lost() const { return Said(Txt::OnlineLost); }

OnlineSession::~OnlineSession() { Close(); }

OnlineSession::Phase OnlineSession::State() const {
  if (room_) {
    if (!link_) return Phase::Waiting;
    return link_->Status() == net::SessionStatus::Connected && room_->State() == net::RoomState::Playing
               ? Phase::Connected
               : Phase::Waiting;
  }
  if (!link_) return Phase::Closed;
  return link_->Status() == net::SessionStatus::Connected ? Phase::Connected : Phase::Waiting;
}

bool EditCodeField(std::string& text, std::uint16_t key) {
  if (key == VK_BACK) {
    if (!text.empty()) text.pop_back();
    return true;
  }
  char c = 0;
  if (key >= 'A' && key <= 'Z') c = static_cast<char>(key);
  if (key >= '0' && key <= '9') c = static_cast<char>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) c = static_cast<char>('0' + (key - VK_NUMPAD0));
  if (c == 0) return false;
  if (text.size() < rooms::kCodeLength) text.push_back(c);
  return true;
}

std::string PathText(net::RoomPath path, Language language) {
  switch (path) {
    case net::RoomPath::Direct:
      return std::string(Say(language, Txt::RoomPathDirect));
    case net::RoomPath::Relay:
      return std::string(Say(language, Txt::RoomPathRelay));
    case net::RoomPath::None:
      break;
  }
  return {};
}

namespace {

Txt RoomFaultText(net::RoomFault fault) {
  switch (fault) {
    case net::RoomFault::NoAnswer:
      return Txt::RoomNoAnswer;
    case net::RoomFault::Unavailable:
      return Txt::RoomUnavailable;
    case net::RoomFault::Busy:
      return Txt::RoomServerFull;
    case net::RoomFault::OldVersion:
      return Txt::RoomOldVersion;
    case net::RoomFault::NotAllowed:
      return Txt::RoomNotAllowed;
    case net::RoomFault::Closed:
      return Txt::RoomClosed;
    case net::RoomFault::Damaged:
    case net::RoomFault::None:
      break;
  }
  return Txt::RoomDamaged;
}

}  // namespace

bool OnlineSession::WatchRoom(const std::string& server, const std::string& code, std::string& error) {
  return OpenRoom(net::RoomRole::Watch, server, code, error);
}

bool OnlineSession::HostRoom(const std::string& server, std::string& error, bool listed) {
  return OpenRoom(net::RoomRole::Host, server, {}, error, listed);
}

bool OnlineSession::JoinRoom(const std::string& server, const std::string& code, std::string& error) {
  return OpenRoom(net::RoomRole::Join, server, code, error);
}

bool OnlineSession::OpenRoom(net::RoomRole role, const std::string& server, const std::string& code,
                             std::string& error, bool listed) {
  Close();
  if (Trimmed(server).empty()) {
    error = Said(Txt::RoomServerUnset);
    return false;
  }
  net::RoomAddress address;
  std::string why;
  const std::string text = Trimmed(server) + (role == net::RoomRole::Host ? "" : "/" + code);
  if (!net::ParseRoomAddress(text, role != net::RoomRole::Host, address, why)) {
    error = role != net::RoomRole::Host && !rooms::ParseCode(code)
                ? Say(form_.Lang(), Txt::RoomBadCode, {Trimmed(code)})
                : Say(form_.Lang(), Txt::RoomBadServer, {Trimmed(server)});
    return false;
  }
  net::RoomOffer offer;
  offer.listed = listed;
  offer.mapName = form_.MapName;
  offer.hostName = ComputerName();
  // A joiner keeps its seat under the room, as under a host's address: the
  // same player's game, started again, takes its place back.
  seatAddress_ = role == net::RoomRole::Join ? net::RoomSeatAddress(address) : std::string();
  if (!seatAddress_.empty()) offer.seat = KeptSeat(SeatFolder(), seatAddress_);
  room_ = net::RoomLink::Open(role, address, offer, why);
  if (!room_) {
    error = Say(form_.Lang(), Txt::RoomServerNotFound, {Trimmed(server)});
    return false;
  }
  hosting_ = role == net::RoomRole::Host;
  address_ = Trimmed(server);
  watched_ = Replay{};
  watchedHeard_ = 0;
  watchLoaded_ = false;
  watchFrame_ = 0;
  watchMatch_ = 0;
  watchDone_ = false;
  port_ = 0;
  roomLogged_ = false;
  pathLogged_ = false;
  tally_ = OnlineTally{};
  endMessage_.clear();
  endDetail_.clear();
  form_.online = this;
  if (hosting_) {
    // The room's spectators get the first match as it is recorded and, at
    // its end, whole; whoever kept replays before still does.
    recordedBefore_ = form_.MatchRecorded;
    form_.MatchRecorded = [this](const Replay& replay) {
      if (room_) room_->EndMatch(replay);
      if (recordedBefore_) recordedBefore_(replay);
    };
  }
  return true;
}

// Until the room's session exists the room is served here; then the match
// on it serves both.
void OnlineSession::ServeRoom() {
  if (!room_) return;
  const std::uint32_t now = form_.GetTickCount();
  if (!match_) room_->Service(now);
  if (Watching()) return;
  if (!roomLogged_ && hosting_ && !room_->CodeText().empty()) {
    roomLogged_ = true;
    std::fprintf(stderr, "%s: room %s\n", kApplicationTitle, room_->CodeText().c_str());
  }
  if (!match_ && room_->Session()) Begin(*room_->Session(), hosting_);
  if (!pathLogged_ && room_->Path() != net::RoomPath::None) {
    pathLogged_ = true;
    std::fprintf(stderr, "%s: room %s: playing, %s\n", kApplicationTitle, room_->CodeText().c_str(),
                 net::RoomPathName(room_->Path()));
  }
  if (room_->State() == net::RoomState::Failed && !InMatch()) {
    End(Said(Txt::RoomGone), Said(RoomFaultText(room_->Fault())));
    return;
  }
  if (hosting_) room_->FeedMatch(form_.RecordingInProgress(), now);
}

bool OnlineSession::Host(std::uint16_t port, std::string& error) {
  Close();
  std::string why;
  std::unique_ptr<net::EnetSession> session = net::EnetSession::Host(port, why);
  if (!session) {
    error = Say(form_.Lang(), Txt::OnlinePortBusy, {std::to_string(port)});
    return false;
  }
  address_.clear();
  // Games nearby find this one without an address (when another game here
  // has the LAN port, that one is found instead).
#ifndef __EMSCRIPTEN__
  std::string ignored;
  lanAnnouncer_ = net::LanAnnouncer::Open(lanListenPort, session->Port(), ignored);
  if (lanAnnouncer_) {
    if (lanLoopbackOnly) lanAnnouncer_->AnswerAnyNetwork();
    lanAnnouncer_->SetGame(ComputerName(), form_.MapName);
  }
#endif
  seatAddress_.clear();
  return Open(std::move(session), true);
}

bool OnlineSession::Join(const std::string& address, std::string& error) {
  Close();
  std::string host;
  std::uint16_t port = 0;
  if (!ParseJoinAddress(address, host, port)) {
    error = Say(form_.Lang(), Txt::OnlineBadAddress, {Trimmed(address)});
    return false;
  }
  if (net::EnetSession::IsIPv6(host)) {
    error = Say(form_.Lang(), Txt::OnlineIPv6, {host});
    return false;
  }
  std::string why;
  // The seat this game held there, if it was killed mid-session.
  seatAddress_ = host + ":" + std::to_string(port);
  std::unique_ptr<net::EnetSession> session =
      net::EnetSession::Join(host, port, why, KeptSeat(SeatFolder(), seatAddress_));
  if (!session) {
    error = Say(form_.Lang(), Txt::OnlineNoSuchHost, {host});
    return false;
  }
  address_ = Trimmed(address);
  return Open(std::move(session), false);
}

bool OnlineSession::Open(std::unique_ptr<net::EnetSession> session, bool hosting) {
  session_ = std::move(session);
  port_ = session_->Port();
  tally_ = OnlineTally{};
  endMessage_.clear();
  endDetail_.clear();
  Begin(*session_, hosting);
  form_.online = this;
  return true;
}

void OnlineSession::Begin(net::EnetSession& link, bool hosting) {
  link_ = &link;
  link_->SetSilenceLimit(static_cast<std::uint32_t>(form_.settings.resumeSeconds) * 1000);
  hosting_ = hosting;
  asking_ = false;
  everConnected_ = false;
  depthsSeen_ = {};
  lastRollback_ = 0;
  match_ = std::make_unique<OnlineMatch>(form_, link, hosting, [this] { return form_.GetTickCount(); });
  match_->showErrors = !form_.presentation.modern;
  if (!hosting) {
    match_->seatAddress = seatAddress_;
    match_->seatFolder = SeatFolder();
  }
}

void OnlineSession::Close() {
  if (form_.online == this) form_.online = nullptr;
  match_.reset();
  if (link_) link_->Close();
  link_ = nullptr;
  session_.reset();
  if (room_ && hosting_) form_.MatchRecorded = std::move(recordedBefore_);
  recordedBefore_ = nullptr;
  room_.reset();
#ifndef __EMSCRIPTEN__
  lanAnnouncer_.reset();
#endif
  asking_ = false;
}

#ifndef __EMSCRIPTEN__
void OnlineSession::SearchLan() {
  if (!lanSearch_) {
    std::string ignored;
    lanSearch_ = net::LanSearch::Open(lanQueryPort, ignored, !lanLoopbackOnly);
    if (lanSearch_ && lanLoopbackOnly) lanSearch_->AlsoAsk(htonl(INADDR_LOOPBACK));
  }
  if (lanSearch_) lanSearch_->Poll(form_.GetTickCount());
}

void OnlineSession::SearchPublicRooms(const std::string& server) {
  if (!lister_ && !listerTried_) {
    // Asked once while the list is open; a failure stays said until then.
    listerTried_ = true;
    net::RoomAddress address;
    std::string why;
    if (Trimmed(server).empty())
      listerProblem_ = Said(Txt::RoomNoServer);
    else if (!net::ParseRoomAddress(Trimmed(server), false, address, why))
      listerProblem_ = Say(form_.Lang(), Txt::RoomBadServer, {Trimmed(server)});
    else if (!(lister_ = net::RoomLink::Open(net::RoomRole::List, address, net::RoomOffer{}, why)))
      listerProblem_ = Say(form_.Lang(), Txt::RoomServerNotFound, {Trimmed(server)});
  }
  if (!lister_) return;
  lister_->Service(form_.GetTickCount());
  if (lister_->State() == net::RoomState::Failed && listerProblem_.empty())
    listerProblem_ = Said(lister_->Fault() == net::RoomFault::NotAllowed ? Txt::PublicRoomsOff
                                                                          : RoomFaultText(lister_->Fault()));
}

std::vector<rooms::ListedRoom> OnlineSession::PublicRooms() const {
  return lister_ && lister_->State() != net::RoomState::Failed ? lister_->PublicRooms()
                                                               : std::vector<rooms::ListedRoom>{};
}

std::vector<net::LanGame> OnlineSession::LanGames() const {
  return lanSearch_ ? lanSearch_->Games() : std::vector<net::LanGame>{};
}
#endif

void OnlineSession::End(const std::string& message, const std::string& detail) {
  Close();
  endMessage_ = message;
  // The session's and the match's reasons are English for the runner and
  // its readers; the modern presentation says them in the player's language.
  endDetail_ = form_.presentation.modern ? LocalMessage(detail, form_.Lang()) : detail;
}

bool OnlineSession::Idle() {
  // The map chosen meanwhile is the one told.
#ifndef __EMSCRIPTEN__
  if (lanAnnouncer_) {
    lanAnnouncer_->SetMap(form_.MapName);
    lanAnnouncer_->Poll(form_.GetTickCount());
  }
#endif
  ServeRoom();
  if (Watching()) return WatchIdle();
  if (!match_) return false;
  const bool was = match_->InMatch();
  if (!was) winsBefore_ = form_.Wins;
  const bool busy = match_->Idle();
  const bool now = match_->InMatch();
  ShowWaiting();
  if (!was && now) {
    // A match the host started: nothing of the last one stays over it.
    form_.comforts.DismissWinner();
    asking_ = false;
  }
  if (was && !now) MatchOver();
  if (now) return busy;
  // Between matches the session may end: the other game closed, silence,
  // a refusal, or the match could not go on.
  const net::SessionStatus s = link_->Status();
  if (s == net::SessionStatus::Connected) everConnected_ = true;
  if (s == net::SessionStatus::Left)
    End(Lost(), Said(Txt::OnlinePeerClosed));
  else if (s == net::SessionStatus::Lost)
    End(Lost(), Said(hosting_ || everConnected_ ? Txt::OnlinePeerSilent : Txt::OnlineAddressSilent));
  else if (s == net::SessionStatus::Refused)
    End(Said(Txt::OnlineRefused), link_->Message());
  else if (match_->Status() == 5)
    End(Lost(), match_->ConnectionLost() ? std::string() : match_->Message());
  else if (match_->Status() == 6 && match_->DesyncSettled())
    End(Said(Txt::OnlineDesync), match_->Message());
  return busy;
}

// A match waiting for the other game runs no frame: its last page stays,
// darkened, with the seconds left before the session is given up.
void OnlineSession::ShowWaiting() {
  if (!match_ || !match_->Waiting() || !form_.presentation.modern || !form_.BackBuffer) {
    waitingShown_ = false;
    return;
  }
  const std::uint32_t now = form_.GetTickCount();
  if (!waitingShown_) {
    waitingShown_ = true;
    if (form_.PrimarySurface)
      still_ = static_cast<const TPixelCanvas&>(*form_.PrimarySurface);
    else
      still_ = TPixelCanvas(kScreenWidth, kScreenHeight);
    waitDrawnAt_ = now - 1000;
  }
  if (now - waitDrawnAt_ < 200) return;
  waitDrawnAt_ = now;
  TSurface& page = *form_.BackBuffer;
  if (still_.Width() == page.Width() && still_.Height() == page.Height())
    std::copy(still_.Data(), still_.Data() + static_cast<std::size_t>(still_.Width()) * still_.Height(), page.Data());
  else
    page.Fill(PixelFromRgb(0, 0, 0));
  DarkenCanvas(page);
  // A silent peer is counted down to the session's loss; one heard whose
  // frames do not come yet loses nothing, and the wait is counted up.
  const bool silent = match_->WaitingForSilentPeer();
  DrawLargeTextCentered(page, 320, 200,
                        silent ? WaitingText(match_->WaitLeftMs(), form_.Lang())
                               : WaitingForKeysText(match_->ThisWaitMs(), form_.Lang()),
                        2, kWhite);
  DrawTextCentered(page, 320, 250, Say(form_.Lang(), silent ? Txt::OnlineGoesOn : Txt::OnlineGoesOnKeys), kLabel,
                   PixelFromRgb(0, 0, 0));
  form_.FlipPages();
}

void OnlineSession::MatchOver() {
  asking_ = false;
  const int winner = tally_.MatchEnded(winsBefore_, form_.Wins);
  // The tally counts with either presentation; the winner is announced only in the modern one and
  // once the menu is back.
  if (winner != 0 && form_.presentation.modern && form_.InMenu)
    form_.comforts.ShowWinner(winner, tally_.wins[0], tally_.wins[1]);
}

// The frames a spectator stays behind the newest it has, so the match plays
// on evenly while more come (four pieces a second from the host).
constexpr std::size_t kWatchBehind = 32;

bool OnlineSession::WatchIdle() {
  // The room's next match: what was had of the last goes (one still playing
  // here stops for it), and the new one is watched from its start.
  if (room_->Match() != watchMatch_) {
    watchMatch_ = room_->Match();
    LeaveWatchedMatch();
    watched_ = Replay{};
    watchedHeard_ = 0;
    watchFrame_ = 0;
    watchDone_ = false;
  }
  if (watchDone_) {
    // Between matches, in the menu: until the next, or the room's end.
    if (!room_->ServerConnected() || room_->State() == net::RoomState::Failed) StopWatching(Said(Txt::WatchOver), "");
    return false;
  }
  // Whatever the room holds so far, as one replay (a 10-minute match is
  // tens of kB: decoding it again as frames come costs little).
  if (room_->HeaderWhole() && room_->FramesHeard() != watchedHeard_) {
    try {
      const std::vector<std::uint8_t> bytes =
          JoinReplayStream(room_->Header(), room_->Operations(), room_->FramesHeard());
      Replay next = DecodeReplay(bytes.data(), bytes.size());
      if (next.frames.size() < watched_.frames.size()) throw ReplayError("frames lost", "кадры пропали");
      watched_ = std::move(next);
      watchedHeard_ = room_->FramesHeard();
    } catch (const ReplayError& e) {
      StopWatching(Said(Txt::WatchCannotShow), form_.Lang() == Language::English ? std::string(e.what())
                                               : e.Russian().empty()                 ? Said(Txt::WatchDamaged)
                                                                                     : e.Russian());
      return false;
    }
  }
  if (room_->State() == net::RoomState::Failed && !room_->Ended()) {
    StopWatching(Said(Txt::WatchStopped), Said(RoomFaultText(room_->Fault())));
    return false;
  }
  const bool ended = room_->Ended();
  if (!watchLoaded_) {
    if (watched_.frames.empty() || (!ended && watched_.frames.size() < kWatchBehind)) {
      watchDone_ = ended;
      return false;  // the menu (and this screen) meanwhile
    }
    std::error_code ec;
    watchDir_ = (std::filesystem::temp_directory_path(ec) / ("hoverkin-watch-" + std::to_string(::getpid()))).string();
    try {
      form_.Replaying = true;
      form_.InMenu = false;
      form_.modernMenu.inOnline = false;
      const std::vector<std::string> differing = form_.LoadReplayMatch(watched_, watchDir_);
      if (!differing.empty())
        std::fprintf(stderr, "%s: %s\n", kApplicationTitle, DifferingPictures(differing).c_str());
    } catch (const ReplayError& e) {
      StopWatching(Said(Txt::WatchCannotShow), form_.Lang() == Language::English || e.Russian().empty()
                                                    ? std::string(e.what())
                                                    : e.Russian());
      return false;
    }
    form_.InGame = true;
    watchLoaded_ = true;
    watchStart_ = form_.GetTickCount();
  }
  // The frames due by their ticks, never past the last kWatchBehind heard
  // until the match has ended.
  const std::uint32_t elapsed = form_.GetTickCount() - watchStart_;
  const std::size_t limit = ended ? watched_.frames.size()
                                  : watched_.frames.size() - std::min(watched_.frames.size(), kWatchBehind);
  for (int n = 0; n < 2 && watchFrame_ < limit; ++n) {
    if (watched_.frames[watchFrame_].tick - watched_.frames[0].tick > elapsed && watchFrame_ > 0) break;
    form_.PlayReplayFrame(watched_, watchFrame_);
    // The host's stored hashes: a frame that differs ends the watch.
    const auto check = std::lower_bound(watched_.checks.begin(), watched_.checks.end(), watchFrame_,
                                        [](const ReplayCheck& c, std::size_t f) { return c.frame < f; });
    ++watchFrame_;
    if (check != watched_.checks.end() && check->frame == watchFrame_ - 1 && check->hash != form_.StateHash()) {
      StopWatching(Said(Txt::WatchCannotShow), Say(form_.Lang(), Txt::WatchFrameApart, {std::to_string(watchFrame_ - 1)}));
      return false;
    }
  }
  if (ended && watchFrame_ >= watched_.frames.size()) {
    // Every frame played, each stored hash met: said for the player's log.
    std::fprintf(stderr, "%s: watched the match to its end, %zu frames\n", kApplicationTitle, watchFrame_);
    // The match is over: the menu, while the room may start another.
    LeaveWatchedMatch();
    watchDone_ = true;
  }
  return true;
}

void OnlineSession::StopWatching(const std::string& message, const std::string& detail) {
  End(message, detail);
  LeaveWatchedMatch();
}

void OnlineSession::LeaveWatchedMatch() {
  if (watchLoaded_) {
    watchLoaded_ = false;
    form_.Replaying = false;
    form_.EnterMenu();
  }
  if (!watchDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(watchDir_, ec);
    watchDir_.clear();
  }
}

bool OnlineSession::KeyDown(std::uint16_t key) {
  if (Watching()) {
    if (!watchLoaded_) return false;
    if (key == VK_ESCAPE) StopWatching("", "");
    return true;
  }
  if (!match_ || !match_->InMatch()) return false;
  if (!form_.presentation.modern) return match_->KeyDown(key);
  if (key == VK_F3) {
    figures_ = !figures_;
    return true;
  }
  if (asking_) {
    // As leaving a local match: Escape or Enter again leaves, any other key
    // plays on. The match never stood still meanwhile.
    asking_ = false;
    if (key == VK_ESCAPE || key == VK_RETURN) return match_->KeyDown(VK_ESCAPE);
    return true;
  }
  if (key == VK_ESCAPE) {
    asking_ = true;
    return true;
  }
  return match_->KeyDown(key);
}

bool OnlineSession::MayStartMatch() { return !Watching() && (!match_ || match_->MayStartMatch()); }

bool OnlineSession::InMatch() const { return (match_ && match_->InMatch()) || (Watching() && watchLoaded_); }

// Collects the controller's figures and works out the last rollback, which the controller's counts
// do not tell directly. It keeps state between calls, so calling it rarely blurs several rollbacks
// into one.
OnlineFigures OnlineSession::Figures() {
  OnlineFigures f;
  if (!match_) return f;
  const net::RollbackStats s = match_->Stats();
  f.rttMs = s.rttMs;
  f.inputDelay = s.inputDelay;
  f.maxRollback = s.maxRollback;
  // The deepest depth whose count grew since the last call wins: counts going from 5, 2, 1 to 5,
  // 3, 2 grew at depths 1 and 2, so 2 is kept. With no growth the former value stays.
  for (std::size_t depth = 0; depth < s.depths.size(); ++depth)
    if (s.depths[depth] > depthsSeen_[depth]) lastRollback_ = static_cast<std::uint32_t>(depth);
  depthsSeen_ = s.depths;
  f.lastRollback = lastRollback_;
  f.lossToPeer = s.lossToPeer;
  f.lossFromPeer = s.lossFromPeer;
  f.waitedMs = s.waitedMs;
  return f;
}

void OnlineSession::DrawOverFrame(TSurface& page) {
  if (!form_.presentation.modern) return;
  // Followed on every frame, so the last rollback is known once shown.
  const OnlineFigures f = Figures();
  if (figures_) {
    char loss[48], waited[32];
    std::snprintf(loss, sizeof loss, "%.1f %% / %.1f %%", f.lossToPeer, f.lossFromPeer);
    const Language lang = form_.Lang();
    const bool english = lang == Language::English;
    std::snprintf(waited, sizeof waited, english ? "%.1f s" : "%.1f с", static_cast<double>(f.waitedMs) / 1000.0);
    const std::string ms = english ? " ms" : " мс", frames = english ? " fr." : " кадр.";
    std::vector<std::pair<std::string_view, std::string>> rows = {
        {Say(lang, Txt::OnlineRtt), std::to_string(f.rttMs) + ms},
        {Say(lang, Txt::OnlineDelay), std::to_string(f.inputDelay) + frames},
        {Say(lang, Txt::OnlineRollback), std::to_string(f.lastRollback) + " / " + std::to_string(f.maxRollback) + frames},
        {Say(lang, Txt::OnlineLoss), loss},
        {Say(lang, Txt::OnlineWaited), waited},
    };
    if (room_) {
      rows.emplace_back(Say(lang, Txt::RoomPathRow), PathText(room_->Path(), lang));
      rows.emplace_back(Say(lang, Txt::RoomWatchersRow), std::to_string(room_->Watchers()));
    }
    const int kRows = static_cast<int>(rows.size());
    const int left = 8, top = 44, rowH = 18;
    FrameBox(page, {left, top, left + 330, top + 8 + rowH * kRows}, kPanel, kSteel);
    for (int i = 0; i < kRows; ++i) {
      const auto& row = rows[static_cast<std::size_t>(i)];
      DrawScreenText(page, left + 8, top + 5 + i * rowH, row.first, kLabel, kPanel);
      DrawScreenText(page, left + 180, top + 5 + i * rowH, row.second, kValue, kPanel);
    }
  }
  if (asking_) {
    FrameBox(page, {110, 178, 530, 262}, kPanel, kRim);
    DrawLargeTextCentered(page, 320, 188, Say(form_.Lang(), Txt::OnlineLeaveQuestion), 2, kWhite);
    DrawTextCentered(page, 320, 234, Say(form_.Lang(), Txt::OnlineLeaveAnswers), kLabel, kPanel);
  }
}

// Made at first use and kept by the form, so tally and end message outlive a single connection.
// Making it opens nothing: the phase is Closed until Host or Join succeeds.
OnlineSession& TfrmDD::OnlinePlay() {
  if (!onlineSession) onlineSession = std::make_shared<OnlineSession>(*this);
  return *onlineSession;
}

}  // namespace hk
