// The display device over the platform's screen.
#include "runtime/video/display_device.h"

#include <algorithm>

namespace hk {

// Sets up a two-page 16-bit display and swaps its pages to show a frame. The calls build on each
// other: exclusive access first, then the display mode, then the page pair, and a step taken too
// early is refused. Each setup call asks the platform for an injected failure before it changes
// anything. Surfaces are remembered only through weak references, so losing or restoring them
// together doesn't keep them alive.
HResult DirectDrawCreateEx(Platform& platform, std::shared_ptr<TDisplayDevice>& out) {
  if (HResult r = platform.InjectedFailure("DirectDrawCreateEx"); Failed(r)) return r;
  out = std::make_shared<TDisplayDevice>(platform);
  return DD_OK;
}

HResult TDisplayDevice::SetCooperativeLevel(std::uint32_t flags) {
  if (HResult r = platform_.InjectedFailure("SetCooperativeLevel"); Failed(r)) return r;
  // Both bits and no others: 0x11 passes, while 0x10 alone is refused.
  if (flags != (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) return E_INVALIDARG_CODE;
  exclusive_ = true;
  return DD_OK;
}

HResult TDisplayDevice::SetDisplayMode(int width, int height, int bitsPerPixel, int, std::uint32_t) {
  if (HResult r = platform_.InjectedFailure("SetDisplayMode"); Failed(r)) return r;
  if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
  if (width != kScreenWidth || height != kScreenHeight || bitsPerPixel != 16) return DDERR_UNSUPPORTEDMODE;
  if (HResult r = platform_.SetDisplayMode(width, height, bitsPerPixel); Failed(r)) return r;
  // Set only once the platform has switched, because CreatePrimarySurface relies on it.
  modeSet_ = true;
  return DD_OK;
}

HResult TDisplayDevice::CreatePrimarySurface(int backBufferCount, SurfaceRef& primary) {
  if (HResult r = platform_.InjectedFailure("CreatePrimarySurface"); Failed(r)) return r;
  if (!modeSet_) return DDERR_NOEXCLUSIVEMODE;
  if (backBufferCount != 1) return E_INVALIDARG_CODE;
  // A second call replaces both pages, and the old primary then fails the identity checks in Flip
  // and GetAttachedSurface.
  primary_ = std::make_shared<TSurface>(kScreenWidth, kScreenHeight);
  back_ = std::make_shared<TSurface>(kScreenWidth, kScreenHeight);
  Track(primary_);
  Track(back_);
  primary = primary_;
  return DD_OK;
}

HResult TDisplayDevice::GetAttachedSurface(const SurfaceRef& primary, SurfaceRef& back) {
  if (HResult r = platform_.InjectedFailure("GetAttachedSurface"); Failed(r)) return r;
  // The null test matters before the pages exist: a null argument would equal the null primary_.
  if (!primary || primary != primary_) return E_INVALIDARG_CODE;
  back = back_;
  return DD_OK;
}

HResult TDisplayDevice::GetPixelFormat(const SurfaceRef& surface, TPixelFormat& format) {
  if (HResult r = platform_.InjectedFailure("GetPixelFormat"); Failed(r)) return r;
  if (!surface) return E_INVALIDARG_CODE;
  format.Flags = DDPF_RGB;
  format.FourCC = 0;
  format.RGBBitCount = 16;
  format.RBitMask = 0xF800;
  format.GBitMask = 0x07E0;
  format.BBitMask = 0x001F;
  format.AlphaBitMask = 0;
  return DD_OK;
}

HResult TDisplayDevice::CreateSurface(int width, int height, SurfaceRef& out) {
  if (HResult r = platform_.InjectedFailure("CreateSurface"); Failed(r)) return r;
  if (width <= 0 || height <= 0) return E_INVALIDARG_CODE;
  out = std::make_shared<TSurface>(width, height);
  Track(out);
  return DD_OK;
}

HResult TDisplayDevice::Flip(const SurfaceRef& primary, std::uint32_t) {
  if (!primary || primary != primary_ || !back_) return E_INVALIDARG_CODE;
  if (primary_->IsLost() || back_->IsLost()) return DDERR_SURFACELOST;
  // Only the pixels trade places, so references to either page stay valid; the back page now holds
  // the picture shown before.
  primary_->SwapPixels(*back_);
  platform_.Present(primary_);
  return DD_OK;
}

HResult TDisplayDevice::FlipToGDISurface() {
  platform_.ShowDesktop();
  return DD_OK;
}

HResult TDisplayDevice::RestorePrimary(const SurfaceRef& primary) {
  if (!primary) return E_INVALIDARG_CODE;
  if (HResult r = primary->Restore(); Failed(r)) return r;
  // The primary stays restored even if its back page fails; any other surface is restored alone.
  if (primary == primary_ && back_) return back_->Restore();
  return DD_OK;
}

void TDisplayDevice::LoseAllSurfaces() {
  for (auto& weak : surfaces_)
    if (auto s = weak.lock()) s->MarkLost();
}

void TDisplayDevice::RestoreAllSurfaces() {
  // Results are dropped, so a surface that refuses to be restored stays lost.
  for (auto& weak : surfaces_)
    if (auto s = weak.lock(); s && s->IsLost()) s->Restore();
}

std::size_t TDisplayDevice::LiveSurfaceCount() {
  return static_cast<std::size_t>(
      std::count_if(surfaces_.begin(), surfaces_.end(), [](const auto& w) { return !w.expired(); }));
}

void TDisplayDevice::Track(const SurfaceRef& s) {
  // Forget released surfaces now and then so the list stays as long as the
  // surfaces alive, not as long as all ever made.
  if (surfaces_.size() >= pruneAt_) {
    std::erase_if(surfaces_, [](const auto& w) { return w.expired(); });
    // Doubling spaces the sweeps out: 40 survivors put the next one at 80 entries, 10 leave it at
    // 64.
    pruneAt_ = std::max<std::size_t>(64, surfaces_.size() * 2);
  }
  surfaces_.push_back(s);
}

}  // namespace hk
