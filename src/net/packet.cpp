// The packet codec: fixed layouts, every length checked before it is used.
#include "net/packet.h"

#include <type_traits>

#include "runtime/byte_stream.h"

namespace hk::net {
namespace {

// The shared byte stream (runtime/byte_stream.h) with the packet's header
// and its counted fields.
class Writer : public ByteWriter {
 public:
  // Turns a Packet into bytes and back. EncodePacket finds the type with TypeOf, lets the Writer
  // put down the three header bytes, then calls the Put overload for the body. DecodePacket checks
  // the size and header itself, has Read rebuild the struct through a Reader, and hands it out
  // only if no fault was recorded. Put and Read hold the two halves of each layout, so a field
  // must be added to both at the same place.
  explicit Writer(PacketType type) : ByteWriter{kPacketMagic, kProtocolVersion, static_cast<std::uint8_t>(type)} {}
  void Str(const std::string& s) { Counted(s, 1, kMaxName); }
  void Bytes(const std::vector<std::uint8_t>& b, std::size_t max) { Counted(b, 2, max); }
  // Read back with Reader::Str, which must be given the same larger limit; its default is
  // kMaxName.
  void LongStr(const std::string& s, std::size_t max = kMaxFileName) { Counted(s, 1, max); }
};

// Reads within the packet, after its header; the first fault sticks and
// every later read yields zero.
class Reader : public ByteReaderOf<PacketFault> {
 public:
  // The 3 skips the magic, version and type, which DecodePacket has already checked.
  Reader(const std::uint8_t* data, std::size_t size) : ByteReaderOf(data, size, 3) {}
  std::string Str(std::size_t max = kMaxName) { return CountedText(1, max); }
  std::vector<std::uint8_t> Bytes(std::size_t max) { return CountedBytes(2, max); }
};

void Put(Writer& w, const Hello& p) {
  w.U32(p.gameVersion);
  w.U8(p.protocol);
  w.U64(p.seat);
}
void Put(Writer& w, const Setup& p) {
  w.U16(p.match);
  w.U32(p.firstTick);
  w.Str(p.mapName);
  w.Str(p.leftModel);
  w.Str(p.rightModel);
  w.U16(p.files);
  w.U64(p.setHash);
}
void Put(Writer& w, const ContentOffer& p) {
  w.U16(p.match);
  w.U16(p.index);
  w.LongStr(p.name);
  w.U64(p.id.hash);
  w.U32(p.id.size);
}
void Put(Writer& w, const ContentRequest& p) {
  w.U16(p.match);
  w.U16(p.index);
  w.U32(p.offset);
}
void Put(Writer& w, const ContentChunk& p) {
  w.U16(p.match);
  w.U16(p.index);
  w.U32(p.offset);
  w.Bytes(p.bytes, kMaxChunk);
}
void Put(Writer& w, const Ready& p) {
  w.U16(p.match);
  w.U64(p.loadHash);
}
void Put(Writer& w, const Start& p) { w.U16(p.match); }
void Put(Writer& w, const Leave& p) {
  w.U8(static_cast<std::uint8_t>(p.reason));
  w.LongStr(p.message, kMaxMessage);
}
void Put(Writer& w, const Inputs& p) {
  w.U16(p.match);
  w.U32(p.seq);
  w.U32(p.heard);
  w.U32(p.heardTop);
  w.U32(p.received);
  w.U32(p.first);
  // Keys beyond the limit are left out, and those sent are the earliest, so they still belong to
  // frames counted up from `first`. The limit also keeps the count within one byte.
  const std::size_t n = p.keys.size() < kMaxInputsPerPacket ? p.keys.size() : kMaxInputsPerPacket;
  w.U8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) w.U8(p.keys[i]);
  w.U32(p.frame);
  // The signed value travels as its bit pattern: -3 is sent as 253, and Read casts it back to -3.
  w.U8(static_cast<std::uint8_t>(p.advantage));
  // Each bit says that an optional part follows. A check together with a desync gives 1 + 4 = 5,
  // and the parts must be written in the order Read takes them: check, end, desync.
  w.U8(static_cast<std::uint8_t>((p.check ? 1 : 0) | (p.end ? 2 : 0) | (p.desync ? 4 : 0)));
  if (p.check) {
    w.U32(p.check->frame);
    w.U64(p.check->hash);
  }
  if (p.end) w.U32(*p.end);
  if (p.desync) {
    w.U32(p.desync->frame);
    w.U64(p.desync->senderHash);
    w.U64(p.desync->receiverHash);
  }
}
void Put(Writer& w, const History& p) {
  w.U16(p.match);
  w.U32(p.first);
  // Two keys a frame, so the limit is 1024 bytes for 512 frames.
  w.Bytes(p.keys, 2 * kMaxHistoryFrames);
}
void Put(Writer& w, const Ping& p) { w.U32(p.time); }
void Put(Writer& w, const Pong& p) { w.U32(p.time); }

PacketType TypeOf(const Packet& p) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Hello>) return PacketType::Hello;
        if constexpr (std::is_same_v<T, Setup>) return PacketType::Setup;
        if constexpr (std::is_same_v<T, ContentOffer>) return PacketType::ContentOffer;
        if constexpr (std::is_same_v<T, ContentChunk>) return PacketType::ContentChunk;
        if constexpr (std::is_same_v<T, Ready>) return PacketType::Ready;
        if constexpr (std::is_same_v<T, Start>) return PacketType::Start;
        if constexpr (std::is_same_v<T, Leave>) return PacketType::Leave;
        if constexpr (std::is_same_v<T, Inputs>) return PacketType::Inputs;
        if constexpr (std::is_same_v<T, Ping>) return PacketType::Ping;
        if constexpr (std::is_same_v<T, ContentRequest>) return PacketType::ContentRequest;
        if constexpr (std::is_same_v<T, History>) return PacketType::History;
        // Pong is what remains after the tests above. A new packet struct without its own line
        // would be sent labelled as a Pong.
        return PacketType::Pong;
      },
      p);
}

