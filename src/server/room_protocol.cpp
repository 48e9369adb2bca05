// The room messages' codec: fixed layouts, every length checked before use.
// The reader keeps the first fault, as the peers' packet reader and the
// replay reader do: all three read with runtime/byte_stream.h.
#include "server/room_protocol.h"

#include <cstring>
#include <type_traits>

#include "runtime/byte_stream.h"
#include "runtime/utf8.h"

namespace hk::rooms {
namespace {

// The shared byte stream (runtime/byte_stream.h) with the message's header
// and the room fields.
class Writer : public ByteWriter {
 public:
  // The three header bytes go out before any field. DecodeMessage tests the first two by position
  // and picks the reader by the third, so their order is part of the wire format.
  explicit Writer(MessageType type) : ByteWriter{kRoomMagic, kRoomProtocol, static_cast<std::uint8_t>(type)} {}
  void Str(const std::string& s) { Counted(s, 1, kMaxRoomName); }
  void Bytes(const std::vector<std::uint8_t>& b) { Counted(b, 2, kMaxWatchChunk); }
  void CodeOf(const Code& c) {
    for (char ch : c) U8(static_cast<std::uint8_t>(ch));
  }
  void At(const Endpoint& e) {
    // The host as it stands in memory (network order), so it travels as is.
    for (int i = 0; i < 4; ++i) U8(reinterpret_cast<const std::uint8_t*>(&e.host)[i]);
    // Unlike the host, the port is an ordinary number, so it takes the stream's integer order and
    // Reader::At reads it back with U16.
    U16(e.port);
  }
};

class Reader : public ByteReaderOf<MessageFault> {
 public:
  // Reading starts at byte 3, past the header. DecodeMessage has already checked those bytes and
  // that the message holds at least three.
  Reader(const std::uint8_t* data, std::size_t size) : ByteReaderOf(data, size, 3) {}
  bool Flag() {
    const std::uint8_t v = U8();
    // Only 0 and 1 pass, so a flag has one encoding for each value; a 2 is a fault, not a loose
    // true.
    if (v > 1) Fail(MessageFault::BadValue);
    return v == 1;
  }
  // Names shown to other players: no control characters.
  std::string Str() {
    std::string s = CountedText(1, kMaxRoomName);
    // The bytes are taken as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, fall below 0x20 and fail a valid name.
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7F) Fail(MessageFault::BadValue);
    return s;
  }
  // The 2 and the limit must stay the same as in Writer::Bytes, or the two sides disagree on where
  // the field ends.
  std::vector<std::uint8_t> Bytes() { return CountedBytes(2, kMaxWatchChunk); }
  Code CodeOf() {
    Code c{};
    for (char& ch : c) ch = static_cast<char>(U8());
    // The alphabet is tested only while no fault is recorded, so a message cut short inside the
    // code keeps the fault of the failed read.
    if (ok() && !ValidCode(c)) Fail(MessageFault::BadValue);
    return c;
  }
  Endpoint At() {
    Endpoint e;
    std::uint8_t h[4];
    for (std::uint8_t& b : h) b = U8();
    // The four bytes are copied in memory order, mirroring Writer::At, so the host stays in
    // network order on any machine without a swap.
    std::memcpy(&e.host, h, 4);
    e.port = U16();
    return e;
  }
};

// The general template has no body, so a message struct added to the variant without its own line
// below does not build.
template <class T>
constexpr MessageType TypeOf();
template <> constexpr MessageType TypeOf<Host>() { return MessageType::Host; }
template <> constexpr MessageType TypeOf<Join>() { return MessageType::Join; }
template <> constexpr MessageType TypeOf<Watch>() { return MessageType::Watch; }
template <> constexpr MessageType TypeOf<List>() { return MessageType::List; }
template <> constexpr MessageType TypeOf<WatchContent>() { return MessageType::WatchContent; }
template <> constexpr MessageType TypeOf<WatchFrames>() { return MessageType::WatchFrames; }
template <> constexpr MessageType TypeOf<WatchEnd>() { return MessageType::WatchEnd; }
template <> constexpr MessageType TypeOf<Created>() { return MessageType::Created; }
template <> constexpr MessageType TypeOf<Refused>() { return MessageType::Refused; }
template <> constexpr MessageType TypeOf<Peer>() { return MessageType::Peer; }
template <> constexpr MessageType TypeOf<Watchers>() { return MessageType::Watchers; }
template <> constexpr MessageType TypeOf<Listed>() { return MessageType::Listed; }
template <> constexpr MessageType TypeOf<PeerLeft>() { return MessageType::PeerLeft; }

// One function per message and direction of the codec: Io(stream, message),
// with the stream a Writer (fields by value) or a Reader (fields filled).
void Io(Writer& w, const Host& m) {
  // The order of these calls is the layout, and nothing on the wire names a field. The Reader
  // overload must read the same fields in the same order and widths; this holds for each pair
  // below.
  w.U32(m.gameVersion);
  w.U8(m.listed ? 1 : 0);
  w.Str(m.mapName);
  w.Str(m.hostName);
  w.At(m.local);
}
void Io(Reader& r, Host& m) {
  m.gameVersion = r.U32();
  m.listed = r.Flag();
  m.mapName = r.Str();
  m.hostName = r.Str();
  m.local = r.At();
}
void Io(Writer& w, const Join& m) {
  w.CodeOf(m.code);
  w.U32(m.gameVersion);
  w.Str(m.playerName);
  w.At(m.local);
}
void Io(Reader& r, Join& m) {
  m.code = r.CodeOf();
  m.gameVersion = r.U32();
  m.playerName = r.Str();
  m.local = r.At();
}
void Io(Writer& w, const Watch& m) { w.CodeOf(m.code); }
void Io(Reader& r, Watch& m) { m.code = r.CodeOf(); }
void Io(Writer&, const List&) {}
void Io(Reader&, List&) {}
void Io(Writer& w, const WatchContent& m) {
  w.U32(m.total);
  w.U32(m.offset);
  w.Bytes(m.bytes);
}
void Io(Reader& r, WatchContent& m) {
  m.total = r.U32();
  m.offset = r.U32();
  m.bytes = r.Bytes();
  // The offset is compared first, so the subtraction cannot wrap below zero. With total 3000 and
  // offset 2048 there is room for 952 bytes: 952 pass, 953 fail. An empty piece at offset == total
  // passes.
  if (m.offset > m.total || m.total - m.offset < m.bytes.size()) r.Fail(MessageFault::BadValue);
}
void Io(Writer& w, const WatchFrames& m) {
  w.U32(m.offset);
  w.U32(m.frames);
  w.Bytes(m.bytes);
}
void Io(Reader& r, WatchFrames& m) {
  m.offset = r.U32();
  m.frames = r.U32();
  // The message carries no total, so offset and frames are compared with nothing here; only the
  // receiver knows how much of the stream it holds.
  m.bytes = r.Bytes();
}
void Io(Writer& w, const WatchEnd& m) { w.U32(m.frames); }
void Io(Reader& r, WatchEnd& m) { m.frames = r.U32(); }
void Io(Writer& w, const Created& m) {
  w.CodeOf(m.code);
  w.U64(m.relayToken);
}
void Io(Reader& r, Created& m) {
  m.code = r.CodeOf();
  m.relayToken = r.U64();
}
void Io(Writer& w, const Refused& m) { w.U8(static_cast<std::uint8_t>(m.reason)); }
void Io(Reader& r, Refused& m) {
  const std::uint8_t v = r.U8();
  // NotAllowed is the highest reason, so a reason added after it must move this bound or readers
  // will reject it.
  if (v > static_cast<std::uint8_t>(RefusalReason::NotAllowed)) r.Fail(MessageFault::BadValue);
  m.reason = static_cast<RefusalReason>(v);
}
void Io(Writer& w, const Peer& m) {
  w.U8(m.side);
  w.At(m.seen);
  w.At(m.local);
  w.Str(m.name);
  w.U64(m.relayToken);
}
void Io(Reader& r, Peer& m) {
  m.side = r.U8();
  if (m.side > 1) r.Fail(MessageFault::BadValue);
  m.seen = r.At();
  m.local = r.At();
  m.name = r.Str();
  m.relayToken = r.U64();
}
void Io(Writer& w, const Watchers& m) { w.U8(m.count); }
void Io(Reader& r, Watchers& m) {
  m.count = r.U8();
  if (m.count > kMaxSpectators) r.Fail(MessageFault::BadValue);
}
void Io(Writer& w, const Listed& m) {
  const std::size_t n = m.rooms.size() < kMaxListed ? m.rooms.size() : kMaxListed;
  w.U8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    w.CodeOf(m.rooms[i].code);
    w.Str(m.rooms[i].mapName);
    w.Str(m.rooms[i].hostName);
  }
}
void Io(Reader& r, Listed& m) {
  const std::size_t n = r.U8();
  // Returning here keeps a bad count, which can be as high as 255, from driving the loop. A fault
  // inside the loop does not stop it, but at most 32 rounds run and Read drops the result.
  if (n > kMaxListed) return r.Fail(MessageFault::BadValue);
  for (std::size_t i = 0; i < n; ++i) {
    ListedRoom room;
    room.code = r.CodeOf();
    room.mapName = r.Str();
    room.hostName = r.Str();
    m.rooms.push_back(std::move(room));
  }
}
void Io(Writer&, const PeerLeft&) {}
void Io(Reader&, PeerLeft&) {}

