// LoadWaveSound: the chunk walk, its errors, and every playable format heard
// at its length in the mixed output.
#include "audio/wave_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "audio_test_support.h"
#include "runtime/file_path.h"
#include "case_name.h"

namespace hk {
namespace {

using test::FmtChunk;
using test::RiffFile;
using test::WaveChunk;

// Six bytes are three frames of the 16-bit mono format in kFmt. The even length means that this
// chunk needs no pad byte.
const std::vector<std::uint8_t> kData = {1, 2, 3, 4, 5, 6};

class WaveFileTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
  // device.
  void SetUp() override { ASSERT_EQ(DirectSoundCreate(platform, device), DD_OK); }

  // Writes the file as "\Sound\<name>" below the scratch directory and loads
  // it by the path the game would use.
  SoundBufferRef Load(const std::vector<std::uint8_t>& file, const std::string& name = "effect.wav") {
    // Writing under a name already used replaces the file, which the sharing test below uses to
    // change a sound between two loads.
    scratch.Write("Sound/" + name, file);
    return LoadWaveSound(*device, GamePath(name));
  }
  // Builds the path with backslashes although the file was written with slashes, so each load also
  // exercises the conversion to a host path.
  std::string GamePath(const std::string& name) const { return scratch.str() + "\\Sound\\" + name; }

  test::TempDir scratch;
  test::FakeAudioPlatform platform;
  std::shared_ptr<TSoundDevice> device;
};

// Returns a copy of the locked bytes, so the result can be compared without holding on to the
// buffer's memory.
std::vector<std::uint8_t> Contents(TSoundBuffer& buffer) {
  std::uint8_t* data = nullptr;
  std::uint32_t bytes = 0;
  EXPECT_EQ(buffer.Lock(&data, &bytes), DD_OK);
  return {data, data + bytes};
}

struct LayoutCase {
  const char* name;
  std::vector<WaveChunk> chunks;
};

class WaveLayoutTest : public WaveFileTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WaveLayoutTest, FindsFmtAndDataWhereverTheyStand) {
  const SoundBufferRef buffer = Load(RiffFile(GetParam().chunks));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(Contents(*buffer), kData);
}

// One channel of 16 bits at 22050 Hz, so a frame takes 2 bytes and a second takes 44100.
const WaveChunk kFmt = FmtChunk(WAVE_FORMAT_PCM, 1, 22050, 16);

// Chunks are padded to an even length: the LIST body of 5 bytes takes up 6 in the file, and the
// junk bodies of 1 and 3 bytes take 2 and 4. A walk that stepped by the bare size would read the
// next header one byte early.
INSTANTIATE_TEST_SUITE_P(Layouts, WaveLayoutTest,
                         ::testing::Values(LayoutCase{"FmtThenData", {kFmt, {"data", kData}}},
                                           // An odd-sized chunk is followed by its pad byte.
                                           LayoutCase{"FmtAfterOddList",
                                                      {{"LIST", {'I', 'N', 'F', 'O', 'x'}}, kFmt, {"data", kData}}},
                                           LayoutCase{"DataAfterOtherChunks",
                                                      {kFmt, {"fact", {0, 0, 0, 0}}, {"junk", {7}}, {"data", kData}}},
                                           // "data" is searched again from the first chunk.
                                           LayoutCase{"DataBeforeFmt", {{"data", kData}, {"junk", {1, 2, 3}}, kFmt}}),
                         test::CaseName());

