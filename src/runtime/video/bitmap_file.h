// Windows bitmap files as SDL decodes them, opened only once their headers
// have been checked: SDL allocates the whole picture from the size the header
// claims before it reads a single pixel, so a few bytes claiming 57120 x
// 53008 pixels would cost gigabytes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace hk {

// No picture of the game comes near this; a header claiming more is broken,
// and decoding it would only exhaust the memory.
inline constexpr long long kMaxPictureSide = 16384;
inline constexpr long long kMaxPictureArea = kMaxPictureSide * 4096;

// Why the picture a file claims cannot be decoded: empty when it can (or when
// it is no bitmap at all, which the decoder itself says). `head` is the start
// of the file (at most its first 64 bytes are looked at), `fileSize` its
// whole length. Every header kind is checked: the 12-byte core header with
// 16-bit sizes and the info headers of 40 bytes and more with 32-bit ones.
std::string BitmapHeaderFault(std::string_view head, std::uint64_t fileSize);

// "the picture claims an impossible size (W x H)", or empty when W x H is
// a size a picture of the game may have.
std::string PictureSizeFault(long long width, long long height);

// Decodes a bitmap file (a host path) with SDL after the checks above; null
// with `why` set when the file is missing, not a regular file, or refused.
// `beforeDecode` hears the claimed size once the checks have passed and
// before anything is allocated for the picture; it may throw to refuse it.
SDL_Surface* ReadBitmapSurface(const std::string& hostPath, std::string& why,
                               const std::function<void(long long, long long)>& beforeDecode = {});

}  // namespace hk
