// The game's music: each track is a TSong that loops from its last bar back
// into its first.
#pragma once
#include <vector>

#include "sequencer.h"

namespace hk::content::sfx {

inline constexpr int kMusicRate = 44100;

// A calm minor-key theme for the menu.
TSong MenuSong();
// Driving battle themes, one in E minor, one in G major.
TSong BattleSong();
TSong ChargeSong();

// In track order: track1.mp3, track2.mp3, ...
std::vector<TSong> GameSongs();

}  // namespace hk::content::sfx
