// hoverkin-server-load: simulated matches against a running room server on
// loopback. Every player has a loopback address of its own (127.1.x.y), a
// control connection that hosts or joins a room, and a socket it relays
// through; once all rooms are set up, every player sends `--rate` datagrams
// a second to its partner through the relay for `--seconds`. Prints the
// datagrams lost, the relay's latency (median, p99, max, as the receiver
// measured it against the sender's stamp), the server's CPU share and its
// memory per room (with --server-pid).
#include <arpa/inet.h>
#include <enet/enet.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/room_protocol.h"

namespace {

using namespace hk::rooms;

// The monotonic clock doesn't jump when the wall time is set. Senders and receivers are threads of
// one process, so a stamp from one can be subtracted from a reading in the other.
std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

std::uint32_t PlayerHost(int i) { return htonl(0x7F010000u + static_cast<std::uint32_t>(i) + 1); }

// One simulated player. Match m uses index 2m for the host and 2m + 1 for the joiner; ready is set
// by Service once the control connection stands, and token comes from the room setup.
struct Player {
  ENetHost* host = nullptr;
  ENetPeer* server = nullptr;
  int relayFd = -1;
  std::uint64_t token = 0;
  bool ready = false;
  Code code{};
};

// Resident memory of a process in kB, or -1 when its status file can't be read or has no such
// entry. Reads the first word of a line and skips the rest until the wanted key turns up.
long RssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

// User plus system time used so far, in seconds; callers subtract two readings. The process name
// may hold spaces and brackets, so fields are counted from the last ')'. Returns 0 when the file
// can't be read.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> f;
  std::string cur;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') f.push_back(std::exchange(cur, {}));
    else cur += c;
  }
  // utime and stime: fields 14 and 15 of the line, 12 and 13 after ")".
  return (std::stod(f.at(11)) + std::stod(f.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Handles what is waiting on one control connection without blocking. With a null inbox, messages
// are decoded and discarded, which still lets ENet do its acknowledgements and pings. A received
// packet belongs to the caller, so it is destroyed whether or not it decoded.
void Service(Player& p, std::vector<Message>* inbox) {
  ENetEvent e;
  while (enet_host_service(p.host, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) p.ready = true;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      DecodedMessage d = DecodeMessage(e.packet->data, e.packet->dataLength);
      if (d.message && inbox) inbox->push_back(std::move(*d.message));
      enet_packet_destroy(e.packet);
    }
  }
}

// Flushing puts the message on the wire now instead of at the next Service call.
void SendMessage(Player& p, const Message& m) {
  const auto bytes = EncodeMessage(m);
  enet_peer_send(p.server, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  enet_host_flush(p.host);
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 100, seconds = 10, rate = 40, pid = 0;
  std::uint16_t port = kDefaultPort;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--matches") matches = v;
    else if (a == "--seconds") seconds = v;
    else if (a == "--rate") rate = v;
    else if (a == "--port") port = static_cast<std::uint16_t>(v);
    else if (a == "--server-pid") pid = v;
    else {
      std::fprintf(stderr, "usage: hoverkin-server-load [--matches N] [--seconds S] [--rate R] [--port P] [--server-pid PID]\n");
      return 2;
    }
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // A player needs two descriptors, one for ENet and one for the relay: 100 matches take 400,
  // before the few others the process holds. The soft limit is therefore raised to the hard one.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (enet_initialize() != 0) return 1;
  const int players = matches * 2;
  std::vector<Player> all(static_cast<std::size_t>(players));
  ENetAddress server{htonl(INADDR_LOOPBACK), port};
  // Taken before any player connects, so the memory per room printed at the end includes the cost
  // of its two connections.
  const long rssBefore = pid ? RssKb(pid) : -1;

  // Control connections and relay sockets.
  for (int i = 0; i < players; ++i) {
    Player& p = all[static_cast<std::size_t>(i)];
    ENetAddress local{PlayerHost(i), 0};
    p.host = enet_host_create(&local, 1, 1, 0, 0);
    if (p.host == nullptr) {
      std::fprintf(stderr, "load: cannot open player %d's socket (raise the open files limit)\n", i);
      return 1;
    }
    // This only starts the handshake; it completes while waitAll services the hosts below.
    p.server = enet_host_connect(p.host, &server, 1, 0);
    p.relayFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Must be the same address as the control connection: the server relays a token's datagrams
    // only from the host its owner connected from. The port is left to the system.
    a.sin_addr.s_addr = PlayerHost(i);
    if (p.relayFd < 0 || bind(p.relayFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::fprintf(stderr, "load: cannot open player %d's relay socket\n", i);
      return 1;
    }
    // A larger receive buffer, so a burst that waits for a receiver thread is less likely to be
    // dropped by the kernel and counted as relay loss.
    int size = 1 << 20;
    setsockopt(p.relayFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  const std::int64_t setupStart = NowNs();
  const auto serviceAll = [&](std::vector<std::vector<Message>>* inboxes) {
    for (int i = 0; i < players; ++i)
      Service(all[static_cast<std::size_t>(i)], inboxes ? &(*inboxes)[static_cast<std::size_t>(i)] : nullptr);
  };
  std::vector<std::vector<Message>> inbox(static_cast<std::size_t>(players));
  // Services the connections about once a millisecond until done() holds, for at most 60 seconds.
  // The condition is what moves the setup forward, so it may have side effects and is run once
  // more for the result.
  const auto waitAll = [&](auto done) {
    const std::int64_t until = NowNs() + 60'000'000'000LL;
    while (!done() && NowNs() < until) {
      serviceAll(&inbox);
      usleep(1000);
    }
    return done();
  };
  if (!waitAll([&] { return std::all_of(all.begin(), all.end(), [](const Player& p) { return p.ready; }); })) {
    std::fprintf(stderr, "load: not every player connected\n");
    return 1;
  }
  for (int m = 0; m < matches; ++m) SendMessage(all[static_cast<std::size_t>(2 * m)], Host{1, false, "Load", "H", {}});
  // Removes the first message that fn accepts and leaves the others for a later call. Erasing
  // invalidates the iterator, so the loop is left at once.
  const auto take = [&](int i, auto fn) {
    auto& box = inbox[static_cast<std::size_t>(i)];
    for (auto it = box.begin(); it != box.end(); ++it)
      if (fn(*it)) {
        box.erase(it);
        return true;
      }
    return false;
  };
  std::vector<char> hosted(static_cast<std::size_t>(matches)), joined(static_cast<std::size_t>(matches));
  // Setup runs as a small state machine per match: Created gives the host its code and token, the
  // joiner then sends Join with that code, and Peer gives the joiner its token. The hosted and
  // joined flags keep a finished step from running again on the next pass.
  if (!waitAll([&] {
        bool done = true;
        for (int m = 0; m < matches; ++m) {
          Player& h = all[static_cast<std::size_t>(2 * m)];
          Player& j = all[static_cast<std::size_t>(2 * m + 1)];
          if (!hosted[static_cast<std::size_t>(m)] && take(2 * m, [&](const Message& msg) {
                if (const auto* c = std::get_if<Created>(&msg)) return h.code = c->code, h.token = c->relayToken, true;
                return false;
              })) {
            hosted[static_cast<std::size_t>(m)] = 1;
            SendMessage(j, Join{h.code, 1, "J", {}});
          }
          if (!joined[static_cast<std::size_t>(m)] && take(2 * m + 1, [&](const Message& msg) {
                if (const auto* p = std::get_if<Peer>(&msg)) return j.token = p->relayToken, true;
                return false;
              }))
            joined[static_cast<std::size_t>(m)] = 1;
          done = done && joined[static_cast<std::size_t>(m)];
        }
        return done;
      })) {
    std::fprintf(stderr, "load: not every room was set up\n");
    return 1;
  }
  const double setupMs = static_cast<double>(NowNs() - setupStart) / 1e6;
  const long rssRooms = pid ? RssKb(pid) : -1;

  // The relay: every player registers, then the measured run.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // Sends 48 bytes of payload behind the relay header: the send time in bytes 0 to 7, the sequence
  // number in 8 to 11, zeros after that. The receivers read the same offsets.
  const auto send = [&](Player& p, std::uint32_t seq) {
    std::uint8_t payload[48] = {};
    const std::int64_t t = NowNs();
    std::memcpy(payload, &t, 8);
    std::memcpy(payload + 8, &seq, 4);
    const auto bytes = EncodeRelay(p.token, payload, sizeof payload);
    sendto(p.relayFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  // The relay learns a player's address from its first datagram and has nowhere to forward to
  // until the partner has sent one. Three rounds cover that and an occasional loss; the reserved
  // sequence number keeps them out of the figures.
  for (int round = 0; round < 3; ++round) {
    for (Player& p : all) send(p, 0xFFFFFFFF);
    usleep(50'000);
  }
  const int cores = 2;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0}, sent{0};
  // One histogram per receiver thread, so counting needs no lock. A bucket is one microsecond, and
  // the last one, 100000, takes everything from 100 ms up.
  std::vector<std::vector<std::uint32_t>> histo(cores, std::vector<std::uint32_t>(100'001));
  std::vector<std::thread> receivers;
  for (int r = 0; r < cores; ++r) {
    receivers.emplace_back([&, r] {
      const int ep = epoll_create1(0);
      for (int i = r; i < players; i += cores) {
        epoll_event ev{EPOLLIN, {}};
        ev.data.fd = all[static_cast<std::size_t>(i)].relayFd;
        epoll_ctl(ep, EPOLL_CTL_ADD, ev.data.fd, &ev);
      }
      epoll_event events[256];
      std::uint8_t buf[2048];
      while (!stop) {
        // The 50 ms timeout lets the thread notice stop when no traffic arrives.
        const int n = epoll_wait(ep, events, 256, 50);
        for (int k = 0; k < n; ++k) {
          // Empties the socket before going on; being non-blocking, it ends the loop with an error
          // once nothing is left.
          for (;;) {
            const ssize_t got = recv(events[k].data.fd, buf, sizeof buf, 0);
            if (got < 0) break;
            if (got < static_cast<ssize_t>(kRelayHeader + 12)) continue;
            std::int64_t t;
            std::uint32_t seq;
            std::memcpy(&t, buf + kRelayHeader, 8);
            std::memcpy(&seq, buf + kRelayHeader + 8, 4);
            if (seq == 0xFFFFFFFF) continue;
            const std::int64_t us = (NowNs() - t) / 1000;
            ++histo[static_cast<std::size_t>(r)][static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, 100'000))];
            ++received;
          }
        }
      }
      close(ep);
    });
  }
  // Control connections stay alive on a thread of their own.
  std::thread keeper([&] {
    while (!stop) {
      serviceAll(nullptr);
      usleep(100'000);
    }
  });
  const double cpuStart = pid ? CpuSeconds(pid) : 0;
  const std::int64_t start = NowNs();
  std::vector<std::thread> senders;
  for (int s = 0; s < cores; ++s) {
    senders.emplace_back([&, s] {
      // Each player's sends spread evenly over the tick of 1/rate s.
      const std::int64_t period = 1'000'000'000LL / rate;
      std::uint32_t seq = 0;
      // Ticks count from the common start, not from the last send, so a late send doesn't push
      // back the ones after it. At rate 40 with 200 players the period is 25 ms and player i is
      // due 125 µs times i into it.
      for (std::int64_t tick = start; tick < start + seconds * 1'000'000'000LL; tick += period, ++seq) {
        for (int i = s; i < players; i += cores) {
          const std::int64_t due = tick + period * i / players;
          while (NowNs() < due) {
            const std::int64_t wait = due - NowNs();
            // Sleeps half of what remains (nanoseconds / 2000 is half in microseconds), then spins
            // through the last 200 µs, because a sleep can overrun. With 1 ms left it asks for 500
            // µs.
            if (wait > 200'000) usleep(static_cast<useconds_t>(wait / 2000));
          }
          send(all[static_cast<std::size_t>(i)], seq);
          ++sent;
        }
      }
    });
  }
  for (auto& t : senders) t.join();
  const double elapsed = static_cast<double>(NowNs() - start) / 1e9;
  const double cpu = pid ? CpuSeconds(pid) - cpuStart : 0;
  // CPU and memory are read before the pause below, so that idle time doesn't dilute them. The
  // pause lets datagrams still on their way be counted before the receivers stop.
  const long rssTraffic = pid ? RssKb(pid) : -1;
  usleep(200'000);
  stop = true;
  for (auto& t : receivers) t.join();
  keeper.join();

  std::vector<std::uint64_t> merged(100'001);
  for (const auto& h : histo)
    for (std::size_t i = 0; i < h.size(); ++i) merged[i] += h[i];
  // Walks the buckets until more than q of the received datagrams are behind it and returns that
  // bucket in milliseconds. With 1000 received, the median is the bucket holding the 501st. With
  // none received it returns 100.
  const auto percentile = [&](double q) {
    const std::uint64_t want = static_cast<std::uint64_t>(q * static_cast<double>(received));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < merged.size(); ++i)
      if ((seen += merged[i]) > want) return static_cast<double>(i) / 1000.0;
    return 100.0;
  };
  std::printf("matches %d, players %d, %d datagrams/s each, %.1f s: sent %llu, received %llu (lost %.3f%%)\n",
              matches, players, rate, elapsed, static_cast<unsigned long long>(sent.load()),
              static_cast<unsigned long long>(received.load()),
              100.0 * (1.0 - static_cast<double>(received) / static_cast<double>(std::max<std::uint64_t>(sent, 1))));
  std::printf("relay latency: median %.3f ms, p99 %.3f ms, p99.9 %.3f ms\n", percentile(0.5), percentile(0.99),
              percentile(0.999));
  std::printf("rooms set up in %.0f ms\n", setupMs);
  if (pid) {
    std::printf("server CPU: %.1f%% of one core; RSS %ld kB before, %ld kB with the rooms, %ld kB under traffic: "
                "%.1f kB per room (%.1f kB under traffic)\n",
                100.0 * cpu / elapsed, rssBefore, rssRooms, rssTraffic,
                static_cast<double>(rssRooms - rssBefore) / matches,
                static_cast<double>(rssTraffic - rssBefore) / matches);
  }
  for (Player& p : all) {
    close(p.relayFd);
    enet_host_destroy(p.host);
  }
  return 0;
}
