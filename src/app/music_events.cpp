// The window's side of the music: a random track on every mode change, and
// the same track again when it has played to its end.
#include "app/tfrmdd.h"
#include "audio/playlist.h"

namespace hk {

void TfrmDD::PlayRandomTrack() {
  if (MusicPlayer) hk::PlayRandomTrack(*MusicPlayer, GameDir, Random);
}

void TfrmDD::MusicPlayerNotifyPlayerState(int state) {
  if (MusicPlayer) MusicPlayerStateChanged(*MusicPlayer, state);
}

}  // namespace hk
