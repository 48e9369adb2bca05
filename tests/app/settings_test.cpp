// The settings file: what is written comes back, lines of newer games stay,
// and a file that cannot be used gives the defaults and one message.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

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

// A file the game does not understand whole: every line it does counts, the
// others are named once, and the file stays until a save keeps it aside.
TEST(SettingsFile, DamagedLinesAreLeftOutAndTheRestKept) {
  struct Case {
    std::string text;
    void (*expect)(Settings&);
    std::size_t badLines;
    std::string named;  // in the message
  };
  const Case cases[] = {
      {"[sound]\nmusic_volume = 40\nthis line has no equals sign\nstereo = no\n",
       [](Settings& s) { s.audio = {40, 100, false}; }, 1, "строка 3: нет знака «=»"},
      {"[sound]\nmusic_volume = 101\neffects_volume = 30\n", [](Settings& s) { s.audio.effectsVolume = 30; }, 1,
       "строка 2: неверное значение «101» для «music_volume»"},
      {"[keys]\nplayer1_up = NOSUCHKEY\nplayer1_down = x\n",
       [](Settings& s) { s.keys[0][static_cast<std::size_t>(PlayerControl::Down)] = DIK_X; }, 1, "NOSUCHKEY"},
      // Nothing under a header that cannot be read is placed anywhere.
      {"[window\nscale = 2\n# mine\n[sound]\nmusic_volume = 7\n", [](Settings& s) { s.audio.musicVolume = 7; }, 3,
       "строка 1: неверный заголовок раздела"},
      {"[window]\nscale = -1\n= 3\nfullscreen = no\n", [](Settings& s) { s.fullscreen = false; }, 2,
       "строка 3: нет имени перед «=»"},
      {std::string("\x00\x01\x02\xff binary\n[sound]\nstereo = off\n", 33), [](Settings& s) { s.audio.stereo = false; },
       1, "строка 1: это не текст"},
      // A long value is quoted short.
      {"[sound]\nstereo = " + std::string(5000, 'y') + "\n", [](Settings&) {}, 1, "«" + std::string(40, 'y') + "…»"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "s.ini";
    WriteText(file, c.text);
    Settings expected;
    c.expect(expected);
    const ParsedSettings parsed = ReadSettingsText(c.text);
    EXPECT_EQ(parsed.badLines, c.badLines) << c.text;
    EXPECT_EQ(parsed.settings, expected) << c.text;
    const LoadedSettings loaded = LoadSettings(file.string());
    EXPECT_EQ(loaded.settings, expected) << c.text;
    EXPECT_NE(loaded.message.find(file.string()), std::string::npos) << loaded.message;
    EXPECT_NE(loaded.message.find(c.named), std::string::npos) << loaded.message;
    EXPECT_NE(loaded.message.find(file.string() + ".damaged."), std::string::npos) << loaded.message;
    EXPECT_LT(loaded.message.size(), 600u);
    // Reading changes nothing; the save keeps the file whole beside it and
    // writes what was understood, which reads back clean.
    EXPECT_EQ(ReadText(file), c.text);
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
    std::string error;
    ASSERT_TRUE(SaveSettings(loaded.settings, file.string(), error)) << error;
    EXPECT_EQ(ReadText(file.string() + ".damaged"), c.text);
    const LoadedSettings again = LoadSettings(file.string());
    EXPECT_EQ(again.message, "") << c.text;
    EXPECT_EQ(again.settings, expected) << c.text;
    // The next save has nothing to keep aside.
    ASSERT_TRUE(SaveSettings(again.settings, file.string(), error)) << error;
    EXPECT_FALSE(fs::exists(file.string() + ".damaged.1"));
  }
}

TEST(SettingsFile, ManyBadLinesAreNamedInOneShortMessage) {
  TempDir dir;
  std::string text = "[sound]\nmusic_volume = 12\n";
  for (int i = 0; i < 20000; ++i) text += "garbage line " + std::to_string(i) + "\n";
  const std::string file = dir.Write("s.ini", text);
  const LoadedSettings loaded = LoadSettings(file);
  EXPECT_EQ(loaded.settings.audio.musicVolume, 12);
  EXPECT_NE(loaded.message.find("строка 3: нет знака «=»"), std::string::npos) << loaded.message;
  EXPECT_NE(loaded.message.find("и ещё строк: 19995"), std::string::npos) << loaded.message;
  EXPECT_LT(loaded.message.size(), 800u);
}

// The messages of loading and saving speak the language the file chooses,
// else the one the game falls back on; Russian when nothing says otherwise.
TEST(SettingsFile, MessagesSpeakTheChosenLanguage) {
  struct Case {
    std::string text;  // empty: a folder stands where the file should be
    Language fallback;
    std::vector<std::string> named;
    bool english;
  };
  const std::string bad = "[sound]\nmusic_volume = 101\nno equals here\n";
  const Case cases[] = {
      {"[game]\nlanguage = en\n" + bad, Language::Russian,
       {"The settings file ", "line 4: the value «101» does not fit «music_volume»", "line 5: no «=» sign",
        "They are left out; the other settings hold.", "it stays beside them as "},
       true},
      {bad, Language::English, {"line 2: the value «101» does not fit «music_volume»", "line 3: no «=» sign"}, true},
      {bad, Language::Russian,
       {"В файле настроек ", "строка 2: неверное значение «101» для «music_volume»", "строка 3: нет знака «=»",
        "Они пропущены, остальные настройки действуют.", "он останется рядом как "},
       false},
      {"[game]\nlanguage = ru\n" + bad, Language::English, {"строка 4: неверное значение «101»"}, false},
      {"", Language::English, {"Cannot read the settings from ", ": it is not a file. ", "cannot be saved there."}, true},
      {"", Language::Russian,
       {"Не удалось прочитать настройки из ", ": это не файл. ", "сохранить их туда не получится."}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "s.ini";
    if (c.text.empty())
      fs::create_directory(file);
    else
      WriteText(file, c.text);
    const LoadedSettings loaded = LoadSettings(file.string(), c.fallback);
    EXPECT_NE(loaded.message.find(file.string()), std::string::npos) << loaded.message;
    for (const std::string& words : c.named) EXPECT_NE(loaded.message.find(words), std::string::npos) << loaded.message;
    // Russian letters begin with D0 or D1 in UTF-8; the path has none.
    const bool cyrillic = loaded.message.find('\xD0') != std::string::npos || loaded.message.find('\xD1') != std::string::npos;
    EXPECT_EQ(cyrillic, !c.english) << loaded.message;
    if (c.text.empty()) continue;
    // All or nothing: the reason is the first line the load named, in the
    // same language.
    std::string why;
    EXPECT_FALSE(ParseSettings(c.text, why, c.fallback));
    EXPECT_FALSE(why.empty());
    EXPECT_NE(loaded.message.find(why), std::string::npos) << why << " | " << loaded.message;
    EXPECT_EQ(why.find('\xD0') != std::string::npos || why.find('\xD1') != std::string::npos, !c.english) << why;
  }
  // Saving over a folder fails, and says so in the language asked for.
  TempDir dir;
  const fs::path folder = dir.path() / "s.ini";
  fs::create_directory(folder);
  std::string error;
  EXPECT_FALSE(SaveSettings(Settings{}, folder.string(), error, Language::English));
  EXPECT_EQ(error, "Cannot save the settings to " + folder.string() + ": what is there is not a file");
  EXPECT_FALSE(SaveSettings(Settings{}, folder.string(), error));
  EXPECT_EQ(error, "Не удалось сохранить настройки в " + folder.string() + ": на этом месте не файл");
  EXPECT_FALSE(SaveSettings(Settings{}, "", error, Language::English));
  EXPECT_EQ(error, "Cannot save the settings: no settings folder is set (neither XDG_CONFIG_HOME nor HOME).");
}

// Written by hand or by another editor: a byte order mark, Windows line ends,
// names in another case are all the same settings.
TEST(SettingsFile, ByteOrderMarkAndCaseAreRead) {
  struct Case {
    std::string text;
    void (*expect)(Settings&);
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF[sound]\nmusic_volume = 40\n", [](Settings& s) { s.audio.musicVolume = 40; }},
      {"\xEF\xBB\xBFmusic_volume = 40\n[sound]\nstereo = no\n", [](Settings& s) {
         s.audio.stereo = false;
         s.otherLines = {{"", "music_volume = 40"}};
       }},
      {"[Sound]\nMusic_Volume = 40\nSTEREO = No\n", [](Settings& s) { s.audio = {40, 100, false}; }},
      {"[KEYS]\r\nplayer1_up = w\r\nPlayer2_Gun = numpad9\r\nplayer1_bomb = 0xee\r\nplayer2_up = f11\r\n",
       [](Settings& s) {
         s.keys[1][static_cast<std::size_t>(PlayerControl::Gun)] = DIK_NUMPAD9;
         s.keys[0][static_cast<std::size_t>(PlayerControl::Bomb)] = 0xEE;
         s.keys[1][static_cast<std::size_t>(PlayerControl::Up)] = DIK_F11;
       }},
      {"[Window]\nFullScreen = NO\nscale = 2\n", [](Settings& s) {
         s.fullscreen = false;
         s.windowScale = 2;
       }},
      // Sections the game does not know keep their spelling.
      {"[Future]\nRelay = Yes\n", [](Settings& s) { s.otherLines = {{"Future", "Relay = Yes"}}; }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.Write("s.ini", c.text);
    Settings expected;
    c.expect(expected);
    const LoadedSettings loaded = LoadSettings(file);
    EXPECT_EQ(loaded.message, "") << c.text;
    EXPECT_EQ(loaded.settings, expected) << c.text;
    std::string error;
    ASSERT_TRUE(SaveSettings(loaded.settings, file, error)) << error;
    EXPECT_FALSE(fs::exists(file + ".damaged")) << c.text;
    EXPECT_EQ(LoadSettings(file).settings, expected) << c.text;
  }
}

// The player's comments and blank lines stay where they were; each setting is
// written in its place, ones the file lacked at the end of their section.
TEST(SettingsFile, SavingKeepsTheFilesOwnLayout) {
  TempDir dir;
  const std::string file = dir.Write("s.ini",
                                     "; mine, hands off\n"
                                     "[Sound]\n"
                                     "# quiet please\n"
                                     "Music_Volume=20\n"
                                     "\n"
                                     "# loud\n"
                                     "effects_volume = 90\n"
                                     "  reverb = hall\n"
                                     "music_volume = 25\n"
                                     "\n\n"
                                     "[keys]\n"
                                     "player1_up = q   \n"
                                     "player3_up = Z\n");
  LoadedSettings loaded = LoadSettings(file);
  ASSERT_EQ(loaded.message, "");
  EXPECT_EQ(loaded.settings.audio.musicVolume, 25) << "the last of a setting given twice counts";
  loaded.settings.audio.musicVolume = 30;
  loaded.settings.keys[0][static_cast<std::size_t>(PlayerControl::Up)] = DIK_E;
  std::string error;
  ASSERT_TRUE(SaveSettings(loaded.settings, file, error)) << error;
  std::string keys;
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t c = 0; c < kControlCount; ++c)
      if (p != 0 || c != static_cast<std::size_t>(PlayerControl::Up))
        keys += "player" + std::to_string(p + 1) + "_" +
                std::array{"right", "down", "up", "left", "gun", "rocket", "bomb"}[c] + " = " +
                KeyFileName(loaded.settings.keys[p][c]) + "\n";
  EXPECT_EQ(ReadText(file),
            "; mine, hands off\n"
            "[Sound]\n"
            "# quiet please\n"
            "music_volume = 30\n"
            "\n"
            "# loud\n"
            "effects_volume = 90\n"
            "  reverb = hall\n"
            "stereo = yes\n"
            "\n\n"
            "[keys]\n"
            "player1_up = E\n"
            "player3_up = Z\n" +
                keys +
                "\n[players]\nplayer1 = human\nplayer1_level = normal\nplayer2 = human\nplayer2_level = normal\n"
                "\n[window]\nfullscreen = yes\nscale = 0\n");
  // Read and saved again, the file does not drift.
  const std::string first = ReadText(file);
  ASSERT_TRUE(SaveSettings(LoadSettings(file).settings, file, error)) << error;
  EXPECT_EQ(ReadText(file), first);
}

// The map chosen in the menu: kept under [game], added to a file of the
// player's own layout at its end; a name that could lead out of the maps
// folder is forgotten without calling the line bad.
TEST(SettingsFile, TheChosenMapIsKeptUnderGame) {
  const struct {
    const char* value;
    const char* map;
  } cases[] = {{"Canyon", "Canyon"}, {"My map 2", "My map 2"}, {"../../etc/passwd", ""}, {"..", ""},
               {"a\\b", ""},       {"", ""}};
  for (const auto& c : cases) {
    const ParsedSettings parsed = ReadSettingsText(std::string("[game]\nmap = ") + c.value + "\n");
    EXPECT_EQ(parsed.badLines, 0u) << c.value;
    EXPECT_EQ(parsed.settings.map, c.map) << c.value;
  }
  TempDir dir;
  const std::string file = dir.Write("s.ini", "# mine\n[sound]\nmusic_volume = 20\n");
  LoadedSettings loaded = LoadSettings(file);
  ASSERT_EQ(loaded.message, "");
  EXPECT_EQ(loaded.settings.map, "");
  loaded.settings.map = "Canyon";
  std::string error;
  ASSERT_TRUE(SaveSettings(loaded.settings, file, error)) << error;
  const std::string text = ReadText(file);
  EXPECT_EQ(text.rfind("# mine\n[sound]\nmusic_volume = 20\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n[game]\nmap = Canyon\n"), std::string::npos) << text;
  EXPECT_EQ(LoadSettings(file).settings.map, "Canyon");
  // Unchosen, there is no such line at all.
  EXPECT_EQ(FormatSettings(Settings{}).find("[game]"), std::string::npos);
}

// The match format and the language under [game]: each value read in any
// case, a value the game does not know is a bad line, and saving writes
// them back; unchosen, neither is written.
TEST(SettingsFile, TheMatchFormatAndTheLanguageAreKeptUnderGame) {
  const struct {
    const char* line;
    std::size_t bad;
    MatchFormat format;
    std::optional<Language> language;
  } cases[] = {
      {"match_format = single", 0, MatchFormat::Single, std::nullopt},
      {"match_format = first_to_3", 0, MatchFormat::FirstTo3, std::nullopt},
      {"match_format = FIRST_TO_5", 0, MatchFormat::FirstTo5, std::nullopt},
      {"match_format = first_to_4", 1, MatchFormat::Single, std::nullopt},
      {"language = en", 0, MatchFormat::Single, Language::English},
      {"language = RU", 0, MatchFormat::Single, Language::Russian},
      {"language = de", 1, MatchFormat::Single, std::nullopt},
      {"language = english", 1, MatchFormat::Single, std::nullopt},
  };
  for (const auto& c : cases) {
    const ParsedSettings parsed = ReadSettingsText(std::string("[game]\n") + c.line + "\n");
    EXPECT_EQ(parsed.badLines, c.bad) << c.line;
    EXPECT_EQ(parsed.settings.matchFormat, c.format) << c.line;
    EXPECT_EQ(parsed.settings.language, c.language) << c.line;
  }
  Settings s;
  s.matchFormat = MatchFormat::FirstTo5;
  s.language = Language::English;
  const std::string text = FormatSettings(s);
  EXPECT_NE(text.find("\n[game]\nmatch_format = first_to_5\nlanguage = en\n"), std::string::npos) << text;
  std::string why;
  const std::optional<Settings> back = ParseSettings(text, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->matchFormat, MatchFormat::FirstTo5);
  EXPECT_EQ(back->language, Language::English);
}

// Pad buttons under [pad]: read in any case, a name that is no button (or
// Start, which pauses) is a bad line; written only once one differs from
// the classic buttons, and read back.
TEST(SettingsFile, PadButtonsAreKeptUnderPad) {
  const struct {
    const char* line;
    std::size_t bad;
    PadButton gun;
  } cases[] = {{"player1_gun = Y", 0, PadButton::Y},          {"player1_gun = dpad_left", 0, PadButton::DpadLeft},
               {"player1_gun = START", 1, PadButton::A},       {"player1_gun = Z", 1, PadButton::A},
               {"player1_gun = ", 1, PadButton::A}};
  for (const auto& c : cases) {
    const ParsedSettings parsed = ReadSettingsText(std::string("[pad]\n") + c.line + "\n");
    EXPECT_EQ(parsed.badLines, c.bad) << c.line;
    EXPECT_EQ(parsed.settings.pads[0][static_cast<std::size_t>(PlayerControl::Gun)], c.gun) << c.line;
    EXPECT_EQ(parsed.settings.pads[1], kClassicPadButtons) << c.line;
  }
  EXPECT_EQ(FormatSettings(Settings{}).find("[pad]"), std::string::npos);
  Settings s;
  s.pads[1][static_cast<std::size_t>(PlayerControl::Bomb)] = PadButton::DpadDown;
  const std::string text = FormatSettings(s);
  EXPECT_NE(text.find("player2_bomb = DPAD_DOWN\n"), std::string::npos) << text;
  EXPECT_NE(text.find("player1_gun = A\n"), std::string::npos) << text;
  std::string why;
  const std::optional<Settings> back = ParseSettings(text, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->pads, s.pads);
}

// The language the system's locale names: the first variable set decides,
// English only for "en" itself, Russian for anything unsure.
TEST(SettingsFile, TheDefaultLanguageComesFromTheLocale) {
  const struct {
    const char *lcAll, *lcMessages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, Language::Russian},
      {nullptr, nullptr, "en_US.UTF-8", Language::English},
      {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
      {nullptr, nullptr, "C", Language::Russian},
      {nullptr, nullptr, "C.UTF-8", Language::Russian},
      {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", Language::English},
      {"ru_RU.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", Language::Russian},
      {"", "", "en", Language::English},
      {nullptr, nullptr, "enx_YY", Language::Russian},
      {nullptr, nullptr, "de_DE.UTF-8", Language::Russian},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << ' ' << (c.lcMessages ? c.lcMessages : "-") << ' ' << (c.lang ? c.lang : "-");
}

// A file of the game's own making, with music at 40, filled up to `size`
// bytes with comments.
std::string FileOfSize(std::size_t size) {
  Settings s;
  s.audio.musicVolume = 40;
  std::string text = FormatSettings(s);
  while (text.size() + 81 <= size - 2) text += "# " + std::string(78, 'x') + "\n";
  text += "#" + std::string(size - text.size() - 2, 'y') + "\n";
  return text;
}

// Every file of up to the largest size is read, and one the game writes it
// reads again; a larger one is refused and never overwritten.
TEST(SettingsFile, SizesAtTheLargestFile) {
  struct Case {
    std::size_t size;
    int musicVolume;  // saved; 100 is a byte longer than 40
    bool read, saved;
  };
  const Case cases[] = {
      {65300, 100, true, true},  // many comments: beyond what was once the limit
      {kMaxSettingsFileSize - 1, 100, true, true},
      {kMaxSettingsFileSize, 50, true, true},
      {kMaxSettingsFileSize, 100, true, false},
      {kMaxSettingsFileSize + 1, 50, false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string text = FileOfSize(c.size);
    ASSERT_EQ(text.size(), c.size);
    const std::string file = dir.Write("s.ini", text);
    LoadedSettings loaded = LoadSettings(file);
    EXPECT_EQ(loaded.message.empty(), c.read) << c.size << loaded.message;
    EXPECT_EQ(loaded.settings.audio.musicVolume, c.read ? 40 : 100) << c.size;
    if (!c.read) {
      EXPECT_NE(loaded.message.find("слишком велик"), std::string::npos) << loaded.message;
      EXPECT_NE(loaded.message.find(file), std::string::npos) << loaded.message;
    }
    loaded.settings.audio.musicVolume = c.musicVolume;
    std::string error;
    EXPECT_EQ(SaveSettings(loaded.settings, file, error), c.saved) << c.size << " " << c.musicVolume;
    if (c.saved) {
      // What the game wrote it reads.
      const LoadedSettings back = LoadSettings(file);
      EXPECT_EQ(back.message, "");
      EXPECT_EQ(back.settings.audio.musicVolume, c.musicVolume);
      EXPECT_EQ(fs::exists(file + ".damaged"), !c.read);
      if (!c.read) {
        EXPECT_EQ(ReadText(file + ".damaged"), text);
      }
    } else {
      EXPECT_NE(error.find(file), std::string::npos) << error;
      EXPECT_EQ(ReadText(file), text);
    }
    EXPECT_LE(fs::file_size(file), kMaxSettingsFileSize);
  }
}

// Damaged files come one after another: each gets a copy of its own, up to
// the last number; then saving stops rather than lose one.
TEST(SettingsFile, DamagedCopiesAreNumberedAndNeverOverwritten) {
  const int before[] = {0, 1, 2, kMaxDamagedCopies - 1, kMaxDamagedCopies};
  for (const int copies : before) {
    TempDir dir;
    const std::string file = (dir.path() / "settings.ini").string();
    auto copyName = [&](int n) { return n == 0 ? file + ".damaged" : file + ".damaged." + std::to_string(n); };
    for (int n = 0; n < copies; ++n) WriteText(copyName(n), "copy " + std::to_string(n) + "\n");
    const std::string damaged = "[sound]\nmusic_volume = loud\n";
    WriteText(file, damaged);
    const LoadedSettings loaded = LoadSettings(file);
    std::string error;
    const bool saved = SaveSettings(loaded.settings, file, error);
    for (int n = 0; n < copies; ++n) EXPECT_EQ(ReadText(copyName(n)), "copy " + std::to_string(n) + "\n") << copies;
    if (copies < kMaxDamagedCopies) {
      EXPECT_NE(loaded.message.find(copyName(copies)), std::string::npos) << loaded.message;
      ASSERT_TRUE(saved) << error;
      EXPECT_EQ(ReadText(copyName(copies)), damaged);
      EXPECT_FALSE(fs::exists(copyName(copies + 1)));
    } else {
      EXPECT_NE(loaded.message.find("уберите ненужные"), std::string::npos) << loaded.message;
      EXPECT_FALSE(saved);
      EXPECT_NE(error.find(file), std::string::npos) << error;
      EXPECT_NE(error.find(copyName(kMaxDamagedCopies - 1)), std::string::npos) << error;
      EXPECT_EQ(ReadText(file), damaged);
      EXPECT_FALSE(fs::exists(copyName(kMaxDamagedCopies)));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
              1 + std::min(copies + 1, kMaxDamagedCopies))
        << "no temporary is left";
  }
}

// settings.ini as a link to where the player keeps it: the file it leads to
// is written, and the link stays a link.
TEST(SettingsFile, ALinkIsWrittenThrough) {
  struct Case {
    const char* link;  // to "real/s.ini" below the test folder, as written
    bool absolute;
    bool chained;      // through a second link
    bool dangling;     // to a file that is not there yet
    const char* text;  // of the file led to
  };
  const Case cases[] = {
      {"../real/s.ini", false, false, false, "[sound]\nmusic_volume = 40\n"},
      {"real/s.ini", true, false, false, "[sound]\nmusic_volume = 40\n"},
      {"../real/s.ini", false, true, false, "[sound]\nmusic_volume = 40\n"},
      {"../real/s.ini", false, false, true, ""},
      {"../real/s.ini", false, false, false, "[sound]\nmusic_volume = 40\nbad\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() / "config");
    fs::create_directories(dir.path() / "real");
    const fs::path real = dir.path() / "real" / "s.ini";
    if (!c.dangling) WriteText(real, c.text);
    const fs::path link = dir.path() / "config" / "settings.ini";
    const fs::path to = c.absolute ? dir.path() / c.link : fs::path(c.link);
    if (c.chained) {
      fs::create_symlink(to, dir.path() / "config" / "middle.ini");
      fs::create_symlink("middle.ini", link);
    } else {
      fs::create_symlink(to, link);
    }
    const LoadedSettings loaded = LoadSettings(link.string());
    EXPECT_EQ(loaded.settings.audio.musicVolume, c.dangling ? 100 : 40) << c.link;
    Settings changed = loaded.settings;
    changed.audio.effectsVolume = 15;
    std::string error;
    ASSERT_TRUE(SaveSettings(changed, link.string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    EXPECT_EQ(LoadSettings(link.string()).settings.audio.effectsVolume, 15);
    EXPECT_EQ(LoadSettings(real.string()).settings.audio.effectsVolume, 15);
    const bool bad = std::string(c.text).find("bad") != std::string::npos;
    if (bad) {
      EXPECT_EQ(ReadText(real.string() + ".damaged"), c.text);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator{}), bad ? 2 : 1)
        << "nothing left beside the file but its damaged copy";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "config"), fs::directory_iterator{}), c.chained ? 2 : 1);
  }
}

// Whatever stands at the temporary's name is not written through.
TEST(SettingsFile, TheTemporaryIsAlwaysAFreshFile) {
  TempDir dir;
  const std::string victim = dir.Write("victim", "mine\n");
  const std::string file = (dir.path() / "settings.ini").string();
  const std::string temp = file + ".tmp" + std::to_string(::getpid());
  fs::create_symlink(victim, temp);
  std::string error;
  ASSERT_TRUE(SaveSettings(Unusual(), file, error)) << error;
  EXPECT_EQ(ReadText(victim), "mine\n");
  EXPECT_EQ(LoadSettings(file).settings, Unusual());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

// A settings file that cannot be read gives the defaults and a message
// naming it, and is never lost: a file is kept aside when saving, anything
// else in its place stays and the save says why it failed.
TEST(SettingsFile, UnreadableFilesAreNeverLost) {
  TempDir dir;
  const fs::path file = dir.path() / "s.ini";
  std::string error;
  ASSERT_TRUE(SaveSettings(Unusual(), file.string(), error)) << error;
  const std::string before = ReadText(file);
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(file.c_str(), 0);
  EXPECT_TRUE(AsUnprivileged([&] {
    const LoadedSettings loaded = LoadSettings(file.string());
    if (loaded.settings != Settings{} || loaded.message.find(file.string()) == std::string::npos) return false;
    std::string why;
    return SaveSettings(loaded.settings, file.string(), why) && LoadSettings(file.string()).message.empty();
  }));
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadText(file.string() + ".damaged"), before);

  // Not a file: a folder, a named pipe (which must not hold the game), and a
  // read that fails half way (memory of the process, readable by name only).
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.ini").c_str(), 0644), 0);
  fs::create_directories(dir.path() / "folder.ini" / "inside");
  fs::create_symlink("/proc/self/mem", dir.path() / "failing.ini");
  for (const char* name : {"folder.ini", "pipe.ini", "failing.ini"}) {
    const std::string path = (dir.path() / name).string();
    const LoadedSettings loaded = LoadSettings(path);
    EXPECT_EQ(loaded.settings, Settings{}) << name;
    EXPECT_NE(loaded.message.find(path), std::string::npos) << loaded.message;
    EXPECT_FALSE(SaveSettings(Unusual(), path, error)) << name;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.ini" / "inside"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe.ini"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "failing.ini"));
}

// Temporaries of saves that a kill cut short go at the next start; those of
// a running save, and files that only look alike, stay.
TEST(SettingsFile, StaleTemporariesAreRemovedAtTheStart) {
  // Processes that have ended.
  std::array<pid_t, 2> dead{};
  for (pid_t& pid : dead) {
    pid = ::fork();
    if (pid == 0) ::_exit(0);
    ASSERT_GT(pid, 0);
    ::waitpid(pid, nullptr, 0);
  }
  // Running: the one that started the test (and, old, the first process).
  const std::string running = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool old;
    bool folder;
    bool removed;
  };
  const Case cases[] = {
      {"settings.ini.tmp" + std::to_string(dead[0]), false, false, true},
      {"settings.ini.tmp" + running, false, false, false},
      {"settings.ini.tmp1", true, false, true},
      {"settings.ini.tmp" + std::to_string(::getpid()), true, false, false},
      {"settings.ini.tmp0", false, false, true},
      {"settings.ini.tmp99999999999", false, false, false},
      {"settings.ini.tmp12ab", true, false, false},
      {"settings.ini.tmp", true, false, false},
      {"settings.ini.tmp-5", true, false, false},
      {"other.ini.tmp" + std::to_string(dead[0]), true, false, false},
      {"settings.ini.tmp" + std::to_string(dead[1]), true, true, false},
  };
  for (const bool linked : {false, true}) {
    TempDir dir;
    fs::create_directories(dir.path() / "config");
    fs::create_directories(dir.path() / "real");
    const fs::path settings = dir.path() / "config" / "settings.ini";
    const fs::path beside = linked ? dir.path() / "real" : dir.path() / "config";
    if (linked) {
      fs::create_symlink("../real/settings.ini", settings);
      WriteText(dir.path() / "config" / ("settings.ini.tmp" + std::to_string(dead[0])), "x");
    }
    WriteText(beside / "settings.ini", "[sound]\nmusic_volume = 3\n");
    for (const Case& c : cases) {
      const fs::path p = beside / c.name;
      if (c.folder)
        fs::create_directories(p);
      else
        WriteText(p, "[sound]\n");
      if (c.old) fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(2));
    }
    EXPECT_EQ(LoadSettings(settings.string()).settings.audio.musicVolume, 3);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(beside / c.name), !c.removed) << c.name << (linked ? " linked" : "");
    if (linked) {
      EXPECT_FALSE(fs::exists(dir.path() / "config" / ("settings.ini.tmp" + std::to_string(dead[0]))));
    }
  }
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

// The screen's names of keys and pad buttons, in each language: a word
// where the key has one, else its own name.
TEST(SettingsKeys, LabelsSpeakTheLanguage) {
  const struct {
    std::uint8_t code;
    const char* russian;
    const char* english;
  } keys[] = {{DIK_SPACE, "Пробел", "Space"},          {DIK_LCONTROL, "Левый Ctrl", "Left Ctrl"},
              {DIK_RMENU, "Правый Alt", "Right Alt"},  {DIK_UP, "Стрелка вверх", "Up arrow"},
              {DIK_RIGHT, "Стрелка вправо", "Right arrow"}, {DIK_W, "W", "W"},
              {DIK_NUMPAD7, "Num 7", "Num 7"},         {DIK_RETURN, "Enter", "Enter"},
              {0xEE, "Клавиша 0xEE", "Key 0xEE"}};
  for (const auto& k : keys) {
    EXPECT_EQ(KeyLabel(k.code, Language::Russian), k.russian);
    EXPECT_EQ(KeyLabel(k.code, Language::English), k.english);
  }
  const struct {
    PadButton button;
    const char* russian;
    const char* english;
  } pads[] = {{PadButton::A, "A", "A"}, {PadButton::DpadUp, "Кр. вверх", "Pad up"},
              {PadButton::DpadRight, "Кр. вправо", "Pad right"}};
  for (const auto& p : pads) {
    EXPECT_EQ(PadButtonLabel(p.button, Language::Russian), p.russian);
    EXPECT_EQ(PadButtonLabel(p.button, Language::English), p.english);
  }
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
  EXPECT_EQ(KeyFromFileName("w"), DIK_W);
  EXPECT_EQ(KeyFromFileName("numpadEnter"), DIK_NUMPADENTER);
  EXPECT_EQ(KeyFromFileName("0Xee"), 0xEE);
  EXPECT_EQ(KeyFromFileName("WW"), std::nullopt);

  std::array<KeySet, 2> keys{kClassicKeys1, kClassicKeys2};
  EXPECT_TRUE(DoublyBoundControls(keys).empty());
  keys[1][static_cast<std::size_t>(PlayerControl::Bomb)] = DIK_W;  // player 1's up
  const std::vector<int> both{static_cast<int>(PlayerControl::Up),
                              static_cast<int>(kControlCount) + static_cast<int>(PlayerControl::Bomb)};
  EXPECT_EQ(DoublyBoundControls(keys), both);
}

}  // namespace
}  // namespace hk
