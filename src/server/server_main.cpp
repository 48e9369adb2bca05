// hoverkin-server: rooms where two games meet by a short code, a relay for
// those whose routers keep them apart, and a post office for spectators.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/room_server.h"

namespace {

const char kUsage[] =
    "usage: hoverkin-server [--port 7642] [--web DIR] [--bind ADDRESS] [--public-rooms] [--max-rooms N]\n"
    "  --port          the UDP port games reach the server on, and the TCP port of pages\n"
    "  --web           serve the files of DIR over HTTP (the browser game)\n"
    "  --no-web        no TCP side at all (no pages, no files)\n"
    "  --bind          listen on this address only (default: every address)\n"
    "  --public-rooms  hosts may list their rooms for anyone to join\n"
    "  --max-rooms     rooms open at once (default 4096)\n"
    "Stops on SIGINT or SIGTERM.\n";

// Written by the handler and read by main's loop; volatile makes the loop read it afresh on each
// turn.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// Accepts a whole decimal number from 0 to `max`: strtoul must consume something and stop at the
// end of the string, so "" and "80x" fail. `value` is written even when the result is false.
bool Number(const char* text, unsigned long max, unsigned long& value) {
  char* end = nullptr;
  // strtoul reports overflow through errno and leaves it alone on success, so an older error has
  // to be cleared first.
  errno = 0;
  value = std::strtoul(text, &end, 10);
  // strtoul takes a leading minus and negates in unsigned arithmetic, which could land within
  // `max`; hence the check of the first character.
  return errno == 0 && end != text && *end == '\0' && value <= max && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  hk::rooms::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    unsigned long n = 0;
    // An option whose value is absent or out of range falls through to the last branch: "--port
    // 70000" ends with exit code 2. With "--port 7642" at i = 1, the inner step skips the value
    // and the loop goes on at 3.
    if (arg == "--port" && hasValue && Number(argv[i + 1], 65535, n)) {
      options.port = static_cast<std::uint16_t>(n);
      ++i;
    } else if (arg == "--web" && hasValue) {
      options.webRoot = argv[++i];
    } else if (arg == "--no-web") {
      // Wins over --web in either order, since RoomServer::Start looks at webRoot only when web is
      // on.
      options.web = false;
    } else if (arg == "--bind" && hasValue) {
      options.bindHost = argv[++i];
    } else if (arg == "--max-rooms" && hasValue && Number(argv[i + 1], 1'000'000, n) && n > 0) {
      options.limits.maxRooms = n;
      ++i;
    } else if (arg == "--public-rooms") {
      options.limits.publicRooms = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "hoverkin-server: bad argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  hk::rooms::RoomServer server;
  std::string error;
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "hoverkin-server: %s\n", error.c_str());
    return 1;
  }
  signal(SIGINT, OnStop);
  signal(SIGTERM, OnStop);
  // The port as bound (0 picks a free one): tests and scripts read it here.
  std::fprintf(stderr, "hoverkin-server: listening on UDP port %u%s\n", server.Port(),
               options.web ? " and TCP port of the same number" : "");
  while (g_stop == 0) server.Serve(10);
  const hk::rooms::BookStats s = server.Stats();
  std::fprintf(stderr, "hoverkin-server: stopped; %zu rooms open, %llu datagrams relayed, %llu dropped, %llu refusals\n",
               s.rooms, static_cast<unsigned long long>(s.relayed), static_cast<unsigned long long>(s.dropped),
               static_cast<unsigned long long>(s.refused));
  // Empty when nothing went through the relay's own socket, as when the port could not be split;
  // the line is then left out.
  if (const auto t = server.RelayResidence())
    std::fprintf(stderr, "hoverkin-server: relay time in the server over %llu datagrams: median %.3f ms, p99 %.3f ms, "
                 "p99.9 %.3f ms\n",
                 static_cast<unsigned long long>(t->datagrams), t->median, t->p99, t->p999);
  return 0;
}
