// Bitmap and JPEG files into pictures, and pictures into surfaces.
#include "runtime/video/image_loading.h"

#include <SDL.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "runtime/video/device_context.h"
#include "runtime/file_path.h"

namespace hk {
namespace {

[[noreturn]] void FailPicture(const std::string& path, const std::string& why) {
  throw std::runtime_error("Cannot load picture \"" + path + "\": " + why);
}

void RequireFile(const std::string& hostPath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostPath, ec)) FailPicture(hostPath, "file not found");
}

// No picture of the game comes near this; a header claiming more is broken,
// and decoding it would only exhaust the memory.
constexpr long long kMaxPictureSide = 16384;

void RequireSaneSize(const std::string& hostPath, long long width, long long height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPictureSide * 4096)
    FailPicture(hostPath, "the picture claims an impossible size (" + std::to_string(width) + " x " +
                              std::to_string(height) + ")");
}

// Reads the size a bitmap file's header claims before anything allocates for it.
void CheckBitmapHeader(const std::string& hostPath) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) FailPicture(hostPath, "cannot open the file");
  unsigned char h[26] = {};
  const std::size_t got = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (got < 26 || h[0] != 'B' || h[1] != 'M') return;  // the reader says what is wrong
  const auto u32 = [&](int at) {
    return static_cast<std::uint32_t>(h[at]) | (static_cast<std::uint32_t>(h[at + 1]) << 8) |
           (static_cast<std::uint32_t>(h[at + 2]) << 16) | (static_cast<std::uint32_t>(h[at + 3]) << 24);
  };
  const std::uint32_t headerSize = u32(14);
  long long w = 0, hgt = 0;
  if (headerSize == 12) {
    w = h[18] | (h[19] << 8);
    hgt = h[20] | (h[21] << 8);
  } else {
    w = static_cast<std::int32_t>(u32(18));
    hgt = static_cast<std::int32_t>(u32(22));
    if (hgt < 0) hgt = -hgt;
  }
  RequireSaneSize(hostPath, w, hgt);
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path) {
  const std::string host = HostPath(path);
  RequireFile(host);
  CheckBitmapHeader(host);
  SDL_Surface* loaded = SDL_LoadBMP(host.c_str());
  if (!loaded) FailPicture(host, std::string("not a readable bitmap (") + SDL_GetError() + ")");
  if (loaded->w <= 0 || loaded->h <= 0) {
    SDL_FreeSurface(loaded);
    FailPicture(host, "the picture has no pixels");
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) FailPicture(host, std::string("cannot convert its colours (") + SDL_GetError() + ")");
  TBitmap bitmap(rgb->w, rgb->h);
  SDL_LockSurface(rgb);
  for (int y = 0; y < rgb->h; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(rgb->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * rgb->pitch);
    Pixel* dst = bitmap.Row(y);
    for (int x = 0; x < rgb->w; ++x) {
      const std::uint32_t v = src[x];
      dst[x] = PixelFromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return bitmap;
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}  // warnings of damaged data are not shown

// Decodes into `out` (already width x height, black). Returns an empty string
// or libjpeg's complaint. Kept free of objects with destructors, because an
// error leaves it through longjmp.
std::string DecodeJpeg(std::FILE* file, TBitmap& out, std::vector<std::uint8_t>& row) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = OnJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > kMaxPictureSide || cinfo.image_height > kMaxPictureSide ||
      static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxPictureSide * 4096) {
    jpeg_destroy_decompress(&cinfo);
    return "the picture claims an impossible size";
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  row.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  const int copyWidth = std::min<int>(static_cast<int>(cinfo.output_width), out.Width());
  const int rows = std::min<int>(static_cast<int>(cinfo.output_height), out.Height());
  for (int y = 0; y < rows; ++y) {
    JSAMPROW line = row.data();
    jpeg_read_scanlines(&cinfo, &line, 1);
    Pixel* dst = out.Row(y);
    for (int x = 0; x < copyWidth; ++x) dst[x] = PixelFromRgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
  }
  // Rows below the target are never needed.
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return {};
}

}  // namespace

TBitmap LoadJpegPicture(const std::string& path, int width, int height) {
  const std::string host = HostPath(path);
  RequireFile(host);
  std::FILE* file = std::fopen(host.c_str(), "rb");
  if (!file) FailPicture(host, "cannot open the file");
  TBitmap bitmap(width, height, 0);
  std::vector<std::uint8_t> row;
  const std::string error = DecodeJpeg(file, bitmap, row);
  std::fclose(file);
  if (!error.empty()) FailPicture(host, "not a readable JPEG picture (" + error + ")");
  return bitmap;
}

std::shared_ptr<const TBitmap> PictureCache::Bitmap(const std::string& path) {
  auto it = pictures_.find(path);
  if (it != pictures_.end()) return it->second;
  auto bitmap = std::make_shared<const TBitmap>(LoadBitmapFile(path));
  pictures_.emplace(path, bitmap);
  return bitmap;
}

std::uint32_t MatchSurfaceColor(TSurface& surface, TColor color) {
  std::uint32_t result = 0xFFFFFFFF;
  TColor saved = 0;
  std::optional<TDeviceContext> dc;
  if (color != kInvalidColor && Succeeded(GetSurfaceDC(surface, dc))) {
    saved = dc->GetPixel(0, 0);
    dc->SetPixel(0, 0, color);
    dc.reset();
  }
  TSurface::Locked locked;
  HResult r;
  while ((r = surface.Lock(locked)) == DDERR_WASSTILLDRAWING) {
  }
  if (Succeeded(r)) {
    // The first pixel; a 16-bit format keeps only the low 16 bits.
    result = locked.bits[0];
    if (locked.bitCount < 32) result &= (1u << locked.bitCount) - 1;
    surface.Unlock();
  }
  if (color != kInvalidColor && Succeeded(GetSurfaceDC(surface, dc))) {
    dc->SetPixel(0, 0, saved);
    dc.reset();
  }
  return result;
}

HResult SetSurfaceColorKey(TSurface& surface, TColor color) {
  const auto key = static_cast<Pixel>(MatchSurfaceColor(surface, color));
  return surface.SetColorKey(DDCKEY_SRCBLT, key, key);
}

HResult CopyBitmapToSurface(TSurface* surface, const TBitmap* bitmap, int x, int y, int dx, int dy) {
  if (!surface || !bitmap) return E_FAIL_CODE;
  surface->Restore();
  if (dx == 0) dx = bitmap->Width();
  if (dy == 0) dy = bitmap->Height();
  std::optional<TDeviceContext> dc;
  const HResult r = GetSurfaceDC(*surface, dc);
  if (Succeeded(r)) {
    dc->StretchBlt(0, 0, surface->Width(), surface->Height(), *bitmap, x, y, dx, dy);
    dc.reset();
  }
  return r;
}

}  // namespace hk
