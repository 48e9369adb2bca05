// The room messages' codec: every message comes back as it went, and bytes
// that are not a message are refused with a fault, whatever they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/room_protocol.h"

namespace hk::rooms {
namespace {

Code C(const char* text) { return *ParseCode(text); }

// The round-trip and truncation tests both walk this list, so a new message type is covered by
// them only once it is added here. Some values sit close to a limit: 16 watchers still decode,
// while the bad cases below show 17 refused.
std::vector<Message> EveryMessage() {
  return {Host{0x0100, true, "FuelFight", "Ann", {0x0100007F, 5000}},
          Join{C("ABC234"), 0x0100, "Bob", {0x0A00000A, 6000}},
          Watch{C("ZZZ999")},
          List{},
          WatchContent{3000, 1024, std::vector<std::uint8_t>(1024, 7)},
          WatchFrames{77, 400, {0x80, 1, 0x05}},
          WatchEnd{4000},
          Created{C("HJKMNP"), 0x1122334455667788ull},
          Refused{RefusalReason::Busy},
          Peer{1, {0x01020304, 7642}, {0x0A000001, 7000}, "Ann", 42},
          Watchers{16},
          Listed{{{C("QRSTUV"), "Cave", "Ann"}, {C("WXY234"), "FuelFight", ""}}},
          PeerLeft{}};
}

TEST(RoomProtocol, EveryMessageReadsBackAsWritten) {
  for (const Message& m : EveryMessage()) {
    const std::vector<std::uint8_t> bytes = EncodeMessage(m);
    const DecodedMessage d = DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(d.message) << MessageFaultName(d.fault) << " for type " << int(bytes[2]);
    // Comparing the bytes of a second encoding spares the message types an equality operator; a
    // field lost in decoding shows up as a difference.
    EXPECT_EQ(EncodeMessage(*d.message), bytes);
    EXPECT_EQ(d.message->index(), m.index());
  }
}

TEST(RoomProtocol, EveryTruncationAndEveryExtraByteIsRefused) {
  for (const Message& m : EveryMessage()) {
    std::vector<std::uint8_t> bytes = EncodeMessage(m);
    // Cuts to every length from 0 to one byte short of the whole. Only the absence of a message is
    // checked, because the fault may differ with the place of the cut.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      EXPECT_FALSE(DecodeMessage(bytes.data(), n).message) << "type " << int(bytes[2]) << " cut to " << n;
    // Here the fault is pinned: the message itself is complete, so the decoder has to notice the
    // byte left over after its last field.
    bytes.push_back(0);
    EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size()).fault, MessageFault::TooLong);
  }
}

struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  MessageFault fault;
};

TEST(RoomProtocol, BadBytesAreRefusedWithTheirFault) {
  // Each entry breaks one rule after a valid start, so the fault can be tied to it. Integers are
  // little-endian: 0x01, 0x04 is a chunk of 1025 bytes. The content case has total 4, offset 2 and
  // 3 bytes, and 2 + 3 = 5 passes the total. Lengths of 33 and 1025 come without their bytes, so
  // the bound must be checked before the missing data.
  const std::vector<BadCase> cases = {
      {"magic", {0x00, kRoomProtocol, 4}, MessageFault::BadMagic},
      {"version", {kRoomMagic, 9, 4}, MessageFault::WrongVersion},
      {"type", {kRoomMagic, kRoomProtocol, 99}, MessageFault::UnknownType},
      {"look-alike in a code", {kRoomMagic, kRoomProtocol, 3, 'A', 'B', 'C', 'D', 'E', '0'}, MessageFault::BadValue},
      {"lower case on the wire", {kRoomMagic, kRoomProtocol, 3, 'a', 'B', 'C', 'D', 'E', 'F'}, MessageFault::BadValue},
      {"flag above 1", {kRoomMagic, kRoomProtocol, 1, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, MessageFault::BadValue},
      {"control character in a name",
       {kRoomMagic, kRoomProtocol, 1, 0, 1, 0, 0, 0, 1, '\n', 0, 0, 0, 0, 0, 0, 0},
       MessageFault::BadValue},
      {"name over its bound", {kRoomMagic, kRoomProtocol, 1, 0, 1, 0, 0, 0, 33}, MessageFault::BadValue},
      {"content past its total", {kRoomMagic, kRoomProtocol, 5, 4, 0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 2, 3},
       MessageFault::BadValue},
      {"chunk over its bound", {kRoomMagic, kRoomProtocol, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x04},
       MessageFault::BadValue},
      {"more spectators than a room takes", {kRoomMagic, kRoomProtocol, 19, 17}, MessageFault::BadValue},
      {"side other than host or joiner", {kRoomMagic, kRoomProtocol, 18, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0},
       MessageFault::BadValue},
  };
  for (const BadCase& c : cases) {
    const DecodedMessage d = DecodeMessage(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(d.message) << c.name;
    EXPECT_EQ(d.fault, c.fault) << c.name << ": " << MessageFaultName(d.fault);
  }
}

TEST(RoomCode, TypedCodesForgiveCaseAndSpacesButNoLookAlikes) {
  // Case is folded and outer spaces are dropped, but five or seven characters, a space inside or a
  // look-alike give no code.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"abc234", "ABC234"}, {"  HJKMNP ", "HJKMNP"}, {"ABC23", std::nullopt}, {"ABC2345", std::nullopt},
      {"ABC0DE", std::nullopt}, {"ABCODE", std::nullopt}, {"ABC1DE", std::nullopt}, {"ABCIDE", std::nullopt},
      {"ABCLDE", std::nullopt}, {"ABC DE", std::nullopt}, {"", std::nullopt}};
  for (const auto& [typed, expected] : cases) {
    const auto code = ParseCode(typed);
    // Both sides are optionals, so a refusal matches nullopt and CodeText runs only on a parsed
    // code.
    EXPECT_EQ(code ? std::optional(CodeText(*code)) : std::nullopt, expected) << "'" << typed << "'";
  }
  // The alphabet itself must lack these characters too, or a code drawn from it could be one that
  // ParseCode refuses.
  for (char c : std::string("0O1IL")) EXPECT_EQ(std::string(kCodeAlphabet).find(c), std::string::npos) << c;
}

TEST(RoomRelay, OnlyMarkedDatagramsOfBoundedSizeAreRelayed) {
  // The payload is exactly at the limit, so the one byte added further down is enough to be
  // refused.
  const std::vector<std::uint8_t> payload(kMaxRelayPayload, 3);
  const std::vector<std::uint8_t> bytes = EncodeRelay(0xABCDEF, payload.data(), payload.size());
  const auto v = DecodeRelay(bytes.data(), bytes.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->token, 0xABCDEFu);
  EXPECT_EQ(v->size, payload.size());
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeRelay(longer.data(), longer.size()));
  EXPECT_FALSE(DecodeRelay(bytes.data(), kRelayHeader - 1));
  // Only the first byte differs from the datagram accepted above, so that byte alone causes the
  // refusal.
  std::vector<std::uint8_t> enetLike = bytes;
  enetLike[0] = 0x00;
  EXPECT_FALSE(DecodeRelay(enetLike.data(), enetLike.size()));
}

}  // namespace
}  // namespace hk::rooms
