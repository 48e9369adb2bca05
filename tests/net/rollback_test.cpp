// Two rollback controllers over an in-memory link that loses, duplicates,
// delays and reorders packets by a fixed pattern: they play the same match as
// a plain local run of the same keys, find a divergence on both sides, end at
// an agreed frame, and never play a re-run frame's sounds twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "core_match.h"
#include "net/rollback.h"
#include "net/simulated_network.h"

namespace hk::net {
namespace {

using test::Folder;
using test::CoreMatch;

// One direction of the link: packet i is lost when i % lossEvery == lossAt,
// sent twice when i % dupEvery == 0, and arrives latency + (i % 3) * spread
// ms after it was sent, so packets overtake each other.
struct Fault {
  std::uint32_t latency = 60, spread = 25, lossEvery = 9, lossAt = 4, dupEvery = 13;
};

class Pipe {
 public:
  explicit Pipe(Fault f) : fault_(f) {}
  void Put(const std::uint8_t* data, std::size_t size, std::uint32_t now) {
    const std::uint32_t i = sent_++;
    if (fault_.lossEvery && i % fault_.lossEvery == fault_.lossAt) return;
    const std::uint32_t at = now + fault_.latency + (i % 3) * fault_.spread;
    queue_.push_back({at, order_++, std::vector<std::uint8_t>(data, data + size)});
    if (fault_.dupEvery && i % fault_.dupEvery == 0) queue_.push_back({at + 7, order_++, queue_.back().bytes});
  }
  bool Take(std::vector<std::uint8_t>& out, std::uint32_t now) {
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if (it->at <= now && (best == queue_.end() || std::tie(it->at, it->order) < std::tie(best->at, best->order)))
        best = it;
    if (best == queue_.end()) return false;
    out = std::move(best->bytes);
    queue_.erase(best);
    return true;
  }
  void Inject(std::vector<std::uint8_t> bytes) { queue_.push_front({0, order_++, std::move(bytes)}); }

 private:
  struct Packet {
    std::uint32_t at, order;
    std::vector<std::uint8_t> bytes;
  };
  Fault fault_;
  std::deque<Packet> queue_;
  std::uint32_t sent_ = 0, order_ = 0;
};

struct Clock {
  std::uint32_t now = 1000;
};

class End : public DatagramLink {
 public:
  End(Pipe& out, Pipe& in, Clock& clock) : out_(out), in_(in), clock_(clock) {}
  void Send(const std::uint8_t* data, std::size_t size) override { out_.Put(data, size, clock_.now); }
  bool Receive(std::vector<std::uint8_t>& packet) override { return in_.Take(packet, clock_.now); }

 private:
  Pipe& out_;
  Pipe& in_;
  Clock& clock_;
};

struct Confirmed {
  std::uint32_t frame;
  FrameInput input;
  std::int32_t stoppedAt;
  std::uint64_t hash;
};

// Counts the sounds heard, by frame and kind.
class Ears : public MatchEvents {
 public:
  explicit Ears(MatchCore& core, std::uint32_t firstTick) : core_(core), firstTick_(firstTick) {}
  void MatchSoundPlayed(MatchSound sound, const TSprite&) override {
    ++heard[{(core_.MatchTick - firstTick_) / kFrameMs, sound}];
  }
  void MatchOver() override {}
  std::map<std::pair<std::uint32_t, MatchSound>, int> heard;

 private:
  MatchCore& core_;
  std::uint32_t firstTick_;
};

constexpr std::uint32_t kFirstTick = 5000;

test::GameFolderSpec Arena(bool moved = false) {
  return Folder(100, 250, 460, 250, {{1, 60, 300}, {2, moved ? 421 : 420, 280}, {7, 200, 400}});
}

class Peer final : public RollbackHost {
 public:
  Peer(bool moved = false) : match(Arena(moved)), ears(match.state(), kFirstTick) { match.state().Events = &ears; }
  MatchCore& Core() override { return match.state(); }
  FrameResult ShowFrame(const FrameInput& input) override {
    shown.push_back(input);
    return Core().Step(input);
  }
  void FrameConfirmed(std::uint32_t frame, const FrameInput& input, const FrameResult& result,
                      std::uint64_t hash) override {
    confirmed.push_back({frame, input, result.stoppedAt, hash});
  }
  CoreMatch match;
  Ears ears;
  std::vector<Confirmed> confirmed;
  std::vector<std::uint8_t> ranWith;  // the keys of each Advance that ran a frame
  std::vector<FrameInput> shown;      // every frame shown, in order
};

// Keys held for a few frames at a time, each player in a rhythm of its own.
class Player {
 public:
  Player(std::uint32_t seed, std::uint8_t allowed) : random_(seed), allowed_(allowed) {}
  std::uint8_t Next() {
    if (left_-- == 0) {
      keys_ = static_cast<std::uint8_t>(random_() & allowed_);
      left_ = 2 + random_() % 9;
    }
    return keys_;
  }