// The Io functions return nothing: faults gather in the reader and are looked at once, after the
// last field. The message is set only when there is no fault, so a caller gets a whole message or
// a fault, not a half-filled struct.
template <class T>
DecodedMessage Read(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  T m{};
  Io(r, m);
  DecodedMessage d;
  d.fault = r.Finish();
  if (d.fault == MessageFault::None) d.message = std::move(m);
  return d;
}

}  // namespace

const char* MessageFaultName(MessageFault fault) {
  switch (fault) {
    case MessageFault::None: return "none";
    case MessageFault::TooShort: return "too short";
    case MessageFault::TooLong: return "too long";
    case MessageFault::BadMagic: return "not a room message";
    case MessageFault::WrongVersion: return "another protocol version";
    case MessageFault::UnknownType: return "unknown message";
    case MessageFault::BadValue: return "a value out of range";
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler that checks
  // enum switches can warn when a new fault lacks a name.
  return "?";
}

std::vector<std::uint8_t> EncodeMessage(const Message& message) {
  return std::visit(
      [](const auto& m) {
        // Here decltype(m) is a const reference; decay_t strips it to the plain struct that TypeOf
        // is specialized for.
        Writer w(TypeOf<std::decay_t<decltype(m)>>());
        Io(w, m);
        return w.Take();
      },
      message);
}

DecodedMessage DecodeMessage(const std::uint8_t* data, std::size_t size) {
  DecodedMessage d;
  // The comma sets the fault and then returns d. The order matters: sizes come before any byte is
  // read, and the magic before the version, so foreign data is not reported as another protocol
  // version. 1200 bytes pass, 1201 are too long.
  if (size > kMaxMessage) return d.fault = MessageFault::TooLong, d;
  if (size < 3) return d.fault = MessageFault::TooShort, d;
  if (data[0] != kRoomMagic) return d.fault = MessageFault::BadMagic, d;
  if (data[1] != kRoomProtocol) return d.fault = MessageFault::WrongVersion, d;
  // The enum has a fixed underlying type, so casting any byte is well defined; an unlisted one,
  // such as 8, leaves the switch as UnknownType. Messages of both directions decode here, so the
  // caller must decide who may send which.
  switch (static_cast<MessageType>(data[2])) {
    case MessageType::Host: return Read<Host>(data, size);
    case MessageType::Join: return Read<Join>(data, size);
    case MessageType::Watch: return Read<Watch>(data, size);
    case MessageType::List: return Read<List>(data, size);
    case MessageType::WatchContent: return Read<WatchContent>(data, size);
    case MessageType::WatchFrames: return Read<WatchFrames>(data, size);
    case MessageType::WatchEnd: return Read<WatchEnd>(data, size);
    case MessageType::Created: return Read<Created>(data, size);
    case MessageType::Refused: return Read<Refused>(data, size);
    case MessageType::Peer: return Read<Peer>(data, size);
    case MessageType::Watchers: return Read<Watchers>(data, size);
    case MessageType::Listed: return Read<Listed>(data, size);
    case MessageType::PeerLeft: return Read<PeerLeft>(data, size);
  }
  d.fault = MessageFault::UnknownType;
  return d;
}

bool ValidCode(const Code& code) {
  // Lower case fails here, so typed text goes through ParseCode, which folds it first. A default
  // Code{} is all zeros and is not valid.
  for (char c : code)
    if (c == '\0' || std::memchr(kCodeAlphabet, c, kCodeAlphabetSize) == nullptr) return false;
  return true;
}

std::optional<Code> ParseCode(const std::string& text) {
  // b and e close in on the text, and both loops stop when they meet, so a text of spaces ends up
  // empty and fails the length test. Only spaces are trimmed, not tabs. " abc234 " gives b = 1, e
  // = 7 and the code ABC234.
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  if (e - b != kCodeLength) return std::nullopt;
  Code code{};
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    char c = text[b + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    code[i] = c;
  }
  if (!ValidCode(code)) return std::nullopt;
  return code;
}

std::string RoomName(const std::string& name) {
  std::string s = Printable(name, kMaxRoomName);
  // cut is the end of the last whole character that fits. After 31 ASCII letters, a two-byte
  // character would end at 33, past 32, so the loop stops and the name keeps 31 bytes.
  std::size_t cut = 0;
  for (std::size_t at = 0; at < s.size(); at += Utf8CharLength(s, at)) {
    if (at + Utf8CharLength(s, at) > kMaxRoomName) break;
    cut = at + Utf8CharLength(s, at);
  }
  s.resize(cut);
  return s;
}

std::string CodeText(const Code& code) { return std::string(code.begin(), code.end()); }

std::vector<std::uint8_t> EncodeRelay(std::uint64_t token, const std::uint8_t* data, std::size_t size) {
  // Two mark bytes and the eight-byte token make up kRelayHeader. The payload has no length field:
  // the datagram's own size ends it.
  ByteWriter w{kRelayMark, 'R'};
  w.U64(token);
  w.Raw(data, size);
  return w.Take();
}

std::optional<RelayView> DecodeRelay(const std::uint8_t* data, std::size_t size) {
  // The bounds come before any byte is read and guarantee that the token is there, so the reader's
  // fault is not consulted below. A bare 10-byte header passes with an empty payload.
  if (size < kRelayHeader || size > kRelayHeader + kMaxRelayPayload) return std::nullopt;
  if (data[0] != kRelayMark || data[1] != 'R') return std::nullopt;
  RelayView v;
  ByteReader r(data, size, 2);
  v.token = r.U64();
  // The view points into the caller's buffer and owns nothing, so it must not outlive the
  // datagram's bytes.
  v.data = data + kRelayHeader;
  v.size = size - kRelayHeader;
  return v;
}

}  // namespace hk::rooms
