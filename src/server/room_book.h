// The room server's bookkeeping, apart from any socket: clients, rooms and
// their codes, the limits per address, which datagrams the relay passes, and
// the match a room keeps for its spectators. The network loop feeds it what
// arrives and sends what it hands back, so tests drive it with a clock of
// their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/room_protocol.h"

namespace hk::rooms {

using ClientId = std::uint32_t;
using Millis = std::int64_t;

// Pieces of frames a room keeps: a host sends a piece every quarter second
// or less often, and a 10-minute match is 2,400 of them.
inline constexpr std::size_t kMaxWatchPieces = 4096;

struct Limits {
  std::size_t maxRooms = 4096;
  bool publicRooms = false;
  std::size_t connectionsPerAddress = 32;
  std::size_t roomsPerAddress = 4;
  // Joins, watches and list requests: a burst, then one per interval.
  double attemptsBurst = 6, attemptsPerSecond = 0.5;
  // Every message and relayed datagram from one address.
  double packetsBurst = 800, packetsPerSecond = 400;
  Millis refusalDelay = 1000;      // every refusal of a code comes this late
  Millis idleLimit = 10 * 60 * 1000;
  // What a room keeps for spectators: the match's header (map and models)
  // and its frame operations (a 10-minute match is well under 64 kB).
  std::size_t maxWatchContent = 2u << 20;
  std::size_t maxWatchFrames = 256u << 10;
  // Pieces sent to one spectator per pump, so a late spectator catches up
  // without a burst that fills the server's queues.
  std::size_t watchPiecesPerPump = 16;
};

// A random source for codes and tokens; the server's draws from the
// kernel's CSPRNG (getrandom), tests may give their own.
using RandomFill = std::function<void(void* data, std::size_t size)>;
void KernelRandom(void* data, std::size_t size);

struct Outgoing {
  ClientId to = 0;
  Message message;
  bool close = false;  // end the client's connection after this message
};

struct BookStats {
  std::size_t rooms = 0, clients = 0, spectators = 0, addresses = 0;
  std::uint64_t relayed = 0, dropped = 0, refused = 0, malformed = 0;
};

class RoomBook {
 public:
  explicit RoomBook(Limits limits, RandomFill random = KernelRandom);

  // A new connection; false when its address has too many already.
  bool Connect(ClientId client, Endpoint seen, Millis now);
  void Disconnect(ClientId client, Millis now);
  // A message's bytes as they came; malformed ones are counted and dropped.
  void Receive(ClientId client, const std::uint8_t* data, std::size_t size, Millis now);
  void Handle(ClientId client, const Message& message, Millis now);
  // Whether one more packet from this address fits its budget this second.
  bool AllowPacket(std::uint32_t host, Millis now);
  // Where a relayed datagram goes: the other member's relay address, when
  // the token is a member's, it comes from that member's host, and the other
  // member has sent from its own relay address.
  std::optional<Endpoint> Relay(std::uint64_t token, Endpoint from, Millis now);
  // Closes idle rooms, sends spectators their next pieces and releases
  // refusals whose delay has passed.
  void Pump(Millis now);
  std::vector<Outgoing> TakeOutgoing();

  BookStats Stats() const;
  // Bytes a room holds beyond its fixed size (the spectators' store).
  std::size_t WatchBytes(const Code& code) const;
  bool HasRoom(const Code& code) const;

 private:
  enum class Role : std::uint8_t { None, Host, Joiner, Spectator };
  struct Client {
    Endpoint seen;
    Role role = Role::None;
    Code room{};
    // Spectators: how far through the room's store they have been sent.
    std::size_t contentSent = 0, framesSent = 0;
    bool endSent = false;
  };
  struct Member {
    ClientId client = 0;
    std::uint64_t token = 0;
    Endpoint local, relay;
    std::string name;
  };
  struct Room {
    Member host;
    std::optional<Member> joiner;
    bool listed = false;
    std::string mapName;
    Millis lastActive = 0;
    std::vector<ClientId> spectators;
    std::uint32_t contentTotal = 0;
    std::vector<std::uint8_t> content, frames;
    std::vector<std::pair<std::size_t, std::uint32_t>> frameMarks;  // (stream size, frames) per piece
    std::optional<std::uint32_t> endFrames;
  };
  struct Bucket {
    double tokens = 0;
    Millis at = 0;
    bool Take(double burst, double perSecond, Millis now);
  };
  struct AddressState {
    std::size_t connections = 0, rooms = 0;
    Bucket attempts, packets;
  };
  struct Delayed {
    Millis due = 0;
    ClientId to = 0;
    Message message;
  };
  struct TokenOwner {
    Code room{};
    bool joiner = false;
  };

  void HostRoom(ClientId id, Client& c, const Host& m, Millis now);
  void JoinRoom(ClientId id, Client& c, const Join& m, Millis now);
  void WatchRoom(ClientId id, Client& c, const Watch& m, Millis now);
  void ListRooms(ClientId id, Client& c, Millis now);
  void TakeContent(Client& c, const WatchContent& m, Millis now);
  void TakeFrames(Client& c, const WatchFrames& m, Millis now);
  void TakeEnd(Client& c, const WatchEnd& m, Millis now);
  void RefuseLater(ClientId id, RefusalReason reason, Millis now);
  void Refuse(ClientId id, RefusalReason reason);
  void CloseRoom(const Code& code, Millis now);
  void LeaveRoom(ClientId id, Client& c, Millis now);
  void TellWatchers(const Room& room);
  void PumpSpectator(ClientId id, Client& c, const Room& room, std::size_t budget);
  void NextMatch(Room& room);
  Code NewCode();
  std::uint64_t NewToken();
  Room* Find(const Code& code);

  Limits limits_;
  RandomFill random_;
  std::unordered_map<ClientId, Client> clients_;
  std::map<Code, Room> rooms_;
  std::unordered_map<std::uint64_t, TokenOwner> tokens_;
  std::unordered_map<std::uint32_t, AddressState> addresses_;
  std::deque<Delayed> delayed_;  // in due order: every delay is the same
  std::vector<Outgoing> out_;
  BookStats stats_;
};

}  // namespace hk::rooms
