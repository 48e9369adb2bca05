// hoverkin-server-load: simulated matches against a running room server on
// loopback. Every player has a loopback address of its own (127.1.x.y), a
// control connection that hosts or joins a room, and relays through one of
// a few shared sockets, its datagrams sent with its own address as their
// source (IP_PKTINFO), many to a system call; once all rooms are set up, every player sends `--rate` datagrams
// a second to its partner through the relay for `--seconds`. Prints the
// datagrams lost, the relay's latency (median, p99, max, as the receiver
// measured it against the sender's stamp), the server's CPU share and its
// memory per room (with --server-pid).
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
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

// The monotonic clock cannot jump when the wall clock is set, and one process stamps and receives
// the datagrams, so subtracting two readings gives a true latency.
std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

std::uint32_t PlayerHost(int i) { return htonl(0x7F010000u + static_cast<std::uint32_t>(i) + 1); }

// Players 2m and 2m + 1 form match m: the even one hosts, the odd one joins. The ENet host is
// owned here and destroyed at the end of main. The token comes from Created for a host and from
// Peer for a joiner; the code is filled in for hosts only.
struct Player {
  ENetHost* host = nullptr;
  ENetPeer* server = nullptr;
  std::uint64_t token = 0;
  bool ready = false;
  Code code{};
};

// Resident memory in kB, or -1 when the process has no readable status file or no such line. Each
// pass reads the first word of a line and skips the rest of it.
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

// User plus system time since the process started, turned from clock ticks into seconds: at 100
// ticks a second, 250 + 50 ticks are 3 s. Only the difference of two calls is of use for a run.
// Gives 0 when the file cannot be read.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The program's name stands in parentheses and may itself hold spaces or a ")", so fields are
  // counted from the last one. Skipping ") " makes f[0] the third field of the line.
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

// Handles whatever has arrived without waiting. A null inbox throws the messages away, which is
// what the measured run wants, but the connection is still kept going.
void Service(Player& p, std::vector<Message>* inbox) {
  ENetEvent e;
  while (enet_host_service(p.host, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) p.ready = true;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      DecodedMessage d = DecodeMessage(e.packet->data, e.packet->dataLength);
      if (d.message && inbox) inbox->push_back(std::move(*d.message));
      // A received packet belongs to the caller, so it is freed whether or not it decoded; the
      // decoded message has been moved out by then.
      enet_packet_destroy(e.packet);
    }
  }
}

// Relayed datagrams on their way out of one shared socket: each with its
// player's address as the source and the time it was made in its payload.
struct Batch {
  static constexpr unsigned kMax = 64;
  // The headers point into the iov, control and bytes arrays of the same object, so a Batch must
  // stay where it is while it holds datagrams.
  mmsghdr headers[kMax];
  iovec iov[kMax];
  alignas(cmsghdr) char control[kMax][CMSG_SPACE(sizeof(in_pktinfo))];
  std::uint8_t bytes[kMax][kRelayHeader + 48];
  unsigned count = 0;
};

// One call may take only part of the batch: if 40 of 64 go out, the next call starts at 40. After
// an error the rest is given up, and the batch is empty again either way.
void Flush(Batch& b, int fd) {
  unsigned at = 0;
  while (at < b.count) {
    const int n = sendmmsg(fd, b.headers + at, b.count - at, 0);
    if (n <= 0) break;  // counted as lost by the receivers
    at += static_cast<unsigned>(n);
  }
  b.count = 0;
}

// Queues one datagram and sends the batch when it is full, so there is always a free slot on
// entry. Only the pointer to `to` is kept, so it must live until the flush. The socket is not
// recorded: everything in a batch has to be meant for the same fd.
void Add(Batch& b, int fd, const sockaddr_in& to, std::uint32_t source, std::uint64_t token, std::uint32_t seq) {
  std::uint8_t payload[48] = {};
  // The stamp is taken on queueing, so time spent waiting in the batch counts as latency.
  const std::int64_t t = NowNs();
  std::memcpy(payload, &t, 8);
  std::memcpy(payload + 8, &seq, 4);
  const std::vector<std::uint8_t> bytes = EncodeRelay(token, payload, sizeof payload);
  const unsigned k = b.count++;
  std::memcpy(b.bytes[k], bytes.data(), bytes.size());
  b.iov[k] = {b.bytes[k], bytes.size()};
  msghdr& h = b.headers[k].msg_hdr;
  h = msghdr{};
  h.msg_name = const_cast<sockaddr_in*>(&to);
  h.msg_namelen = sizeof to;
  h.msg_iov = &b.iov[k];
  h.msg_iovlen = 1;
  h.msg_control = b.control[k];
  h.msg_controllen = sizeof b.control[k];
  cmsghdr* c = CMSG_FIRSTHDR(&h);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // This address becomes the datagram's source, although the socket itself is bound to any
  // address. The interface index stays 0, which leaves the route to the kernel.
  info.ipi_spec_dst.s_addr = source;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  if (b.count == Batch::kMax) Flush(b, fd);
}

