/*
 * Stores sets of received files on disk, each in a folder named by a hash of the set's names and
 * bytes. Begin makes a private staging folder under the root, AddFile checks each name and writes
 * the file there, and Commit hashes what came and moves the whole set into place with one rename.
 * A transfer keeps a pointer to its cache and adds to the cache's received byte count, so the
 * cache must outlive it. Neither Begin nor Commit enforces the total limit or refreshes a set's
 * age: callers do that through MakeRoom and Touch.
 */
#include "net/content_cache.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <set>
#include <vector>

#include "runtime/fnv1a.h"
#include "runtime/utf8.h"

namespace hk::net {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 240;
constexpr std::size_t kMaxPartBytes = 100;
constexpr int kMaxParts = 8;
constexpr const char* kStagingPrefix = ".partial-";

}  // namespace

// The zero after each name and the length before the bytes mark where each field ends. Without
// them {"a": "bc"} and {"ab": "c"} would both feed a, b, c and share a folder. The map's order
// makes the result independent of the order in which files arrived.
std::uint64_t ContentCache::SetHash(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  Fnv1a h;
  for (const auto& [name, bytes] : files) {
    h.Add(reinterpret_cast<const std::uint8_t*>(name.c_str()), name.size() + 1);  // with its terminating zero
    h.AddLe(bytes.size(), 8);
    h.Add(bytes.data(), bytes.size());
  }
  return h.Value();
}

namespace {

std::string Errno(int e) { return std::strerror(e); }

// write() may take fewer bytes than asked, so the loop goes on from where it stopped and repeats a
// call that a signal interrupted. An empty file succeeds without a write.
bool WriteWhole(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The folder holds exactly these files (regular files only, nothing else).
bool HoldsExactly(const fs::path& folder, const std::map<std::string, std::vector<std::uint8_t>>& files) {
  std::error_code ec;
  std::size_t regular = 0;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The status is that of the entry itself, not of a link's target, so a symbolic link fails the
    // regular file test below even if it leads to the right bytes.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(st)) continue;
    if (!fs::is_regular_file(st)) return false;
    const std::string name = it->path().lexically_relative(folder).generic_string();
    const auto found = files.find(name);
    if (found == files.end()) return false;
    std::ifstream in(it->path(), std::ios::binary);
    const std::vector<std::uint8_t> there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (there != found->second) return false;
    ++regular;
  }
  // Each file counted matched a different key of the map, so equal counts mean that none is
  // missing. A walk cut short by an error counts as a mismatch.
  return !ec && regular == files.size();
}

}  // namespace

fs::path ContentCache::SetFolder(std::uint64_t set_hash) const {
  char hex[17];
  // Padded with zeros to 16 digits, as IsSetName requires: 0x1f gives "000000000000001f". The 17th
  // byte is the terminator.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(set_hash));
  return root_ / hex;
}

fs::path ContentCache::DefaultRoot(std::string& error) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // An unset, empty or relative value falls through to HOME.
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "hoverkin" / "net";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".cache" / "hoverkin" / "net";
  error = "no cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path";
  return {};
}

std::optional<std::string> ContentCache::CheckName(std::string_view name, std::string& error) {
  const std::string shown = "'" + hk::Printable(name) + "'";
  if (name.empty()) {
    error = "empty file name";
    return std::nullopt;
  }
  if (name.size() > kMaxNameBytes) {
    error = "file name longer than " + std::to_string(kMaxNameBytes) + " bytes: " + shown;
    return std::nullopt;
  }
  std::string clean(name);
  for (char& c : clean) {
    // Compared unsigned: where char is signed, the bytes of a non-ASCII UTF-8 letter are negative
    // and would be taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      error = "control character in file name " + shown;
      return std::nullopt;
    }
    // Done before the checks below, so that "..\x" is split into parts and refused just like
    // "../x".
    if (c == '\\') c = '/';
  }
  if (clean.front() == '/') {
    error = "absolute file name " + shown;
    return std::nullopt;
  }
  if (clean.size() >= 2 && clean[1] == ':' &&
      ((clean[0] >= 'A' && clean[0] <= 'Z') || (clean[0] >= 'a' && clean[0] <= 'z'))) {
    error = "file name with a drive letter " + shown;
    return std::nullopt;
  }
  int parts = 0;
  std::size_t start = 0;
  // Takes one part per pass. A trailing slash, as in "maps/", leaves an empty last part and is
  // refused there.
  while (true) {
    const std::size_t slash = clean.find('/', start);
    const std::string_view part =
        std::string_view(clean).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty()) {
      error = "empty part in file name " + shown;
      return std::nullopt;
    }
    if (part == "." || part == "..") {
      error = "'" + std::string(part) + "' in file name " + shown;
      return std::nullopt;
    }
    if (part.front() == '.') {
      error = "hidden name (starting with a dot) in file name " + shown;
      return std::nullopt;
    }
    if (part.size() > kMaxPartBytes) {
      error = "part of file name longer than " + std::to_string(kMaxPartBytes) + " bytes: " + shown;
      return std::nullopt;
    }
    // The file's own name is a part too, hence the extra one: eight folders and a file make nine
    // parts and pass, a tenth is refused.
    if (++parts > kMaxParts + 1) {
      error = "file name more than " + std::to_string(kMaxParts) + " folders deep: " + shown;
      return std::nullopt;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return clean;
}

