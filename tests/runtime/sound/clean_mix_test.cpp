// The clean mix of the modern presentation: effects placed between the
// speakers, volumes, a master bus whose limiter keeps every sample off full
// scale, and holding everything still for a pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_test_support.h"

namespace hk {
namespace {

// Checks the mixer by playing known waves and reading back the interleaved 16-bit frames it makes.
// Tests fill buffers in this format, 4 bytes a frame at the mixer's own default rate, start them
// or queue music, then pull frames with Mix. Volume, placement and hold are settings of the mixer
// that belongs to the device. The fixture switches the clean mix on after creating the device; the
// last test leaves it off.
TWaveFormat Stereo() { return {WAVE_FORMAT_PCM, 2, TMixer::kDefaultRate, TMixer::kDefaultRate * 4, 4, 16, {}}; }

// A square wave at full scale on both sides, `frames` long: the loudest a
// sound can be.
std::vector<std::int16_t> LoudSquare(int frames) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < frames; ++i) {
    // The sign changes every 50 frames: frames 0 to 49 are -32768, 50 to 99 are 32767, and so on.
    const std::int16_t v = (i / 50) % 2 ? 32767 : -32768;
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

// Makes a buffer exactly as long as the samples and copies them in between Lock and Unlock. The
// samples must be left and right in turn, as Stereo() describes them.
SoundBufferRef Buffer(TSoundDevice& device, const std::vector<std::int16_t>& samples) {
  SoundBufferRef b;
  const std::vector<std::uint8_t> bytes = test::Pcm16(samples);
  EXPECT_EQ(device.CreateSoundBuffer(Stereo(), static_cast<std::uint32_t>(bytes.size()), b), DD_OK);
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  b->Lock(&data, &size);
  std::copy(bytes.begin(), bytes.end(), data);
  b->Unlock();
  return b;
}

// Root mean square of one side, 0 for left and 1 for right, stepping over the other side's
// samples. It needs at least one frame. For {3, 0, 4, 0} the left side gives the root of (9 + 16)
// / 2, about 3.5.
double Rms(const std::vector<std::int16_t>& s, int channel) {
  double sum = 0;
  for (std::size_t i = static_cast<std::size_t>(channel); i < s.size(); i += 2) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() / 2));
}

class CleanMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK);
    device->Mixer().SetCleanMix(true);
  }
  std::vector<std::int16_t> Mix(int frames) { return test::MixFrames(device->Mixer(), frames); }

  // Declared before the device that is created from it, so it is destroyed after it.
  test::FakeAudioPlatform platform;
  std::shared_ptr<TSoundDevice> device;
};

TEST_F(CleanMixTest, ManyLoudVoicesAndMusicNeverReachFullScale) {
  std::vector<SoundBufferRef> voices;
  for (int i = 0; i < 6; ++i) {
    voices.push_back(Buffer(*device, LoudSquare(20000)));
    // Odd voices go fully left and even ones fully right, so three full-scale waves pile up on
    // each side.
    voices.back()->SetPlacement(i % 2 ? -1.0f : 1.0f);
    voices.back()->Play(0, 0, 0);
  }
  const std::vector<std::int16_t> music = LoudSquare(8000);
  // The length counts frames, not samples: 8000 frames are the 16000 values in the vector.
  device->Mixer().Music()->Write(music.data(), 8000);
  const auto out = Mix(20000);
  // The cast cuts off the fraction; the added 1 leaves room for rounding.
  const int ceiling = static_cast<int>(TMixer::kLimiterCeiling * 32767.0f) + 1;
  int peak = 0;
  for (std::int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  EXPECT_LE(peak, ceiling);
  EXPECT_LT(peak, 32767) << "no sample at full scale";
  EXPECT_GT(peak, ceiling * 9 / 10) << "the limiter holds the level, it does not silence it";
}

// Under the saturator's knee the sound passes exactly as summed.
TEST_F(CleanMixTest, AQuietSoundPassesAtTheMasterGainUnchangedInShape) {
  std::vector<std::int16_t> quiet;
  for (int i = 0; i < 400; ++i) {
    // The two sides carry opposite signs, so swapped or blended channels would show.
    quiet.push_back(static_cast<std::int16_t>(1000 + i));
    quiet.push_back(static_cast<std::int16_t>(-1000 - i));
  }
  SoundBufferRef a = Buffer(*device, quiet);
  SoundBufferRef b = Buffer(*device, quiet);
  a->Play(0, 0, 0);
  b->Play(0, 0, 0);
  const auto out = Mix(400);
  for (int i = 0; i < 400; i += 37) {
    // Two equal buffers play, hence the factor 2: frame 37 expects 2074 times the gain. The
    // comparison has no tolerance, so a gain that makes this product fractional would fail.
    const double expected = 2 * (1000 + i) * TMixer::kMasterGain;
    EXPECT_EQ(out[2 * i], expected) << i;
    EXPECT_EQ(out[2 * i + 1], -expected) << i;
  }
}

// Where a sound is placed, which side hears it louder; in the middle, or
// with stereo off, both the same.
struct Placement {
  float pan;
  bool stereo;
  int louder;  // 0 left, 1 right, -1 neither
};
class PlacementTest : public CleanMixTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, TheSideOfTheScreenIsTheSideHeard) {
  const Placement p = GetParam();
  device->Mixer().SetStereo(p.stereo);
  std::vector<std::int16_t> tone;
  for (int i = 0; i < 2000; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    tone.push_back(v);
    tone.push_back(v);
  }
  SoundBufferRef b = Buffer(*device, tone);
  b->SetPlacement(p.pan);
  b->Play(0, 0, 0);
  const auto out = Mix(2000);
  const double left = Rms(out, 0), right = Rms(out, 1);
  // Without this, silence on both sides would pass the check for equal loudness.
  ASSERT_GT(left + right, 1000.0);
  if (p.louder < 0) {
    EXPECT_NEAR(left, right, 1.0);
  } else {
    const double near = p.louder == 0 ? left : right, far = p.louder == 0 ? right : left;
    EXPECT_GT(near, far * 2.0) << "the far side is clearly quieter";
    EXPECT_GT(far, 0.0) << "but not silent";
  }
}

