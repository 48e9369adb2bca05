// The ENet loop of the room server.
#include "server/room_server.h"

#include "server/web_front.h"

#include <enet/enet.h>

#include <chrono>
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
    if (const auto to = book.Relay(relay->token, from, now); to && relay->size > 0)
      Forward(*to, host->receivedData, host->receivedDataLength);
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
    ENetAddress address{to.host, to.port};
    ENetBuffer buffer{d, size};
    enet_socket_send(host->socket, &address, &buffer, 1);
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
    ENetEvent event;
    int wait = waitMs;
    while (enet_host_service(host, &event, static_cast<enet_uint32>(wait)) > 0) {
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
