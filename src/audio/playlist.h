// The music: a random track from the numbered set below GameDir, repeated
// from its start each time it ends.
#pragma once
#include <string>

#include "runtime/sound/music_player.h"
#include "game/game_random.h"

namespace hk {

// Reads the first line of gameDir + "\Music\Songs.num" as TrackCount, draws
// r uniformly from 0..TrackCount (0 counts as 1, so track 1 comes up twice as
// often) and opens and plays gameDir + "\Music\track<r>.mp3". Does not stop
// the player first. Throws std::runtime_error naming the file when it is
// missing or unreadable, or when its first line is not a whole number of 0
// or more.
void PlayRandomTrack(TMusicPlayer& player, const std::string& gameDir, GameRandom& random);

// The player's state report: the end of the track (kMusicStateEnded) starts
// it again from its beginning; other states are ignored.
void MusicPlayerStateChanged(TMusicPlayer& player, int state);

}  // namespace hk