INSTANTIATE_TEST_SUITE_P(Pan, PlacementTest,
                         ::testing::Values(Placement{-1.0f, true, 0}, Placement{1.0f, true, 1},
                                           Placement{0.0f, true, -1}, Placement{-1.0f, false, -1},
                                           Placement{1.0f, false, -1}));

TEST_F(CleanMixTest, VolumesScaleMusicAndEffectsApart) {
  std::vector<std::int16_t> flat(2 * 100, 4000);
  SoundBufferRef b = Buffer(*device, flat);
  device->Mixer().SetEffectsVolume(50);
  b->Play(0, 0, 0);
  // Half volume is expected to leave a quarter of the amplitude: 4000 becomes 1000 before the
  // master gain.
  EXPECT_NEAR(Mix(1)[0], 4000 * 0.25 * TMixer::kMasterGain, 10.0);
  // With the effect stopped, the checks below hear the music alone.
  b->Stop();
  device->Mixer().SetMusicVolume(0);
  device->Mixer().Music()->Write(flat.data(), 10);
  EXPECT_EQ(Mix(1)[0], 0);
  device->Mixer().SetMusicVolume(100);
  EXPECT_NEAR(Mix(1)[0], 4000 * TMixer::kMasterGain, 40.0);
}

TEST_F(CleanMixTest, HeldTheOutputIsSilentAndNothingMovesOn) {
  std::vector<std::int16_t> flat(2 * 100, 4000);
  SoundBufferRef b = Buffer(*device, flat);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // Moves the sound off its start first, so a hold that rewound it would show in the position.
  Mix(30);
  std::uint32_t before = 0, after = 0;
  b->GetCurrentPosition(&before);
  device->Mixer().Music()->Write(flat.data(), 50);
  device->Mixer().SetHeld(true);
  // 40 frames are 80 samples, left and right.
  EXPECT_EQ(Mix(40), std::vector<std::int16_t>(80, 0));
  b->GetCurrentPosition(&after);
  EXPECT_EQ(after, before) << "the rotor stands where it was";
  EXPECT_EQ(device->Mixer().Music()->Buffered(), 50u) << "the music waits";
  device->Mixer().SetHeld(false);
  EXPECT_NE(Mix(1)[0], 0);
}

TEST(ClassicMix, HoldingWorksOnTheClassicMixToo) {
  test::FakeAudioPlatform platform;
  std::shared_ptr<TSoundDevice> device;
  ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK);
  std::vector<std::int16_t> flat(2 * 100, 4000);
  SoundBufferRef b = Buffer(*device, flat);
  b->Play(0, 0, 0);
  device->Mixer().SetHeld(true);
  EXPECT_EQ(test::MixFrames(device->Mixer(), 1), (std::vector<std::int16_t>{0, 0}));
  device->Mixer().SetHeld(false);
  // The clean mix was not switched on here, so the 4000 comes out without the master gain.
  EXPECT_EQ(test::MixFrames(device->Mixer(), 1), (std::vector<std::int16_t>{4000, 4000}))
      << "the classic sum, bit for bit, and from where it stood";
}

}  // namespace
}  // namespace hk
