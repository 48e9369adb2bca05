// The map tool's text form of a map file: one keyword line per value group,
// written so that every file, however short or odd, comes back byte for byte.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace hk::maptool {

// A text that cannot be encoded; `Line` is 0 when no single line is at fault.
class TMapTextError : public std::runtime_error {
 public:
  TMapTextError(int line, const std::string& what) : std::runtime_error(what), Line(line) {}
  int Line;
};

// The bytes of a map file as text; `name` goes into the first comment line.
std::string DecodeMap(std::string_view bytes, const std::string& name);

// The text back to bytes. Throws TMapTextError for a bad line or a missing
// header line.
std::string EncodeMap(std::string_view text);

}  // namespace hk::maptool
