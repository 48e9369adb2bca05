// Opening the files the game reads. Only a regular file is opened, and only
// one no longer than its format can need: a named pipe would block the game,
// a device such as /dev/zero never ends, and a huge file would only be read
// into memory to be refused later.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace hk {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
  FilePtr file;              // null when refused
  std::uint64_t size = 0;    // the file's length when opened
  std::string refusal;       // why not, when refused ("No such file or directory", "it is a named pipe, not a file", ...)
  bool missing = false;      // the refusal is that nothing is there
  explicit operator bool() const { return file != nullptr; }
};

// Opens `hostPath` for reading without ever blocking: a pipe, a device, a
// socket or a directory is refused before a byte is read, as is a file
// longer than `maxBytes`.
OpenedFile OpenInputFile(const std::string& hostPath, std::uint64_t maxBytes);

// The whole of a file opened as above; false with `refusal` set otherwise.
bool ReadInputFile(const std::string& hostPath, std::uint64_t maxBytes, std::string& bytes, std::string& refusal);

}  // namespace hk