// ENet copies the bytes into the packet, so the local buffer may go at once. The flush sends the
// message now and not at the next service.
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
  // Every player holds a socket of its own, so the soft limit on open files is raised to the hard
  // one before any is opened.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (enet_initialize() != 0) return 1;
  const int players = matches * 2;
  std::vector<Player> all(static_cast<std::size_t>(players));
  ENetAddress server{htonl(INADDR_LOOPBACK), port};
  const long rssBefore = pid ? RssKb(pid) : -1;

  // Control connections and relay sockets.
  for (int i = 0; i < players; ++i) {
    Player& p = all[static_cast<std::size_t>(i)];
    // Port 0 lets the system choose a free port on the player's address.
    ENetAddress local{PlayerHost(i), 0};
    p.host = enet_host_create(&local, 1, 1, 0, 0);
    if (p.host == nullptr) {
      std::fprintf(stderr, "load: cannot open player %d's socket (raise the open files limit)\n", i);
      return 1;
    }
    // This only starts the handshake; Service sees it finish and sets ready.
    p.server = enet_host_connect(p.host, &server, 1, 0);
  }
  // The shared relay sockets: player i relays through socket i % cores,
  // which takes the datagrams for every player's address on its port.
  const int cores = 2;
  // With two sockets, all hosts relay through the first and all joiners through the second, so a
  // datagram leaves on one socket and comes back to its partner on the other.
  std::vector<int> relayFd(cores, -1);
  for (int& fd : relayFd) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::fprintf(stderr, "load: cannot open a relay socket\n");
      return 1;
    }
    // Asks for 16 MiB each way to ride out bursts; the kernel may grant less.
    int size = 16 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  const std::int64_t setupStart = NowNs();
  const auto serviceAll = [&](std::vector<std::vector<Message>>* inboxes) {
    for (int i = 0; i < players; ++i)
      Service(all[static_cast<std::size_t>(i)], inboxes ? &(*inboxes)[static_cast<std::size_t>(i)] : nullptr);
  };
  std::vector<std::vector<Message>> inbox(static_cast<std::size_t>(players));
  // Services all connections about once a millisecond until done() holds or 60 seconds pass.
  // done() runs once more for the result, so it must stay true when called again after succeeding.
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
  // Removes the first message that fn accepts and leaves the others in place, so fn should change
  // state only when it returns true.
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
  // Each pass moves every match as far as its messages allow: Created yields the code that the
  // joiner needs, then Peer yields the joiner's token. The hosted flag keeps Join from being sent
  // twice.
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
  {
    Batch batch;
    // The server forwards to a member only after it has seen a datagram from that member, so both
    // sides must send before the count starts. Three rounds, 50 ms apart, allow for a lost one.
    // The sequence number 0xFFFFFFFF marks these datagrams for the receivers to skip.
    for (int round = 0; round < 3; ++round) {
      for (int s = 0; s < cores; ++s) {
        for (int i = s; i < players; i += cores)
          Add(batch, relayFd[static_cast<std::size_t>(s)], to, PlayerHost(i), all[static_cast<std::size_t>(i)].token,
              0xFFFFFFFF);
        // The batch is shared by both sockets, so it must be emptied before the next socket's
        // players are added.
        Flush(batch, relayFd[static_cast<std::size_t>(s)]);
      }
      usleep(50'000);
    }
  }
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0}, sent{0};
  // One histogram per receiver thread, so counting needs no lock. Buckets are a microsecond wide,
  // and the last one, 100,000, takes everything from 100 ms up.
  std::vector<std::vector<std::uint32_t>> histo(cores, std::vector<std::uint32_t>(100'001));
  std::vector<std::thread> receivers;
  for (int r = 0; r < cores; ++r) {
    receivers.emplace_back([&, r] {
      constexpr unsigned kIn = 64;
      static thread_local std::uint8_t buf[kIn][2048];
      iovec iov[kIn];
      mmsghdr in[kIn];
      pollfd ready{relayFd[static_cast<std::size_t>(r)], POLLIN, 0};
      while (!stop) {
        // The 50 ms timeout lets the thread notice stop when nothing arrives.
        poll(&ready, 1, 50);
        for (;;) {
          for (unsigned k = 0; k < kIn; ++k) {
            iov[k] = {buf[k], sizeof buf[k]};
            in[k] = mmsghdr{};
            in[k].msg_hdr.msg_iov = &iov[k];
            in[k].msg_hdr.msg_iovlen = 1;
          }
          const int n = recvmmsg(ready.fd, in, kIn, MSG_DONTWAIT, nullptr);
          if (n <= 0) break;
          // One reading serves the whole batch just received.
          const std::int64_t now = NowNs();
          for (int k = 0; k < n; ++k) {
            if (in[k].msg_len < kRelayHeader + 12) continue;
            std::int64_t t;
            std::uint32_t seq;
            std::memcpy(&t, buf[k] + kRelayHeader, 8);
            std::memcpy(&seq, buf[k] + kRelayHeader + 8, 4);
            if (seq == 0xFFFFFFFF) continue;
            // A trip of 1,234,567 ns lands in bucket 1234.
            const std::int64_t us = (now - t) / 1000;
            ++histo[static_cast<std::size_t>(r)][static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, 100'000))];
            ++received;
          }
        }
      }
    });
  }
  // Control connections stay alive on a thread of their own.
  std::thread keeper([&] {
    // ENet hosts must not be used from two threads at once: until this thread is joined, nothing
    // else touches them.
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
      // Each player's sends spread evenly over the tick of 1/rate s: every
      // wake sends all that are due, in batches, then sleeps a tenth of a
      // millisecond (a datagram leaves at most that late, stamped when it
      // leaves).
      const std::int64_t period = 1'000'000'000LL / rate, end = start + seconds * 1'000'000'000LL;
      const int fd = relayFd[static_cast<std::size_t>(s)];
      Batch batch;
      std::uint32_t seq = 0;
      std::int64_t tick = start;
      int i = s;
      while (tick < end) {
        const std::int64_t now = NowNs();
        // Player i is due at i / players of the way through the tick. At 40 a second with 200
        // players the period is 25 ms, so player 50 is due 6.25 ms into it. A thread that falls
        // behind catches up here, so the number sent does not depend on how well it sleeps.
        while (tick < end && tick + period * i / players <= now) {
          Add(batch, fd, to, PlayerHost(i), all[static_cast<std::size_t>(i)].token, seq);
          ++sent;
          i += cores;
          // After this socket's last player the next tick begins with its first one.
          if (i >= players) i = s, tick += period, ++seq;
        }
        Flush(batch, fd);
        usleep(100);
      }
    });
  }
  for (auto& t : senders) t.join();
  const double elapsed = static_cast<double>(NowNs() - start) / 1e9;
  const double cpu = pid ? CpuSeconds(pid) - cpuStart : 0;
  const long rssTraffic = pid ? RssKb(pid) : -1;
  // Gives datagrams still on their way time to arrive before the receivers stop.
  usleep(200'000);
  stop = true;
  for (auto& t : receivers) t.join();
  keeper.join();

  std::vector<std::uint64_t> merged(100'001);
  for (const auto& h : histo)
    for (std::size_t i = 0; i < h.size(); ++i) merged[i] += h[i];
  // Walks up the buckets until the running count passes the share q: for 1000 datagrams the median
  // is the 501st smallest. The bucket number in microseconds is returned as milliseconds, and 100
  // when nothing was received.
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
    // CPU time is set against elapsed time, so 2 s of work in 10 s prints 20%. The memory per room
    // is the growth since before the players connected, so it includes both control connections of
    // a match.
    std::printf("server CPU: %.1f%% of one core; RSS %ld kB before, %ld kB with the rooms, %ld kB under traffic: "
                "%.1f kB per room (%.1f kB under traffic)\n",
                100.0 * cpu / elapsed, rssBefore, rssRooms, rssTraffic,
                static_cast<double>(rssRooms - rssBefore) / matches,
                static_cast<double>(rssTraffic - rssBefore) / matches);
  }
  for (Player& p : all) enet_host_destroy(p.host);
  for (int fd : relayFd) close(fd);
  return 0;
}