// A fault does not end the reading: it is recorded in the Reader, and the half-filled struct is
// still returned. DecodePacket must therefore look at the fault before using the result.
Packet Read(Reader& r, PacketType type) {
  switch (type) {
    case PacketType::Hello: {
      Hello p;
      p.gameVersion = r.U32();
      p.protocol = r.U8();
      p.seat = r.U64();
      return p;
    }
    case PacketType::Setup: {
      Setup p;
      p.match = r.U16();
      p.firstTick = r.U32();
      p.mapName = r.Str();
      p.leftModel = r.Str();
      p.rightModel = r.Str();
      p.files = r.U16();
      p.setHash = r.U64();
      if (p.files > kMaxContentFiles) r.Fail(PacketFault::BadValue);
      // After an earlier fault the names may be empty just because nothing could be read, so they
      // are judged only when the reading went well.
      if (r.fault() == PacketFault::None &&
          (!PlainName(p.mapName) || !PlainName(p.leftModel) || !PlainName(p.rightModel)))
        r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::ContentOffer: {
      ContentOffer p;
      p.match = r.U16();
      p.index = r.U16();
      // Not put through PlainName: names in the set may contain '/', which that function refuses.
      p.name = r.Str(kMaxFileName);
      p.id.hash = r.U64();
      p.id.size = r.U32();
      if (p.index >= kMaxContentFiles || p.id.size > kMaxContentSize) r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::ContentRequest: {
      ContentRequest p;
      p.match = r.U16();
      p.index = r.U16();
      p.offset = r.U32();
      // An offset must start a chunk and lie below the size limit: 0, 1024 and 2048 pass, 1500
      // does not.
      if (p.index >= kMaxContentFiles || p.offset >= kMaxContentSize || p.offset % kMaxChunk != 0)
        r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::ContentChunk: {
      ContentChunk p;
      p.match = r.U16();
      p.index = r.U16();
      p.offset = r.U32();
      p.bytes = r.Bytes(kMaxChunk);
      // Testing the offset first keeps the subtraction from wrapping below zero. An offset 100
      // bytes under the limit leaves room for at most 100 bytes.
      if (p.index >= kMaxContentFiles || p.offset > kMaxContentSize || p.bytes.size() > kMaxContentSize - p.offset)
        r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::Ready: {
      Ready p;
      p.match = r.U16();
      p.loadHash = r.U64();
      return p;
    }
    case PacketType::Start: {
      Start p;
      p.match = r.U16();
      return p;
    }
    case PacketType::Leave: {
      Leave p;
      const std::uint8_t reason = r.U8();
      // Desync is the highest reason known, so a reason added after it needs this bound moved.
      if (reason > static_cast<std::uint8_t>(LeaveReason::Desync)) r.Fail(PacketFault::BadValue);
      p.reason = static_cast<LeaveReason>(reason);
      p.message = r.Str(kMaxMessage);
      for (char c : p.message)
        if (static_cast<unsigned char>(c) < 0x20) r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::Inputs: {
      Inputs p;
      p.match = r.U16();
      p.seq = r.U32();
      p.heard = r.U32();
      p.heardTop = r.U32();
      // The count of different packets cannot exceed the newest number plus one: with numbers 0 to
      // 4, heardTop is 5 and heard at most 5.
      if (p.heard > p.heardTop) r.Fail(PacketFault::BadValue);
      p.received = r.U32();
      p.first = r.U32();
      const std::size_t n = r.U8();
      if (n > kMaxInputsPerPacket) r.Fail(PacketFault::BadValue);
      // Stopping at the first fault means a count over the limit reads no keys, and a packet that
      // ends early does not fill the list with zeros.
      for (std::size_t i = 0; i < n && r.fault() == PacketFault::None; ++i) {
        const std::uint8_t k = r.U8();
        if (k > 0x7F) r.Fail(PacketFault::BadValue);
        p.keys.push_back(k);
      }
      // Frame numbers never wrap in a match (2^32 frames are four years).
      if (static_cast<std::uint64_t>(p.first) + n > 0xFFFFFFFFull) r.Fail(PacketFault::BadValue);
      p.frame = r.U32();
      p.advantage = static_cast<std::int8_t>(r.U8());
      const std::uint8_t flags = r.U8();
      // Bits above the three known ones are refused, since there is no layout for what they would
      // announce.
      if (flags & ~7u) r.Fail(PacketFault::BadValue);
      if (flags & 1) {
        Inputs::Check c;
        c.frame = r.U32();
        c.hash = r.U64();
        p.check = c;
      }
      if (flags & 2) p.end = r.U32();
      if (flags & 4) {
        Inputs::Desync d;
        d.frame = r.U32();
        d.senderHash = r.U64();
        d.receiverHash = r.U64();
        p.desync = d;
      }
      return p;
    }
    case PacketType::History: {
      History p;
      p.match = r.U16();
      p.first = r.U32();
      p.keys = r.Bytes(2 * kMaxHistoryFrames);
      // An odd count would leave a frame with one player's key. The sum is done in 64 bits so it
      // cannot wrap: first = 0xFFFFFFFF with one frame gives 2^32 and is refused.
      if (p.keys.size() % 2 != 0 || static_cast<std::uint64_t>(p.first) + p.keys.size() / 2 > 0xFFFFFFFFull)
        r.Fail(PacketFault::BadValue);
      for (std::uint8_t k : p.keys)
        if (k > 0x7F) r.Fail(PacketFault::BadValue);
      return p;
    }
    case PacketType::Ping:
      return Ping{r.U32()};
    case PacketType::Pong:
      return Pong{r.U32()};
  }
  // Reached for a type without a case above. The Ping is a mere placeholder, dropped because of
  // the fault.
  r.Fail(PacketFault::UnknownType);
  return Ping{};
}

}  // namespace

const char* PacketFaultName(PacketFault fault) {
  switch (fault) {
    case PacketFault::None:
      return "none";
    case PacketFault::TooShort:
      return "too short";
    case PacketFault::TooLong:
      return "too long";
    case PacketFault::BadMagic:
      return "not ours";
    case PacketFault::WrongVersion:
      return "another protocol version";
    case PacketFault::UnknownType:
      return "unknown type";
    case PacketFault::BadValue:
      return "a value out of range";
  }
  return "?";
}

// Bytes from 0x80 up pass, so UTF-8 names are allowed; the limit counts bytes, not characters.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet) {
  Writer w(TypeOf(packet));
  // The struct held picks the Put overload at compile time, so a packet type without one does not
  // build.
  std::visit([&](const auto& p) { Put(w, p); }, packet);
  return w.Take();
}

Decoded DecodePacket(const std::uint8_t* data, std::size_t size) {
  Decoded d;
  // Must come before the header tests, which read the first three bytes.
  if (size < 3) {
    d.fault = PacketFault::TooShort;
    return d;
  }
  if (size > kMaxPacket) {
    d.fault = PacketFault::TooLong;
    return d;
  }
  if (data[0] != kPacketMagic) {
    d.fault = PacketFault::BadMagic;
    return d;
  }
  // Tested before the type, because another version may number or lay out its packets differently.
  // The sender's version is passed on for the caller to report.
  if (data[1] != kProtocolVersion) {
    d.fault = PacketFault::WrongVersion;
    d.version = data[1];
    return d;
  }
  const std::uint8_t type = data[2];
  // Relies on the types being numbered without gaps from Hello to History; a type added after
  // History needs this bound raised.
  if (type < static_cast<std::uint8_t>(PacketType::Hello) ||
      type > static_cast<std::uint8_t>(PacketType::History)) {
    d.fault = PacketFault::UnknownType;
    return d;
  }
  Reader r(data, size);
  Packet p = Read(r, static_cast<PacketType>(type));
  d.fault = r.Finish();
  // The packet stays empty whenever a fault is set, so callers can test either one.
  if (d.fault == PacketFault::None) d.packet = std::move(p);
  return d;
}

}  // namespace hk::net
