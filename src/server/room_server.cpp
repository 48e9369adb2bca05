// The ENet loop of the room server.
#include "server/room_server.h"

#include "server/web_front.h"

#include <enet/enet.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <unordered_map>

namespace hk::rooms {
namespace {

Millis NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ENet's intercept callback carries no user pointer: the server serving on
// this thread is the one whose host received the datagram.
thread_local RoomServer::Impl* t_serving = nullptr;

}  // namespace

struct RoomServer::Impl {
  explicit Impl(const Limits& limits) : book(limits) {}
  ~Impl() {
    if (host != nullptr) enet_host_destroy(host);
  }

  static int Intercept(ENetHost* h, ENetEvent*) {
    return t_serving != nullptr && t_serving->host == h ? t_serving->OnDatagram() : 0;
  }

  // Every datagram passes the address's budget; relayed ones go on to the
  // other player at once, the rest to ENet.
  int OnDatagram() {
    const Millis now = NowMs();
    const Endpoint from{host->receivedAddress.host, host->receivedAddress.port};
    if (!book.AllowPacket(from.host, now)) return 1;
    const auto relay = DecodeRelay(host->receivedData, host->receivedDataLength);
    if (!relay) return 0;
    if (const auto to = book.Relay(relay->token, from, now); to && relay->size > 0) {
      Forward(*to, host->receivedData, host->receivedDataLength);
      ++relayedInCall;
    }
    return 1;
  }

  static std::uint64_t Key(Endpoint e) { return (std::uint64_t{e.host} << 16) | e.port; }

  // The receiver sees its partner's bytes behind the same header, the token
  // zeroed: tokens never leave their owner. A page gets them over its
  // WebSocket, a game as a datagram.
  void Forward(Endpoint to, std::uint8_t* d, std::size_t size) {
    for (std::size_t i = 2; i < kRelayHeader; ++i) d[i] = 0;
    if (const auto page = pageAt.find(Key(to)); page != pageAt.end()) {
      web->Send(page->second, std::vector<std::uint8_t>(d, d + size));
      return;
    }
    // Datagrams to games leave in batches, one system call for many.
    Outbound& o = outbound[outCount++];
    std::memcpy(o.bytes, d, size);
    o.address = sockaddr_in{};
    o.address.sin_family = AF_INET;
    o.address.sin_addr.s_addr = to.host;
    o.address.sin_port = htons(to.port);
    o.iov = {o.bytes, size};
    headers[outCount - 1] = mmsghdr{};
    headers[outCount - 1].msg_hdr.msg_name = &o.address;
    headers[outCount - 1].msg_hdr.msg_namelen = sizeof o.address;
    headers[outCount - 1].msg_hdr.msg_iov = &o.iov;
    headers[outCount - 1].msg_hdr.msg_iovlen = 1;
    if (outCount == kBatch) SendBatch();
  }

