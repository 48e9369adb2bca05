// The game's online session: the connection and the match played over it,
// opened on demand (the command line's --host/--join, the menu's online
// screen), ended by either player or a lost connection, and opened again in
// the same run. While open it is the window's OnlineHooks: it hands the
// match its passes and keys, and in the modern presentation asks before
// Escape leaves, shows the winner with the session's tally, and draws the
// connection's figures (F3) over the frames.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/online_match.h"
#include "app/tfrmdd.h"
#include "net/enet_session.h"
#ifndef __EMSCRIPTEN__
#include "net/lan_discovery.h"
#endif
#include "net/room_link.h"

namespace hk {

// The session's wins: each online match's winner, the same on both peers
// since both end on the same final frame.
struct OnlineTally {
  std::array<int, 2> wins{};  // wins[0] is player 1's
  // The match that just ended, from the form's win counts before and after
  // it: the winner (1 or 2), counted; 0 when nobody won (left, lost).
  int MatchEnded(const PlayerPair<std::uint8_t>& before, const PlayerPair<std::uint8_t>& after);
};

// The IPv4 addresses of this machine's interfaces that are up, loopback
// last, each once.
std::vector<std::string> LocalIPv4Addresses();

// A key typed into the address field: letters (lowercase), digits, '.', '-'
// and ':' (Shift with the semicolon key) are added up to kMaxAddressLength,
// Backspace takes the last one away. True when the key was the field's.
inline constexpr std::size_t kMaxAddressLength = 64;
bool EditAddressField(std::string& text, std::uint16_t key, bool shift);
// "HOST" or "HOST:PORT" with surrounding spaces ignored; false on anything
// else (no host, a port that is no number of 1..65535).
bool ParseJoinAddress(std::string_view text, std::string& host, std::uint16_t& port);
// A key typed into the room code field: letters (upper-cased) and digits up
// to six, Backspace takes the last away. True when the key was the field's.
bool EditCodeField(std::string& text, std::uint16_t key);
// The path of a room's session as the player reads it (direct, or through
// the server); empty without one.
std::string PathText(net::RoomPath path, Language language = Language::Russian);

// What the F3 figures show.
struct OnlineFigures {
  std::uint32_t rttMs = 0;
  int inputDelay = 0;
  std::uint32_t lastRollback = 0, maxRollback = 0;
  // Inputs packets lost each way, from their numbers (percent).
  double lossToPeer = 0.0, lossFromPeer = 0.0;
  // Time this match has waited for the other game (ms).
  std::uint32_t waitedMs = 0;
};

// The text over a match that waits for a silent peer, with the seconds left
// before the session is lost.
std::string WaitingText(std::uint32_t leftMs, Language language = Language::Russian);
// The text over a match whose peer is heard but whose keys do not come yet
// (its match still starting): nothing is lost meanwhile, so it counts the
// seconds waited instead.
std::string WaitingForKeysText(std::uint32_t waitedMs, Language language = Language::Russian);

class OnlineSession final : public OnlineHooks {
 public:
  enum class Phase { Closed, Waiting, Connected };

  explicit OnlineSession(TfrmDD& form);
  ~OnlineSession();
  OnlineSession(const OnlineSession&) = delete;
  OnlineSession& operator=(const OnlineSession&) = delete;

  // Opens a session (closing one still open). False with a Russian `error`.
  bool Host(std::uint16_t port, std::string& error);
  bool Join(const std::string& address, std::string& error);
  // In a room of the room server `server` ("HOST[:PORT]"): a new one, whose
  // code RoomCode() gives once the server has answered, or the one of
  // `code`. False with a Russian `error` when the address or code is no good.
  // A `listed` room is shown to anyone on a server with public rooms.
  bool HostRoom(const std::string& server, std::string& error, bool listed = false);
  bool JoinRoom(const std::string& server, const std::string& code, std::string& error);
  // Watches the room's matches: each is played here as a replay, from frame
  // 0 and about a second behind the players, as its frames come; its end
  // brings the menu back until the next one starts, Escape ends the watch.
  bool WatchRoom(const std::string& server, const std::string& code, std::string& error);
  bool Watching() const { return room_ && room_->Role() == net::RoomRole::Watch; }
#ifndef __EMSCRIPTEN__
  // The local network: a game hosting with Host answers its queries; the
  // online screen's list asks while it is open (SearchLan each pass,
  // StopLanSearch on leaving) and shows LanGames().
  void SearchLan();
  void StopLanSearch() { lanSearch_.reset(); }
  std::vector<net::LanGame> LanGames() const;
  // The public rooms of the room server `server`, asked for as the local
  // network's games are (SearchPublicRooms each pass while the list is open,
  // StopPublicSearch on leaving). Heard: the server has answered once;
  // Problem: why there is no list (in the player's language), or "".
  void SearchPublicRooms(const std::string& server);
  void StopPublicSearch() { lister_.reset(); listerProblem_.clear(); listerTried_ = false; }
  std::vector<rooms::ListedRoom> PublicRooms() const;
  bool PublicRoomsHeard() const { return lister_ && lister_->Listed(); }
  const std::string& PublicRoomsProblem() const { return listerProblem_; }
  // Where LAN queries go and are answered (kLanPort); tests keep to
  // loopback: no broadcast, 127.0.0.1 asked, any network answered.
  std::uint16_t lanQueryPort = net::kLanPort, lanListenPort = net::kLanPort;
  bool lanLoopbackOnly = false;
  std::uint16_t LanListenPort() const { return lanAnnouncer_ ? lanAnnouncer_->ListenPort() : 0; }
#endif
  // Frames of the watched match played so far, and the match as heard.
  std::size_t WatchedFrames() const { return watchFrame_; }
  const Replay& WatchedMatch() const { return watched_; }
  // In a room: its code ("" until the server gave it), the session's path
  // and how many watch.
  bool InRoom() const { return room_ != nullptr; }
  std::string RoomCode() const { return room_ ? room_->CodeText() : std::string(); }
  net::RoomPath Path() const { return room_ ? room_->Path() : net::RoomPath::None; }
  int Watchers() const { return room_ ? room_->Watchers() : 0; }
  // Says goodbye and closes; a match running ends first.
  void Close();

