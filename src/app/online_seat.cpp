// Seat tokens on disk: "<address with ':' as '_'>.seat", holding the token
// in 16 hex digits and a newline.
#include "app/online_seat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/replay_files.h"

namespace hk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kSeatFileBytes = 17;
// Folder entries looked at when pruning: the folder is ours, but bounded.
constexpr std::size_t kMaxEntriesSeen = 1024;

// A file name for the address: letters, digits, '.', '-'; anything else '_'.
fs::path FileFor(const fs::path& folder, const std::string& address) {
  std::string name;
  // Only the first 80 characters count. "HOST:7000" gives "HOST_7000.seat", and a '/' becomes '_'
  // too, so the name stays inside the folder.
  for (const char c : address.substr(0, 80)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name += plain ? c : '_';
  }
  return folder / (name + ".seat");
}

}  // namespace

// A variable that is unset or not an absolute path is passed over. With neither usable the path is
// empty, which the functions below take as no seat kept.
fs::path SeatFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "hoverkin" / "seats";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".cache" / "hoverkin" / "seats";
  return {};
}

// Returns 0 for no seat: no folder, no file, or one not in the exact form KeepSeat writes.
std::uint64_t KeptSeat(const fs::path& folder, const std::string& address) {
  if (folder.empty()) return 0;
  const fs::path file = FileFor(folder, address);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != kSeatFileBytes || ec) return 0;
  std::ifstream in(file, std::ios::binary);
  char text[kSeatFileBytes] = {};
  if (!in.read(text, kSeatFileBytes) || text[16] != '\n') return 0;
  std::uint64_t seat = 0;
  for (int i = 0; i < 16; ++i) {
    const char c = text[i];
    // Lower-case digits only, as %016llx writes them.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return 0;
    // Each digit adds four bits, so sixteen fill the 64 exactly; a final "1f" gives 1, then 31.
    seat = seat << 4 | static_cast<std::uint64_t>(digit);
  }
  return seat;
}

bool KeepSeat(const fs::path& folder, const std::string& address, std::uint64_t seat) {
  // A seat of 0 is not written, because KeptSeat returns 0 for none.
  if (folder.empty() || seat == 0) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  // Seats of sessions whose games were killed: the oldest give way.
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  const fs::path mine = FileFor(folder, address);
  // This address's own file is left out of the count, since it is replaced rather than added.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && kept.size() < kMaxEntriesSeen; it.increment(ec))
    if (it->path().extension() == ".seat" && it->path() != mine && it->is_regular_file(ec))
      kept.emplace_back(it->last_write_time(ec), it->path());
  if (kept.size() >= kMaxKeptSeats) {
    std::sort(kept.begin(), kept.end());
    // Leaves room for the file about to be written: with a limit of 4 and six others, the three
    // oldest go and three stay.
    for (std::size_t i = 0; i + kMaxKeptSeats - 1 < kept.size(); ++i) fs::remove(kept[i].second, ec);
  }
  // One byte more than the file holds, for the terminating null of snprintf, which is not written
  // out.
  char text[kSeatFileBytes + 1];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(seat));
  return WriteFileAtomically(mine.string(), std::vector<std::uint8_t>(text, text + kSeatFileBytes));
}

void ForgetSeat(const fs::path& folder, const std::string& address) {
  if (folder.empty()) return;
  std::error_code ec;
  // Errors are ignored, so forgetting a seat that was not kept does nothing.
  fs::remove(FileFor(folder, address), ec);
}

}  // namespace hk
