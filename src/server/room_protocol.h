// The messages a game and the room server exchange, and their codec: a game
// links this to speak to hoverkin-server. Control messages travel on a
// reliable ENet channel; relayed datagrams are raw UDP on the same port,
// marked by a header no ENet datagram to the server carries. The layout is in
// docs/ROOMS_PROTOCOL.md. Numbers are little-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hk::rooms {

inline constexpr std::uint8_t kRoomMagic = 0xB9;
inline constexpr std::uint8_t kRoomProtocol = 1;
inline constexpr std::uint16_t kDefaultPort = 7642;

inline constexpr std::size_t kCodeLength = 6;
// No 0/O, 1/I/L: a code read aloud or off a small screen is typed right.
inline constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeAlphabetSize = sizeof(kCodeAlphabet) - 1;

inline constexpr std::size_t kMaxRoomName = 32;      // map and player names
inline constexpr std::size_t kMaxListed = 32;        // rooms in one list answer
inline constexpr std::size_t kMaxWatchChunk = 1024;  // bytes of one spectator message
inline constexpr std::size_t kMaxMessage = 1200;
inline constexpr std::size_t kMaxRelayPayload = 1400;
inline constexpr std::size_t kMaxSpectators = 16;

using Code = std::array<char, kCodeLength>;

// An IPv4 address and port as the server or the client sees it (0: none).
struct Endpoint {
  std::uint32_t host = 0;  // in network byte order, as ENet keeps it
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

enum class MessageType : std::uint8_t {
  Host = 1,
  Join = 2,
  Watch = 3,
  List = 4,
  WatchContent = 5,
  WatchFrames = 6,
  WatchEnd = 7,
  Created = 16,
  Refused = 17,
  Peer = 18,
  Watchers = 19,
  Listed = 20,
  PeerLeft = 21,
};

// A game asks for a room; `local` is its play socket's address on its own
// network, told to the joiner for a path inside one home.
struct Host {
  std::uint32_t gameVersion = 0;
  bool listed = false;  // shown to anyone on a server with public rooms
  std::string mapName, hostName;
  Endpoint local;
};
struct Join {
  Code code{};
  std::uint32_t gameVersion = 0;
  std::string playerName;
  Endpoint local;
};
// Watch from frame 0; the server sends the content, then every frame it holds.
struct Watch {
  Code code{};
};
struct List {};

// Host to server, and server to spectators: the match's replay header
// (docs/REPLAY_FORMAT.md, without the frame operations) in pieces, then the
// frame operations of confirmed frames in order. `offset` is the byte offset
// in the whole header or operation stream; `frames` the frames the stream
// holds once this piece is added.
struct WatchContent {
  std::uint32_t total = 0;  // the header's size
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};
struct WatchFrames {
  std::uint32_t offset = 0;
  std::uint32_t frames = 0;
  std::vector<std::uint8_t> bytes;
};
struct WatchEnd {
  std::uint32_t frames = 0;
};

struct Created {
  Code code{};
  std::uint64_t relayToken = 0;
};
enum class RefusalReason : std::uint8_t {
  // No such room, full, closed or the code mistyped: all the same to a
  // caller, so a code cannot be told apart by its answer.
  Unavailable = 0,
  Busy = 1,         // the server's or this address's limit of rooms
  OldVersion = 2,   // a protocol this server does not speak
  NotAllowed = 3,   // a message out of turn (watching while hosting...)
};
struct Refused {
  RefusalReason reason = RefusalReason::Unavailable;
};
// Both players learn each other: the address the server saw and the one
// the other told. `relayToken` marks this player's relayed datagrams.
struct Peer {
  std::uint8_t side = 0;  // 0 host, 1 joiner: whom this message goes to
  Endpoint seen, local;
  std::string name;
  std::uint64_t relayToken = 0;
};
struct Watchers {
  std::uint8_t count = 0;
};
struct ListedRoom {
  Code code{};
  std::string mapName, hostName;
};
struct Listed {
  std::vector<ListedRoom> rooms;  // at most kMaxListed
};
struct PeerLeft {};

using Message = std::variant<Host, Join, Watch, List, WatchContent, WatchFrames, WatchEnd, Created, Refused, Peer,
                             Watchers, Listed, PeerLeft>;

enum class MessageFault : std::uint8_t { None, TooShort, TooLong, BadMagic, WrongVersion, UnknownType, BadValue };
const char* MessageFaultName(MessageFault fault);

struct DecodedMessage {
  std::optional<Message> message;
  MessageFault fault = MessageFault::None;
};

std::vector<std::uint8_t> EncodeMessage(const Message& message);
DecodedMessage DecodeMessage(const std::uint8_t* data, std::size_t size);

// A name as others are shown it (a map's, a player's): what would break or
// disguise a list (control and direction characters, bytes that are no
// UTF-8) becomes '?', and it is cut between characters to kMaxRoomName bytes.
std::string RoomName(const std::string& name);

// A code as typed: case and surrounding spaces forgiven, every other
// character must be of the alphabet.
std::optional<Code> ParseCode(const std::string& text);
std::string CodeText(const Code& code);
bool ValidCode(const Code& code);

// Relayed datagrams: kRelayMark, 'R', the sender's token (u64), the bytes.
// ENet never sends the server a datagram whose first byte has the
// compression bit (0x40) set, as the server has no compressor; the mark sets it.
inline constexpr std::uint8_t kRelayMark = 0x7E;
inline constexpr std::size_t kRelayHeader = 10;
std::vector<std::uint8_t> EncodeRelay(std::uint64_t token, const std::uint8_t* data, std::size_t size);
// The token and payload of a relayed datagram, or nothing for any other bytes.
struct RelayView {
  std::uint64_t token = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
std::optional<RelayView> DecodeRelay(const std::uint8_t* data, std::size_t size);

}  // namespace hk::rooms
