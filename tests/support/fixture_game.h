// Game folders written by the tests: every file the menu and a match read,
// small and plain, and the current directory the game takes for its folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "file_writers.h"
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
  WriteSolidBmp(data / "Hud" / "Settings.bmp", 190, 94, 0x806020);
  WriteSolidBmp(data / "Hud" / "SettingsTitle.bmp", 360, 62, 0x206080);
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

// Game folders for the tests: both choppers 24 x 12 with speed 4, the given
// start positions and blocks.
inline GameFolderSpec Folder(int x1, int y1, int x2, int y2, std::vector<MapBlock> blocks = {}) {
  GameFolderSpec folder;
  folder.map.x1 = x1;
  folder.map.y1 = y1;
  folder.map.x2 = x2;
  folder.map.y2 = y2;
  folder.map.blocks = std::move(blocks);
  return folder;
}

}  // namespace hk::test
