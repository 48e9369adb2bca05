// Sprite pictures and the background picture into surfaces; a surface that
// cannot be made or keyed is fatal.
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "data/sprite_pictures.h"
#include "app/tfrmdd.h"
#include "runtime/builtin_files.h"
#include "runtime/file_path.h"
#include "runtime/utf8.h"
#include "runtime/video/device_context.h"
#include "runtime/video/image_loading.h"

namespace hk {
namespace {

// The sprite takes its surface's size and the given place.
void PlaceSprite(TSprite& sprite, std::int32_t x, std::int32_t y) {
  sprite.Width = sprite.Surface->Width();
  sprite.Height = sprite.Surface->Height();
  // A reloaded sprite starts unhit, whatever its state was before.
  sprite.Hit = false;
  sprite.X = x;
  sprite.Y = y;
}

}  // namespace

// With `pictures` given, surfaces are shared through its map. A hit skips both the decoding and
// the budget charge; on a miss the file is decoded, turned into a keyed surface and entered in the
// map.
void TfrmDD::LoadSpriteImage(TSprite& sprite, TDisplayDevice& device, const std::string& fileName, std::int32_t x,
                             std::int32_t y, TColor colorKey, SpritePictures* pictures) {
  // Noted before the lookup, so a picture served from the map is recorded too.
  if (PictureLog) PictureLog->insert(fileName);
  // Dropping the old surface first lets the test further down tell a hit from a miss; a leftover
  // surface would pass for a hit. If loading throws, the sprite is left without one.
  sprite.Surface.reset();
  // The colour key is set on the surface itself, so one file wanted with two keys needs two
  // surfaces.
  const auto key = std::pair(fileName, colorKey);
  if (pictures) {
    if (auto found = pictures->surfaces.find(key); found != pictures->surfaces.end()) sprite.Surface = found->second;
  }
  if (!sprite.Surface) {
    BeforeDecode charge;
    if (pictures)
      charge = [pictures](const std::string& host, long long width, long long height) {
        pictures->budget.Charge(host, width, height, kBitmapDecodeBytesPerPixel);
      };
    // Optional, so that the bitmap can be built inside the try block and still be used after it.
    std::optional<TBitmap> bitmap;
    try {
      bitmap.emplace(LoadBitmapFile(fileName, charge));
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("Cannot load picture \"" + Printable(HostPath(fileName), kQuotedPathChars) +
                               "\": not enough memory");
    }
    MakeSpriteSurface(sprite, device, *bitmap, colorKey);
    // Entered after decoding, so a load that throws leaves no entry behind.
    if (pictures) pictures->surfaces.emplace(key, sprite.Surface);
  }
  PlaceSprite(sprite, x, y);
}

void TfrmDD::LoadOwnSpriteImage(TSprite& sprite, const char* gamePath, std::int32_t x, std::int32_t y,
                                TColor colorKey) {
  const std::string fileName = GameDir + gamePath;
  const BuiltinFile* builtin = FindBuiltinFile(gamePath);
  // With an error code, status does not throw on a failed query. A failure other than absence
  // gives a type different from not_found, which leads to the folder's file.
  std::error_code ec;
  // Only a file that is not there at all is stood in for: one the folder
  // has but cannot be read is the player's, and its fault is told.
  if (!builtin || std::filesystem::status(HostPath(fileName), ec).type() != std::filesystem::file_type::not_found) {
    LoadSpriteImage(sprite, *DirectDraw, fileName, x, y, colorKey);
    return;
  }
  sprite.Surface.reset();
  std::optional<TBitmap> bitmap;
  try {
    bitmap.emplace(LoadBitmapBytes(HostPath(fileName), builtin->bytes));
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Cannot load picture \"" + HostPath(fileName) + "\": not enough memory");
  }
  MakeSpriteSurface(sprite, *DirectDraw, *bitmap, colorKey);
  PlaceSprite(sprite, x, y);
}

void TfrmDD::MakeSpriteSurface(TSprite& sprite, TDisplayDevice& device, const TBitmap& bitmap, TColor colorKey) {
  HResult r = device.CreateSurface(bitmap.Width(), bitmap.Height(), sprite.Surface);
  if (Failed(r)) LogFatalError(r, "CreateSpriteSurface");
  std::optional<TDeviceContext> dc;
  if (Succeeded(GetSurfaceDC(*sprite.Surface, dc))) {
    dc->BitBlt(0, 0, bitmap.Width(), bitmap.Height(), bitmap, 0, 0);
    // The context is declared outside the block, so without this it would stay open while the
    // colour key is set.
    dc.reset();
  }
  r = SetSurfaceColorKey(*sprite.Surface, colorKey);
  if (Failed(r)) LogFatalError(r, "DDSetColorKey");
}

// The background is not kept in the map: `pictures` serves here for its budget alone, charged with
// the requested size before decoding starts.
void TfrmDD::LoadPictureToBackground(const std::string& fileName, int width, int height, SpritePictures* pictures) {
  if (PictureLog) PictureLog->insert(fileName);
  // The decoder's row and our bitmap while it runs; the surface stays.
  if (pictures) pictures->budget.Charge(HostPath(fileName), width, height, 2);
  std::optional<TBitmap> bitmap;
  try {
    bitmap.emplace(LoadJpegPicture(fileName, width, height));
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Cannot load picture \"" + Printable(HostPath(fileName), kQuotedPathChars) +
                             "\": not enough memory");
  }
  // The old background goes once the new picture is decoded, so a decoding that throws leaves it
  // in place. The new surface takes the size of the decoded bitmap, not of the request.
  BackgroundSurface.reset();
  HResult r = DirectDraw->CreateSurface(bitmap->Width(), bitmap->Height(), BackgroundSurface);
  if (Failed(r)) LogFatalError(r, "CreateBGSurface");
  r = CopyBitmapToSurface(BackgroundSurface.get(), &*bitmap, 0, 0, bitmap->Width(), bitmap->Height());
  if (Failed(r)) LogFatalError(r, "LoadBGImage");
}

}  // namespace hk
