#include "netbench.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "app/application.h"
#include "ai/computer_player.h"
#include "app/tfrmdd.h"
#include "net/rollback.h"
#include "net/simulated_network.h"
#include "simulation.h"

namespace hk::netbench {
namespace {

// One side of the match: a headless game whose match core the controller
// runs, keeping the state hash of every confirmed frame.
class Peer final : public net::RollbackHost {
 public:
  Peer(const MatchSetup& setup) {
    sim::Options options;
    options.gameDir = setup.gameDir;
    options.seed = setup.seed;
    options.passes = 0;
    // Loads take turns: two games loading at once in two threads crashed
    // now and then inside the sound loading (LoadWaveSound); the matches
    // themselves run side by side.
    static std::mutex loading;
    std::lock_guard<std::mutex> turn(loading);
    sim_ = std::make_unique<sim::Simulation>(options);
    sim_->Start();
    TfrmDD& form = sim_->Form();
    form.MapName = setup.map;
    RunHandler(form, [&] { form.StartMatch(); });
    loaded_ = form.InGame;
    // The core on its own: no window hears its sounds or enters its menu.
    form.Events = nullptr;
  }
  bool loaded() const { return loaded_; }
  MatchCore& Core() override { return sim_->Form(); }
  const GameState& State() { return sim_->Form(); }
  FrameResult ShowFrame(const FrameInput& input) override {
    const FrameResult result = Core().Step(input);
    if (++shown_ == nudgeAfter) Core().Objects[0].X += 1;
    return result;
  }
  int nudgeAfter = -1;
  void FrameConfirmed(std::uint32_t frame, const FrameInput&, const FrameResult&, std::uint64_t hash) override {
    if (frame != hashes.size()) outOfOrder = true;
    hashes.push_back(hash);
  }
  std::vector<std::uint64_t> hashes;
  bool outOfOrder = false;

 private:
  std::unique_ptr<sim::Simulation> sim_;
  bool loaded_ = false;
  int shown_ = 0;
};

// A player who holds random keys for random moments, or the computer.
class Keys {
 public:
  Keys(std::uint32_t seed, int player, bool computer) : random_(seed) {
    if (computer) computer_.emplace(player, ai::Level::Normal, seed);
  }
  std::uint8_t Next(const GameState& state) {
    if (computer_) {
      const ai::ControlKeys k = computer_->Decide(state, state.MatchTick + net::kFrameMs);
      return static_cast<std::uint8_t>((k.right ? control::kRight : 0) | (k.down ? control::kDown : 0) |
                                       (k.up ? control::kUp : 0) | (k.left ? control::kLeft : 0) |
                                       (k.gun ? control::kGun : 0) | (k.rocket ? control::kRocket : 0) |
                                       (k.bomb ? control::kBomb : 0));
    }
    if (--hold_ <= 0) {
      keys_ = static_cast<std::uint8_t>(random_() & control::kAll);
      hold_ = 1 + static_cast<int>(random_() % 30);
    }
    return keys_;
  }

