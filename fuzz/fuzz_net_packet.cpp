// The online packet reader on any bytes: a packet is refused with a fault or
// read, and what it reads is written back byte for byte as it came.
#include <cstring>

#include "net/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hk::net::Decoded d = hk::net::DecodePacket(data, size);
  if (!d.packet) {
    if (d.fault == hk::net::PacketFault::None) __builtin_trap();
    return 0;
  }
  const std::vector<std::uint8_t> again = hk::net::EncodePacket(*d.packet);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  return 0;
}
