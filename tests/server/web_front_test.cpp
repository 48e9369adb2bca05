// The server's TCP side: files only from inside the web folder (the gzip
// twin when the client takes it), and a page over WebSocket that hosts a
// room a game joins, and passes relayed datagrams to the game and back.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/room_server.h"
#include "server/web_front.h"
#include "temp_dir.h"

namespace hk::rooms {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of its statement, so the file is complete on disk before
// the next line can ask for it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(WebFiles, OnlyFilesInsideTheFolderAndTheGzipTwinWhenAccepted) {
  hk::test::TempDir dir;
  const fs::path root = dir.path() / "www";
  Write(root / "index.html", "<p>");
  Write(root / "game.js", "js");
  Write(root / "game.js.gz", "gz");
  Write(root / ".hidden", "h");
  Write(dir.path() / "secret.txt", "s");
  // This link's own path lies inside root and only its target lies outside, so the case passes
  // only if links are resolved before the folder check. The alias below has its target inside and
  // must still be served.
  fs::create_symlink(dir.path() / "secret.txt", root / "leak.txt");
  fs::create_symlink(root / "game.js", root / "alias.js");
  const std::string r = root.string();
  struct Case {
    std::string request;
    bool gzip;
    std::string served;  // below root, or empty: refused
    bool compressed;
  };
  // With gzip accepted, "/game.js?v=3" loses its query and yields game.js.gz, while "/index.html"
  // has no twin on disk and so comes back plain with compressed false. The refused paths cover
  // climbing out, a dot file, a double slash, a missing file, a path without its leading slash and
  // a backslash.
  const std::vector<Case> cases = {
      {"/", false, "index.html", false},
      {"/game.js", false, "game.js", false},
      {"/game.js", true, "game.js.gz", true},
      {"/game.js?v=3", true, "game.js.gz", true},
      {"/alias.js", false, "game.js", false},  // a link that stays inside
      {"/index.html", true, "index.html", false},
      {"/leak.txt", false, "", false},
      {"/../secret.txt", false, "", false},
      {"/sub/../../secret.txt", false, "", false},
      {"/.hidden", false, "", false},
      {"//etc/passwd", false, "", false},
      {"/missing", false, "", false},
      {"relative", false, "", false},
      {"/a\\b", false, "", false},
  };
  for (const Case& c : cases) {
    // Starts as true so that ResolveWebFile has to clear it itself, for refused requests as well.
    bool compressed = true;
    const std::string got = ResolveWebFile(r, c.request, c.gzip, compressed);
    // The expected path is made canonical because a served path comes back with its links
    // resolved: "/alias.js" must give the path of game.js.
    const std::string want = c.served.empty() ? "" : fs::canonical(root / c.served).string();
    EXPECT_EQ(got, want) << c.request;
    EXPECT_EQ(compressed, c.compressed) << c.request;
  }
}

