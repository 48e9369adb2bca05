// The MP3 player: a track encoded here is decoded through the mixer to its
// exact length at the mixer's rate, reports its end, and repeats after a
// seek; missing and unplayable tracks stay silent.
#include "runtime/sound/mp3_music_player.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "audio_test_support.h"
#include "case_name.h"

namespace hk {
namespace {

using namespace std::chrono_literals;

constexpr double kToneHz = 440.0;

// An MP3 of a 440 Hz sine, `frames` frames long, whose tag frame gives the
// decoder its exact length.
std::vector<std::uint8_t> EncodeSine(int rate, int channels, int frames) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 96);
  lame_set_quality(lame, 7);
  lame_set_bWriteVbrTag(lame, 1);
  lame_set_write_id3tag_automatic(lame, 0);
  EXPECT_EQ(lame_init_params(lame), 0);

  std::vector<short> pcm(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    pcm[static_cast<std::size_t>(i)] = static_cast<short>(12000 * std::sin(2 * std::numbers::pi * kToneHz * i / rate));
  std::vector<unsigned char> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200);
  int made = lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), static_cast<int>(out.size()));
  EXPECT_GE(made, 0);
  made += lame_encode_flush(lame, out.data() + made, static_cast<int>(out.size()) - made);
  std::vector<std::uint8_t> file(out.begin(), out.begin() + made);
  std::vector<unsigned char> tag(8192);
  const std::size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
  EXPECT_GT(tagSize, 0u);
  std::copy_n(tag.begin(), tagSize, file.begin());
  lame_close(lame);
  return file;
}

// An ID3v2.3 tag with one title frame, whose text holds bytes that look like
// the start of an MPEG frame.
std::vector<std::uint8_t> WithId3Tag(std::vector<std::uint8_t> mp3) {
  const std::vector<std::uint8_t> text = {0, 'T', 'u', 'n', 'e', 0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xFB};
  std::vector<std::uint8_t> frame = {'T', 'I', 'T', '2', 0, 0, 0, static_cast<std::uint8_t>(text.size()), 0, 0};
  frame.insert(frame.end(), text.begin(), text.end());
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(frame.size())};
  tag.insert(tag.end(), frame.begin(), frame.end());
  mp3.insert(mp3.begin(), tag.begin(), tag.end());
  return mp3;
}

// Counts the player's reports and lets a test wait for the next one.
class Reports {
 public:
  TMusicPlayer::Notify Sink() {
    return [this](int state) {
      std::lock_guard guard(lock_);
      states_.push_back(state);
      changed_.notify_all();
    };
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return states_.size() >= count; });
  }
  std::vector<int> States() {
    std::lock_guard guard(lock_);
    return states_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> states_;
};

// Pulls from the mixer as an audio output would, but only the music that is
// ready, so the collected frames are the music without gaps. Stops at the
// `reports`-th report or after 20 s.
std::vector<std::int16_t> PullUntilReport(TMixer& mixer, Reports& reports, std::size_t count) {
  std::vector<std::int16_t> music;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!reports.WaitFor(count, 0ms) && std::chrono::steady_clock::now() < deadline) {
    const int ready = static_cast<int>(std::min<std::size_t>(mixer.Music()->Buffered(), 1024));
    if (ready == 0) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    const auto frames = test::MixFrames(mixer, ready);
    music.insert(music.end(), frames.begin(), frames.end());
  }
  return music;
}

// Upward zero crossings of the left channel per second.
double ToneOf(const std::vector<std::int16_t>& music, int rate) {
  int crossings = 0;
  for (std::size_t i = 2; i < music.size(); i += 2)
    if (music[i - 2] < 0 && music[i] >= 0) ++crossings;
  return crossings * static_cast<double>(rate) / static_cast<double>(music.size() / 2);
}

struct TrackCase {
  const char* name;
  int trackRate;
  int channels;
  int mixerRate;
  bool id3Tag;
};

