// Reading a map file (.hmf): a flat run of little-endian 32-bit integers,
// read one record at a time in file order, as the level loader takes them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "game/match_files.h"

namespace hk {

// The six values at the start of the file.
struct TMapHeader {
  std::int32_t BackgroundNumber = 0;
  std::int32_t TextureSet = 0;
  std::int32_t StartX1 = 0;
  std::int32_t StartY1 = 0;
  std::int32_t StartX2 = 0;
  std::int32_t StartY2 = 0;
};

// One block record: texture number, then X, then Y.
struct TMapBlock {
  std::int32_t Texture = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// The loader reads the header, loads both choppers, and only then reads the
// block count and the blocks, all inside one open; this reader keeps that
// order and names the value that was due when the file runs out.
class TMapReader {
 public:
  TMapReader() = default;
  ~TMapReader();
  TMapReader(const TMapReader&) = delete;
  TMapReader& operator=(const TMapReader&) = delete;

  // Opens a host path; throws std::runtime_error naming the file when it
  // cannot be opened, is no regular file or is longer than MaxMapFileBytes.
  void Open(const std::string& path);
  // Reads a map's bytes (kept by the caller until Close) as if they were
  // the file `name`, with the same limits.
  void OpenBytes(std::string_view bytes, const std::string& name);
  void Close();
  bool IsOpen() const { return file_ != nullptr || inMemory_; }
  const std::string& Path() const { return path_; }

  // The next record. `what` names the value for the error raised when the
  // file ends before it (also when only 1 to 3 bytes of it are left).
  std::int32_t ReadValue(std::string_view what);

  TMapHeader ReadHeader();
  // Refuses a count below 0 or above MaxBlockCount.
  std::int32_t ReadBlockCount();
  // Block `index` counts from 0, as the file stores them.
  TMapBlock ReadBlock(std::int32_t index);

 private:
  std::FILE* file_ = nullptr;
  std::string_view bytes_;  // what is left to read of OpenBytes's bytes
  bool inMemory_ = false;
  std::string path_;
};

// Why the map file at `hostPath` cannot be read through its last block, in
// the reader's words; empty when it can. Reads it as a match would, so a
// map found readable here loads (its pictures apart).
std::string MapReadFault(const std::string& hostPath);

// Why the game would refuse to load a map of these bytes, in the loader's
// own words about the file `name`; empty when it loads. Read as the loader
// reads a map: the header, the block count, every block.
std::string MapBytesFault(std::string_view bytes, const std::string& name);

}  // namespace hk