bool ContentCache::RootOutsideGame(const fs::path& root, const fs::path& game_dir, std::string& error) {
  std::error_code ec1, ec2;
  // The weak form resolves links in the part of the path that exists and accepts a rest that does
  // not, so a root not yet made can be checked.
  const fs::path r = fs::weakly_canonical(fs::absolute(root), ec1);
  const fs::path g = fs::weakly_canonical(fs::absolute(game_dir), ec2);
  if (ec1 || ec2) {
    error = "cannot resolve the cache folder '" + hk::Printable(root.string(), kQuotedPathChars) + "'";
    return false;
  }
  auto ri = r.begin();
  // Compares whole components, not characters: "/games/hover2" is outside "/games/hover" though
  // the text begins the same. A root equal to the game folder counts as inside.
  for (auto gi = g.begin(); gi != g.end(); ++gi, ++ri) {
    if (gi->empty()) continue;   // a trailing separator
    if (ri == r.end() || *ri != *gi) return true;
  }
  error = "the cache folder '" + hk::Printable(r.string(), kQuotedPathChars) + "' lies in the game folder";
  return false;
}

ContentCache::ContentCache(fs::path root, std::uint64_t session_limit, std::uint64_t total_limit)
    : root_(std::move(root)), limit_(session_limit), total_limit_(total_limit) {
  std::error_code ec;
  fs::create_directories(root_, ec);   // Begin reports a root that cannot be made
  RemoveStaleStaging();
}

ContentCache::~ContentCache() = default;

// Private folders of sessions that died mid-transfer are removed; those of
// sessions still running are theirs.
void ContentCache::RemoveStaleStaging() {
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    // Reads the process id that Begin put in the name: ".partial-1234-0" gives 1234, as strtol
    // stops at the dash. A name without a number gives 0 and its folder is removed.
    const long pid = std::strtol(name.c_str() + std::strlen(kStagingPrefix), nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH means it is
    // gone; EPERM means it runs under another user, so its folder stays. Our own id is kept
    // because another cache object in this process may be receiving.
    if (pid > 0 && (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

namespace {

// A set's folder: named by 16 lowercase hex digits.
bool IsSetName(const std::string& name) {
  return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::uint64_t FolderBytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ec2;
    if (fs::is_regular_file(it->symlink_status(ec2))) total += it->file_size(ec2);
  }
  return total;
}

}  // namespace

// Staging folders fail the name test, so transfers under way are not part of the sum.
std::uint64_t ContentCache::SetBytes() const {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
    if (IsSetName(it->path().filename().string())) total += FolderBytes(it->path());
  return total;
}

bool ContentCache::MakeRoom(std::uint64_t incoming, std::string& error) {
  // Checked before anything is removed, so a set that can never fit does not empty the cache
  // first.
  if (incoming > total_limit_) {
    error = "the host's files (" + std::to_string(incoming) + " bytes) are more than the cache's " +
            std::to_string(total_limit_) + " bytes";
    return false;
  }
  struct Set {
    fs::file_time_type used;
    fs::path folder;
    std::uint64_t bytes;
  };
  std::vector<Set> sets;
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsSetName(it->path().filename().string())) continue;
    std::error_code ec2;
    // The folder's own modification time serves as its last use, which Touch renews. If it cannot
    // be read, the call gives the earliest time and the set goes first.
    const fs::file_time_type used = fs::last_write_time(it->path(), ec2);
    sets.push_back({used, it->path(), FolderBytes(it->path())});
    total += sets.back().bytes;
  }
  std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.used < b.used; });
  for (const Set& set : sets) {
    // Tested before each removal, so no more sets go than needed. With a limit of 256, sets of
    // 100, 100 and 50 and 30 incoming, 280 is too much; the oldest 100 goes, 180 fits and the loop
    // stops.
    if (total + incoming <= total_limit_) break;
    std::error_code ignored;
    fs::remove_all(set.folder, ignored);
    total -= set.bytes;
  }
  return true;
}

void ContentCache::Touch(std::uint64_t set_hash) {
  std::error_code ignored;
  fs::last_write_time(SetFolder(set_hash), fs::file_time_type::clock::now(), ignored);
}

bool ContentCache::RemoveSet(const fs::path& folder) {
  // The parent is compared as written, without resolving links, so pass the path as SetFolder or
  // Commit gave it. A set already gone still answers true.
  if (folder.parent_path() != root_ || !IsSetName(folder.filename().string())) return false;
  std::error_code ec;
  fs::remove_all(folder, ec);
  return !ec;
}

