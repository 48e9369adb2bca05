// A game's side of a room: reaching the server, meeting, punching, relaying.
#include "net/room_link.h"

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

#include "net/packet.h"

namespace hk::net {
namespace {

using rooms::Endpoint;

// Punch datagrams: the relay mark (ENet never starts a datagram with it:
// the compression bit, and we have no compressor), 'P', punch or answer,
// the sender's side, the room's code.
constexpr std::uint8_t kPunchLetter = 'P';
constexpr std::uint8_t kPunch = 0, kPunchAnswer = 1;
constexpr std::size_t kPunchSize = 4 + rooms::kCodeLength;
constexpr std::uint32_t kPunchEveryMs = 100;
// Empty relay datagrams tell the server where our relayed ones come from,
// so it can send the other's to us before we have sent anything.
constexpr std::uint32_t kRegisterEveryMs = 500;
// The feed to spectators: at most four pieces a second.
constexpr std::uint32_t kFeedEveryMs = 250;
// A watcher's bounds (the server's are lower; a hostile one meets these).
constexpr std::size_t kMaxHeader = 2u << 20;
constexpr std::size_t kMaxOperations = 4u << 20;
// Slots of the play host: the server, and the session's (a host's four).
constexpr std::size_t kSlots[] = {1 + 4, 1 + 2, 1, 1};

// ENet's intercept hook has no pointer of its own: the link of each host.
std::mutex g_linksMutex;
std::vector<std::pair<ENetHost*, RoomLink*>> g_links;

int InterceptHook(ENetHost* host, ENetEvent*) {
  RoomLink* link = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    for (const auto& [h, l] : g_links)
      if (h == host) link = l;
  }
  return link ? link->Intercept() : 0;
}

bool EnetReady() {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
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
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    sockaddr_in mine{};
    socklen_t size = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) == 0) out = mine.sin_addr.s_addr;
  }
  close(fd);
  return out;
}

std::string ReasonText(rooms::RefusalReason reason) {
  switch (reason) {
    case rooms::RefusalReason::Unavailable:
      return "the room is not open (no such code, or it is full)";
    case rooms::RefusalReason::Busy:
      return "the room server has no room free";
    case rooms::RefusalReason::OldVersion:
      return "the room server speaks another version";
    case rooms::RefusalReason::NotAllowed:
      return "the room server refused the request";
  }
  return "the room server refused";
}

}  // namespace

const char* RoomPathName(RoomPath path) {
  switch (path) {
    case RoomPath::Direct:
      return "direct";
    case RoomPath::Relay:
      return "relay";
    case RoomPath::None:
      break;
  }
  return nullptr;
}

bool ParseRoomAddress(const std::string& text, bool withCode, RoomAddress& out, std::string& error) {
  std::string server = text, code;
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    server = text.substr(0, slash);
    code = text.substr(slash + 1);
  }
  if (withCode != (slash != std::string::npos)) {
    error = withCode ? "needs SERVER[:PORT]/CODE" : "needs SERVER[:PORT]";
    return false;
  }
  out = RoomAddress{};
  if (!EnetSession::ParseAddress(server, out.host, out.port)) {
    error = "\"" + server + "\" is not an address";
    return false;
  }
  if (out.port == kDefaultPort && server.find(':') == std::string::npos) out.port = rooms::kDefaultPort;
  if (EnetSession::IsIPv6(out.host)) {
    error = "\"" + out.host + "\" is an IPv6 address: the game speaks IPv4 only";
    return false;
  }
  if (withCode) {
    const auto parsed = rooms::ParseCode(code);
    if (!parsed) {
      error = "\"" + code + "\" is not a room code (6 letters and digits)";
      return false;
    }
    out.code = *parsed;
  }
  return true;
}

std::string RoomSeatAddress(const RoomAddress& room) {
  return room.host + ":" + std::to_string(room.port) + "/" + rooms::CodeText(room.code);
}

