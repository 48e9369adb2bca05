// The sound device over TMixer: static buffers whose samples are converted
// once to the mixer's format, each with its own voice in the mixer.
#include "runtime/sound/sound_device.h"

#include <SDL_audio.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <new>

#include "runtime/sound/mixer.h"
#include "runtime/platform.h"

namespace hk {

namespace {

// The fixed tail of the standard sub-format GUIDs; their first four bytes
// hold the plain format tag.
constexpr std::array<std::uint8_t, 12> kSubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kSubFormatOffset = 6;  // after valid bits (u16) and channel mask (u32)

// Expects a format that WaveFormatPlayable accepts: whatever is neither float nor 8-bit is taken
// for 16-bit. The LSB formats state that the bytes are little-endian, whatever the machine's own
// order is.
SDL_AudioFormat SdlFormatOf(const TWaveFormat& format) {
  if (SampleFormatTag(format) == WAVE_FORMAT_IEEE_FLOAT) return AUDIO_F32LSB;
  return format.BitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
}

// What a buffer and its duplicates share: the bytes as the game wrote them
// and, once unlocked, the frames the mixer plays.
struct TBufferData : TMixSamples {
  TWaveFormat Format;
  std::vector<std::uint8_t> Bytes;
};

// Each buffer owns one voice, while the bytes and frames in data_ may be shared with duplicates.
// Voice fields and Frames are touched here under the mixer's VoiceLock once the voice is added;
// Bytes and Format are read without it.
class TStaticSoundBuffer final : public TSoundBuffer {
 public:
  TStaticSoundBuffer(std::shared_ptr<TMixer> mixer, std::shared_ptr<TBufferData> data)
      : mixer_(std::move(mixer)), data_(std::move(data)) {
    // Set before AddVoice, so the voice already has its samples when the mixer first learns of it.
    voice_.Samples = data_;
    mixer_->AddVoice(voice_);
  }
  // The body runs before the members go, so the voice leaves the mixer while mixer_, data_ and
  // voice_ are all still alive.
  ~TStaticSoundBuffer() override { mixer_->RemoveVoice(voice_); }

  const std::shared_ptr<TBufferData>& Data() const { return data_; }

  // The pointer leads straight into the shared bytes. It stays good because Bytes keeps its size
  // after CreateSoundBuffer, and what is written through it is heard only after Unlock.
  HResult Lock(std::uint8_t** data, std::uint32_t* bytes) override {
    if (!data || !bytes) return E_INVALIDARG_CODE;
    *data = data_->Bytes.data();
    *bytes = static_cast<std::uint32_t>(data_->Bytes.size());
    return DD_OK;
  }

  // Converts into a local vector first and takes the lock only for the swap, so the mixer is not
  // held up by the conversion. If Convert fails, the old frames stay. Duplicates share data_, so
  // they get the new frames too.
  HResult Unlock() override {
    // Whole frames only: 10 bytes with a block alignment of 4 make 2 frames, and the last 2 bytes
    // are left out.
    const std::size_t frames = data_->Bytes.size() / data_->Format.BlockAlign;
    std::vector<std::int16_t> converted;
    if (frames > 0) {
      if (const HResult r = Convert(frames, converted); Failed(r)) return r;
    }
    {
      std::lock_guard guard(mixer_->VoiceLock());
      data_->Frames.swap(converted);
    }
    return DD_OK;  // the old frames go here, outside the lock
  }

  // Leaves the position alone, so a stopped sound goes on from where it stood; to start over, set
  // the position to 0 first.
  HResult Play(std::uint32_t, std::uint32_t, std::uint32_t flags) override {
    std::lock_guard guard(mixer_->VoiceLock());
    voice_.Playing = true;
    voice_.Looping = (flags & DSBPLAY_LOOPING) != 0;
    return DD_OK;
  }

  HResult Stop() override {
    std::lock_guard guard(mixer_->VoiceLock());
    voice_.Playing = false;
    return DD_OK;
  }

  // Takes bytes of the buffer's own format and keeps frames at the mixer's rate. For 16-bit mono
  // at 22050 Hz and a mixer at 44100 Hz, byte 1000 is source frame 500 and mixer frame 1000. A
  // byte inside a frame counts as that frame's start.
  HResult SetCurrentPosition(std::uint32_t bytePosition) override {
    const std::size_t size = data_->Bytes.size();
    if (bytePosition != 0 && bytePosition >= size) return E_INVALIDARG_CODE;
    const std::uint64_t sourceFrame = bytePosition / data_->Format.BlockAlign;
    std::lock_guard guard(mixer_->VoiceLock());
    voice_.Position = static_cast<std::size_t>(sourceFrame * static_cast<std::uint64_t>(mixer_->Rate()) /
                                               data_->Format.SamplesPerSec);
    return DD_OK;
  }

