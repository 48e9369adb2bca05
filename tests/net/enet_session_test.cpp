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
  const std::vector<std::uint8_t> datagram = EncodePacket(Ping{5});
  p.join->Send(datagram.data(), datagram.size());
  Packet message;
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] { return p.join->NextMessage(message); }));
  EXPECT_EQ(std::get<Start>(message).match, 7);
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] { return p.host->Receive(got); }));
  EXPECT_EQ(got, datagram);
  // A clean goodbye is a leave, not a loss.
  p.join->Close();
  ASSERT_TRUE(ServiceUntil(*p.host, nullptr, [&] { return p.host->Status() != SessionStatus::Connected; }));
  EXPECT_EQ(p.host->Status(), SessionStatus::Left);
}

TEST(EnetSession, SilenceForItsLimitLosesTheConnection) {
  Pair p;
  EXPECT_EQ(p.host->SilenceLimit(), kDefaultSilenceLimitMs);
  p.host->SetSilenceLimit(1500);
  ASSERT_TRUE(p.Connect());
  // The joiner vanishes without a word.
  p.join.reset();
  const std::uint32_t start = NowMs();
  ASSERT_TRUE(ServiceUntil(*p.host, nullptr, [&] { return p.host->Status() != SessionStatus::Connected; }, 8000));
  EXPECT_EQ(p.host->Status(), SessionStatus::Lost);
  EXPECT_GE(NowMs() - start, 1400u);
  EXPECT_LE(NowMs() - start, 3500u);
}

TEST(EnetSession, AnIdleSessionBetweenMatchesStaysPastTheSilenceLimit) {
  Pair p;
  p.host->SetSilenceLimit(800);
  p.join->SetSilenceLimit(800);
  ASSERT_TRUE(p.Connect());
  // Nothing of the game's flows for three times the limit: both still there.
  EXPECT_FALSE(ServiceUntil(*p.host, p.join.get(), [&] {
    return p.host->Status() != SessionStatus::Connected || p.join->Status() != SessionStatus::Connected;
  }, 2400));
  std::vector<std::uint8_t> got;
  EXPECT_FALSE(p.host->Receive(got));  // the session's own words are not the game's datagrams
}

// A raw ENet client, to be what no game of ours is.
struct RawClient {
  explicit RawClient(std::uint16_t port) {
    client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    peer = enet_host_connect(client, &address, 2, 0);
  }
  ~RawClient() { enet_host_destroy(client); }
  // Services the client once; answers the event type seen last.
  ENetEventType Poll() {
    ENetEvent e;
    ENetEventType last = ENET_EVENT_TYPE_NONE;
    while (enet_host_service(client, &e, 0) > 0) {
      last = e.type;
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    return last;
  }
  // A datagram on the session's unreliable channel.
  void SendDatagram(const std::vector<std::uint8_t>& bytes) {
    enet_peer_send(peer, 1, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED));
    enet_host_flush(client);
  }
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false, disconnected = false;
};

// A host on a free port, and a raw client connected to it that has not
// greeted.
struct RawConnection {
  RawConnection() : host(EnetSession::Host(0, error)), client(host ? host->Port() : 0) {}
  bool Connect() { return host && ServiceUntil(*host, nullptr, [&] { return client.Poll(), client.connected; }); }
  std::string error;
  std::unique_ptr<EnetSession> host;
  RawClient client;
};

// A connector whose greeting has not come (lost on the way, ENet sending it
// again) but whose datagrams of ours do is a game: it keeps its slot while
// it speaks and is dropped the greeting's time after it falls silent. Bytes
// that are no packet of ours do not count.
struct SpeakingCase {
  const char* name;
  bool ours;
};
class EnetSessionPending : public testing::TestWithParam<SpeakingCase> {};

