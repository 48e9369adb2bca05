// The room server on loopback with real ENet clients: two games meet by a
// code and pass datagrams through the relay, a spectator follows the match,
// and hostile clients (floods, guessed codes, malformed messages) neither
// crash it nor disturb the room beside them. Other loopback addresses
// (127.0.0.x) stand for other machines.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <thread>

#include "server/room_server.h"

namespace hk::rooms {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

std::uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<std::uint32_t>(last)); }

class ServerThread {
 public:
  explicit ServerThread(Limits limits = {}, bool steerRelay = true) {
    ServerOptions options;
    options.port = 0;
    options.steerRelay = steerRelay;
    options.limits = limits;
    std::string error;
    EXPECT_TRUE(server_.Start(options, error)) << error;
    port_ = server_.Port();
    thread_ = std::thread([this] {
      while (!stop_) server_.Serve(2);
      stats_ = server_.Stats();
    });
  }
  ~ServerThread() { StopAndStats(); }
  std::uint16_t port() const { return port_; }
  BookStats StopAndStats() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return stats_;
  }

 private:
  RoomServer server_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  BookStats stats_;
  std::thread thread_;
};

// A game's side of the control connection. Every live client is serviced
// while any of them waits, so none is timed out by the server meanwhile.
class Client {
 public:
  static void PumpAll() {
    for (Client* c : All()) c->Pump();
  }
  Client(std::uint16_t port, int machine = 1) {
    ENetAddress local{Loopback(machine), 0};
    host_ = enet_host_create(&local, 1, 1, 0, 0);
    EXPECT_NE(host_, nullptr);
    ENetAddress server{Loopback(1), port};
    peer_ = enet_host_connect(host_, &server, 1, 0);
    ENetEvent e;
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until && !connected_) {
      if (enet_host_service(host_, &e, 10) > 0) Take(e);
    }
    EXPECT_TRUE(connected_);
    All().push_back(this);
  }
  ~Client() {
    std::erase(All(), this);
    enet_host_destroy(host_);
  }
  void Send(const Message& m) { SendBytes(EncodeMessage(m)); }
  void SendBytes(const std::vector<std::uint8_t>& bytes) {
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  // Waits for a message of this type; others are kept for later.
  template <class T>
  std::optional<T> Wait(std::chrono::milliseconds patience = kPatience) {
    const auto until = Clock::now() + patience;
    for (;;) {
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
        if (auto* m = std::get_if<T>(&*it)) {
          T found = *m;
          inbox_.erase(it);
          return found;
        }
      if (Clock::now() >= until) return std::nullopt;
      ENetEvent e;
      if (enet_host_service(host_, &e, 5) > 0) Take(e);
      for (Client* c : All())
        if (c != this) c->Pump();
    }
  }
  bool connected() const { return connected_; }
  void Pump() {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) Take(e);
  }

 private:
  void Take(ENetEvent& e) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
    if (e.type == ENET_EVENT_TYPE_DISCONNECT) connected_ = false;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      DecodedMessage d = DecodeMessage(e.packet->data, e.packet->dataLength);
      EXPECT_TRUE(d.message) << "the server sent a bad message: " << MessageFaultName(d.fault);
      if (d.message) inbox_.push_back(std::move(*d.message));
      enet_packet_destroy(e.packet);
    }
  }
  static std::vector<Client*>& All() {
    static std::vector<Client*> all;
    return all;
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::deque<Message> inbox_;
};

// A plain UDP socket a player relays through.
class RelaySocket {
 public:
  explicit RelaySocket(int machine, std::uint16_t serverPort) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback(machine);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    server_.sin_family = AF_INET;
    server_.sin_addr.s_addr = Loopback(1);
    server_.sin_port = htons(serverPort);
  }
  ~RelaySocket() { close(fd_); }
  void Send(const std::vector<std::uint8_t>& bytes) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
  }
  // The next datagram within the patience, or nothing.
  std::optional<std::vector<std::uint8_t>> Receive(std::chrono::milliseconds patience) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(patience.count())) <= 0) return std::nullopt;
    std::vector<std::uint8_t> b(2048);
    const ssize_t n = recv(fd_, b.data(), b.size(), 0);
    if (n < 0) return std::nullopt;
    b.resize(static_cast<std::size_t>(n));
    return b;
  }

 private:
  int fd_ = -1;
  sockaddr_in server_{};
};

