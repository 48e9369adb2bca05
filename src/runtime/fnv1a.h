// FNV-1a, 64 bits: the one content hash of the game. Replays name each
// picture by it, the content cache names a set's folder by it, the soak
// scripts seed from a map's name with it, and the computer keys its map of
// the blocks by it. Fed in pieces, it gives what one call over the whole
// would. Header-only, for tools that link nothing else of the game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hk {

class Fnv1a {
 public:
  static constexpr std::uint64_t kStart = 0xcbf29ce484222325ull;
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;

  constexpr explicit Fnv1a(std::uint64_t before = kStart) : h_(before) {}
  constexpr Fnv1a& Add(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ data[i]) * kPrime;
    return *this;
  }
  constexpr Fnv1a& Add(std::string_view text) {
    for (char c : text) h_ = (h_ ^ static_cast<unsigned char>(c)) * kPrime;
    return *this;
  }
  // A number's bytes, least significant first.
  constexpr Fnv1a& AddLe(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, v >>= 8) h_ = (h_ ^ (v & 0xFFu)) * kPrime;
    return *this;
  }
  constexpr std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_;
};

}  // namespace hk
