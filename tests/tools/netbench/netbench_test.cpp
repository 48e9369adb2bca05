// The measurement of online matches: a match over a bad network ends on both
// peers with every confirmed frame's hash alike, and a state nudged on one
// peer is found as a desync, so the benchmark's "no desyncs" means something.
#include "netbench.h"

#include <gtest/gtest.h>

namespace hk::netbench {
namespace {

MatchSetup Over(double rtt, double loss) {
  MatchSetup s;
  s.gameDir = HK_GAME_DIR;
  s.map = "FuelFight";
  s.frames = 400;
  s.seed = 5;
  s.network.latency_ms = rtt / 2;
  s.network.jitter_ms = rtt > 0 ? 20 : 0;
  s.network.loss = loss;
  return s;
}

TEST(NetBench, AMatchOverABadNetworkEndsAlikeOnBoth) {
  for (const double rtt : {0.0, 150.0}) {
    SCOPED_TRACE(rtt);
    const MatchOutcome o = PlayMatch(Over(rtt, 0.05));
    ASSERT_TRUE(o.loaded);
    EXPECT_TRUE(o.ended);
    EXPECT_FALSE(o.desynced);
    EXPECT_FALSE(o.lost);
    EXPECT_GT(o.frames, 50u);
    EXPECT_EQ(o.framesCompared, o.frames);
    EXPECT_GT(o.bytes[0], 0u);
    EXPECT_GT(o.bytes[1], 0u);
    std::uint64_t rollbacks = 0;
    for (std::uint64_t n : o.depths) rollbacks += n;
    EXPECT_GT(rollbacks, 0u);   // random keys are mispredicted
    EXPECT_GE(o.maxRollback, 1u);
  }
}

TEST(NetBench, ANudgedStateIsFoundAsADesync) {
  MatchSetup s = Over(100, 0.05);
  s.nudgeJoinerAfter = 40;
  const MatchOutcome o = PlayMatch(s);
  ASSERT_TRUE(o.loaded);
  EXPECT_TRUE(o.desynced);
  EXPECT_FALSE(o.ended);
}

}  // namespace
}  // namespace hk::netbench
