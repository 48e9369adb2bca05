// The parts of the picture generator, one per kind of picture below Data\.
#pragma once
#include <filesystem>

#include "content.h"
#include "lettering.h"
#include "raster.h"

namespace hk::content {

// A player's colour ramp, dark to bright: green for player 1, red for player 2.
struct Team {
  Rgb dark, main, bright, light;
};
Team TeamOf(int player);

// Data\Lives1.bmp ... Bombs2.bmp and Data\Cheats.bmp.
void WriteHudPictures(const std::filesystem::path& data, Lettering& letters);
// Data\Rocket.bmp, Rocket2.bmp, Bomb.bmp, Bullet.bmp.
void WriteProjectilePictures(const std::filesystem::path& data);
// Data\Bkg\N.jpg.
void WriteBackgrounds(const std::filesystem::path& data);
// Data\Texture\S\T.bmp.
void WriteTextures(const std::filesystem::path& data);
// The menu's pictures of ours beyond the classic ones (Data\Hud\Settings.bmp,
// SettingsTitle.bmp), as files.
std::vector<ContentFile> ModernMenuPictures(Lettering& letters);
// Data\Hud\*.bmp and Data\Brenhold.jpg.
void WriteMenuPictures(const std::filesystem::path& data, Lettering& letters);

}  // namespace hk::content
