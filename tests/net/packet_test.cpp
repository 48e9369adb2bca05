// The packet codec: every packet reads back as written, and whatever does not
// fit its layout is refused with the fault named.
#include <gtest/gtest.h>

#include <functional>

#include "net/packet.h"

namespace hk::net {
namespace {

// Sets the three optional parts, check, end and desync, so the longest layout of an Inputs packet
// goes through the codec; a default Inputs{} in the round trip covers the shortest. Several
// refusals start from these bytes and change a single one, so whatever is put here must itself
// decode.
Inputs FullInputs() {
  Inputs in;
  in.match = 3;
  // Close to the top of 32 bits, so a field narrowed or read as signed on the way would show.
  in.seq = 0xFFFFFFF0u;
  in.heard = 1234;
  in.heardTop = 1300;
  in.received = 70000;
  in.first = 69990;
  // Four keys from first = 69990 cover frames 69990 to 69993. 0x7F is the largest key accepted, as
  // bit 7 is refused.
  in.keys = {0, 0x7F, 5, 64};
  in.frame = 69995;
  in.advantage = -3;
  in.check = Inputs::Check{69980, 0x0123456789ABCDEFull};
  in.end = 69994;
  in.desync = Inputs::Desync{69970, 1, 2};
  return in;
}

// Valid at its upper bound: files equals kMaxContentFiles, which must still be accepted. The
// refusal cases below copy this and spoil one field each.
Setup FullSetup() {
  Setup s;
  s.match = 9;
  s.firstTick = 123456;
  s.mapName = "FuelFight";
  s.leftModel = "LALW_1";
  s.rightModel = "LALW_2";
  s.files = kMaxContentFiles;
  s.setHash = 0xFEDCBA9876543210ull;
  return s;
}

TEST(Packet, EveryTypeReadsBackAsWritten) {
  // Many of these values sit exactly on a limit, to prove that the limits are inclusive. The
  // chunk, for example, starts at kMaxContentSize - kMaxChunk and holds kMaxChunk bytes, so it
  // ends exactly at kMaxContentSize.
  const std::vector<Packet> packets = {
      Hello{}, Hello{kGameVersion, kProtocolVersion, 0xFEDCBA9876543210}, FullSetup(), ContentOffer{4, kMaxContentFiles - 1, std::string(kMaxFileName, 'n'), {7, kMaxContentSize}},
      ContentChunk{4, 2, kMaxContentSize - kMaxChunk, std::vector<std::uint8_t>(kMaxChunk, 0xAB)},
      ContentRequest{4, 3, kMaxContentSize - kMaxChunk}, Ready{2, 99}, Start{2}, Leave{LeaveReason::Desync, "frame 12"},
      Leave{LeaveReason::Refused, std::string(kMaxMessage, 'm')},
      FullInputs(), Inputs{}, Ping{77}, Pong{78},
      History{3, 1000, std::vector<std::uint8_t>(2 * kMaxHistoryFrames, 0x7F)}};
  for (const Packet& p : packets) {
    const std::vector<std::uint8_t> bytes = EncodePacket(p);
    // The decoder refuses anything longer than kMaxPacket, so even the fullest packet has to
    // encode within it.
    ASSERT_LE(bytes.size(), kMaxPacket);
    const Decoded d = DecodePacket(bytes.data(), bytes.size());
    ASSERT_TRUE(d.packet) << PacketFaultName(d.fault);
    // Encoding the result again compares all that was written without an equality operator for
    // each type. A field the encoder left out would pass unnoticed, which is why some fields are
    // read back by value further down.
    EXPECT_EQ(EncodePacket(*d.packet), bytes);
    EXPECT_EQ(d.packet->index(), p.index());
  }
  const std::vector<std::uint8_t> hello = EncodePacket(Hello{kGameVersion, kProtocolVersion, 0xFEDCBA9876543210});
  EXPECT_EQ(std::get<Hello>(*DecodePacket(hello.data(), hello.size()).packet).seat, 0xFEDCBA9876543210u);
  const std::vector<std::uint8_t> bytes = EncodePacket(FullInputs());
  const Inputs back = std::get<Inputs>(*DecodePacket(bytes.data(), bytes.size()).packet);
  EXPECT_EQ(back.keys, FullInputs().keys);
  // A negative value shows that the sign survives the trip.
  EXPECT_EQ(back.advantage, -3);
  EXPECT_EQ(back.check->hash, 0x0123456789ABCDEFull);
  EXPECT_EQ(*back.end, 69994u);
  EXPECT_EQ(back.desync->receiverHash, 2u);
  EXPECT_EQ(back.seq, 0xFFFFFFF0u);
  EXPECT_EQ(back.heard, 1234u);
  EXPECT_EQ(back.heardTop, 1300u);
  // A refusal's reason travels whole, however long it is within its bound.
  const std::string reason =
      "the other player's game speaks protocol version 9, this one version 3: both need the same version of it";
  const std::vector<std::uint8_t> leave = EncodePacket(Leave{LeaveReason::Refused, reason});
  EXPECT_EQ(std::get<Leave>(*DecodePacket(leave.data(), leave.size()).packet).message, reason);
}

// A packet as bytes, changed by `edit` before it is read.
struct Refusal {
  const char* name;
  // Called only when the test runs, so the table holds recipes rather than finished packets.
  std::function<std::vector<std::uint8_t>()> bytes;
  PacketFault fault;
};

// Encodes a valid packet and lets `edit` alter the raw bytes afterwards, which gives lengths,
// types and versions that disagree with the rest of the packet.
std::vector<std::uint8_t> Edited(const Packet& p, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  std::vector<std::uint8_t> b = EncodePacket(p);
  edit(b);
  return b;
}

// Offsets in an Inputs packet: header 3, match 2, seq 4, heard 4, heardTop 4,
// received 4, first 4, count 1.
constexpr std::size_t kInputsHeard = 9;
// 3 + 2 + 4 + 4 + 4 + 4 + 4 = 25. The keys follow the count, so kInputsCount + 2 is the second
// key. A field added before the count moves this offset.
constexpr std::size_t kInputsCount = 25;

// Cases come about in two ways: the encoder writes out-of-range values as given, so a bad packet
// can be passed straight to it, or Edited changes the bytes of a good one. Either way it is the
// decoder that must refuse.
const Refusal kRefusals[] = {
    {"empty", [] { return std::vector<std::uint8_t>{}; }, PacketFault::TooShort},
    {"header_only_of_inputs", [] { return std::vector<std::uint8_t>{kPacketMagic, kProtocolVersion, 8}; },
     PacketFault::TooShort},
    {"cut_short", [] { return Edited(FullInputs(), [](auto& b) { b.pop_back(); }); }, PacketFault::TooShort},
    {"trailing_byte", [] { return Edited(Ping{1}, [](auto& b) { b.push_back(0); }); }, PacketFault::TooLong},
    {"oversized", [] { return std::vector<std::uint8_t>(kMaxPacket + 1, kPacketMagic); }, PacketFault::TooLong},
    {"bad_magic", [] { return Edited(Ping{1}, [](auto& b) { b[0] = 0x00; }); }, PacketFault::BadMagic},
    {"other_version", [] { return Edited(Hello{}, [](auto& b) { b[1] = 1; }); }, PacketFault::WrongVersion},
    {"type_zero", [] { return Edited(Ping{1}, [](auto& b) { b[2] = 0; }); }, PacketFault::UnknownType},
    {"type_past_last", [] { return Edited(Ping{1}, [](auto& b) { b[2] = 13; }); }, PacketFault::UnknownType},
    {"history_of_half_a_frame", [] { return EncodePacket(History{1, 0, {1, 2, 3}}); }, PacketFault::BadValue},
    {"history_key_bit_7", [] { return EncodePacket(History{1, 0, {1, 0x80}}); }, PacketFault::BadValue},
    {"key_bit_7", [] { return Edited(FullInputs(), [](auto& b) { b[kInputsCount + 2] = 0x80; }); },
     PacketFault::BadValue},
    {"too_many_inputs", [] { return Edited(FullInputs(), [](auto& b) { b[kInputsCount] = kMaxInputsPerPacket + 1; }); },
     PacketFault::BadValue},
    {"inputs_past_frame_limit",
     [] {
       Inputs in;
       // Three keys from here would be frames 0xFFFFFFFE, 0xFFFFFFFF and then 0 again, so the
       // range wraps past 32 bits.
       in.first = 0xFFFFFFFE;
       in.keys = {1, 2, 3};
       return EncodePacket(in);
     },
     PacketFault::BadValue},
    {"more_heard_than_sent",
     [] { return Edited(FullInputs(), [](auto& b) { b[kInputsHeard + 3] = 0xFF; }); }, PacketFault::BadValue},
    {"unknown_flag", [] { return Edited(Inputs{}, [](auto& b) { b.back() = 8; }); }, PacketFault::BadValue},
    {"map_name_with_slash",
     [] {
       Setup s = FullSetup();
       s.mapName = "../etc";
       return EncodePacket(s);
     },
     PacketFault::BadValue},
    {"empty_model_name",
     [] {
       Setup s = FullSetup();
       s.leftModel.clear();
       return EncodePacket(s);
     },
     PacketFault::BadValue},
    {"too_many_files",
     [] {
       Setup s = FullSetup();
       // One above the count that FullSetup carries and the round trip accepts.
       s.files = kMaxContentFiles + 1;
       return EncodePacket(s);
     },
     PacketFault::BadValue},
    {"offered_file_too_big", [] { return EncodePacket(ContentOffer{1, 0, "a", {1, kMaxContentSize + 1}}); },
     PacketFault::BadValue},
    {"offered_file_past_last_index", [] { return EncodePacket(ContentOffer{1, kMaxContentFiles, "a", {1, 1}}); },
     PacketFault::BadValue},
    // Header 3, match 2, index 2: the name's length.
    {"offered_name_too_long",
     [] {
       return Edited(ContentOffer{1, 0, std::string(kMaxFileName, 'n'), {1, 1}}, [](auto& b) {
         // The length byte stands at 3 + 2 + 2 = 7. One more 'n' goes in with it, so the name
         // really has that many bytes, the fields after it stay in line, and only the length is at
         // fault.
         b[7] = kMaxFileName + 1;
         b.insert(b.begin() + 8, 'n');
       });
     },
     PacketFault::BadValue},
    {"request_between_chunks", [] { return EncodePacket(ContentRequest{1, 0, kMaxChunk + 1}); }, PacketFault::BadValue},
    {"request_past_content_limit", [] { return EncodePacket(ContentRequest{1, 0, kMaxContentSize}); },
     PacketFault::BadValue},
    // Header 3, match 2, index 2, offset 4: the length.
    {"chunk_longer_than_limit",
     [] {
       return Edited(ContentChunk{1, 0, 0, std::vector<std::uint8_t>(kMaxChunk, 1)}, [](auto& b) {
         // The length stands at 3 + 2 + 2 + 4 = 11, low byte first. The extra byte pushed at the
         // end makes the packet hold what it claims; without it the data would run short, a
         // different fault.
         b[11] = static_cast<std::uint8_t>((kMaxChunk + 1) & 0xFF);
         b[12] = static_cast<std::uint8_t>((kMaxChunk + 1) >> 8);
         b.push_back(1);
       });
     },
     PacketFault::BadValue},
    {"chunk_claiming_more_than_it_holds",
     [] { return Edited(ContentChunk{1, 0, 0, {1, 2}}, [](auto& b) { b[11] = 200; }); }, PacketFault::TooShort},
    {"chunk_past_content_limit", [] { return EncodePacket(ContentChunk{1, 0, kMaxContentSize - 1, {1, 2}}); },
     PacketFault::BadValue},
    {"leave_with_unknown_reason", [] { return Edited(Leave{}, [](auto& b) { b[3] = 3; }); }, PacketFault::BadValue},
    {"leave_message_with_control_character", [] { return EncodePacket(Leave{LeaveReason::Quit, "a\nb"}); },
     PacketFault::BadValue},
};

class PacketRefusal : public testing::TestWithParam<Refusal> {};

// Checks the fault as well as the refusal, since a packet turned down for the wrong reason would
// mean that the intended check was never reached.
TEST_P(PacketRefusal, IsRefusedWithItsFault) {
  const std::vector<std::uint8_t> bytes = GetParam().bytes();
  const Decoded d = DecodePacket(bytes.data(), bytes.size());
  EXPECT_FALSE(d.packet);
  EXPECT_EQ(d.fault, GetParam().fault) << PacketFaultName(d.fault);
}

// Each case's name becomes the end of its test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packets, PacketRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The version byte is reported even though the packet is refused, so a caller can tell the player
// which version the other side speaks.
TEST(Packet, AnotherVersionIsToldByNumber) {
  const std::vector<std::uint8_t> bytes = Edited(Hello{}, [](auto& b) { b[1] = 7; });
  EXPECT_EQ(DecodePacket(bytes.data(), bytes.size()).version, 7);
}

TEST(Packet, PlainNamesOnly) {
  for (const char* good : {"FuelFight", "LALW_1", "a b"}) EXPECT_TRUE(PlainName(good)) << good;
  // Empty, the two directory names, both kinds of path separator and a control character; a space,
  // as in "a b" above, is allowed.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\tb"}) EXPECT_FALSE(PlainName(bad)) << bad;
  EXPECT_FALSE(PlainName(std::string(kMaxName + 1, 'a')));
}

}  // namespace
}  // namespace hk::net
