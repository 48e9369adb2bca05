// What every frame does with the pages: clear the back page, write text on
// it, show it, and bring lost surfaces back.
#include <algorithm>
#include <optional>

#include "app/tfrmdd.h"
#include "runtime/video/device_context.h"

namespace hk {

HResult TfrmDD::ClearBackBuffer(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return BackBuffer->ColorFill(PixelFromColor(RGB(red, green, blue)));
}

HResult TfrmDD::FlipPages() {
  const HResult r = DirectDraw->Flip(PrimarySurface, DDFLIP_WAIT);
  if (Failed(r)) return RestoreSurfaces();
  ++FlipCount;
  return DD_OK;
}

HResult TfrmDD::RestoreSurfaces() {
  HResult r = DirectDraw->RestorePrimary(PrimarySurface);
  if (Failed(r)) return r;
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!Objects[i].Surface) continue;
    r = Objects[i].Surface->Restore();
    if (Failed(r)) return r;
  }
  // Our surfaces keep their pictures, so the ones left out above (background,
  // pools, screen slots) come back too instead of failing every frame.
  DirectDraw->RestoreAllSurfaces();
  return DD_OK;
}

bool TfrmDD::TextOutOnBackBuffer(int x, int y, const std::string& text, TColor color) {
  std::optional<TDeviceContext> dc;
  if (Failed(GetSurfaceDC(*BackBuffer, dc))) return false;
  dc->SetBkColor(RGB(0, 0, 0));
  dc->SetTextColor(color);
  dc->TextOut(x, y, text);
  return true;
}

}  // namespace hk
