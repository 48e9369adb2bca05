// A game's side of a room in the page: a WebSocket to the server in place
// of the desktop's ENet connection, and the session's datagrams on it,
// behind the relay header. The page has no UDP, so it always plays through
// the relay; its ENet socket (net/page_sockets) hands what ENet sends to the
// WebSocket and takes what the server relays back.
#include <emscripten.h>
#include <emscripten/websocket.h>
#include <enet/enet.h>

#include <deque>
#include <string>
#include <utility>

#include "net/page_sockets.h"
#include "net/room_link.h"

namespace hk::net {
namespace {

// Where the page's ENet believes the other player is: the relay stands in
// for it, and nothing else ever sends to the page's ENet.
constexpr rooms::Endpoint kRelayPeer{0x0100007Fu, 1};  // 127.0.0.1:1 in network order
// Messages held for the next pass; a server that floods a page meets this.
constexpr std::size_t kMaxInbox = 1024;
constexpr std::size_t kMaxPageMessage = rooms::kRelayHeader + rooms::kMaxRelayPayload;

}  // namespace

struct RoomLink::PageServer {
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  bool open = false, closed = false, goneSaid = false;
  std::deque<std::vector<std::uint8_t>> inbox;

  void Send(const std::vector<std::uint8_t>& bytes) const {
    if (!open || closed || bytes.empty()) return;
    emscripten_websocket_send_binary(socket, const_cast<std::uint8_t*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()));
  }

  static EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    static_cast<PageServer*>(user)->open = true;
    return EM_TRUE;
  }
  static EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* self = static_cast<PageServer*>(user);
    // Text is no message of ours, nor is anything longer than the largest.
    if (e->isText || e->numBytes == 0 || e->numBytes > kMaxPageMessage || self->inbox.size() >= kMaxInbox) return EM_TRUE;
    self->inbox.emplace_back(e->data, e->data + e->numBytes);
    return EM_TRUE;
  }
  static EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent*, void* user) {
    static_cast<PageServer*>(user)->closed = true;
    return EM_TRUE;
  }
  static EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    static_cast<PageServer*>(user)->closed = true;
    return EM_TRUE;
  }
};

RoomLink::~RoomLink() {
  if (page_ && page_->socket > 0) {
    emscripten_websocket_close(page_->socket, 1000, nullptr);
    emscripten_websocket_delete(page_->socket);
  }
  if (session_)
    session_.reset();  // it owns the host
  else if (host_)
    enet_host_destroy(host_);
}

std::unique_ptr<RoomLink> RoomLink::Open(RoomRole role, const RoomAddress& server, const RoomOffer& offer,
                                         std::string& error) {
  if (!emscripten_websocket_is_supported()) {
    error = "this browser has no WebSocket";
    return nullptr;
  }
  std::unique_ptr<RoomLink> l(new RoomLink);
  l->role_ = role;
  l->offer_ = offer;
  l->offer_.tryDirect = false;
  l->code_ = server.code;
  l->haveCode_ = role != RoomRole::Host;
  l->shimAt_ = kRelayPeer;
  ENetAddress any{ENET_HOST_ANY, 0};
  l->host_ = enet_host_create(&any, kPlaySlots[static_cast<int>(role)], 2, 0, 0);
  if (!l->host_) {
    error = "cannot open a network socket";
    return nullptr;
  }
  RoomLink* link = l.get();
  page::SetOutlet(l->host_->socket, [link](std::uint32_t, std::uint16_t, const std::uint8_t* data, std::size_t size) {
    if (link->token_ == 0 || size == 0 || size > rooms::kMaxRelayPayload) return;
    link->page_->Send(rooms::EncodeRelay(link->token_, data, size));
  });
  // The page's own scheme: a page served over https may open only wss.
  const bool secure = EM_ASM_INT({ return location.protocol == 'https:' ? 1 : 0; }) != 0;
  const std::string url =
      std::string(secure ? "wss://" : "ws://") + server.host + ":" + std::to_string(server.port) + "/";
  const char* protocols = "hoverkin-rooms";
  EmscriptenWebSocketCreateAttributes attributes{url.c_str(), protocols, EM_TRUE};
  l->page_ = std::make_unique<PageServer>();
  l->page_->socket = emscripten_websocket_new(&attributes);
  if (l->page_->socket <= 0) {
    error = "cannot connect to " + server.host;
    return nullptr;
  }
  PageServer* ps = l->page_.get();
  emscripten_websocket_set_onopen_callback(ps->socket, ps, &PageServer::Opened);
  emscripten_websocket_set_onmessage_callback(ps->socket, ps, &PageServer::Message);
  emscripten_websocket_set_onclose_callback(ps->socket, ps, &PageServer::Closed);
  emscripten_websocket_set_onerror_callback(ps->socket, ps, &PageServer::Failed);
  return l;
}

void RoomLink::Service(std::uint32_t nowMs, std::uint32_t /*waitMs: the page never waits*/) {
  now_ = nowMs;
  DrainShim();
  if (session_) {
    session_->Service(nowMs, 0);  // calls Served
    return;
  }
  ENetEvent event;
  while (host_ && enet_host_service(host_, &event, 0) > 0)
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
  Served(nowMs);
}

// The WebSocket stands where the desktop's shim does: what it brought is
// handled here, each time the session or this link is served (once the
// session exists, serving it is all that serves this link).
void RoomLink::DrainShim() {
  PageServer& ps = *page_;
  if (ps.open && !ps.closed && !serverUp_) ServerReached();
  while (!ps.inbox.empty()) {
    const std::vector<std::uint8_t> bytes = std::move(ps.inbox.front());
    ps.inbox.pop_front();
    if (const auto relay = rooms::DecodeRelay(bytes.data(), bytes.size())) {
      // The other player's datagram, for the session.
      if (relay->size > 0 && token_ != 0)
        page::Deliver(host_->socket, kRelayPeer.host, kRelayPeer.port, relay->data, relay->size);
      continue;
    }
    const rooms::DecodedMessage d = rooms::DecodeMessage(bytes.data(), bytes.size());
    if (d.message) Handle(*d.message, now_);
  }
  if (ps.closed && !ps.goneSaid) {
    ps.goneSaid = true;
    ServerGone();
  }
}

void RoomLink::SideEvent(ENetEvent&) {}

void RoomLink::SendToServer(const rooms::Message& message) { page_->Send(rooms::EncodeMessage(message)); }

// Everything the page sends goes to its server.
void RoomLink::SendRaw(rooms::Endpoint, const std::vector<std::uint8_t>& bytes) { page_->Send(bytes); }

// The page has no address to punch from or to.
void RoomLink::Punch() {}

bool RoomLink::Allowed(rooms::Endpoint from) const { return from == kRelayPeer; }

int RoomLink::Intercept() { return 0; }

bool RoomLink::ServerConnected() const { return page_ && page_->open && !page_->closed; }

// The browser sends what was given to the WebSocket on its own, and the page
// may not wait: one pass serves what is there.
void RoomLink::Settle(const std::function<std::uint32_t()>& clock, std::uint32_t) { Service(clock(), 0); }

}  // namespace hk::net