TEST_P(EnetSessionPending, DatagramsOfOursKeepAConnectorThatHasNotGreeted) {
  RawConnection c;
  ASSERT_TRUE(c.Connect()) << c.error;
  EnetSession* host = c.host.get();
  RawClient& client = c.client;
  const std::vector<std::uint8_t> datagram = GetParam().ours ? EncodePacket(Ping{0}) : std::vector<std::uint8_t>{1, 2, 3};
  const std::uint32_t start = NowMs();
  std::uint32_t sentAt = 0;
  // Speaking every 250 ms for longer than the greeting's time.
  const bool dropped = ServiceUntil(*host, nullptr, [&] {
    if (NowMs() - sentAt >= 250) client.SendDatagram(datagram), sentAt = NowMs();
    client.Poll();
    return client.disconnected;
  }, kGreetLimitMs + 1500);
  if (!GetParam().ours) {
    ASSERT_TRUE(dropped);
    EXPECT_LE(NowMs() - start, kGreetLimitMs + 1000);
    return;
  }
  ASSERT_FALSE(dropped) << "dropped while it spoke";
  const std::uint32_t quiet = NowMs();
  ASSERT_TRUE(ServiceUntil(*host, nullptr, [&] { return client.Poll(), client.disconnected; }, 6000));
  EXPECT_GE(NowMs() - quiet, kGreetLimitMs - 300);
  EXPECT_EQ(host->Status(), SessionStatus::Waiting);
}
INSTANTIATE_TEST_SUITE_P(Datagrams, EnetSessionPending,
                         testing::Values(SpeakingCase{"ours", true}, SpeakingCase{"not_ours", false}),
                         [](const testing::TestParamInfo<SpeakingCase>& info) { return info.param.name; });

TEST(EnetSession, AConnectorThatNeverGreetsIsDroppedAfterTwoSecondsAndAGameMayCome) {
  std::string error;
  auto host = EnetSession::Host(0, error);
  ASSERT_TRUE(host) << error;
  RawClient silent(host->Port());
  const std::uint32_t start = NowMs();
  ASSERT_TRUE(ServiceUntil(*host, nullptr, [&] { return silent.Poll(), silent.disconnected; }, 6000));
  EXPECT_TRUE(silent.connected);
  EXPECT_GE(NowMs() - start, kGreetLimitMs - 100);
  EXPECT_LE(NowMs() - start, kGreetLimitMs + 1500);
  EXPECT_EQ(host->Status(), SessionStatus::Waiting);
  // Another silent one, and a game at once: the game greets first and plays,
  // without waiting for the silent one's two seconds; the silent one is told
  // the game is taken.
  RawClient second(host->Port());
  ASSERT_TRUE(ServiceUntil(*host, nullptr, [&] { return second.Poll(), second.connected; }));
  auto join = EnetSession::Join("127.0.0.1", host->Port(), error);
  const std::uint32_t joined = NowMs();
  ASSERT_TRUE(ServiceUntil(*host, join.get(), [&] {
    second.Poll();
    return host->Status() == SessionStatus::Connected && join->Status() == SessionStatus::Connected;
  }));
  EXPECT_LT(NowMs() - joined, 1000u);
  EXPECT_TRUE(ServiceUntil(*host, join.get(), [&] { return second.Poll(), second.disconnected; }, 1000));
}

TEST(EnetSession, AThirdGameIsToldAtOnceThatTheGameIsTaken) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  std::string error;
  auto third = EnetSession::Join("127.0.0.1", p.host->Port(), error);
  ASSERT_TRUE(third) << error;
  const std::uint32_t start = NowMs();
  ASSERT_TRUE(ServiceUntil(*p.host, third.get(), [&] {
    p.join->Service(NowMs());
    return third->Status() != SessionStatus::Waiting;
  }));
  EXPECT_LE(NowMs() - start, 1500u);
  EXPECT_EQ(third->Status(), SessionStatus::Refused);
  EXPECT_EQ(third->Message(), kBusyMessage);
  // The two playing are not disturbed.
  EXPECT_EQ(p.host->Status(), SessionStatus::Connected);
  EXPECT_EQ(p.join->Status(), SessionStatus::Connected);
}

