// The impairment model: what it does to many packets matches its settings,
// the same seed plays the same faults again, and nothing at all is the
// perfect link. Its text form is read strictly.
#include "net/impairment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hk::net {
namespace {

// Feeds Impairment a made-up send clock, so thousands of packets are judged with no socket and no
// waiting. The rate test parses a setting text, lets Measure turn the fates from Decide into
// shares and delays, and compares these with the parsed numbers. The other link tests check fates
// packet by packet or compare whole schedules. A link remembers earlier packets, for its queue and
// for the start of a blackout, so each run builds its own Impairment and calls Decide with rising
// times. The text tests send settings through ParseImpairment and FormatImpairment and back.
struct Outcome {
  // Counts while Measure loops, shares once it returns: lost is divided by all packets sent, the
  // other three by those delivered.
  double lost = 0, duplicated = 0, reordered = 0, overtaken = 0;
  // Taken from packets that were not held back. The extremes start far outside the possible range
  // so that the first such packet replaces both.
  double mean_delay = 0, sd_delay = 0, min_delay = 1e9, max_delay = -1e9;
};

// Sends `count` packets `interval_ms` apart and measures what became of them.
// A packet is overtaken when one sent after it is delivered before it.
Outcome Measure(const ImpairmentSettings& s, int count, double interval_ms) {
  Impairment imp(s);
  Outcome o;
  int delivered = 0, in_order = 0;
  double sum = 0, sum2 = 0;
  // Arrival times of delivered packets in the order they were sent; the backward scan below relies
  // on that order.
  std::vector<double> first_copy;
  for (int i = 0; i < count; ++i) {
    const double sent = i * interval_ms;
    const PacketFate f = imp.Decide(sent);
    if (f.copies == 0) {
      o.lost += 1;
      continue;
    }
    ++delivered;
    first_copy.push_back(f.deliver_ms[0]);
    if (f.copies == 2) {
      o.duplicated += 1;
      EXPECT_GE(f.deliver_ms[1], f.deliver_ms[0]);
    }
    // Held-back packets stay out of the delay figures. A hold of 200 ms on 2 % of packets would
    // move the mean by 4 ms, far beyond the 0.5 ms the test allows.
    if (f.reordered) {
      o.reordered += 1;
    } else {
      ++in_order;
      const double d = f.deliver_ms[0] - sent;
      sum += d;
      sum2 += d * d;
      o.min_delay = std::min(o.min_delay, d);
      o.max_delay = std::max(o.max_delay, d);
    }
  }
  // Going from the last packet to the first, this holds the earliest arrival among packets sent
  // later. For arrivals 250, 60, 110 it becomes 110, then 60, and only the 250 counts as
  // overtaken. Equal arrivals do not count.
  double latest_later = 1e18;
  for (auto it = first_copy.rbegin(); it != first_copy.rend(); ++it) {
    if (latest_later < *it) o.overtaken += 1;
    latest_later = std::min(latest_later, *it);
  }
  o.lost /= count;
  // When everything is lost, delivered and in_order are 0 and these divisions give NaN, so a
  // caller must look at lost first.
  o.duplicated /= delivered;
  o.reordered /= delivered;
  o.overtaken /= delivered;
  o.mean_delay = sum / in_order;
  // Mean of the squares less the square of the mean. With equal delays rounding can leave this
  // just below zero, and the root would be NaN without the clamp.
  o.sd_delay = std::sqrt(std::max(0.0, sum2 / in_order - o.mean_delay * o.mean_delay));
  return o;
}

TEST(Impairment, MeasuredRatesFollowTheSettings) {
  const char* cases[] = {
      "latency=0",
      "rtt=150,jitter=20,loss=0.05,seed=7",
      "rtt=300,jitter=20,loss=0.15,dup=0.01,seed=3",
      "rtt=50,jitter=5,loss=0.3,dup=0.2,reorder=0.1,seed=11",
      "latency=10,reorder=0.02,reorder_ms=200,seed=5",
      "loss=1",
  };
  constexpr int kPackets = 40000;
  constexpr double kInterval = 50;   // wider than twice the jitter: no packet waits for an earlier one
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ImpairmentSettings s;
    std::string error;
    ASSERT_TRUE(ParseImpairment(text, s, error)) << error;
    const Outcome o = Measure(s, kPackets, kInterval);
    // At loss=0.3 the share over 40000 packets has a standard deviation of about 0.0023, so the
    // margin is more than three of them. Fixed seeds make the outcome repeat from run to run.
    EXPECT_NEAR(o.lost, s.loss, 0.008);
    // Nothing was delivered, so the remaining figures are not numbers.
    if (s.loss == 1) continue;
    EXPECT_NEAR(o.duplicated, s.duplicate, 0.008);
    EXPECT_NEAR(o.reordered, s.reorder, 0.008);
    EXPECT_NEAR(o.mean_delay, s.latency_ms, 0.5);
    // A jitter of 20 ms gives about 11.5 ms.
    EXPECT_NEAR(o.sd_delay, s.jitter_ms / std::sqrt(3.0), 0.5);   // uniform over +-jitter
    EXPECT_GE(o.min_delay, s.latency_ms - s.jitter_ms);
    EXPECT_LE(o.max_delay, s.latency_ms + s.jitter_ms);
    // Only held-back packets are overtaken; the hold is long enough that
    // most of them are.
    EXPECT_LE(o.overtaken, o.reordered + 1e-12);
    // A quarter of the set share is enough: reorder=0.02 asks for more than 0.005.
    if (s.reorder > 0) {
      EXPECT_GT(o.overtaken, s.reorder / 4);
    }
  }
}

