// Bitmap and JPEG files into pictures, and pictures into surfaces.
#include "runtime/video/image_loading.h"

#include <SDL.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "runtime/file_path.h"
#include "runtime/input_file.h"
#include "runtime/utf8.h"
#include "runtime/video/bitmap_file.h"
#include "runtime/video/device_context.h"

namespace hk {
namespace {

[[noreturn]] void FailPicture(const std::string& path, const std::string& why) {
  throw std::runtime_error("Cannot load picture \"" + Printable(path, kQuotedPathChars) + "\": " + why);
}

}  // namespace

namespace {

// The decoded picture in our 16-bit colours; `loaded` is freed.
TBitmap ToBitmap(SDL_Surface* loaded, const std::string& name) {
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) FailPicture(name, std::string("cannot convert its colours (") + SDL_GetError() + ")");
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

}  // namespace

TBitmap LoadBitmapFile(const std::string& path, const BeforeDecode& beforeDecode) {
  const std::string host = HostPath(path);
  std::string why;
  bool claimed = false;
  SDL_Surface* loaded = ReadBitmapSurface(host, why, [&](long long width, long long height) {
    claimed = true;
    if (beforeDecode) beforeDecode(host, width, height);
  });
  if (!loaded) FailPicture(host, why);
  if (loaded->w <= 0 || loaded->h <= 0) {
    SDL_FreeSurface(loaded);
    FailPicture(host, "the picture has no pixels");
  }
  if (!claimed && beforeDecode) {
    // A header too short to read ahead: counted before the copies at least.
    try {
      beforeDecode(host, loaded->w, loaded->h);
    } catch (...) {
      SDL_FreeSurface(loaded);
      throw;
    }
  }
  return ToBitmap(loaded, host);
}

TBitmap LoadBitmapBytes(const std::string& name, std::string_view bytes) {
  if (const std::string fault = BitmapHeaderFault(bytes.substr(0, 64), bytes.size()); !fault.empty())
    FailPicture(name, "not a readable bitmap (" + fault + ")");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) FailPicture(name, std::string("cannot read the picture (") + SDL_GetError() + ")");
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (!loaded) FailPicture(name, std::string("not a readable bitmap (") + SDL_GetError() + ")");
  if (loaded->w <= 0 || loaded->h <= 0) {
    SDL_FreeSurface(loaded);
    FailPicture(name, "the picture has no pixels");
  }
  return ToBitmap(loaded, name);
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 120];
  bool ours;  // a refusal of ours rather than libjpeg's complaint
};

void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Leaves by longjmp, which runs no destructor: the message is formatted
// straight into the error record, with nothing on the heap to leak.
[[noreturn]] void RefuseJpeg(j_common_ptr cinfo, const char* format, unsigned long long value) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, format, value);
  err->ours = true;
  std::longjmp(err->jump, 1);
}

// A progressive or multi-scan picture is read whole before its first row
// comes out, and every scan goes over all the blocks of its components again,
// however few bytes it takes: a file repeating one scan a thousand times in
// 100 KB kept the decoder busy for seconds. Encoders write about ten scans;
// the limits below are far above what pictures need, and far below a
// second's work, also for a picture a peer sends.
constexpr int kMaxJpegScans = 100;
// Blocks of 8 x 8 samples decoded over all scans: twelve passes over the
// largest progressive picture allowed, a hundred over a 1,024 x 512 one.
constexpr unsigned long long kMaxJpegBlockVisits = 3ULL << 20;
// The compressed bytes the decoder may take in: a background of the game
// takes a few hundred KB, a large photograph a few MB.
constexpr unsigned long long kMaxJpegBytes = 8ULL << 20;

struct JpegProgress {
  jpeg_progress_mgr mgr;
  unsigned long long visits;
  unsigned long long bytes;
  boolean (*fill)(j_decompress_ptr);  // the file source's own
};

// The file source's refill, counting what it gives the decoder.
boolean FillCounted(j_decompress_ptr cinfo) {
  auto* progress = static_cast<JpegProgress*>(cinfo->client_data);
  const boolean filled = progress->fill(cinfo);
  progress->bytes += cinfo->src->bytes_in_buffer;
  if (progress->bytes > kMaxJpegBytes)
    RefuseJpeg(reinterpret_cast<j_common_ptr>(cinfo), "the picture is longer than the %llu MB a picture may take",
               kMaxJpegBytes >> 20);
  return filled;
}