  void SendBatch() {
    std::size_t at = 0;
    while (at < outCount) {
      const int n = sendmmsg(host->socket, headers + at, static_cast<unsigned>(outCount - at), MSG_DONTWAIT);
      // A full send buffer drops the rest, as a router would.
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    outCount = 0;
  }

  void ServePages(Millis now) {
    for (WebEvent& e : web->Take()) {
      const Endpoint at{e.host, e.port};
      switch (e.kind) {
        case WebEvent::Open:
          if (!book.Connect(e.connection, at, now)) {
            web->Close(e.connection);
            break;
          }
          pages[e.connection] = at;
          pageAt[Key(at)] = e.connection;
          break;
        case WebEvent::Data: {
          const auto page = pages.find(e.connection);
          if (page == pages.end() || !book.AllowPacket(page->second.host, now)) break;
          if (const auto relay = DecodeRelay(e.bytes.data(), e.bytes.size())) {
            if (const auto to = book.Relay(relay->token, page->second, now); to && relay->size > 0)
              Forward(*to, e.bytes.data(), e.bytes.size());
          } else {
            book.Receive(e.connection, e.bytes.data(), e.bytes.size(), now);
          }
          break;
        }
        case WebEvent::Close:
          if (const auto page = pages.find(e.connection); page != pages.end()) {
            book.Disconnect(e.connection, now);
            pageAt.erase(Key(page->second));
            pages.erase(page);
          }
          break;
      }
    }
  }

  void Flush() {
    for (Outgoing& o : book.TakeOutgoing()) {
      if (pages.contains(o.to)) {
        web->Send(o.to, EncodeMessage(o.message));
        if (o.close) web->Close(o.to);
        continue;
      }
      const auto it = peers.find(o.to);
      if (it == peers.end()) continue;
      const std::vector<std::uint8_t> bytes = EncodeMessage(o.message);
      ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
      if (enet_peer_send(it->second, 0, packet) != 0) enet_packet_destroy(packet);
      if (o.close) enet_peer_disconnect_later(it->second, 0);
    }
  }

  void Serve(int waitMs) {
    t_serving = this;
    // ENet walks every peer slot on each service call, so under a stream
    // of relayed datagrams one call per datagram would cost more than the
    // relaying. When the last call relayed many, wait a quarter millisecond
    // for a batch to gather; a quiet server answers at once.
    pollfd ready{host->socket, POLLIN, 0};
    poll(&ready, 1, waitMs);
    if (relayedInCall >= kBusyBatch) usleep(250);
    relayedInCall = 0;
    ENetEvent event;
    int wait = 0;
    while (enet_host_service(host, &event, static_cast<enet_uint32>(wait)) > 0) {
      SendBatch();
      wait = 0;
      const Millis now = NowMs();
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          const ClientId id = nextId++;
          if (!book.Connect(id, {event.peer->address.host, event.peer->address.port}, now)) {
            enet_peer_disconnect_now(event.peer, 0);
            break;
          }
          event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
          // A player gone for good is noticed within 15 s.
          enet_peer_timeout(event.peer, 0, 5000, 15000);
          peers[id] = event.peer;
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          const auto id = static_cast<ClientId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
          if (id != 0) book.Receive(id, event.packet->data, event.packet->dataLength, now);
          enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
          const auto id = static_cast<ClientId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
          if (id != 0) {
            book.Disconnect(id, now);
            peers.erase(id);
          }
          event.peer->data = nullptr;
          break;
        }
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      Flush();
    }
    SendBatch();
    const Millis now = NowMs();
    if (web) ServePages(now);
    if (now - lastPump >= 20) {
      book.Pump(now);
      lastPump = now;
    }
    Flush();
    enet_host_flush(host);
  }

  RoomBook book;
  ENetHost* host = nullptr;
  std::unordered_map<ClientId, ENetPeer*> peers;
  std::unique_ptr<WebFront> web;
  std::unordered_map<ClientId, Endpoint> pages;
  std::unordered_map<std::uint64_t, ClientId> pageAt;
  ClientId nextId = 1;
  struct Outbound {
    std::uint8_t bytes[kRelayHeader + kMaxRelayPayload];
    sockaddr_in address;
    iovec iov;
  };
  static constexpr std::size_t kBatch = 64;
  Outbound outbound[kBatch];
  mmsghdr headers[kBatch];
  std::size_t outCount = 0;
  static constexpr int kBusyBatch = 8;
  int relayedInCall = 0;
  Millis lastPump = 0;
};

RoomServer::RoomServer() = default;
RoomServer::~RoomServer() = default;

bool RoomServer::Start(const ServerOptions& options, std::string& error) {
  static const int initialised = enet_initialize();
  if (initialised != 0) return error = "ENet could not start", false;
  impl_ = std::make_unique<Impl>(options.limits);
  ENetAddress address{ENET_HOST_ANY, options.port};
  if (!options.bindHost.empty() && enet_address_set_host(&address, options.bindHost.c_str()) != 0)
    return error = "unknown address " + options.bindHost, false;
  impl_->host = enet_host_create(&address, options.maxPeers, 1, 0, 0);
  if (impl_->host == nullptr) return error = "cannot listen on UDP port " + std::to_string(options.port), false;
  impl_->host->duplicatePeers = options.limits.connectionsPerAddress;
  // Room for a burst of relayed datagrams while the process waits for the
  // CPU (the kernel caps it at net.core.rmem_max).
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  impl_->host->intercept = &Impl::Intercept;
  if (options.web) {
    impl_->web = std::make_unique<WebFront>();
    if (!impl_->web->Start(Port(), options.webRoot, error)) return false;
  }
  return true;
}

void RoomServer::Serve(int waitMs) { impl_->Serve(waitMs); }

std::uint16_t RoomServer::Port() const {
  ENetAddress a{};
  enet_socket_get_address(impl_->host->socket, &a);
  return a.port;
}

BookStats RoomServer::Stats() const { return impl_->book.Stats(); }

}  // namespace hk::rooms
