// Rooms, codes, limits, the relay's rule and the spectators' store.
#include "server/room_book.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace hk::rooms {

// Fills the whole buffer from the kernel. getrandom may deliver less than asked or be interrupted
// by a signal, so the loop advances by what came and tries again.
void KernelRandom(void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without the kernel's randomness codes would be guessable; a server
      // that cannot draw them must not hand any out.
      std::abort();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A token bucket: refills by elapsed time up to burst, then pays one token if it can. A new bucket
// starts full. With 2 tokens a second, an empty one can pay again after 500 ms. Fractions are
// kept, so refused calls in quick succession don't lose the refill they earned.
bool RoomBook::Bucket::Take(double burst, double perSecond, Millis now) {
  if (at == 0 && tokens == 0) tokens = burst;
  if (now > at) tokens = std::min(burst, tokens + static_cast<double>(now - at) * perSecond / 1000.0);
  at = now;
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

namespace {

// The bytes one listed room adds to the answer: its code and both names
// with their lengths.
std::size_t ListedSize(const ListedRoom& room) { return kCodeLength + 2 + room.mapName.size() + room.hostName.size(); }

}  // namespace

RoomBook::RoomBook(Limits limits, RandomFill random) : limits_(limits), random_(std::move(random)) {}

// Connections are counted by host address without the port, so clients behind one router share the
// limit. On false the client isn't recorded, and later messages or a Disconnect under its id do
// nothing.
bool RoomBook::Connect(ClientId client, Endpoint seen, Millis) {
  AddressState& a = addresses_[seen.host];
  if (a.connections >= limits_.connectionsPerAddress) return false;
  ++a.connections;
  clients_[client] = Client{seen};
  return true;
}

void RoomBook::Disconnect(ClientId id, Millis now) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  // Must come before the client is erased: closing a host's room looks the client up again to give
  // the address its room back.
  LeaveRoom(id, it->second, now);
  const auto a = addresses_.find(it->second.seen.host);
  if (a != addresses_.end() && a->second.connections > 0) --a->second.connections;
  clients_.erase(it);
  // Answers still waiting for a client that is gone go nowhere.
  std::erase_if(delayed_, [id](const Delayed& d) { return d.to == id; });
}

// Entry point for a client's raw bytes. Malformed input is counted and otherwise ignored, except
// that a wrong protocol version gets an answer, so an outdated game can tell its player why it
// fails.
void RoomBook::Receive(ClientId client, const std::uint8_t* data, std::size_t size, Millis now) {
  DecodedMessage d = DecodeMessage(data, size);
  if (!d.message) {
    ++stats_.malformed;
    if (d.fault == MessageFault::WrongVersion) Refuse(client, RefusalReason::OldVersion);
    return;
  }
  Handle(client, *d.message, now);
}

// Sends a decoded message to its handler. Answers aren't returned: handlers append them to out_,
// and the caller collects them with TakeOutgoing.
void RoomBook::Handle(ClientId id, const Message& message, Millis now) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& c = it->second;
  if (const auto* m = std::get_if<Host>(&message)) return HostRoom(id, c, *m, now);
  if (const auto* m = std::get_if<Join>(&message)) return JoinRoom(id, c, *m, now);
  if (const auto* m = std::get_if<Watch>(&message)) return WatchRoom(id, c, *m, now);
  if (std::holds_alternative<List>(message)) return ListRooms(id, c, now);
  if (const auto* m = std::get_if<WatchContent>(&message)) return TakeContent(c, *m, now);
  if (const auto* m = std::get_if<WatchFrames>(&message)) return TakeFrames(c, *m, now);
  if (const auto* m = std::get_if<WatchEnd>(&message)) return TakeEnd(c, *m, now);
  // What only the server sends is out of place from a client.
  ++stats_.malformed;
}

// Draws letters until the code is full, and starts over if an open room has the same code. With an
// alphabet of 30, for instance, 256 % 30 is 16, so bytes from 240 up are skipped; otherwise the
// first 16 letters would come up more often.
Code RoomBook::NewCode() {
  for (;;) {
    Code code{};
    std::size_t i = 0;
    while (i < kCodeLength) {
      std::uint8_t bytes[16];
      random_(bytes, sizeof bytes);
      for (std::uint8_t b : bytes) {
        // Only bytes below the largest multiple of the alphabet's size, so
        // every letter is equally likely.
        if (b >= 256 - 256 % kCodeAlphabetSize) continue;
        code[i++] = kCodeAlphabet[b % kCodeAlphabetSize];
        if (i == kCodeLength) break;
      }
    }
    if (!rooms_.contains(code)) return code;
  }
}

