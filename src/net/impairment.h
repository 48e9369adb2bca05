#pragma once
// What a bad network does to datagrams, decided by our own seeded generator so
// the simulated network and the relay can play the same faults again. The
// machine's kernel offers no traffic shaping, so every impaired path of the
// online play (tests, the benchmark of matches, the relay tool) goes through
// this one model.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/split_mix.h"

namespace hk::net {

struct ImpairmentSettings {
  double latency_ms = 0;    // one way: half of a round trip
  double jitter_ms = 0;     // each packet's delay varies by up to this much either way
  double loss = 0;          // fraction of packets dropped
  double duplicate = 0;     // fraction of delivered packets that arrive twice
  double reorder = 0;       // fraction of packets held back so that later ones overtake
  double reorder_ms = 50;   // mean extra delay of a held-back packet
  std::uint64_t seed = 1;
  // A drop-out: every packet sent from blackout_at_ms after the path's first
  // packet, for blackout_ms, is lost.
  double blackout_at_ms = 0, blackout_ms = 0;

  bool Perfect() const {
    return latency_ms == 0 && jitter_ms == 0 && loss == 0 && duplicate == 0 && reorder == 0 && blackout_ms == 0;
  }
};

// Reads the compact text form: comma-separated KEY=VALUE with the keys
//   rtt (ms, a round trip: the one-way latency is half), latency (ms, one way),
//   jitter (ms), loss, dup, reorder (fractions 0..1, or percentages such as
//   5%), reorder_ms (ms), seed (an unsigned integer), blackout (AT:SECONDS,
//   both in seconds: a drop-out AT seconds after the first packet).
// An empty text or "none" is the perfect link. Answers false with a message
// naming the bad part for anything else.
bool ParseImpairment(std::string_view text, ImpairmentSettings& settings, std::string& error);
// The text form of the settings, which ParseImpairment reads back.
std::string FormatImpairment(const ImpairmentSettings& settings);

// The fate of one packet: dropped (no copies), or delivered once or twice.
struct PacketFate {
  int copies = 0;
  double deliver_ms[2] = {0, 0};
  bool reordered = false;   // held back by the reordering delay
};

// One direction of a path. Fates are drawn in the order packets are sent, so
// the same settings and the same sequence of send times give the same
// schedule. Packets that are not held back keep their order, whatever their
// jitter: like a real queue, a link does not reorder by itself.
class Impairment {
 public:
  // stream tells directions sharing one seed apart.
  explicit Impairment(const ImpairmentSettings& settings, std::uint64_t stream = 0);

  // send_ms never goes backwards between calls.
  PacketFate Decide(double send_ms);

  const ImpairmentSettings& settings() const { return settings_; }
  // The path changes (a route, a busier link): later packets meet the new
  // settings, drawn from the same generator (its seed stays), and still never
  // overtake the packets before them that were not held back.
  void Change(const ImpairmentSettings& settings);

 private:
  std::uint64_t Next();
  double Uniform();   // [0, 1)

  ImpairmentSettings settings_;
  SplitMix64 rng_;
  double last_in_order_ms_ = 0;
  bool started_ = false;
  double first_ms_ = 0;
};

}  // namespace hk::net
