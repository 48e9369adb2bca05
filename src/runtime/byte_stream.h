// The one byte reader and writer of the game's own formats: replays, the
// peers' packets and the room messages. Little-endian numbers, LEB128
// numbers, and counted strings and byte runs.
//
// Its error model is the sticky fault: the reader never throws; the first
// fault (too short, a value out of range) is kept, every read after it
// yields zero or empty, and the caller asks once, at the end of what it read
// (Finish also refuses bytes left over), or after any read whose value it
// must trust before going on. A codec turns the fault into its own answer:
// the packet and room codecs into their fault codes, the replay reader into
// the exception its callers catch.
//
// Header-only, so the room server, which links nothing else of the game,
// reads with it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace hk {

enum class ByteFault : std::uint8_t {
  None,
  TooShort,  // the bytes end before what is read
  TooLong,   // bytes left over after the whole layout
  BadValue,  // a count over its limit, or a number over its width
};

class ByteWriter {
 public:
  ByteWriter() = default;
  ByteWriter(std::initializer_list<std::uint8_t> head) : bytes_(head) {}

  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void Le(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Seven bits a byte, the high bit set on every byte but the last.
  void Var(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(v));
  }
  void Raw(const std::uint8_t* data, std::size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
  // A count of countBytes bytes, then the bytes: at most `most` of them and at
  // most what the count can say; the rest is cut off.
  void Counted(const std::uint8_t* data, std::size_t n, int countBytes, std::size_t most = SIZE_MAX) {
    const std::uint64_t widest = countBytes >= 8 ? UINT64_MAX : (std::uint64_t{1} << (8 * countBytes)) - 1;
    if (n > most) n = most;
    if (n > widest) n = static_cast<std::size_t>(widest);
    Le(n, countBytes);
    Raw(data, n);
  }
  void Counted(const std::string& s, int countBytes, std::size_t most = SIZE_MAX) {
    Counted(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), countBytes, most);
  }
  void Counted(const std::vector<std::uint8_t>& b, int countBytes, std::size_t most = SIZE_MAX) {
    Counted(b.data(), b.size(), countBytes, most);
  }

  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Fault is ByteFault, or a codec's own fault codes with at least None,
// TooShort, TooLong and BadValue, so the codec's further faults (an unknown
// type, say) stick in the same place.
template <class Fault>
class ByteReaderOf {
 public:
  // Reads data[from, size).
  ByteReaderOf(const std::uint8_t* data, std::size_t size, std::size_t from = 0)
      : data_(data), size_(size), at_(from > size ? size : from) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  std::uint64_t Le(int bytes) {
    if (!Have(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return v;
  }
  // A number the writer's Var wrote that fits 32 bits; longer or larger is
  // BadValue (at most five bytes are read).
  std::uint32_t Var32() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const std::uint8_t b = U8();
      if (fault_ != Fault::None) return 0;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (v > 0xFFFFFFFFu) break;
        return static_cast<std::uint32_t>(v);
      }
    }
    Fail(Fault::BadValue);
    return 0;
  }
  // The next n bytes, or nullptr (TooShort) when fewer are left.
  const std::uint8_t* Raw(std::size_t n) {
    if (!Have(n)) return nullptr;
    const std::uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  // A count of countBytes bytes, at most `most` (else BadValue, and nothing
  // of the run is read), then that many bytes.
  std::string CountedText(int countBytes, std::size_t most) {
    const std::uint8_t* p = nullptr;
    const std::size_t n = CountedRun(countBytes, most, p);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }
  std::vector<std::uint8_t> CountedBytes(int countBytes, std::size_t most) {
    const std::uint8_t* p = nullptr;
    const std::size_t n = CountedRun(countBytes, most, p);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

  // Keeps the first fault only.
  void Fail(Fault f) {
    if (fault_ == Fault::None) fault_ = f;
  }
  Fault fault() const { return fault_; }
  bool ok() const { return fault_ == Fault::None; }
  std::size_t Left() const { return size_ - at_; }
  // The fault of the whole read: bytes left over are TooLong.
  Fault Finish() {
    if (fault_ == Fault::None && at_ != size_) fault_ = Fault::TooLong;
    return fault_;
  }

 private:
  bool Have(std::size_t n) {
    if (fault_ != Fault::None) return false;
    if (size_ - at_ < n) {
      fault_ = Fault::TooShort;
      return false;
    }
    return true;
  }
  std::size_t CountedRun(int countBytes, std::size_t most, const std::uint8_t*& p) {
    const std::uint64_t n = Le(countBytes);
    if (fault_ != Fault::None) return 0;
    if (n > most) {
      Fail(Fault::BadValue);
      return 0;
    }
    p = Raw(static_cast<std::size_t>(n));
    return p ? static_cast<std::size_t>(n) : 0;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
  Fault fault_ = Fault::None;
};

using ByteReader = ByteReaderOf<ByteFault>;

}  // namespace hk