// A page's side: a TCP socket that speaks just enough HTTP and WebSocket.
class Page {
 public:
  explicit Page(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Page() { close(fd_); }
  // Also carries binary frames: the length comes from the string's size, so zero bytes inside it
  // are sent too.
  void Raw(const std::string& text) { EXPECT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size())); }
  // Everything that arrives until `marker` is in it or the patience ends.
  std::string ReadUntil(const std::string& marker) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (buffer_.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until) Fill(50);
    // Nothing is consumed here, and after a timeout the text lacks the marker, so callers have to
    // check for it.
    return buffer_;
  }
  // Has to succeed before SendFrame or Frame is used. Only the 101 status is checked, not the
  // accept key in the answer.
  bool Upgrade() {
    Raw("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    const std::string answer = ReadUntil("\r\n\r\n");
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    // Drops just the HTTP header. Bytes after it already belong to the first WebSocket frame, and
    // Frame expects buffer_ to begin at a frame boundary.
    buffer_.erase(0, end + 4);
    return answer.rfind("HTTP/1.1 101", 0) == 0;
  }
  // Sends one unfragmented binary message. Lengths from 126 up go into two bytes, high byte first:
  // 300 is written as 0xFE, 0x01, 0x2C. The payload must stay below 65536 bytes, as no longer form
  // is written.
  void SendFrame(const std::vector<std::uint8_t>& payload) {
    std::string f;
    f += static_cast<char>(0x82);
    if (payload.size() < 126) {
      f += static_cast<char>(0x80 | payload.size());
    } else {
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(payload.size() >> 8);
      f += static_cast<char>(payload.size() & 0xFF);
    }
    // WebSocket requires a client to mask its frames, which is also why 0x80 is set in the length
    // byte. Any key will do, so a fixed one keeps the bytes repeatable.
    const char mask[4] = {1, 2, 3, 4};
    f.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    Raw(f);
  }
  // Returns the payload of the next frame whatever its opcode, or nothing once the patience ends.
  // Server frames are unmasked, so the payload follows the length directly.
  std::optional<std::vector<std::uint8_t>> Frame(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
      if (buffer_.size() >= 2) {
        std::size_t len = static_cast<std::uint8_t>(buffer_[1]) & 0x7F, at = 2;
        if (len == 126 && buffer_.size() >= 4) {
          len = (std::size_t(std::uint8_t(buffer_[2])) << 8) | std::uint8_t(buffer_[3]);
          at = 4;
        }
        if (len < 127 && buffer_.size() >= at + len) {
          std::vector<std::uint8_t> out(buffer_.begin() + at, buffer_.begin() + at + len);
          // Removes exactly one frame; one read may have brought several, and the rest stay for
          // the next call.
          buffer_.erase(0, at + len);
          return out;
        }
      }
      Fill(50);
    }
    return std::nullopt;
  }
  // Frames of other types met on the way are discarded, so messages must be awaited in the order
  // they arrive. Each frame gets a fresh ten seconds.
  template <class T>
  std::optional<T> Wait() {
    while (auto f = Frame()) {
      DecodedMessage d = DecodeMessage(f->data(), f->size());
      if (d.message && std::holds_alternative<T>(*d.message)) return std::get<T>(*d.message);
    }
    return std::nullopt;
  }

 private:
  // Does at most one read after waiting up to ms. A timeout or a closed connection adds nothing,
  // so callers loop against their own deadline.
  void Fill(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char b[4096];
    const ssize_t n = read(fd_, b, sizeof b);
    if (n > 0) buffer_.append(b, static_cast<std::size_t>(n));
  }
  int fd_ = -1;
  std::string buffer_;
};

