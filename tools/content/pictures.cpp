// Everything below Data\: HUD icons, projectiles, backgrounds, block
// textures and the menu's pictures.
#include "content.h"

#include <fstream>
#include <stdexcept>

#include "gfx_palette.h"
#include "gfx_parts.h"

namespace hk::content {

Team TeamOf(int player) {
  // Any number other than 1 yields the red team, so no value is rejected.
  if (player == 1) return {pal::kGreenDark, pal::kGreen, pal::kGreenBright, pal::kGreenLight};
  return {pal::kRedDark, pal::kRed, pal::kRedBright, pal::kRedLight};
}

// Splits gamePath at backslashes and joins the parts as a native path; empty parts from leading or
// doubled backslashes are skipped. An existing file is overwritten.
void WriteContentFile(const std::filesystem::path& gameDir, const ContentFile& file) {
  std::filesystem::path path = gameDir;
  std::size_t from = 0;
  while (from < file.gamePath.size()) {
    std::size_t to = file.gamePath.find('\\', from);
    if (to == std::string::npos) to = file.gamePath.size();
    if (to > from) path /= file.gamePath.substr(from, to - from);
    from = to + 1;
  }
  // A failure to create the folders is not reported here: the file then fails to open, and the
  // check after the flush throws.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
  if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write the file");
}

void WritePictures(const std::filesystem::path& gameDir) {
  const auto data = gameDir / "Data";
  // One Lettering serves both the HUD and the menu pictures.
  Lettering letters;
  WriteHudPictures(data, letters);
  WriteProjectilePictures(data);
  WriteBackgrounds(data);
  WriteTextures(data);
  WriteMenuPictures(data, letters);
}

}  // namespace hk::content
