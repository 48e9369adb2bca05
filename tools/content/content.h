// The generator of the game's own data tree: every picture, model, sound and
// music track the game reads, made by our code, the same bytes on every run.
#pragma once
#include <filesystem>

namespace hk::content {

// Data\ (HUD icons, projectiles, Bkg\, Texture\, Hud\, Brenhold.jpg).
void WritePictures(const std::filesystem::path& gameDir);
// Models\PLeft\LALW_1\ and Models\PRight\LALW_1\ (Model.mdl, Model.bmp).
void WriteModels(const std::filesystem::path& gameDir);
// Sound\ (expl.wav, gun.wav, missle.wav, Chopter.wav, button.wav).
void WriteSounds(const std::filesystem::path& gameDir);
// Music\ (Songs.num, track1.mp3 ...).
void WriteMusic(const std::filesystem::path& gameDir);

}  // namespace hk::content
