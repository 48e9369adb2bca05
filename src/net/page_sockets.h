// ENet's sockets in the page. The browser has no UDP, so the ENet the page
// links (Debian's, without its socket file) gets these in its place: a socket
// is a queue of datagrams in memory. What ENet sends leaves through the
// socket's outlet (a room's WebSocket to the server, which relays it as a
// datagram); what arrives is delivered into its queue. Nothing here waits:
// a page that waits stops everything else in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace hk::net::page {

// Bytes ENet sends from `socket` to an address (network order, as ENet's).
using Outlet = std::function<void(std::uint32_t host, std::uint16_t port, const std::uint8_t* data, std::size_t size)>;
void SetOutlet(int socket, Outlet outlet);
// A datagram for `socket`, as if it came from host:port. A socket that
// holds kMaxQueued unread ones drops more, as a full receive buffer does.
void Deliver(int socket, std::uint32_t host, std::uint16_t port, const std::uint8_t* data, std::size_t size);
inline constexpr std::size_t kMaxQueued = 256;
inline constexpr std::size_t kMaxDatagram = 1500;

}  // namespace hk::net::page
