// The music playlist: the track count file, the draw of a track, the repeat
// at the end of a track, and the headless player's log of it all.
#include "audio/playlist.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "audio_test_support.h"
#include "platform/headless/recording_music_player.h"

namespace hk {
namespace {

// The tests share one arrangement: the track list lies in scratch, player records its commands in
// log, and random supplies the draws. Tests that depend on the drawn numbers seed it themselves.
class PlaylistTest : public ::testing::Test {
 protected:
  void WriteSongs(const std::string& text) { scratch.Write("Music/Songs.num", text); }
  std::string ListPath() const { return scratch.str() + "/Music/Songs.num"; }
  // The message of the error PlayRandomTrack raises, or "" for none.
  std::string ErrorOfDraw() {
    // Only a runtime_error becomes a message. An exception of another type leaves the helper and
    // fails the test.
    try {
      PlayRandomTrack(player, scratch.str(), random);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
  // Counts, over `draws` draws, how often each track was opened.
  std::map<std::string, int> Draw(int draws) {
    std::map<std::string, int> opened;
    for (int i = 0; i < draws; ++i) {
      // Emptying the log before each draw makes the count of two exact: first the open, which
      // becomes the key of the map, then the play.
      log.clear();
      PlayRandomTrack(player, scratch.str(), random);
      EXPECT_EQ(log.size(), 2u);
      EXPECT_EQ(log.back(), "play");
      ++opened[log.front()];
    }
    return opened;
  }

  test::TempDir scratch;
  // Declared ahead of player, which is constructed with it and writes to it for as long as it
  // lives.
  std::vector<std::string> log;
  RecordingMusicPlayer player{scratch.str(), log};
  GameRandom random;
};

TEST_F(PlaylistTest, ACountOfZeroOrOnePlaysTrackOne) {
  for (const char* count : {"0", "1"}) {
    WriteSongs(count);
    for (std::uint32_t seed : {1u, 7u, 123456u}) {
      random.Seed(seed);
      EXPECT_EQ(Draw(20), (std::map<std::string, int>{{"open Music/track1.mp3", 20}})) << count;
    }
  }
}

TEST_F(PlaylistTest, WithThreeTracksTrackOneComesUpHalfOfTheTime) {
  WriteSongs("3\r\n");
  // The fixed seed makes the run repeatable. Numbers 0 to 3 are equally likely and 0 counts as 1,
  // so 2000, 1000 and 1000 opens are expected, each within 200.
  random.Seed(2024);
  constexpr int kDraws = 4000;
  auto opened = Draw(kDraws);
  // Without folding 0 into 1, track 1 would come up a quarter of the time.
  EXPECT_NEAR(opened["open Music/track1.mp3"], kDraws / 2, kDraws / 20);
  EXPECT_NEAR(opened["open Music/track2.mp3"], kDraws / 4, kDraws / 20);
  EXPECT_NEAR(opened["open Music/track3.mp3"], kDraws / 4, kDraws / 20);
  // The lookups above insert a missing key, so the size is at least three by now. Exactly three
  // means that no other track was opened.
  EXPECT_EQ(opened.size(), 3u);  // never track 0 or 4
}

TEST_F(PlaylistTest, OnlyTheFirstLineCounts) {
  // A lone "\r" ends the line too, and leading blanks and a plus sign are accepted.
  for (const char* text : {"1\r\n3\r\n", "1\n3\n", "1\rgarbage", "  +1\r\n"}) {
    WriteSongs(text);
    EXPECT_EQ(Draw(20), (std::map<std::string, int>{{"open Music/track1.mp3", 20}})) << text;
  }
}

TEST_F(PlaylistTest, AMissingTrackListNamesTheFile) {
  EXPECT_EQ(ErrorOfDraw(), "Could not find " + ListPath());
  EXPECT_TRUE(log.empty());
}

TEST_F(PlaylistTest, AFirstLineThatIsNotAWholeNumberIsAnErrorQuotingIt) {
  // The valid second line shows that an unusable or empty first line is not skipped. A trailing
  // blank is refused although leading ones are allowed, and a number too large for 32 bits gets
  // the same message.
  for (const char* line : {"", "abc", "3x", "3 ", "1.5", "+-2", "- 2", "99999999999"}) {
    WriteSongs(std::string(line) + "\r\n2\r\n");
    EXPECT_EQ(ErrorOfDraw(), ListPath() + ": the track count \"" + line + "\" is not a whole number");
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(PlaylistTest, ANegativeCountIsRefused) {
  // This does parse as a whole number, so it gets an error of its own, raised before anything is
  // opened.
  WriteSongs("-2\r\n");
  EXPECT_EQ(ErrorOfDraw(), ListPath() + ": the track count -2 is negative");
  EXPECT_TRUE(log.empty());
}

TEST_F(PlaylistTest, TheEndOfATrackStartsItAgainFromItsBeginning) {
  MusicPlayerStateChanged(player, kMusicStateEnded);
  EXPECT_EQ(log, (std::vector<std::string>{"seek 0 1", "play"}));
  log.clear();
  // Other states must add nothing to the log; otherwise a track could be restarted while it is
  // still playing.
  for (int state : {0, 1, 2, 4, -1}) MusicPlayerStateChanged(player, state);
  EXPECT_TRUE(log.empty());
}

TEST(RecordingMusicPlayerTest, LogsTheCommandsOfTheTraceButNotTheOutputSetUp) {
  std::vector<std::string> log;
  // The player strips this root from the paths it logs and turns backslashes into slashes. A path
  // outside the root is logged in full.
  RecordingMusicPlayer player("/games/hk", log);
  player.OutputModuleRegister("dsound_output_module_register@xa_dsound_output.dll");
  player.SetPlayerEnvironmentInteger("OUTPUT.DIRECTSOUND.WINDOW", 1);
  player.SetOutputName("/dev/dsound/0");
  player.SetPriority(4);
  player.Stop();
  player.InputOpen("/games/hk\\Music\\track2.mp3");
  player.Play();
  player.InputSeek(0, 1);
  player.InputOpen("/elsewhere\\x.mp3");
  EXPECT_EQ(log,
            (std::vector<std::string>{"stop", "open Music/track2.mp3", "play", "seek 0 1", "open /elsewhere/x.mp3"}));
}

}  // namespace
}  // namespace hk
