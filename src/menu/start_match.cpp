// StartMatch: what a click on the game button runs. A load that fails
// half-way gives the menu back its own sprites and logo before the error is
// shown, so the players can choose another map.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "app/tfrmdd.h"

namespace hk {

std::vector<ai::ComputerChoice> TfrmDD::ComputerPlayers() const {
  if (commandLineComputers) return *commandLineComputers;
  return presentation.modern ? ComputerChoices(settings.seats) : std::vector<ai::ComputerChoice>{};
}

void TfrmDD::StartMatch() {
  // Online, only the host starts a match, once the other player is there.
  if (online && !online->MayStartMatch()) return;
  // Online, each side's keys come from its own player: no computer takes a
  // seat, or the two machines would step different keys.
  computers = ai::ComputerSeats(online ? std::vector<ai::ComputerChoice>{} : ComputerPlayers(), computerSeed);
  SurfaceRef logo = BackgroundSurface;
  std::array<SurfaceRef, 6> menuSurfaces;
  for (std::size_t i = 0; i < menuSurfaces.size(); ++i) menuSurfaces[i] = ScreenSlots[i].Surface;
  // A new match ends the recording of the one before; the pictures this one
  // loads are noted for its own.
  EndRecording();
  std::set<std::string> pictures;
  if (MatchRecorded) PictureLog = &pictures;
  try {
    LoadLevel(LeftModelDir(), RightModelDir(), MapPath());
  } catch (...) {
    PictureLog = nullptr;
    bool replaced = BackgroundSurface != logo;
    for (std::size_t i = 0; i < menuSurfaces.size(); ++i) replaced |= ScreenSlots[i].Surface != menuSurfaces[i];
    logo.reset();
    for (SurfaceRef& s : menuSurfaces) s.reset();
    // After a fatal error the window is gone: nothing to put back. A rebuilt
    // menu also starts its pointer afresh, off the game button, so a button
    // still held does not retry the same load on the next pass.
    if (replaced && !Closed()) LoadMenuScreen();
    throw;
  }
  PictureLog = nullptr;
  if (MatchRecorded) BeginRecording(pictures);
  PlayRandomTrack();
}

}  // namespace hk
