// A game's room link against a hostile room server: an ENet host of the
// test's own on loopback that answers with what it likes. Out-of-order or
// oversized spectator pieces end the watch with a clear fault; a refusal is
// told by its reason; a server that never answers is given up.
#include "net/room_link.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace hk::net {
namespace {

class FakeServer {
 public:
  FakeServer() {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    host_ = enet_host_create(&a, 4, 1, 0, 0);
    EXPECT_NE(host_, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
  }
  ~FakeServer() { enet_host_destroy(host_); }
  RoomAddress Address(const std::string& code = "ABCDEF") const {
    RoomAddress r;
    std::string error;
    EXPECT_TRUE(ParseRoomAddress("127.0.0.1:" + std::to_string(port_) + "/" + code, true, r, error)) << error;
    return r;
  }
  // Serves once; the first message from the peer is kept.
  void Serve() {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) peer_ = e.peer;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        heard_ = true;
        enet_packet_destroy(e.packet);
      }
    }
  }
  void Send(const rooms::Message& m) {
    const std::vector<std::uint8_t> bytes = rooms::EncodeMessage(m);
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  bool heard_ = false;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  std::uint16_t port_ = 0;
};

// Both served until `done` (10 s at most).
bool Until(FakeServer& server, RoomLink& link, const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t now = 1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    server.Serve();
    link.Service(now += 5, 5);
    if (done()) return true;
  }
  return false;
}

std::unique_ptr<RoomLink> Watcher(FakeServer& server) {
  std::string error;
  auto link = RoomLink::Open(RoomRole::Watch, server.Address(), {}, error);
  EXPECT_NE(link, nullptr) << error;
  if (link) {
    EXPECT_TRUE(Until(server, *link, [&] { return server.heard_; }));
  }
  return link;
}

struct HostileCase {
  const char* name;
  std::vector<rooms::Message> messages;
};

class RoomLinkHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RoomLinkHostile, TheWatchEndsAsDamaged) {
  FakeServer server;
  auto link = Watcher(server);
  ASSERT_NE(link, nullptr);
  for (const rooms::Message& m : GetParam().messages) server.Send(m);
  ASSERT_TRUE(Until(server, *link, [&] { return link->State() == RoomState::Failed; }));
  EXPECT_EQ(link->Fault(), RoomFault::Damaged);
  EXPECT_LE(link->Header().size(), 8u) << "nothing past the first piece is kept";
}

const std::vector<std::uint8_t> kPiece(8, 1);
INSTANTIATE_TEST_SUITE_P(
    Pieces, RoomLinkHostile,
    ::testing::Values(HostileCase{"ContentOutOfOrder", {rooms::WatchContent{16, 8, kPiece}}},
                      HostileCase{"ContentOverTheBound", {rooms::WatchContent{3u << 20, 0, kPiece}}},
                      HostileCase{"TotalChanged", {rooms::WatchContent{16, 0, kPiece}, rooms::WatchContent{17, 8, kPiece}}},
                      HostileCase{"FramesBeforeTheHeader", {rooms::WatchFrames{0, 1, kPiece}}},
                      HostileCase{"FramesOutOfOrder",
                                  {rooms::WatchContent{8, 0, kPiece}, rooms::WatchFrames{4, 1, kPiece}}},
                      HostileCase{"FramesGoingBack",
                                  {rooms::WatchContent{8, 0, kPiece}, rooms::WatchFrames{0, 5, kPiece},
                                   rooms::WatchFrames{8, 4, kPiece}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomLink, ARefusalIsToldByItsReason) {
  FakeServer server;
  auto link = Watcher(server);
  ASSERT_NE(link, nullptr);
  server.Send(rooms::Refused{rooms::RefusalReason::Busy});
  ASSERT_TRUE(Until(server, *link, [&] { return link->State() == RoomState::Failed; }));
  EXPECT_EQ(link->Fault(), RoomFault::Busy);
}

TEST(RoomLink, AServerThatNeverAnswersIsGivenUp) {
  // A port nobody serves: the link fails as not answering, within its 8 s.
  FakeServer server;
  RoomAddress address = server.Address();
  std::string error;
  auto link = RoomLink::Open(RoomRole::Join, address, {}, error);
  ASSERT_NE(link, nullptr) << error;
  std::uint32_t now = 1;
  // The fake server is never served: the connection never completes.
  for (int i = 0; i < 400 && link->State() != RoomState::Failed; ++i) link->Service(now += 25, 0);
  EXPECT_EQ(link->State(), RoomState::Failed);
  EXPECT_EQ(link->Fault(), RoomFault::NoAnswer);
}

}  // namespace
}  // namespace hk::net
