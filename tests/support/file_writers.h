// The one set of file writers of the tests: the bitmaps, JPEG pictures, WAV
// sounds, maps and model files a game folder holds, written byte for byte by
// the tests themselves, sound or deliberately damaged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
// After <cstdio>: the JPEG library's header needs FILE and size_t declared.
#include <jpeglib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk::test {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian fields, as every format here stores them.
inline void PutLe(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
inline void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) { PutLe(out, v, 2); }
inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) { PutLe(out, v, 4); }

// --- Bitmaps and JPEG pictures -------------------------------------------

using RgbAt = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB

// A 24-bit bottom-up Windows bitmap.
inline std::vector<std::uint8_t> BmpBytes(int w, int h, const RgbAt& rgb) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> v = {'B', 'M'};
  PutLe(v, static_cast<std::uint32_t>(54 + stride * h), 4);
  PutLe(v, 0, 4);
  PutLe(v, 54, 4);
  PutLe(v, 40, 4);
  PutLe(v, static_cast<std::uint32_t>(w), 4);
  PutLe(v, static_cast<std::uint32_t>(h), 4);
  PutLe(v, 1, 2);
  PutLe(v, 24, 2);
  PutLe(v, 0, 4);
  PutLe(v, static_cast<std::uint32_t>(stride * h), 4);
  PutLe(v, 2835, 4);
  PutLe(v, 2835, 4);
  PutLe(v, 0, 4);
  PutLe(v, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = rgb(x, y);
      v.push_back(static_cast<std::uint8_t>(c & 0xFF));
      v.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
      v.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
    for (int p = w * 3; p < stride; ++p) v.push_back(0);
  }
  return v;
}

inline void WriteBmp(const fs::path& file, int w, int h, const RgbAt& rgb) { WriteBytes(file, BmpBytes(w, h, rgb)); }

inline void WriteSolidBmp(const fs::path& file, int w, int h, std::uint32_t rgb) {
  WriteBmp(file, w, h, [rgb](int, int) { return rgb; });
}

// An all-white bitmap as a string of bytes, for tests that cut or append to it.
inline std::string Bitmap(int width, int height) {
  const std::vector<std::uint8_t> v = BmpBytes(width, height, [](int, int) { return 0xFFFFFFu; });
  return {v.begin(), v.end()};
}

// A baseline JPEG at high quality.
inline void WriteJpeg(const fs::path& file, int w, int h, const RgbAt& rgb) {
  fs::create_directories(file.parent_path());
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + file.string());
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = rgb(x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>((v >> 16) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>((v >> 8) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(v & 0xFF);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// A progressive JPEG of one grey level (`components` 1) or of one colour (3)
// in the encoder's usual scans, with its last scan repeated `repeats` more
// times before the end: each repeat is a few bytes that make the decoder go
// over every block of the picture again.
inline std::vector<std::uint8_t> ProgressiveJpegBytes(int w, int h, int components, int repeats) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &memory, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * static_cast<std::size_t>(components), 128);
  for (int y = 0; y < h; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> whole(memory, memory + size);
  std::free(memory);
  // The last start-of-scan marker; the scan runs to the end-of-image marker.
  std::size_t lastScan = 0;
  for (std::size_t i = 2; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) lastScan = i;
  const std::size_t end = whole.size() - 2;
  std::vector<std::uint8_t> out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 0; i < repeats; ++i)
    out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(lastScan),
               whole.begin() + static_cast<std::ptrdiff_t>(end));
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// --- WAV sounds ------------------------------------------------------------

// A RIFF file of chunks; odd-sized chunks get their pad byte.
struct WaveChunk {
  std::string id;
  std::vector<std::uint8_t> body;
};

inline std::vector<std::uint8_t> RiffFile(const std::vector<WaveChunk>& chunks, const std::string& form = "WAVE",
                                          const std::string& riff = "RIFF") {
  std::vector<std::uint8_t> body(form.begin(), form.end());
  for (const WaveChunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    PutU32(body, static_cast<std::uint32_t>(c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2) body.push_back(0);
  }
  std::vector<std::uint8_t> file(riff.begin(), riff.end());
  PutU32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A "fmt " chunk body; a tag other than PCM (1) gets its count of extra bytes.
// The tag is spelled here rather than taken from the sound device so that the
// writers stand apart from the code they feed.
inline WaveChunk FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                          const std::vector<std::uint8_t>& extra = {}) {
  constexpr std::uint16_t kPcm = 1;
  WaveChunk c{"fmt ", {}};
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  PutU16(c.body, tag);
  PutU16(c.body, channels);
  PutU32(c.body, rate);
  PutU32(c.body, rate * block);
  PutU16(c.body, block);
  PutU16(c.body, bits);
  if (tag != kPcm) {
    PutU16(c.body, static_cast<std::uint32_t>(extra.size()));
    c.body.insert(c.body.end(), extra.begin(), extra.end());
  }
  return c;
}

// The 22 extra bytes of WAVE_FORMAT_EXTENSIBLE with a standard sub-format.
inline std::vector<std::uint8_t> ExtensibleExtra(std::uint16_t bits, std::uint16_t subTag) {
  std::vector<std::uint8_t> extra;
  PutU16(extra, bits);
  PutU32(extra, 0);
  PutU32(extra, subTag);
  for (std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) extra.push_back(b);
  return extra;
}

inline std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  for (std::int16_t s : samples) PutU16(out, static_cast<std::uint16_t>(s));
  return out;
}

// A PCM WAV file holding a square wave.
inline void WriteWav(const fs::path& file, int channels, int rate, int bits, int frames) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const bool high = (i / 20) % 2 == 0;
      if (bits == 8)
        data.push_back(high ? 200 : 56);
      else
        PutU16(data, static_cast<std::uint16_t>(high ? 12000 : -12000));
    }
  WriteBytes(file, RiffFile({FmtChunk(1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate),
                                      static_cast<std::uint16_t>(bits)),
                             {"data", data}}));
}

