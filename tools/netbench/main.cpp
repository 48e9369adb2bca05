// hoverkin-netbench: how online play holds up on bad networks. For each
// condition (round trip x loss, with 20 ms of jitter where there is a round
// trip) it plays matches of random keys between two rollback controllers
// over the simulated network and prints the desyncs, the rollback depths,
// the stalled frames per minute, the bytes each way and the input delay.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/rollback.h"
#include "runtime/whole_number.h"
#include "netbench.h"

namespace {

using hk::netbench::MatchOutcome;
using hk::netbench::MatchSetup;

// The defaults quoted here are plain text: main sets the map, the match and job counts, the round
// trips and the losses itself, so a change to those has to be made in both places.
constexpr const char* kUsage =
    "usage: hoverkin-netbench [--game DIR] [--map NAME] [--matches N] [--frames N] [--seed N] [--jobs N]\n"
    "                         [--rtt MS,...] [--loss PERCENT,...] [--keys random|computer]\n"
    "  --game: the game folder (default: the current directory); --map: a map under GAME/Maps (FuelFight);\n"
    "  --matches per condition (200); --frames per match before the host leaves (1935, one minute);\n"
    "  --rtt round trips (0,50,150,300); --loss percentages (0,5,15); --jobs matches at once (4);\n"
    "  --keys: random keys held for random moments (the default), or the computer opponent on both sides.\n";

// Returns the exit status 2 for main to pass on, which keeps a wrong command line apart from the 1
// that stands for failed matches.
int Bad(const std::string& why) {
  std::fprintf(stderr, "hoverkin-netbench: %s\n%s", why.c_str(), kUsage);
  return 2;
}

bool Number(const std::string& s, long long max, long long& out) { return hk::ParseWholeNumber(s.c_str(), max, out); }

// Clears the list first, so an option replaces the default conditions and does not add to them:
// "0,80" leaves exactly two entries. One bad piece fails the whole list. `max` must fit an int,
// because the values are narrowed to one.
bool Numbers(const std::string& s, long long max, std::vector<int>& out) {
  out.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    long long v = 0;
    if (!Number(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), max, v)) return false;
    out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The depth at quantile q of the rollbacks counted by depth.
int Quantile(const std::array<std::uint64_t, 17>& depths, double q) {
  // The total is checked for zero before the rank is worked out, since total - 1 would wrap
  // around.
  std::uint64_t total = 0;
  for (std::uint64_t n : depths) total += n;
  if (total == 0) return 0;
  // A rank counted from 0 and rounded down. With 200 rollbacks and q = 0.99 it is 197, and the
  // answer is the first depth at which more than 197 rollbacks have been counted.
  const std::uint64_t rank = static_cast<std::uint64_t>(q * static_cast<double>(total - 1));
  std::uint64_t seen = 0;
  for (std::size_t d = 0; d < depths.size(); ++d) {
    seen += depths[d];
    if (seen > rank) return static_cast<int>(d);
  }
  return static_cast<int>(depths.size() - 1);
}

// The sums for one condition. The workers share it, and Add does no locking of its own, so it must
// be called with main's mutex held. An inputDelay still at -1 means that no match loaded.
struct Totals {
  int matches = 0, notLoaded = 0, desyncs = 0, lost = 0, ended = 0, byRules = 0;
  std::uint64_t frames = 0, framesCompared = 0, stalls = 0, rollbacks = 0;
  double seconds = 0;
  std::array<std::uint64_t, 17> depths{};
  std::uint32_t maxRollback = 0;
  std::uint64_t bytes[2] = {0, 0}, packets[2] = {0, 0};
  double maxBytesPerSecond[2] = {0, 0};
  int inputDelay = -1;
  std::uint64_t delayChanges = 0;

