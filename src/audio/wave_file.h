// Loading a RIFF WAVE effect into a static sound buffer: the chunk walk the
// game has always done, with every fault reported as an error naming the file.
#pragma once
#include <string>

#include "runtime/sound/sound_device.h"

namespace hk {

// Loads the WAVE file at `path` (written as the game writes data paths,
// GameDir + "\Sound\gun.wav") into a new buffer of exactly its sample data.
// The "fmt " chunk may stand anywhere among the form's chunks, and "data" is
// searched again from the first chunk. Throws std::runtime_error:
// "Could not find " + the host path when there is no file; otherwise a
// message with the host path and the fault (not RIFF WAVE, no or short
// "fmt ", no "data", a chunk running past the end of the file, an
// unsupported sample format, a refusal of the device).
SoundBufferRef LoadWaveSound(TSoundDevice& device, const std::string& path);

}  // namespace hk
