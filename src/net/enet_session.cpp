// The session's connection on ENet.
#include "net/enet_session.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

namespace hk::net {
namespace {

constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kDatagramChannel = 1;
constexpr std::size_t kChannels = 2;
// A peer that says goodbye sends this with the disconnect; a timeout has 0;
// a host already playing turns a joiner away with kBusy.
constexpr std::uint32_t kGoodbye = 1;
constexpr std::uint32_t kBusy = 2;
// Queues a peer can fill before we look. Datagrams: the oldest give way.
// Messages are never dropped: past this many, the rest wait in ENet's queue
// for the next pass (a set-up of 256 files is 257 messages in one go).
constexpr std::size_t kMaxQueued = 256;
constexpr std::size_t kMaxMessagesQueued = 1024;
// A host's slots: its player, and room to tell others that it is taken.
constexpr std::size_t kHostSlots = 4;
// ENet's bounds: no packet of ours is larger than kMaxPacket, and a pass
// never leaves more than a few hundred of them waiting.
constexpr std::size_t kMaxWaitingData = 512 * 1024;
// ENet ends a connection whose reliable packets stay unacknowledged this much
// past our own silence limit, so ours always comes first.
constexpr std::uint32_t kEnetTimeoutMarginMs = 10000;
// A datagram at least this often while connected; the session's own keep-
// alive is a ping of this time, which the rollback never sends.
constexpr std::uint32_t kKeepAliveMs = 250;
constexpr std::uint32_t kKeepAliveTime = 0;
// ENet doubles the time before it sends a lost reliable packet again each
// time, without end: at heavy loss a set-up or a start, lost four or five
// times, would come ten seconds late while the datagrams around it flow. A
// message goes again at least this often (above any round trip a duel
// lives with).
constexpr std::uint32_t kMaxResendMs = 1000;

void CapResends(ENetPeer* peer) {
  for (ENetList* list : {&peer->sentReliableCommands, &peer->outgoingCommands})
    for (ENetListIterator i = enet_list_begin(list); i != enet_list_end(list); i = enet_list_next(i)) {
      auto* command = reinterpret_cast<ENetOutgoingCommand*>(i);
      command->roundTripTimeout = std::min(command->roundTripTimeout, kMaxResendMs);
    }
  // ENet looks at its sent packets again only at the first one's time.
  if (!enet_list_empty(&peer->sentReliableCommands)) {
    const auto* first = reinterpret_cast<const ENetOutgoingCommand*>(enet_list_begin(&peer->sentReliableCommands));
    const enet_uint32 due = first->sentTime + first->roundTripTimeout;
    if (ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
  }
}

// A seat's token: random, never 0 (no seat).
std::uint64_t NewSeat() {
  std::random_device device;
  std::uint64_t seat = 0;
  while (seat == 0) seat = static_cast<std::uint64_t>(device()) << 32 | device();
  return seat;
}


}  // namespace

bool EnetStarted() {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

EnetSession::~EnetSession() {
  if (host_) enet_host_destroy(host_);
}

bool EnetSession::ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  port = kDefaultPort;
  std::string digits;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    // "[v6]" or "[v6]:PORT".
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      digits = text.substr(close + 2);
      hasPort = true;
    }
  } else if (std::count(text.begin(), text.end(), ':') > 1) {
    host = text;  // a bare IPv6 address
  } else {
    const std::size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    if (colon != std::string::npos) {
      digits = text.substr(colon + 1);
      hasPort = true;
    }
  }
  if (host.empty()) return false;
  if (!hasPort) return true;
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(digits.c_str(), nullptr, 10);
  if (v < 1 || v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

std::unique_ptr<EnetSession> EnetSession::Host(std::uint16_t port, std::string& error) {
  if (!EnetStarted()) {
    error = "the network cannot be used (ENet failed to start)";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  std::unique_ptr<EnetSession> s(new EnetSession);
  s->hosting_ = true;
  s->host_ = enet_host_create(&address, kHostSlots, kChannels, 0, 0);
  if (!s->host_) {
    error = "cannot listen on port " + std::to_string(port) + " (is it in use?)";
    return nullptr;
  }
  s->host_->maximumPacketSize = kMaxPacket;
  s->host_->maximumWaitingData = kMaxWaitingData;
  return s;
}

std::unique_ptr<EnetSession> EnetSession::Join(const std::string& host, std::uint16_t port, std::string& error,
                                               std::uint64_t seat) {
  if (!EnetStarted()) {
    error = "the network cannot be used (ENet failed to start)";
    return nullptr;
  }
  ENetAddress address{};
  if (IsIPv6(host)) {
    error = "\"" + host + "\" is an IPv6 address: this game's network library (ENet 1.3.17) speaks IPv4 only";
    return nullptr;
  }
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    error = "unknown host \"" + host + "\"";
    return nullptr;
  }
  address.port = port;
  std::unique_ptr<EnetSession> s(new EnetSession);
  s->seat_ = seat;
  s->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!s->host_) {
    error = "cannot open a network socket";
    return nullptr;
  }
  s->host_->maximumPacketSize = kMaxPacket;
  s->host_->maximumWaitingData = kMaxWaitingData;
  s->peer_ = enet_host_connect(s->host_, &address, kChannels, 0);
  if (!s->peer_) {
    error = "cannot connect to " + host;
    return nullptr;
  }
  return s;
}

std::unique_ptr<EnetSession> EnetSession::OnHost(_ENetHost* host, bool hosting, SideTraffic* side,
                                                 std::uint64_t seat) {
  std::unique_ptr<EnetSession> s(new EnetSession);
  s->host_ = host;
  s->hosting_ = hosting;
  s->side_ = side;
  if (!hosting) s->seat_ = seat;
  s->host_->maximumPacketSize = kMaxPacket;
  s->host_->maximumWaitingData = kMaxWaitingData;
  return s;
}

void EnetSession::ConnectTo(std::uint32_t host, std::uint16_t port) {
  if (hosting_ || !host_) return;
  if (peer_) enet_peer_reset(peer_);
  ENetAddress address{host, port};
  peer_ = enet_host_connect(host_, &address, kChannels, 0);
  status_ = SessionStatus::Waiting;
  message_.clear();
  greeted_ = peerGreeted_ = false;
  clockStarted_ = false;
  Flush();
}

bool EnetSession::PeerAddress(std::uint32_t& host, std::uint16_t& port) const {
  if (!peer_) return false;
  host = peer_->address.host;
  port = peer_->address.port;
  return true;
}

void EnetSession::Flush() {
  enet_host_flush(host_);
  if (side_) side_->Flushed();
}

bool EnetSession::Side(ENetEvent& event) {
  if (!side_ || !event.peer || !side_->Owns(event.peer)) return false;
  side_->SideEvent(event);
  return true;
}

std::uint64_t EnetSession::EnetBytesSent() const { return host_ ? host_->totalSentData : 0; }
std::uint64_t EnetSession::EnetBytesReceived() const { return host_ ? host_->totalReceivedData : 0; }
std::uint64_t EnetSession::EnetPacketsSent() const { return host_ ? host_->totalSentPackets : 0; }

std::uint16_t EnetSession::Port() const { return host_ ? host_->address.port : 0; }

std::uint32_t EnetSession::RoundTripMs() const {
  return peer_ && status_ == SessionStatus::Connected ? peer_->roundTripTime : 0;
}

double EnetSession::PacketLossPercent() const {
  if (!peer_ || status_ != SessionStatus::Connected) return 0.0;
  return 100.0 * static_cast<double>(peer_->packetLoss) / static_cast<double>(ENET_PEER_PACKET_LOSS_SCALE);
}

void EnetSession::SetSilenceLimit(std::uint32_t ms) {
  silenceLimitMs_ = ms;
  // A peer still connecting gets its limits once connected (a command sent
  // before then would upset the handshake).
  if (peer_ && peer_->state == ENET_PEER_STATE_CONNECTED) Limit(peer_);
}

std::uint32_t EnetSession::SilenceMs(std::uint32_t nowMs) const {
  return peer_ && lastHeard_ != 0 ? nowMs - lastHeard_ : 0;
}

// ENet's own limits on a peer: its timeouts past ours, and no throttling of
// our datagrams (the rollback copes with loss; ENet would only add to it).
void EnetSession::Limit(_ENetPeer* peer) const {
  const std::uint32_t timeout = silenceLimitMs_ + kEnetTimeoutMarginMs;
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
  enet_peer_ping_interval(peer, 500);
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

void EnetSession::Connected(_ENetPeer* peer, std::uint32_t nowMs) {
  peer_ = peer;
  connectedAt_ = nowMs;
  lastHeard_ = nowMs;
  Limit(peer_);
  if (!greeted_) {
    greeted_ = true;
    Hello hello;
    hello.seat = seat_;
    SendMessage(hello);
  }
}

void EnetSession::Service(std::uint32_t nowMs, std::uint32_t waitMs) {
  if (!host_) return;
  if (!clockStarted_) {
    clockStarted_ = true;
    startedAt_ = nowMs;
  }
  ENetEvent event;
  std::uint32_t wait = waitMs;
  // While messages wait unread, the rest stay in ENet's queue for later.
  while (messages_.size() < kMaxMessagesQueued && enet_host_service(host_, &event, wait) > 0) {
    wait = 0;
    if (Side(event)) continue;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // One other player per session: the next is told so at once,
        // unless the player has fallen silent (it may be that game again,
        // restarted: whoever greets takes its place).
        if (peer_ && peer_ != event.peer && !(hosting_ && status_ == SessionStatus::Connected &&
                                               nowMs - lastHeard_ >= kRejoinAfterMs)) {
          enet_peer_disconnect(event.peer, kBusy);
          break;
        }
        if (hosting_) {
          // Whoever greets first plays; until then each one connected is
          // greeted and given kGreetLimitMs.
          pending_.push_back({event.peer, nowMs, nowMs});
          Limit(event.peer);
          SendTo(event.peer, Hello{});
          break;
        }
        Connected(event.peer, nowMs);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (event.peer != peer_ && event.channelID == kReliableChannel)
          Adopt(event.peer, event.packet->data, event.packet->dataLength, nowMs);
        else if (event.peer != peer_)
          HeardPending(event.peer, event.packet->data, event.packet->dataLength, nowMs);
        if (event.peer == peer_)
          Received(event.channelID, event.packet->data, event.packet->dataLength, nowMs);
        else
          ++dropped_;
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        std::erase_if(pending_, [&](const Pending& p) { return p.peer == event.peer; });
        if (event.peer != peer_) break;
        peer_ = nullptr;
        if (status_ == SessionStatus::Connected || status_ == SessionStatus::Waiting) {
          if (event.data == kGoodbye) {
            status_ = SessionStatus::Left;
            if (message_.empty()) message_ = "the other player left";
          } else if (event.data == kBusy && !hosting_) {
            status_ = SessionStatus::Refused;
            message_ = kBusyMessage;
          } else if (status_ == SessionStatus::Connected || !hosting_) {
            message_ = status_ == SessionStatus::Connected || peerGreeted_ ? "connection lost" : kNoAnswerMessage;
            status_ = SessionStatus::Lost;
          } else {
            // A host still waits for someone else to come.
            greeted_ = false;
            peerGreeted_ = false;
          }
        }
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  if (peer_) CapResends(peer_);
  for (const Pending& p : pending_) CapResends(p.peer);
  CheckTimes(nowMs);
  if (side_) side_->Served(nowMs);
  // Between matches nothing of ours flows: a word now and then keeps the
  // other side's silence measure honest.
  serviceMs_ = nowMs;
  if (peer_ && status_ == SessionStatus::Connected && nowMs - lastDatagramSent_ >= kKeepAliveMs) {
    const std::vector<std::uint8_t> alive = EncodePacket(Ping{kKeepAliveTime});
    Send(alive.data(), alive.size());
  }
}

// A connected peer's greeting (or a game of another version's) makes it the
// session's player; the others still waiting are told the game is taken.
void EnetSession::Adopt(_ENetPeer* peer, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs) {
  if (!hosting_) return;
  const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.peer == peer; });
  if (it == pending_.end()) return;
  const Decoded d = DecodePacket(data, size);
  const Hello* hello = d.packet ? std::get_if<Hello>(&*d.packet) : nullptr;
  if (d.fault != PacketFault::WrongVersion && !hello) return;
  if (peer_ && !(hello && hello->seat == seat_)) {
    // The silent player's seat is only for that player's game: anyone else
    // is told the game is taken, as while the player speaks.
    enet_peer_disconnect(peer, kBusy);
    pending_.erase(it);
    return;
  }
  pending_.erase(it);
  for (const Pending& other : pending_) enet_peer_disconnect(other.peer, kBusy);
  pending_.clear();
  if (peer_) {
    // The silent player's place goes to the one that greeted.
    enet_peer_reset(peer_);
    ++rejoins_;
    datagrams_.clear();
  }
  peer_ = peer;
  greeted_ = true;
  connectedAt_ = nowMs;
  lastHeard_ = nowMs;
  // The seat's token, for this player's game to join again with.
  if (seat_ == 0) seat_ = NewSeat();
  Hello seat;
  seat.seat = seat_;
  SendTo(peer_, seat);
}

// A datagram of ours from a connector that has not greeted: a game whose
// greeting was lost on the way (ENet sends it again), already speaking; it is
// given the greeting's time again, up to kConnectLimitMs in all.
void EnetSession::HeardPending(_ENetPeer* peer, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs) {
  const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.peer == peer; });
  if (it != pending_.end() && DecodePacket(data, size).packet) it->heardAt = nowMs;
}

