// hoverkin-server's network loop: one ENet host on the room port carries the
// games' control messages, and the same UDP socket passes relayed datagrams
// between the two players of a room. Everything it decides is the room
// book's; this only moves bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/room_book.h"

namespace hk::rooms {

struct ServerOptions {
  std::uint16_t port = kDefaultPort;
  std::string bindHost;  // empty: every address (the TCP side listens on every address)
  bool web = true;       // HTTP and WebSocket on the TCP port of the same number
  std::string webRoot;   // files served over HTTP; empty: none
  Limits limits;
  std::size_t maxPeers = 4095;  // ENet's own ceiling of connections
  // Relayed datagrams on a socket of their own where the kernel can steer
  // them there; false: always through ENet's socket and its intercept hook
  // (what a kernel without that steering gets).
  bool steerRelay = true;
};

// How long relayed datagrams stayed in the server (arrival stamped by the
// kernel, to the system call that sent them on), in milliseconds.
struct RelayTimes {
  std::uint64_t datagrams = 0;
  double median = 0, p99 = 0, p999 = 0;
};

class RoomServer {
 public:
  RoomServer();
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Opens the port; false with a message naming it when it cannot.
  bool Start(const ServerOptions& options, std::string& error);
  // Serves for up to `waitMs`, or less when something arrived.
  void Serve(int waitMs);
  std::uint16_t Port() const;
  BookStats Stats() const;
  // Only for datagrams on the relay's own socket; nothing before the first.
  std::optional<RelayTimes> RelayResidence() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hk::rooms