// Tokens of hosts and joiners share one table, so a new one must differ from both kinds. Zero is
// kept out of use.
std::uint64_t RoomBook::NewToken() {
  for (;;) {
    std::uint64_t t = 0;
    random_(&t, sizeof t);
    if (t != 0 && !tokens_.contains(t)) return t;
  }
}

RoomBook::Room* RoomBook::Find(const Code& code) {
  const auto it = rooms_.find(code);
  return it == rooms_.end() ? nullptr : &it->second;
}

bool RoomBook::HasRoom(const Code& code) const { return rooms_.contains(code); }

void RoomBook::Refuse(ClientId id, RefusalReason reason) {
  ++stats_.refused;
  out_.push_back({id, Refused{reason}});
}

// Queues the refusal for Pump. The delay is the same for all entries, so appending keeps the queue
// ordered by due time as long as now doesn't run backwards, and Pump need only look at the front.
void RoomBook::RefuseLater(ClientId id, RefusalReason reason, Millis now) {
  ++stats_.refused;
  delayed_.push_back({now + limits_.refusalDelay, id, Refused{reason}});
}

void RoomBook::HostRoom(ClientId id, Client& c, const Host& m, Millis now) {
  if (c.role != Role::None) return Refuse(id, RefusalReason::NotAllowed);
  AddressState& a = addresses_[c.seen.host];
  if (rooms_.size() >= limits_.maxRooms || a.rooms >= limits_.roomsPerAddress)
    return Refuse(id, RefusalReason::Busy);
  const Code code = NewCode();
  Room room;
  room.host = Member{id, NewToken(), m.local, {}, RoomName(m.hostName)};
  room.listed = m.listed && limits_.publicRooms;
  room.mapName = RoomName(m.mapName);
  room.lastActive = now;
  tokens_[room.host.token] = {code, false};
  out_.push_back({id, Created{code, room.host.token}});
  rooms_.emplace(code, std::move(room));
  ++a.rooms;
  c.role = Role::Host;
  c.room = code;
}

void RoomBook::JoinRoom(ClientId id, Client& c, const Join& m, Millis now) {
  if (c.role != Role::None) return Refuse(id, RefusalReason::NotAllowed);
  if (!addresses_[c.seen.host].attempts.Take(limits_.attemptsBurst, limits_.attemptsPerSecond, now))
    return RefuseLater(id, RefusalReason::Unavailable, now);
  Room* room = Find(m.code);
  if (room == nullptr || room->joiner) return RefuseLater(id, RefusalReason::Unavailable, now);
  Member joiner{id, NewToken(), m.local, {}, RoomName(m.playerName)};
  tokens_[joiner.token] = {m.code, true};
  room->joiner = joiner;
  room->lastActive = now;
  c.role = Role::Joiner;
  c.room = m.code;
  const Endpoint hostSeen = clients_.at(room->host.client).seen;
  out_.push_back({room->host.client, Peer{0, c.seen, m.local, joiner.name, room->host.token}});
  out_.push_back({id, Peer{1, hostSeen, room->host.local, room->host.name, joiner.token}});
  out_.push_back({id, Watchers{static_cast<std::uint8_t>(room->spectators.size())}});
}

// Seats a spectator under the same attempt budget and delayed refusal as joining. A joiner isn't
// required, so one can watch a room that is still waiting.
void RoomBook::WatchRoom(ClientId id, Client& c, const Watch& m, Millis now) {
  if (c.role != Role::None) return Refuse(id, RefusalReason::NotAllowed);
  if (!addresses_[c.seen.host].attempts.Take(limits_.attemptsBurst, limits_.attemptsPerSecond, now))
    return RefuseLater(id, RefusalReason::Unavailable, now);
  Room* room = Find(m.code);
  if (room == nullptr || room->spectators.size() >= kMaxSpectators)
    return RefuseLater(id, RefusalReason::Unavailable, now);
  room->spectators.push_back(id);
  c.role = Role::Spectator;
  c.room = m.code;
  TellWatchers(*room);
  // Sends the first pieces at once instead of waiting for the next Pump; role and room are set by
  // now, so Pump carries on from there.
  PumpSpectator(id, c, *room, limits_.watchPiecesPerPump);
}

