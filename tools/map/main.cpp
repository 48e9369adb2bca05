// hoverkin-map: turns map files into readable text and back, and checks a map
// against a game folder before anyone flies it.
//   hoverkin-map decode MAP.hmf
//   hoverkin-map encode TEXT -o MAP.hmf
//   hoverkin-map check [--game DIR] MAP.hmf
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data/map_file.h"
#include "runtime/input_file.h"
#include "runtime/stale_files.h"
#include "map_check.h"
#include "map_text.h"
#include "runtime/error_text.h"

namespace {

constexpr int kProblems = 1;
constexpr int kUsage = 2;

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "hoverkin-map: %s\n"
               "usage: hoverkin-map decode MAP.hmf\n"
               "       hoverkin-map encode TEXT -o MAP.hmf\n"
               "       hoverkin-map check [--game DIR] MAP.hmf\n",
               why.c_str());
  return kUsage;
}

// A map text is a few megabytes at most, even for the largest map with the
// longest tail; a larger input is no map text.
constexpr std::uint64_t kMaxTextBytes = 64ULL << 20;

// Any readable input, up to `limit` bytes: the text may come from a pipe.
bool ReadText(const std::string& path, std::string& bytes, std::string& why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    why = "it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open it";
    return false;
  }
  bytes.clear();
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxTextBytes) {
      why = "it is longer than the " + std::to_string(kMaxTextBytes) + " bytes any map text needs";
      return false;
    }
  }
  if (in.bad()) {
    why = "cannot read it";
    return false;
  }
  return true;
}

// Writes the whole of `bytes` to `path`, so that the file holds either its
// old contents or all of the new ones: they go to a new file beside it,
// which replaces it only once it is complete on disk. A target that is no
// regular file (a terminal, /dev/stdout) is written directly.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  auto writeAll = [&](int fd) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = n < 0 ? std::strerror(errno) : "nothing could be written";
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (exists && !S_ISREG(old.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    const bool ok = writeAll(fd);
    return ::close(fd) == 0 && ok;
  }

  // Temporaries of this tool killed while writing the same kind of file.
  const std::string ending = target.extension().empty() ? target.filename().string() : target.extension().string();
  hk::RemoveStaleTemporaries(target.has_parent_path() ? target.parent_path() : fs::path("."), ending, ".tmp-");
  const std::string temporary = target.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  // The new map keeps the old one's permissions.
  bool ok = !exists || ::fchmod(fd, old.st_mode & 07777) == 0;
  if (!ok) why = std::strerror(errno);
  ok = ok && writeAll(fd);
  if (ok && ::fsync(fd) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

int Decode(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("decode takes one map file");
  std::string bytes, why;
  // Only a regular file no longer than a map can be: a pipe would hang the
  // tool, a device would never end.
  if (!hk::ReadInputFile(args[0], hk::MaxMapFileBytes, bytes, why)) {
    std::fprintf(stderr, "hoverkin-map: cannot read map file \"%s\": %s\n", args[0].c_str(), why.c_str());
    return kProblems;
  }
  const std::string name = std::filesystem::path(args[0]).filename().string();
  std::cout << hk::maptool::DecodeMap(bytes, name);
  std::cout.flush();
  return std::cout ? 0 : kProblems;
}

int Encode(const std::vector<std::string>& args) {
  std::string input, output;
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 == args.size()) return Usage("-o needs a file name");
      output = args[++i];
      haveOutput = true;
    } else if (input.empty()) {
      input = args[i];
    } else {
      return Usage("encode takes one text file");
    }
  }
  if (input.empty() || !haveOutput) return Usage("encode needs a text file and -o MAP.hmf");

  std::string text, why;
  if (!ReadText(input, text, why)) {
    std::fprintf(stderr, "hoverkin-map: cannot read \"%s\": %s\n", input.c_str(), why.c_str());
    return kProblems;
  }
  std::string bytes;
  try {
    bytes = hk::maptool::EncodeMap(text);
    // A map the game refuses is no map to write: whoever flies it learns
    // that only when the match will not start.
    if (const std::string fault = hk::MapBytesFault(bytes, output); !fault.empty())
      throw hk::maptool::TMapTextError(0, "the game would refuse this map, so it is not written: " + fault);
  } catch (const hk::maptool::TMapTextError& e) {
    if (e.Line)
      std::fprintf(stderr, "hoverkin-map: %s line %d: %s\n", input.c_str(), e.Line, e.what());
    else
      std::fprintf(stderr, "hoverkin-map: %s: %s\n", input.c_str(), e.what());
    return kProblems;
  }
  if (!WriteWhole(output, bytes, why)) {
    std::fprintf(stderr, "hoverkin-map: cannot write \"%s\" (it is left as it was): %s\n", output.c_str(),
                 why.c_str());
    return kProblems;
  }
  return 0;
}

int Check(const std::vector<std::string>& args) {
  std::string map;
  std::filesystem::path game = ".";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--game") {
      if (i + 1 == args.size()) return Usage("--game needs a folder");
      game = args[++i];
    } else if (map.empty()) {
      map = args[i];
    } else {
      return Usage("check takes one map file");
    }
  }
  if (map.empty()) return Usage("check needs a map file");
  const std::vector<std::string> problems = hk::maptool::CheckMap(map, game);
  for (const std::string& p : problems) std::cout << p << '\n';
  std::cout.flush();
  if (problems.empty()) {
    std::fprintf(stderr, "%s: no problems found\n", map.c_str());
    return 0;
  }
  std::fprintf(stderr, "%s: %zu problem%s\n", map.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return kProblems;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit reached while writing is then a failed write, which
  // leaves the old map as it was, not a death half way through.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "decode") return Decode(args);
    if (command == "encode") return Encode(args);
    if (command == "check") return Check(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hoverkin-map: %s\n", hk::ExceptionText(e));
    return kProblems;
  }
  return Usage("unknown command \"" + command + "\"");
}
