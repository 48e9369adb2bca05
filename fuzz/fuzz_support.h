// What the fuzz targets share: the input written to a file of this process,
// since the game's readers open files by path.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace hk::fuzz {

inline std::string ScratchDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/hoverkin-fuzz-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// A reader's error must say which file it is about (as the C string the
// error box shows); one that does not is as much a finding as a crash.
inline void RequireNamed(const std::exception& e, const std::string& name) {
  if (std::strstr(e.what(), name.c_str())) return;
  std::fprintf(stderr, "error without \"%s\" in it: %s\n", name.c_str(), e.what());
  std::abort();
}

}  // namespace hk::fuzz
