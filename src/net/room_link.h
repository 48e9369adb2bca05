// A game's side of a room on hoverkin-server (docs/ROOMS_PROTOCOL.md): the
// play socket, its connection to the server, the meeting of the two players
// and the path their session takes.
//
// One ENet host is the play socket. Its first peer is the server, so the
// server sees the address (the home router's, for a player behind one) the
// other player must reach. Once both are in the room, each sends small punch
// datagrams from that socket to both of the other's addresses (as the server
// saw it, and as the other told it), which opens each home router to the
// other; the joiner connects its ENet session to the first address a punch
// came from. Without a session up 3 s after the meeting, the joiner connects
// through the server's relay instead.
//
// The relay is a loopback socket of ours (the shim): the session connects to
// it as to any peer; what the session sends there goes to the server from the
// play socket, wrapped with our relay token, and what the server relays back
// is unwrapped and sent from the shim to the play socket. ENet has a hook for
// datagrams it receives (`intercept`) but none for those it sends, so a real
// socket address is the one way to take its output without changing ENet;
// the session and its packets stay as they are on any path.
//
// The play socket takes datagrams only from the server, the shim and the
// other player's addresses (those the server told, and those a punch with the
// room's code came from); anything else is dropped before ENet reads it.
//
// A lister (RoomRole::List) only asks the server for its public rooms, again
// every few seconds while it is open, and keeps the last answer.
//
// In the page (room_link_page.cpp) the server is a WebSocket to the page's
// own server: room messages are its binary messages, and the session's
// datagrams, relayed always, travel on it behind the relay header (ENet's
// socket in the page is net/page_sockets). The page tells no address of its
// own, so a desktop peer goes through the relay at once.
//
// Spectators: the host sends each recorded match to the server (the
// replay's header once, then the operations of the frames recorded since,
// at most four pieces a second, then the end); the server keeps the room's
// latest match, and a watcher gathers it, then the next one from its start.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/replay.h"
#include "net/enet_session.h"
#include "server/room_protocol.h"

namespace hk::net {

enum class RoomRole { Host, Join, Watch, List };
enum class RoomPath { None, Direct, Relay };
const char* RoomPathName(RoomPath path);  // "direct", "relay", nullptr for none

// Why a room failed, for a message in the player's language.
enum class RoomFault { None, NoAnswer, Unavailable, Busy, OldVersion, NotAllowed, Closed, Damaged };

enum class RoomState {
  Contacting,  // the server is being reached
  Open,        // the host has its code and waits for a joiner; a watcher watches
  Meeting,     // both know each other: punching, then connecting
  Playing,     // the session is up (on Path())
  Failed,      // Message() says why
};

// How long the joiner tries the direct path before the relay, and how long
// the server may take to answer at all.
inline constexpr std::uint32_t kDirectPathMs = 3000;
inline constexpr std::uint32_t kServerAnswerMs = 8000;
// A lister asks again this often: within the server's budget of requests
// (a burst, then one each two seconds), with room for a join meanwhile.
inline constexpr std::uint32_t kListEveryMs = 3000;

// "SERVER", "SERVER:PORT", optionally followed by "/CODE" (needed when
// `withCode`). The code is checked as typed (case and spaces forgiven).
struct RoomAddress {
  std::string host;
  std::uint16_t port = rooms::kDefaultPort;
  rooms::Code code{};
};
bool ParseRoomAddress(const std::string& text, bool withCode, RoomAddress& out, std::string& error);
// "HOST:PORT/CODE": what a room's joiner keeps its seat under.
std::string RoomSeatAddress(const RoomAddress& room);

// What a host tells the server about its room.
struct RoomOffer {
  bool listed = false;
  std::string mapName, hostName;  // the joiner's and a watcher's: its own name
  // False: no punching, the session goes through the relay at once (for a
  // player who wants it so, and for tests of the relay on one machine).
  bool tryDirect = true;
  // A joiner's seat token from an earlier session in this room (0: none):
  // presented to the host, so the same player's game, started again, takes
  // its silent place back.
  std::uint64_t seat = 0;
};

class RoomLink : public SideTraffic {
 public:
  ~RoomLink() override;
  RoomLink(const RoomLink&) = delete;
  RoomLink& operator=(const RoomLink&) = delete;

  // Opens the play socket and starts to reach the server. Null and `error`
  // set when the name does not resolve or no socket can be had.
  static std::unique_ptr<RoomLink> Open(RoomRole role, const RoomAddress& server, const RoomOffer& offer,
                                        std::string& error);

  // Serves the network (waiting up to waitMs for something). Once the
  // session exists, serving it serves this too.
  void Service(std::uint32_t nowMs, std::uint32_t waitMs = 0);

