// Sprite pictures and the background picture into surfaces; a surface that
// cannot be made or keyed is fatal.
#include <optional>

#include "app/tfrmdd.h"
#include "runtime/video/device_context.h"
#include "runtime/video/image_loading.h"

namespace hk {

void TfrmDD::LoadSpriteImage(TSprite& sprite, TDisplayDevice& device, const std::string& fileName, std::int32_t x,
                             std::int32_t y, TColor colorKey, PictureCache* cache) {
  sprite.Surface.reset();
  std::shared_ptr<const TBitmap> bitmap;
  if (cache)
    bitmap = cache->Bitmap(fileName);
  else
    bitmap = std::make_shared<const TBitmap>(LoadBitmapFile(fileName));

  HResult r = device.CreateSurface(bitmap->Width(), bitmap->Height(), sprite.Surface);
  if (Failed(r)) LogFatalError(r, "CreateSpriteSurface");
  std::optional<TDeviceContext> dc;
  if (Succeeded(GetSurfaceDC(*sprite.Surface, dc))) {
    dc->BitBlt(0, 0, bitmap->Width(), bitmap->Height(), *bitmap, 0, 0);
    dc.reset();
  }
  r = SetSurfaceColorKey(*sprite.Surface, colorKey);
  if (Failed(r)) LogFatalError(r, "DDSetColorKey");
  sprite.Width = bitmap->Width();
  sprite.Height = bitmap->Height();
  sprite.Hit = false;
  sprite.X = x;
  sprite.Y = y;
}

void TfrmDD::LoadPictureToBackground(const std::string& fileName, int width, int height) {
  const TBitmap bitmap = LoadJpegPicture(fileName, width, height);
  BackgroundSurface.reset();
  HResult r = DirectDraw->CreateSurface(bitmap.Width(), bitmap.Height(), BackgroundSurface);
  if (Failed(r)) LogFatalError(r, "CreateBGSurface");
  r = CopyBitmapToSurface(BackgroundSurface.get(), &bitmap, 0, 0, bitmap.Width(), bitmap.Height());
  if (Failed(r)) LogFatalError(r, "LoadBGImage");
}

}  // namespace hk