void EnetSession::CheckTimes(std::uint32_t nowMs) {
  // Connected and silent: the slot is freed for someone who greets.
  std::erase_if(pending_, [&](const Pending& p) {
    if (nowMs - p.heardAt <= kGreetLimitMs && nowMs - p.at <= kConnectLimitMs) return false;
    enet_peer_disconnect_now(p.peer, 0);
    ++dropped_;
    return true;
  });
  if (status_ == SessionStatus::Waiting && !hosting_ && nowMs - startedAt_ > kConnectLimitMs) {
    if (peer_) enet_peer_reset(peer_);
    peer_ = nullptr;
    status_ = SessionStatus::Lost;
    message_ = kNoAnswerMessage;
    return;
  }
  // No valid datagram from the peer for the silence limit: lost.
  if (peer_ && status_ == SessionStatus::Connected && nowMs - lastHeard_ > silenceLimitMs_) {
    enet_peer_reset(peer_);
    peer_ = nullptr;
    status_ = SessionStatus::Lost;
    message_ = "connection lost";
  }
}

void EnetSession::Received(std::uint8_t channel, const std::uint8_t* data, std::size_t size, std::uint32_t nowMs) {
  bytesReceived_ += size;
  if (channel == kDatagramChannel) {
    // Ours, whole and readable: the peer is alive.
    const Decoded d = DecodePacket(data, size);
    if (!d.packet) {
      ++dropped_;
      return;
    }
    lastHeard_ = nowMs;
    if (const auto* ping = std::get_if<Ping>(&*d.packet); ping && ping->time == kKeepAliveTime) return;
    if (datagrams_.size() >= kMaxQueued) {
      datagrams_.pop_front();
      ++dropped_;
    }
    datagrams_.emplace_back(data, data + size);
    return;
  }
  const Decoded d = DecodePacket(data, size);
  if (d.fault == PacketFault::WrongVersion) {
    Refuse("the other player's game speaks protocol version " + std::to_string(d.version) + ", this one version " +
           std::to_string(kProtocolVersion) + ": both need the same version of Hoverkin");
    return;
  }
  if (!d.packet) {
    ++dropped_;
    return;
  }
  lastHeard_ = nowMs;
  if (const auto* hello = std::get_if<Hello>(&*d.packet)) {
    if (hello->protocol != kProtocolVersion) {
      Refuse("the other player's game speaks protocol version " + std::to_string(hello->protocol) +
             ", this one version " + std::to_string(kProtocolVersion));
      return;
    }
    peerGreeted_ = true;
    if (!hosting_ && hello->seat != 0) seat_ = hello->seat;
    if (status_ == SessionStatus::Waiting) status_ = SessionStatus::Connected;
    return;
  }
  if (const auto* leave = std::get_if<Leave>(&*d.packet)) {
    message_ = leave->message.empty() ? "the other player left" : leave->message;
    status_ = leave->reason == LeaveReason::Refused ? SessionStatus::Refused : SessionStatus::Left;
    return;
  }
  if (!peerGreeted_) {
    ++dropped_;
    return;
  }
  messages_.push_back(*d.packet);
}

