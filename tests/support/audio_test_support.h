// What the sound tests share: a platform that only answers the audio calls,
// a scratch directory (the WAVE writers are in file_writers.h), and mixing into
// memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/sound/mixer.h"
#include "runtime/sound/music_player.h"
#include "runtime/platform.h"
#include "runtime/sound/sound_device.h"
#include "file_writers.h"
#include "temp_dir.h"

namespace hk::test {

// Lets a test set the outcome of sound calls through public fields, then read back what the code
// under test did: the mixer it opened, how often it closed audio, and its sound notes in call
// order. Calls unrelated to sound get fixed neutral answers, so the clock stays at 0 and no key is
// down. Both mixer pointers are borrowed and never freed here.
class FakeAudioPlatform : public Platform {
 public:
  std::uint32_t GetTickCount() override { return 0; }
  std::string CurrentDirectory() override { return "."; }
  HResult SetDisplayMode(int, int, int) override { return DD_OK; }
  void Present(std::shared_ptr<const TPixelCanvas>) override {}
  void ReadKeyboard(std::array<std::uint8_t, 256>& keys) override { keys.fill(0); }
  MouseReading TakeMouseReading() override { return {}; }
  TMixer* AudioMixer() override { return sharedMixer; }
  bool OpenAudio(TMixer& mixer) override {
    // Recorded even when the open is refused, so a test can still see the attempt; closing does
    // not reset it.
    openedMixer = &mixer;
    return audioAvailable;
  }
  void CloseAudio() override { ++closeCount; }
  std::unique_ptr<TMusicPlayer> CreateMusicPlayer(TMixer&, std::function<void(int)>) override { return nullptr; }
  void ShowErrorBox(const std::string&, const std::string&) override {}
  void MinimizeWindow() override {}
  void MaximizeWindow() override {}
  void HideWindow() override {}
  void CloseWindow() override {}
  bool WindowClosed() const override { return false; }
  void RunModal(ModalDialog&) override {}
  void NoteSound(const std::string& field, std::string_view operation) override {
    // "ExplosionSound" with "restart" is kept as "ExplosionSound restart".
    notes.push_back(field + " " + std::string(operation));
  }
  HResult InjectedFailure(std::string_view operation) override {
    // An operation without an entry succeeds, and find, unlike operator[], adds none.
    const auto it = failures.find(std::string(operation));
    return it == failures.end() ? DD_OK : it->second;
  }

  bool audioAvailable = true;
  TMixer* sharedMixer = nullptr;
  TMixer* openedMixer = nullptr;
  int closeCount = 0;
  std::map<std::string, HResult> failures;
  std::vector<std::string> notes;
};

inline std::vector<std::int16_t> MixFrames(TMixer& mixer, int frames) {
  // Two samples per frame, so 3 frames give 6; the non-zero fill keeps samples left unwritten from
  // passing as silence.
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 0x5555);
  mixer.Mix(out.data(), frames);
  return out;
}

}  // namespace hk::test