struct Pair {
  Pair(std::uint16_t port, int hostMachine, int joinMachine)
      : host(port, hostMachine), joiner(port, joinMachine), hostRelay(hostMachine, port), joinRelay(joinMachine, port) {
    host.Send(Host{1, false, "FuelFight", "Ann", {}});
    created = host.Wait<Created>().value_or(Created{});
    joiner.Send(Join{created.code, 1, "Bob", {}});
    joinerPeer = joiner.Wait<Peer>().value_or(Peer{});
    hostPeer = host.Wait<Peer>().value_or(Peer{});
  }
  // Each side says hello through the relay until the other's hello arrives.
  bool Open() {
    const auto until = Clock::now() + kPatience;
    bool hostHeard = false, joinerHeard = false;
    const std::uint8_t hello = 0;
    while (Clock::now() < until && !(hostHeard && joinerHeard)) {
      // Both keep sending: the first datagrams find no partner address yet.
      hostRelay.Send(EncodeRelay(created.relayToken, &hello, 1));
      joinRelay.Send(EncodeRelay(joinerPeer.relayToken, &hello, 1));
      Client::PumpAll();
      hostHeard = hostHeard || hostRelay.Receive(std::chrono::milliseconds(20)).has_value();
      joinerHeard = joinerHeard || joinRelay.Receive(std::chrono::milliseconds(20)).has_value();
    }
    return hostHeard && joinerHeard;
  }
  // Sends `count` numbered datagrams each way and counts those that arrive
  // intact, behind a header with the token cleared.
  std::pair<int, int> Exchange(int count) {
    int toJoiner = 0, toHost = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t a[3] = {1, static_cast<std::uint8_t>(i), 0xAA};
      const std::uint8_t b[3] = {2, static_cast<std::uint8_t>(i), 0xBB};
      hostRelay.Send(EncodeRelay(created.relayToken, a, 3));
      joinRelay.Send(EncodeRelay(joinerPeer.relayToken, b, 3));
      Client::PumpAll();
      const auto expect = [](const std::optional<std::vector<std::uint8_t>>& got, const std::uint8_t* sent) {
        return got && *got == EncodeRelay(0, sent, 3);
      };
      // Stale hellos may still be on the way: skip them.
      auto got = joinRelay.Receive(std::chrono::milliseconds(500));
      while (got && got->size() == kRelayHeader + 1) got = joinRelay.Receive(std::chrono::milliseconds(500));
      toJoiner += expect(got, a) ? 1 : 0;
      got = hostRelay.Receive(std::chrono::milliseconds(500));
      while (got && got->size() == kRelayHeader + 1) got = hostRelay.Receive(std::chrono::milliseconds(500));
      toHost += expect(got, b) ? 1 : 0;
    }
    return {toJoiner, toHost};
  }

  Client host, joiner;
  RelaySocket hostRelay, joinRelay;
  Created created;
  Peer joinerPeer, hostPeer;
};

class RoomServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(enet_initialize(), 0); }
};

// With the relay's own socket, and through ENet's socket alone.
class RoomServerRelay : public RoomServerTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Sockets, RoomServerRelay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Steered" : "ThroughEnet"; });

TEST_P(RoomServerRelay, TwoGamesMeetByCodeAndPlayThroughTheRelay) {
  ServerThread server({}, GetParam());
  Pair pair(server.port(), 2, 3);
  ASSERT_TRUE(ValidCode(pair.created.code));
  EXPECT_EQ(pair.joinerPeer.seen.host, Loopback(2)) << "the joiner learns the host's address as the server saw it";
  EXPECT_EQ(pair.hostPeer.seen.host, Loopback(3));
  EXPECT_NE(pair.hostPeer.seen.port, 0);
  ASSERT_TRUE(pair.Open());
  const auto [toJoiner, toHost] = pair.Exchange(50);
  // Loopback loses nothing.
  EXPECT_EQ(toJoiner, 50);
  EXPECT_EQ(toHost, 50);
  // The code works once: a third game finds the room full.
  Client third(server.port(), 4);
  third.Send(Join{pair.created.code, 1, "Carl", {}});
  const auto refused = third.Wait<Refused>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, RefusalReason::Unavailable);
}

