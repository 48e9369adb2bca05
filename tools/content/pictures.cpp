// Everything below Data\: HUD icons, projectiles, backgrounds, block
// textures and the menu's pictures.
#include "content.h"
#include "gfx_palette.h"
#include "gfx_parts.h"

namespace hk::content {

Team TeamOf(int player) {
  if (player == 1) return {pal::kGreenDark, pal::kGreen, pal::kGreenBright, pal::kGreenLight};
  return {pal::kRedDark, pal::kRed, pal::kRedBright, pal::kRedLight};
}

void WritePictures(const std::filesystem::path& gameDir) {
  const auto data = gameDir / "Data";
  Lettering letters;
  WriteHudPictures(data, letters);
  WriteProjectilePictures(data);
  WriteBackgrounds(data);
  WriteTextures(data);
  WriteMenuPictures(data, letters);
}

}  // namespace hk::content
