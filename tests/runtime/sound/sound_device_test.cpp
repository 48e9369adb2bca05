// The sound device and the game's sound operations, heard through the mixer:
// restarting, resuming, looping, stopping, duplicates and the output.
#include <gtest/gtest.h>

#include "audio/sound_ops.h"
#include "audio_test_support.h"

namespace hk {
namespace {

// Plays small hand-made buffers through a sound device backed by a fake platform and compares the
// mixed samples with exact numbers. The tests start and stop voices through the sound operations
// or the buffer itself, then pull frames from the device's mixer, and it is this pulling that
// moves the play positions, so no real time or output is involved. The fake platform collects the
// notes the operations leave and can be told to fail a call or to have no output. The last tests
// create the device themselves to check how it opens, shares and closes the output.
constexpr int kLength = 200;  // frames of the test effect

// Frame i of the effect is i + 1 on the left and -(i + 1) on the right, so
// every mixed frame tells which frame of which voice made it. 16-bit stereo
// at the mixer's rate: the conversion keeps every sample.
std::vector<std::int16_t> Ramp() {
  std::vector<std::int16_t> samples;
  // Counting from 1 keeps zero out of the effect, so a zero in the mix can only be silence.
  for (int i = 1; i <= kLength; ++i) {
    samples.push_back(static_cast<std::int16_t>(i));
    samples.push_back(static_cast<std::int16_t>(-i));
  }
  return samples;
}

// A frame is 2 channels of 2 bytes, hence the block size of 4 and the rate times 4 bytes per
// second.
TWaveFormat StereoFormat(std::uint32_t rate) { return {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, {}}; }

// Creates a buffer just as long as the bytes and fills it between Lock and Unlock. The size check
// comes before the copy because the copy trusts the locked area to hold them all. The label is
// what the sound operations' notes begin with.
SoundBufferRef MakeBuffer(TSoundDevice& device, const TWaveFormat& format, const std::vector<std::uint8_t>& bytes,
                          const char* label) {
  SoundBufferRef buffer;
  EXPECT_EQ(device.CreateSoundBuffer(format, static_cast<std::uint32_t>(bytes.size()), buffer), DD_OK);
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(buffer->Lock(&data, &size), DD_OK);
  EXPECT_EQ(size, bytes.size());
  std::copy(bytes.begin(), bytes.end(), data);
  EXPECT_EQ(buffer->Unlock(), DD_OK);
  buffer->Label = label;
  return buffer;
}

std::uint32_t Position(const SoundBufferRef& buffer) {
  // Starts from a value no test expects, so a call that leaves it unwritten can't pass for
  // position 0.
  std::uint32_t position = 0xFFFFFFFF;
  EXPECT_EQ(buffer->GetCurrentPosition(&position), DD_OK);
  return position;
}

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal check, because the next line dereferences the device.
    ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK);
    gun = MakeBuffer(*device, StereoFormat(TMixer::kDefaultRate), test::Pcm16(Ramp()), "GunSound");
  }
  std::vector<std::int16_t> Mix(int frames) { return test::MixFrames(device->Mixer(), frames); }
  // Consumes a frame: two calls in a row give neighbouring frames of a playing voice.
  std::int16_t NextLeft() { return Mix(1)[0]; }

  // Declared before the device so that it is destroyed after it: releasing the device closes the
  // output on this platform.
  test::FakeAudioPlatform platform;
  std::shared_ptr<TSoundDevice> device;
  SoundBufferRef gun;
};

TEST_F(SoundDeviceTest, PlayedOnceItStopsAtItsEndWithThePositionBackAtZero) {
  RestartSound(platform, gun);
  // Ten frames more than the effect has, so the silence after its end is heard too. The last
  // effect frame, 199, starts at sample 398 and holds 200.
  const auto heard = Mix(kLength + 10);
  EXPECT_EQ(heard[0], 1);
  EXPECT_EQ(heard[1], -1);
  EXPECT_EQ(heard[2 * (kLength - 1)], kLength);
  EXPECT_EQ(heard[2 * kLength], 0);
  EXPECT_FALSE(gun->IsPlaying());
  EXPECT_EQ(Position(gun), 0u);
}

TEST_F(SoundDeviceTest, TwoRestartsInARowStartFromTheBeginningEachTime) {
  RestartSound(platform, gun);
  Mix(120);
  RestartSound(platform, gun);
  // The rewind shows at once, before anything more is mixed.
  EXPECT_EQ(Position(gun), 0u);
  EXPECT_EQ(NextLeft(), 1);
  RestartSound(platform, gun);
  EXPECT_EQ(NextLeft(), 1);
  EXPECT_EQ(platform.notes, (std::vector<std::string>{"GunSound restart", "GunSound restart", "GunSound restart"}));
}