TEST_F(RoomServerTest, ASpectatorJoiningLateGetsTheMatchFromItsStart) {
  ServerThread server;
  Pair pair(server.port(), 2, 3);
  const std::vector<std::uint8_t> header(3000, 0x5A);
  for (std::uint32_t at = 0; at < 3000; at += 1000)
    pair.host.Send(WatchContent{3000, at, {header.begin() + at, header.begin() + at + 1000}});
  std::vector<std::uint8_t> ops;
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::vector<std::uint8_t> piece = {0x82, static_cast<std::uint8_t>(i), 0, 0x1F};
    pair.host.Send(WatchFrames{static_cast<std::uint32_t>(ops.size()), (i + 1) * 32, piece});
    ops.insert(ops.end(), piece.begin(), piece.end());
  }
  Client watcher(server.port(), 5);
  watcher.Send(Watch{pair.created.code});
  // Both players learn of the spectator (the joiner heard of none before).
  for (Client* player : {&pair.host, &pair.joiner}) {
    std::optional<Watchers> count;
    do count = player->Wait<Watchers>();
    while (count && count->count == 0);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->count, 1);
  }
  pair.host.Send(WatchEnd{1280});
  std::vector<std::uint8_t> content, frames;
  while (content.size() < header.size()) {
    const auto piece = watcher.Wait<WatchContent>();
    ASSERT_TRUE(piece);
    content.insert(content.end(), piece->bytes.begin(), piece->bytes.end());
  }
  while (frames.size() < ops.size()) {
    const auto piece = watcher.Wait<WatchFrames>();
    ASSERT_TRUE(piece);
    frames.insert(frames.end(), piece->bytes.begin(), piece->bytes.end());
  }
  EXPECT_EQ(content, header);
  EXPECT_EQ(frames, ops);
  const auto end = watcher.Wait<WatchEnd>();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->frames, 1280u);
}

// Floods of garbage and forged relay datagrams, malformed messages and
// guessed codes from other machines, while a room beside them plays on.
TEST_F(RoomServerTest, HostileClientsLeaveTheOtherRoomsUndisturbed) {
  ServerThread server;
  Pair pair(server.port(), 2, 3);
  ASSERT_TRUE(pair.Open());

  std::mt19937 random(7);
  RelaySocket flood(9, server.port());
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::uint8_t> junk(1 + random() % 1400);
    for (auto& b : junk) b = static_cast<std::uint8_t>(random());
    if (i % 2 == 0) junk = EncodeRelay((std::uint64_t{random()} << 32) | random(), junk.data(), junk.size() % 1400);
    flood.Send(junk);
  }
  Client rude(server.port(), 10);
  for (int i = 0; i < 200; ++i) {
    std::vector<std::uint8_t> junk(random() % 64);
    for (auto& b : junk) b = static_cast<std::uint8_t>(random());
    if (!junk.empty()) junk[0] = kRoomMagic;
    if (junk.size() > 1) junk[1] = kRoomProtocol;
    rude.SendBytes(junk);
  }
  // Guesses at once from four connections of one machine, the real code
  // among them past the machine's budget of attempts: all refused alike.
  std::vector<std::unique_ptr<Client>> guessers;
  for (int i = 0; i < 4; ++i) {
    guessers.push_back(std::make_unique<Client>(server.port(), 11));
    for (int guess = 0; guess < 5; ++guess) {
      Code code{};
      for (char& c : code) c = kCodeAlphabet[random() % kCodeAlphabetSize];
      guessers.back()->Send(Join{i == 3 && guess == 4 ? pair.created.code : code, 1, "Eve", {}});
    }
  }
  int refusals = 0;
  for (auto& g : guessers)
    for (int guess = 0; guess < 5; ++guess) {
      const auto answer = g->Wait<Refused>();
      refusals += answer && answer->reason == RefusalReason::Unavailable ? 1 : 0;
    }
  EXPECT_EQ(refusals, 20);
  for (auto& g : guessers) EXPECT_FALSE(g->Wait<Peer>(std::chrono::milliseconds(0)));

  const auto [toJoiner, toHost] = pair.Exchange(50);
  EXPECT_EQ(toJoiner, 50);
  EXPECT_EQ(toHost, 50);
  rude.Pump();
  const BookStats stats = server.StopAndStats();
  EXPECT_EQ(stats.rooms, 1u);
  EXPECT_GE(stats.malformed, 150u) << "the rude client's messages were read and refused";
  EXPECT_LE(stats.clients, 8u);
  // State only for the machines that connected (host, joiner, the rude
  // one, the guessers): the flood's address left nothing behind.
  EXPECT_EQ(stats.addresses, 4u);
}

}  // namespace
}  // namespace hk::rooms
