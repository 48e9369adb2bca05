// The runner's overlay field with --modern: the texts our screens drew in a
// pass, in order; the classic trace has no such field.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/tfrmdd.h"
#include "runtime/video/text.h"
#include "fixture_game.h"
#include "game_fixture.h"
#include "script.h"
#include "simulation.h"

namespace hk {
namespace {

// The overlay field of a trace line; nullopt-like empty with `present` false
// when the line has none.
struct Overlay {
  bool present = false;
  std::vector<std::string> texts;
  bool Has(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

Overlay OverlayOf(const std::string& line) {
  Overlay o;
  const std::string key = "\"overlay\":[";
  std::size_t i = line.find(key);
  if (i == std::string::npos) return o;
  o.present = true;
  i += key.size();
  while (i < line.size() && line[i] != ']') {
    if (line[i] == ',') {
      ++i;
      continue;
    }
    EXPECT_EQ(line[i], '"') << line;
    std::string text;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\') ++i;
      text += line[i];
    }
    o.texts.push_back(text);
    ++i;
  }
  return o;
}

struct Session {
  // `settings`: the text of the file --settings names (none when empty).
  Session(const std::string& script, bool modern, int passes, const std::string& settings = {}) {
    test::WriteGameFolder(dir.path());
    sim::Options options;
    options.script = sim::ParseScript(script);
    options.gameDir = dir.str();
    options.modern = modern;
    if (!settings.empty()) options.settingsFile = dir.Write("settings.ini", settings);
    sim = std::make_unique<sim::Simulation>(options);
    lines.push_back(sim->Start());
    for (int p = 0; p < passes && !sim->Closed(); ++p) lines.push_back(sim->Pass(p));
  }
  // The line of pass `pass`.
  Overlay At(int pass) const { return OverlayOf(lines.at(static_cast<std::size_t>(pass + 1))); }
  test::TempDir dir;
  std::unique_ptr<sim::Simulation> sim;
  std::vector<std::string> lines;
};

constexpr const char* kMenuHint = "Enter: выбрать   Стрелки: перейти   Esc: выход   F1: помощь";

TEST(OverlayTrace, TheClassicTraceHasNoOverlayAndTheMenuSaysItsKeys) {
  Session classic("", false, 3);
  EXPECT_FALSE(classic.At(2).present);
  EXPECT_EQ(classic.lines.back().find("Стрелки"), std::string::npos);

  Session modern("", true, 3);
  const Overlay menu = modern.At(2);
  ASSERT_TRUE(menu.present);
  // In drawing order: the map beside its button, the online button, who
  // plays, the hint line.
  const std::vector<std::string> expected = {"Карта:",  modern.sim->Form().MapName, "Игра по сети", "человек",
                                             "человек", kMenuHint};
  EXPECT_EQ(menu.texts, expected);
}

// Each screen of ours, reached by keys, names itself in the pass that shows
// it, and is gone once closed.
TEST(OverlayTrace, EachScreenShowsItsTextsAndGoesAway) {
  struct Case {
    const char* name;
    const char* script;
    int shown;         // the pass that draws it
    const char* text;  // one of its texts
    int gone;          // a pass after it was closed (-1: the game closed)
    bool paused;       // the match is held while it shows
  };
  const Case cases[] = {
      {"quit question", "2 key ESCAPE\n4 key DOWN\n", 2, "Выйти из игры?", 6, false},
      {"help in the menu", "2 key F1\n4 key F1\n", 2, "Помощь", 6, false},
      {"help closed by Escape", "2 key F1\n4 key ESCAPE\n", 2, "F1 или Esc: закрыть", 6, false},
      {"help in a match", "1 key RETURN\n6 key F1\n9 key F1\n", 6, "Помощь", 12, true},
      {"pause", "1 key RETURN\n6 key P\n9 key P\n", 6, "ПАУЗА", 12, true},
      {"quit question answered", "2 key ESCAPE\n4 key RETURN\n", 2, "Выйти из игры?", -1, false},
  };
  for (const Case& c : cases) {
    Session run(c.script, true, 14);
    const Overlay shown = run.At(c.shown);
    EXPECT_TRUE(shown.Has(c.text)) << c.name << ": " << run.lines.at(static_cast<std::size_t>(c.shown + 1));
    const std::string& line = run.lines.at(static_cast<std::size_t>(c.shown + 1));
    EXPECT_EQ(line.find("\"paused\":true") != std::string::npos, c.paused) << c.name;
    if (c.gone < 0) {
      EXPECT_TRUE(run.sim->Closed()) << c.name;
      continue;
    }
    EXPECT_FALSE(run.sim->Closed()) << c.name;
    EXPECT_FALSE(run.At(c.gone).Has(c.text)) << c.name;
    EXPECT_EQ(run.lines.at(static_cast<std::size_t>(c.gone + 1)).find("\"paused\":true"), std::string::npos) << c.name;
  }
}

// The session's score at the top of every frame of a match, and only there.
TEST(OverlayTrace, TheScoreStandsOverTheMatch) {
  Session run("1 key RETURN\n", true, 4);
  ASSERT_TRUE(run.sim->Form().InGame);
  EXPECT_EQ(run.At(3).texts, std::vector<std::string>{"0 : 0"});
  run.sim->Form().Wins[1] = 2;
  run.sim->Form().Wins[2] = 1;
  EXPECT_EQ(OverlayOf(run.sim->Pass(4)).texts, std::vector<std::string>{"2 : 1"});
  // The number stands on its own black plate, white: 21:1 whatever flies
  // under it.
  const TPixelCanvas& page = run.sim->Platform().LastPresentedPage();
  int white = 0;
  const TSize size = TextExtent("2 : 1");
  for (int y = 41; y < 41 + size.h + 2; ++y)
    for (int x = 320 - size.w / 2; x < 320 + size.w / 2; ++x) {
      const Pixel p = page.At(x, y);
      EXPECT_TRUE(p == PixelFromRgb(0, 0, 0) || p == PixelFromRgb(255, 255, 255)) << x << ',' << y;
      white += p == PixelFromRgb(255, 255, 255);
    }
  EXPECT_GT(white, 20);
  // The classic game has no score in the match.
  Session classic("1 key RETURN\n", false, 4);
  EXPECT_EQ(classic.lines.back().find("overlay"), std::string::npos);
}

// F1's help names both players' keys as bound now.
TEST(OverlayTrace, TheHelpNamesEachPlayersKeys) {
  Session run("2 key F1\n", true, 3);
  const Overlay help = run.At(2);
  const Settings& s = run.sim->Form().settings;
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t c = 0; c < kControlCount; ++c) EXPECT_TRUE(help.Has(KeyLabel(s.keys[p][c]))) << p << ' ' << c;
  EXPECT_TRUE(help.Has("Игрок 1"));
  EXPECT_TRUE(help.Has("Игрок 2"));
}

// With `language = en` in the file --settings names, every screen of ours
// speaks English: the menu, its question, the help, the settings screen, the
// pause, the score line and the replay browser; the same runs without it
// speak Russian.
TEST(OverlayTrace, EnglishSettingsShowEnglishTexts) {
  const struct {
    const char* name;
    const char* script;
    int pass;
    const char* english;
    const char* russian;
  } cases[] = {
      {"menu", "", 2, "Enter: choose   Arrows: move   Esc: quit   F1: help", kMenuHint},
      {"seat", "", 2, "person", "человек"},
      {"quit question", "2 key ESCAPE\n", 2, "Quit the game?", "Выйти из игры?"},
      {"help", "2 key F1\n", 2, "Help", "Помощь"},
      {"help's keys", "2 key F1\n", 2, "Up arrow", "Стрелка вверх"},
      {"settings", "1 key RIGHT\n2 key RETURN\n", 4, "Music volume", "Громкость музыки"},
      {"settings' format", "1 key RIGHT\n2 key RETURN\n", 4, "< Single matches >", "< Одиночные матчи >"},
      {"settings' language", "1 key RIGHT\n2 key RETURN\n", 4, "< English >", "< Русский >"},
      {"pause", "1 key RETURN\n6 key P\n", 6, "PAUSED", "ПАУЗА"},
      {"leave question", "1 key RETURN\n6 key ESCAPE\n", 6, "Leave to the menu?", "Выйти в меню?"},
      {"replay browser", "1 key UP\n2 key RETURN\n", 3, "Enter: watch   Delete: delete   Esc: back",
       "Enter: смотреть   Delete: удалить   Esc: назад"},
      {"replay browser's button", "1 key UP\n2 key RETURN\n", 3, "Watch", "Смотреть"},
  };
  for (const auto& c : cases) {
    Session english(c.script, true, c.pass + 1, "[game]\nlanguage = en\n");
    Session russian(c.script, true, c.pass + 1);
    EXPECT_TRUE(english.At(c.pass).Has(c.english)) << c.name << ": " << english.lines.at(static_cast<std::size_t>(c.pass + 1));
    EXPECT_FALSE(english.At(c.pass).Has(c.russian)) << c.name;
    EXPECT_TRUE(russian.At(c.pass).Has(c.russian)) << c.name;
  }
  // No Cyrillic letter in any text of the English menu.
  Session menu("", true, 3, "[game]\nlanguage = en\n");
  for (const std::string& text : menu.At(2).texts)
    if (text != menu.sim->Form().MapName) {
      EXPECT_EQ(text.find("\xD0"), std::string::npos) << text;
    }
}

// The language row of the settings screen switches the screen's texts at
// once and is saved with the other settings.
TEST(OverlayTrace, TheLanguageRowSwitchesTheTexts) {
  // Up from the first row wraps to the buttons, then up past the level, who
  // plays and onto the language row.
  Session run("1 key RIGHT\n2 key RETURN\n4 key UP\n5 key UP\n6 key UP\n7 key UP\n8 key RIGHT\n", true, 10);
  EXPECT_TRUE(run.At(7).Has("< Русский >"));
  EXPECT_TRUE(run.At(9).Has("< English >"));
  EXPECT_TRUE(run.At(9).Has("Music volume"));
  EXPECT_EQ(run.sim->Form().settings.language, Language::English);
}

}  // namespace
}  // namespace hk
