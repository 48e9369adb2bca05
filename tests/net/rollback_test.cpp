// Two rollback controllers over an in-memory link that loses, duplicates,
// delays and reorders packets by a fixed pattern: they play the same match as
// a plain local run of the same keys, find a divergence on both sides, end at
// an agreed frame, and never play a re-run frame's sounds twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "game_fixture.h"
#include "net/rollback.h"

namespace hk::net {
namespace {

using test::Folder;
using test::Match;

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

class Peer : public RollbackHost {
 public:
  Peer(bool moved = false) : match(Arena(moved)), ears(match.form(), kFirstTick) { match.form().Events = &ears; }
  MatchCore& Core() override { return match.form(); }
  void FrameConfirmed(std::uint32_t frame, const FrameInput& input, const FrameResult& result,
                      std::uint64_t hash) override {
    confirmed.push_back({frame, input, result.stoppedAt, hash});
  }
  Match match;
  Ears ears;
  std::vector<Confirmed> confirmed;
  std::vector<std::uint8_t> ranWith;  // the keys of each Advance that ran a frame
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
        ca(a, linkA, {1, 1, kFirstTick, delay}, clock.now), cb(b, linkB, {2, 1, kFirstTick, delay}, clock.now) {}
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
  Match plain(Arena());
  for (std::size_t f = 0; f < peer.confirmed.size(); ++f) {
    const Confirmed& c = peer.confirmed[f];
    ASSERT_EQ(c.frame, f);
    EXPECT_EQ(c.input.tick, kFirstTick + f * kFrameMs);
    const auto pressed = [&](const std::vector<std::uint8_t>& keys) -> std::uint8_t {
      return f < static_cast<std::size_t>(delay) ? 0 : keys.at(f - static_cast<std::size_t>(delay));
    };
    EXPECT_EQ(c.input.keys[0], pressed(keys1)) << "frame " << f;
    EXPECT_EQ(c.input.keys[1], pressed(keys2)) << "frame " << f;
    plain.form().Step(c.input);
    ASSERT_EQ(plain.form().StateHash(), c.hash) << "frame " << f;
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
  EXPECT_EQ(d.a.match.form().StateHash(), d.a.confirmed.back().hash);
  EXPECT_EQ(d.b.match.form().StateHash(), d.a.confirmed.back().hash);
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
  Match plain(Arena());
  std::map<std::uint32_t, int> made, heard;
  for (const Confirmed& c : d.a.confirmed) {
    plain.form().Step(c.input);
    for (MatchSound s : plain.form().FrameSounds())
      if (s == MatchSound::Gun1) ++made[c.frame];
  }
  for (const auto& [key, count] : d.a.ears.heard)
    if (key.second == MatchSound::Gun1 && key.first < d.a.confirmed.size()) heard[key.first] += count;
  EXPECT_GT(made.size(), 5u);
  EXPECT_EQ(heard, made);
}

TEST(Rollback, SilenceLosesTheConnection) {
  Duel d({10, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 1);
  for (int t = 0; t < 20; ++t) d.Tick(0, 0);
  // The second peer goes quiet.
  const std::uint32_t quietFrom = d.clock.now;
  while (d.ca.State() == RollbackState::Running && d.clock.now - quietFrom < 5000) {
    d.clock.now += 31;
    d.ca.Advance(d.clock.now, 0);
  }
  EXPECT_EQ(d.ca.State(), RollbackState::Lost);
  EXPECT_GE(d.clock.now - quietFrom, kSilenceMs);
  EXPECT_LE(d.clock.now - quietFrom, kSilenceMs + 200);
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
