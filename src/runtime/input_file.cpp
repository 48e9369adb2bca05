/*
 * Opens and reads input files with a size limit, turning each failure into a sentence for the
 * caller. The opening step checks kind and length on the open descriptor, then hands it to a
 * stream that closes itself; the reading step builds on it and checks the limit again as bytes
 * arrive.
 */
#include "runtime/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hk {

namespace {

std::string KindRefusal(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

}  // namespace

OpenedFile OpenInputFile(const std::string& hostPath, std::uint64_t maxBytes) {
  OpenedFile result;
  // Without O_NONBLOCK, opening a named pipe waits for a writer forever.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    // ENOTDIR counts as missing too: it means a parent in the path is a file, so nothing can be
    // there.
    result.missing = err == ENOENT || err == ENOTDIR;
    result.refusal = std::strerror(err);
    return result;
  }
  struct stat st {};
  // Asking the descriptor, not the path, means the checks hold for the very file that was opened,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    // The text is taken before close, which may change errno.
    result.refusal = std::strerror(errno);
    ::close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.refusal = KindRefusal(st.st_mode);
    ::close(fd);
    return result;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A file of exactly `maxBytes` is accepted.
  if (size > maxBytes) {
    result.refusal = "it is " + std::to_string(size) + " bytes long, more than the " + std::to_string(maxBytes) +
                     " such a file can need";
    ::close(fd);
    return result;
  }
  // Reads of a regular file never block; the flag only mattered for the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes both; on failure it is still ours
  // to close.
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    result.refusal = std::strerror(errno);
    ::close(fd);
    return result;
  }
  result.file.reset(file);
  result.size = size;
  return result;
}

// After a failed read `bytes` may hold part of the file, so use it only when this returns true.
bool ReadInputFile(const std::string& hostPath, std::uint64_t maxBytes, std::string& bytes, std::string& refusal) {
  OpenedFile opened = OpenInputFile(hostPath, maxBytes);
  if (!opened) {
    refusal = opened.refusal;
    return false;
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(opened.size));
  char chunk[65536];
  // The file may have grown since it was measured: never past the limit.
  while (bytes.size() <= maxBytes) {
    // A short count means the end or an error, told apart by ferror below. With a limit of 65536,
    // a file of just that size takes a second, empty read; a longer one shows itself there, and at
    // most one chunk past the limit is held.
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, opened.file.get());
    bytes.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(opened.file.get())) {
    refusal = "the file could not be read";
    return false;
  }
  if (bytes.size() > maxBytes) {
    refusal = "it grew past the " + std::to_string(maxBytes) + " bytes such a file can need";
    return false;
  }
  return true;
}

}  // namespace hk
