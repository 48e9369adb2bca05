// Bitmap files into a sprite's surface, with its colour key, on any bytes.
#include <stdexcept>

#include "runtime/video/image_loading.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hk::fuzz::WriteInput("picture.bmp", data, size);
  try {
    const hk::TBitmap bitmap = hk::LoadBitmapFile(path);
    hk::TSurface surface(bitmap.Width(), bitmap.Height());
    hk::CopyBitmapToSurface(&surface, &bitmap, 0, 0, 0, 0);
    hk::SetSurfaceColorKey(surface, hk::RGB(255, 255, 255));
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, path);
  }
  return 0;
}
