// The socket layer of the page's ENet (page_sockets.h): the functions ENet's
// unix.c gives on the desktop, over queues in memory.
#include "net/page_sockets.h"

#include <emscripten.h>
#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace hk::net::page {
namespace {

// Holds its own copy of the bytes, so it stays whole however long it waits to be read; from is
// what enet_socket_receive reports as the sender.
struct Datagram {
  ENetAddress from;
  std::vector<std::uint8_t> bytes;
};
// bound is only what enet_socket_get_address reports: Deliver finds a socket by its id, not by
// this address.
struct Socket {
  ENetAddress bound{};
  std::deque<Datagram> queue;
  Outlet outlet;
};

// Made at first use. Map nodes stay put when others come or go, so a pointer from Find holds until
// that same socket is destroyed.
std::map<int, Socket>& Sockets() {
  static std::map<int, Socket> sockets;
  return sockets;
}
// Counts up only, so the id of a destroyed socket doesn't come to mean a newer one.
int g_nextSocket = 1;
// Ports handed to sockets bound to port 0, as the system would.
std::uint16_t g_nextPort = 49152;
double g_timeBase = 0;

Socket* Find(int socket) {
  const auto it = Sockets().find(socket);
  return it == Sockets().end() ? nullptr : &it->second;
}

}  // namespace

// An unknown id is ignored; an empty outlet takes the present one away.
void SetOutlet(int socket, Outlet outlet) {
  if (Socket* s = Find(socket)) s->outlet = std::move(outlet);
}

void Deliver(int socket, std::uint32_t host, std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  Socket* s = Find(socket);
  // A full queue keeps the older datagrams and drops the new one. An empty one is refused because
  // enet_socket_receive returns its size, and 0 there means nothing waits.
  if (!s || size == 0 || size > kMaxDatagram || s->queue.size() >= kMaxQueued) return;
  s->queue.push_back({ENetAddress{host, port}, std::vector<std::uint8_t>(data, data + size)});
}

}  // namespace hk::net::page

using hk::net::page::Find;
using hk::net::page::Sockets;