void RoomBook::ListRooms(ClientId id, Client& c, Millis now) {
  if (!limits_.publicRooms) return Refuse(id, RefusalReason::NotAllowed);
  if (!addresses_[c.seen.host].attempts.Take(limits_.attemptsBurst, limits_.attemptsPerSecond, now))
    return RefuseLater(id, RefusalReason::Busy, now);
  // As many rooms as one message holds: at most kMaxListed, fewer when
  // their names are long.
  Listed list;
  std::size_t size = 4;  // the header and the count
  for (const auto& [code, room] : rooms_) {
    if (!room.listed || room.joiner) continue;
    ListedRoom entry{code, room.mapName, room.host.name};
    if (size + ListedSize(entry) > kMaxMessage) break;
    size += ListedSize(entry);
    list.rooms.push_back(std::move(entry));
    if (list.rooms.size() == kMaxListed) break;
  }
  out_.push_back({id, std::move(list)});
}

void RoomBook::TakeContent(Client& c, const WatchContent& m, Millis now) {
  Room* room = c.role == Role::Host ? Find(c.room) : nullptr;
  // The header of another match from the start: the room's next match,
  // which the spectators watch from its start in place of the last.
  if (room != nullptr && m.offset == 0 && !room->content.empty()) NextMatch(*room);
  // Pieces come in order over the reliable channel; anything else is a
  // confused or hostile host and is dropped, as is content past the bound.
  if (room == nullptr || m.total > limits_.maxWatchContent || m.offset != room->content.size() ||
      (room->contentTotal != 0 && m.total != room->contentTotal)) {
    ++stats_.dropped;
    return;
  }
  room->contentTotal = m.total;
  room->content.insert(room->content.end(), m.bytes.begin(), m.bytes.end());
  room->lastActive = now;
}

void RoomBook::TakeFrames(Client& c, const WatchFrames& m, Millis now) {
  Room* room = c.role == Role::Host ? Find(c.room) : nullptr;
  // m.frames is a running total, so a piece may repeat the last total but not go below it.
  const std::uint32_t before = room && !room->frameMarks.empty() ? room->frameMarks.back().second : 0;
  if (room == nullptr || room->endFrames || m.offset != room->frames.size() || m.frames < before ||
      room->frames.size() + m.bytes.size() > limits_.maxWatchFrames || room->frameMarks.size() >= kMaxWatchPieces) {
    ++stats_.dropped;
    return;
  }
  room->frames.insert(room->frames.end(), m.bytes.begin(), m.bytes.end());
  // A mark pairs the byte where a piece ends with the frame total at that point. Pieces of 300 and
  // 200 bytes with totals 10 and 16 give (300, 10) and (500, 16). PumpSpectator cuts the stream at
  // these marks.
  room->frameMarks.emplace_back(room->frames.size(), m.frames);
  room->lastActive = now;
}

void RoomBook::TakeEnd(Client& c, const WatchEnd& m, Millis now) {
  Room* room = c.role == Role::Host ? Find(c.room) : nullptr;
  // The first end stands: later ones are ignored, and TakeFrames drops frames that come after it.
  if (room == nullptr || room->endFrames) return;
  room->endFrames = m.frames;
  room->lastActive = now;
}

void RoomBook::NextMatch(Room& room) {
  room.contentTotal = 0;
  room.content.clear();
  room.frames.clear();
  room.frameMarks.clear();
  room.endFrames.reset();
  for (ClientId s : room.spectators) {
    if (const auto c = clients_.find(s); c != clients_.end()) {
      c->second.contentSent = c->second.framesSent = 0;
      c->second.endSent = false;
    }
  }
}

