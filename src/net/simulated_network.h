#pragma once
// Two peers joined by an impaired path, inside one process. The clock is the
// caller's: nothing arrives until the test or the benchmark moves time on, so
// a run is exact and repeatable and never sleeps.
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "net/datagram_link.h"
#include "net/impairment.h"

namespace hk::net {

class SimulatedNetwork {
 public:
  enum class Side { A = 0, B = 1 };

  // What one direction carried, counted as the sender put it on the path and
  // as the receiver took it off.
  struct DirectionCounts {
    std::uint64_t packets_sent = 0, bytes_sent = 0;
    std::uint64_t packets_dropped = 0, packets_duplicated = 0, packets_reordered = 0;
    std::uint64_t packets_received = 0, bytes_received = 0;
  };

  // Both directions impaired alike (each with its own draws).
  explicit SimulatedNetwork(const ImpairmentSettings& both);
  SimulatedNetwork(const ImpairmentSettings& a_to_b, const ImpairmentSettings& b_to_a);
  ~SimulatedNetwork();
  SimulatedNetwork(const SimulatedNetwork&) = delete;
  SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

  // From now on both directions are impaired so (packets on the way keep
  // their times).
  void Change(const ImpairmentSettings& both);

  // The end each peer sends and receives on.
  DatagramLink& link(Side side);
  DatagramLink& a() { return link(Side::A); }
  DatagramLink& b() { return link(Side::B); }

  double now_ms() const { return now_ms_; }
  // Moves the clock on; it never goes back.
  void AdvanceTo(double ms);
  void Advance(double ms) { AdvanceTo(now_ms_ + ms); }
  // When the next packet on the path becomes receivable, or a negative value
  // when nothing is on the way.
  double NextDeliveryMs() const;

  // Counts of the direction leaving `from`.
  const DirectionCounts& counts(Side from) const { return directions_[static_cast<int>(from)].counts; }

 private:
  struct InFlight {
    double deliver_ms;
    std::uint64_t order;   // ties leave in the order they were put on the path
    std::vector<std::uint8_t> data;
    bool operator>(const InFlight& o) const {
      return deliver_ms != o.deliver_ms ? deliver_ms > o.deliver_ms : order > o.order;
    }
  };
  struct Direction {
    explicit Direction(const ImpairmentSettings& s, std::uint64_t stream) : impairment(s, stream) {}
    Impairment impairment;
    std::priority_queue<InFlight, std::vector<InFlight>, std::greater<>> in_flight;
    DirectionCounts counts;
  };
  class End;

  void Send(int from, const std::uint8_t* data, std::size_t size);
  bool Receive(int to, std::vector<std::uint8_t>& packet);

  double now_ms_ = 0;
  std::uint64_t next_order_ = 0;
  Direction directions_[2];
  std::unique_ptr<End> ends_[2];
};

}  // namespace hk::net
