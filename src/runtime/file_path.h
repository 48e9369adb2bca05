// The game writes data paths as GameDir plus a relative path with
// backslashes ("\Sound\gun.wav"); files are opened through this one place,
// which turns them into the host's separators.
#pragma once
#include <string>

namespace hk {

inline std::string HostPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace hk
