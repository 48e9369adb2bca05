// Small files the data tests build for themselves: a temporary folder, map
// bytes, model texts and plain bitmaps.
#pragma once
#include <functional>
#include <stdexcept>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "temp_dir.h"

namespace hk::test {

// Little-endian 32-bit records, as a map file holds them.
inline std::string Records(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (std::int32_t v : values) {
    const auto bits = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  return out;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A model file of ten CR LF lines with the given numbers.
inline std::string ModelText(int direction, int armor, int fuel, int rockets, int bombs, int width, int height,
                             int speed) {
  const std::string e = "\r\n";
  return "Test chopper" + e + std::to_string(direction) + e + std::to_string(armor) + e + std::to_string(fuel) + e +
         std::to_string(rockets) + e + std::to_string(bombs) + e + "frames" + e + std::to_string(width) + e +
         std::to_string(height) + e + std::to_string(speed) + e;
}

// An all-white 24-bit bitmap of the given size.
inline std::string Bitmap(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * height);
  std::string out = "BM";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  u32(54 + pixels);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(24);
  u32(0);
  u32(pixels);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  out.append(pixels, static_cast<char>(0xFF));
  return out;
}

// The message of the runtime error the call raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace hk::test
