// Test fixtures: temporary folders and the small files a game folder holds
// (bitmaps, JPEG pictures, WAV sounds, maps, model files), written by the
// tests themselves.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
// After <cstdio>: the JPEG library's header needs FILE and size_t declared.
#include <jpeglib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace hk::test {

namespace fs = std::filesystem;

// Runs the test body with the process's current directory set to `dir`, as
// the game takes it for its folder (Debug.txt is written there too).
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCurrentDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

using RgbAt = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB

inline void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void PutLe(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// A 24-bit bottom-up Windows bitmap.
inline void WriteBmp(const fs::path& file, int w, int h, const RgbAt& rgb) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> v;
  v.push_back('B');
  v.push_back('M');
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
  WriteBytes(file, v);
}

inline void WriteSolidBmp(const fs::path& file, int w, int h, std::uint32_t rgb) {
  WriteBmp(file, w, h, [rgb](int, int) { return rgb; });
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

// A PCM WAV file holding a square wave.
inline void WriteWav(const fs::path& file, int channels, int rate, int bits, int frames) {
  const int block = channels * bits / 8;
  std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
  PutLe(v, static_cast<std::uint32_t>(36 + frames * block), 4);
  for (char ch : std::string("WAVEfmt ")) v.push_back(static_cast<std::uint8_t>(ch));
  PutLe(v, 16, 4);
  PutLe(v, 1, 2);
  PutLe(v, static_cast<std::uint32_t>(channels), 2);
  PutLe(v, static_cast<std::uint32_t>(rate), 4);
  PutLe(v, static_cast<std::uint32_t>(rate * block), 4);
  PutLe(v, static_cast<std::uint32_t>(block), 2);
  PutLe(v, static_cast<std::uint32_t>(bits), 2);
  for (char ch : std::string("data")) v.push_back(static_cast<std::uint8_t>(ch));
  PutLe(v, static_cast<std::uint32_t>(frames * block), 4);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const bool high = (i / 20) % 2 == 0;
      if (bits == 8)
        v.push_back(high ? 200 : 56);
      else
        PutLe(v, static_cast<std::uint32_t>(static_cast<std::uint16_t>(high ? 12000 : -12000)), 2);
    }
  WriteBytes(file, v);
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
  for (std::int32_t x : {m.background, m.textureSet, m.x1, m.y1, m.x2, m.y2})
    PutLe(v, static_cast<std::uint32_t>(x), 4);
  PutLe(v, static_cast<std::uint32_t>(m.announcedBlocks >= 0 ? m.announcedBlocks
                                                              : static_cast<std::int32_t>(m.blocks.size())),
        4);
  for (const MapBlock& b : m.blocks)
    for (std::int32_t x : {b.texture, b.x, b.y}) PutLe(v, static_cast<std::uint32_t>(x), 4);
  v.insert(v.end(), m.trailing.begin(), m.trailing.end());
  return v;
}

inline void WriteMap(const fs::path& file, const MapSpec& m) { WriteBytes(file, MapBytes(m)); }

struct ModelSpec {
  int armor = 3, fuel = 1000, rockets = 5, bombs = 5, width = 24, height = 12, speed = 4;
};

// Model.mdl with CR LF line ends.
inline void WriteModelFile(const fs::path& file, const ModelSpec& m) {
  const std::string text = "Test chopper\r\n1\r\n" + std::to_string(m.armor) + "\r\n" + std::to_string(m.fuel) +
                           "\r\n" + std::to_string(m.rockets) + "\r\n" + std::to_string(m.bombs) +
                           "\r\nframes\r\n" + std::to_string(m.width) + "\r\n" + std::to_string(m.height) +
                           "\r\n" + std::to_string(m.speed) + "\r\n";
  WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Everything the menu and a match read, small and plain: every picture a
// solid non-key colour (the explosion row of a chopper sheet a second one),
// every sound a short square wave, one music track listed.
struct GameFolderSpec {
  ModelSpec left, right;
  MapSpec map;  // written as Maps\FuelFight.hmf
  // Block pictures of texture set 1 by number: size. 7 and 8 are strips.
  std::map<int, std::pair<int, int>> textures = {{1, {64, 16}}, {2, {32, 32}}, {7, {256, 19}}, {8, {384, 17}}};
};

inline void WriteChopperSheet(const fs::path& file, const ModelSpec& m, std::uint32_t color) {
  WriteBmp(file, 8 * m.width, 4 * m.height + 32,
           [&](int, int y) { return y >= 4 * m.height ? 0xE08020u : color; });
}

inline void WriteGameFolder(const fs::path& dir, const GameFolderSpec& spec = {}) {
  const fs::path data = dir / "Data";
  const char* icons[] = {"Lives1", "Lives2", "Fuel1", "Fuel2", "Rokets1", "Rokets2",
                         "Armor1", "Armor2", "Bombs1", "Bombs2", "Cheats"};
  for (const char* icon : icons) WriteSolidBmp(data / (std::string(icon) + ".bmp"), 16, 16, 0x30A030);
  WriteSolidBmp(data / "Rocket.bmp", 88, 16, 0xC0C0C0);
  WriteSolidBmp(data / "Rocket2.bmp", 88, 16, 0xB0B0B0);
  WriteSolidBmp(data / "Bomb.bmp", 28, 14, 0x404040);
  WriteSolidBmp(data / "Bullet.bmp", 6, 3, 0xF0F000);
  WriteJpeg(data / "Bkg" / "1.jpg", 640, 440, [](int, int y) { return 0x2040A0u + static_cast<std::uint32_t>(y / 4); });
  for (const auto& [number, size] : spec.textures)
    WriteSolidBmp(data / "Texture" / "1" / (std::to_string(number) + ".bmp"), size.first, size.second,
                  number == 7 ? 0x20C020u : number == 8 ? 0xC02020u : 0x806040u);
  WriteSolidBmp(data / "Hud" / "Name.bmp", 460, 688, 0x3060C0);
  WriteSolidBmp(data / "Hud" / "Game.bmp", 108, 92, 0x408040);
  WriteSolidBmp(data / "Hud" / "Map.bmp", 148, 100, 0x404080);
  WriteSolidBmp(data / "Hud" / "Exit.bmp", 154, 94, 0x804040);
  WriteSolidBmp(data / "Hud" / "Banner.bmp", 200, 30, 0x808080);
  WriteSolidBmp(data / "Hud" / "Cursor.bmp", 14, 13, 0xE0E000);
  WriteJpeg(data / "Brenhold.jpg", 160, 46, [](int, int) { return 0x503020u; });
  WriteModelFile(dir / "Models" / "PLeft" / "LALW_1" / "Model.mdl", spec.left);
  WriteChopperSheet(dir / "Models" / "PLeft" / "LALW_1" / "Model.bmp", spec.left, 0x20A020);
  WriteModelFile(dir / "Models" / "PRight" / "LALW_1" / "Model.mdl", spec.right);
  WriteChopperSheet(dir / "Models" / "PRight" / "LALW_1" / "Model.bmp", spec.right, 0xA02020);
  WriteMap(dir / "Maps" / "FuelFight.hmf", spec.map);
  for (const char* sound : {"expl", "gun", "missle", "Chopter", "button"})
    WriteWav(dir / "Sound" / (std::string(sound) + ".wav"), 1, 22050, 16, 2205);
  const std::string songs = "1\r\n";
  WriteBytes(dir / "Music" / "Songs.num", std::vector<std::uint8_t>(songs.begin(), songs.end()));
}

}  // namespace hk::test
