// The sound and music half of the content generator: the file writers, the
// effects as the game will load them, and the sequencer's loop rendering.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "content.h"
#include "mp3_writer.h"
#include "sequencer.h"
#include "sfx_io.h"
#include "sfx_effects.h"
#include "sfx_score.h"
#include "sfx_songs.h"
#include "synth.h"
#include "wav_writer.h"

namespace hk::content::sfx {
namespace {

// Checks generated audio by taking it apart again: WAV bytes are read at fixed offsets, MP3 bytes
// go through mpg123, and loops and songs are judged as float samples or note lists. ParseWav
// serves both the encoder tests, which hand it bytes from memory, and the GeneratedSounds fixture,
// which hands it files from disk. That fixture writes its sounds once before its first test and
// deletes them after its last, so the tests between only read them. The sequencer tests go from
// text to notes, then to the rendered mix.
std::uint32_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The high half is already unsigned when shifted, so a set top bit is harmless. The bytes 44 AC 00
// 00 give 0xAC44, which is 44100. Nothing checks the range: at + 3 must lie inside the buffer.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }
std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// The header of a file made by EncodeWav, read field by field.
struct TParsedWav {
  // ParseWav fills these by position, so their order must match its initialiser list.
  std::uint32_t Channels, Rate, AvgBytes, BlockAlign, Bits, DataBytes;
  std::vector<float> Samples;  // back at full scale
};

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; a wrong
// field is reported and parsing goes on.
TParsedWav ParseWav(const std::vector<std::uint8_t>& b) {
  EXPECT_GE(b.size(), 44u);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Tag(b, 8), "WAVE");
  EXPECT_EQ(Tag(b, 12), "fmt ");
  // A format chunk of exactly 16 bytes is what puts the data tag at 20 + 16 = 36 and the first
  // sample at 44.
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1u);
  EXPECT_EQ(Tag(b, 36), "data");
  TParsedWav w{Le16(b, 22), Le32(b, 24), Le32(b, 28), Le16(b, 32), Le16(b, 34), Le32(b, 40), {}};
  // DataBytes leaves out the pad byte, so padding after an odd length is never taken for a sample.
  for (std::size_t i = 0; i < w.DataBytes; i += w.Bits / 8) {
    // 8-bit WAV is unsigned around 128, so 255 becomes 1.0 and 1 becomes -1.0. 16-bit is signed:
    // 0x8001 must pass through int16_t to become -32767 and not 32769.
    if (w.Bits == 8)
      w.Samples.push_back((b[44 + i] - 128) / 127.0f);
    else
      w.Samples.push_back(static_cast<std::int16_t>(Le16(b, 44 + i)) / 32767.0f);
  }
  return w;
}

TEST(WavWriter, HeaderAndSamplesForEachFormat) {
  // The last two inputs lie beyond full scale and must clip, not wrap. Six samples also make three
  // whole stereo frames.
  const std::vector<float> in = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -2.0f};
  struct Case {
    TWavLayout layout;
    std::vector<int> raw;  // what each input sample becomes
  };
  // Halves round away from zero: 0.5 * 127 = 63.5 becomes 64, stored as 128 + 64 = 192, and 0.5 *
  // 32767 = 16383.5 becomes 16384. Negative full scale is 1 or -32767, mirroring the positive
  // side.
  const Case cases[] = {
      {{1, 11025, 8}, {128, 255, 1, 192, 255, 1}},
      {{2, 44100, 16}, {0, 32767, -32767, 16384, 32767, -32767}},
      {{1, 22050, 16}, {0, 32767, -32767, 16384, 32767, -32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout.Channels) + " ch " + std::to_string(c.layout.SampleRate) + " Hz " +
                 std::to_string(c.layout.Bits) + " bit");
    const std::vector<std::uint8_t> bytes = EncodeWav(in, c.layout);
    const TParsedWav w = ParseWav(bytes);
    const std::uint32_t block = c.layout.Channels * c.layout.Bits / 8;
    EXPECT_EQ(w.Channels, static_cast<std::uint32_t>(c.layout.Channels));
    EXPECT_EQ(w.Rate, static_cast<std::uint32_t>(c.layout.SampleRate));
    EXPECT_EQ(w.BlockAlign, block);
    EXPECT_EQ(w.AvgBytes, c.layout.SampleRate * block);
    EXPECT_EQ(w.Bits, static_cast<std::uint32_t>(c.layout.Bits));
    // Fatal, because the loop below indexes the bytes by the input's length.
    ASSERT_EQ(w.DataBytes, in.size() * c.layout.Bits / 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const int got = c.layout.Bits == 8 ? bytes[44 + i] : static_cast<std::int16_t>(Le16(bytes, 44 + i * 2));
      EXPECT_EQ(got, c.raw[i]) << "sample " << i;
    }
  }
}

