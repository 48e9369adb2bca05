// The settings file: what is written comes back, lines of newer games stay,
// and a file that cannot be used gives the defaults and one message.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "fixture_game.h"

namespace hk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Settings Unusual() {
  Settings s;
  s.audio = {35, 80, false};
  s.keys[0][static_cast<std::size_t>(PlayerControl::Up)] = DIK_Q;
  s.keys[1][static_cast<std::size_t>(PlayerControl::Gun)] = DIK_RCONTROL;
  s.keys[1][static_cast<std::size_t>(PlayerControl::Bomb)] = 0xEE;  // a code without a name
  s.seats[0] = {false, ai::Level::Hard};  // a person; the level kept for later
  s.seats[1] = {true, ai::Level::Easy};
  s.fullscreen = false;
  s.windowScale = 3;
  return s;
}

// Permissions do not stop the superuser: checks of them run as nobody.
bool AsUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SettingsFile, RoundTripKeepsEveryValueAndUnknownLines) {
  TempDir dir;
  const std::string path = (dir.path() / "hoverkin" / "settings.ini").string();
  Settings s = Unusual();
  s.otherLines = {{"", "# a note of the player"}, {"sound", "reverb = hall"}, {"future", "online = yes"}};
  std::string error;
  ASSERT_TRUE(SaveSettings(s, path, error)) << error;
  const LoadedSettings back = LoadSettings(path);
  EXPECT_EQ(back.message, "");
  EXPECT_EQ(back.settings, s);
  // Saved again unchanged, the file is the same text: nothing drifts.
  ASSERT_TRUE(SaveSettings(back.settings, path, error)) << error;
  EXPECT_EQ(ReadText(path), FormatSettings(s));
  EXPECT_NE(ReadText(path).find("[players]\nplayer1 = human\nplayer1_level = hard\n"
                                "player2 = computer\nplayer2_level = easy\n"),
            std::string::npos);
  // Only the file itself is left, no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "hoverkin"), fs::directory_iterator{}), 1);
}

// Who plays: anything but "computer" is a person, a level it does not know
// is the normal one, and neither makes the file damaged.
TEST(SettingsFile, WhoPlaysFallsBackToAPersonAtTheNormalLevel) {
  using ai::Level;
  struct Case {
    const char* lines;
    PlayerSeat first, second;
  };
  const PlayerSeat person{};
  const Case cases[] = {
      {"", person, person},
      {"player2 = computer\n", person, {true, Level::Normal}},
      {"player1 = computer\nplayer1_level = hard\nplayer2_level = easy\n", {true, Level::Hard}, {false, Level::Easy}},
      {"player1 = robot\nplayer1_level = hard\n", {false, Level::Hard}, person},
      {"player1 = Computer\nplayer2 = \n", person, person},
      {"player2 = computer\nplayer2_level = impossible\n", person, {true, Level::Normal}},
      {"player2 = computer\nplayer2_level = 3\nplayer2_level =\n", person, {true, Level::Normal}},
      {"player1 = computer\nplayer1 = human\n", person, person},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<Settings> parsed = ParseSettings(std::string("[players]\n") + c.lines, why);
    ASSERT_TRUE(parsed) << c.lines << why;
    EXPECT_EQ(parsed->seats[0], c.first) << c.lines;
    EXPECT_EQ(parsed->seats[1], c.second) << c.lines;
    EXPECT_TRUE(parsed->otherLines.empty()) << c.lines;
  }
  // Outside [players] the same names are lines of another game, kept.
  std::string why;
  const std::optional<Settings> other = ParseSettings("[keys]\nplayer2 = computer\n", why);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->seats[1], person);
  EXPECT_EQ(other->otherLines.size(), 1u);
}

TEST(SettingsFile, HowLongASilentPeerIsWaitedForIsKeptWithinItsRange) {
  struct Case {
    const char* value;
    std::optional<int> seconds;  // nullopt: the file is refused
  };
  const Case cases[] = {{"20", 20}, {"2", 2}, {"300", 300}, {"45", 45}, {"1", {}}, {"301", {}}, {"soon", {}}};
  for (const Case& c : cases) {
    std::string why;
    const std::optional<Settings> parsed = ParseSettings(std::string("[online]\nresume_seconds = ") + c.value, why);
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.value << why;
    if (!parsed) continue;
    EXPECT_EQ(parsed->resumeSeconds, *c.seconds);
    // Written back only when not the default, and read back the same.
    const std::string text = FormatSettings(*parsed);
    EXPECT_EQ(text.find("resume_seconds") != std::string::npos, *c.seconds != Settings::kDefaultResumeSeconds) << text;
    EXPECT_EQ(ParseSettings(text, why)->resumeSeconds, *c.seconds);
  }
  EXPECT_EQ(Settings{}.resumeSeconds, 20);
}

