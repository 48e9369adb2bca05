// LAN discovery on loopback only: the search asks 127.0.0.1 and broadcasts
// nothing, and the announcer is told to answer any network. Broadcast
// itself is tested between network namespaces (tools/sim/lan_bridge_test.sh).
#include "net/lan_discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace hk::net {
namespace {

std::uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A plain socket of a test, asking the announcer directly.
struct Asker {
  Asker() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Asker() { close(fd); }
  void Send(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Every datagram waiting (the kernel has them once sendto returned on loopback).
  std::vector<std::vector<std::uint8_t>> Take() const {
    std::vector<std::vector<std::uint8_t>> out;
    std::uint8_t buffer[2048];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }
  int fd;
};

std::unique_ptr<LanAnnouncer> Announcer() {
  std::string error;
  auto a = LanAnnouncer::Open(0, 7641, error);
  EXPECT_NE(a, nullptr) << error;
  if (a) {
    a->AnswerAnyNetwork();
    a->SetGame("Кирилл", "FuelFight");
  }
  return a;
}

TEST(LanDiscovery, AHostingGameIsFoundWithItsNameMapAndPort) {
  auto host = Announcer();
  ASSERT_NE(host, nullptr);
  std::string error;
  auto search = LanSearch::Open(host->ListenPort(), error, false);
  ASSERT_NE(search, nullptr) << error;
  search->AlsoAsk(Loopback());
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t now = 0;
  while (search->Games().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    search->Poll(now);
    host->Poll(now);
    now += 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(search->Games().size(), 1u);
  const LanGame& g = search->Games()[0];
  EXPECT_EQ(g.Address(), "127.0.0.1:7641");
  EXPECT_EQ(g.hostName, "Кирилл");
  EXPECT_EQ(g.mapName, "FuelFight");
  // Gone quiet for more than 5 s, it leaves the list.
  host.reset();
  search->Poll(now + 6000);
  EXPECT_TRUE(search->Games().empty());
}

// Only a query of the one size and layout is answered, and the answer is
// exactly as large: never larger than what asked for it.
TEST(LanDiscovery, OnlyWellFormedQueriesAreAnsweredAndNeverAmplified) {
  auto host = Announcer();
  ASSERT_NE(host, nullptr);
  Asker asker;
  const std::vector<std::uint8_t> good = EncodeLanQuery(42);
  std::vector<std::uint8_t> padded = good, shorter = good, dirty = good, answer = EncodeLanAnswer(42, 5, 1, "a", "b");
  padded.push_back(0);
  shorter.pop_back();
  dirty.back() = 1;
  for (const auto* bad : {&padded, &shorter, &dirty, &answer}) asker.Send(host->ListenPort(), *bad);
  asker.Send(host->ListenPort(), std::vector<std::uint8_t>(1400, 0xFF));
  host->Poll(0);
  EXPECT_TRUE(asker.Take().empty());
  EXPECT_EQ(host->Ignored(), 5u);
  asker.Send(host->ListenPort(), good);
  host->Poll(0);
  const auto answers = asker.Take();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].size(), good.size());
  const auto g = DecodeLanAnswer(answers[0].data(), answers[0].size(), 42);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->port, 7641);
  // Another query's nonce is not ours.
  EXPECT_FALSE(DecodeLanAnswer(answers[0].data(), answers[0].size(), 43).has_value());
}

// A flood from one address gets two answers a second; names are cut to
// their bound and an answer with control characters is refused.
TEST(LanDiscovery, AnswersAreBoundedAndNamesChecked) {
  auto host = Announcer();
  ASSERT_NE(host, nullptr);
  Asker asker;
  for (int i = 0; i < 50; ++i) asker.Send(host->ListenPort(), EncodeLanQuery(7));
  host->Poll(5000);
  host->Poll(5000);
  EXPECT_EQ(asker.Take().size(), 2u);
  EXPECT_EQ(host->Answered(), 2u);
  for (int i = 0; i < 3; ++i) asker.Send(host->ListenPort(), EncodeLanQuery(7));
  host->Poll(6000);  // the next second
  EXPECT_EQ(asker.Take().size(), 2u);

  const std::vector<std::uint8_t> longNames = EncodeLanAnswer(1, 5, 9, std::string(100, 'x'), std::string(100, 'y'));
  ASSERT_EQ(longNames.size(), kLanDatagram);
  const auto cut = DecodeLanAnswer(longNames.data(), longNames.size(), 1);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->hostName.size(), kLanNameMax);
  const std::vector<std::uint8_t> control = EncodeLanAnswer(1, 5, 9, "a\nb", "map");
  EXPECT_FALSE(DecodeLanAnswer(control.data(), control.size(), 1).has_value());
}

}  // namespace
}  // namespace hk::net