extern "C" {

int enet_initialize(void) { return 0; }
void enet_deinitialize(void) {}

enet_uint32 enet_host_random_seed(void) {
  return static_cast<enet_uint32>(emscripten_random() * 4294967295.0);
}

enet_uint32 enet_time_get(void) {
  // Through 64 bits first, so past 4294967295 ms the count wraps to 0 as ENet's 32-bit clock does.
  return static_cast<enet_uint32>(static_cast<std::uint64_t>(emscripten_get_now() - hk::net::page::g_timeBase));
}

// The base may be negative: set to 5000 when the page's clock is at 100, it is -4900, and
// enet_time_get gives 100 + 4900 = 5000.
void enet_time_set(enet_uint32 newTimeBase) { hk::net::page::g_timeBase = emscripten_get_now() - newTimeBase; }

// The page names no hosts: only dotted addresses.
int enet_address_set_host_ip(ENetAddress* address, const char* name) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(name, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
    return -1;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                 static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
  // Copied in written order, which is network order whatever the machine's own; address->port is
  // left as it was.
  std::memcpy(&address->host, bytes, 4);
  return 0;
}
int enet_address_set_host(ENetAddress* address, const char* name) { return enet_address_set_host_ip(address, name); }

int enet_address_get_host_ip(const ENetAddress* address, char* name, size_t nameLength) {
  std::uint8_t b[4];
  std::memcpy(b, &address->host, 4);
  const int n = std::snprintf(name, nameLength, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return n < 0 || static_cast<size_t>(n) >= nameLength ? -1 : 0;
}
int enet_address_get_host(const ENetAddress* address, char* name, size_t nameLength) {
  return enet_address_get_host_ip(address, name, nameLength);
}

ENetSocket enet_socket_create(ENetSocketType type) {
  if (type != ENET_SOCKET_TYPE_DATAGRAM) return ENET_SOCKET_NULL;
  const int id = hk::net::page::g_nextSocket++;
  Sockets()[id];
  return id;
}

int enet_socket_bind(ENetSocket socket, const ENetAddress* address) {
  auto* s = Find(socket);
  if (!s) return -1;
  s->bound = address ? *address : ENetAddress{ENET_HOST_ANY, 0};
  // Port 0 also covers a null address; the first such socket gets 49152, the next 49153.
  if (s->bound.port == 0) s->bound.port = hk::net::page::g_nextPort++;
  return 0;
}

int enet_socket_get_address(ENetSocket socket, ENetAddress* address) {
  const auto* s = Find(socket);
  if (!s) return -1;
  *address = s->bound;
  return 0;
}

// Connections belong to stream sockets, which enet_socket_create refuses, so these three fail for
// any socket.
int enet_socket_listen(ENetSocket, int) { return -1; }
ENetSocket enet_socket_accept(ENetSocket, ENetAddress*) { return ENET_SOCKET_NULL; }
int enet_socket_connect(ENetSocket, const ENetAddress*) { return -1; }
int enet_socket_shutdown(ENetSocket, ENetSocketShutdown) { return 0; }

// Buffer sizes and blocking are the queue's own: accepted, nothing to set.
int enet_socket_set_option(ENetSocket socket, ENetSocketOption, int) { return Find(socket) ? 0 : -1; }
int enet_socket_get_option(ENetSocket socket, ENetSocketOption, int* value) {
  *value = 0;
  return Find(socket) ? 0 : -1;
}

// Unread datagrams and the outlet go with the socket; an unknown id does nothing.
void enet_socket_destroy(ENetSocket socket) { Sockets().erase(socket); }

int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount) {
  auto* s = Find(socket);
  if (!s || !address) return -1;
  std::vector<std::uint8_t> bytes;
  // The buffers are parts of one datagram, so they are joined before the outlet is called once:
  // parts of 4 and 20 bytes leave as 24. The outlet must copy what it keeps, as bytes ends with
  // this call.
  for (size_t i = 0; i < bufferCount; ++i) {
    const auto* data = static_cast<const std::uint8_t*>(buffers[i].data);
    bytes.insert(bytes.end(), data, data + buffers[i].dataLength);
  }
  // Without an outlet the datagram is lost on the way, as a datagram may be.
  if (s->outlet) s->outlet(address->host, address->port, bytes.data(), bytes.size());
  // The full size even when no outlet took it, so ENet sees a loss on the way and not a socket
  // error.
  return static_cast<int>(bytes.size());
}

int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount) {
  auto* s = Find(socket);
  if (!s) return -1;
  if (bufferCount == 0) return 0;
  while (!s->queue.empty()) {
    // Moved out before the pop, which destroys the front element.
    hk::net::page::Datagram d = std::move(s->queue.front());
    s->queue.pop_front();
    // ENet receives into one buffer of its largest datagram; Deliver keeps
    // smaller ones only, so this drops nothing it would have read.
    if (d.bytes.size() > buffers[0].dataLength) continue;
    std::memcpy(buffers[0].data, d.bytes.data(), d.bytes.size());
    if (address) *address = d.from;
    return static_cast<int>(d.bytes.size());
  }
  // Nothing waiting is 0, not an error; -1 is kept for an unknown socket.
  return 0;
}

// Never waits: says at once whether a datagram is there.
int enet_socketset_select(ENetSocket, ENetSocketSet*, ENetSocketSet*, enet_uint32) { return 0; }

int enet_socket_wait(ENetSocket socket, enet_uint32* condition, enet_uint32) {
  const auto* s = Find(socket);
  if (!s) return -1;
  // condition is both question and answer: sending is granted whenever asked for, receiving only
  // with a datagram queued. Asked for both on an empty queue, it comes back with send alone.
  const bool readable = (*condition & ENET_SOCKET_WAIT_RECEIVE) && !s->queue.empty();
  *condition = (*condition & ENET_SOCKET_WAIT_SEND ? ENET_SOCKET_WAIT_SEND : 0) |
               (readable ? ENET_SOCKET_WAIT_RECEIVE : 0);
  return 0;
}

}  // extern "C"