  RoomRole Role() const { return role_; }
  RoomState State() const { return state_; }
  const std::string& Message() const { return message_; }
  RoomFault Fault() const { return fault_; }
  // The room's code ("" before the server gave it to the host).
  std::string CodeText() const;
  RoomPath Path() const;
  int Watchers() const { return watchers_; }
  // The player session (host and joiner), from the moment the room is made
  // (host) or both have met (joiner); null before and for a watcher.
  EnetSession* Session() { return session_.get(); }
  // The other player's name, as the server told it.
  const std::string& PeerName() const { return peerName_; }

  // The host's feed to spectators. `recording`: the match recorded so far
  // (call every pass); EndMatch with the finished replay. Every match of the
  // room is watched; the server keeps the latest.
  void FeedMatch(const Replay* recording, std::uint32_t nowMs);
  void EndMatch(const Replay& finished);
  // Serves until the server has acknowledged all we sent it (or waitMs).
  void Settle(const std::function<std::uint32_t()>& clock, std::uint32_t waitMs);

  // A watcher's view: the header, once whole, and the frames so far.
  bool HeaderWhole() const { return headerTotal_ != 0 && header_.size() == headerTotal_; }
  const std::vector<std::uint8_t>& Header() const { return header_; }
  const std::vector<std::uint8_t>& Operations() const { return operations_; }
  std::uint32_t FramesHeard() const { return framesHeard_; }
  // The match's end, with its frame count.
  bool Ended() const { return ended_; }
  // Which of the room's matches the header and frames are (0: the first
  // this watcher heard); a new one starts from an empty header.
  int Match() const { return match_; }
  std::uint32_t EndFrames() const { return endFrames_; }

  // A lister's rooms, as the server last listed them (names as sent: quote
  // them with Printable); Listed() once an answer came.
  const std::vector<rooms::ListedRoom>& PublicRooms() const { return publicRooms_; }
  bool Listed() const { return listed_; }

  // Whether the server is still there (a watcher stays between matches).
  bool ServerConnected() const;

  // SideTraffic
  bool Owns(const _ENetPeer* peer) const override { return peer == server_; }
  void SideEvent(_ENetEvent& event) override;
  void Served(std::uint32_t nowMs) override;
  void Flushed() override;

  // For the intercept hook: what to do with a datagram the play socket got.
  int Intercept();

 private:
  RoomLink() = default;
  struct PageServer;
  void Fail(RoomFault fault, const std::string& why);
  void ServerReached();
  void ServerGone();
  void Handle(const rooms::Message& message, std::uint32_t nowMs);
  void SendToServer(const rooms::Message& message);
  void SendRaw(rooms::Endpoint to, const std::vector<std::uint8_t>& bytes);
  void Punch();
  void Tick(std::uint32_t nowMs);
  void DrainShim();
  bool Allowed(rooms::Endpoint from) const;
  void SendFeed(bool all, const Replay& replay);

  // Slots of the play host: the server, and the session's (a host's four).
  static constexpr std::size_t kPlaySlots[] = {1 + 4, 1 + 2, 1, 1};

  RoomRole role_ = RoomRole::Host;
  RoomState state_ = RoomState::Contacting;
  std::string message_;
  RoomFault fault_ = RoomFault::None;
  RoomOffer offer_;
  _ENetHost* host_ = nullptr;  // the session's once it exists
  _ENetPeer* server_ = nullptr;
  rooms::Endpoint serverAt_, local_, shimAt_, playLoopback_;
  int shim_ = -1;
  rooms::Code code_{};
  bool haveCode_ = false;
  std::uint64_t token_ = 0;
  std::unique_ptr<EnetSession> session_;
  // The other player: its addresses, and where its punches came from.
  rooms::Endpoint peerSeen_, peerLocal_;
  std::vector<rooms::Endpoint> punchedFrom_;
  std::string peerName_;
  bool connectedDirect_ = false, relaying_ = false;
  std::uint32_t now_ = 0, openedAt_ = 0, metAt_ = 0, lastPunch_ = 0, lastRegister_ = 0;
  bool clockStarted_ = false, serverUp_ = false;
  int watchers_ = 0;
  // The page's WebSocket (null on the desktop).
  std::unique_ptr<PageServer> page_;
  // The host's feed.
  const Replay* fed_ = nullptr;
  bool feedDone_ = false, headerSent_ = false;
  ReplayFrameEncoder encoder_;
  std::uint32_t operationsSent_ = 0, lastFeed_ = 0;
  // A watcher's gathering.
  std::vector<std::uint8_t> header_, operations_;
  std::uint32_t headerTotal_ = 0, framesHeard_ = 0, endFrames_ = 0;
  bool ended_ = false;
  int match_ = 0;
  // A lister's.
  std::vector<rooms::ListedRoom> publicRooms_;
  bool listed_ = false;
  std::uint32_t lastList_ = 0;
};

}  // namespace hk::net