// Queues up to budget pieces for one spectator: content, then frames, then the end. Progress is
// kept in the client, so the next call resumes where this one stopped, and a late spectator
// catches up from the start.
void RoomBook::PumpSpectator(ClientId id, Client& c, const Room& room, std::size_t budget) {
  // The content first, and only once all of it is here: a spectator cannot
  // load a match from part of its header.
  if (room.contentTotal == 0 || room.content.size() < room.contentTotal) return;
  while (budget > 0 && c.contentSent < room.content.size()) {
    const std::size_t n = std::min(kMaxWatchChunk, room.content.size() - c.contentSent);
    WatchContent piece{room.contentTotal, static_cast<std::uint32_t>(c.contentSent),
                       {room.content.begin() + static_cast<std::ptrdiff_t>(c.contentSent),
                        room.content.begin() + static_cast<std::ptrdiff_t>(c.contentSent + n)}};
    out_.push_back({id, std::move(piece)});
    c.contentSent += n;
    --budget;
  }
  // Frames as the host sent them, piece by piece, so each piece ends on a
  // whole frame.
  while (budget > 0 && c.contentSent == room.content.size() && c.framesSent < room.frames.size()) {
    // Finds the first mark that ends beyond what was sent. With marks at 300 and 500 and 300 bytes
    // sent, it is the one at 500, and the piece is bytes 300 to 499. framesSent moves from mark to
    // mark, so it stays on a piece boundary.
    const auto mark = std::upper_bound(room.frameMarks.begin(), room.frameMarks.end(), c.framesSent,
                                       [](std::size_t at, const auto& m) { return at < m.first; });
    if (mark == room.frameMarks.end()) break;
    WatchFrames piece{static_cast<std::uint32_t>(c.framesSent), mark->second,
                      {room.frames.begin() + static_cast<std::ptrdiff_t>(c.framesSent),
                       room.frames.begin() + static_cast<std::ptrdiff_t>(mark->first)}};
    out_.push_back({id, std::move(piece)});
    c.framesSent = mark->first;
    --budget;
  }
  // The end costs a piece of budget too and waits until nothing is left to send; endSent keeps it
  // from going out twice.
  if (budget > 0 && room.endFrames && !c.endSent && c.framesSent == room.frames.size() &&
      c.contentSent == room.content.size()) {
    out_.push_back({id, WatchEnd{*room.endFrames}});
    c.endSent = true;
  }
}

// Tells the two players how many are watching. The count travels in one byte, so kMaxSpectators
// has to stay below 256.
void RoomBook::TellWatchers(const Room& room) {
  const Watchers w{static_cast<std::uint8_t>(room.spectators.size())};
  out_.push_back({room.host.client, w});
  if (room.joiner) out_.push_back({room.joiner->client, w});
}

// Takes a client out of its room, with an effect that depends on its role: a host closes the room,
// while a joiner or spectator leaves it open. The role is copied first because it is cleared
// before the room is looked up.
void RoomBook::LeaveRoom(ClientId id, Client& c, Millis now) {
  Room* room = c.role == Role::None ? nullptr : Find(c.room);
  const Role role = c.role;
  c.role = Role::None;
  if (room == nullptr) return;
  switch (role) {
    case Role::Host:
      CloseRoom(c.room, now);
      break;
    case Role::Joiner:
      // The seat is free again: the host may wait for its friend to return.
      tokens_.erase(room->joiner->token);
      room->joiner.reset();
      room->lastActive = now;
      out_.push_back({room->host.client, PeerLeft{}});
      break;
    case Role::Spectator:
      std::erase(room->spectators, id);
      TellWatchers(*room);
      break;
    case Role::None:
      break;
  }
}

void RoomBook::CloseRoom(const Code& code, Millis) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  Room& room = it->second;
  tokens_.erase(room.host.token);
  if (room.joiner) tokens_.erase(room.joiner->token);
  if (const auto host = clients_.find(room.host.client); host != clients_.end()) {
    const auto a = addresses_.find(host->second.seen.host);
    if (a != addresses_.end() && a->second.rooms > 0) --a->second.rooms;
  }
  const auto release = [this](ClientId id, Message last) {
    const auto c = clients_.find(id);
    if (c == clients_.end()) return;
    c->second.role = Role::None;
    out_.push_back({id, std::move(last), true});
  };
  // The host is told too when the room ends without its leaving (idle).
  release(room.host.client, PeerLeft{});
  if (room.joiner) release(room.joiner->client, PeerLeft{});
  // Spectators get everything the room holds, then learn the match stops
  // there (a bounded amount: the store is).
  for (ClientId s : room.spectators)
    if (const auto c = clients_.find(s); c != clients_.end()) PumpSpectator(s, c->second, room, SIZE_MAX);
  const std::uint32_t frames = room.frameMarks.empty() ? 0 : room.frameMarks.back().second;
  for (ClientId s : room.spectators) {
    // One who already had the end has the whole match, and only learns that
    // no other follows.
    const auto c = clients_.find(s);
    if (c != clients_.end() && c->second.endSent)
      release(s, PeerLeft{});
    else
      release(s, WatchEnd{room.endFrames.value_or(frames)});
  }
  rooms_.erase(it);
}

