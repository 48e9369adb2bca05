// hoverkin-lan: asks the local network which games host, as the online
// screen does, and prints one line for each that answered:
// ADDRESS:PORT, the host's name and its map, separated by tabs.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "net/lan_discovery.h"
#include "runtime/whole_number.h"

int main(int argc, char** argv) {
  long long waitMs = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wait" && i + 1 < argc && hk::ParseWholeNumber(argv[i + 1], 60000, waitMs)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: hoverkin-lan [--wait MS]\n  lists the games hosting on the local network\n");
      return 2;
    }
  }
  std::string error;
  auto search = hk::net::LanSearch::Open(hk::net::kLanPort, error);
  if (!search) {
    std::fprintf(stderr, "hoverkin-lan: %s\n", error.c_str());
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [&] {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  while (elapsed() < waitMs) {
    search->Poll(elapsed());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const hk::net::LanGame& g : search->Games())
    std::printf("%s\t%s\t%s\n", g.Address().c_str(), g.hostName.c_str(), g.mapName.c_str());
  return 0;
}