// The player falls silent (its game stopped, or killed) and another game
// greets: only one presenting the player's seat token takes its place; any
// other is told the game is taken, and the seat stays the player's. A
// room's joiner (a session on a host of its own, connecting with ConnectTo)
// presents its seat the same way.
struct RejoinCase {
  const char* name;
  enum { None, Wrong, Right } seat;
  bool room = false;
};
class EnetSessionRejoin : public testing::TestWithParam<RejoinCase> {};

TEST_P(EnetSessionRejoin, OnlyThePlayersSeatTakesItsPlace) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  // The host's token reaches the joiner after its greeting.
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] { return p.join->Seat() != 0; }));
  EXPECT_EQ(p.join->Seat(), p.host->Seat());
  const std::uint64_t seat = p.host->Seat();
  // The joiner says nothing more: past kRejoinAfterMs the seat may be taken.
  ASSERT_TRUE(ServiceUntil(*p.host, nullptr, [&] { return p.host->SilenceMs(NowMs()) >= kRejoinAfterMs + 50; }));
  const std::uint64_t presented = GetParam().seat == RejoinCase::Right ? seat
                                  : GetParam().seat == RejoinCase::Wrong ? seat ^ 1
                                                                         : 0;
  std::string error;
  std::unique_ptr<EnetSession> other;
  if (GetParam().room) {
    ENetHost* own = enet_host_create(nullptr, 2, 2, 0, 0);
    ASSERT_NE(own, nullptr);
    other = EnetSession::OnHost(own, false, nullptr, presented);
    ENetAddress loopback{};
    ASSERT_EQ(enet_address_set_host_ip(&loopback, "127.0.0.1"), 0);
    other->ConnectTo(loopback.host, p.host->Port());
  } else {
    other = EnetSession::Join("127.0.0.1", p.host->Port(), error, presented);
  }
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(ServiceUntil(*p.host, other.get(), [&] {
    return other->Status() != SessionStatus::Waiting && (other->Status() != SessionStatus::Connected || p.host->Rejoins() > 0);
  }));
  if (GetParam().seat == RejoinCase::Right) {
    EXPECT_EQ(other->Status(), SessionStatus::Connected);
    EXPECT_EQ(p.host->Rejoins(), 1u);
    EXPECT_EQ(p.host->Seat(), seat);
    EXPECT_TRUE(ServiceUntil(*p.host, other.get(), [&] { return p.host->SilenceMs(NowMs()) < 100; }));
  } else {
    EXPECT_EQ(other->Status(), SessionStatus::Refused);
    EXPECT_EQ(other->Message(), kBusyMessage);
    EXPECT_EQ(p.host->Rejoins(), 0u);
    EXPECT_EQ(p.host->Status(), SessionStatus::Connected);
    // The player's own game may still come back.
    auto again = EnetSession::Join("127.0.0.1", p.host->Port(), error, seat);
    ASSERT_TRUE(again) << error;
    ASSERT_TRUE(ServiceUntil(*p.host, again.get(), [&] { return p.host->Rejoins() > 0; }));
    EXPECT_TRUE(ServiceUntil(*p.host, again.get(), [&] { return again->Status() == SessionStatus::Connected; }));
  }
}
INSTANTIATE_TEST_SUITE_P(Seats, EnetSessionRejoin,
                         testing::Values(RejoinCase{"no_seat", RejoinCase::None}, RejoinCase{"another_seat", RejoinCase::Wrong},
                                         RejoinCase{"the_players_seat", RejoinCase::Right},
                                         RejoinCase{"another_seat_through_a_room", RejoinCase::Wrong, true},
                                         RejoinCase{"the_players_seat_through_a_room", RejoinCase::Right, true}),
                         [](const testing::TestParamInfo<RejoinCase>& info) { return info.param.name; });