// Jitter alone never reorders: a packet that would arrive before one sent
// earlier waits for it, as in a queue.
TEST(Impairment, JitterAloneKeepsTheOrder) {
  // Packets leave 5 ms apart with up to 40 ms of jitter, so neighbours would often cross. If one
  // sent at 0 arrives at 115, one sent at 5 that drew 35 ms is due at 40 but is delivered at 115.
  ImpairmentSettings s;
  s.latency_ms = 75;
  s.jitter_ms = 40;
  Impairment imp(s);
  double last = -1;
  int waited = 0;
  for (int i = 0; i < 5000; ++i) {
    const double sent = i * 5.0;
    const PacketFate f = imp.Decide(sent);
    ASSERT_EQ(f.copies, 1);
    EXPECT_GE(f.deliver_ms[0], last);
    // Waiting cannot break the packet's own upper bound, because the earlier packet it waits for
    // was sent sooner under the same bound.
    EXPECT_LE(f.deliver_ms[0] - sent, s.latency_ms + s.jitter_ms);
    // An exactly equal time is the mark of a packet that took over the arrival of the one before
    // it.
    if (f.deliver_ms[0] == last) ++waited;
    last = f.deliver_ms[0];
  }
  EXPECT_GT(waited, 100);   // the queue did hold packets back
}

// Starts a new link each time, so two calls with equal arguments both begin at the first draw.
std::vector<PacketFate> Schedule(const ImpairmentSettings& s, std::uint64_t stream, int count) {
  Impairment imp(s, stream);
  std::vector<PacketFate> out;
  for (int i = 0; i < count; ++i) out.push_back(imp.Decide(i * 7.0));
  return out;
}

// Times are compared bit for bit, since a replay must not differ even by rounding. Only the first
// `copies` entries of deliver_ms are read.
bool Same(const std::vector<PacketFate>& a, const std::vector<PacketFate>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].copies != b[i].copies || a[i].reordered != b[i].reordered) return false;
    for (int c = 0; c < a[i].copies; ++c)
      if (a[i].deliver_ms[c] != b[i].deliver_ms[c]) return false;
  }
  return true;
}

