// A game's side of a room on the desktop: the play socket's ENet connection
// to the server, punching, and the shim that carries the relayed session.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "net/room_link.h"

namespace hk::net {
namespace {

using rooms::Endpoint;

// Punch datagrams: the relay mark (ENet never starts a datagram with it:
// the compression bit, and we have no compressor), 'P', punch or answer,
// the sender's side, the room's code.
constexpr std::uint8_t kPunchLetter = 'P';
constexpr std::uint8_t kPunch = 0, kPunchAnswer = 1;
constexpr std::size_t kPunchSize = 4 + rooms::kCodeLength;

// ENet's intercept hook has no pointer of its own: the link of each host.
std::mutex g_linksMutex;
// Guarded by g_linksMutex. Open adds a pair once nothing more can fail, and the destructor erases
// it before the host is destroyed, so no pair outlives its link.
std::vector<std::pair<ENetHost*, RoomLink*>> g_links;

int InterceptHook(ENetHost* host, ENetEvent*) {
  RoomLink* link = nullptr;
  {
    // The lock covers the lookup alone, so links served on other threads do not wait while a
    // datagram is handled. A link must therefore not be destroyed while another thread is
    // servicing its host.
    std::lock_guard<std::mutex> lock(g_linksMutex);
    for (const auto& [h, l] : g_links)
      if (h == host) link = l;
  }
  return link ? link->Intercept() : 0;
}

// The address this machine would reach `to` from: the play socket's own
// address on its network, which the other player may use inside one home.
std::uint32_t LocalAddressTowards(Endpoint to) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = to.host;
  a.sin_port = htons(to.port);
  std::uint32_t out = 0;
  // Connecting a UDP socket sends nothing: it makes the system choose a route, and with it the
  // source address that getsockname reads. On failure the result stays 0.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    sockaddr_in mine{};
    socklen_t size = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) == 0) out = mine.sin_addr.s_addr;
  }
  close(fd);
  return out;
}

}  // namespace

// The desktop reaches the server over UDP; the page's socket is not used.
struct RoomLink::PageServer {};

RoomLink::~RoomLink() {
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    std::erase_if(g_links, [this](const auto& e) { return e.second == this; });
  }
  if (server_) {
    // The server's peer lives inside the host, so the goodbye has to go out before the host is
    // freed below.
    enet_peer_disconnect_now(server_, 0);
    enet_host_flush(host_);
  }
  if (session_)
    session_.reset();  // it owns the host
  else if (host_)
    enet_host_destroy(host_);
  if (shim_ >= 0) close(shim_);
}