TEST(EnetSession, APacketLargerThanTheProtocolNeedsIsNeverTaken) {
  // A raw client greets as a game of ours, then sends 4 MB in one packet.
  RawConnection c;
  ASSERT_TRUE(c.Connect()) << c.error;
  EnetSession* host = c.host.get();
  RawClient& hostile = c.client;
  const std::vector<std::uint8_t> hello = EncodePacket(Hello{});
  enet_peer_send(hostile.peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
  ASSERT_TRUE(ServiceUntil(*host, nullptr, [&] { return hostile.Poll(), host->Status() == SessionStatus::Connected; }));
  const std::uint64_t before = host->BytesReceived();
  std::vector<std::uint8_t> huge(4u << 20, 0xB7);
  enet_peer_send(hostile.peer, 0, enet_packet_create(huge.data(), huge.size(), ENET_PACKET_FLAG_RELIABLE));
  const std::vector<std::uint8_t> ping = EncodePacket(Ping{1});
  std::vector<std::uint8_t> got;
  std::size_t datagrams = 0;
  // Meanwhile the datagrams that follow still come: ENet dropped the giant,
  // nothing of it reached the session.
  ServiceUntil(*host, nullptr, [&] {
    hostile.Poll();
    enet_peer_send(hostile.peer, 1, enet_packet_create(ping.data(), ping.size(), ENET_PACKET_FLAG_UNSEQUENCED));
    while (host->Receive(got)) ++datagrams;
    return false;
  }, 1500);
  EXPECT_GT(datagrams, 10u);
  // What came besides the datagrams: nothing of the giant.
  EXPECT_LT(host->BytesReceived() - before - datagrams * ping.size() - host->Dropped() * ping.size(), 1024u);
  Packet message;
  EXPECT_FALSE(host->NextMessage(message));
}

TEST(EnetSession, ASetUpOfTheMostFilesArrivesWholeAndInOrder) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  // The set-up and 256 offers, sent in one go: more than one pass's queue.
  net::Setup setup;
  setup.match = 1;
  setup.mapName = setup.leftModel = setup.rightModel = "m";
  setup.files = kMaxContentFiles;
  p.host->SendMessage(setup);
  for (std::uint16_t i = 0; i < kMaxContentFiles; ++i)
    p.host->SendMessage(ContentOffer{1, i, "f" + std::to_string(i), {i, i}});
  // The joiner's first pass finds them all waiting.
  ServiceUntil(*p.host, nullptr, [] { return false; }, 300);
  std::vector<Packet> got;
  ASSERT_TRUE(ServiceUntil(*p.host, p.join.get(), [&] {
    Packet m;
    while (p.join->NextMessage(m)) got.push_back(m);
    return got.size() >= kMaxContentFiles + 1;
  }));
  ASSERT_EQ(got.size(), kMaxContentFiles + 1);
  EXPECT_TRUE(std::holds_alternative<net::Setup>(got[0]));
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(std::get<ContentOffer>(got[i]).index, i - 1);
}

TEST(EnetSession, AnIPv6AddressIsParsedWholeAndRefusedByName) {
  std::string host, error;
  std::uint16_t port = 0;
  ASSERT_TRUE(EnetSession::ParseAddress("::1", host, port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, kDefaultPort);
  ASSERT_TRUE(EnetSession::ParseAddress("[fe80::2]:9000", host, port));
  EXPECT_EQ(host, "fe80::2");
  EXPECT_EQ(port, 9000);
  EXPECT_FALSE(EnetSession::ParseAddress("[::1", host, port));
  EXPECT_FALSE(EnetSession::ParseAddress("[::1]x", host, port));
  EXPECT_FALSE(EnetSession::Join("::1", kDefaultPort, error));
  EXPECT_NE(error.find("IPv4 only"), std::string::npos) << error;
  EXPECT_NE(error.find("\"::1\""), std::string::npos) << error;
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