TEST(Impairment, SameSeedSameSchedule) {
  // Every kind of random fault is switched on, so a draw that was not repeatable would show in the
  // schedule.
  ImpairmentSettings s;
  s.latency_ms = 60;
  s.jitter_ms = 15;
  s.loss = 0.2;
  s.duplicate = 0.1;
  s.reorder = 0.1;
  s.seed = 42;
  EXPECT_TRUE(Same(Schedule(s, 0, 2000), Schedule(s, 0, 2000)));
  EXPECT_FALSE(Same(Schedule(s, 0, 2000), Schedule(s, 1, 2000)));   // the other direction
  ImpairmentSettings other = s;
  other.seed = 43;
  EXPECT_FALSE(Same(Schedule(s, 0, 2000), Schedule(other, 0, 2000)));
}

TEST(Impairment, NothingSetIsThePerfectLink) {
  const ImpairmentSettings s;
  EXPECT_TRUE(s.Perfect());
  Impairment imp(s);
  for (int i = 0; i < 10000; ++i) {
    // Multiples of 0.25 are exact in binary, which lets the arrival be compared with == below.
    const double sent = i * 0.25;
    const PacketFate f = imp.Decide(sent);
    ASSERT_EQ(f.copies, 1);
    ASSERT_FALSE(f.reordered);
    ASSERT_EQ(f.deliver_ms[0], sent);
  }
}

TEST(Impairment, ABlackoutLosesEverythingSentInItAndNothingElse) {
  ImpairmentSettings s;
  std::string error;
  ASSERT_TRUE(ParseImpairment("rtt=100,blackout=2:1.5", s, error)) << error;
  EXPECT_FALSE(s.Perfect());
  Impairment imp(s);
  // The clock of the first packet is the blackout's origin.
  for (int i = 0; i < 500; ++i) {
    // Starting at 10000 tells the two origins apart: counted from clock zero, the blackout would
    // be over before the first packet.
    const double sent = 10000 + i * 10.0;
    const double since = sent - 10000;
    const PacketFate f = imp.Decide(sent);
    // The start belongs to the blackout and the end does not: the packet at 2000 ms is lost, the
    // one at 3490 too, and the one at 3500 arrives.
    ASSERT_EQ(f.copies, since >= 2000 && since < 3500 ? 0 : 1) << "at " << since << " ms";
  }
  // Read back from its text form.
  ImpairmentSettings back;
  ASSERT_TRUE(ParseImpairment(FormatImpairment(s), back, error)) << FormatImpairment(s) << ": " << error;
  EXPECT_EQ(back.blackout_at_ms, 2000);
  EXPECT_EQ(back.blackout_ms, 1500);
}