void EnetSession::Refuse(const std::string& why) {
  status_ = SessionStatus::Refused;
  message_ = why;
  SendMessage(Leave{LeaveReason::Refused, why.substr(0, kMaxMessage)});
  if (peer_) enet_peer_disconnect_later(peer_, 0);
}

void EnetSession::SendMessage(const Packet& packet) {
  if (peer_) SendTo(peer_, packet);
}

void EnetSession::SendTo(_ENetPeer* peer, const Packet& packet) {
  const std::vector<std::uint8_t> bytes = EncodePacket(packet);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  if (enet_peer_send(peer, kReliableChannel, p) != 0) {
    enet_packet_destroy(p);
    return;
  }
  bytesSent_ += bytes.size();
  Flush();
}

bool EnetSession::NextMessage(Packet& packet) {
  if (messages_.empty()) return false;
  packet = std::move(messages_.front());
  messages_.pop_front();
  return true;
}

void EnetSession::Send(const std::uint8_t* data, std::size_t size) {
  if (!peer_ || status_ != SessionStatus::Connected) return;
  // Unsequenced: a late packet still arrives, as on a plain datagram path;
  // the rollback sorts them out.
  ENetPacket* p = enet_packet_create(data, size, ENET_PACKET_FLAG_UNSEQUENCED);
  if (!p) return;
  if (enet_peer_send(peer_, kDatagramChannel, p) != 0) {
    enet_packet_destroy(p);
    return;
  }
  bytesSent_ += size;
  lastDatagramSent_ = serviceMs_;
  Flush();
}

