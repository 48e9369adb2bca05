// Map file reader: records strictly in file order, bytes after the last
// record the loader wants are never looked at.
#include "data/map_file.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "runtime/input_file.h"
#include "runtime/utf8.h"

namespace hk {

namespace {

std::string Quoted(const std::string& path) { return "\"" + Printable(path, kQuotedPathChars) + "\""; }

}  // namespace

TMapReader::~TMapReader() { Close(); }

// Closes first, so one reader can be opened again and again; after a throw it is left closed.
void TMapReader::Open(const std::string& path) {
  Close();
  // A directory or a pipe must not look like an empty map, nor make the
  // game wait for a writer.
  OpenedFile opened = OpenInputFile(path, MaxMapFileBytes);
  if (!opened) throw std::runtime_error("Cannot open map file " + Quoted(path) + ": " + opened.refusal);
  // Ownership passes to the reader here; Close gives the file back.
  file_ = opened.file.release();
  path_ = path;
}

void TMapReader::OpenBytes(std::string_view bytes, const std::string& name) {
  Close();
  if (bytes.size() > MaxMapFileBytes)
    throw std::runtime_error("Cannot open map file " + Quoted(name) + ": it is " + std::to_string(bytes.size()) +
                             " bytes long, more than the " + std::to_string(MaxMapFileBytes) +
                             " bytes a map file can need");
  bytes_ = bytes;
  // An empty view is a valid open source, so a flag tells it from a closed reader.
  inMemory_ = true;
  path_ = name;
}

void TMapReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  inMemory_ = false;
  bytes_ = {};
}

// Takes four bytes from whichever source is open and moves past them. Reading a closed reader is a
// caller's mistake and raises std::logic_error, unlike the std::runtime_error for a bad file.
std::int32_t TMapReader::ReadValue(std::string_view what) {
  if (!file_ && !inMemory_) throw std::logic_error("Map file read before it was opened: " + std::string(what));
  unsigned char b[4];
  std::size_t got = 0;
  if (inMemory_) {
    got = std::min(sizeof b, bytes_.size());
    std::copy_n(bytes_.begin(), got, b);
    bytes_.remove_prefix(got);
  } else {
    got = std::fread(b, 1, sizeof b, file_);
  }
  if (got != sizeof b) {
    // fread also comes up short on a device error; ferror tells that from a file that is merely
    // too short.
    if (file_ && std::ferror(file_))
      throw std::runtime_error("Cannot read map file " + Quoted(path_) + " at " + std::string(what));
    throw std::runtime_error("Map file " + Quoted(path_) + " ends before " + std::string(what));
  }
  // Built byte by byte, lowest first, so the host's byte order does not matter: FE FF FF FF
  // becomes 0xFFFFFFFE and is returned as -2.
  const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                             (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(bits);
}

TMapHeader TMapReader::ReadHeader() {
  TMapHeader h;
  h.BackgroundNumber = ReadValue("the background number");
  h.TextureSet = ReadValue("the texture set");
  h.StartX1 = ReadValue("player 1's start X");
  h.StartY1 = ReadValue("player 1's start Y");
  h.StartX2 = ReadValue("player 2's start X");
  h.StartY2 = ReadValue("player 2's start Y");
  return h;
}

std::int32_t TMapReader::ReadBlockCount() {
  const std::int32_t count = ReadValue("the block count");
  // The check comes before the loader adds 2 to the count and sizes Objects with it.
  if (count < 0 || count > MaxBlockCount)
    throw std::runtime_error("Map file " + Quoted(path_) + " has a block count of " + std::to_string(count) +
                             "; a map holds 0 to " + std::to_string(MaxBlockCount) + " blocks");
  return count;
}

// The index serves only the error text; nothing seeks by it, so blocks must be asked for in file
// order, right after the count.
TMapBlock TMapReader::ReadBlock(std::int32_t index) {
  const std::string block = "block " + std::to_string(index) + "'s ";
  TMapBlock b;
  b.Texture = ReadValue(block + "texture number");
  b.X = ReadValue(block + "X");
  b.Y = ReadValue(block + "Y");
  return b;
}

namespace {

// The reader's first complaint about its map, read as a match reads it: the
// header, the block count, every block. Empty when there is none.
std::string ReadThroughFault(const std::function<void(TMapReader&)>& open) {
  // The reader lives inside the try, so it is closed before the message is returned, and the
  // values it reads are dropped.
  try {
    TMapReader map;
    open(map);
    map.ReadHeader();
    const std::int32_t count = map.ReadBlockCount();
    for (std::int32_t i = 0; i < count; ++i) map.ReadBlock(i);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

std::string MapReadFault(const std::string& hostPath) {
  return ReadThroughFault([&](TMapReader& map) { map.Open(hostPath); });
}

// The bytes need to last only for this call, since the reader that views them is gone when it
// returns.
std::string MapBytesFault(std::string_view bytes, const std::string& name) {
  return ReadThroughFault([&](TMapReader& map) { map.OpenBytes(bytes, name); });
}

}  // namespace hk