  // The way back from SetCurrentPosition, again rounding down, so a position may come back a
  // little earlier. With a 44100 Hz sound and a 22050 Hz mixer, source frame 3 is kept as mixer
  // frame 1 and read back as 2.
  HResult GetCurrentPosition(std::uint32_t* playBytePosition) const override {
    if (!playBytePosition) return E_INVALIDARG_CODE;
    std::size_t mixFrame;
    {
      std::lock_guard guard(mixer_->VoiceLock());
      mixFrame = voice_.Position;
    }
    const TWaveFormat& format = data_->Format;
    const std::uint64_t sourceFrame =
        static_cast<std::uint64_t>(mixFrame) * format.SamplesPerSec / static_cast<std::uint64_t>(mixer_->Rate());
    // The answer is held to the start of the last whole frame: 10 bytes at block alignment 4 give
    // at most byte 4. A buffer with no whole frame answers 0, and the test keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t lastFrame = data_->Bytes.size() / format.BlockAlign;
    *playBytePosition =
        static_cast<std::uint32_t>(std::min(sourceFrame, lastFrame > 0 ? lastFrame - 1 : 0) * format.BlockAlign);
    return DD_OK;
  }

  bool IsPlaying() const override {
    std::lock_guard guard(mixer_->VoiceLock());
    return voice_.Playing;
  }

  bool IsLooping() const override {
    std::lock_guard guard(mixer_->VoiceLock());
    return voice_.Playing && voice_.Looping;
  }

  void SetPlacement(float pan) override {
    std::lock_guard guard(mixer_->VoiceLock());
    voice_.Pan = pan;
  }

 private:
  // The whole frames of the buffer in the mixer's format, with SDL's
  // converter (which needs no initialised SDL).
  HResult Convert(std::size_t frames, std::vector<std::int16_t>& converted) const {
    const TWaveFormat& format = data_->Format;
    SDL_AudioCVT cvt;
    // Only a negative answer is a failure; 0 means that the formats already agree, and the same
    // path then copies the samples unchanged.
    if (SDL_BuildAudioCVT(&cvt, SdlFormatOf(format), static_cast<Uint8>(format.Channels),
                          static_cast<int>(format.SamplesPerSec), AUDIO_S16SYS, TMixer::kChannels, mixer_->Rate()) < 0)
      return E_FAIL_CODE;
    // The limit is divided rather than the size multiplied, so the check itself cannot overflow.
    // With a len_mult of 8 it lets through 268435455 bytes.
    const std::size_t inBytes = frames * format.BlockAlign;
    // The converter counts bytes in an int.
    if (inBytes > static_cast<std::size_t>(INT_MAX / cvt.len_mult)) return E_OUTOFMEMORY_CODE;
    try {
      // The converter works in place in a buffer len_mult times the input.
      std::vector<std::uint8_t> work(inBytes * static_cast<std::size_t>(cvt.len_mult));
      std::copy_n(data_->Bytes.data(), inBytes, work.data());
      cvt.buf = work.data();
      cvt.len = static_cast<int>(inBytes);
      if (SDL_ConvertAudio(&cvt) < 0) return E_FAIL_CODE;
      // len_cvt is the length in bytes after conversion, so 400 bytes make 200 values, counted
      // over all channels.
      converted.resize(static_cast<std::size_t>(cvt.len_cvt) / sizeof(std::int16_t));
      // A sound shorter than one output frame converts to nothing.
      if (!converted.empty()) std::memcpy(converted.data(), work.data(), converted.size() * sizeof(std::int16_t));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY_CODE;
    }
    return DD_OK;
  }

  std::shared_ptr<TMixer> mixer_;
  std::shared_ptr<TBufferData> data_;
  TMixerVoice voice_;
};

class TMixingSoundDevice final : public TSoundDevice {
 public:
  // The platform's mixer when it has one (it outlives every device and
  // buffer), else one of the device's own that the buffers keep alive.
  explicit TMixingSoundDevice(Platform& platform)
      : platform_(platform),
        mixer_(platform.AudioMixer() ? std::shared_ptr<TMixer>(std::shared_ptr<TMixer>(), platform.AudioMixer())
                                     : std::make_shared<TMixer>()) {}
  // Closes only what OpenOutput managed to open. Buffers may outlive the device, as they hold the
  // mixer themselves.
  ~TMixingSoundDevice() override {
    if (outputOpen_) platform_.CloseAudio();
  }

