// hoverkin-relay: a UDP relay that makes a good network a bad one, for trying
// online play over loss, delay, jitter, duplication and reordering on a
// machine whose kernel offers no traffic shaping. Packets from the client
// (whoever last sent to the listening port) go to the target; the target's
// replies go back to the client. Each way is impaired by the same model as
// the simulated network of the tests, in real time.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "net/impairment.h"

namespace {

using hk::net::Impairment;
using hk::net::ImpairmentSettings;

// Carries UDP datagrams between one client and one target in a single thread. After the options
// are checked and both sockets opened, main loops: it sends what is due, sleeps in ppoll until a
// packet, a signal or the next due time, then reads what has arrived and queues each surviving
// copy with its delivery time. Both directions share one queue ordered by that time, but each has
// its own Impairment and Counts. The signal handlers only set flags, which the loop reads between
// waits. After a stop, copies still queued are counted rather than sent.
const char kUsage[] =
    "usage: hoverkin-relay --listen [HOST:]PORT --to HOST:PORT [--impair SETTINGS]\n"
    "  --listen   the UDP port the client sends to (0: any free port; the port is printed)\n"
    "  --to       where its packets go; replies come back the same way\n"
    "  --impair   each way, e.g. rtt=150,jitter=20,loss=0.05,dup=0.01,reorder=0.02,seed=7\n"
    "             (keys: rtt, latency, jitter, loss, dup, reorder, reorder_ms, seed, and\n"
    "             blackout=AT:SECONDS: nothing passes for SECONDS from AT s after the first packet)\n"
    "  --signal-blackout SECONDS\n"
    "             on SIGUSR1 a drop-out of SECONDS starts at once (default: the SECONDS of blackout=)\n"
    "Stops on SIGINT or SIGTERM and prints what it carried each way.\n";

// A handler may write this type while the main flow reads it. Handlers here do nothing more, since
// printing from one is not async-signal-safe.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }
// A drop-out asked for now, by whoever watches the peers (a test starts it
// once the match runs, whatever the set-up took).
volatile sig_atomic_t g_blackout = 0;
// Several signals before the loop looks leave one flag set, so they start one drop-out.
void OnBlackout(int) { g_blackout = 1; }

// Monotonic time, so setting the system clock neither releases queued packets early nor holds them
// back. The fraction is kept: 2 s and 500000 ns give 2000.5.
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Splits at the last colon, so a bracketed IPv6 address keeps its own: [::1]:7000 gives host ::1
// and port 7000. Text without a colon is all port and leaves the host empty. Length and digits are
// checked before std::stoi, which therefore cannot throw; 65536 is refused, 0 passes and is left
// to the caller.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host.clear();
    port = text;
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535)
    return false;
  return true;
}

// Takes the first address getaddrinfo offers, of either family, and copies it out before the list
// is freed. The error text is written only on failure.
bool Resolve(const std::string& host, const std::string& port, bool passive, sockaddr_storage& out,
             socklen_t& len, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.empty() ? (passive ? "0.0.0.0" : nullptr) : host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 || !found) {
    error = "cannot resolve '" + host + ":" + port + "': " + gai_strerror(rc);
    return false;
  }
  std::memcpy(&out, found->ai_addr, found->ai_addrlen);
  len = found->ai_addrlen;
  freeaddrinfo(found);
  return true;
}

// The port is stored in network byte order. A family other than AF_INET6 is read as IPv4.
int Port(const sockaddr_storage& a) {
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(a).sin6_port
                                       : reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

// Brackets around an IPv6 host keep its colons apart from the one before the port.
std::string AddressText(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, host, sizeof host);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, host, sizeof host);
  return std::string(a.ss_family == AF_INET6 ? "[" : "") + host + (a.ss_family == AF_INET6 ? "]:" : ":") +
         std::to_string(Port(a));
}

// One per direction. Received counts packets, sent counts copies: with one or two copies per
// surviving packet, sent + send_failed + pending_at_stop equals received - dropped + duplicated,
// so 100 received, 5 dropped and 2 duplicated give 97.
struct Counts {
  unsigned long long received = 0, received_bytes = 0, dropped = 0, duplicated = 0, reordered = 0;
  unsigned long long sent = 0, sent_bytes = 0, send_failed = 0, pending_at_stop = 0;
};

