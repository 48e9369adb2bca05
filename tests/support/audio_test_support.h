// What the sound tests share: a platform that only answers the audio calls,
// WAVE files assembled chunk by chunk, a scratch directory, and mixing into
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
#include "platform/platform.h"
#include "runtime/sound/sound_device.h"
#include "temp_dir.h"

namespace hk::test {

// Stands in for the platform when sound code is tested and builds the WAVE bytes that code reads.
// A test sets the public fields that steer the answers, such as the shared mixer or a failure for
// an operation, then reads back what the calls recorded: the mixer opened, the closes and the
// notes. The other overrides are inert stubs. Apart from the class, FmtChunk and Pcm16 produce
// chunk contents, RiffFile joins the chunks into one file image, and MixFrames captures a mixer's
// output in memory.
class FakeAudioPlatform : public Platform {
 public:
  std::uint32_t GetTickCount() override { return 0; }
  std::string CurrentDirectory() override { return "."; }
  HResult SetDisplayMode(int, int, int) override { return DD_OK; }
  void Present(const TPixelCanvas&) override {}
  void ReadKeyboard(std::array<std::uint8_t, 256>& keys) override { keys.fill(0); }
  MouseReading TakeMouseReading() override { return {}; }
  TMixer* AudioMixer() override { return sharedMixer; }
  bool OpenAudio(TMixer& mixer) override {
    // Recorded before the answer, so a refused open still shows which mixer was offered. The
    // pointer is not owned.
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
    notes.push_back(field + " " + std::string(operation));
  }
  HResult InjectedFailure(std::string_view operation) override {
    // The key must match the operation's text exactly; an operation without an entry succeeds with
    // DD_OK.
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

// A RIFF file of chunks; odd-sized chunks get their pad byte.
struct WaveChunk {
  std::string id;
  std::vector<std::uint8_t> body;
};

// Low byte first; bits above the sixteenth are dropped, so 0x12345 is stored as 45 23.
inline void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

inline std::vector<std::uint8_t> RiffFile(const std::vector<WaveChunk>& chunks, const std::string& form = "WAVE",
                                          const std::string& riff = "RIFF") {
  std::vector<std::uint8_t> body(form.begin(), form.end());
  for (const WaveChunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // The size excludes the pad byte: a 3-byte body is announced as 3 but takes up 4.
    PutU32(body, static_cast<std::uint32_t>(c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2) body.push_back(0);
  }
  std::vector<std::uint8_t> file(riff.begin(), riff.end());
  // Counts the form tag and the chunks but not the 8 bytes before them: a 16-byte and a 3-byte
  // chunk give 4 + 24 + 12 = 40, in a file of 48.
  PutU32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A "fmt " chunk body; a non-PCM tag gets its count of extra bytes.
inline WaveChunk FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                          const std::vector<std::uint8_t>& extra = {}) {
  WaveChunk c{"fmt ", {}};
  // Bytes per frame over all channels: 2 channels of 16 bits give 4, and at 44100 frames a second
  // 176400 bytes.
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  PutU16(c.body, tag);
  PutU16(c.body, channels);
  PutU32(c.body, rate);
  PutU32(c.body, rate * block);
  PutU16(c.body, block);
  PutU16(c.body, bits);
  // A PCM body ends here at 16 bytes and ignores extra; other tags write the count even when it is
  // 0, making 18 bytes or more.
  if (tag != WAVE_FORMAT_PCM) {
    PutU16(c.body, static_cast<std::uint32_t>(extra.size()));
    c.body.insert(c.body.end(), extra.begin(), extra.end());
  }
  return c;
}

// The 22 extra bytes of WAVE_FORMAT_EXTENSIBLE with a standard sub-format.
inline std::vector<std::uint8_t> ExtensibleExtra(std::uint16_t bits, std::uint16_t subTag) {
  std::vector<std::uint8_t> extra;
  PutU16(extra, bits);
  PutU32(extra, 0);
  // Written as 32 bits, the tag fills the first 4 of the sub-format's 16 bytes; the 12 below
  // complete it.
  PutU32(extra, subTag);
  for (std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) extra.push_back(b);
  return extra;
}

inline std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  for (std::int16_t s : samples) PutU16(out, static_cast<std::uint16_t>(s));
  return out;
}

inline std::vector<std::int16_t> MixFrames(TMixer& mixer, int frames) {
  // Two samples per frame. The non-zero fill lets samples that Mix leaves unwritten be told from
  // silence.
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 0x5555);
  mixer.Mix(out.data(), frames);
  return out;
}

}  // namespace hk::test
