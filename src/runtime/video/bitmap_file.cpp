#include "runtime/video/bitmap_file.h"

#include <SDL.h>

#include <limits>
#include <utility>

#include "runtime/input_file.h"

namespace hk {

namespace {

// A bitmap's sizes are 32-bit fields: no file of it can need more.
constexpr std::uint64_t kMaxBitmapFileBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
// An RLE picture up to this size may be mostly blank (2,048 x 2,048: at most
// 40 MB while it decodes).
constexpr std::uint64_t kRleFreePixels = 2048 * 2048;

std::uint32_t U16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// The size a bitmap header claims, read as the decoder reads it; zero when the
// header is too short to say.
std::pair<long long, long long> ClaimedSize(std::string_view head) {
  if (head.size() < kFileHeaderBytes + 4) return {0, 0};
  if (U32(head, kFileHeaderBytes) == kCoreHeaderBytes) {
    if (head.size() < 22) return {0, 0};
    return {U16(head, 18), U16(head, 20)};
  }
  if (head.size() < 26) return {0, 0};
  long long height = static_cast<std::int32_t>(U32(head, 22));
  return {static_cast<std::int32_t>(U32(head, 18)), height < 0 ? -height : height};
}

}  // namespace

std::string PictureSizeFault(long long width, long long height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPictureArea)
    return "the picture claims an impossible size (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  return {};
}

std::string BitmapHeaderFault(std::string_view head, std::uint64_t fileSize) {
  if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') return {};  // the decoder says what it is not
  const std::uint64_t headerAt = kFileHeaderBytes;
  if (fileSize < headerAt + 4 || head.size() < headerAt + 4) return "the file ends inside its header";
  const std::uint32_t headerSize = U32(head, headerAt);
  if (headerSize != kCoreHeaderBytes && headerSize < kInfoHeaderBytes)
    return "its " + std::to_string(headerSize) + "-byte header is of no bitmap kind the game reads";
  // The decoder reads the whole header whatever the file holds; a short
  // read would leave it with sizes made of whatever came before.
  if (fileSize < headerAt + headerSize || head.size() < headerAt + (headerSize == kCoreHeaderBytes ? 12 : 24))
    return "the file ends inside its " + std::to_string(headerSize) + "-byte header";

  // Stored top down when the height is negative.
  const auto [width, height] = ClaimedSize(head);
  std::uint32_t bits = 0, compression = 0;
  if (headerSize == kCoreHeaderBytes) {
    bits = U16(head, 24);
  } else {
    if (head.size() < 34) return "the file ends inside its header";
    bits = U16(head, 28);
    compression = U32(head, 30);
  }
  if (width <= 0 || height == 0) return {};  // refused before any allocation, with the sizes named
  if (std::string fault = PictureSizeFault(width, height); !fault.empty()) return fault;

  const std::uint64_t pixelsAt = U32(head, 10);
  if (compression == kRle8 || compression == kRle4) {
    // A run packs at most 255 pixels into two bytes, but the escapes that end
    // a row or the picture leave the rest blank, so two bytes may claim any
    // size, and the decoder allocates the claim first. A picture beyond a
    // small one must carry bytes in proportion to its pixels.
    const std::uint64_t dataBytes = fileSize > pixelsAt ? fileSize - pixelsAt : 0;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > kRleFreePixels && pixels > dataBytes / 2 * 255)
      return "its " + std::to_string(dataBytes) + " bytes of RLE data are too few for a " + std::to_string(width) +
             " x " + std::to_string(height) + " picture";
    return {};
  }
  // Unpacked rows must all be in the file: the decoder allocates the whole
  // picture first and only then finds that they are not.
  std::uint64_t rowBytes = 0, lastRowBytes = 0;
  switch (bits) {
    case 1:
    case 4:
      // Rows are padded to 4 bytes; the padding of the last one may be missing.
      lastRowBytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
      rowBytes = (lastRowBytes + 3) / 4 * 4;
      break;
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
      rowBytes = lastRowBytes = (static_cast<std::uint64_t>(width) * ((bits + 7) / 8) + 3) / 4 * 4;
      break;
    default:
      return {};  // a depth the decoder refuses before allocating
  }
  const std::uint64_t needed = pixelsAt + rowBytes * static_cast<std::uint64_t>(height - 1) + lastRowBytes;
  if (needed > fileSize)
    return "the file is " + std::to_string(fileSize) + " bytes long, but its " + std::to_string(width) + " x " +
           std::to_string(height) + " picture at " + std::to_string(bits) + " bits per pixel needs " +
           std::to_string(needed);
  return {};
}

SDL_Surface* ReadBitmapSurface(const std::string& hostPath, std::string& why,
                               const std::function<void(long long, long long)>& beforeDecode) {
  OpenedFile opened = OpenInputFile(hostPath, kMaxBitmapFileBytes);
  if (!opened) {
    why = opened.missing ? "file not found" : opened.refusal;
    return nullptr;
  }
  char head[64];
  const std::size_t got = std::fread(head, 1, sizeof head, opened.file.get());
  if (const std::string fault = BitmapHeaderFault(std::string_view(head, got), opened.size); !fault.empty()) {
    why = "not a readable bitmap (" + fault + ")";
    return nullptr;
  }
  if (beforeDecode) {
    const auto [width, height] = ClaimedSize(std::string_view(head, got));
    if (width > 0 && height > 0) beforeDecode(width, height);
  }
  std::rewind(opened.file.get());
  // SDL reads from the file opened and checked here, so it is the same file.
  SDL_RWops* rw = SDL_RWFromFP(opened.file.get(), SDL_TRUE);
  if (!rw) {
    why = std::string("cannot read the file (") + SDL_GetError() + ")";
    return nullptr;
  }
  opened.file.release();  // closed with `rw` now
  SDL_Surface* surface = SDL_LoadBMP_RW(rw, 1);
  if (!surface) why = std::string("not a readable bitmap (") + SDL_GetError() + ")";
  return surface;
}

}  // namespace hk
