#pragma once
// One end of an unreliable datagram path between two peers. Packets may be
// lost, duplicated or reordered on the way; whatever sits above a link must
// cope with all three. The real link is the unreliable channel of the online
// session; tests use a simulated network that applies the same faults.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hk::net {

class DatagramLink {
 public:
  virtual ~DatagramLink() = default;
  virtual void Send(const std::uint8_t* data, std::size_t size) = 0;
  // Takes the next packet that has arrived, if there is one.
  virtual bool Receive(std::vector<std::uint8_t>& packet) = 0;
  // Milliseconds since the peer was last heard on this path by anything it
  // carried, its own words included, by the clock its user gives (nothing:
  // the link knows no more than the packets it hands over).
  virtual std::optional<std::uint32_t> PeerSilenceMs(std::uint32_t /*nowMs*/) const { return std::nullopt; }
};

}  // namespace hk::net