std::optional<std::uint32_t> EnetSession::PeerSilenceMs(std::uint32_t nowMs) const {
  if (!peer_ || status_ != SessionStatus::Connected || lastHeard_ == 0) return std::nullopt;
  return SilenceMs(nowMs);
}

bool EnetSession::Receive(std::vector<std::uint8_t>& packet) {
  if (datagrams_.empty()) return false;
  packet = std::move(datagrams_.front());
  datagrams_.pop_front();
  return true;
}

void EnetSession::Close(std::uint32_t waitMs) {
  if (!host_ || !peer_) return;
  // The goodbye goes once what was sent before it is acknowledged: ENet's
  // plain disconnect drops unacknowledged messages here, and the receiver
  // drops those it has not handed out yet when the goodbye comes, so a match
  // started just before leaving would reach the other side as a clean leave.
  enet_peer_disconnect_later(peer_, kGoodbye);
  ENetEvent event;
  std::uint32_t waited = 0;
  while (waited < waitMs) {
    const int r = enet_host_service(host_, &event, 20);
    waited += 20;
    if (side_) side_->Flushed();
    if (r <= 0 || Side(event)) continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) {
      peer_ = nullptr;
      return;
    }
  }
  enet_peer_reset(peer_);
  peer_ = nullptr;
}

}  // namespace hk::net
