// The ENet session on loopback: host and joiner greet and exchange messages
// and datagrams; a goodbye is a clean leave, silence a lost connection; a
// peer speaking another protocol version is refused with a clear message.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <thread>

#include "net/enet_session.h"

namespace hk::net {
namespace {

std::uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Services both until `done` holds or `ms` have passed.
template <class Done>
bool ServiceUntil(EnetSession& a, EnetSession* b, Done done, std::uint32_t ms = 3000) {
  const std::uint32_t start = NowMs();
  while (NowMs() - start < ms) {
    a.Service(NowMs(), 5);
    if (b) b->Service(NowMs(), 5);
    if (done()) return true;
  }
  return false;
}

struct Pair {
  Pair() {
    std::string error;
    host = EnetSession::Host(0, error);
    EXPECT_TRUE(host) << error;
    join = EnetSession::Join("127.0.0.1", host->Port(), error);
    EXPECT_TRUE(join) << error;
  }
  bool Connect() {
    return ServiceUntil(*host, join.get(), [&] {
      return host->Status() == SessionStatus::Connected && join->Status() == SessionStatus::Connected;
    });
  }
  std::unique_ptr<EnetSession> host, join;
};

TEST(EnetSession, HostAndJoinerGreetAndExchangeMessagesAndDatagrams) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  p.host->SendMessage(Start{7});
  const std::uint8_t datagram[] = {1, 2, 3};
  p.join->Send(datagram, sizeof datagram);
  Packet message;
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] { return p.join->NextMessage(message); }));
  EXPECT_EQ(std::get<Start>(message).match, 7);
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] { return p.host->Receive(got); }));
  EXPECT_EQ(got, std::vector<std::uint8_t>(datagram, datagram + 3));
  // A clean goodbye is a leave, not a loss.
  p.join->Close();
  ASSERT_TRUE(ServiceUntil(*p.host, nullptr, [&] { return p.host->Status() != SessionStatus::Connected; }));
  EXPECT_EQ(p.host->Status(), SessionStatus::Left);
}

TEST(EnetSession, SilenceForThreeSecondsLosesTheConnection) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  // The joiner vanishes without a word.
  p.join.reset();
  const std::uint32_t start = NowMs();
  ASSERT_TRUE(ServiceUntil(*p.host, nullptr, [&] { return p.host->Status() != SessionStatus::Connected; }, 8000));
  EXPECT_EQ(p.host->Status(), SessionStatus::Lost);
  EXPECT_GE(NowMs() - start, 2500u);
  EXPECT_LE(NowMs() - start, 5000u);
}

TEST(EnetSession, AnotherProtocolVersionIsRefusedWithAClearMessage) {
  std::string error;
  auto host = EnetSession::Host(0, error);
  ASSERT_TRUE(host) << error;
  // A raw client greeting in version 2.
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_TRUE(client);
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = host->Port();
  ENetPeer* peer = enet_host_connect(client, &address, 2, 0);
  ASSERT_TRUE(peer);
  bool sent = false;
  ServiceUntil(*host, nullptr, [&] {
    ENetEvent e;
    while (enet_host_service(client, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        std::vector<std::uint8_t> hello = EncodePacket(Hello{});
        hello[1] = kProtocolVersion + 1;
        enet_peer_send(peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        sent = true;
      }
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    return host->Status() == SessionStatus::Refused;
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(host->Status(), SessionStatus::Refused);
  const std::string says = "protocol version " + std::to_string(kProtocolVersion + 1) + ", this one version " +
                           std::to_string(kProtocolVersion);
  EXPECT_NE(host->Message().find(says), std::string::npos) << host->Message();
  enet_host_destroy(client);
}

TEST(EnetSession, AddressesWithAndWithoutPort) {
  std::string host;
  std::uint16_t port = 0;
  ASSERT_TRUE(EnetSession::ParseAddress("example.org:9000", host, port));
  EXPECT_EQ(host, "example.org");
  EXPECT_EQ(port, 9000);
  ASSERT_TRUE(EnetSession::ParseAddress("10.0.0.2", host, port));
  EXPECT_EQ(port, kDefaultPort);
  for (const char* bad : {"", ":80", "a:", "a:0", "a:65536", "a:8x"})
    EXPECT_FALSE(EnetSession::ParseAddress(bad, host, port)) << bad;
}

}  // namespace
}  // namespace hk::net
