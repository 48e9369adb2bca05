// The relay tool, run as a program: a small UDP echo stands behind it, and
// what comes back through it shows the loss and the delay it was asked for.
// The tolerances are wide so a loaded machine does not fail it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Relay passes it to posix_spawn, so the child
// inherits the test's environment.
extern char** environ;

namespace {

// Milliseconds on the monotonic clock. Deadlines and round trips are differences of two readings,
// so a change of the wall clock cannot upset them.
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
// back into port. The caller closes the returned socket.
int BoundUdp(int& port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// The relay program with its standard output on a pipe.
struct Relay {
  // Above 0 only while there is a child to reap. Stop sets it back to -1 so that the destructor
  // does not signal or wait for it again.
  pid_t pid = -1;
  int out = -1;
  // Output read but not yet handed out. Line removes the line it returns, so Stop's rest begins
  // after the lines already taken.
  std::string text;

  explicit Relay(const std::vector<std::string>& args) {
    int p[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy that dup2 puts on descriptor 1
    // does not carry the flag, so it stays open as standard output.
    EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p[1], 1);
    std::vector<std::string> all{HK_RELAY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must not change until the spawn is done.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, HK_RELAY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, read would never see the end of the output and Stop
    // would wait forever.
    close(p[1]);
    out = p[0];
  }
  ~Relay() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // Reads until a whole line is there, within the time.
  std::string Line(double timeout_ms) {
    const double end = NowMs() + timeout_ms;
    while (text.find('\n') == std::string::npos && NowMs() < end) {
      pollfd f{out, POLLIN, 0};
      // Waits in slices of 100 ms so that the deadline is looked at again even when the relay
      // prints nothing.
      if (poll(&f, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, n);
    }
    const std::size_t nl = text.find('\n');
    // Time ran out or the output ended. An unfinished line stays in text, and the empty result
    // fails the caller's search.
    if (nl == std::string::npos) return {};
    std::string line = text.substr(0, nl);
    text.erase(0, nl + 1);
    return line;
  }
  // Signals the relay, reads its output to the end and only then reaps it: a child blocked on a
  // full pipe could not exit. Returns the exit code, or -1 if a signal ended it.
  int Stop(int sig, std::string& rest) {
    kill(pid, sig);
    char buf[512];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, n);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    rest = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Finds the direction's heading, then the first what after it, and reads the number behind the
// space. In "client->target: received 400 dropped 80", asking for dropped gives 80. A missing word
// gives the largest value.
unsigned long long Count(const std::string& text, const std::string& direction, const std::string& what) {
  const std::size_t line = text.find(direction + ": ");
  if (line == std::string::npos) return ~0ull;
  const std::size_t at = text.find(what + " ", line);
  if (at == std::string::npos) return ~0ull;
  return std::stoull(text.substr(at + what.size() + 1));
}

TEST(Relay, AddsTheLossAndDelayItWasAskedFor) {
  int echo_port = 0;
  const int echo = BoundUdp(echo_port);
  std::atomic<bool> stop{false};
  std::thread echo_thread([&] {
    char buf[2048];
    while (!stop) {
      pollfd f{echo, POLLIN, 0};
      // The short wait lets the thread notice stop within about 50 ms, so the join does not hang.
      if (poll(&f, 1, 50) <= 0) continue;
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(echo, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) sendto(echo, buf, n, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  });

  // 20% loss each way: 64% of the pings come back; 100 ms added to the
  // round trip.
  Relay relay({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(echo_port), "--impair",
               "rtt=100,jitter=10,loss=0.2,seed=3"});
  const std::string first = relay.Line(20000);
  const std::size_t at = first.find("listening on port ");
  ASSERT_NE(at, std::string::npos) << first;
  // 18 is the length of "listening on port ", so the number starts right behind it.
  const int relay_port = std::stoi(first.substr(at + 18));

  int client_port = 0;
  const int client = BoundUdp(client_port);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(relay_port);
  constexpr int kPings = 400;
  std::vector<double> sent_at(kPings, 0), rtt;
  std::vector<bool> back(kPings, false);
  // Waits up to wait_ms for a first reply, then takes whatever else is queued without waiting. A
  // reply carries its ping's index, and back makes a duplicate count once.
  auto take_replies = [&](int wait_ms) {
    pollfd f{client, POLLIN, 0};
    while (poll(&f, 1, wait_ms) > 0) {
      std::uint32_t n = 0;
      if (recv(client, &n, sizeof n, 0) == sizeof n && n < kPings && !back[n]) {
        back[n] = true;
        rtt.push_back(NowMs() - sent_at[n]);
      }
      wait_ms = 0;
    }
  };
  for (std::uint32_t i = 0; i < kPings; ++i) {
    sent_at[i] = NowMs();
    sendto(client, &i, sizeof i, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Also paces the pings: with no reply waiting, the next one goes out 5 ms later.
    take_replies(5);
  }
  // The last pings are still on their way through the delay, so replies are gathered for another
  // 1.5 s.
  const double end = NowMs() + 1500;
  while (NowMs() < end) take_replies(50);

  std::string report;
  EXPECT_EQ(relay.Stop(SIGTERM, report), 0);
  // The thread is joined before echo is closed, because it polls that descriptor.
  stop = true;
  echo_thread.join();
  close(echo);
  close(client);

  const double rate = static_cast<double>(rtt.size()) / kPings;
  // 0.8 * 0.8 = 0.64; of 400 pings, 216 to 296 may come back.
  EXPECT_NEAR(rate, 0.64, 0.1);
  std::sort(rtt.begin(), rtt.end());
  ASSERT_FALSE(rtt.empty());
  EXPECT_GE(rtt.front(), 78);   // 100 ms less both jitters
  // The median, so a few replies held up by a busy machine do not matter.
  EXPECT_GE(rtt[rtt.size() / 2], 95);
  EXPECT_LE(rtt[rtt.size() / 2], 400);

  // Its report on stopping adds up with what the client saw.
  const unsigned long long up_received = Count(report, "client->target", "received");
  const unsigned long long up_dropped = Count(report, "client->target", "dropped");
  EXPECT_GE(up_received, kPings * 9 / 10ull) << report;
  EXPECT_LE(up_received, static_cast<unsigned long long>(kPings)) << report;
  // With all 400 received, 52 to 108 drops pass.
  EXPECT_NEAR(static_cast<double>(up_dropped) / up_received, 0.2, 0.07) << report;
  // An exact match: each datagram the relay sent back must have reached the client, once.
  EXPECT_EQ(Count(report, "target->client", "sent"), rtt.size()) << report;
}

// An ENet session (what online play runs on) through a lossy, slow relay:
// the connection is made and every reliable message arrives, in order, each
// way; the round trip ENet measures includes the relay's.
TEST(Relay, CarriesAnEnetSession) {
  ASSERT_EQ(enet_initialize(), 0);
  ENetAddress server_address{};
  enet_address_set_host(&server_address, "127.0.0.1");
  // Port 0 takes any free port; ENet stores the real one in server->address, which the relay's
  // --to needs.
  server_address.port = 0;
  ENetHost* server = enet_host_create(&server_address, 1, 1, 0, 0);
  ASSERT_NE(server, nullptr);
  Relay relay({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(server->address.port), "--impair",
               "rtt=60,jitter=5,loss=0.1,seed=5"});
  const std::string first = relay.Line(20000);
  const std::size_t at = first.find("listening on port ");
  ASSERT_NE(at, std::string::npos) << first;
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  ASSERT_NE(client, nullptr);
  ENetAddress relay_address{};
  enet_address_set_host(&relay_address, "127.0.0.1");
  relay_address.port = static_cast<enet_uint16>(std::stoi(first.substr(at + 18)));
  // Only begins the handshake; it goes on inside the enet_host_service calls below.
  ENetPeer* to_server = enet_host_connect(client, &relay_address, 1, 0);
  ASSERT_NE(to_server, nullptr);

  constexpr int kMessages = 100;
  ENetPeer* to_client = nullptr;
  bool connected = false;
  int sent = 0;
  std::vector<int> at_server, at_client;
  const double end = NowMs() + 30000;
  while (NowMs() < end && (static_cast<int>(at_server.size()) < kMessages || static_cast<int>(at_client.size()) < kMessages)) {
    ENetEvent e;
    // One thread serves both hosts in turn, waiting at most 1 ms when idle, so neither side stalls
    // the other.
    while (enet_host_service(server, &e, 1) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) to_client = e.peer;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        at_server.push_back(*reinterpret_cast<int*>(e.packet->data));
        enet_packet_destroy(e.packet);
      }
    }
    while (enet_host_service(client, &e, 1) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        at_client.push_back(*reinterpret_cast<int*>(e.packet->data));
        enet_packet_destroy(e.packet);
      }
    }
    // Sending waits until both ends have seen the connection. The packet copies the number, so
    // raising sent afterwards does not alter queued messages.
    if (connected && to_client && sent < kMessages) {
      enet_peer_send(to_server, 0, enet_packet_create(&sent, sizeof sent, ENET_PACKET_FLAG_RELIABLE));
      enet_peer_send(to_client, 0, enet_packet_create(&sent, sizeof sent, ENET_PACKET_FLAG_RELIABLE));
      ++sent;
    }
  }
  EXPECT_TRUE(connected);
  std::vector<int> expected(kMessages);
  for (int i = 0; i < kMessages; ++i) expected[i] = i;
  // Equality with 0 to 99 rules out lost, repeated and reordered messages at once.
  EXPECT_EQ(at_server, expected);
  EXPECT_EQ(at_client, expected);
  EXPECT_GE(to_server->roundTripTime, 40u);
  std::string report;
  EXPECT_EQ(relay.Stop(SIGTERM, report), 0);
  // Drops in both directions show that the messages above arrived in spite of real loss.
  EXPECT_GT(Count(report, "client->target", "dropped"), 0u) << report;
  EXPECT_GT(Count(report, "target->client", "dropped"), 0u) << report;
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}

// Each bad command line must exit with status 2 and print the expected words.
TEST(Relay, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--listen", "0"}, "--listen and --to are needed"},
      {{"--listen", "0", "--to", "127.0.0.1:7641", "--impair", "loss=2"}, "loss must be a fraction"},
      {{"--listen", "0", "--to", "127.0.0.1:7641", "--impair", "rtt=150,garbage"}, "expected KEY=VALUE"},
      {{"--listen", "99999", "--to", "127.0.0.1:7641"}, "bad --listen"},
      {{"--listen", "0", "--to", "7641"}, "bad --to"},
      {{"--listen", "0", "--to", "127.0.0.1:0"}, "bad --to"},
      {{"--fast"}, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::string cmd = std::string(HK_RELAY);
    // The quotes keep the shell from splitting or expanding an argument; none of the cases
    // contains a quote itself.
    for (const std::string& a : c.args) cmd += " '" + a + "'";
    // popen captures standard output only, so error messages are sent there too.
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
