// The room server's reader on any bytes: a control message is refused with a
// fault or read and written back byte for byte; the same bytes as a relayed
// datagram and as a message to a room book with a room in it never break it.
#include <cstring>

#include "server/room_book.h"
#include "server/room_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hk::rooms;
  const DecodedMessage d = DecodeMessage(data, size);
  if (!d.message) {
    if (d.fault == MessageFault::None) __builtin_trap();
  } else {
    const std::vector<std::uint8_t> again = EncodeMessage(*d.message);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  }
  if (const auto relay = DecodeRelay(data, size)) {
    if (relay->size + kRelayHeader != size) __builtin_trap();
  }
  // A host with a room, a joiner and a spectator, each sending the bytes.
  // A counter, not the kernel: every run of one input the same, and never
  // the same draw twice (a constant source would never find a free token).
  RoomBook book(Limits{}, [n = std::uint8_t{0}](void* p, std::size_t size) mutable {
    auto* bytes = static_cast<std::uint8_t*>(p);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = n += 37;
  });
  book.Connect(1, {1, 1}, 0);
  book.Connect(2, {2, 2}, 0);
  book.Connect(3, {3, 3}, 0);
  book.Handle(1, Host{1, true, "M", "H", {}}, 0);
  Code code{};
  for (const Outgoing& o : book.TakeOutgoing())
    if (const auto* c = std::get_if<Created>(&o.message)) code = c->code;
  book.Handle(2, Join{code, 1, "J", {}}, 0);
  book.Handle(3, Watch{code}, 0);
  for (ClientId id = 1; id <= 3; ++id) book.Receive(id, data, size, 10);
  book.Pump(2000);
  book.TakeOutgoing();
  return 0;
}
