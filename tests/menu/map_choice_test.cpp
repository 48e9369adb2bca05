// The map button: the chooser's answer becomes MapName through the name the
// file system holds, and the match then loads that name from the Maps folder.
#include <gtest/gtest.h>

#include "menu/map_chooser.h"
#include "game_fixture.h"
#include "sim_support.h"

namespace hk {
namespace {

using test::Game;

// The answer has to be queued before the button goes down, because the chooser opens and is
// answered inside the single pass that follows. The button is let go afterwards, as a button still
// held would act again on the next pass.
void ClickMapButton(Game& g, std::optional<std::string> answer) {
  g.platform().QueueMapChoice(std::move(answer));
  g.PointerAt(260, 340);
  g.platform().SetMouseButton(0, true);
  g.Pass(1);
  g.platform().SetMouseButton(0, false);
}

TEST(MapButton, ChosenFileSetsMapName) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* answer;  // relative to the game folder
    const char* mapName;
  };
  // Each answer goes through two steps, the stored name and then the cut of its last four
  // characters. "Maps/ARENA.hmf" is stored as "Arena.hmf" and becomes "Arena"; a missing file has
  // the stored name "", which stays "".
  const Case cases[] = {
      {"a map in another folder", {"Other/Arena.hmf"}, "Other/Arena.hmf", "Arena"},
      {"a name typed past the filter", {"Maps/level.dat"}, "Maps/level.dat", "level"},
      {"letter case as stored", {"Maps/Arena.hmf"}, "Maps/ARENA.hmf", "Arena"},
      {"a short name stays whole", {"Maps/abc"}, "Maps/abc", "abc"},
      {"a name that does not exist", {}, "Maps/Nothing.hmf", ""},
  };
  for (const Case& c : cases) {
    Game g;
    // The files must exist before the click, since the name comes from what the disk holds and not
    // from the text of the answer. A new Game for each case keeps one case's files and MapName out
    // of the next.
    for (const std::string& f : c.files) test::WriteMap(g.dir().path() / f, {});
    ClickMapButton(g, g.dir().str() + "/" + c.answer);
    EXPECT_EQ(g.platform().ModalRuns(), 1) << c.what;
    EXPECT_EQ(g.form().MapName, c.mapName) << c.what;
    EXPECT_TRUE(g.form().InMenu) << c.what;
  }
}

// A chosen name that names no file: the modern game keeps the map chosen
// before and says so in a box; the classic game takes the empty name.
TEST(MapButton, ANameNotFoundKeepsTheMapInTheModernGameOnly) {
  struct Case {
    bool modern;
    const char* mapName;
    bool told;
  };
  for (const Case c : {Case{true, "FuelFight", true}, Case{false, "", false}}) {
    Game g({}, [&](TfrmDD& form) { form.presentation.modern = c.modern; });
    ClickMapButton(g, g.dir().str() + "/Maps/nosuch.hmf");
    EXPECT_EQ(g.platform().ModalRuns(), 1);
    EXPECT_EQ(g.form().MapName, c.mapName) << c.modern;
    // An assertion and not an expectation, because the lines below read errors[0].
    ASSERT_EQ(g.platform().errors.size(), c.told ? 1u : 0u) << c.modern;
    if (c.told) {
      // The box has to name both the file that was not found and the map that stays chosen.
      EXPECT_NE(g.platform().errors[0].find("nosuch.hmf"), std::string::npos) << g.platform().errors[0];
      EXPECT_NE(g.platform().errors[0].find("FuelFight"), std::string::npos) << g.platform().errors[0];
    }
  }
}

TEST(MapButton, CancelKeepsMapName) {
  Game g;
  ClickMapButton(g, std::nullopt);
  EXPECT_EQ(g.platform().ModalRuns(), 1);
  EXPECT_EQ(g.form().MapName, "FuelFight");
}