TEST_F(SoundDeviceTest, StopKeepsThePositionAndPlayGoesOnFromIt) {
  RestartSound(platform, gun);
  Mix(40);
  StopSound(platform, gun);
  EXPECT_EQ(Mix(10), std::vector<std::int16_t>(20, 0));
  // 40 frames of 4 bytes; the ten silent frames mixed after the stop did not move it.
  EXPECT_EQ(Position(gun), 40u * 4);
  gun->Play(0, 0, 0);
  EXPECT_EQ(NextLeft(), 41);
}

TEST_F(SoundDeviceTest, ResumeSoundDoesNotRewind) {
  RestartSound(platform, gun);
  Mix(30);
  ResumeSound(platform, gun);
  EXPECT_EQ(NextLeft(), 31);
  EXPECT_TRUE(gun->IsPlaying());
  EXPECT_FALSE(gun->IsLooping());
}

TEST_F(SoundDeviceTest, LoopingPlaysPastItsLengthUntilStopped) {
  PlaySoundLooping(platform, gun);
  EXPECT_TRUE(gun->IsLooping());
  const auto heard = Mix(kLength * 2 + 5);
  // Sample 400 is the left of frame 200, the first one past the end. Frame 404 is the fifth of the
  // third round and so holds 5.
  EXPECT_EQ(heard[2 * kLength], 1);  // round again
  EXPECT_EQ(heard[2 * (2 * kLength + 4)], 5);
  EXPECT_TRUE(gun->IsPlaying());
  StopSound(platform, gun);
  EXPECT_EQ(Mix(5), std::vector<std::int16_t>(10, 0));
  EXPECT_EQ(platform.notes, (std::vector<std::string>{"GunSound loop", "GunSound stop"}));
}

TEST_F(SoundDeviceTest, ADuplicateSharesTheSamplesAndPlaysBesideItsSource) {
  SoundBufferRef gun2;
  ASSERT_EQ(device->DuplicateSoundBuffer(gun, gun2), DD_OK);
  gun2->Label = "GunSound2";
  std::uint8_t *a = nullptr, *b = nullptr;
  std::uint32_t sizeA = 0, sizeB = 0;
  gun->Lock(&a, &sizeA);
  gun2->Lock(&b, &sizeB);
  EXPECT_EQ(a, b);  // no copy
  EXPECT_FALSE(gun2->IsPlaying());

  RestartSound(platform, gun);
  Mix(50);
  RestartSound(platform, gun2);
  const auto both = Mix(1);
  // The source is at its 51st frame while the duplicate plays its first, so the sum shows that
  // each voice has its own position.
  EXPECT_EQ(both[0], 51 + 1);
  EXPECT_EQ(both[1], -(51 + 1));
  EXPECT_EQ(Position(gun), 51u * 4);
  EXPECT_EQ(Position(gun2), 1u * 4);
  // Cutting one voice leaves the other.
  RestartSound(platform, gun2);
  // The source has moved on to 52 and the restarted duplicate is back at 1; without the rewind it
  // would add 2 and give 54.
  EXPECT_EQ(NextLeft(), 52 + 1);
}

TEST_F(SoundDeviceTest, VoicesAndMusicAddUpAndSaturate) {
  const auto format = StereoFormat(TMixer::kDefaultRate);
  SoundBufferRef a = MakeBuffer(*device, format, test::Pcm16(std::vector<std::int16_t>(16, 30000)), "A");
  SoundBufferRef b = MakeBuffer(*device, format, test::Pcm16(std::vector<std::int16_t>(16, 30000)), "B");
  SoundBufferRef c = MakeBuffer(*device, format, test::Pcm16(std::vector<std::int16_t>(16, -30000)), "C");
  a->Play(0, 0, 0);
  b->Play(0, 0, 0);
  // 30000 + 30000 is 60000, held at the 16-bit maximum rather than wrapping round.
  EXPECT_EQ(Mix(1), (std::vector<std::int16_t>{32767, 32767}));
  a->Stop();
  b->Stop();
  c->Play(0, 0, 0);
  const std::vector<std::int16_t> music = {-5000, 7000};
  ASSERT_EQ(device->Mixer().Music()->Write(music.data(), 1), 1u);
  // Left is -30000 - 5000 = -35000, held at -32768; right is -30000 + 7000 = -23000, which fits.
  EXPECT_EQ(Mix(1), (std::vector<std::int16_t>{-32768, -23000}));
  // Counts music frames only: two frames have been mixed by now, but just one had music in it.
  EXPECT_EQ(device->Mixer().Music()->FramesMixed(), 1u);
}