class Mp3PlayerTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(Mp3PlayerTest, PlaysTheTrackToItsExactLengthReportsTheEndAndRepeatsAfterASeek) {
  const TrackCase& c = GetParam();
  test::TempDir scratch;
  const int seconds = 1;
  const auto mp3 = EncodeSine(c.trackRate, c.channels, c.trackRate * seconds);
  scratch.Write("Music/track1.mp3", c.id3Tag ? WithId3Tag(mp3) : mp3);
  TMixer mixer(c.mixerRate);
  Reports reports;
  Mp3MusicPlayer player(mixer, reports.Sink());

  player.InputOpen(scratch.str() + "\\Music\\track1.mp3");
  player.Play();
  const auto first = PullUntilReport(mixer, reports, 1);
  ASSERT_EQ(reports.States(), std::vector<int>{kMusicStateEnded});
  const std::uint64_t expected = static_cast<std::uint64_t>(c.mixerRate) * seconds;
  EXPECT_EQ(mixer.Music()->FramesMixed(), expected);
  EXPECT_EQ(first.size(), expected * 2);
  EXPECT_NEAR(ToneOf(first, c.mixerRate), kToneHz, kToneHz * 0.02);
  if (c.channels == 1) {
    EXPECT_EQ(first[first.size() / 2], first[first.size() / 2 + 1]);
  }

  player.InputSeek(0, 1);
  player.Play();
  const auto again = PullUntilReport(mixer, reports, 2);
  EXPECT_EQ(reports.States(), (std::vector<int>{kMusicStateEnded, kMusicStateEnded}));
  // The same music again; the resampler may round a sample differently
  // where the decoder hands it other piece sizes.
  ASSERT_EQ(again.size(), first.size());
  int largest = 0;
  for (std::size_t i = 0; i < first.size(); ++i) largest = std::max(largest, std::abs(again[i] - first[i]));
  EXPECT_LE(largest, 2);
}

INSTANTIATE_TEST_SUITE_P(Tracks, Mp3PlayerTest,
                         ::testing::Values(TrackCase{"Stereo44100", 44100, 2, 44100, false},
                                           TrackCase{"Mono22050WithId3Tag", 22050, 1, 44100, true},
                                           TrackCase{"Stereo44100To48000", 44100, 2, 48000, false}),
                         test::CaseName());

// Without a thread of its own (the browser's), the player decodes only when
// the caller pumps it, and still plays the track to its exact length and
// reports the end from the pump.
TEST(Mp3PlayerCallerTest, DecodesOnlyWhenPumpedAndPlaysTheWholeTrack) {
  test::TempDir scratch;
  const int rate = 44100;
  scratch.Write("Music/track1.mp3", EncodeSine(rate, 2, rate));
  TMixer mixer(rate);
  std::vector<int> states;
  Mp3MusicPlayer player(mixer, [&](int state) { states.push_back(state); }, Mp3MusicPlayer::Threading::Caller);

  player.InputOpen(scratch.str() + "\\Music\\track1.mp3");
  player.Play();
  EXPECT_EQ(mixer.Music()->Buffered(), 0u) << "nothing decodes between pumps";
  std::vector<std::int16_t> music;
  for (int pass = 0; pass < 1000 && states.empty(); ++pass) {
    player.Pump();
    const int ready = static_cast<int>(std::min<std::size_t>(mixer.Music()->Buffered(), 1024));
    const auto frames = test::MixFrames(mixer, ready);
    music.insert(music.end(), frames.begin(), frames.end());
  }
  EXPECT_EQ(states, std::vector<int>{kMusicStateEnded});
  EXPECT_EQ(mixer.Music()->FramesMixed(), static_cast<std::uint64_t>(rate));
  EXPECT_EQ(music.size(), static_cast<std::size_t>(rate) * 2);
  EXPECT_NEAR(ToneOf(music, rate), kToneHz, kToneHz * 0.02);
}