RoomLink::~RoomLink() {
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    std::erase_if(g_links, [this](const auto& e) { return e.second == this; });
  }
  if (server_) {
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
  if (!EnetReady()) {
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
  l->host_ = enet_host_create(&any, kSlots[static_cast<int>(role)], 2, 0, 0);
  if (!l->host_) {
    error = "cannot open a network socket";
    return nullptr;
  }
  ENetAddress bound{};
  enet_socket_get_address(l->host_->socket, &bound);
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

std::string RoomLink::CodeText() const { return haveCode_ ? rooms::CodeText(code_) : std::string(); }

RoomPath RoomLink::Path() const {
  if (state_ != RoomState::Playing) return RoomPath::None;
  return relaying_ ? RoomPath::Relay : RoomPath::Direct;
}

void RoomLink::Fail(RoomFault fault, const std::string& why) {
  if (state_ == RoomState::Failed) return;
  state_ = RoomState::Failed;
  fault_ = fault;
  message_ = why;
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
    case ENET_EVENT_TYPE_CONNECT: {
      serverUp_ = true;
      if (role_ == RoomRole::Host) {
        SendToServer(
            rooms::Host{kProtocolVersion, offer_.listed, rooms::RoomName(offer_.mapName),
                        rooms::RoomName(offer_.hostName), local_});
      } else if (role_ == RoomRole::Join) {
        SendToServer(rooms::Join{code_, kProtocolVersion, rooms::RoomName(offer_.hostName), local_});
      } else if (role_ == RoomRole::List) {
        SendToServer(rooms::List{});
        lastList_ = now_;
      } else {
        SendToServer(rooms::Watch{code_});
        state_ = RoomState::Open;
      }
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const rooms::DecodedMessage d = rooms::DecodeMessage(event.packet->data, event.packet->dataLength);
      enet_packet_destroy(event.packet);
      if (d.message) Handle(*d.message, now_);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      server_ = nullptr;
      // A session already up goes on without the server on the direct path.
      if (state_ == RoomState::Playing && !relaying_) break;
      if (role_ == RoomRole::Watch && ended_) break;
      if (serverUp_)
        Fail(RoomFault::Closed, "the room server closed the connection");
      else
        Fail(RoomFault::NoAnswer, "the room server does not answer");
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void RoomLink::Handle(const rooms::Message& message, std::uint32_t nowMs) {
  if (const auto* m = std::get_if<rooms::Refused>(&message)) {
    // A lister asking too often is told to wait: the next request may pass.
    if (role_ == RoomRole::List && m->reason == rooms::RefusalReason::Busy) return;
    static constexpr RoomFault kFaults[] = {RoomFault::Unavailable, RoomFault::Busy, RoomFault::OldVersion,
                                            RoomFault::NotAllowed};
    Fail(kFaults[static_cast<std::size_t>(m->reason) & 3], ReasonText(m->reason));
    return;
  }
  if (const auto* m = std::get_if<rooms::Created>(&message)) {
    if (role_ != RoomRole::Host || haveCode_) return;
    code_ = m->code;
    haveCode_ = true;
    token_ = m->relayToken;
    state_ = RoomState::Open;
    session_ = EnetSession::OnHost(host_, true, this);
    return;
  }
  if (const auto* m = std::get_if<rooms::Peer>(&message)) {
    if (role_ == RoomRole::Watch || state_ == RoomState::Failed) return;
    // A new joiner (the seat freed and taken again) starts the meeting over.
    peerSeen_ = m->seen;
    peerLocal_ = m->local;
    peerName_ = m->name;
    token_ = m->relayToken;
    punchedFrom_.clear();
    connectedDirect_ = relaying_ = false;
    metAt_ = nowMs;
    lastPunch_ = nowMs - kPunchEveryMs;
    lastRegister_ = nowMs - kRegisterEveryMs;
    if (role_ == RoomRole::Join && !session_) session_ = EnetSession::OnHost(host_, false, this, offer_.seat);
    state_ = RoomState::Meeting;
    return;
  }
  if (const auto* m = std::get_if<rooms::Watchers>(&message)) {
    watchers_ = std::min<int>(m->count, static_cast<int>(rooms::kMaxSpectators));
    return;
  }
  if (const auto* m = std::get_if<rooms::Listed>(&message)) {
    if (role_ != RoomRole::List) return;
    publicRooms_ = m->rooms;
    listed_ = true;
    state_ = RoomState::Open;
    return;
  }
  if (std::holds_alternative<rooms::PeerLeft>(message)) {
    if (role_ == RoomRole::Host && state_ != RoomState::Playing) state_ = RoomState::Open;
    return;
  }
  if (role_ != RoomRole::Watch) return;
  if (const auto* m = std::get_if<rooms::WatchContent>(&message)) {
    // A header from its start again: the room's next match, watched in
    // place of the last.
    if (m->offset == 0 && !header_.empty()) {
      header_.clear();
      operations_.clear();
      headerTotal_ = framesHeard_ = endFrames_ = 0;
      ended_ = false;
      ++match_;
    }
    if (m->total == 0 || m->total > kMaxHeader || (headerTotal_ != 0 && m->total != headerTotal_) ||
        m->offset != header_.size() || header_.size() + m->bytes.size() > m->total)
      return Fail(RoomFault::Damaged, "the room server sent a damaged match");
    headerTotal_ = m->total;
    header_.insert(header_.end(), m->bytes.begin(), m->bytes.end());
    return;
  }
  if (const auto* m = std::get_if<rooms::WatchFrames>(&message)) {
    if (!HeaderWhole() || m->offset != operations_.size() || m->frames < framesHeard_ ||
        operations_.size() + m->bytes.size() > kMaxOperations)
      return Fail(RoomFault::Damaged, "the room server sent a damaged match");
    operations_.insert(operations_.end(), m->bytes.begin(), m->bytes.end());
    framesHeard_ = m->frames;
    return;
  }
  if (const auto* m = std::get_if<rooms::WatchEnd>(&message)) {
    ended_ = true;
    endFrames_ = m->frames;
  }
}

void RoomLink::SendToServer(const rooms::Message& message) {
  if (!server_) return;
  const std::vector<std::uint8_t> bytes = rooms::EncodeMessage(message);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  if (enet_peer_send(server_, 0, p) != 0) {
    enet_packet_destroy(p);
    return;
  }
  enet_host_flush(host_);
}

void RoomLink::SendRaw(Endpoint to, const std::vector<std::uint8_t>& bytes) {
  if (to.host == 0 || to.port == 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = to.host;
  a.sin_port = htons(to.port);
  sendto(host_->socket, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void RoomLink::Punch(std::uint8_t kind) {
  std::vector<std::uint8_t> p = {rooms::kRelayMark, kPunchLetter, kind,
                                 static_cast<std::uint8_t>(role_ == RoomRole::Host ? 0 : 1)};
  p.insert(p.end(), code_.begin(), code_.end());
  SendRaw(peerSeen_, p);
  if (!(peerLocal_ == peerSeen_)) SendRaw(peerLocal_, p);
}

void RoomLink::Served(std::uint32_t nowMs) {
  now_ = nowMs;
  if (!clockStarted_) {
    clockStarted_ = true;
    openedAt_ = nowMs;
  }
  Tick(nowMs);
  DrainShim();
}

void RoomLink::Flushed() { DrainShim(); }

void RoomLink::Tick(std::uint32_t nowMs) {
  if (state_ == RoomState::Failed) return;
  if (!serverUp_ && nowMs - openedAt_ > kServerAnswerMs) return Fail(RoomFault::NoAnswer, "the room server does not answer");
  if (state_ == RoomState::Contacting && nowMs - openedAt_ > kServerAnswerMs)
    return Fail(RoomFault::NoAnswer, "the room server does not answer");
  if (role_ == RoomRole::List && serverUp_ && nowMs - lastList_ >= kListEveryMs) {
    lastList_ = nowMs;
    SendToServer(rooms::List{});
  }
  if (role_ == RoomRole::Watch || role_ == RoomRole::List || !session_) return;
  const SessionStatus status = session_->Status();
  if (state_ == RoomState::Meeting || state_ == RoomState::Playing) {
    // Which way the session went: through the shim, or straight.
    std::uint32_t host = 0;
    std::uint16_t port = 0;
    if (status == SessionStatus::Connected && session_->PeerAddress(host, port)) {
      relaying_ = Endpoint{host, port} == shimAt_;
      state_ = RoomState::Playing;
    }
  }
  if (state_ != RoomState::Meeting) return;
  if (offer_.tryDirect && nowMs - lastPunch_ >= kPunchEveryMs) {
    lastPunch_ = nowMs;
    Punch(kPunch);
  }
  if (nowMs - lastRegister_ >= kRegisterEveryMs) {
    lastRegister_ = nowMs;
    SendRaw(serverAt_, rooms::EncodeRelay(token_, nullptr, 0));
  }
  if (role_ == RoomRole::Join && !relaying_ && (!offer_.tryDirect || nowMs - metAt_ >= kDirectPathMs)) {
    relaying_ = true;
    session_->ConnectTo(shimAt_.host, shimAt_.port);
  }
}

// What the session sent to the shim goes to the server, wrapped.
void RoomLink::DrainShim() {
  if (shim_ < 0) return;
  std::uint8_t buffer[rooms::kMaxRelayPayload + 1];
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

bool RoomLink::Allowed(Endpoint from) const {
  if (peerSeen_.port == 0) return false;
  if (from == peerSeen_ || from == peerLocal_) return true;
  return std::find(punchedFrom_.begin(), punchedFrom_.end(), from) != punchedFrom_.end();
}

int RoomLink::Intercept() {
  const Endpoint from{host_->receivedAddress.host, host_->receivedAddress.port};
  const std::uint8_t* data = host_->receivedData;
  const std::size_t size = host_->receivedDataLength;
  if (from == serverAt_) {
    const auto relay = rooms::DecodeRelay(data, size);
    if (!relay) return 0;  // the server's own ENet traffic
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
    if (std::find(punchedFrom_.begin(), punchedFrom_.end(), from) == punchedFrom_.end() && punchedFrom_.size() < 8)
      punchedFrom_.push_back(from);
    if (kind == kPunch) {
      std::vector<std::uint8_t> answer(data, data + size);
      answer[2] = kPunchAnswer;
      answer[3] = mine;
      SendRaw(from, answer);
    }
    // The first address that answers is the joiner's direct path.
    if (role_ == RoomRole::Join && session_ && offer_.tryDirect && !connectedDirect_ && !relaying_) {
      connectedDirect_ = true;
      session_->ConnectTo(from.host, from.port);
    }
    return 1;
  }
  return Allowed(from) ? 0 : 1;
}

void RoomLink::FeedMatch(const Replay* recording, std::uint32_t nowMs) {
  if (role_ != RoomRole::Host || !recording || recording->frames.empty() || !server_) return;
  if (fed_ == nullptr) {
    // A match begins (the last one ended with EndMatch): its feed from the
    // start, which the server takes for the room's next match.
    fed_ = recording;
    feedDone_ = headerSent_ = false;
    encoder_ = ReplayFrameEncoder{};
    operationsSent_ = 0;
  }
  if (recording != fed_ || feedDone_) return;
  if (nowMs - lastFeed_ < kFeedEveryMs && headerSent_) return;
  lastFeed_ = nowMs;
  SendFeed(false, *recording);
}

void RoomLink::EndMatch(const Replay& finished) {
  if (role_ != RoomRole::Host || !fed_) return;
  fed_ = nullptr;  // the next recording is the next match's
  if (feedDone_ || !server_) return;
  SendFeed(true, finished);
  SendToServer(rooms::WatchEnd{static_cast<std::uint32_t>(encoder_.Next())});
  feedDone_ = true;
}

void RoomLink::Settle(const std::function<std::uint32_t()>& clock, std::uint32_t waitMs) {
  const std::uint32_t start = clock();
  while (server_ && clock() - start < waitMs &&
         !(enet_list_empty(&server_->sentReliableCommands) && enet_list_empty(&server_->outgoingCommands)))
    Service(clock(), 10);
}

// The header once, then the frames not yet sent: one piece a call (all
// that is left at the end), each ending on a whole frame.
void RoomLink::SendFeed(bool all, const Replay& replay) {
  if (!headerSent_) {
    headerSent_ = true;
    const std::vector<std::uint8_t> header = EncodeReplayHeader(replay);
    if (header.size() > kMaxHeader) {
      feedDone_ = true;
      return;
    }
    for (std::size_t at = 0; at < header.size(); at += rooms::kMaxWatchChunk) {
      const std::size_t n = std::min(rooms::kMaxWatchChunk, header.size() - at);
      SendToServer(rooms::WatchContent{static_cast<std::uint32_t>(header.size()), static_cast<std::uint32_t>(at),
                                       std::vector<std::uint8_t>(header.begin() + static_cast<std::ptrdiff_t>(at),
                                                                 header.begin() + static_cast<std::ptrdiff_t>(at + n))});
    }
  }
  do {
    std::size_t end = replay.frames.size();
    if (encoder_.Next() >= end) return;
    // As many frames as fit one message.
    std::vector<std::uint8_t> piece;
    for (;;) {
      ReplayFrameEncoder trial = encoder_;
      piece.clear();
      trial.Encode(replay, end, piece);
      if (piece.size() <= rooms::kMaxWatchChunk || end - encoder_.Next() <= 1) {
        encoder_ = trial;
        break;
      }
      end = encoder_.Next() + (end - encoder_.Next()) / 2;
    }
    if (piece.size() > rooms::kMaxWatchChunk) {
      feedDone_ = true;  // one frame longer than a message: cannot be watched
      return;
    }
    SendToServer(rooms::WatchFrames{operationsSent_, static_cast<std::uint32_t>(encoder_.Next()), piece});
    operationsSent_ += static_cast<std::uint32_t>(piece.size());
  } while (all);
}

}  // namespace hk::net
