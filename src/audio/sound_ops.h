// The three ways the game plays an effect, and stopping one. Each notes what
// it did for the headless trace; a missing buffer is let be without a note.
// The device's results are ignored, as the game ignores them.
#pragma once
#include "runtime/platform.h"
#include "runtime/sound/sound_device.h"

namespace hk {

// Stop, back to the start, play once: a new shot cuts the previous one.
void RestartSound(Platform& platform, const SoundBufferRef& buffer);
// Stop, then play once from where it stands (the menu button).
void ResumeSound(Platform& platform, const SoundBufferRef& buffer);
// Play until stopped, from where it stands (the rotor).
void PlaySoundLooping(Platform& platform, const SoundBufferRef& buffer);
// Halt, keeping the position.
void StopSound(Platform& platform, const SoundBufferRef& buffer);

}  // namespace hk