  void Add(const MatchOutcome& o) {
    ++matches;
    // A match that did not load counts as played and as not loaded, and adds nothing to the other
    // figures.
    if (!o.loaded) {
      ++notLoaded;
      return;
    }
    desyncs += o.desynced;
    lost += o.lost;
    ended += o.ended;
    byRules += o.endedByRules;
    frames += o.frames;
    framesCompared += o.framesCompared;
    stalls += o.stalls;
    seconds += o.seconds;
    for (std::size_t d = 0; d < depths.size(); ++d) {
      depths[d] += o.depths[d];
      // The number of rollbacks is the sum of the depth counts, so it agrees with the total that
      // Quantile works out from the same array.
      rollbacks += o.depths[d];
    }
    maxRollback = std::max(maxRollback, o.maxRollback);
    for (int w = 0; w < 2; ++w) {
      bytes[w] += o.bytes[w];
      packets[w] += o.packets[w];
      // The peak rate has to be taken match by match, because the summed bytes and seconds give
      // only the average. A match of no length is left out to avoid dividing by zero.
      if (o.seconds > 0) maxBytesPerSecond[w] = std::max(maxBytesPerSecond[w], o.bytes[w] / o.seconds);
    }
    // Overwritten by each loaded match, unlike the sums around it: the table shows the value of
    // the match added last.
    inputDelay = o.inputDelay;
    delayChanges += o.delayChanges;
  }
};

}  // namespace