TEST_F(WaveFileTest, MissingFileIsCouldNotFindWithTheHostPath) {
  try {
    // Nothing was written under this name. The expected message has slashes where the path passed
    // in has backslashes.
    LoadWaveSound(*device, GamePath("button.wav"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not find " + scratch.str() + "/Sound/button.wav");
  }
}

struct BadFileCase {
  const char* name;
  std::vector<std::uint8_t> file;
  // Only a part of the message, searched for anywhere after the file name.
  const char* fault;
};

class WaveFaultTest : public WaveFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(WaveFaultTest, NamesTheFileAndTheFault) {
  try {
    Load(GetParam().file, "bad.wav");
    // Reached only when the load raised nothing. FAIL records the failure and returns from the
    // test; it does not throw, so the catch below does not see it.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the message starts with the file name.
    EXPECT_EQ(message.rfind(scratch.str() + "/Sound/bad.wav: ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;
  }
}

std::vector<std::uint8_t> TruncatedData() {
  std::vector<std::uint8_t> file = RiffFile({kFmt, {"data", std::vector<std::uint8_t>(100, 9)}});
  // The cut removes 90 of the 100 data bytes while the chunk header still announces 100, so the
  // chunk claims more than the 10 bytes that remain.
  file.resize(file.size() - 90);
  return file;
}

std::vector<std::uint8_t> ShortFmt() {
  WaveChunk fmt = kFmt;
  // The first 14 bytes of a "fmt " body end just before the bits per sample, so the sample format
  // cannot be determined from what is left.
  fmt.body.resize(14);
  return RiffFile({fmt, {"data", kData}});
}

// The cases go from the outer header through the chunks to the sample format, the device and the
// length. "ExtensibleAlaw" shows that an extensible header is judged by the sub-format inside it,
// not by its outer tag. "EmptyData" is well formed as a file and is turned down only when the
// device is asked for a buffer of 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, WaveFaultTest,
    ::testing::Values(
        BadFileCase{"NotRiff", RiffFile({kFmt, {"data", kData}}, "WAVE", "RIFX"), "not a RIFF WAVE file"},
        BadFileCase{"NotWave", RiffFile({kFmt, {"data", kData}}, "AVI "), "not a RIFF WAVE file"},
        BadFileCase{"TooShortForRiff", {'R', 'I', 'F', 'F', 4, 0}, "not a RIFF WAVE file"},
        BadFileCase{"NoFmt", RiffFile({{"data", kData}}), "no \"fmt \" chunk"},
        BadFileCase{"FmtOf14Bytes", ShortFmt(), "\"fmt \" chunk is 14 bytes long"},
        BadFileCase{"NoData", RiffFile({kFmt, {"LIST", {1, 2}}}), "no \"data\" chunk"},
        BadFileCase{"ChunkPastTheEnd", TruncatedData(), "\"data\" chunk (100 bytes) runs past the end of the file"},
        BadFileCase{"AdpcmTag", RiffFile({FmtChunk(2, 1, 22050, 4, {0, 0}), {"data", kData}}),
                    "unsupported sample format (compressed (ADPCM) samples, 1 channels, 4 bits, 22050 Hz"},
        BadFileCase{"Pcm24", RiffFile({FmtChunk(WAVE_FORMAT_PCM, 1, 22050, 24), {"data", kData}}),
                    "unsupported sample format"},
        BadFileCase{
            "ExtensibleAlaw",
            RiffFile({FmtChunk(WAVE_FORMAT_EXTENSIBLE, 1, 8000, 8, test::ExtensibleExtra(8, 6)), {"data", kData}}),
            "unsupported sample format"},
        BadFileCase{"EmptyData", RiffFile({kFmt, {"data", {}}}),
                    "the sound device refused its buffer of 0 bytes: a value it was given is out of range"},
        // A minute is the longest sound: here a minute and a second at 100 Hz.
        BadFileCase{"LongerThanAMinute",
                    RiffFile({FmtChunk(WAVE_FORMAT_PCM, 1, 100, 8), {"data", std::vector<std::uint8_t>(6100, 128)}}),
                    "the sound lasts 61 seconds, longer than the 60 a sound of the game may last"}),
    test::CaseName());

// A device that has no room for anything.
class RefusingDevice : public TSoundDevice {
 public:
  HResult SetCooperativeLevel(std::uint32_t) override { return DD_OK; }
  // Leaves the reference untouched and reports lack of memory, the reason that the test below
  // expects to read in words.
  HResult CreateSoundBuffer(const TWaveFormat&, std::uint32_t, SoundBufferRef&) override { return E_OUTOFMEMORY_CODE; }
  HResult DuplicateSoundBuffer(const SoundBufferRef&, SoundBufferRef&) override { return E_FAIL_CODE; }
  TMixer& Mixer() override { return mixer; }
  TMixer mixer;
};

TEST_F(WaveFileTest, RefusalOfTheDeviceNamesFileAndReasonInWords) {
  // The file is written directly because Load would use the fixture's own device and not the
  // refusing one. Its data chunk is kData, hence the 6 bytes in the message.
  scratch.Write("Sound/gun.wav", RiffFile({kFmt, {"data", kData}}));
  RefusingDevice refusing;
  try {
    LoadWaveSound(refusing, GamePath("gun.wav"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), (scratch.str() + "/Sound/gun.wav: the sound device refused its buffer of 6 bytes: "
                                            "not enough memory")
                               .c_str());
  }
}

// A sound of exactly a minute still plays.
TEST_F(WaveFileTest, AMinuteOfSoundLoads) {
  // At 100 Hz with one byte per frame, 6000 bytes last exactly 60 seconds. The limit therefore
  // includes the full minute, while the 6100 bytes of the fault case last 61 seconds and are
  // refused.
  const SoundBufferRef buffer =
      Load(RiffFile({FmtChunk(WAVE_FORMAT_PCM, 1, 100, 8), {"data", std::vector<std::uint8_t>(6000, 128)}}));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(Contents(*buffer).size(), 6000u);
}

// A file far longer than any sound is refused by its size before a byte of it
// is read: 200 MB (sparse, so the test writes next to nothing).
TEST_F(WaveFileTest, AHugeFileIsRefusedUnread) {
  // The header describes only 4 bytes of data and stays as it is when the file grows. Its chunk
  // sizes therefore give no reason to refuse the file; only the size of the file does.
  const std::vector<std::uint8_t> head =
      RiffFile({FmtChunk(WAVE_FORMAT_PCM, 2, 44100, 16), {"data", std::vector<std::uint8_t>(4, 0)}});
  const std::string file = scratch.Write("Sound/huge.wav", head);
  // 200 shifted left by 20 is 200 × 1048576 = 209715200, the number expected in the message.
  std::filesystem::resize_file(file, 200ULL << 20);
  try {
    LoadWaveSound(*device, GamePath("huge.wav"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(scratch.str() + "/Sound/huge.wav: it is 209715200 bytes long", 0), 0u) << message;
  }
}

// Each playable format, held at one level (or one per channel), played once:
// heard for its duration at the mixer's rate, at its level, then silent.
struct FormatCase {
  const char* name;
  WaveChunk fmt;
  std::vector<std::uint8_t> data;
  // Repeats the rate given in fmt, and sourceFrames repeats the number of frames in data. The test
  // computes the expected length from these two, so they must be changed together with the file's
  // contents.
  std::uint32_t rate;
  int sourceFrames;
  int left, right;  // the level expected on each channel, S16
};

// Here a frame is one sample for every channel, so a stereo frame is appended whole and the
// channels stay interleaved.
std::vector<std::uint8_t> Repeat(const std::vector<std::uint8_t>& frame, int count) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

std::vector<std::uint8_t> FloatFrame(float value) {
  std::vector<std::uint8_t> bytes(4);
  // Copies the bit pattern of the float; a conversion to an integer would lose the value.
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

class WaveFormatTest : public WaveFileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WaveFormatTest, IsHeardForItsDurationAtTheMixerRate) {
  const FormatCase& c = GetParam();
  const SoundBufferRef buffer = Load(RiffFile({c.fmt, {"data", c.data}}));
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->Play(0, 0, 0), DD_OK);

  TMixer& mixer = device->Mixer();
  // The length scales with the ratio of the rates: at a mixer rate of 44100, 2205 frames at 11025
  // Hz become 8820. The product is formed in 64 bits so that it cannot overflow before the
  // division.
  const int expected = static_cast<int>(static_cast<std::int64_t>(c.sourceFrames) * mixer.Rate() / c.rate);
  int heard = 0;
  std::vector<std::int16_t> middle;
  // The second condition ends the loop for a sound that never stops. The count then reaches twice
  // the expected length and the check below fails, where otherwise the test would hang.
  while (buffer->IsPlaying() && heard < expected * 2) {
    const auto frame = test::MixFrames(mixer, 1);
    // The level is taken halfway through, well away from the start and the end of the sound.
    if (heard == expected / 2) middle = frame;
    ++heard;
  }
  EXPECT_EQ(heard, expected);
  // Stays empty if the sound ended before its middle, so it must be checked before the two
  // channels are indexed.
  ASSERT_EQ(middle.size(), 2u);
  // Allows 2 percent plus one step for conversion and resampling: a level of 9000 may be off by
  // 181.
  EXPECT_NEAR(middle[0], c.left, std::abs(c.left) / 50 + 1);
  EXPECT_NEAR(middle[1], c.right, std::abs(c.right) / 50 + 1);
  // Four stereo frames are eight samples, all zero once the sound has ended.
  EXPECT_EQ(test::MixFrames(mixer, 4), std::vector<std::int16_t>(8, 0));
}

// Expected levels are on the signed 16-bit scale. Unsigned 8-bit samples are centred on 128, so
// 200 gives 72 × 256 = 18432. Floats are scaled by 32768, so 0.25 gives 8192 and -0.5 gives
// -16384. A mono sound is expected at the same level on both channels.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFormatTest,
    ::testing::Values(
        FormatCase{"Unsigned8MonoAt11025", FmtChunk(WAVE_FORMAT_PCM, 1, 11025, 8), Repeat({200}, 2205), 11025, 2205,
                   (200 - 128) * 256, (200 - 128) * 256},
        FormatCase{"Pcm16StereoAt44100", FmtChunk(WAVE_FORMAT_PCM, 2, 44100, 16),
                   Repeat(test::Pcm16({9000, -7000}), 4410), 44100, 4410, 9000, -7000},
        FormatCase{"Float32MonoAt22050", FmtChunk(WAVE_FORMAT_IEEE_FLOAT, 1, 22050, 32),
                   Repeat(FloatFrame(0.25f), 2205), 22050, 2205, 8192, 8192},
        FormatCase{"ExtensiblePcm16StereoAt48000",
                   FmtChunk(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 16, test::ExtensibleExtra(16, WAVE_FORMAT_PCM)),
                   Repeat(test::Pcm16({-12000, 3000}), 4800), 48000, 4800, -12000, 3000},
        FormatCase{"ExtensibleFloatMonoAt44100",
                   FmtChunk(WAVE_FORMAT_EXTENSIBLE, 1, 44100, 32, test::ExtensibleExtra(32, WAVE_FORMAT_IEEE_FLOAT)),
                   Repeat(FloatFrame(-0.5f), 441), 44100, 441, -16384, -16384}),
    test::CaseName());

// A file loaded again is not converted again: the new buffer plays the same
// samples (its bytes are the very same memory) with a place of its own. A
// file whose contents changed is loaded afresh.
TEST_F(WaveFileTest, AFileLoadedAgainSharesItsSamples) {
  const std::vector<WaveChunk> chunks = {kFmt, {"data", kData}};
  const SoundBufferRef first = Load(RiffFile(chunks));
  // Calls LoadWaveSound directly, because Load would write the file again before reading it.
  const SoundBufferRef again = LoadWaveSound(*device, GamePath("effect.wav"));
  ASSERT_TRUE(first && again);
  EXPECT_NE(first, again);
  std::uint8_t *a = nullptr, *b = nullptr;
  std::uint32_t bytes = 0;
  ASSERT_EQ(first->Lock(&a, &bytes), DD_OK);
  ASSERT_EQ(again->Lock(&b, &bytes), DD_OK);
  EXPECT_EQ(a, b);
  ASSERT_EQ(first->Play(0, 0, 0), DD_OK);
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_FALSE(again->IsPlaying()) << "each buffer plays on its own";

  // As long as the first contents, so a comparison of file sizes alone could not notice the
  // change.
  const std::vector<std::uint8_t> other = {9, 8, 7, 6, 5, 4};
  const SoundBufferRef changed = Load(RiffFile({kFmt, {"data", other}}));
  EXPECT_EQ(Contents(*changed), other);
  std::uint8_t* c = nullptr;
  ASSERT_EQ(changed->Lock(&c, &bytes), DD_OK);
  // The first buffer is still held here, so its memory cannot have been freed and handed out
  // again. A different address therefore means separate samples.
  EXPECT_NE(c, a);
}

}  // namespace
}  // namespace hk