// Three data bytes take one zero byte of padding, 48 bytes in all. The RIFF size counts it (40),
// the data chunk's own size does not (3).
TEST(WavWriter, OddDataIsPaddedToAWordButNotCounted) {
  const std::vector<std::uint8_t> bytes = EncodeWav({0.1f, 0.2f, 0.3f}, {1, 22050, 8});
  ASSERT_EQ(bytes.size(), 44u + 3 + 1);
  EXPECT_EQ(Le32(bytes, 40), 3u);
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.back(), 0);
}

TEST(WavWriter, RefusesFormatsItDoesNotWrite) {
  EXPECT_THROW(EncodeWav({0.0f}, {3, 22050, 16}), std::invalid_argument);
  EXPECT_THROW(EncodeWav({0.0f}, {1, 22050, 24}), std::invalid_argument);
  // Three samples cannot fill whole stereo frames, so the format is fine here but the data is not.
  EXPECT_THROW(EncodeWav({0.0f, 0.0f, 0.0f}, {2, 22050, 16}), std::invalid_argument);
}

// The generated effects as the game finds them below its folder.
class GeneratedSounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("hk-sounds-test-" + std::to_string(::getpid()));
    WriteSounds(dir_);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  static TParsedWav Load(const std::string& name) {
    std::ifstream in(dir_ / "Sound" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return ParseWav({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  // Static because the suite's set-up is static and gtest makes a new fixture object for each
  // test.
  static std::filesystem::path dir_;
};
std::filesystem::path GeneratedSounds::dir_;

TEST_F(GeneratedSounds, EachEffectHasItsFormatLengthAndLevel) {
  struct Case {
    const char* file;
    int channels, rate, bits;
    double minSeconds, maxSeconds;
    double peakDb;
  };
  const Case cases[] = {
      {"expl.wav", 2, 44100, 16, 0.8, 1.5, -3.0},    {"gun.wav", 1, 22050, 16, 0.15, 0.25, -3.0},
      {"missle.wav", 1, 22050, 8, 0.5, 0.7, -3.0},   {"Chopter.wav", 1, 22050, 16, 1.0, 5.0, -9.0},
      {"button.wav", 1, 11025, 8, 0.03, 0.15, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TParsedWav w = Load(c.file);
    EXPECT_EQ(w.Channels, static_cast<std::uint32_t>(c.channels));
    EXPECT_EQ(w.Rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(w.Bits, static_cast<std::uint32_t>(c.bits));
    // Samples are interleaved, so the count is divided by the channels before the rate: 88200
    // stereo samples at 44100 Hz last one second.
    const double seconds = static_cast<double>(w.Samples.size()) / c.channels / c.rate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // One quantisation step sets the peak's tolerance. At 8 bits it is about 0.0079, so a -3 dB
    // peak of about 0.708 may be off by 0.012; at 16 bits the margin is far tighter.
    const double lsb = c.bits == 8 ? 1.0 / 127 : 1.0 / 32767;
    EXPECT_NEAR(Peak(w.Samples), DbToGain(static_cast<float>(c.peakDb)), 1.5 * lsb);
    double mean = 0.0;
    for (float s : w.Samples) mean += s;
    EXPECT_LT(std::fabs(mean / w.Samples.size()), 0.002) << "DC offset";
    // Starting from silence: a sound cut by its own restart must not click in.
    EXPECT_LT(std::fabs(w.Samples.front()), 0.02);
  }
}

TEST_F(GeneratedSounds, OneShotsEndInSilence) {
  for (const char* file : {"expl.wav", "gun.wav", "missle.wav", "button.wav"}) {
    const TParsedWav w = Load(file);
    EXPECT_LT(std::fabs(w.Samples.back()), 0.01) << file;
  }
}

TEST_F(GeneratedSounds, GunHasDiedDownBeforeTheNextShotCutsIt) {
  // Held fire restarts the gun every third frame, about 90 ms apart.
  const TParsedWav w = Load("gun.wav");
  // 22050 * 90 / 1000 gives sample 1984. The file is mono, so a sample index is also a time index.
  const std::size_t cut = w.Rate * 90 / 1000;
  float after = 0.0f;
  for (std::size_t i = cut; i < w.Samples.size(); ++i) after = std::max(after, std::fabs(w.Samples[i]));
  // -18 dB is a gain of about 0.126, so what a restart cuts off is below an eighth or so of the
  // gun's peak.
  EXPECT_LT(after, Peak(w.Samples) * DbToGain(-18.0f));
}

TEST(RotorLoop, IsWholeBladePassesWithNoSeam) {
  const std::vector<float> loop = MakeRotorLoop();
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(kRotorBladePeriod) * kRotorBladePasses);
  // The step from the last sample back to the first is an ordinary one.
  std::vector<float> steps;
  for (std::size_t i = 1; i < loop.size(); ++i) steps.push_back(std::fabs(loop[i] - loop[i - 1]));
  std::sort(steps.begin(), steps.end());
  // The 90th percentile of the sorted steps: a seam no larger than this is hidden among the loop's
  // own movement, while the few steepest steps do not loosen the limit.
  const float typical = steps[steps.size() * 9 / 10];
  EXPECT_LE(std::fabs(loop.front() - loop.back()), typical);
  // Its slope carries on too: no kink at the seam.
  const float bend = std::fabs((loop[1] - loop[0]) - (loop[0] - loop.back()));
  // The bend is the change between the step into the first sample and the step out of it. A jump
  // in slope would show here even where the levels meet.
  EXPECT_LE(bend, typical);
}

TEST(RotorLoop, ThePulseRepeatsEveryBladePass) {
  // Correlation with itself one blade pass later is strong, half a pass
  // later weak: the hum has the rotor's rhythm.
  const std::vector<float> loop = MakeRotorLoop();
  // Compares energy, not the waveform, so the sign of the samples does not matter. The lag wraps
  // round the end as the loop does when played, and dividing by xx makes lag 0 give exactly 1.
  auto correlation = [&](std::size_t lag) {
    double xy = 0.0, xx = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const double e1 = loop[i] * loop[i], e2 = loop[(i + lag) % loop.size()] * loop[(i + lag) % loop.size()];
      xy += e1 * e2;
      xx += e1 * e1;
    }
    return xy / xx;
  };
  // The lags are two whole periods and half a period. Squared samples are never negative, so even
  // unrelated stretches correlate somewhat; hence a ratio and not a fixed threshold.
  EXPECT_GT(correlation(kRotorBladePeriod * 2), 1.5 * correlation(kRotorBladePeriod / 2));
}

TEST(Mp3Writer, DecodesBackToTheExactLengthAndLevel) {
  const int rate = 44100;
  // At 1152 samples a frame this is 49 full frames and 883 samples over, so the encoder has to pad
  // and the decoder has to trim.
  const std::size_t frames = 57331;  // not a whole number of MP3 frames
  std::vector<float> stereo(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    // Each channel gets its own pitch and level. The levels are 6 dB apart, so swapped channels
    // would miss the 0.5 dB tolerance below.
    stereo[i * 2] = 0.5f * static_cast<float>(std::sin(kTwoPi * 440.0 * i / rate));
    stereo[i * 2 + 1] = 0.25f * static_cast<float>(std::sin(kTwoPi * 660.0 * i / rate));
  }
  const std::vector<std::uint8_t> mp3 = EncodeMp3(stereo, {});
  ASSERT_GT(mp3.size(), 4u);
  EXPECT_EQ(mp3[0], 0xFF);
  // With the 0xFF before it this is the eleven-bit frame sync: the stream opens with an MPEG
  // frame, not a tag.
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0);

  ASSERT_EQ(mpg123_init(), MPG123_OK);
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  ASSERT_NE(h, nullptr);
  // Gapless decoding drops the encoder's delay and padding, without which the exact length below
  // could not match. Forced float output is what allows the buffer to be read as floats.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
  ASSERT_EQ(mpg123_open_feed(h), MPG123_OK);
  ASSERT_EQ(mpg123_feed(h, mp3.data(), mp3.size()), MPG123_OK);
  std::vector<float> decoded;
  std::vector<unsigned char> chunk(1 << 16);
  long gotRate = 0;
  int channels = 0, encoding = 0;
  for (;;) {
    std::size_t done = 0;
    const int r = mpg123_read(h, chunk.data(), chunk.size(), &done);
    // A format change is announced without audio, so the values are noted and reading goes on.
    if (r == MPG123_NEW_FORMAT) {
      mpg123_getformat(h, &gotRate, &channels, &encoding);
      continue;
    }
    const float* f = reinterpret_cast<const float*>(chunk.data());
    decoded.insert(decoded.end(), f, f + done / sizeof(float));
    // Tested only after appending, since the read that ends the stream may still deliver samples.
    // With the whole file fed at once, running out of input is the normal way out.
    if (r != MPG123_OK) break;
  }
  mpg123_delete(h);
  EXPECT_EQ(gotRate, rate);
  EXPECT_EQ(channels, 2);
  ASSERT_EQ(decoded.size(), stereo.size());
  // Away from the edges each channel keeps its own tone and level.
  for (int c = 0; c < 2; ++c) {
    double in = 0.0, out = 0.0;
    // Skips 4096 frames at each end, where the codec's start and stop would disturb the level.
    for (std::size_t i = 4096; i < frames - 4096; ++i) {
      in += stereo[i * 2 + c] * stereo[i * 2 + c];
      out += decoded[i * 2 + c] * decoded[i * 2 + c];
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.5) << "channel " << c;
  }
}

TEST(Sequencer, NoteNames) {
  // Pitch is (octave + 1) * 12 plus semitones above C: A4 is 5 * 12 + 9 = 69. C-1 and G9 are the
  // ends of the MIDI range.
  const std::pair<const char*, int> good[] = {{"C4", 60},  {"A4", 69}, {"C#4", 61},
                                              {"Bb3", 58}, {"c-1", 0}, {"G9", 127}};
  for (const auto& [name, pitch] : good) EXPECT_EQ(ParseNoteName(name), pitch) << name;
  for (const char* bad : {"H4", "C", "C#", "4C", "C44", "x"})
    EXPECT_THROW(ParseNoteName(bad), std::invalid_argument) << bad;
}

TEST(Sequencer, PatternStepsHoldsAndRests) {
  TSong song(120.0, 4, 1);
  const int inst = song.AddInstrument({});
  // Eight half-beat steps from beat 1 end at 5; the bar line takes no time. C4 with one hold lasts
  // 1 beat, the dot rests at 2, and E4 at 2.5 is held across the bar line for 1.5. The shift of 2
  // applies to the x and o hits as well: 40 becomes 42.
  const double end = song.Pattern(inst, 1.0, "C4 - . E4|- - x o", 0.5, 2, 1.0f, 40.0);
  EXPECT_DOUBLE_EQ(end, 5.0);
  struct Want {
    double beat, length, pitch;
    float velocity;
  };
  const Want want[] = {{1.0, 1.0, 62, 1.0f}, {2.5, 1.5, 66, 1.0f}, {4.0, 0.5, 42, 1.0f}, {4.5, 0.5, 42, 0.55f}};
  ASSERT_EQ(song.Notes().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_DOUBLE_EQ(song.Notes()[i].Beat, want[i].beat) << i;
    EXPECT_DOUBLE_EQ(song.Notes()[i].Length, want[i].length) << i;
    EXPECT_DOUBLE_EQ(song.Notes()[i].Pitch, want[i].pitch) << i;
    EXPECT_FLOAT_EQ(song.Notes()[i].Velocity, want[i].velocity) << i;
  }
  EXPECT_THROW(song.Pattern(inst, 0.0, "C4 ? D4"), std::invalid_argument);
}

TEST(Sequencer, ChordNames) {
  struct Case {
    const char* name;
    int root;
    std::vector<int> tones;
  };
  // Roots count semitones up from C, while tones count from the root, so F#m is 6 with {0, 3, 7}.
  const Case cases[] = {{"C", 0, {0, 4, 7}},        {"Am", 9, {0, 3, 7}},      {"F#m", 6, {0, 3, 7}},
                        {"Bb", 10, {0, 4, 7}},      {"B7", 11, {0, 4, 7, 10}}, {"Esus4", 4, {0, 5, 7}},
                        {"Cmaj7", 0, {0, 4, 7, 11}}};
  for (const Case& c : cases) {
    const TChord chord = ParseChord(c.name);
    EXPECT_EQ(chord.Root, c.root) << c.name;
    EXPECT_EQ(chord.Tones, c.tones) << c.name;
  }
  EXPECT_EQ(ParseChords("Am F|C  G").size(), 4u);
  // Am7b5 starts like a known chord; the unread rest must still make it fail.
  for (const char* bad : {"", "H", "Cdim", "Am7b5"}) EXPECT_THROW(ParseChord(bad), std::invalid_argument) << bad;
}

TEST(Sequencer, SoundRingingPastTheEndWrapsToTheStart) {
  const int rate = 8000;
  TSong song(120.0, 4, 1);  // two seconds
  TInstrument sine;
  sine.Wave = TWave::Sine;
  sine.Env = {0.001, 0.1, 1.0, 0.4};
  sine.Gain = 0.5;
  const int inst = song.AddInstrument(sine);
  // At 120 beats a minute the note sounds from 1.75 to 2.0 seconds. Its 0.4 second release then
  // falls wholly past the end and must reappear at 0.0 to 0.4.
  song.AddNote(inst, 3.5, 0.5, 69.0);  // held to the very end, then released
  const std::vector<float> mix = song.RenderMix(rate);
  ASSERT_EQ(mix.size(), 2u * 2 * rate);
  auto energy = [&](double from, double to) {
    double e = 0.0;
    for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate); ++i)
      e += mix[i * 2] * mix[i * 2];
    return e;
  };
  const double folded = energy(0.0, 0.2);  // the release, folded round
  EXPECT_GT(folded, 1.0);
  // This window lies between the end of the folded release at 0.4 and the note's start at 1.75.
  EXPECT_LT(energy(0.45, 1.7), folded * 1e-4);  // nothing else sounds
  // The join is smooth: the last frame leads into the first no harder than
  // the tone moves from one frame to the next.
  float step = 0.0f;
  // Starts at 1.8 seconds, after the attack, so the limit comes from the steady tone alone.
  for (std::size_t i = static_cast<std::size_t>(1.8 * rate); i < mix.size() / 2; ++i)
    step = std::max(step, std::fabs(mix[i * 2] - mix[(i - 1) * 2]));
  EXPECT_LE(std::fabs(mix[0] - mix[mix.size() - 2]), step);
}

TEST(Music, TracksLastOneToTwoMinutesWithEveryNoteInside) {
  const std::vector<TSong> songs = GameSongs();
  ASSERT_GE(songs.size(), 3u);
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const TSong& song = songs[i];
    EXPECT_GE(song.LengthSeconds(), 60.0) << "track " << i + 1;
    EXPECT_LE(song.LengthSeconds(), 120.0) << "track " << i + 1;
    const double beats = song.Bars() * song.BeatsPerBar();
    // A note started past the end would fold into the opening by mistake.
    for (const TNote& note : song.Notes()) {
      ASSERT_GE(note.Beat, 0.0) << "track " << i + 1;
      // Only the start is bound: a note on the last beat may ring on and wrap, but one at exactly
      // the song's length already belongs to the next round.
      ASSERT_LT(note.Beat, beats) << "track " << i + 1;
    }
  }
}

}  // namespace
}  // namespace hk::content::sfx