TEST_F(SoundDeviceTest, PositionsCountBytesOfTheBuffersOwnFormat) {
  // 8-bit mono at a quarter of the mixer's rate: one byte is four mixed frames.
  const TWaveFormat format{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, {}};
  SoundBufferRef low = MakeBuffer(*device, format, std::vector<std::uint8_t>(300, 128), "ButtonSound");
  low->Play(0, 0, 0);
  Mix(400);
  // 400 mixed frames at four to a byte.
  EXPECT_EQ(Position(low), 100u);
  EXPECT_EQ(low->SetCurrentPosition(0), DD_OK);
  EXPECT_EQ(Position(low), 0u);
  // The buffer's length is already out of range; the last byte is 299.
  EXPECT_EQ(low->SetCurrentPosition(300), E_INVALIDARG_CODE);
}

TEST_F(SoundDeviceTest, AMissingBufferIsLetBeWithoutANote) {
  const SoundBufferRef none;
  RestartSound(platform, none);
  ResumeSound(platform, none);
  PlaySoundLooping(platform, none);
  StopSound(platform, none);
  EXPECT_TRUE(platform.notes.empty());
}

TEST_F(SoundDeviceTest, RefusesFormatsItCannotPlay) {
  SoundBufferRef out;
  EXPECT_EQ(device->CreateSoundBuffer({WAVE_FORMAT_PCM, 6, 44100, 0, 12, 16, {}}, 12, out), E_INVALIDARG_CODE);
  // A block of 2 bytes contradicts two channels of 16 bits, which take 4.
  EXPECT_EQ(device->CreateSoundBuffer({WAVE_FORMAT_PCM, 2, 44100, 0, 2, 16, {}}, 12, out), E_INVALIDARG_CODE);
  EXPECT_EQ(device->CreateSoundBuffer(StereoFormat(44100), 0, out), E_INVALIDARG_CODE);
  EXPECT_FALSE(out);
}

TEST(DirectSoundCreateTest, AnInjectedFailureGivesItsCodeAndNoDevice) {
  test::FakeAudioPlatform platform;
  platform.failures["DirectSoundCreate"] = E_FAIL_CODE;
  std::shared_ptr<TSoundDevice> device;
  EXPECT_EQ(DirectSoundCreate(platform, device), E_FAIL_CODE);
  EXPECT_FALSE(device);
  // The failure comes before the output is opened, so there is nothing to close.
  EXPECT_EQ(platform.openedMixer, nullptr);
}

TEST(DirectSoundCreateTest, OpensTheOutputOnThePlatformsMixerAndClosesItWhenReleased) {
  test::FakeAudioPlatform platform;
  TMixer shared;
  platform.sharedMixer = &shared;
  std::shared_ptr<TSoundDevice> device;
  ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK);
  EXPECT_EQ(platform.openedMixer, &shared);
  EXPECT_EQ(&device->Mixer(), &shared);
  EXPECT_EQ(device->SetCooperativeLevel(DSSCL_EXCLUSIVE), DD_OK);
  // Set after the same call has succeeded: failures are looked up at each call, not when the
  // device is made.
  platform.failures["DSSetCooperativeLevel"] = ResultFromBits(0x88780032);
  EXPECT_EQ(device->SetCooperativeLevel(DSSCL_EXCLUSIVE), ResultFromBits(0x88780032));
  device.reset();
  EXPECT_EQ(platform.closeCount, 1);
}

TEST(DirectSoundCreateTest, WithoutAnOutputTheDeviceStillWorksAndSaysSoOnce) {
  test::FakeAudioPlatform platform;
  platform.audioAvailable = false;
  std::shared_ptr<TSoundDevice> device;
  ::testing::internal::CaptureStderr();
  // A missing output is no error here: creation succeeds and the lack is only told on stderr.
  ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no audio output"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);

  SoundBufferRef rotor = MakeBuffer(*device, StereoFormat(TMixer::kDefaultRate), test::Pcm16(Ramp()), "RotorSound");
  PlaySoundLooping(platform, rotor);
  EXPECT_TRUE(rotor->IsLooping());
  device.reset();
  EXPECT_EQ(platform.closeCount, 0);  // nothing was opened
  // A buffer that outlives its device still plays into the device's mixer.
  EXPECT_TRUE(rotor->IsPlaying());
}

}  // namespace
}  // namespace hk
