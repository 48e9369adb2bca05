// The two chopper models: Model.mdl with the stores and frame size, and
// Model.bmp, the sheet of flight rows, facings and the explosion.
#include <fstream>
#include <stdexcept>
#include <string>

#include "bmp_writer.h"
#include "content.h"
#include "gfx_chopper.h"

namespace hk::content {

namespace {

// Both players fly the same numbers: a fair duel of about 47 seconds of fuel
// (32 frames a second), five gun hits of armour, six rockets and four bombs.
struct ModelStats {
  int number = 1, armour = 5, fuel = 1500, rockets = 6, bombs = 4, speed = 3;
};

Image BuildSheet(const ChopperLook& look, bool homeFacesRight) {
  const int w = kChopperWidth, h = kChopperHeight;
  Image sheet(8 * w, 4 * h + 32);
  const ChopperPose poses[4] = {ChopperPose::Hover, ChopperPose::Climb, ChopperPose::Cruise, ChopperPose::Firing};
  for (int row = 0; row < 4; ++row)
    for (int f = 0; f < 4; ++f) {
      const Image right = DrawChopper(look, poses[row], f);
      const Image left = right.FlippedX();
      sheet.Paste(homeFacesRight ? right : left, f * w, row * h);
      sheet.Paste(homeFacesRight ? left : right, (4 + f) * w, row * h);
    }
  for (int f = 0; f < 8; ++f) sheet.Paste(DrawChopperExplosion(w, f), f * w, 4 * h);
  return sheet;
}

void WriteModelFile(const std::filesystem::path& file, const std::string& title, const std::string& note,
                    const ModelStats& s) {
  const std::string lines[10] = {title, std::to_string(s.number), std::to_string(s.armour), std::to_string(s.fuel),
                                 std::to_string(s.rockets), std::to_string(s.bombs), note,
                                 std::to_string(kChopperWidth), std::to_string(kChopperHeight),
                                 std::to_string(s.speed)};
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(file.string() + ": cannot create the model file");
  // The game reads lines ended by carriage returns.
  for (const std::string& line : lines) out << line << "\r\n";
  if (!out.flush()) throw std::runtime_error(file.string() + ": cannot write the model file");
}

}  // namespace

void WriteModels(const std::filesystem::path& gameDir) {
  const ModelStats stats;
  const auto left = gameDir / "Models" / "PLeft" / "LALW_1";
  const auto right = gameDir / "Models" / "PRight" / "LALW_1";
  WriteModelFile(left / "Model.mdl", "LALW-1 Green Kestrel", "Player 1, home facing right", stats);
  WriteBmp(left / "Model.bmp", BuildSheet(GreenChopper(), true));
  WriteModelFile(right / "Model.mdl", "LALW-1 Red Kestrel", "Player 2, home facing left", stats);
  WriteBmp(right / "Model.bmp", BuildSheet(RedChopper(), false));
}

}  // namespace hk::content