TEST(Mp3PlayerFaultTest, MissingAndUnplayableTracksAreReportedOnceAndStaySilent) {
  test::TempDir scratch;
  scratch.Write("Music/track2.mp3", std::vector<std::uint8_t>(5000, 0x17));
  scratch.Write("Music/track3.mp3", EncodeSine(44100, 2, 4410));
  TMixer mixer;
  Reports reports;
  Mp3MusicPlayer player(mixer, reports.Sink());

  ::testing::internal::CaptureStderr();
  for (const char* track : {"track1", "track2"}) {
    player.InputOpen(scratch.str() + "\\Music\\" + track + ".mp3");
    player.Play();
  }
  // Commands run in order: once the good track has ended, the two before it
  // have been dealt with.
  player.InputOpen(scratch.str() + "\\Music\\track3.mp3");
  player.Play();
  PullUntilReport(mixer, reports, 1);
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(reports.States(), std::vector<int>{kMusicStateEnded});
  EXPECT_EQ(mixer.Music()->FramesMixed(), 4410u);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_NE(said.find(scratch.str() + "/Music/track1.mp3"), std::string::npos) << said;
  EXPECT_NE(said.find(scratch.str() + "/Music/track2.mp3"), std::string::npos) << said;
}

TEST(Mp3PlayerCommandTest, StopSilencesAtOnceAndNothingIsReported) {
  test::TempDir scratch;
  scratch.Write("Music/track1.mp3", EncodeSine(44100, 2, 44100));
  TMixer mixer;
  Reports reports;
  Mp3MusicPlayer player(mixer, reports.Sink());
  player.InputOpen(scratch.str() + "\\Music\\track1.mp3");
  player.Play();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (mixer.Music()->Buffered() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_GT(mixer.Music()->Buffered(), 0u);

  player.Stop();
  while (mixer.Music()->Buffered() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(mixer.Music()->Buffered(), 0u);
  EXPECT_EQ(test::MixFrames(mixer, 64), std::vector<std::int16_t>(128, 0));
  EXPECT_FALSE(reports.WaitFor(1, 50ms));
}

// The music thread sleeps while the mixer has enough: the mixer wakes it
// when it takes the buffer down to the low-water mark, and when it empties it.
TEST(MusicInputTest, TheMixerWakesTheWriterAtTheLowWaterMarkAndWhenEmpty) {
  TMixer mixer;
  auto music = mixer.Music();
  int wakes = 0;
  music->SetLowWater(1000, [&] { ++wakes; });
  const std::vector<std::int16_t> frames(2 * 3000, 100);
  ASSERT_EQ(music->Write(frames.data(), 3000), 3000u);
  test::MixFrames(mixer, 1500);  // 1500 left: above the mark
  EXPECT_EQ(wakes, 0);
  test::MixFrames(mixer, 600);  // 900 left: crossed
  EXPECT_EQ(wakes, 1);
  test::MixFrames(mixer, 600);  // 300 left: still below, no news
  EXPECT_EQ(wakes, 1);
  test::MixFrames(mixer, 600);  // empty
  EXPECT_EQ(wakes, 2);
  test::MixFrames(mixer, 600);  // nothing taken, nothing to say
  EXPECT_EQ(wakes, 2);
  music->SetLowWater(0, nullptr);
  ASSERT_EQ(music->Write(frames.data(), 10), 10u);
  test::MixFrames(mixer, 20);
  EXPECT_EQ(wakes, 2) << "no calls once the wake is taken away";
}

TEST(Mp3PlayerCommandTest, RemembersTheOutputSetUpAndPriority) {
  TMixer mixer;
  Mp3MusicPlayer player(mixer, nullptr);
  player.OutputModuleRegister("dsound_output_module_register@xa_dsound_output.dll");
  player.SetPlayerEnvironmentInteger("OUTPUT.DIRECTSOUND.WINDOW", 77);
  player.SetOutputName("/dev/dsound/0");
  player.SetPriority(4);
  const Mp3PlayerSettings settings = player.Settings();
  EXPECT_EQ(settings.OutputModule, "dsound_output_module_register@xa_dsound_output.dll");
  EXPECT_EQ(settings.Environment.at("OUTPUT.DIRECTSOUND.WINDOW"), 77);
  EXPECT_EQ(settings.OutputName, "/dev/dsound/0");
  EXPECT_EQ(settings.Priority, 4);
}

}  // namespace
}  // namespace hk