TEST(MapButton, MapFromAnotherFolderIsLoadedFromMaps) {
  Game g;
  test::WriteMap(g.dir().path() / "Other" / "Arena.hmf", {});
  ClickMapButton(g, (g.dir().path() / "Other" / "Arena.hmf").string());
  // Only the name survives the choice: the folder "Other" is dropped and the path is built again
  // from the game folder, Maps and the name.
  EXPECT_EQ(g.form().MapPath(), g.dir().str() + "\\Maps\\Arena.hmf");
  RunHandler(g.form(), [&] { g.form().StartMatch(); });
  // Arena.hmf still lies only in Other, so this start fails, and the message shows the path that
  // was tried in Maps.
  ASSERT_EQ(g.platform().errors.size(), 1u);
  EXPECT_NE(g.platform().errors[0].find(g.dir().str() + "/Maps/Arena.hmf"), std::string::npos) << g.platform().errors[0];
  // With the file now in Maps the same call succeeds without choosing again, so the failed start
  // has left MapName as it was.
  test::WriteMap(g.dir().path() / "Maps" / "Arena.hmf", {});
  RunHandler(g.form(), [&] { g.form().StartMatch(); });
  EXPECT_TRUE(g.form().InGame);
}

TEST(MapButton, NameNotFoundFailsTheNextStart) {
  Game g;
  ClickMapButton(g, g.dir().str() + "/Maps/Nothing.hmf");
  ASSERT_EQ(g.form().MapName, "");
  g.PointerAt(260, 280);
  g.platform().SetMouseButton(0, true);
  g.Pass(1);
  ASSERT_EQ(g.platform().errors.size(), 1u);
  // The empty name is joined to the folder and the extension as it is, which gives "Maps/.hmf".
  // The menu stays open after the failure.
  EXPECT_NE(g.platform().errors[0].find(g.dir().str() + "/Maps/.hmf"), std::string::npos) << g.platform().errors[0];
  EXPECT_TRUE(g.form().InMenu);
  EXPECT_FALSE(g.form().InGame);
}

TEST(MapButton, RunnerAnswersTheChooser) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path());
  test::WriteMap(dir.path() / "Other" / "Arena.hmf", {});
  // Twice (88, 97) takes the pointer from (85, 146) onto the map button.
  const std::vector<std::string> lines = test::RunTrace(dir.str(),
                                                        "0 dialog Other/Arena.hmf\n"
                                                        "0 mouse 88 97\n"
                                                        "0 button down\n"
                                                        "1 button up\n"
                                                        "2 dialog cancel\n"
                                                        "2 button down\n",
                                                        3);
  // One line for the start-up and one for each of the three passes, so lines[1] is pass 0, where
  // the click happens, and lines[3] is pass 2, where the dialog is cancelled.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("\"map\":\"FuelFight\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"map\":\"Arena\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("\"map\":\"Arena\""), std::string::npos) << "a cancel keeps the choice";
}

TEST(MapNameFromFileName, CutsTheLastFourCharacters) {
  // The cut counts characters and not UTF-8 bytes: "Карта" has five characters in ten bytes and
  // leaves "К". Exactly four characters leave nothing, while three or fewer are kept whole.
  const std::pair<const char*, const char*> cases[] = {
      {"Arena.hmf", "Arena"}, {"level.dat", "level"}, {"abcd", ""},      {"abc", "abc"},
      {"", ""},               {"Карта.hmf", "Карта"}, {"Карта", "К"}, {"Кар", "Кар"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(MapNameFromFileName(name), expected) << name;
}

TEST(StoredFileName, ExactThenCaseBlindMatch) {
  test::TempDir dir;
  test::WriteMap(dir.path() / "Arena.hmf", {});
  test::WriteMap(dir.path() / "Арена.hmf", {});
  std::filesystem::create_directories(dir.path() / "Sub");
  // Case is ignored for Cyrillic letters as well as Latin ones, and folders are found like files.
  // "Sub/" ends in a separator, so there is no last name to look up and the result is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Arena.hmf", "Arena.hmf"}, {"aRENA.HMF", "Arena.hmf"}, {"АРЕНА.hmf", "Арена.hmf"},
      {"Sub", "Sub"},             {"sub", "Sub"},             {"Nothing.hmf", ""},
      {"Sub/", ""},
  };
  for (const auto& [asked, stored] : cases)
    EXPECT_EQ(StoredFileName(dir.str() + "/" + asked), stored) << asked;
}

}  // namespace
}  // namespace hk