 private:
  std::mt19937 random_;
  std::uint8_t allowed_;
  std::uint8_t keys_ = 0;
  std::uint32_t left_ = 0;
};

struct Duel {
  Duel(Fault ab, Fault ba, int delay, bool moved = false)
      : a(false), b(moved), toB(ab), toA(ba), linkA(toB, toA, clock), linkB(toA, toB, clock),
        ca(a, linkA, {1, 1, kFirstTick, delay, false}, clock.now),
        cb(b, linkB, {2, 1, kFirstTick, delay, false}, clock.now) {}
  // One frame time on both peers, B a little later than A.
  void Tick(std::uint8_t keysA, std::uint8_t keysB) {
    clock.now += 15;
    if (ca.Advance(clock.now, keysA)) a.ranWith.push_back(keysA);
    clock.now += 16;
    if (cb.Advance(clock.now, keysB)) b.ranWith.push_back(keysB);
  }
  Peer a, b;
  Clock clock;
  Pipe toB, toA;
  End linkA, linkB;
  RollbackController ca, cb;
};

// The confirmed frames of a peer played again on a plain match: each hash
// equal, and the keys those each player pressed.
void ExpectPlainRunAgrees(const Peer& peer, int delay, const std::vector<std::uint8_t>& keys1,
                          const std::vector<std::uint8_t>& keys2) {
  CoreMatch plain(Arena());
  for (std::size_t f = 0; f < peer.confirmed.size(); ++f) {
    const Confirmed& c = peer.confirmed[f];
    ASSERT_EQ(c.frame, f);
    EXPECT_EQ(c.input.tick, kFirstTick + f * kFrameMs);
    const auto pressed = [&](const std::vector<std::uint8_t>& keys) -> std::uint8_t {
      return f < static_cast<std::size_t>(delay) ? 0 : keys.at(f - static_cast<std::size_t>(delay));
    };
    EXPECT_EQ(c.input.keys[0], pressed(keys1)) << "frame " << f;
    EXPECT_EQ(c.input.keys[1], pressed(keys2)) << "frame " << f;
    plain.state().Step(c.input);
    ASSERT_EQ(plain.state().StateHash(), c.hash) << "frame " << f;
  }
}

struct LinkCase {
  const char* name;
  Fault ab, ba;
  int delay;
};

class RollbackOverLink : public testing::TestWithParam<LinkCase> {};

TEST_P(RollbackOverLink, PlaysTheSameMatchAsAPlainRunOfTheSameKeys) {
  const LinkCase& c = GetParam();
  Duel d(c.ab, c.ba, c.delay);
  Player p1(11, control::kAll), p2(22, control::kAll);
  for (int t = 0; t < 300; ++t) d.Tick(p1.Next(), p2.Next());
  // The first player leaves; both end on the same frame.
  d.ca.Leave();
  for (int t = 0; t < 200 && !(d.ca.State() == RollbackState::Ended && d.cb.State() == RollbackState::Ended); ++t)
    d.Tick(p1.Next(), p2.Next());
  ASSERT_EQ(d.ca.State(), RollbackState::Ended);
  ASSERT_EQ(d.cb.State(), RollbackState::Ended);
  EXPECT_EQ(d.ca.EndFrame(), d.cb.EndFrame());
  EXPECT_FALSE(d.ca.EndedByRules());
  EXPECT_GT(d.ca.EndFrame(), 250);
  ASSERT_EQ(d.a.confirmed.size(), static_cast<std::size_t>(d.ca.EndFrame() + 1));
  ASSERT_EQ(d.b.confirmed.size(), d.a.confirmed.size());
  for (std::size_t f = 0; f < d.a.confirmed.size(); ++f) {
    EXPECT_EQ(d.a.confirmed[f].input.keys, d.b.confirmed[f].input.keys) << f;
    EXPECT_EQ(d.a.confirmed[f].hash, d.b.confirmed[f].hash) << f;
  }
  // Both matches stand where the last frame left them.
  EXPECT_EQ(d.a.match.state().StateHash(), d.a.confirmed.back().hash);
  EXPECT_EQ(d.b.match.state().StateHash(), d.a.confirmed.back().hash);
  ExpectPlainRunAgrees(d.a, c.delay, d.a.ranWith, d.b.ranWith);
  // The link's faults made predictions fail, and the peers stayed in step.
  EXPECT_GT(d.ca.Stats().rollbacks + d.cb.Stats().rollbacks, 10u);
  EXPECT_LE(d.ca.Stats().maxRollback, kMaxPrediction);
  EXPECT_EQ(d.ca.Stats().desyncs + d.cb.Stats().desyncs, 0u);
  EXPECT_EQ(d.ca.Stats().dropped + d.cb.Stats().dropped, 0u);
  EXPECT_GE(d.ca.Stats().rttMs, c.ab.latency + c.ba.latency);
}

const LinkCase kLinks[] = {
    {"clean_delay0", {5, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, 0},
    {"lossy_reordering_delay1", {60, 25, 9, 4, 13}, {70, 20, 7, 2, 11}, 1},
    {"slow_one_way_delay2", {120, 30, 5, 1, 0}, {40, 10, 0, 0, 3}, 2},
};
INSTANTIATE_TEST_SUITE_P(Links, RollbackOverLink, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A link of the targets' conditions: 75 ms each way (150 ms round trip),
// +-20 ms of jitter, 5 % of packets lost, drawn from a seeded generator.
class RandomPipe {
 public:
  explicit RandomPipe(std::uint32_t seed) : random_(seed) {}
  void Put(const std::uint8_t* data, std::size_t size, std::uint32_t now) {
    if (random_() % 100 < 5) return;
    const std::uint32_t at = now + 55 + random_() % 41;
    queue_.push_back({at, std::vector<std::uint8_t>(data, data + size)});
  }
  bool Take(std::vector<std::uint8_t>& out, std::uint32_t now) {
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if (it->first <= now && (best == queue_.end() || it->first < best->first)) best = it;
    if (best == queue_.end()) return false;
    out = std::move(best->second);
    queue_.erase(best);
    return true;
  }

 private:
  std::mt19937 random_;
  std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> queue_;
};

class RandomEnd : public DatagramLink {
 public:
  RandomEnd(RandomPipe& out, RandomPipe& in, Clock& clock) : out_(out), in_(in), clock_(clock) {}
  void Send(const std::uint8_t* data, std::size_t size) override { out_.Put(data, size, clock_.now); }
  bool Receive(std::vector<std::uint8_t>& packet) override { return in_.Take(packet, clock_.now); }

 private:
  RandomPipe& out_;
  RandomPipe& in_;
  Clock& clock_;
};

std::uint32_t Percentile99(const RollbackStats& s) {
  std::uint64_t total = 0;
  for (std::uint32_t n : s.depths) total += n;
  std::uint64_t seen = 0;
  for (std::size_t d = 0; d < s.depths.size(); ++d) {
    seen += s.depths[d];
    if (seen * 100 >= total * 99) return static_cast<std::uint32_t>(d);
  }
  return 0;
}

TEST(Rollback, AMinuteAt150MsRoundTripWithJitterAndLossStaysWithinItsTargets) {
  Clock clock;
  RandomPipe toB(7), toA(8);
  RandomEnd linkA(toB, toA, clock), linkB(toA, toB, clock);
  Player p1(3, control::kAll), p2(4, control::kAll);
  // A minute of frame times, match after match (random keys lose lives fast).
  const int frameTimes = 60000 / static_cast<int>(kFrameMs);
  int t = 0, frames = 0;
  std::uint64_t bytes[2] = {0, 0};
  std::uint32_t stalls[2] = {0, 0}, desyncs = 0, rollbacks = 0;
  RollbackStats all;
  for (std::uint16_t match = 1; t < frameTimes; ++match) {
    Peer a, b;
    // Frame 0 starts on both at about the same moment, as the session starts it.
    RollbackController ca(a, linkA, {1, match, kFirstTick, InputDelayFor(150)}, clock.now);
    RollbackController cb(b, linkB, {2, match, kFirstTick, InputDelayFor(150)}, clock.now);
    for (; t < frameTimes && ca.State() == RollbackState::Running; ++t) {
      clock.now += 15;
      ca.Advance(clock.now, p1.Next());
      clock.now += 16;
      cb.Advance(clock.now, p2.Next());
    }
    // The other peer ends too once it has the last keys.
    for (int n = 0; n < 50 && ca.State() == RollbackState::Ended && cb.State() == RollbackState::Running; ++n) {
      clock.now += 31;
      ca.Advance(clock.now, 0);
      cb.Advance(clock.now, 0);
    }
    ASSERT_EQ(ca.State(), cb.State());
    ASSERT_NE(ca.State(), RollbackState::Desynced);
    // A match cut by the end of the minute: what both have confirmed agrees.
    const std::size_t common = std::min(a.confirmed.size(), b.confirmed.size());
    if (ca.State() == RollbackState::Ended) {
      ASSERT_EQ(a.confirmed.size(), b.confirmed.size());
    }
    for (std::size_t f = 0; f < common; ++f) ASSERT_EQ(a.confirmed[f].hash, b.confirmed[f].hash) << f;
    frames += static_cast<int>(common);
    int i = 0;
    for (const RollbackController* c : {&ca, &cb}) {
      const RollbackStats& s = c->Stats();
      bytes[i] += s.bytesSent;
      stalls[i] += s.stalls;
      desyncs += s.desyncs;
      rollbacks += s.rollbacks;
      for (std::size_t d = 0; d < s.depths.size(); ++d) all.depths[d] += s.depths[d];
      ++i;
    }
  }
  const std::uint32_t p99 = Percentile99(all);
  std::printf("frames %d, rollbacks %u, p99 depth %u, stalls %u and %u, sent %llu and %llu B/s\n", frames, rollbacks,
              p99, stalls[0], stalls[1], static_cast<unsigned long long>(bytes[0] / 60),
              static_cast<unsigned long long>(bytes[1] / 60));
  EXPECT_GT(frames, frameTimes - 200);
  EXPECT_GT(rollbacks, 200u);
  EXPECT_LE(p99, 6u);
  EXPECT_LE(stalls[0], 2u);
  EXPECT_LE(stalls[1], 2u);
  // Bytes each way per second, packets as the controller writes them.
  EXPECT_LE(bytes[0] / 60, 4000u);
  EXPECT_LE(bytes[1] / 60, 4000u);
  EXPECT_EQ(desyncs, 0u);
}

// Both peers over the simulated network, whose round trip changes while the
// match runs; every Advance noted.
struct Changing {
  struct Turn {
    bool ran;
    std::uint32_t frame;  // the frame it ran
    std::uint8_t keys;
    int delay;  // the input delay it read the keys with
  };
  explicit Changing(const ImpairmentSettings& start, int delay)
      : network(start),
        ca(a, network.a(), {1, 1, kFirstTick, delay}, 1000),
        cb(b, network.b(), {2, 1, kFirstTick, delay}, 1000) {
    network.AdvanceTo(1000);
  }
  template <class P1, class P2>
  void Play(int frameTimes, P1& p1, P2& p2) {
    for (int t = 0; t < frameTimes; ++t) {
      Step(ca, turnsA, p1.Next(), 15);
      Step(cb, turnsB, p2.Next(), 16);
    }
  }
  void Step(RollbackController& c, std::vector<Turn>& turns, std::uint8_t keys, std::uint32_t ms) {
    now += ms;
    network.AdvanceTo(now);
    const std::uint32_t frame = c.NextFrame();
    const bool ran = c.Advance(now, keys);
    turns.push_back({ran, frame, keys, c.Stats().inputDelay});
  }
  SimulatedNetwork network;
  std::uint32_t now = 1000;
  Peer a, b;
  RollbackController ca, cb;
  std::vector<Turn> turnsA, turnsB;
};

ImpairmentSettings Path(double rttMs, double jitterMs, double loss) {
  ImpairmentSettings s;
  s.latency_ms = rttMs / 2;
  s.jitter_ms = jitterMs;
  s.loss = loss;
  s.seed = 99;
  return s;
}

// The local keys each frame must carry: the keys read by the Advance that ran
// frame n act in frame n + its delay; a frame no Advance reached (the delay
// went up) holds the keys before it; keys whose frame already had keys (the
// delay went down) are left out.
std::vector<std::uint8_t> KeysByFrame(const std::vector<Changing::Turn>& turns, int firstDelay) {
  std::vector<std::uint8_t> keys(static_cast<std::size_t>(firstDelay), 0);
  for (const Changing::Turn& t : turns) {
    if (!t.ran) continue;
    const std::size_t target = t.frame + static_cast<std::size_t>(t.delay);
    if (target < keys.size()) continue;
    while (keys.size() < target) keys.push_back(keys.empty() ? 0 : keys.back());
    keys.push_back(t.keys);
  }
  return keys;
}

TEST(Rollback, TheInputDelayFollowsTheRoundTripWhileTheMatchRuns) {
  // 20 ms, then 150, 200 (still one frame: the time packets wait to be read
  // is not the network's), 300 and 20 ms again, with jitter and loss.
  Changing d(Path(20, 5, 0.03), InputDelayFor(20));
  // Flying sideways and firing, nobody dies: the match outlasts the phases.
  // Player 1's keys change every frame time, so a frame that holds the keys
  // before it, or keys left out, show.
  struct EveryFrame {
    std::uint8_t Next() {
      constexpr std::uint8_t kCycle[] = {control::kLeft, control::kGun, control::kRight,
                                         control::kLeft | control::kGun, 0, control::kRight | control::kGun};
      return kCycle[n++ % std::size(kCycle)];
    }
    std::size_t n = 0;
  } p1;
  Player p2(9, control::kLeft | control::kRight | control::kGun);
  const struct {
    double rtt;
    int delay;
  } phases[] = {{20, 0}, {150, 1}, {200, 1}, {300, 2}, {20, 0}};
  for (const auto& phase : phases) {
    d.network.Change(Path(phase.rtt, 5, 0.03));
    d.Play(400, p1, p2);  // 12 s
    EXPECT_EQ(d.ca.Stats().inputDelay, phase.delay) << "at " << phase.rtt << " ms";
    EXPECT_EQ(d.cb.Stats().inputDelay, phase.delay) << "at " << phase.rtt << " ms";
  }
  ASSERT_EQ(d.ca.State(), RollbackState::Running);
  // Once for each step, never back and forth.
  EXPECT_EQ(d.ca.Stats().delayChanges, 4u);
  EXPECT_EQ(d.cb.Stats().delayChanges, 4u);
  d.ca.Leave();
  for (int t = 0; t < 100 && !(d.ca.State() == RollbackState::Ended && d.cb.State() == RollbackState::Ended); ++t)
    d.Play(1, p1, p2);
  ASSERT_EQ(d.ca.State(), RollbackState::Ended);
  ASSERT_EQ(d.cb.State(), RollbackState::Ended);
  ASSERT_EQ(d.ca.EndFrame(), d.cb.EndFrame());
  EXPECT_EQ(d.ca.Stats().desyncs + d.cb.Stats().desyncs, 0u);
  EXPECT_GT(d.ca.Stats().rollbacks, 50u);
  // Every frame's keys are the same on both peers, as each peer read them.
  const std::vector<std::uint8_t> keys1 = KeysByFrame(d.turnsA, 0), keys2 = KeysByFrame(d.turnsB, 0);
  ASSERT_EQ(d.a.confirmed.size(), static_cast<std::size_t>(d.ca.EndFrame() + 1));
  ASSERT_EQ(d.b.confirmed.size(), d.a.confirmed.size());
  CoreMatch plain(Arena());
  for (std::size_t f = 0; f < d.a.confirmed.size(); ++f) {
    const Confirmed &ca = d.a.confirmed[f], &cb = d.b.confirmed[f];
    ASSERT_EQ(ca.input.keys, cb.input.keys) << "frame " << f;
    ASSERT_EQ(ca.input.keys[0], keys1.at(f)) << "frame " << f;
    ASSERT_EQ(ca.input.keys[1], keys2.at(f)) << "frame " << f;
    plain.state().Step(ca.input);
    ASSERT_EQ(plain.state().StateHash(), ca.hash) << "frame " << f;
    ASSERT_EQ(cb.hash, ca.hash) << "frame " << f;
  }
  // With no delay (20 ms) the keys read act in the frame shown at once.
  std::size_t shownAt = 0;
  int sameFrame = 0, lastPhase = 0, before = -1;
  for (const Changing::Turn& t : d.turnsA) {
    if (!t.ran) continue;
    ASSERT_LT(shownAt, d.a.shown.size());
    if (t.delay == 0 && before == 0) {
      ASSERT_EQ(d.a.shown[shownAt].keys[0], t.keys) << "frame " << t.frame;
      ++sameFrame;
      if (t.frame >= 1600) ++lastPhase;
    }
    before = t.delay;
    ++shownAt;
  }
  EXPECT_GT(sameFrame, 550);
  EXPECT_GT(lastPhase, 100);
}

TEST(Rollback, ARoundTripAtABoundDoesNotMakeTheDelayFlap) {
  // 40 +- 15 ms: each sample on either side of the bound of no delay.
  Changing d(Path(42, 15, 0.02), 0);
  Player p1(1, control::kAll), p2(2, control::kAll);
  d.Play(1000, p1, p2);
  EXPECT_LE(d.ca.Stats().delayChanges, 2u);
  EXPECT_LE(d.cb.Stats().delayChanges, 2u);
  EXPECT_EQ(d.ca.Stats().desyncs + d.cb.Stats().desyncs, 0u);
}

TEST(Rollback, TheDelayWishesAStepAtATimeWithAMarginOnTheWayUp) {
  const struct {
    int current;
    std::uint32_t rtt;
    int wish;
  } cases[] = {{0, 40, 0}, {0, 50, 0}, {0, 51, 1}, {0, 500, 1}, {1, 41, 1},   {1, 40, 0},   {1, 241, 1},
               {1, 242, 2}, {2, 232, 2}, {2, 231, 1}, {2, 10, 1}, {2, 999, 2}, {1, 217, 1}, {2, 217, 1}};
  for (const auto& c : cases) EXPECT_EQ(InputDelayWish(c.current, c.rtt), c.wish) << c.current << " at " << c.rtt;
  // At the start: a measure of 217 ms (200 ms read a pass late) keeps one frame.
  const struct {
    std::uint32_t rtt;
    int delay;
  } starts[] = {{0, 0}, {40, 0}, {41, 1}, {200, 1}, {217, 1}, {231, 1}, {232, 2}};
  for (const auto& c : starts) EXPECT_EQ(InputDelayFor(c.rtt), c.delay) << "at " << c.rtt;
}

TEST(Rollback, ADivergenceIsFoundOnBothPeers) {
  // The second peer's map has one block a pixel away: the states differ
  // from the load on.
  Duel d({40, 10, 0, 0, 0}, {40, 10, 0, 0, 0}, 1, true);
  Player p1(1, control::kAll), p2(2, control::kAll);
  for (int t = 0; t < 100 && !(d.ca.PeerKnowsDesync() && d.cb.PeerKnowsDesync()); ++t) d.Tick(p1.Next(), p2.Next());
  ASSERT_EQ(d.ca.State(), RollbackState::Desynced);
  ASSERT_EQ(d.cb.State(), RollbackState::Desynced);
  const DesyncInfo& a = *d.ca.Desync();
  const DesyncInfo& b = *d.cb.Desync();
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_NE(a.localHash, a.remoteHash);
  EXPECT_EQ(a.localHash, b.remoteHash);
  EXPECT_EQ(a.remoteHash, b.localHash);
  EXPECT_EQ(d.ca.Stats().desyncs, 1u);
  // Once found, no frame runs any more.
  const std::uint32_t next = d.ca.NextFrame();
  d.Tick(1, 1);
  EXPECT_EQ(d.ca.NextFrame(), next);
}

TEST(Rollback, ARerunFrameDoesNotPlayItsSoundsAgain) {
  // Player 1 fires in bursts; player 2 only flies, far away, and its keys
  // arrive late and change often, so frames with player 1's shots run again.
  Duel d({90, 30, 4, 1, 0}, {90, 30, 4, 1, 0}, 0);
  Player p1(5, control::kGun | control::kUp), p2(6, control::kRight | control::kDown);
  for (int t = 0; t < 200; ++t) d.Tick(p1.Next(), p2.Next());
  ASSERT_GT(d.ca.Stats().rollbacks, 10u);
  // Player 1's shots do not depend on player 2: heard exactly as often as the
  // final frames make them, frame by frame.
  CoreMatch plain(Arena());
  std::map<std::uint32_t, int> made, heard;
  for (const Confirmed& c : d.a.confirmed) {
    plain.state().Step(c.input);
    for (MatchSound s : plain.state().FrameSounds())
      if (s == MatchSound::Gun1) ++made[c.frame];
  }
  for (const auto& [key, count] : d.a.ears.heard)
    if (key.second == MatchSound::Gun1 && key.first < d.a.confirmed.size()) heard[key.first] += count;
  EXPECT_GT(made.size(), 5u);
  EXPECT_EQ(heard, made);
}

TEST(Rollback, SilenceFirstWaitsThenLosesTheConnection) {
  Duel d({10, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 1);
  for (int t = 0; t < 20; ++t) d.Tick(0, 0);
  EXPECT_FALSE(d.ca.Waiting());
  // The second peer goes quiet.
  const std::uint32_t quietFrom = d.clock.now;
  std::optional<std::uint32_t> waitingFrom;
  std::uint32_t ranWhileWaiting = 0;
  while (d.ca.State() == RollbackState::Running && d.clock.now - quietFrom < kSilenceMs + 2000) {
    d.clock.now += 31;
    const bool ran = d.ca.Advance(d.clock.now, 0);
    if (d.ca.Waiting()) {
      if (!waitingFrom) {
        waitingFrom = d.clock.now;
        EXPECT_GT(d.ca.WaitLeftMs(), kSilenceMs - kWaitAfterMs - 100);
      }
      EXPECT_TRUE(d.ca.WaitingForSilentPeer());
      ranWhileWaiting += ran ? 1 : 0;
    }
  }
  ASSERT_TRUE(waitingFrom);
  EXPECT_LE(*waitingFrom - quietFrom, kWaitAfterMs + 62);
  EXPECT_EQ(ranWhileWaiting, 0u);
  EXPECT_EQ(d.ca.State(), RollbackState::Lost);
  EXPECT_FALSE(d.ca.Waiting());
  EXPECT_GE(d.clock.now - quietFrom, kSilenceMs);
  EXPECT_LE(d.clock.now - quietFrom, kSilenceMs + 200);
}

// Two peers on the in-process network, one frame time each per 31 ms.
struct NetDuel {
  explicit NetDuel(const ImpairmentSettings& path, std::uint16_t match = 1)
      : net(path),
        ca(a, net.a(), {1, match, kFirstTick, InputDelayFor(static_cast<std::uint32_t>(2 * path.latency_ms))}, Now()),
        cb(b, net.b(), {2, match, kFirstTick, InputDelayFor(static_cast<std::uint32_t>(2 * path.latency_ms))}, Now()) {}
  std::uint32_t Now() const { return 1000 + static_cast<std::uint32_t>(net.now_ms()); }
  void Tick(std::uint8_t keysA, std::uint8_t keysB) {
    net.Advance(15);
    ca.Advance(Now(), keysA);
    net.Advance(16);
    cb.Advance(Now(), keysB);
  }
  Peer a, b;
  SimulatedNetwork net;
  RollbackController ca, cb;
};

ImpairmentSettings Path(double loss, std::uint64_t seed) {
  ImpairmentSettings s;
  s.latency_ms = 75;
  s.jitter_ms = 20;
  s.loss = loss;
  s.seed = seed;
  return s;
}

class RollbackLoss : public testing::TestWithParam<double> {};

// The loss each side shows is measured from the inputs packets' numbers, and
// is the path's, within 1.5 points, each way; the match stays in step.
TEST_P(RollbackLoss, IsMeasuredEachWayFromThePacketsNumbers) {
  NetDuel d(Path(GetParam(), 3));
  Player p1(1, control::kUp | control::kRight), p2(2, control::kUp | control::kLeft);
  // Up and away from each other: about a minute before a life is lost.
  for (int t = 0; t < 1900 && d.ca.State() == RollbackState::Running; ++t) d.Tick(p1.Next(), p2.Next());
  ASSERT_GT(d.ca.Stats().confirmedFrame, 500);
  for (const RollbackController* c : {&d.ca, &d.cb}) {
    EXPECT_NE(c->State(), RollbackState::Lost);
    EXPECT_EQ(c->Stats().desyncs, 0u);
    EXPECT_NEAR(c->Stats().lossFromPeer, 100 * GetParam(), 1.5);
    EXPECT_NEAR(c->Stats().lossToPeer, 100 * GetParam(), 1.5);
  }
  // Each side's figure for a way is the other side's for it.
  EXPECT_NEAR(d.ca.Stats().lossToPeer, d.cb.Stats().lossFromPeer, 0.5);
}
INSTANTIATE_TEST_SUITE_P(Rates, RollbackLoss, testing::Values(0.0, 0.05, 0.15),
                         [](const testing::TestParamInfo<double>& info) {
                           return "loss" + std::to_string(static_cast<int>(info.param * 100 + 0.5));
                         });

// A drop-out of eight seconds mid-match: both wait at the last frame the keys
// allow, neither is lost, and both play on by themselves to one agreed end.
TEST(Rollback, ADropOutMakesBothWaitAndTheyResume) {
  NetDuel d(Path(0.05, 9));
  Player p1(1, control::kAll), p2(2, control::kAll);
  for (int t = 0; t < 100; ++t) d.Tick(p1.Next(), p2.Next());
  ImpairmentSettings dark = Path(1.0, 9);
  d.net.Change(dark);
  bool bothWaited = false;
  std::uint32_t stoppedAt[2] = {0, 0};
  for (int t = 0; t < 8000 / 31; ++t) {
    d.Tick(p1.Next(), p2.Next());
    if (d.ca.Waiting() && d.cb.Waiting()) {
      if (!bothWaited) stoppedAt[0] = d.ca.NextFrame(), stoppedAt[1] = d.cb.NextFrame();
      bothWaited = true;
      // No frame past the last the keys allow.
      EXPECT_EQ(d.ca.NextFrame(), stoppedAt[0]);
      EXPECT_EQ(d.cb.NextFrame(), stoppedAt[1]);
    }
  }
  ASSERT_TRUE(bothWaited);
  EXPECT_GT(d.ca.WaitLeftMs(), 0u);
  EXPECT_LT(d.ca.WaitLeftMs(), kSilenceMs - 6000);
  d.net.Change(Path(0.05, 9));
  int resumedAfter = -1;
  for (int t = 0; t < 300; ++t) {
    d.Tick(p1.Next(), p2.Next());
    if (resumedAfter < 0 && !d.ca.Waiting() && !d.cb.Waiting()) resumedAfter = t;
  }
  ASSERT_GE(resumedAfter, 0);
  EXPECT_LT(resumedAfter, 40);  // a round trip or so, not seconds
  EXPECT_GT(d.ca.NextFrame(), stoppedAt[0] + 200);
  EXPECT_GT(d.ca.Stats().waitedMs, 6000u);
  d.ca.Leave();
  for (int t = 0; t < 300 && !(d.ca.State() == RollbackState::Ended && d.cb.State() == RollbackState::Ended); ++t)
    d.Tick(p1.Next(), p2.Next());
  ASSERT_EQ(d.ca.State(), RollbackState::Ended);
  ASSERT_EQ(d.cb.State(), RollbackState::Ended);
  EXPECT_EQ(d.ca.EndFrame(), d.cb.EndFrame());
  ASSERT_EQ(d.a.confirmed.size(), d.b.confirmed.size());
  for (std::size_t f = 0; f < d.a.confirmed.size(); ++f) ASSERT_EQ(d.a.confirmed[f].hash, d.b.confirmed[f].hash) << f;
}

// One end of a session over the in-process network: besides the match's
// packets it carries the session's own keep-alives, which it keeps to itself
// (as the ENet session does) as proof that the peer's game is there.
class SessionEnd final : public DatagramLink {
 public:
  SessionEnd(DatagramLink& raw, const SimulatedNetwork& net) : raw_(raw), net_(net) {}
  static constexpr std::uint8_t kAlive = 0;  // no packet of ours starts so
  void KeepAlive() { raw_.Send(&kAlive, 1); }
  void Send(const std::uint8_t* data, std::size_t size) override { raw_.Send(data, size); }
  bool Receive(std::vector<std::uint8_t>& packet) override {
    while (raw_.Receive(packet)) {
      heardAt_ = Now();
      if (packet.size() != 1 || packet[0] != kAlive) return true;
    }
    return false;
  }
  std::optional<std::uint32_t> PeerSilenceMs(std::uint32_t nowMs) const override {
    if (!heardAt_) return std::nullopt;
    return nowMs - *heardAt_;
  }
  std::uint32_t Now() const { return 1000 + static_cast<std::uint32_t>(net_.now_ms()); }

 private:
  DatagramLink& raw_;
  const SimulatedNetwork& net_;
  std::optional<std::uint32_t> heardAt_;
};

// The host's match starts while the start is still on its way to the joiner
// (a reliable message its network library sends again, later and later, at
// heavy loss): past the silence limit only the joiner's session speaks. The
// host waits, is not lost, and both play once the joiner's match begins. A
// match that has spoken and then falls silent is still lost, however alive
// its game's session is.
TEST(Rollback, AMatchWhoseStartIsLateOnThePeerWaitsWhileItsSessionSpeaks) {
  SimulatedNetwork net(Path(0.15, 7));
  SessionEnd hostEnd(net.a(), net), joinEnd(net.b(), net);
  Peer a, b;
  RollbackController host(a, hostEnd, {1, 1, kFirstTick, 1}, hostEnd.Now());
  std::optional<RollbackController> join;
  Player p1(1, control::kAll), p2(2, control::kAll);
  std::uint32_t lastAlive = 0;
  bool waited = false;
  auto tick = [&] {
    net.Advance(15);
    host.Advance(hostEnd.Now(), p1.Next());
    net.Advance(16);
    if (join) {
      join->Advance(joinEnd.Now(), p2.Next());
    } else {
      // The joiner's game without its match: only its keep-alive, every 250 ms.
      while (joinEnd.Now() - lastAlive >= 250) lastAlive += 250, joinEnd.KeepAlive();
      std::vector<std::uint8_t> ignored;
      while (joinEnd.Receive(ignored)) {
      }
    }
  };
  lastAlive = joinEnd.Now();
  const std::uint32_t start = hostEnd.Now();
  std::uint32_t longestWait = 0;
  while (hostEnd.Now() - start < kSilenceMs + 5000) {
    tick();
    ASSERT_EQ(host.State(), RollbackState::Running) << "lost after " << hostEnd.Now() - start << " ms";
    waited = waited || host.Waiting();
    // Heard all along: a wait for keys, counted up, never down to a loss.
    if (host.Waiting()) {
      ASSERT_FALSE(host.WaitingForSilentPeer());
      ASSERT_GE(host.ThisWaitMs(), longestWait);
      longestWait = host.ThisWaitMs();
    }
  }
  EXPECT_TRUE(waited);
  EXPECT_GT(longestWait, kSilenceMs);
  EXPECT_LE(host.NextFrame(), kMaxPrediction + 1);
  join.emplace(b, joinEnd, RollbackConfig{2, 1, kFirstTick, 1}, joinEnd.Now());
  for (int t = 0; t < 400; ++t) tick();
  EXPECT_EQ(host.State(), RollbackState::Running);
  EXPECT_EQ(join->State(), RollbackState::Running);
  EXPECT_FALSE(host.Waiting());
  EXPECT_GT(host.Stats().confirmedFrame, 300);
  EXPECT_EQ(host.Stats().desyncs + join->Stats().desyncs, 0u);
  // The joiner's match is gone; its game still speaks.
  join.reset();
  const std::uint32_t gone = hostEnd.Now();
  while (host.State() == RollbackState::Running && hostEnd.Now() - gone < kSilenceMs + 2000) tick();
  EXPECT_EQ(host.State(), RollbackState::Lost);
  EXPECT_GE(hostEnd.Now() - gone, kSilenceMs);
}

// The second game is gone mid-match and a new one takes its place: sent the
// keys of every final frame, it plays them again and both go on to one end,
// their final frames the same throughout.
TEST(Rollback, AGameJoiningAgainPlaysTheFramesSoFarAndTheMatchGoesOn) {
  ImpairmentSettings path = Path(0.05, 4);
  SimulatedNetwork net(path);
  const auto now = [&] { return 1000 + static_cast<std::uint32_t>(net.now_ms()); };
  Peer a;
  RollbackController ca(a, net.a(), {1, 1, kFirstTick, 1}, now());
  auto b = std::make_unique<Peer>();
  auto cb = std::make_unique<RollbackController>(*b, net.b(), RollbackConfig{2, 1, kFirstTick, 1}, now());
  Player p1(1, control::kAll), p2(2, control::kAll);
  const auto tick = [&](RollbackController& other) {
    net.Advance(15);
    ca.Advance(now(), p1.Next());
    net.Advance(16);
    other.Advance(now(), p2.Next());
  };
  for (int t = 0; t < 150; ++t) tick(*cb);
  // The second game dies; the first waits for a while.
  const std::vector<Confirmed> before = b->confirmed;
  cb.reset();
  for (int t = 0; t < 100; ++t) {
    net.Advance(31);
    ca.Advance(now(), p1.Next());
  }
  ASSERT_TRUE(ca.Waiting());
  // A new game: the host's final frames, as the session sends them.
  std::vector<std::array<std::uint8_t, 2>> history;
  for (const Confirmed& c : a.confirmed) history.push_back({c.input.keys[0], c.input.keys[1]});
  ASSERT_GT(history.size(), 100u);
  std::vector<std::uint8_t> stale;
  while (net.b().Receive(stale)) {}  // what came for the dead game
  b = std::make_unique<Peer>();
  cb = std::make_unique<RollbackController>(*b, net.b(), RollbackConfig{2, 1, kFirstTick, 1}, now());
  cb->ResumeAt(history);
  ca.PeerRejoined(now());
  EXPECT_EQ(cb->NextFrame(), history.size());
  EXPECT_EQ(b->confirmed.size(), history.size());
  // Played again unheard, and the same frames as the game that died.
  EXPECT_TRUE(b->ears.heard.empty());
  for (std::size_t f = 0; f < before.size() && f < b->confirmed.size(); ++f)
    ASSERT_EQ(b->confirmed[f].hash, before[f].hash) << f;
  for (int t = 0; t < 200; ++t) tick(*cb);
  EXPECT_FALSE(ca.Waiting());
  ca.Leave();
  for (int t = 0; t < 300 && !(ca.State() == RollbackState::Ended && cb->State() == RollbackState::Ended); ++t) tick(*cb);
  ASSERT_EQ(ca.State(), RollbackState::Ended);
  ASSERT_EQ(cb->State(), RollbackState::Ended);
  EXPECT_EQ(ca.EndFrame(), cb->EndFrame());
  ASSERT_EQ(a.confirmed.size(), b->confirmed.size());
  for (std::size_t f = 0; f < a.confirmed.size(); ++f) {
    ASSERT_EQ(a.confirmed[f].hash, b->confirmed[f].hash) << f;
    ASSERT_EQ(a.confirmed[f].input.keys, b->confirmed[f].input.keys) << f;
  }
  EXPECT_GT(a.confirmed.size(), history.size() + 150);
}

// A forged desync claim: a frame not played, or hashes that agree with ours,
// is no desync; a real one is reported with our own hash, never the peer's
// word for it.
TEST(Rollback, ADesyncClaimIsJudgedByOurOwnRecord) {
  Duel d({10, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 0);
  for (int t = 0; t < 40; ++t) d.Tick(0, 0);
  ASSERT_GT(d.ca.FinalFrames(), 20u);
  const std::uint32_t frame = d.ca.FinalFrames() - 5;
  auto claim = [&](std::uint32_t f, std::uint64_t theirs) {
    Inputs in;
    in.match = 1;
    in.first = d.ca.FinalFrames();  // nothing new
    in.frame = d.cb.NextFrame();
    in.received = 0;
    in.desync = Inputs::Desync{f, theirs, 2};
    d.toA.Inject(EncodePacket(in));
    d.clock.now += 31;
    d.ca.Advance(d.clock.now, 0);
  };
  claim(d.ca.NextFrame() + 3, 1);  // a frame not played
  EXPECT_EQ(d.ca.State(), RollbackState::Running);
  claim(frame, d.b.confirmed.at(frame).hash);  // hashes that agree
  EXPECT_EQ(d.ca.State(), RollbackState::Running);
  claim(frame, 0x1234);
  ASSERT_EQ(d.ca.State(), RollbackState::Desynced);
  EXPECT_EQ(d.ca.Desync()->frame, frame);
  EXPECT_EQ(d.ca.Desync()->localHash, d.a.confirmed.at(frame).hash);
  EXPECT_EQ(d.ca.Desync()->remoteHash, 0x1234u);
}

// Packets no honest peer sends: dropped, counted, and nothing taken from them.
struct Hostile {
  const char* name;
  std::function<Inputs(std::uint32_t next)> packet;
};
const Hostile kHostile[] = {
    {"other_match", [](std::uint32_t) { Inputs in; in.match = 2; in.keys = {1}; return in; }},
    {"gap_before_its_keys", [](std::uint32_t n) { Inputs in; in.match = 1; in.first = n + 5; in.keys = {1}; return in; }},
    {"acknowledges_keys_never_sent",
     [](std::uint32_t n) { Inputs in; in.match = 1; in.received = n + 40; return in; }},
    {"check_of_a_frame_not_run",
     [](std::uint32_t) { Inputs in; in.match = 1; in.frame = 3; in.check = Inputs::Check{3, 1}; return in; }},
    {"keys_past_its_own_end",
     [](std::uint32_t) { Inputs in; in.match = 1; in.keys = {1, 1}; in.end = 1; return in; }},
};

class RollbackRefusal : public testing::TestWithParam<Hostile> {};

TEST_P(RollbackRefusal, IsDroppedAndCounted) {
  Duel d({10, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 0);
  std::vector<std::uint8_t> junk = EncodePacket(GetParam().packet(d.ca.NextFrame()));
  d.toA.Inject(junk);
  d.toA.Inject({0xB7, 1});
  d.clock.now += 31;
  d.ca.Advance(d.clock.now, 0);
  EXPECT_EQ(d.ca.Stats().dropped, 2u);
  EXPECT_EQ(d.ca.Stats().confirmedFrame, -1);
  EXPECT_EQ(d.ca.State(), RollbackState::Running);
}
INSTANTIATE_TEST_SUITE_P(Packets, RollbackRefusal, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hk::net
