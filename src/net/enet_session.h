// The connection of an online session over ENet: one peer hosts on a port,
// the other joins. Session messages (greeting, set-up, content, start, leave)
// go on a reliable channel; the rollback's packets on an unreliable one,
// which this object is as a DatagramLink. Both sides greet with their
// protocol version; a different one is refused with a clear message. Any
// valid datagram from the peer proves it alive: the connection is lost only
// after the silence limit (20 s unless set) without one, and ENet's own
// timeouts are set past it, so they never end a session first. A host keeps
// one player: a connector that does not greet within 2 s is dropped (one
// whose datagrams of ours come meanwhile, its greeting lost on the way, is
// given up to 10 s), and a game joining while the slot is held is told at
// once that the game is taken. The host gives its player a seat token; a game joining while the
// player is silent takes its place only with that token (the same player's
// game, restarted), and is told the game is taken otherwise. A joiner gives
// up on an address that does not answer in 10 s.
// Debian's ENet 1.3.17 speaks IPv4 only.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/datagram_link.h"
#include "net/packet.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace hk::net {

inline constexpr std::uint16_t kDefaultPort = 7641;
inline constexpr std::uint32_t kDefaultSilenceLimitMs = 20000;
inline constexpr std::uint32_t kGreetLimitMs = 2000;
inline constexpr std::uint32_t kConnectLimitMs = 10000;
// A player silent this long may be replaced by a game that connects and
// greets with the player's seat token (its game, restarted, joining again).
inline constexpr std::uint32_t kRejoinAfterMs = 1000;
// What a joiner is told when the host already plays with someone.
inline constexpr const char* kBusyMessage = "Игра уже занята";
// The joiner's message for an address that never answered.
inline constexpr const char* kNoAnswerMessage = "the address does not answer";

// Starts ENet once for the process; false when it cannot start.
bool EnetStarted();

enum class SessionStatus {
  Waiting,    // for the peer to come and greet
  Connected,  // greeted: messages and packets flow
  Refused,    // the peer speaks another protocol, or the host is taken (Message() says which)
  Left,       // the peer left cleanly
  Lost,       // silence, or the connection failed
};

// What else a session's ENet host carries, when another part opened it: a
// room's play socket keeps its connection to the room server on it (the
// server must see the very address the other player punches towards). The
// session hands that peer's events over and says when it has served and
// flushed, so the owner can move what it relays.
class SideTraffic {
 public:
  virtual ~SideTraffic() = default;
  virtual bool Owns(const _ENetPeer* peer) const = 0;
  // The event of an owned peer; a received packet is the owner's to destroy.
  virtual void SideEvent(_ENetEvent& event) = 0;
  // After each Service (nowMs: the caller's clock) and each flush.
  virtual void Served(std::uint32_t nowMs) = 0;
  virtual void Flushed() = 0;
};

class EnetSession : public DatagramLink {
 public:
  ~EnetSession() override;
  EnetSession(const EnetSession&) = delete;
  EnetSession& operator=(const EnetSession&) = delete;

  // Listens on `port` (all addresses). Null and `error` set on failure.
  static std::unique_ptr<EnetSession> Host(std::uint16_t port, std::string& error);
  // Connects to host:port (a name or an address), presenting `seat`: the
  // token of the seat this player held there (0: none).
  static std::unique_ptr<EnetSession> Join(const std::string& host, std::uint16_t port, std::string& error,
                                           std::uint64_t seat = 0);
  // A session on a host already made (its peer slots, one for `side`'s
  // peer besides): it takes the host over. A joiner connects with ConnectTo,
  // presenting `seat` as Join does.
  static std::unique_ptr<EnetSession> OnHost(_ENetHost* host, bool hosting, SideTraffic* side,
                                             std::uint64_t seat = 0);
  // A joiner (again) connects to this IPv4 address (network order) and
  // port, dropping any attempt before; the 10 s limit starts afresh. The
  // seat it holds (presented, or given by the host) goes with it.
  void ConnectTo(std::uint32_t host, std::uint16_t port);
  // The peer's address as this host sees it; false without a peer.
  bool PeerAddress(std::uint32_t& host, std::uint16_t& port) const;
  // "HOST:PORT" (or "HOST" with the default port) into its parts. An IPv6
  // address ("::1", "[::1]:7641") is parsed whole, for Join to refuse by name.
  static bool ParseAddress(const std::string& text, std::string& host, std::uint16_t& port);
  static bool IsIPv6(const std::string& host) { return host.find(':') != std::string::npos; }

