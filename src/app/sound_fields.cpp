// The window's seven sound fields: loading, duplicating and releasing them,
// and playing them the two ways the game plays effects.
#include <algorithm>

#include "app/tfrmdd.h"
#include "audio/sound_ops.h"
#include "audio/wave_file.h"

namespace hk {

void TfrmDD::LoadSoundField(SoundBufferRef& field, const char* name, const std::string& path) {
  // A failed load leaves the field with the buffer it held.
  SoundBufferRef loaded = LoadWaveSound(*DirectSound, path);
  loaded->Label = name;
  field = std::move(loaded);
  platform.NoteSound(name, "load");
}

void TfrmDD::DuplicateSoundField(SoundBufferRef& field, const char* name, const SoundBufferRef& source) {
  ReleaseSoundField(field, name);
  if (!source) return;
  // The result is not examined: a failed duplicate leaves the field empty,
  // and playing an empty field does nothing.
  DirectSound->DuplicateSoundBuffer(source, field);
  if (field) field->Label = name;
  platform.NoteSound(name, "duplicate");
}

void TfrmDD::ReleaseSoundField(SoundBufferRef& field, const char* name) {
  if (!field) return;
  field.reset();
  platform.NoteSound(name, "release");
}

void TfrmDD::RestartSound(const SoundBufferRef& buffer) { hk::RestartSound(platform, buffer); }

void TfrmDD::RestartSoundAt(const SoundBufferRef& buffer, const TSprite& source) {
  if (presentation.modern && buffer) {
    const float center = static_cast<float>(source.X) + static_cast<float>(source.Width) / 2.0f;
    const float half = static_cast<float>(kScreenWidth) / 2.0f;
    buffer->SetPlacement(std::clamp((center - half) / half, -1.0f, 1.0f));
  }
  RestartSound(buffer);
}

void TfrmDD::ResumeSound(const SoundBufferRef& buffer) { hk::ResumeSound(platform, buffer); }

}  // namespace hk
