// The simulated network: packets arrive when and in the order the
// impairment model says, only once the caller's clock gets there, and every
// packet and byte is counted on each direction.
#include "net/simulated_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace hk::net {
namespace {

using Side = SimulatedNetwork::Side;

std::vector<std::uint8_t> Packet(std::uint32_t n, std::size_t size = 8) {
  std::vector<std::uint8_t> p(size, 0xAB);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return p;
}
std::uint32_t Number(const std::vector<std::uint8_t>& p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

TEST(SimulatedNetwork, PerfectLinkDeliversAtOnceInOrder) {
  SimulatedNetwork net{ImpairmentSettings{}};
  for (std::uint32_t i = 0; i < 5; ++i) {
    const auto p = Packet(i, 10 + i);
    net.a().Send(p.data(), p.size());
  }
  std::vector<std::uint8_t> got;
  EXPECT_FALSE(net.a().Receive(got));   // nothing came back to A
  for (std::uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(net.b().Receive(got));
    EXPECT_EQ(Number(got), i);
    EXPECT_EQ(got.size(), 10 + i);
  }
  EXPECT_FALSE(net.b().Receive(got));
  const auto& c = net.counts(Side::A);
  EXPECT_EQ(c.packets_sent, 5u);
  EXPECT_EQ(c.bytes_sent, 10u + 11 + 12 + 13 + 14);
  EXPECT_EQ(c.packets_received, 5u);
  EXPECT_EQ(c.bytes_received, c.bytes_sent);
  EXPECT_EQ(net.counts(Side::B).packets_sent, 0u);
}

TEST(SimulatedNetwork, NothingArrivesBeforeTheClockGetsThere) {
  ImpairmentSettings s;
  s.latency_ms = 40;   // a round trip of 80 ms
  SimulatedNetwork net(s);
  const auto ping = Packet(1);
  net.a().Send(ping.data(), ping.size());
  EXPECT_EQ(net.NextDeliveryMs(), 40);
  std::vector<std::uint8_t> got;
  net.AdvanceTo(39.9);
  EXPECT_FALSE(net.b().Receive(got));
  net.AdvanceTo(40);
  ASSERT_TRUE(net.b().Receive(got));
  net.b().Send(got.data(), got.size());
  net.AdvanceTo(10);   // the clock never goes back
  EXPECT_EQ(net.now_ms(), 40);
  net.Advance(39.9);
  EXPECT_FALSE(net.a().Receive(got));
  net.Advance(0.1);
  ASSERT_TRUE(net.a().Receive(got));
  EXPECT_EQ(Number(got), 1u);
  EXPECT_LT(net.NextDeliveryMs(), 0);
}

// Each direction follows its own draw of the model: the packets a side
// receives, the steps at which they become receivable and their order are
// those of an impairment decided for the same send times, whatever the other
// direction carries meanwhile.
TEST(SimulatedNetwork, DeliveryFollowsTheModelEachWay) {
  ImpairmentSettings ab, ba;
  std::string error;
  ASSERT_TRUE(ParseImpairment("rtt=150,jitter=20,loss=0.1,dup=0.05,reorder=0.05,seed=9", ab, error));
  ASSERT_TRUE(ParseImpairment("rtt=60,jitter=30,loss=0.2,dup=0.1,reorder=0.1,seed=9", ba, error));
  SimulatedNetwork net(ab, ba);
  Impairment model[2] = {Impairment(ab, 0), Impairment(ba, 1)};
  struct Expected {
    double at;
    std::uint32_t n;
  };
  std::vector<Expected> expected[2];
  struct Got {
    double step;
    std::uint32_t n;
  };
  std::vector<Got> got[2];
  constexpr double kStep = 1;
  std::uint32_t sent = 0;
  std::uint64_t bytes[2] = {0, 0};
  for (int step = 0; step < 6000; ++step) {
    net.AdvanceTo(step * kStep);
    for (int side = 0; side < 2; ++side) {
      DatagramLink& from = net.link(static_cast<Side>(side));
      // A sends every 16 ms, B every 33 ms; sizes vary.
      if (step % (side == 0 ? 16 : 33) == 0 && step < 5000) {
        const auto p = Packet(sent, 8 + sent % 50);
        from.Send(p.data(), p.size());
        bytes[side] += p.size();
        const PacketFate f = model[side].Decide(net.now_ms());
        for (int c = 0; c < f.copies; ++c) expected[side].push_back({f.deliver_ms[c], sent});
        ++sent;
      }
      std::vector<std::uint8_t> p;
      DatagramLink& to = net.link(static_cast<Side>(1 - side));
      while (to.Receive(p)) got[side].push_back({net.now_ms(), Number(p)});
    }
  }
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side == 0 ? "A to B" : "B to A");
    std::stable_sort(expected[side].begin(), expected[side].end(),
                     [](const Expected& x, const Expected& y) { return x.at < y.at; });
    ASSERT_EQ(got[side].size(), expected[side].size());
    int overtaken = 0;
    for (std::size_t i = 0; i < got[side].size(); ++i) {
      EXPECT_EQ(got[side][i].n, expected[side][i].n) << i;
      EXPECT_EQ(got[side][i].step, std::ceil(expected[side][i].at / kStep) * kStep) << i;
      if (i > 0 && got[side][i].n < got[side][i - 1].n) ++overtaken;
    }
    EXPECT_GT(overtaken, 0);   // the reordering did happen
    const auto& c = net.counts(static_cast<Side>(side));
    EXPECT_EQ(c.bytes_sent, bytes[side]);
    EXPECT_EQ(c.packets_received, got[side].size());
    EXPECT_EQ(c.packets_received, c.packets_sent - c.packets_dropped + c.packets_duplicated);
    EXPECT_GT(c.packets_dropped, 0u);
    EXPECT_GT(c.packets_duplicated, 0u);
  }
}

}  // namespace
}  // namespace hk::net