TEST(SettingsFile, NoFileGivesTheClassicDefaultsQuietly) {
  TempDir dir;
  const LoadedSettings loaded = LoadSettings((dir.path() / "none.ini").string());
  EXPECT_EQ(loaded.message, "");
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(loaded.settings.keys[0], kClassicKeys1);
  EXPECT_EQ(loaded.settings.keys[1], kClassicKeys2);
  EXPECT_FALSE(fs::exists(dir.path() / "none.ini"));
}

TEST(SettingsFile, EmptyFileGivesTheDefaults) {
  TempDir dir;
  WriteText(dir.path() / "s.ini", "");
  const LoadedSettings loaded = LoadSettings((dir.path() / "s.ini").string());
  EXPECT_EQ(loaded.message, "");
  EXPECT_EQ(loaded.settings, Settings{});
}

TEST(SettingsFile, DamagedFilesGiveTheDefaultsOneMessageAndAreKeptAside) {
  const std::string damaged[] = {
      "[sound]\nmusic_volume = 40\nthis line has no equals sign\n",
      "[sound]\nmusic_volume = 101\n",
      "[sound]\nstereo = maybe\n",
      "[keys]\nplayer1_up = NOSUCHKEY\n",
      "[window\nscale = 2\n",
      "[window]\nscale = -1\n",
      std::string("\x00\x01\x02\xff binary", 12),
  };
  for (const std::string& text : damaged) {
    TempDir dir;
    const fs::path file = dir.path() / "s.ini";
    WriteText(file, text);
    const LoadedSettings loaded = LoadSettings(file.string());
    EXPECT_EQ(loaded.settings, Settings{}) << text;
    EXPECT_NE(loaded.message.find(file.string()), std::string::npos) << loaded.message;
    EXPECT_NE(loaded.message.find("по умолчанию"), std::string::npos) << loaded.message;
    // Moved aside whole: the next save cannot lose what the player wrote.
    EXPECT_FALSE(fs::exists(file)) << text;
    EXPECT_EQ(ReadText(file.string() + ".damaged"), text);
  }
}

TEST(SettingsFile, UnreadableFileGivesTheDefaultsAndAMessage) {
  TempDir dir;
  const fs::path file = dir.path() / "s.ini";
  std::string error;
  ASSERT_TRUE(SaveSettings(Unusual(), file.string(), error)) << error;
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(file.c_str(), 0);
  EXPECT_TRUE(AsUnprivileged([&] {
    const LoadedSettings loaded = LoadSettings(file.string());
    return loaded.settings == Settings{} && loaded.message.find(file.string()) != std::string::npos;
  }));
  // A folder where the file should be cannot be read either.
  fs::create_directories(dir.path() / "folder.ini");
  const LoadedSettings loaded = LoadSettings((dir.path() / "folder.ini").string());
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_NE(loaded.message, "");
}

TEST(SettingsFile, SavingIntoAReadOnlyFolderFailsAndLeavesTheOldFile) {
  TempDir dir;
  const fs::path folder = dir.path() / "ro";
  const fs::path file = folder / "settings.ini";
  std::string error;
  ASSERT_TRUE(SaveSettings(Settings{}, file.string(), error)) << error;
  const std::string before = ReadText(file);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0555);
  EXPECT_TRUE(AsUnprivileged([&] {
    std::string why;
    const bool saved = SaveSettings(Unusual(), file.string(), why);
    return !saved && why.find(file.string()) != std::string::npos;
  }));
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadText(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

TEST(SettingsFile, PathFollowsTheBaseDirectoryRules) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/cfg/hoverkin/settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", "/home/p", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/home/p/.config/hoverkin/settings.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultSettingsPath(), "/home/p/.config/hoverkin/settings.ini");
  ::unsetenv("HOME");
  EXPECT_EQ(DefaultSettingsPath(), "");
  if (oldConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(SettingsKeys, NamesRoundTripAndDoublesAreFound) {
  for (int code = 1; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(KeyFromFileName(KeyFileName(c)), c) << KeyFileName(c);
    EXPECT_FALSE(KeyLabel(c).empty());
  }
  EXPECT_EQ(KeyFileName(DIK_NUMPAD7), "NUMPAD7");
  EXPECT_EQ(KeyFromFileName("W"), DIK_W);
  EXPECT_EQ(KeyFromFileName("0x00"), std::nullopt);
  EXPECT_EQ(KeyFromFileName("w"), std::nullopt);

  std::array<KeySet, 2> keys{kClassicKeys1, kClassicKeys2};
  EXPECT_TRUE(DoublyBoundControls(keys).empty());
  keys[1][static_cast<std::size_t>(PlayerControl::Bomb)] = DIK_W;  // player 1's up
  const std::vector<int> both{static_cast<int>(PlayerControl::Up),
                              static_cast<int>(kControlCount) + static_cast<int>(PlayerControl::Bomb)};
  EXPECT_EQ(DoublyBoundControls(keys), both);
}

}  // namespace
}  // namespace hk