// Called before each row of blocks the decoder takes in while it reads the
// whole file (and before each marker between scans).
void OnJpegProgress(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
  if (cinfo->input_scan_number > kMaxJpegScans)
    RefuseJpeg(common, "the picture is split into too many scans: more than %llu",
               static_cast<unsigned long long>(kMaxJpegScans));
  if (cinfo->comps_in_scan <= 0 || !cinfo->cur_comp_info[0]) return;
  // A scan of one component goes down its rows of blocks v_samp_factor at a
  // time; an interleaved one a row of whole MCUs.
  const unsigned long long blocks =
      cinfo->comps_in_scan == 1
          ? static_cast<unsigned long long>(cinfo->MCUs_per_row) * static_cast<unsigned>(cinfo->cur_comp_info[0]->v_samp_factor)
          : static_cast<unsigned long long>(cinfo->MCUs_per_row) * static_cast<unsigned>(cinfo->blocks_in_MCU);
  progress->visits += blocks;
  if (progress->visits > kMaxJpegBlockVisits)
    RefuseJpeg(common, "the picture's scans would take too long to decode: more than %llu blocks",
               kMaxJpegBlockVisits);
}

void OnJpegMessage(j_common_ptr, int) {}

// Far more than any picture of the game needs (a 640 x 440 background needs
// under 2 MB), far less than would strain the machine or take long to go
// over: the whole of a progressive picture is decoded, whatever part of it
// is shown.
constexpr unsigned long long kMaxJpegCoefficientBytes = 32ULL << 20;  // warnings of damaged data are not shown

// Decodes into `out` (already width x height, black). Returns an empty string
// or libjpeg's complaint. Kept free of objects with destructors, because an
// error leaves it through longjmp.
std::string DecodeJpeg(std::FILE* file, TBitmap& out, std::vector<std::uint8_t>& row, bool& ours) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = OnJpegMessage;
  err.ours = false;
  JpegProgress progress;
  progress.mgr.progress_monitor = OnJpegProgress;
  progress.visits = 0;
  progress.bytes = 0;
  cinfo.client_data = &progress;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    ours = err.ours;
    return err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  progress.fill = cinfo.src->fill_input_buffer;
  cinfo.src->fill_input_buffer = FillCounted;
  jpeg_read_header(&cinfo, TRUE);
  // The claimed size is checked before the decoder allocates for it.
  if (std::string fault = PictureSizeFault(cinfo.image_width, cinfo.image_height); !fault.empty()) {
    jpeg_destroy_decompress(&cinfo);
    return fault;
  }
  // A progressive picture is decoded from coefficients of the whole picture
  // held at once: two bytes per sample.
  const unsigned long long coefficientBytes =
      2ULL * cinfo.image_width * cinfo.image_height * static_cast<unsigned>(cinfo.num_components);
  if (cinfo.progressive_mode && coefficientBytes > kMaxJpegCoefficientBytes) {
    jpeg_destroy_decompress(&cinfo);
    return "its progressive " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
           " picture would need " + std::to_string(coefficientBytes >> 20) + " MB to decode";
  }
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxJpegCoefficientBytes + (16 << 20));
  cinfo.out_color_space = JCS_RGB;
  cinfo.progress = &progress.mgr;
  jpeg_start_decompress(&cinfo);
  // The rows below are decoded from what was read (or one scan's rows on
  // demand), at most as many as the target has.
  cinfo.progress = nullptr;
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
  // JPEG has no length of its own; a regular file is all it needs.
  OpenedFile opened = OpenInputFile(host, std::numeric_limits<std::uint64_t>::max());
  if (!opened) FailPicture(host, opened.missing ? "file not found" : opened.refusal);
  TBitmap bitmap(width, height, 0);
  std::vector<std::uint8_t> row;
  bool ours = false;
  const std::string error = DecodeJpeg(opened.file.get(), bitmap, row, ours);
  if (!error.empty()) FailPicture(host, ours ? error : "not a readable JPEG picture (" + error + ")");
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