// One copy waiting for its time. It owns its bytes, because the receive buffer is overwritten by
// the next packet.
struct Due {
  double at;
  unsigned long long order;
  int direction;   // 0: client to target, 1: target to client
  std::vector<unsigned char> data;
  // With std::greater the priority queue keeps the earliest time on top. Equal times fall back to
  // the running number, so such packets leave in the order they were queued.
  bool operator>(const Due& o) const { return at != o.at ? at > o.at : order > o.order; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string listen_text, to_text, impair_text, signal_text;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i onto the value, so the loop does not read it as an option. A missing value ends the
    // program here, which spares the callers a check.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "hoverkin-relay: %s needs a value\n%s", arg.c_str(), kUsage);
        std::exit(2);
      }
      into = argv[++i];
    };
    if (arg == "--listen") value(listen_text);
    else if (arg == "--to") value(to_text);
    else if (arg == "--impair") value(impair_text);
    else if (arg == "--signal-blackout") value(signal_text);
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "hoverkin-relay: unknown option '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (listen_text.empty() || to_text.empty()) {
    std::fprintf(stderr, "hoverkin-relay: --listen and --to are needed\n%s", kUsage);
    return 2;
  }
  ImpairmentSettings settings;
  std::string error;
  if (!hk::net::ParseImpairment(impair_text, settings, error)) {
    std::fprintf(stderr, "hoverkin-relay: bad --impair: %s\n", error.c_str());
    return 2;
  }
  double signal_blackout_ms = settings.blackout_ms;
  if (!signal_text.empty()) {
    char* end = nullptr;
    const double seconds = std::strtod(signal_text.c_str(), &end);
    // The number must use up the whole text, so 5s is refused. Asking for the accepted range and
    // negating it also turns NaN away.
    if (end == signal_text.c_str() || *end != '\0' || !(seconds > 0 && seconds <= 3600)) {
      std::fprintf(stderr, "hoverkin-relay: bad --signal-blackout '%s': expected seconds (0 to 3600)\n",
                   signal_text.c_str());
      return 2;
    }
    signal_blackout_ms = seconds * 1000;
  }
  std::string listen_host, listen_port, to_host, to_port;
  if (!SplitHostPort(listen_text, listen_host, listen_port)) {
    std::fprintf(stderr, "hoverkin-relay: bad --listen '%s': expected [HOST:]PORT\n", listen_text.c_str());
    return 2;
  }
  // The target needs a host and a real port, while the listening side may leave out the host or
  // give port 0.
  if (!SplitHostPort(to_text, to_host, to_port) || to_host.empty() || std::stoi(to_port) == 0) {
    std::fprintf(stderr, "hoverkin-relay: bad --to '%s': expected HOST:PORT\n", to_text.c_str());
    return 2;
  }
  sockaddr_storage listen_addr{}, to_addr{};
  socklen_t listen_len = 0, to_len = 0;
  if (!Resolve(listen_host, listen_port, true, listen_addr, listen_len, error) ||
      !Resolve(to_host, to_port, false, to_addr, to_len, error)) {
    std::fprintf(stderr, "hoverkin-relay: %s\n", error.c_str());
    return 2;
  }

  const int client_fd = socket(listen_addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (client_fd < 0 || bind(client_fd, reinterpret_cast<sockaddr*>(&listen_addr), listen_len) != 0) {
    std::fprintf(stderr, "hoverkin-relay: cannot listen on %s: %s\n", listen_text.c_str(), std::strerror(errno));
    return 1;
  }
  // A connected socket toward the target: only its replies come back on it.
  const int target_fd = socket(to_addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (target_fd < 0 || connect(target_fd, reinterpret_cast<sockaddr*>(&to_addr), to_len) != 0) {
    std::fprintf(stderr, "hoverkin-relay: cannot reach %s: %s\n", to_text.c_str(), std::strerror(errno));
    return 1;
  }
  // Port 0 becomes a real number only in bind, so the socket itself is asked for the port to
  // print.
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  getsockname(client_fd, reinterpret_cast<sockaddr*>(&bound), &bound_len);

  // The stop signals are only let through while waiting, so one arriving
  // between two waits is never missed.
  sigset_t stop_set, wait_mask;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGINT);
  sigaddset(&stop_set, SIGTERM);
  sigaddset(&stop_set, SIGUSR1);
  sigprocmask(SIG_BLOCK, &stop_set, &wait_mask);
  // wait_mask holds the mask from before the blocking. The three signals are removed from it in
  // case the process was started with them already blocked; otherwise ppoll would never let them
  // in.
  sigdelset(&wait_mask, SIGINT);
  sigdelset(&wait_mask, SIGTERM);
  sigdelset(&wait_mask, SIGUSR1);
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction usr1 {};
  usr1.sa_handler = OnBlackout;
  sigaction(SIGUSR1, &usr1, nullptr);

  std::printf("hoverkin-relay: listening on port %d, to %s, impairment %s\n", Port(bound),
              AddressText(to_addr).c_str(), hk::net::FormatImpairment(settings).c_str());
  // Output to a pipe is block-buffered, so without the flush a program reading the port from this
  // line would wait.
  std::fflush(stdout);

  Impairment impair[2] = {Impairment(settings, 0), Impairment(settings, 1)};
  Counts counts[2];
  std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;
  unsigned long long order = 0;
  sockaddr_storage client{};
  socklen_t client_len = 0;
  const double start = NowMs();
  // Larger than the largest UDP payload, so no datagram is cut short.
  std::vector<unsigned char> buffer(65536);
  double blackout_until = 0;

  while (!g_stop) {
    // Send whatever is due, then wait for a packet or the next due time.
    double now = NowMs();
    if (g_blackout) {
      g_blackout = 0;
      if (signal_blackout_ms > 0) {
        // A signal during a drop-out restarts its length: with 5 s, signals at 10 s and 12 s end
        // it at 17 s.
        blackout_until = now + signal_blackout_ms;
        std::printf("hoverkin-relay: drop-out of %.1f s from %.1f s\n", signal_blackout_ms / 1000, (now - start) / 1000);
      } else {
        std::printf("hoverkin-relay: SIGUSR1 ignored: no drop-out length (--signal-blackout)\n");
      }
      std::fflush(stdout);
    }
    while (!queue.empty() && queue.top().at <= now) {
      // This reference into the queue is valid only until the pop, which therefore comes last.
      const Due& d = queue.top();
      Counts& c = counts[d.direction];
      // Replies go to the client known now, not the one known when they were queued. A failed send
      // is counted and the copy is discarded, not tried again.
      const ssize_t n = d.direction == 0 ? send(target_fd, d.data.data(), d.data.size(), 0)
                                         : sendto(client_fd, d.data.data(), d.data.size(), 0,
                                                  reinterpret_cast<const sockaddr*>(&client), client_len);
      if (n < 0) {
        c.send_failed += 1;
      } else {
        c.sent += 1;
        c.sent_bytes += d.data.size();
      }
      queue.pop();
    }
    timespec timeout{};
    // A null timeout makes ppoll wait without limit, which is right while nothing is queued.
    timespec* wait = nullptr;
    if (!queue.empty()) {
      const double ms = std::max(0.0, queue.top().at - now);
      // Splits milliseconds for timespec: 1250.5 gives 1 s and 250500000 ns.
      timeout.tv_sec = static_cast<time_t>(ms / 1000);
      timeout.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
      wait = &timeout;
    }
    pollfd fds[2] = {{client_fd, POLLIN, 0}, {target_fd, POLLIN, 0}};
    const int ready = ppoll(fds, 2, wait, &wait_mask);
    if (ready < 0) {
      // A handled signal ends the wait this way; going back to the top gets its flag read.
      if (errno == EINTR) continue;
      std::fprintf(stderr, "hoverkin-relay: poll failed: %s\n", std::strerror(errno));
      break;
    }
    // The wait took time, so delays must count from a fresh reading. The whole burst shares it.
    now = NowMs();
    for (int direction = 0; direction < 2; ++direction) {
      // An error is also fetched by reading; left pending, it would make ppoll return at once
      // again and again.
      if (!(fds[direction].revents & (POLLIN | POLLERR))) continue;
      // Everything waiting is taken, so a burst does not wait a poll per packet.
      while (true) {
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = recvfrom(fds[direction].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) break;   // nothing more, or an error the target's port reported (nobody listening yet)
        if (direction == 0) {
          // Another sender takes over as the client. The address is zeroed before each read, so
          // bytes the kernel leaves unset compare equal.
          if (client_len != from_len || std::memcmp(&client, &from, from_len) != 0) {
            std::fprintf(stderr, "hoverkin-relay: client %s\n", AddressText(from).c_str());
            client = from;
            client_len = from_len;
          }
        } else if (client_len == 0) {
          // Read but neither counted nor decided on, so it uses up none of the model's decisions.
          continue;   // no client to answer yet
        }
        Counts& c = counts[direction];
        c.received += 1;
        c.received_bytes += static_cast<unsigned long long>(n);
        // Decided even in a drop-out, so the faults after it stay those of the seed.
        const hk::net::PacketFate fate = impair[direction].Decide(now);
        // A drop-out discards arrivals only; copies queued before it still go out when due.
        if (fate.copies == 0 || now < blackout_until) {
          c.dropped += 1;
          continue;
        }
        if (fate.copies == 2) c.duplicated += 1;
        if (fate.reordered) c.reordered += 1;
        // Each copy has its own delivery time, so a duplicate can arrive apart from the first.
        for (int i = 0; i < fate.copies; ++i)
          queue.push(Due{fate.deliver_ms[i], order++, direction, std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
      }
    }
  }
  while (!queue.empty()) {
    counts[queue.top().direction].pending_at_stop += 1;
    queue.pop();
  }
  std::printf("hoverkin-relay: stopped after %.1f s\n", (NowMs() - start) / 1000);
  const char* names[2] = {"client->target", "target->client"};
  for (int d = 0; d < 2; ++d) {
    const Counts& c = counts[d];
    std::printf(
        "%s: received %llu packets %llu bytes, dropped %llu, duplicated %llu, reordered %llu, sent %llu packets %llu "
        "bytes, send failed %llu, in flight at stop %llu\n",
        names[d], c.received, c.received_bytes, c.dropped, c.duplicated, c.reordered, c.sent, c.sent_bytes,
        c.send_failed, c.pending_at_stop);
  }
  std::fflush(stdout);
  close(client_fd);
  close(target_fd);
  return 0;
}
