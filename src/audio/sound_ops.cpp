/*
 * Turns each request for an effect into a short run of device calls, after noting the buffer's
 * Label with the platform.
 */
#include "audio/sound_ops.h"

namespace hk {

void RestartSound(Platform& platform, const SoundBufferRef& buffer) {
  if (!buffer) return;
  platform.NoteSound(buffer->Label, "restart");
  buffer->Stop();
  // Stop keeps the play position, so without this the sound would resume where it was cut.
  buffer->SetCurrentPosition(0);
  buffer->Play(0, 0, 0);
}

void ResumeSound(Platform& platform, const SoundBufferRef& buffer) {
  if (!buffer) return;
  platform.NoteSound(buffer->Label, "resume");
  buffer->Stop();
  buffer->Play(0, 0, 0);
}

void PlaySoundLooping(Platform& platform, const SoundBufferRef& buffer) {
  if (!buffer) return;
  platform.NoteSound(buffer->Label, "loop");
  buffer->Play(0, 0, DSBPLAY_LOOPING);
}

void StopSound(Platform& platform, const SoundBufferRef& buffer) {
  if (!buffer) return;
  platform.NoteSound(buffer->Label, "stop");
  buffer->Stop();
}

}  // namespace hk
