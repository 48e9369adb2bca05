// The ENet loop of the room server.
#include "server/room_server.h"

#include "server/web_front.h"

#include <enet/enet.h>

#include <netinet/in.h>
#include <linux/filter.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <iterator>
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
    if (relayFd >= 0) close(relayFd);
  }

  // Relayed datagrams that the kernel steered to the relay's own socket,
  // read and sent in batches without waking ENet. Bounded per call so the
  // control connections are served in between.
  void DrainRelay() {
    sockaddr_in from[kIn];
    iovec iov[kIn];
    mmsghdr in[kIn];
    alignas(cmsghdr) char control[kIn][CMSG_SPACE(sizeof(timespec))];
    for (int round = 0; round < 32; ++round) {
      for (unsigned i = 0; i < kIn; ++i) {
        iov[i] = {buffers[i], sizeof buffers[i]};
        in[i] = mmsghdr{};
        in[i].msg_hdr.msg_name = &from[i];
        in[i].msg_hdr.msg_namelen = sizeof from[i];
        in[i].msg_hdr.msg_iov = &iov[i];
        in[i].msg_hdr.msg_iovlen = 1;
        in[i].msg_hdr.msg_control = control[i];
        in[i].msg_hdr.msg_controllen = sizeof control[i];
      }
      const int n = recvmmsg(relayFd, in, kIn, MSG_DONTWAIT, nullptr);
      if (n <= 0) break;
      const Millis now = NowMs();
      for (int i = 0; i < n; ++i) {
        const Endpoint at{from[i].sin_addr.s_addr, ntohs(from[i].sin_port)};
        const std::size_t size = in[i].msg_len;
        if ((in[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || !book.AllowPacket(at.host, now)) continue;
        const auto relay = DecodeRelay(buffers[i], size);
        if (!relay) continue;
        if (const auto to = book.Relay(relay->token, at, now); to && relay->size > 0) {
          Forward(*to, buffers[i], size);
          ++relayedInCall;
        }
      }
      SendBatch();
      // How long each datagram stayed in the server: from the kernel's
      // stamp on arrival to the batch that carried it out.
      timespec sent{};
      clock_gettime(CLOCK_REALTIME, &sent);
      for (int i = 0; i < n; ++i) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&in[i].msg_hdr); c != nullptr; c = CMSG_NXTHDR(&in[i].msg_hdr, c)) {
          if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
          timespec arrived;
          std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
          const std::int64_t us =
              (sent.tv_sec - arrived.tv_sec) * 1'000'000LL + (sent.tv_nsec - arrived.tv_nsec) / 1000;
          ++residence[static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, kResidenceBuckets - 1))];
        }
      }
      if (static_cast<unsigned>(n) < kIn) break;
    }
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
    // Every wake costs system calls (and ENet walks all its peer slots on
    // each service call), so under a stream of relayed datagrams one wake
    // per datagram would cost more than the relaying. When the last call
    // relayed many, wait a quarter millisecond for a batch to gather; a
    // quiet server answers at once.
    pollfd ready[2] = {{host->socket, POLLIN, 0}, {relayFd, POLLIN, 0}};
    poll(ready, relayFd >= 0 ? 2 : 1, waitMs);
    if (relayedInCall >= kBusyBatch) usleep(250);
    relayedInCall = 0;
    if (relayFd >= 0) {
      DrainRelay();
      // ENet's timers want a visit every few milliseconds; its socket, when
      // something came. Relayed traffic alone does not wake it.
      const Millis now = NowMs();
      if ((ready[0].revents & POLLIN) == 0 && now - lastEnet < 5) return;
      lastEnet = now;
    }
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
  int relayFd = -1;
  Millis lastEnet = 0;
  // Microseconds relayed datagrams spent in the server, in 1 µs buckets.
  static constexpr std::int64_t kResidenceBuckets = 100'000;
  std::vector<std::uint64_t> residence = std::vector<std::uint64_t>(kResidenceBuckets);
  static constexpr unsigned kIn = 64;
  std::uint8_t buffers[kIn][kRelayHeader + kMaxRelayPayload + 1];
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

namespace {

// A UDP socket on the port that shares it (SO_REUSEPORT) with the other of
// the pair; -1 when the system will not.
int SharedSocket(std::uint32_t host, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1, buffer = 4 << 20;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = host;
  a.sin_port = htons(port);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // Room for a burst while the process waits for the CPU (the kernel caps
  // it at net.core.rmem_max).
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  return fd;
}

// The ENet socket and the relay's on one port: the kernel gives the relay's
// the datagrams whose first byte is the relay mark, ENet's the rest.
bool SplitPort(std::uint32_t host, std::uint16_t port, int& enetFd, int& relayFd) {
  enetFd = SharedSocket(host, port);
  if (enetFd < 0) return false;
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  getsockname(enetFd, reinterpret_cast<sockaddr*>(&bound), &size);
  relayFd = SharedSocket(host, ntohs(bound.sin_port));
  // Index 1 of the group (the relay's socket) for the mark, 0 otherwise.
  sock_filter code[] = {
      {BPF_LD | BPF_B | BPF_ABS, 0, 0, 0},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, kRelayMark},
      {BPF_RET | BPF_K, 0, 0, 1},
      {BPF_RET | BPF_K, 0, 0, 0},
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  if (relayFd < 0 || setsockopt(enetFd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) != 0) {
    close(enetFd);
    if (relayFd >= 0) close(relayFd);
    enetFd = relayFd = -1;
    return false;
  }
  return true;
}

}  // namespace

RoomServer::RoomServer() = default;
RoomServer::~RoomServer() = default;

bool RoomServer::Start(const ServerOptions& options, std::string& error) {
  static const int initialised = enet_initialize();
  if (initialised != 0) return error = "ENet could not start", false;
  impl_ = std::make_unique<Impl>(options.limits);
  ENetAddress address{ENET_HOST_ANY, options.port};
  if (!options.bindHost.empty() && enet_address_set_host(&address, options.bindHost.c_str()) != 0)
    return error = "unknown address " + options.bindHost, false;
  // Where the kernel can steer by the first byte, ENet gets a socket of
  // ours in place of its own, the relay the other of the pair; elsewhere
  // ENet's one socket carries both and its intercept hook picks the relay's.
  int enetFd = -1;
  const bool split = options.steerRelay && SplitPort(address.host, options.port, enetFd, impl_->relayFd);
  ENetAddress any{address.host, 0};
  impl_->host = enet_host_create(split ? &any : &address, options.maxPeers, 1, 0, 0);
  if (impl_->host == nullptr) {
    if (split) close(enetFd);
    return error = "cannot listen on UDP port " + std::to_string(options.port), false;
  }
  if (split) {
    enet_socket_destroy(impl_->host->socket);
    impl_->host->socket = enetFd;
  } else {
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  }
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

std::optional<RelayTimes> RoomServer::RelayResidence() const {
  const auto& h = impl_->residence;
  std::uint64_t total = 0;
  for (std::uint64_t n : h) total += n;
  if (total == 0) return std::nullopt;
  const auto at = [&](double q) {
    const auto want = static_cast<std::uint64_t>(q * static_cast<double>(total));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
      if ((seen += h[i]) > want) return static_cast<double>(i) / 1000.0;
    return static_cast<double>(h.size()) / 1000.0;
  };
  return RelayTimes{total, at(0.5), at(0.99), at(0.999)};
}

}  // namespace hk::rooms