// Charges one datagram to the sender's address before it is processed; clients behind the same
// address share the budget.
bool RoomBook::AllowPacket(std::uint32_t host, Millis now) {
  const auto it = addresses_.find(host);
  // Addresses without a connection have no state to spend: their datagrams
  // reach nothing but ENet's handshake and the relay's token check.
  if (it == addresses_.end()) return true;
  if (it->second.packets.Take(limits_.packetsBurst, limits_.packetsPerSecond, now)) return true;
  ++stats_.dropped;
  return false;
}

// Returns where to forward a datagram, or nothing if it is to be dropped. The token names the room
// and the side, and the answer is the other side's last known relay address.
std::optional<Endpoint> RoomBook::Relay(std::uint64_t token, Endpoint from, Millis now) {
  const auto owner = tokens_.find(token);
  Room* room = owner == tokens_.end() ? nullptr : Find(owner->second.room);
  if (room == nullptr || !room->joiner) return ++stats_.dropped, std::nullopt;
  Member& self = owner->second.joiner ? *room->joiner : room->host;
  Member& other = owner->second.joiner ? room->host : *room->joiner;
  // A token is only good from its member's own machine (or home router).
  const auto c = clients_.find(self.client);
  if (c == clients_.end() || c->second.seen.host != from.host) return ++stats_.dropped, std::nullopt;
  // Recorded before the partner is checked, so a datagram that can't be forwarded yet still
  // registers its sender. If the host sends first, that one is dropped, but the joiner's first
  // then reaches the host. Updating on each datagram also follows a changed port.
  self.relay = from;
  room->lastActive = now;
  if (other.relay.port == 0) return ++stats_.dropped, std::nullopt;
  ++stats_.relayed;
  return other.relay;
}

// Periodic work, driven by the caller's clock: releases refusals that are due, closes idle rooms,
// feeds spectators and forgets unused addresses.
void RoomBook::Pump(Millis now) {
  while (!delayed_.empty() && delayed_.front().due <= now) {
    out_.push_back({delayed_.front().to, std::move(delayed_.front().message)});
    delayed_.pop_front();
  }
  // Codes are collected first because CloseRoom erases from rooms_, which would upset the loop
  // over it.
  std::vector<Code> idle;
  for (const auto& [code, room] : rooms_)
    if (now - room.lastActive > limits_.idleLimit) idle.push_back(code);
  for (const Code& code : idle) CloseRoom(code, now);
  // Runs after the idle rooms are closed; their spectators have lost the role by then and are
  // passed over.
  for (auto& [id, c] : clients_) {
    if (c.role != Role::Spectator) continue;
    if (const Room* room = Find(c.room)) PumpSpectator(id, c, *room, limits_.watchPiecesPerPump);
  }
  // Addresses with nothing open are forgotten once their budgets are full
  // again, so the table stays as small as the clients it serves.
  std::erase_if(addresses_, [&](const auto& entry) {
    // A forgotten address comes back with full budgets, so it must have been quiet for a minute
    // first; otherwise reconnecting would refill them early.
    const AddressState& a = entry.second;
    return a.connections == 0 && a.rooms == 0 && now - a.attempts.at > 60'000 && now - a.packets.at > 60'000;
  });
}

// Hands over the queued messages in order and leaves the queue empty, so a message is given out
// once.
std::vector<Outgoing> RoomBook::TakeOutgoing() { return std::exchange(out_, {}); }

// Event counters are kept as things happen; the numbers of rooms, clients, addresses and
// spectators are counted at the time of the call.
BookStats RoomBook::Stats() const {
  BookStats s = stats_;
  s.rooms = rooms_.size();
  s.clients = clients_.size();
  s.addresses = addresses_.size();
  for (const auto& [id, c] : clients_) s.spectators += c.role == Role::Spectator ? 1 : 0;
  return s;
}

// Memory held for a room's spectators, or 0 for an unknown code. Capacity is used because the
// vectors reserve more than they hold.
std::size_t RoomBook::WatchBytes(const Code& code) const {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return 0;
  return it->second.content.capacity() + it->second.frames.capacity() +
         it->second.frameMarks.capacity() * sizeof(std::pair<std::size_t, std::uint32_t>);
}

}  // namespace hk::rooms