  // How long the peer may be silent before the connection is lost (ms).
  void SetSilenceLimit(std::uint32_t ms);
  std::uint32_t SilenceLimit() const { return silenceLimitMs_; }
  // Milliseconds since the last valid datagram from the peer (0 before it
  // came), by the clock Service was given.
  std::uint32_t SilenceMs(std::uint32_t nowMs) const;

  // Handles what the network brought, waiting up to waitMs for the first
  // event. nowMs is the caller's clock, for the silence limit.
  void Service(std::uint32_t nowMs, std::uint32_t waitMs = 0);
  SessionStatus Status() const { return status_; }
  const std::string& Message() const { return message_; }
  // The port listened on or connected from.
  std::uint16_t Port() const;
  // The round trip as ENet measures it (ms), 0 before the peer came.
  std::uint32_t RoundTripMs() const;
  // The share of reliable packets ENet had to send again lately, in percent
  // (its own running estimate; 0 before the peer came).
  double PacketLossPercent() const;

  // Session messages: sent reliably and in order; received ones queue here.
  void SendMessage(const Packet& packet);
  bool NextMessage(Packet& packet);

  // The unreliable channel.
  void Send(const std::uint8_t* data, std::size_t size) override;
  bool Receive(std::vector<std::uint8_t>& packet) override;
  // Keep-alives and session messages count: the peer's game is there even
  // while its match has not started yet.
  std::optional<std::uint32_t> PeerSilenceMs(std::uint32_t nowMs) const override;

  // Says goodbye and lets the goodbye go out (up to waitMs).
  void Close(std::uint32_t waitMs = 300);

  std::uint64_t BytesSent() const { return bytesSent_; }
  // What ENet itself sent and received, its own headers included (UDP and IP
  // headers not): 28 more bytes per datagram on the wire.
  std::uint64_t EnetBytesSent() const;
  std::uint64_t EnetBytesReceived() const;
  std::uint64_t EnetPacketsSent() const;
  std::uint64_t BytesReceived() const { return bytesReceived_; }
  std::uint32_t Dropped() const { return dropped_; }
  // How many times a silent player's place went to a game joining again.
  std::uint32_t Rejoins() const { return rejoins_; }
  // The seat's token: the host's for its player (0 before one plays); a
  // joiner's as the host gave it (before that, the one it presented).
  std::uint64_t Seat() const { return seat_; }

 private:
  EnetSession() = default;
  void Received(std::uint8_t channel, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs);
  void Refuse(const std::string& why);
  void Connected(_ENetPeer* peer, std::uint32_t nowMs);
  void Adopt(_ENetPeer* peer, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs);
  void SendTo(_ENetPeer* peer, const Packet& packet);
  void Limit(_ENetPeer* peer) const;
  void HeardPending(_ENetPeer* peer, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs);
  void CheckTimes(std::uint32_t nowMs);

  void Flush();
  bool Side(_ENetEvent& event);

  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  SideTraffic* side_ = nullptr;
  bool hosting_ = false;
  SessionStatus status_ = SessionStatus::Waiting;
  std::string message_;
  bool greeted_ = false, peerGreeted_ = false;
  std::deque<Packet> messages_;
  std::deque<std::vector<std::uint8_t>> datagrams_;
  std::uint64_t bytesSent_ = 0, bytesReceived_ = 0;
  std::uint32_t dropped_ = 0;
  std::uint32_t silenceLimitMs_ = kDefaultSilenceLimitMs;
  std::uint32_t rejoins_ = 0;
  std::uint64_t seat_ = 0;
  // By the caller's clock: the first Service (a joiner's attempt starts),
  // the peer's connection, its last valid datagram.
  // A host's connected peers that have not greeted yet: since when, and when
  // a datagram of ours last came from one.
  struct Pending {
    _ENetPeer* peer;
    std::uint32_t at, heardAt;
  };
  std::vector<Pending> pending_;
  bool clockStarted_ = false;
  std::uint32_t startedAt_ = 0, connectedAt_ = 0, lastHeard_ = 0;
  std::uint32_t serviceMs_ = 0, lastDatagramSent_ = 0;
};

}  // namespace hk::net