int main(int argc, char** argv) {
  MatchSetup base;
  base.map = "FuelFight";
  long long matches = 200, jobs = 4, value = 0;
  std::vector<int> rtts{0, 50, 150, 300}, losses{0, 5, 15};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option but help takes a value, so this one test covers the `++i` below for all of
    // them.
    if (i + 1 >= argc) return Bad(arg + " needs a value");
    const std::string v = argv[++i];
    if (arg == "--game") base.gameDir = v;
    else if (arg == "--map") base.map = v;
    else if (arg == "--keys" && (v == "random" || v == "computer")) base.computers = v == "computer";
    else if (arg == "--matches" && Number(v, 1000000, matches) && matches > 0) {
    } else if (arg == "--frames" && Number(v, 10000000, value) && value > 0) base.frames = static_cast<int>(value);
    else if (arg == "--seed" && Number(v, 0xFFFFFFFFll, value)) base.seed = static_cast<std::uint32_t>(value);
    else if (arg == "--jobs" && Number(v, 256, jobs) && jobs > 0) {
    } else if (arg == "--rtt" && Numbers(v, 2000, rtts)) {
    } else if (arg == "--loss" && Numbers(v, 100, losses)) {
    } else return Bad("bad option or value: " + arg + " " + v);
  }

  struct Condition {
    int rtt, loss;
    Totals totals;
  };
  // The order set here is the order of the table's rows: all losses of the first round trip, then
  // those of the next.
  std::vector<Condition> conditions;
  for (int rtt : rtts)
    for (int loss : losses) conditions.push_back({rtt, loss, {}});
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  // Conditions and matches form one numbered list of work. The defaults give 12 * 200 = 2400
  // items, and item 450 is match 50 of condition 2, both counted from 0.
  const std::size_t work = conditions.size() * static_cast<std::size_t>(matches);
  std::vector<std::thread> workers;
  for (long long j = 0; j < jobs; ++j)
    workers.emplace_back([&] {
      // The atomic increment hands each item to exactly one worker. A worker ends when it draws a
      // number past the end, so `next` finishes above `work`.
      for (std::size_t w; (w = next++) < work;) {
        // The reference stays valid because `conditions` no longer grows once the threads run.
        Condition& c = conditions[w / static_cast<std::size_t>(matches)];
        MatchSetup setup = base;
        // The seed depends on the match's place within its condition, not on the thread or the
        // condition. Match 2 with a base seed of 1 gets 15839 under every round trip and loss, so
        // the conditions are compared on the same seeds, whatever --jobs says.
        setup.seed = base.seed + static_cast<std::uint32_t>(w % static_cast<std::size_t>(matches)) * 7919u;
        // The round trip is split evenly over the two ways: 150 ms becomes 75 ms each way.
        setup.network.latency_ms = c.rtt / 2.0;
        setup.network.jitter_ms = c.rtt > 0 ? 20 : 0;
        setup.network.loss = c.loss / 100.0;
        const MatchOutcome o = hk::netbench::PlayMatch(setup);
        // Taken only after the match has been played, so matches run side by side and just the
        // adding up waits its turn.
        std::lock_guard<std::mutex> g(lock);
        c.totals.Add(o);
      }
    });
  // The totals are read below without the lock, which is only sound once all the workers have
  // ended.
  for (std::thread& t : workers) t.join();

  std::printf("map %s, %lld matches per condition, up to %d frames each, %s keys, seed %u; jitter 20 ms where rtt > 0\n",
              base.map.c_str(), matches, base.frames, base.computers ? "computer" : "random", base.seed);
  std::printf(
      "rules: matches ended by a last life (the others by the host leaving); rb/min: rollbacks per minute of each peer;\n"
      "med/p99/max: rollback depth in frames; stall/min: frame times without a frame, per minute of each peer;\n"
      "B/s and pkt/s: datagram payload host>joiner and joiner>host; +UDP: with 28 bytes of UDP/IPv4 headers a packet;\n"
      "max B/s: the busier way of the busiest match; input delay: frames from a key to the screen at the start,\n"
      "and how often the peers chose it again from the round trip during the matches\n");
  std::printf("%4s %4s | %7s %7s %4s %5s %5s | %6s %6s %4s %4s %4s | %9s | %8s %8s %7s %7s %8s %8s | %s\n", "rtt", "loss",
              "matches", "desyncs", "lost", "ended", "rules", "frames", "rb/min", "med", "p99", "max", "stall/min", "B/s h>j",
              "B/s j>h", "pkt/s", "pkt/s", "+UDP h>j", "max B/s", "input delay");
  int failures = 0;
  for (const Condition& c : conditions) {
    const Totals& t = c.totals;
    const double minutes = t.seconds / 60;
    // Each peer plays the whole time: stalls and rollbacks are per peer.
    const double peerMinutes = 2 * minutes;
    // The seconds stay 0 when no match of a condition loaded; the rates are then shown as 0
    // instead of being divided by zero.
    const double bps[2] = {t.seconds > 0 ? t.bytes[0] / t.seconds : 0, t.seconds > 0 ? t.bytes[1] / t.seconds : 0};
    const double pps[2] = {t.seconds > 0 ? t.packets[0] / t.seconds : 0, t.seconds > 0 ? t.packets[1] / t.seconds : 0};
    // The desyncs column includes the matches that did not load. The +UDP figure covers the host's
    // way only: 1500 bytes in 30 packets a second come to 1500 + 28 * 30 = 2340.
    std::printf("%4d %3d%% | %7d %7d %4d %5d %5d | %6.0f %6.1f %4d %4d %4u | %9.2f | %8.0f %8.0f %7.1f %7.1f %8.0f %8.0f | %d frames (%d ms), %llu changes\n",
                c.rtt, c.loss, t.matches, t.desyncs + t.notLoaded, t.lost, t.ended, t.byRules,
                t.matches ? static_cast<double>(t.frames) / t.matches : 0.0,
                peerMinutes > 0 ? t.rollbacks / peerMinutes : 0.0, Quantile(t.depths, 0.5), Quantile(t.depths, 0.99),
                t.maxRollback, peerMinutes > 0 ? t.stalls / peerMinutes : 0.0, bps[0], bps[1], pps[0], pps[1],
                bps[0] + 28 * pps[0], std::max(t.maxBytesPerSecond[0], t.maxBytesPerSecond[1]), t.inputDelay,
                t.inputDelay * static_cast<int>(hk::net::kFrameMs), static_cast<unsigned long long>(t.delayChanges));
    // Matches that did not load count as failures too, so a run that could not load its map does
    // not exit with 0. Those counted as lost do not affect the status.
    failures += t.desyncs + t.notLoaded;
  }
  // A desync is a fault of the game, not a figure: the exit status says so.
  return failures ? 1 : 0;
}