std::optional<ContentCache::Transfer> ContentCache::Begin(std::string& error) {
  // The process id lets RemoveStaleStaging tell whose folder this is; the counter separates
  // transfers of one cache.
  const fs::path staging =
      root_ / (kStagingPrefix + std::to_string(::getpid()) + "-" + std::to_string(next_staging_++));
  // mkdir fails on a name that exists, so the folder starts empty. The inner "set" keeps the
  // received names apart from the temporary files and is what Commit renames.
  if (::mkdir(staging.c_str(), 0700) != 0 || ::mkdir((staging / "set").c_str(), 0700) != 0) {
    error = "cannot make a folder in the cache '" + hk::Printable(root_.string(), kQuotedPathChars) + "': " + Errno(errno);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return std::nullopt;
  }
  return Transfer(*this, staging);
}

ContentCache::Transfer::Transfer(ContentCache& cache, fs::path staging) : cache_(&cache), staging_(std::move(staging)) {}

ContentCache::Transfer::Transfer(Transfer&& o) noexcept
    : cache_(o.cache_), staging_(std::move(o.staging_)), files_(std::move(o.files_)), done_(o.done_) {
  // The staging folder now belongs to the new object; otherwise the old one's destructor would
  // delete it.
  o.done_ = true;
}

ContentCache::Transfer::~Transfer() { Abandon(); }

void ContentCache::Transfer::Abandon() {
  if (done_) return;
  done_ = true;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

bool ContentCache::Transfer::AddFile(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                     std::string& error) {
  if (done_) {
    error = "the transfer is over";
    return false;
  }
  const std::optional<std::string> clean = CheckName(name, error);
  if (!clean) return false;
  for (const auto& [have, unused] : files_) {
    const bool same = have == *clean;
    // The added slash limits this to folders: "maps" clashes with "maps/a.txt", since it would
    // have to be both file and folder, but "maps2" does not.
    const bool clash = have.rfind(*clean + "/", 0) == 0 || clean->rfind(have + "/", 0) == 0;
    if (same || clash) {
      error = same ? "file '" + hk::Printable(*clean) + "' sent twice"
                   : "file '" + hk::Printable(*clean) + "' clashes with '" + hk::Printable(have) + "'";
      return false;
    }
  }
  // The count grows with each stored file and never shrinks, even if its transfer is abandoned or
  // its set was already in the cache. Reaching the limit exactly is allowed.
  if (cache_->received_ + bytes.size() > cache_->limit_) {
    error = "file '" + hk::Printable(*clean) + "' would take the session past its limit of " +
            std::to_string(cache_->limit_) + " bytes";
    return false;
  }
  const fs::path target = staging_ / "set" / *clean;
  const fs::path temp = staging_ / ("part-" + std::to_string(files_.size()));
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder of '" + hk::Printable(*clean) + "': " + ec.message();
    return false;
  }
  // Exclusive creation fails if the name exists, so nothing already there is opened or written
  // through.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write '" + hk::Printable(*clean) + "': " + Errno(errno);
    return false;
  }
  // Synced before the link below, so the final name appears only once the bytes have been flushed.
  const bool written = WriteWhole(fd, bytes) && ::fsync(fd) == 0;
  // Saved because close() may change errno before the message is built.
  const int write_errno = errno;
  ::close(fd);
  // link() never replaces a file that is there already.
  if (!written || ::link(temp.c_str(), target.c_str()) != 0) {
    error = "cannot write '" + hk::Printable(*clean) + "': " + Errno(written ? errno : write_errno);
    ::unlink(temp.c_str());
    return false;
  }
  ::unlink(temp.c_str());
  cache_->received_ += bytes.size();
  files_.emplace(*clean, bytes);
  return true;
}

namespace {
// Into place unless something is there already (errno EEXIST then).
int RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef __EMSCRIPTEN__
  // The page's folder is its own memory (other pages keep their own copy):
  // nobody renames between the look and the move.
  std::error_code ec;
  if (fs::exists(to, ec)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
#else
  // The kernel checks and moves in one step, so another process committing the same set in between
  // cannot be overwritten.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#endif
}
}  // namespace

// Ends the transfer whatever the outcome: after a failure the staged files are gone and a new
// Begin is needed.
std::optional<fs::path> ContentCache::Transfer::Commit(std::string& error) {
  if (done_) {
    error = "the transfer is over";
    return std::nullopt;
  }
  if (files_.empty()) {
    error = "no files were received";
    Abandon();
    return std::nullopt;
  }
  const fs::path final_path = cache_->SetFolder(SetHash(files_));
  const fs::path set = staging_ / "set";
  std::optional<fs::path> result;
  if (RenameNoReplace(set, final_path) == 0) {
    result = final_path;
  } else if (errno == EEXIST || errno == ENOTEMPTY) {
    // Received before (the hash names the content): the files there are used
    // if, and only if, they are exactly these.
    if (HoldsExactly(final_path, files_))
      result = final_path;
    else
      error = "the cache folder '" + hk::Printable(final_path.string(), kQuotedPathChars) + "' holds other files; nothing replaced";
  } else {
    error = "cannot put the received files in '" + hk::Printable(final_path.string(), kQuotedPathChars) + "': " + Errno(errno);
  }
  // After a successful rename the set lies outside the staging folder, so this clears only what is
  // left of it; otherwise it deletes the received copy.
  Abandon();
  return result;
}

}  // namespace hk::net