TEST(ImpairmentText, ReadsTheCompactForm) {
  struct Case {
    const char* text;
    // Expected values after conversion: rtt is halved into latency, percentages become fractions,
    // and a text that leaves out reorder_ms and seed gets 50 and 1.
    double latency, jitter, loss, dup, reorder, reorder_ms;
    std::uint64_t seed;
  };
  const Case cases[] = {
      {"rtt=150,jitter=20,loss=0.05,dup=0.01,reorder=0.02,seed=7", 75, 20, 0.05, 0.01, 0.02, 50, 7},
      {"latency=30", 30, 0, 0, 0, 0, 50, 1},
      {" loss = 5% , rtt=0.5 ", 0.25, 0, 0.05, 0, 0, 50, 1},
      {"reorder=100%,reorder_ms=120,seed=18446744073709551615", 0, 0, 0, 0, 1, 120, 18446744073709551615ull},
      {"", 0, 0, 0, 0, 0, 50, 1},
      {"none", 0, 0, 0, 0, 0, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ImpairmentSettings s;
    s.loss = 0.9;   // overwritten entirely
    std::string error;
    ASSERT_TRUE(ParseImpairment(c.text, s, error)) << error;
    EXPECT_DOUBLE_EQ(s.latency_ms, c.latency);
    EXPECT_DOUBLE_EQ(s.jitter_ms, c.jitter);
    EXPECT_DOUBLE_EQ(s.loss, c.loss);
    EXPECT_DOUBLE_EQ(s.duplicate, c.dup);
    EXPECT_DOUBLE_EQ(s.reorder, c.reorder);
    EXPECT_DOUBLE_EQ(s.reorder_ms, c.reorder_ms);
    EXPECT_EQ(s.seed, c.seed);
    // Its own text form reads back the same.
    ImpairmentSettings back;
    ASSERT_TRUE(ParseImpairment(FormatImpairment(s), back, error)) << FormatImpairment(s) << ": " << error;
    // Exact equality here, unlike the checks against the table: the written text must carry enough
    // digits to give back the very same double.
    EXPECT_EQ(back.latency_ms, s.latency_ms);
    EXPECT_EQ(back.loss, s.loss);
    EXPECT_EQ(back.reorder_ms, s.reorder_ms);
    // The largest 64-bit seed in the table would be rounded if it passed through a double on the
    // way.
    EXPECT_EQ(back.seed, s.seed);
  }
}

TEST(ImpairmentText, WritesPlainNumbers) {
  ImpairmentSettings s;
  std::string error;
  ASSERT_TRUE(ParseImpairment("rtt=150,jitter=20,loss=5%,dup=0.01,reorder=0.02,seed=7", s, error)) << error;
  // The form written is the normalised one: rtt=150 comes out as latency=75, 5% as 0.05, and
  // reorder_ms appears although it was not given.
  EXPECT_EQ(FormatImpairment(s), "latency=75,jitter=20,loss=0.05,dup=0.01,reorder=0.02,reorder_ms=50,seed=7");
}

TEST(ImpairmentText, RefusesGarbageAndSaysWhy) {
  struct Case {
    const char* text;
    // A part of the message, not all of it. The last row also shows that a control character is
    // printed as '?'.
    const char* says;
  };
  const Case cases[] = {
      {"rtt", "expected KEY=VALUE"},
      {"rtt=150,,loss=0.1", "expected KEY=VALUE"},
      {"rtt=fast", "rtt must be a number"},
      {"rtt=-5", "rtt must be a number"},
      {"rtt=150ms", "rtt must be a number"},
      {"jitter=1e9", "jitter must be a number"},
      {"latency=nan", "latency must be a number"},
      {"latency=+5", "latency must be a number"},
      {"loss=1.5", "loss must be a fraction"},
      {"loss=-0.1", "loss must be a fraction"},
      {"dup=200%", "dup must be a fraction"},
      {"reorder=", "reorder must be a fraction"},
      {"seed=-1", "seed must be an unsigned integer"},
      {"seed=7x", "seed must be an unsigned integer"},
      {"seed=99999999999999999999", "seed must be an unsigned integer"},
      {"bandwidth=10", "unknown setting 'bandwidth'"},
      {"loss=0.1,loss=0.2", "'loss' is given twice"},
      {"rtt=100,latency=50", "either rtt or latency"},
      {"blackout=5", "blackout must be AT:SECONDS"},
      {"blackout=5:-1", "blackout must be AT:SECONDS"},
      {"blackout=a:2", "blackout must be AT:SECONDS"},
      {"rtt=1\x01", "rtt must be a number of milliseconds from 0 to 60000, not '1?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ImpairmentSettings s;
    // Neither the default nor a value from the table. Some rows begin with a valid setting, as in
    // "rtt=150,,loss=0.1", so nothing may be stored before the whole text is accepted.
    s.latency_ms = 12;
    std::string error;
    EXPECT_FALSE(ParseImpairment(c.text, s, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(s.latency_ms, 12);   // untouched
  }
}

}  // namespace
}  // namespace hk::net