  // A failure here is reported but not returned: the device still works on its mixer, only
  // unheard.
  void OpenOutput() {
    outputOpen_ = platform_.OpenAudio(*mixer_);
    if (!outputOpen_) std::cerr << "Hoverkin: no audio output could be opened; the game plays without sound.\n";
  }

  HResult SetCooperativeLevel(std::uint32_t) override { return platform_.InjectedFailure("DSSetCooperativeLevel"); }

  HResult CreateSoundBuffer(const TWaveFormat& format, std::uint32_t bytes, SoundBufferRef& out) override {
    // After this check BlockAlign and SamplesPerSec are not zero, which the divisions in
    // TStaticSoundBuffer rely on.
    if (!WaveFormatPlayable(format) || bytes == 0) return E_INVALIDARG_CODE;
    try {
      auto data = std::make_shared<TBufferData>();
      data->Format = format;
      data->Bytes.assign(bytes, 0);
      out = std::make_shared<TStaticSoundBuffer>(mixer_, std::move(data));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY_CODE;
    }
    return DD_OK;
  }

  HResult DuplicateSoundBuffer(const SoundBufferRef& source, SoundBufferRef& out) override {
    // The cast gives null for an empty reference as well as for a buffer of another class, so one
    // test refuses both.
    const auto* original = dynamic_cast<const TStaticSoundBuffer*>(source.get());
    if (!original) return E_INVALIDARG_CODE;
    out = std::make_shared<TStaticSoundBuffer>(mixer_, original->Data());
    return DD_OK;
  }

  TMixer& Mixer() override { return *mixer_; }

  SoundBufferRef FindLoaded(const std::string& source, const TWaveFormat& format, const std::uint8_t* bytes,
                            std::size_t size) override {
    const auto found = loaded_.find(source);
    if (found == loaded_.end()) return nullptr;
    // The path alone is not enough: a file changed since it was loaded differs in format, size or
    // bytes and is not matched. Sizes are compared first, so memcmp stays within both blocks.
    const TBufferData& data = *found->second;
    if (!(data.Format == format) || data.Bytes.size() != size ||
        (size > 0 && std::memcmp(data.Bytes.data(), bytes, size) != 0))
      return nullptr;
    return std::make_shared<TStaticSoundBuffer>(mixer_, found->second);
  }

  void NoteLoaded(const std::string& source, const SoundBufferRef& buffer) override {
    if (const auto* loaded = dynamic_cast<const TStaticSoundBuffer*>(buffer.get())) loaded_[source] = loaded->Data();
  }

 private:
  Platform& platform_;
  std::shared_ptr<TMixer> mixer_;
  bool outputOpen_ = false;
  // The last buffer loaded from each file, for as long as the device lives.
  std::map<std::string, std::shared_ptr<TBufferData>> loaded_;
};

}  // namespace

std::uint16_t SampleFormatTag(const TWaveFormat& format) {
  if (format.FormatTag != WAVE_FORMAT_EXTENSIBLE) return format.FormatTag;
  const auto& extra = format.Extra;
  // 6 bytes before the GUID and its 16 bytes make 22; anything shorter has no whole sub-format to
  // read.
  if (extra.size() < kSubFormatOffset + 16) return 0;
  const std::uint8_t* guid = extra.data() + kSubFormatOffset;
  if (guid[2] != 0 || guid[3] != 0 || !std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), guid + 4)) return 0;
  // The tag is stored low byte first: 3 and 0 give 3, WAVE_FORMAT_IEEE_FLOAT.
  return static_cast<std::uint16_t>(guid[0] | (guid[1] << 8));
}

bool WaveFormatPlayable(const TWaveFormat& format) {
  const std::uint16_t tag = SampleFormatTag(format);
  const bool bitsOk = (tag == WAVE_FORMAT_PCM && (format.BitsPerSample == 8 || format.BitsPerSample == 16)) ||
                      (tag == WAVE_FORMAT_IEEE_FLOAT && format.BitsPerSample == 32);
  // The block alignment must be exactly one frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
  return bitsOk && (format.Channels == 1 || format.Channels == 2) && format.SamplesPerSec >= 100 &&
         format.SamplesPerSec <= 200000 && format.BlockAlign == format.Channels * format.BitsPerSample / 8;
}

HResult DirectSoundCreate(Platform& platform, std::shared_ptr<TSoundDevice>& out) {
  // Emptied first, so a caller never keeps an old device after a failure.
  out.reset();
  if (const HResult fault = platform.InjectedFailure("DirectSoundCreate"); fault != DD_OK) return fault;
  auto device = std::make_shared<TMixingSoundDevice>(platform);
  device->OpenOutput();
  out = std::move(device);
  return DD_OK;
}

}  // namespace hk