std::unique_ptr<RoomLink> RoomLink::Open(RoomRole role, const RoomAddress& server, const RoomOffer& offer,
                                         std::string& error) {
  if (!EnetStarted()) {
    error = "the network cannot be used (ENet failed to start)";
    return nullptr;
  }
  ENetAddress serverAddress{};
  if (enet_address_set_host(&serverAddress, server.host.c_str()) != 0) {
    error = "unknown host \"" + server.host + "\"";
    return nullptr;
  }
  serverAddress.port = server.port;
  std::unique_ptr<RoomLink> l(new RoomLink);
  l->role_ = role;
  l->offer_ = offer;
  l->code_ = server.code;
  l->haveCode_ = role != RoomRole::Host;
  l->serverAt_ = {serverAddress.host, serverAddress.port};
  ENetAddress any{ENET_HOST_ANY, 0};
  l->host_ = enet_host_create(&any, kPlaySlots[static_cast<int>(role)], 2, 0, 0);
  if (!l->host_) {
    error = "cannot open a network socket";
    return nullptr;
  }
  ENetAddress bound{};
  enet_socket_get_address(l->host_->socket, &bound);
  // The host was created on port 0, so the system picked the port and the socket has to be asked
  // for it. DrainShim later knows the session's own datagrams by this port.
  l->host_->address.port = bound.port;
  l->local_ = {LocalAddressTowards(l->serverAt_), bound.port};
  l->playLoopback_ = {htonl(INADDR_LOOPBACK), bound.port};
  if (role == RoomRole::Host || role == RoomRole::Join) {
    // The shim: where the session's relayed datagrams go and come from.
    l->shim_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (l->shim_ < 0 || bind(l->shim_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(l->shim_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      error = "cannot open a network socket";
      return nullptr;
    }
    l->shimAt_ = {a.sin_addr.s_addr, ntohs(a.sin_port)};
  }
  l->server_ = enet_host_connect(l->host_, &serverAddress, 1, 0);
  if (!l->server_) {
    error = "cannot connect to " + server.host;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    g_links.emplace_back(l->host_, l.get());
  }
  l->host_->intercept = &InterceptHook;
  return l;
}

void RoomLink::Service(std::uint32_t nowMs, std::uint32_t waitMs) {
  now_ = nowMs;
  if (session_) {
    session_->Service(nowMs, waitMs);  // calls Served
    return;
  }
  ENetEvent event;
  std::uint32_t wait = waitMs;
  while (host_ && enet_host_service(host_, &event, wait) > 0) {
    // Only the first call may wait; the later ones take what is already there, so a burst of
    // events cannot stretch the pass to several waits.
    wait = 0;
    if (event.peer == server_)
      SideEvent(event);
    else if (event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
  }
  Served(nowMs);
}

void RoomLink::SideEvent(ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      ServerReached();
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      const rooms::DecodedMessage d = rooms::DecodeMessage(event.packet->data, event.packet->dataLength);
      // The packet is freed before the message is handled, so the decoded message must not point
      // into it.
      enet_packet_destroy(event.packet);
      if (d.message) Handle(*d.message, now_);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      // Cleared before ServerGone runs: from here SendToServer does nothing, Settle stops and the
      // destructor sends no goodbye to a dead peer.
      server_ = nullptr;
      ServerGone();
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void RoomLink::SendToServer(const rooms::Message& message) {
  if (!server_) return;
  const std::vector<std::uint8_t> bytes = rooms::EncodeMessage(message);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  // ENet owns the packet only when the send succeeds; after a failure it is still ours to free.
  if (enet_peer_send(server_, 0, p) != 0) {
    enet_packet_destroy(p);
    return;
  }
  enet_host_flush(host_);
}

// Goes past ENet but out of the play socket, so the receiver sees the same source port as for the
// session's traffic. Nothing is retried: a full send buffer loses the datagram, and an endpoint
// without host or port is skipped.
void RoomLink::SendRaw(Endpoint to, const std::vector<std::uint8_t>& bytes) {
  if (to.host == 0 || to.port == 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = to.host;
  a.sin_port = htons(to.port);
  sendto(host_->socket, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void RoomLink::Punch() {
  std::vector<std::uint8_t> p = {rooms::kRelayMark, kPunchLetter, kPunch,
                                 static_cast<std::uint8_t>(role_ == RoomRole::Host ? 0 : 1)};
  // The code must be exactly kCodeLength long, because Intercept on the other side recognises a
  // punch by its exact size.
  p.insert(p.end(), code_.begin(), code_.end());
  SendRaw(peerSeen_, p);
  if (!(peerLocal_ == peerSeen_)) SendRaw(peerLocal_, p);
}

void RoomLink::DrainShim() {
  if (shim_ < 0) return;
  // The spare byte exposes oversized datagrams: recvfrom cuts them to the buffer, n becomes
  // kMaxRelayPayload + 1, and they are dropped below instead of being relayed cut short.
  std::uint8_t buffer[rooms::kMaxRelayPayload + 1];
  // The limit keeps a steady stream of datagrams from holding up the pass; the rest wait in the
  // socket for the next call.
  for (int i = 0; i < 256; ++i) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n =
        recvfrom(shim_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) break;
    const Endpoint at{from.sin_addr.s_addr, ntohs(from.sin_port)};
    if (!(at == playLoopback_) || n == 0 || static_cast<std::size_t>(n) > rooms::kMaxRelayPayload ||
        token_ == 0)
      continue;
    SendRaw(serverAt_, rooms::EncodeRelay(token_, buffer, static_cast<std::size_t>(n)));
  }
}

// Until the other player's address is known nobody is let in. After that the two announced
// addresses pass, and so does one that sent a valid punch, since a NAT may show a different port
// than the server saw.
bool RoomLink::Allowed(Endpoint from) const {
  if (peerSeen_.port == 0) return false;
  if (from == peerSeen_ || from == peerLocal_) return true;
  return std::find(punchedFrom_.begin(), punchedFrom_.end(), from) != punchedFrom_.end();
}

// Sees each datagram before ENet does: 1 means it is dealt with or dropped, 0 hands it to ENet.
// The order matters: the server and the shim are recognised first, because Allowed knows neither
// of them and would turn them away.
int RoomLink::Intercept() {
  const Endpoint from{host_->receivedAddress.host, host_->receivedAddress.port};
  const std::uint8_t* data = host_->receivedData;
  const std::size_t size = host_->receivedDataLength;
  if (from == serverAt_) {
    const auto relay = rooms::DecodeRelay(data, size);
    if (!relay) return 0;  // the server's own ENet traffic
    // The payload is sent from the shim to our own play socket, so it comes through this method a
    // second time, now from shimAt_, and ENet takes it as the session peer's datagram. DrainShim
    // is the way back.
    if (shim_ >= 0 && relay->size > 0 && peerSeen_.port != 0) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = playLoopback_.host;
      to.sin_port = htons(playLoopback_.port);
      sendto(shim_, relay->data, relay->size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    return 1;
  }
  if (from == shimAt_) return 0;
  if (size == kPunchSize && data[0] == rooms::kRelayMark && data[1] == kPunchLetter) {
    const std::uint8_t kind = data[2], side = data[3];
    const std::uint8_t mine = role_ == RoomRole::Host ? 0 : 1;
    if (role_ == RoomRole::Watch || state_ != RoomState::Meeting || side == mine || kind > kPunchAnswer ||
        std::memcmp(data + 4, code_.data(), rooms::kCodeLength) != 0)
      return 1;
    // Eight addresses at most, each once, so repeated punches cannot grow the list.
    if (std::find(punchedFrom_.begin(), punchedFrom_.end(), from) == punchedFrom_.end() && punchedFrom_.size() < 8)
      punchedFrom_.push_back(from);
    // Answers are not answered in turn, or the two sides would go on replying to each other.
    if (kind == kPunch) {
      std::vector<std::uint8_t> answer(data, data + size);
      answer[2] = kPunchAnswer;
      answer[3] = mine;
      SendRaw(from, answer);
    }
    // The first address that answers is the joiner's direct path.
    if (role_ == RoomRole::Join && session_ && offer_.tryDirect && !connectedDirect_ && !relaying_) {
      // Set before connecting, so that later punches, from this address or another, do not start a
      // second connection.
      connectedDirect_ = true;
      session_->ConnectTo(from.host, from.port);
    }
    return 1;
  }
  return Allowed(from) ? 0 : 1;
}

bool RoomLink::ServerConnected() const { return server_ != nullptr; }

void RoomLink::Settle(const std::function<std::uint32_t()>& clock, std::uint32_t waitMs) {
  const std::uint32_t start = clock();
  // Runs until the server has acknowledged the reliable messages and nothing is queued, or the
  // time is up. The peer is tested on each round because Service may see the disconnect and clear
  // it. The unsigned difference survives a clock wrap: from 4294967290 to 5 is 11 ms.
  while (server_ && clock() - start < waitMs &&
         !(enet_list_empty(&server_->sentReliableCommands) && enet_list_empty(&server_->outgoingCommands)))
    Service(clock(), 10);
}

// The header once, then the frames not yet sent: one piece a call (all
// that is left at the end), each ending on a whole frame.
}  // namespace hk::net
