// The display device: the mode switch, the flipping pair of pages and every
// off-screen surface it hands out, so that all of them can be lost and
// restored together.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/platform.h"
#include "runtime/result.h"
#include "runtime/video/surface.h"

namespace hk {

inline constexpr std::uint32_t DDSCL_FULLSCREEN = 0x01;
inline constexpr std::uint32_t DDSCL_EXCLUSIVE = 0x10;
inline constexpr std::uint32_t DDFLIP_WAIT = 0x01;

// The pixel format record filled from the primary page.
struct TPixelFormat {
  std::uint32_t Size = 0;
  std::uint32_t Flags = 0;
  std::uint32_t FourCC = 0;
  std::uint32_t RGBBitCount = 0;
  std::uint32_t RBitMask = 0;
  std::uint32_t GBitMask = 0;
  std::uint32_t BBitMask = 0;
  std::uint32_t AlphaBitMask = 0;
};
inline constexpr std::uint32_t DDPF_RGB = 0x40;

class TDisplayDevice {
 public:
  explicit TDisplayDevice(Platform& platform) : platform_(platform) {}

  HResult SetCooperativeLevel(std::uint32_t flags);
  HResult SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate, std::uint32_t flags);
  // The visible page with `backBufferCount` (1) back pages attached.
  HResult CreatePrimarySurface(int backBufferCount, SurfaceRef& primary);
  HResult GetAttachedSurface(const SurfaceRef& primary, SurfaceRef& back);
  HResult GetPixelFormat(const SurfaceRef& surface, TPixelFormat& format);
  // An off-screen plain surface of exactly that size.
  HResult CreateSurface(int width, int height, SurfaceRef& out);
  // Shows the back page: the pages trade their pixels and the visible one
  // goes to the screen.
  HResult Flip(const SurfaceRef& primary, std::uint32_t flags);
  HResult FlipToGDISurface();

  // Restores the primary page together with its back page.
  HResult RestorePrimary(const SurfaceRef& primary);
  // Every surface of the device becomes lost, as when another program takes
  // the screen.
  void LoseAllSurfaces();
  // Gives back every surface still lost; our surfaces keep their pictures.
  void RestoreAllSurfaces();
  std::size_t LiveSurfaceCount();

 private:
  void Track(const SurfaceRef& s);

  Platform& platform_;
  bool exclusive_ = false;
  bool modeSet_ = false;
  SurfaceRef primary_;
  SurfaceRef back_;
  std::vector<std::weak_ptr<TSurface>> surfaces_;
  std::size_t pruneAt_ = 64;
};

// Creates the device for the primary display.
HResult DirectDrawCreateEx(Platform& platform, std::shared_ptr<TDisplayDevice>& out);

}  // namespace hk