 private:
  std::mt19937 random_;
  std::optional<ai::ComputerPlayer> computer_;
  std::uint8_t keys_ = 0;
  int hold_ = 0;
};

}  // namespace

MatchOutcome PlayMatch(const MatchSetup& setup) {
  MatchOutcome out;
  Peer host(setup), joiner(setup);
  if (!host.loaded() || !joiner.loaded() || host.Core().StateHash() != joiner.Core().StateHash()) return out;
  out.loaded = true;
  joiner.nudgeAfter = setup.nudgeJoinerAfter;

  net::ImpairmentSettings faults = setup.network;
  faults.seed = setup.seed * 2654435761u + 17;
  net::SimulatedNetwork network(faults);
  const std::uint32_t rtt = static_cast<std::uint32_t>(2 * faults.latency_ms);
  net::RollbackConfig config;
  config.match = 1;
  config.firstTick = host.Core().MatchTick + net::kFrameMs;
  // Both sides start from the round trip the greeting measured.
  config.inputDelay = net::InputDelayFor(rtt);
  out.inputDelay = config.inputDelay;

  std::uint32_t now = 1000;
  network.AdvanceTo(now);
  config.localPlayer = 1;
  net::RollbackController a(host, network.a(), config, now);
  config.localPlayer = 2;
  net::RollbackController b(joiner, network.b(), config, now);
  net::RollbackController* peers[2] = {&a, &b};
  Keys keys[2] = {Keys(setup.seed * 31 + 1, 1, setup.computers), Keys(setup.seed * 31 + 2, 2, setup.computers)};
  Peer* hosts[2] = {&host, &joiner};
  // The two clocks tick out of step, as two machines' do.
  std::mt19937 random(setup.seed);
  std::uint32_t next_frame_time[2] = {now, now + static_cast<std::uint32_t>(random() % net::kFrameMs)};
  const std::uint32_t start = now;
  bool left = false;
  // However bad the network, a match that has not ended this long after its
  // last frame should have is counted as lost.
  const std::uint32_t give_up = start + static_cast<std::uint32_t>(setup.frames) * net::kFrameMs + 60000;
  while (now < give_up) {
    ++now;
    network.AdvanceTo(now);
    for (int p = 0; p < 2; ++p) {
      if (now >= next_frame_time[p]) {
        peers[p]->Advance(now, keys[p].Next(hosts[p]->State()));
        next_frame_time[p] += net::kFrameMs;
      } else {
        peers[p]->Poll(now);
      }
    }
    if (!left && a.NextFrame() >= static_cast<std::uint32_t>(setup.frames)) {
      a.Leave();
      left = true;
    }
    const net::RollbackState sa = a.State(), sb = b.State();
    if (sa == net::RollbackState::Desynced || sb == net::RollbackState::Desynced) break;
    if (sa == net::RollbackState::Lost || sb == net::RollbackState::Lost) break;
    if (sa == net::RollbackState::Ended && sb == net::RollbackState::Ended) break;
  }
  out.seconds = (now - start) / 1000.0;
  out.ended = a.State() == net::RollbackState::Ended && b.State() == net::RollbackState::Ended &&
              a.EndFrame() == b.EndFrame();
  out.endedByRules = out.ended && a.EndedByRules();
  out.lost = !out.ended && (a.State() == net::RollbackState::Lost || b.State() == net::RollbackState::Lost ||
                            now >= give_up);
  out.frames = static_cast<std::uint32_t>(std::max<std::int64_t>(0, a.EndFrame() + 1));
  // Our own check beside the controllers': every frame both confirmed has
  // the same state hash on both.
  const std::size_t common = std::min(host.hashes.size(), joiner.hashes.size());
  out.framesCompared = static_cast<std::uint32_t>(common);
  const bool differ = !std::equal(host.hashes.begin(), host.hashes.begin() + static_cast<std::ptrdiff_t>(common),
                                  joiner.hashes.begin());
  out.desynced = differ || host.outOfOrder || joiner.outOfOrder || a.State() == net::RollbackState::Desynced ||
                 b.State() == net::RollbackState::Desynced || a.Stats().desyncs > 0 || b.Stats().desyncs > 0;
  for (const net::RollbackController* c : peers) {
    const net::RollbackStats& s = c->Stats();
    for (std::size_t d = 0; d < out.depths.size() && d < s.depths.size(); ++d) out.depths[d] += s.depths[d];
    out.maxRollback = std::max(out.maxRollback, s.maxRollback);
    out.stalls += s.stalls;
    out.delayChanges += s.delayChanges;
  }
  for (int d = 0; d < 2; ++d) {
    const auto& c = network.counts(static_cast<net::SimulatedNetwork::Side>(d));
    out.bytes[d] = c.bytes_sent;
    out.packets[d] = c.packets_sent;
  }
  return out;
}

}  // namespace hk::netbench