  Phase State() const;
  bool Hosting() const { return hosting_; }
  int LocalPlayer() const { return hosting_ ? 1 : 2; }
  std::uint16_t Port() const { return port_; }
  const std::string& Address() const { return address_; }
  const OnlineTally& Tally() const { return tally_; }
  // Why the last session ended by itself (Russian), until another opens.
  const std::string& EndMessage() const { return endMessage_; }
  const std::string& EndDetail() const { return endDetail_; }
  bool AskingToLeave() const { return asking_; }
  bool FiguresShown() const { return figures_; }
  OnlineFigures Figures();
  OnlineMatch* Match() { return match_.get(); }

  // OnlineHooks
  bool Idle() override;
  bool KeyDown(std::uint16_t key) override;
  bool MayStartMatch() override;
  bool InMatch() const override;
  void DrawOverFrame(TSurface& page) override;

 private:
  bool Open(std::unique_ptr<net::EnetSession> session, bool hosting);
  bool OpenRoom(net::RoomRole role, const std::string& server, const std::string& code, std::string& error,
                bool listed = false);
  void Begin(net::EnetSession& link, bool hosting);
  void ServeRoom();
  bool WatchIdle();
  void StopWatching(const std::string& message, const std::string& detail);
  // The watched match's playback stops and the menu comes back.
  void LeaveWatchedMatch();
  void MatchOver();
  void ShowWaiting();
  void End(const std::string& message, const std::string& detail);
  // A text in the player's language.
  std::string Said(Txt text) const;
  std::string Lost() const;

  TfrmDD& form_;
  std::unique_ptr<net::EnetSession> session_;
  // A room's link owns its session; link_ is the session played on either way.
  std::unique_ptr<net::RoomLink> room_;
#ifndef __EMSCRIPTEN__
  // The page has no LAN of its own to announce on or ask.
  std::unique_ptr<net::LanAnnouncer> lanAnnouncer_;
  std::unique_ptr<net::LanSearch> lanSearch_;
  std::unique_ptr<net::RoomLink> lister_;
  std::string listerProblem_;
  bool listerTried_ = false;
#endif
  net::EnetSession* link_ = nullptr;
  std::function<void(const Replay&)> recordedBefore_;
  bool roomLogged_ = false, pathLogged_ = false;
  // The watched match: as decoded so far, whether its match is loaded, the
  // next frame and when the first was played; the folder of its files.
  Replay watched_;
  std::uint32_t watchedHeard_ = 0;
  bool watchLoaded_ = false;
  std::size_t watchFrame_ = 0;
  std::uint32_t watchStart_ = 0;
  // Which of the room's matches is watched, and whether it has been played
  // to its end (the next one is waited for).
  int watchMatch_ = 0;
  bool watchDone_ = false;
  std::string watchDir_;
  std::unique_ptr<OnlineMatch> match_;
  bool hosting_ = false;
  std::uint16_t port_ = 0;
  std::string address_;
  // A joiner's "HOST:PORT", under which its seat is kept.
  std::string seatAddress_;
  OnlineTally tally_;
  PlayerPair<std::uint8_t> winsBefore_{};
  std::string endMessage_, endDetail_;
  bool asking_ = false;
  bool figures_ = false;
  // Whether the other game was ever there (a lost joiner's host may never
  // have answered).
  bool everConnected_ = false;
  // Rollbacks by depth as last seen: the newest one's depth is where a count
  // grew.
  std::array<std::uint32_t, 17> depthsSeen_{};
  std::uint32_t lastRollback_ = 0;
  // While the match waits: the page as it was, shown darkened under the
  // waiting text, and when that was last drawn.
  bool waitingShown_ = false;
  TPixelCanvas still_;
  std::uint32_t waitDrawnAt_ = 0;
};

}  // namespace hk
