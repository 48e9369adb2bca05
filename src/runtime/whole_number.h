#pragma once
// A whole number from 0 to `max` written in decimal and nothing else, as the
// command-line tools take their counts, seeds and limits.
#include <cerrno>
#include <cstdlib>

namespace hk {

inline bool ParseWholeNumber(const char* s, long long max, long long& out) {
  if (!s) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (errno || !end || *end || end == s || v < 0 || v > max) return false;
  out = v;
  return true;
}

}  // namespace hk
