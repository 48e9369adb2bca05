// The session's connection on ENet.
#include "net/enet_session.h"

#include <enet/enet.h>

#include <cstdlib>
#include <cstring>

namespace hk::net {
namespace {

constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kDatagramChannel = 1;
constexpr std::size_t kChannels = 2;
// A peer that says goodbye sends this with the disconnect; a timeout has 0.
constexpr std::uint32_t kGoodbye = 1;
// Queues a peer can fill before we look: bounded, the oldest give way.
constexpr std::size_t kMaxQueued = 256;
constexpr std::uint32_t kSilenceLimitMs = 3000;

bool InitializeOnce() {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

}  // namespace

EnetSession::~EnetSession() {
  if (host_) enet_host_destroy(host_);
}

bool EnetSession::ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  const std::size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  port = kDefaultPort;
  if (host.empty()) return false;
  if (colon == std::string::npos) return true;
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(digits.c_str(), nullptr, 10);
  if (v < 1 || v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

std::unique_ptr<EnetSession> EnetSession::Host(std::uint16_t port, std::string& error) {
  if (!InitializeOnce()) {
    error = "the network cannot be used (ENet failed to start)";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  std::unique_ptr<EnetSession> s(new EnetSession);
  s->hosting_ = true;
  s->host_ = enet_host_create(&address, 1, kChannels, 0, 0);
  if (!s->host_) {
    error = "cannot listen on port " + std::to_string(port) + " (is it in use?)";
    return nullptr;
  }
  return s;
}

std::unique_ptr<EnetSession> EnetSession::Join(const std::string& host, std::uint16_t port, std::string& error) {
  if (!InitializeOnce()) {
    error = "the network cannot be used (ENet failed to start)";
    return nullptr;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    error = "unknown host \"" + host + "\"";
    return nullptr;
  }
  address.port = port;
  std::unique_ptr<EnetSession> s(new EnetSession);
  s->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!s->host_) {
    error = "cannot open a network socket";
    return nullptr;
  }
  s->peer_ = enet_host_connect(s->host_, &address, kChannels, 0);
  if (!s->peer_) {
    error = "cannot connect to " + host;
    return nullptr;
  }
  return s;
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

void EnetSession::Service(std::uint32_t nowMs, std::uint32_t waitMs) {
  (void)nowMs;
  if (!host_) return;
  ENetEvent event;
  std::uint32_t wait = waitMs;
  while (enet_host_service(host_, &event, wait) > 0) {
    wait = 0;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (peer_ && peer_ != event.peer) {
          // One other player per session.
          enet_peer_disconnect_now(event.peer, 0);
          break;
        }
        peer_ = event.peer;
        // Silence for three seconds (ENet's own pings unanswered) ends it.
        enet_peer_timeout(peer_, 32, kSilenceLimitMs, kSilenceLimitMs);
        enet_peer_ping_interval(peer_, 500);
        if (!greeted_) {
          greeted_ = true;
          SendMessage(Hello{});
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (event.peer == peer_)
          Received(event.channelID, event.packet->data, event.packet->dataLength);
        else
          ++dropped_;
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer != peer_) break;
        peer_ = nullptr;
        if (status_ == SessionStatus::Connected || status_ == SessionStatus::Waiting) {
          if (event.data == kGoodbye) {
            status_ = SessionStatus::Left;
            if (message_.empty()) message_ = "the other player left";
          } else if (status_ == SessionStatus::Connected || !hosting_) {
            status_ = SessionStatus::Lost;
            message_ = "connection lost";
          } else {
            // A host still waits for someone else to come.
            greeted_ = false;
          }
        }
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // Nothing at all from the peer (not even ENet's pings, sent every half
  // second) for three seconds: lost.
  if (peer_ && status_ == SessionStatus::Connected && peer_->lastReceiveTime != 0 &&
      static_cast<std::uint32_t>(enet_time_get() - peer_->lastReceiveTime) > kSilenceLimitMs) {
    enet_peer_reset(peer_);
    peer_ = nullptr;
    status_ = SessionStatus::Lost;
    message_ = "connection lost";
  }
}

void EnetSession::Received(std::uint8_t channel, const std::uint8_t* data, std::size_t size) {
  bytesReceived_ += size;
  if (channel == kDatagramChannel) {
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
  if (const auto* hello = std::get_if<Hello>(&*d.packet)) {
    if (hello->protocol != kProtocolVersion) {
      Refuse("the other player's game speaks protocol version " + std::to_string(hello->protocol) +
             ", this one version " + std::to_string(kProtocolVersion));
      return;
    }
    peerGreeted_ = true;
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
  if (messages_.size() >= kMaxQueued) {
    messages_.pop_front();
    ++dropped_;
  }
  messages_.push_back(*d.packet);
}

void EnetSession::Refuse(const std::string& why) {
  status_ = SessionStatus::Refused;
  message_ = why;
  SendMessage(Leave{LeaveReason::Refused, why.substr(0, kMaxName)});
  if (peer_) enet_peer_disconnect_later(peer_, 0);
}

void EnetSession::SendMessage(const Packet& packet) {
  if (!peer_) return;
  const std::vector<std::uint8_t> bytes = EncodePacket(packet);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  if (enet_peer_send(peer_, kReliableChannel, p) != 0) {
    enet_packet_destroy(p);
    return;
  }
  bytesSent_ += bytes.size();
  enet_host_flush(host_);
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
  enet_host_flush(host_);
}

bool EnetSession::Receive(std::vector<std::uint8_t>& packet) {
  if (datagrams_.empty()) return false;
  packet = std::move(datagrams_.front());
  datagrams_.pop_front();
  return true;
}

void EnetSession::Close(std::uint32_t waitMs) {
  if (!host_ || !peer_) return;
  enet_peer_disconnect(peer_, kGoodbye);
  ENetEvent event;
  std::uint32_t waited = 0;
  while (waited < waitMs) {
    const int r = enet_host_service(host_, &event, 20);
    waited += 20;
    if (r <= 0) continue;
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