// Runs a RoomServer on its own thread for each test. Start finishes before the thread begins, so
// Port() is already settled when a test body asks for it.
class ServerWithWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(enet_initialize(), 0);
    Write(dir.path() / "index.html", "<title>rooms</title>");
    ServerOptions options;
    options.port = 0;
    options.webRoot = dir.path().string();
    std::string error;
    ASSERT_TRUE(server.Start(options, error)) << error;
    thread = std::thread([this] {
      while (!stop) server.Serve(2);
    });
  }
  void TearDown() override {
    stop = true;
    // gtest calls TearDown even when SetUp failed, and then the thread may never have started.
    // Otherwise it must be joined here, since destroying a joinable std::thread ends the program.
    if (thread.joinable()) thread.join();
  }
  hk::test::TempDir dir;
  RoomServer server;
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST_F(ServerWithWeb, ServesItsFilesOverHttpOnThePortNumberOfItsUdpSide) {
  Page page(server.Port());
  page.Raw("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = page.ReadUntil("</title>");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("<title>rooms</title>"), std::string::npos);
  Page lost(server.Port());
  // Written straight to the socket, so no HTTP library tidies the ".." away before the server sees
  // it.
  lost.Raw("GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(lost.ReadUntil("\r\n").rfind("HTTP/1.1 404", 0), 0u);
}

TEST_F(ServerWithWeb, APageHostsAGameJoinsAndTheRelayJoinsThem) {
  Page page(server.Port());
  ASSERT_TRUE(page.Upgrade());
  page.SendFrame(EncodeMessage(Host{1, false, "Cave", "Page", {}}));
  const auto created = page.Wait<Created>();
  ASSERT_TRUE(created);

  ENetAddress local{htonl(INADDR_LOOPBACK), 0};
  ENetHost* game = enet_host_create(&local, 1, 1, 0, 0);
  ASSERT_NE(game, nullptr);
  ENetAddress at{htonl(INADDR_LOOPBACK), server.Port()};
  enet_host_connect(game, &at, 1, 0);
  ENetEvent e;
  std::optional<Peer> peer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!peer && std::chrono::steady_clock::now() < until) {
    if (enet_host_service(game, &e, 10) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      // The join can go out only once the connection stands. enet_peer_send merely queues it; the
      // next enet_host_service call in this loop sends it.
      const auto bytes = EncodeMessage(Join{created->code, 1, "Game", {}});
      enet_peer_send(e.peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      const DecodedMessage d = DecodeMessage(e.packet->data, e.packet->dataLength);
      if (d.message && std::holds_alternative<Peer>(*d.message)) peer = std::get<Peer>(*d.message);
      enet_packet_destroy(e.packet);
    }
  }
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->name, "Page");
  // Also takes the page's Peer message out of the way, since the Frame call below accepts whatever
  // frame comes next.
  ASSERT_TRUE(page.Wait<Peer>());

  // The page speaks first through the relay, then the game: each hears the
  // other (the page's first datagram finds no partner yet and is dropped).
  const std::uint8_t fromPage[2] = {'p', 'g'}, fromGame[2] = {'g', 'm'};
  page.SendFrame(EncodeRelay(created->relayToken, fromPage, 2));
  std::vector<std::uint8_t> toServer = EncodeRelay(peer->relayToken, fromGame, 2);
  ENetBuffer buffer{toServer.data(), toServer.size()};
  std::optional<std::vector<std::uint8_t>> heard;
  for (int i = 0; i < 100 && !heard; ++i) {
    // Uses the ENet host's own socket, so the server sees relay datagrams from the same address
    // and port as the game's control connection. It is repeated because UDP promises no delivery.
    enet_socket_send(game->socket, &at, &buffer, 1);
    heard = page.Frame(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(heard);
  // The relay passes the payload on with the token cleared to 0, so neither side sees the other's
  // token.
  EXPECT_EQ(*heard, EncodeRelay(0, fromGame, 2));
  page.SendFrame(EncodeRelay(created->relayToken, fromPage, 2));
  std::vector<std::uint8_t> got(64);
  ENetBuffer in{got.data(), got.size()};
  ENetAddress from{};
  int n = 0;
  for (int i = 0; i < 500 && n <= 0; ++i) {
    // enet_socket_wait overwrites this with what actually happened, so it is set anew on each
    // round. 500 rounds of 20 ms give about ten seconds.
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(game->socket, &wait, 20);
    if (wait & ENET_SOCKET_WAIT_RECEIVE) n = enet_socket_receive(game->socket, &from, &in, 1);
  }
  // Has to stop the test before the resize: a negative n cast to size_t would ask for a huge
  // vector.
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, EncodeRelay(0, fromPage, 2));
  enet_host_destroy(game);
}

// A page that floods the server: what waits for the server's thread is its
// share only (64 messages), however many it sends before the thread reads.
TEST(WebFrontBounds, AFloodingPageHasOnlyItsShareWaiting) {
  // A free TCP port on loopback.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // Port 0 lets the system choose, getsockname reads the choice back, and the probe is closed so
  // that the front can bind the same number.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size), 0);
  close(probe);
  // The front runs here without a RoomServer, so nothing calls Take while the page is sending and
  // the messages have to pile up.
  WebFront front;
  std::string error;
  ASSERT_TRUE(front.Start(ntohs(a.sin_port), "", error)) << error;
  Page page(ntohs(a.sin_port));
  ASSERT_TRUE(page.Upgrade());
  for (int i = 0; i < 200; ++i) page.SendFrame(EncodeRelay(7, reinterpret_cast<const std::uint8_t*>("x"), 1));
  // A close frame: the server answers it only after reading all before it.
  page.Raw(std::string("\x88\x80\x01\x02\x03\x04", 6));
  const std::string answer = page.ReadUntil(std::string("\x88", 1));
  ASSERT_NE(answer.find('\x88'), std::string::npos);
  std::size_t data = 0, opened = 0;
  // Taken once, after the close was answered, so all 200 frames have been read by then: 64 are
  // waiting and the other 136 were not kept. The Open event is counted apart from that share.
  for (const WebEvent& e : front.Take()) {
    if (e.kind == WebEvent::Data) ++data;
    if (e.kind == WebEvent::Open) ++opened;
  }
  EXPECT_EQ(opened, 1u);
  EXPECT_EQ(data, 64u);
}

}  // namespace
}  // namespace hk::rooms

