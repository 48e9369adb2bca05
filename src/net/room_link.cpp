// A game's side of a room: what the server says, the meeting, the path and
// the spectators' feed. How the server is reached is the platform's:
// room_link_udp.cpp (an ENet connection and the relay's shim) on the
// desktop, room_link_page.cpp (a WebSocket) in the page.
#include "net/room_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/packet.h"

namespace hk::net {
namespace {

using rooms::Endpoint;

constexpr std::uint32_t kPunchEveryMs = 100;
// Empty relay datagrams tell the server where our relayed ones come from,
// so it can send the other's to us before we have sent anything.
constexpr std::uint32_t kRegisterEveryMs = 500;
// The feed to spectators: at most four pieces a second.
constexpr std::uint32_t kFeedEveryMs = 250;
// A watcher's bounds (the server's are lower; a hostile one meets these).
constexpr std::size_t kMaxHeader = 2u << 20;
constexpr std::size_t kMaxOperations = 4u << 20;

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

// The server answered: ask for what this link is for.
void RoomLink::ServerReached() {
  serverUp_ = true;
  if (role_ == RoomRole::Host) {
    SendToServer(rooms::Host{kProtocolVersion, offer_.listed, rooms::RoomName(offer_.mapName),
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
}

void RoomLink::ServerGone() {
  // A session already up goes on without the server on the direct path.
  if (state_ == RoomState::Playing && !relaying_) return;
  if (role_ == RoomRole::Watch && ended_) return;
  if (serverUp_)
    Fail(RoomFault::Closed, "the room server closed the connection");
  else
    Fail(RoomFault::NoAnswer, "the room server does not answer");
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
  // A peer that told no address of its own (a page, which has no UDP)
  // is reached through the relay only.
  const bool direct = offer_.tryDirect && peerLocal_.port != 0;
  if (direct && nowMs - lastPunch_ >= kPunchEveryMs) {
    lastPunch_ = nowMs;
    Punch();
  }
  if (nowMs - lastRegister_ >= kRegisterEveryMs) {
    lastRegister_ = nowMs;
    SendRaw(serverAt_, rooms::EncodeRelay(token_, nullptr, 0));
  }
  if (role_ == RoomRole::Join && !relaying_ && (!direct || nowMs - metAt_ >= kDirectPathMs)) {
    relaying_ = true;
    session_->ConnectTo(shimAt_.host, shimAt_.port);
  }
}

// What the session sent to the shim goes to the server, wrapped.
void RoomLink::FeedMatch(const Replay* recording, std::uint32_t nowMs) {
  if (role_ != RoomRole::Host || !recording || recording->frames.empty() || !ServerConnected()) return;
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
  if (feedDone_ || !ServerConnected()) return;
  SendFeed(true, finished);
  SendToServer(rooms::WatchEnd{static_cast<std::uint32_t>(encoder_.Next())});
  feedDone_ = true;
}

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
