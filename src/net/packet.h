// The packets two peers of an online match exchange, and their codec. Every
// packet starts with a magic byte, the protocol version and its type; each
// type has a fixed layout with bounded lengths, so a packet is read without
// trusting anything it claims and never allocates more than its own size.
// Numbers are little-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hk::net {

inline constexpr std::uint8_t kPacketMagic = 0xB7;
// 2: the content a joiner lacks is sent (the set's files announced, asked
// for and sent chunk by chunk).
// 3: inputs packets are numbered (loss is measured from their sequence), a
// leave's reason is whole.
// 4: the greeting carries the seat's token (a game joining again presents
// the one its host gave it).
inline constexpr std::uint8_t kProtocolVersion = 4;
// The game's own version, told in the greeting so a player sees which
// program the other runs.
inline constexpr std::uint32_t kGameVersion = 0x0100;  // 1.0

// Limits that bound every packet.
inline constexpr std::size_t kMaxName = 64;            // map and model names
inline constexpr std::size_t kMaxMessage = 240;        // a leave's reason, whole
inline constexpr std::size_t kMaxInputsPerPacket = 64;  // inputs not yet acknowledged
inline constexpr std::size_t kMaxChunk = 1024;          // bytes of a content chunk
inline constexpr std::uint32_t kMaxContentSize = 16u << 20;  // one file of a match's content
inline constexpr std::size_t kMaxFileName = 240;        // a content file's name in its set
// Files of one match's content: the map, two models and their pictures, and
// the map's background and textures (a texture set holds far fewer).
inline constexpr std::size_t kMaxContentFiles = 256;
inline constexpr std::size_t kMaxPacket = 1200;

enum class PacketType : std::uint8_t {
  Hello = 1,
  Setup = 2,
  ContentOffer = 3,
  ContentChunk = 4,
  Ready = 5,
  Start = 6,
  Leave = 7,
  Inputs = 8,
  Ping = 9,
  Pong = 10,
  ContentRequest = 11,
  History = 12,
};

// The greeting: who speaks which protocol. `seat`: from a joiner, the token
// of the seat it held in this host's session (0: none); from the host, once
// the joiner plays, the token it is given for joining again.
struct Hello {
  std::uint32_t gameVersion = kGameVersion;
  std::uint8_t protocol = kProtocolVersion;
  std::uint64_t seat = 0;
};

struct ContentId {
  std::uint64_t hash = 0;  // ContentHash of the bytes
  std::uint32_t size = 0;
};

// The host's match: what is played, and the tick of its first frame. Its
// content set (the files the match loads, named as in the game folder with
// '/') follows as `files` ContentOffers; `setHash` names the set as the
// joiner's cache does (ContentCache::SetHash).
struct Setup {
  std::uint16_t match = 0;
  std::uint32_t firstTick = 0;
  std::string mapName, leftModel, rightModel;
  std::uint16_t files = 0;  // at most kMaxContentFiles
  std::uint64_t setHash = 0;
};

// One file of the set announced by the host. The name is only bounded here;
// the joiner checks it as a file name before anything else.
struct ContentOffer {
  std::uint16_t match = 0;
  std::uint16_t index = 0;  // below Setup::files
  std::string name;         // at most kMaxFileName bytes
  ContentId id;
};

// The joiner asks for the chunk of file `index` at `offset` (a multiple of
// kMaxChunk); a chunk not come in time is asked for again.
struct ContentRequest {
  std::uint16_t match = 0;
  std::uint16_t index = 0;
  std::uint32_t offset = 0;
};

struct ContentChunk {
  std::uint16_t match = 0;
  std::uint16_t index = 0;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;  // at most kMaxChunk
};

// The joiner has loaded the match; its state hash right after the load.
struct Ready {
  std::uint16_t match = 0;
  std::uint64_t loadHash = 0;
};

// The host starts the match on both.
struct Start {
  std::uint16_t match = 0;
};

enum class LeaveReason : std::uint8_t { Quit = 0, Refused = 1, Desync = 2 };
struct Leave {
  LeaveReason reason = LeaveReason::Quit;
  std::string message;
};

// A peer's inputs not yet acknowledged, with what the other needs to stay in
// step: what it has received, the newest confirmed frame's state hash, its
// own frame and advantage, and the match's end or a desync once known.
struct Inputs {
  std::uint16_t match = 0;
  // This packet's number in the sender's sequence (from 0 each match), and
  // of the receiver's packets: how many different ones the sender has had,
  // and the newest one's number plus one. Both sides measure the loss each
  // way from them.
  std::uint32_t seq = 0;
  std::uint32_t heard = 0, heardTop = 0;
  // Frames of the receiver's inputs the sender holds, all below this one.
  std::uint32_t received = 0;
  // The sender's keys for frames first .. first + keys.size() - 1.
  std::uint32_t first = 0;
  std::vector<std::uint8_t> keys;  // at most kMaxInputsPerPacket, each <= 0x7F
  // The frame the sender runs next, and how far it is ahead of the receiver
  // by its own reckoning (frames, negative: behind).
  std::uint32_t frame = 0;
  std::int8_t advantage = 0;
  struct Check {
    std::uint32_t frame = 0;
    std::uint64_t hash = 0;
  };
  std::optional<Check> check;  // state hash after a confirmed frame
  // The sender left: it has keys for frames below this one and no more.
  std::optional<std::uint32_t> end;
  struct Desync {
    std::uint32_t frame = 0;
    std::uint64_t senderHash = 0, receiverHash = 0;
  };
  std::optional<Desync> desync;
};

// To a game that joins again a match it left (closed, restarted, its
// connection gone): both players' keys of frames first .. first + keys/2 - 1,
// player 1's then player 2's for each frame. The host sends them from frame 0
// up to the last frame both players' keys are known, before Start; the game
// plays them again and goes on from there.
inline constexpr std::size_t kMaxHistoryFrames = 512;
struct History {
  std::uint16_t match = 0;
  std::uint32_t first = 0;
  std::vector<std::uint8_t> keys;  // 2 per frame, at most 2 * kMaxHistoryFrames, each <= 0x7F
};

struct Ping {
  std::uint32_t time = 0;
};
struct Pong {
  std::uint32_t time = 0;  // the ping's, echoed
};

using Packet =
    std::variant<Hello, Setup, ContentOffer, ContentChunk, Ready, Start, Leave, Inputs, Ping, Pong, ContentRequest,
                 History>;

// Why a packet was refused.
enum class PacketFault : std::uint8_t {
  None,
  TooShort,      // ends before its layout does
  TooLong,       // bytes after its layout, or over kMaxPacket
  BadMagic,
  WrongVersion,  // another protocol version
  UnknownType,
  BadValue,      // a value out of its range (key bits, lengths, names)
};

const char* PacketFaultName(PacketFault fault);

struct Decoded {
  std::optional<Packet> packet;
  PacketFault fault = PacketFault::None;
  // With WrongVersion: the version the sender speaks.
  std::uint8_t version = 0;
};

std::vector<std::uint8_t> EncodePacket(const Packet& packet);
Decoded DecodePacket(const std::uint8_t* data, std::size_t size);

// Names that may travel: 1..kMaxName bytes, no path separators, no control
// characters, not "." or "..".
bool PlainName(const std::string& name);

}  // namespace hk::net
