// The generator of the game's own data tree: every picture, model, sound and
// music track the game reads, made by our code, the same bytes on every run.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hk::content {

// One file of the tree: its game path ("\\Data\\Hud\\Settings.bmp", as the
// game names it below its folder) and its whole contents.
struct ContentFile {
  std::string gamePath;
  std::vector<std::uint8_t> bytes;
};

// The files of ours that the classic data tree does not have (the pictures
// the modern presentation adds). They are written into the tree like the
// rest, and compiled into the game as its built-in defaults for a data
// folder that holds only the classic files.
std::vector<ContentFile> ModernFiles();
// Writes `file` below `gameDir`, creating its folders; throws naming it.
void WriteContentFile(const std::filesystem::path& gameDir, const ContentFile& file);

// Data\ (HUD icons, projectiles, Bkg\, Texture\, Hud\, Brenhold.jpg).
void WritePictures(const std::filesystem::path& gameDir);
// Models\PLeft\LALW_1\ and Models\PRight\LALW_1\ (Model.mdl, Model.bmp).
void WriteModels(const std::filesystem::path& gameDir);
// Sound\ (expl.wav, gun.wav, missle.wav, Chopter.wav, button.wav).
void WriteSounds(const std::filesystem::path& gameDir);
// Music\ (Songs.num, track1.mp3 ...).
void WriteMusic(const std::filesystem::path& gameDir);

}  // namespace hk::content
