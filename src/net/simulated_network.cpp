/*
 * Joins two datagram ends in memory, on a clock that the caller moves with AdvanceTo. A send asks
 * its direction's impairment for the packet's fate and queues the resulting copies with their
 * delivery times; the other end polls them out once the clock has reached those times.
 */
#include "net/simulated_network.h"

#include <algorithm>

namespace hk::net {

class SimulatedNetwork::End final : public DatagramLink {
 public:
  End(SimulatedNetwork& network, int side) : network_(network), side_(side) {}
  void Send(const std::uint8_t* data, std::size_t size) override { network_.Send(side_, data, size); }
  bool Receive(std::vector<std::uint8_t>& packet) override { return network_.Receive(side_, packet); }

 private:
  SimulatedNetwork& network_;
  int side_;
};

SimulatedNetwork::SimulatedNetwork(const ImpairmentSettings& both) : SimulatedNetwork(both, both) {}

// Direction 0 carries what side 0 sends, direction 1 what side 1 sends. The ends refer back to
// this network, so a link must not be used after it is gone.
SimulatedNetwork::SimulatedNetwork(const ImpairmentSettings& a_to_b, const ImpairmentSettings& b_to_a)
    : directions_{Direction(a_to_b, 0), Direction(b_to_a, 1)},
      ends_{std::make_unique<End>(*this, 0), std::make_unique<End>(*this, 1)} {}

SimulatedNetwork::~SimulatedNetwork() = default;

DatagramLink& SimulatedNetwork::link(Side side) { return *ends_[static_cast<int>(side)]; }

void SimulatedNetwork::Change(const ImpairmentSettings& both) {
  for (Direction& d : directions_) d.impairment.Change(both);
}

// An earlier time is ignored: at 50, AdvanceTo(40) stays at 50.
void SimulatedNetwork::AdvanceTo(double ms) { now_ms_ = std::max(now_ms_, ms); }

// Gives -1 when nothing is in flight; with tops at 30 and 45 it gives 30, even if that is already
// past.
double SimulatedNetwork::NextDeliveryMs() const {
  double next = -1;
  for (const Direction& d : directions_) {
    if (d.in_flight.empty()) continue;
    const double at = d.in_flight.top().deliver_ms;
    if (next < 0 || at < next) next = at;
  }
  return next;
}

void SimulatedNetwork::Send(int from, const std::uint8_t* data, std::size_t size) {
  Direction& d = directions_[from];
  d.counts.packets_sent += 1;
  d.counts.bytes_sent += size;
  const PacketFate fate = d.impairment.Decide(now_ms_);
  if (fate.copies == 0) {
    d.counts.packets_dropped += 1;
    return;
  }
  if (fate.copies > 1) d.counts.packets_duplicated += 1;
  if (fate.reordered) d.counts.packets_reordered += 1;
  // Each copy owns its bytes, so the caller may reuse its buffer at once.
  for (int i = 0; i < fate.copies; ++i)
    d.in_flight.push(InFlight{fate.deliver_ms[i], next_order_++, std::vector<std::uint8_t>(data, data + size)});
}

bool SimulatedNetwork::Receive(int to, std::vector<std::uint8_t>& packet) {
  Direction& d = directions_[1 - to];
  // A packet due exactly now is delivered; on false, the caller's buffer is left as it was.
  if (d.in_flight.empty() || d.in_flight.top().deliver_ms > now_ms_) return false;
  // The queue's top is const; its bytes are moved out just before it is popped.
  packet = std::move(const_cast<InFlight&>(d.in_flight.top()).data);
  d.in_flight.pop();
  // Counted per copy: a packet sent once and duplicated can count as two received.
  d.counts.packets_received += 1;
  d.counts.bytes_received += packet.size();
  return true;
}

}  // namespace hk::net