// --- Maps --------------------------------------------------------------------

// Little-endian 32-bit records, as a map file holds them.
inline std::string Records(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> v;
  for (std::int32_t x : values) PutU32(v, static_cast<std::uint32_t>(x));
  return {v.begin(), v.end()};
}

struct MapBlock {
  std::int32_t texture, x, y;
};

struct MapSpec {
  std::int32_t background = 1;
  std::int32_t textureSet = 1;
  std::int32_t x1 = 100, y1 = 300, x2 = 500, y2 = 300;
  std::vector<MapBlock> blocks;
  // Overrides the block count written (for files announcing more blocks).
  std::int32_t announcedBlocks = -1;
  std::vector<std::uint8_t> trailing;
};

inline std::vector<std::uint8_t> MapBytes(const MapSpec& m) {
  std::vector<std::uint8_t> v;
  for (std::int32_t x : {m.background, m.textureSet, m.x1, m.y1, m.x2, m.y2}) PutU32(v, static_cast<std::uint32_t>(x));
  PutU32(v, static_cast<std::uint32_t>(m.announcedBlocks >= 0 ? m.announcedBlocks
                                                               : static_cast<std::int32_t>(m.blocks.size())));
  for (const MapBlock& b : m.blocks)
    for (std::int32_t x : {b.texture, b.x, b.y}) PutU32(v, static_cast<std::uint32_t>(x));
  v.insert(v.end(), m.trailing.begin(), m.trailing.end());
  return v;
}

inline void WriteMap(const fs::path& file, const MapSpec& m) { WriteBytes(file, MapBytes(m)); }

// --- Model files ---------------------------------------------------------------

// A model file of ten CR LF lines with the given numbers.
inline std::string ModelText(int direction, int armor, int fuel, int rockets, int bombs, int width, int height,
                             int speed) {
  const std::string e = "\r\n";
  return "Test chopper" + e + std::to_string(direction) + e + std::to_string(armor) + e + std::to_string(fuel) + e +
         std::to_string(rockets) + e + std::to_string(bombs) + e + "frames" + e + std::to_string(width) + e +
         std::to_string(height) + e + std::to_string(speed) + e;
}

struct ModelSpec {
  int armor = 3, fuel = 1000, rockets = 5, bombs = 5, width = 24, height = 12, speed = 4;
};

inline void WriteModelFile(const fs::path& file, const ModelSpec& m) {
  const std::string text = ModelText(1, m.armor, m.fuel, m.rockets, m.bombs, m.width, m.height, m.speed);
  WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace hk::test
