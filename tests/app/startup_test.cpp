// Start-up in its fixed order, the fatal log, and what losing and regaining
// the screen does to the modes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "runtime/error_text.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"

namespace hk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Binary mode keeps "\r\n" as two bytes, which the byte-for-byte log checks rely on. A file that
// cannot be opened reads as an empty string, so a missing log shows up as a mismatch and not as an
// exception.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A window on the headless back end in a fixture game folder that is also
// the current directory.
struct Game {
  // Member order matters: cwd is built from dir, and form is built on platform. Destruction runs
  // the other way, so the form goes while its platform still exists, and the folder goes last.
  TempDir dir;
  test::ScopedCurrentDir cwd{dir.path()};
  HeadlessPlatform platform;
  std::unique_ptr<TfrmDD> form;

  // The form is only constructed here and FormCreate has not run yet. That gap lets a test inject
  // a failure, damage the folder or choose the presentation before it calls Create.
  explicit Game(bool withData = true) {
    if (withData) test::WriteGameFolder(dir.path());
    platform.SetCurrentDirectoryOverride(dir.str());
    form = std::make_unique<TfrmDD>(platform);
  }
  // Start-up goes through RunHandler, not through a bare call. Even a start-up that fails comes
  // back here normally, and the tests read the outcome from the form and the platform.
  void Create() {
    RunHandler(*form, [&] { form->FormCreate(); });
  }
};

TEST(StartUp, EntersTheMenuWithTheDefaultChoices) {
  Game g;
  g.Create();
  EXPECT_TRUE(g.form->InMenu);
  EXPECT_FALSE(g.form->InGame);
  EXPECT_EQ(g.form->GameDir, g.dir.str());
  EXPECT_EQ(g.form->MapName, "FuelFight");
  EXPECT_EQ(g.form->LeftModelName, "LALW_1");
  EXPECT_EQ(g.form->RightModelName, "LALW_1");
  EXPECT_EQ(g.form->DisplayPixelFormat.RGBBitCount, 16u);
  // 0x07E0 is bits 5 to 10, six bits of green, which is the middle field of a 5-6-5 layout in 16
  // bits.
  EXPECT_EQ(g.form->DisplayPixelFormat.GBitMask, 0x07E0u);
  EXPECT_TRUE(g.form->MouseDevice->Acquired());
  EXPECT_TRUE(g.form->KeyboardDevice->Acquired());
  EXPECT_TRUE(g.platform.errors.empty());
  EXPECT_FALSE(fs::exists(g.dir.path() / "Debug.txt")) << "a clean run leaves no log";
}

// Without its data the game says what is missing, where it looked and how to
// start it, then closes instead of leaving a window that answers nothing.
TEST(StartUp, WithoutItsDataTheGameSaysWhatIsMissingAndWhereItLookedAndCloses) {
  Game g(false);
  g.Create();
  // This has to be an ASSERT, because the next line indexes the first error and must not run on an
  // empty list.
  ASSERT_EQ(g.platform.errors.size(), 1u);
  const std::string& message = g.platform.errors[0];
  EXPECT_NE(message.find(g.dir.str() + "/Sound/button.wav"), std::string::npos) << message;
  // The newline after the folder pins the end of the name. A longer path that merely begins with
  // the folder, such as the one checked above, would not match.
  EXPECT_NE(message.find("Игра искала их в папке: " + g.dir.str() + "\n"), std::string::npos) << message;
  EXPECT_NE(message.find("hoverkin --data"), std::string::npos) << message;
  EXPECT_NE(message.find("cd build/game && ../src/hoverkin"), std::string::npos) << message;
  EXPECT_FALSE(g.form->InMenu);
  EXPECT_FALSE(g.form->InGame);
  EXPECT_TRUE(g.form->Closed());
  EXPECT_TRUE(g.form->StartupFailed());
  EXPECT_FALSE(fs::exists(g.dir.path() / "Debug.txt")) << "no fatal log: the reason was shown";
}

// In the modern presentation start-up reads the chosen map through and says
// at once when it cannot, naming the map and its file; the menu still opens
// so another map can be chosen. The classic game finds out at the game button.
TEST(StartUp, TheModernGameTellsAtOnceThatTheChosenMapCannotBeRead) {
  struct Case {
    const char* what;
    // Edits the finished game folder before start-up reads it. The last case leaves it untouched
    // as the control.
    std::function<void(const fs::path&)> spoil;
    bool told;
  };
  const Case cases[] = {
      {"no Maps folder", [](const fs::path& dir) { fs::remove_all(dir / "Maps"); }, true},
      {"the map cut short",
       [](const fs::path& dir) { fs::resize_file(dir / "Maps" / "FuelFight.hmf", 10); }, true},
      {"the map a folder",
       [](const fs::path& dir) {
         // The file has to go first, since a directory cannot be created under a name that a file
         // still holds.
         fs::remove(dir / "Maps" / "FuelFight.hmf");
         fs::create_directory(dir / "Maps" / "FuelFight.hmf");
       },
       true},
      {"a readable map", [](const fs::path&) {}, false},
  };
  // Four cases in two presentations make eight runs, each in a fresh folder. Three of them expect
  // a message: the spoilt maps in the modern presentation.
  for (const Case& c : cases)
    for (const bool modern : {true, false}) {
      Game g;
      // Both the damage and the presentation must be in place before Create, because the check of
      // the map happens during start-up.
      c.spoil(g.dir.path());
      g.form->presentation.modern = modern;
      g.Create();
      const std::string what = std::string(c.what) + (modern ? ", modern" : ", classic");
      EXPECT_TRUE(g.form->InMenu) << what;
      EXPECT_FALSE(g.form->Closed()) << what;
      // Five of the eight runs end here: the four classic ones and the modern one with a readable
      // map.
      if (!modern || !c.told) {
        EXPECT_TRUE(g.platform.errors.empty()) << what;
        continue;
      }
      ASSERT_EQ(g.platform.errors.size(), 1u) << what;
      const std::string& message = g.platform.errors[0];
      EXPECT_NE(message.find("Карту FuelFight не прочитать"), std::string::npos) << message;
      EXPECT_NE(message.find(g.dir.str() + "/Maps/FuelFight.hmf"), std::string::npos) << message;
      // The search is by exact bytes, so the capitalised word is not satisfied by "Карту" at the
      // start of the message.
      EXPECT_NE(message.find("КАРТА"), std::string::npos) << message;
    }
}

TEST(FatalLog, ModeFailureWritesTheOneLineByteForByte) {
  Game g;
  g.platform.InjectFailure("SetDisplayMode", ResultFromBits(0x88760078));
  g.Create();
  // "Ошибка при поытке обращения к " in Windows-1251.
  const std::string prefix =
      "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8 \xEF\xEE\xFB\xF2\xEA\xE5 \xEE\xE1\xF0\xE0\xF9\xE5\xED\xE8\xFF \xEA ";
  // In Windows-1251 each letter takes one byte, so the prefix is exactly 30 bytes long. The tests
  // below skip it with substr(30).
  EXPECT_EQ(ReadFile(g.dir.path() / "Debug.txt"),
            prefix + "SetDisplayMode: DirectDraw does not support the requested mode.\r\n");
  EXPECT_TRUE(g.form->Closed());
  EXPECT_TRUE(g.platform.WindowClosed());
  EXPECT_EQ(g.form->PrimarySurface, nullptr) << "no later start-up step runs";
  EXPECT_FALSE(g.form->InMenu);
  EXPECT_TRUE(g.platform.errors.empty()) << "a fatal error is not also shown in a box";
}

TEST(FatalLog, EachStartUpStepReportsItsLabel) {
  struct Case {
    // The name InjectFailure knows the step by. It need not match the label in the log:
    // CreatePrimarySurface is logged as "Create Primary Surface", CreateSurface as
    // "CreateSpriteSurface", and both DirectInput steps share one label.
    const char* operation;
    HResult code;
    const char* line;
  };
  const Case cases[] = {
      {"DirectDrawCreateEx", E_OUTOFMEMORY_CODE,
       "DirectDrawCreateEx: DirectDraw does not have enough memory to perform the operation."},
      {"SetCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET,
       "SetCooperativeLevel: An attempt was made to set the cooperative level when it was already set to "
       "exclusive."},
      {"CreatePrimarySurface", E_INVALIDARG_CODE,
       "Create Primary Surface: One or more of the parameters passed to the function are incorrect."},
      {"GetAttachedSurface", E_FAIL_CODE, "GetAttachedSurface: Generic failure."},
      {"GetPixelFormat", E_NOTIMPL_CODE, "GetPixelFormat: Action not supported."},
      {"DirectInput8Create", ResultFromBits(0x80040154), "DirectInput: Unrecognized Error"},
      {"CreateDevice.Keyboard", E_FAIL_CODE, "DirectInput: Generic failure."},
      {"DirectSoundCreate", ResultFromBits(0x88780078), "DirectSoundCreate: Unrecognized Error"},
      {"DSSetCooperativeLevel", ResultFromBits(0x8878000A), "DSSetCooperativeLevel: Unrecognized Error"},
      {"CreateSurface", ResultFromBits(0x8876017C), "CreateSpriteSurface: Unrecognized Error"},
  };
  for (const Case& c : cases) {
    Game g;
    g.platform.InjectFailure(c.operation, c.code);
    g.Create();
    const std::string log = ReadFile(g.dir.path() / "Debug.txt");
    // Guards the substr below, which throws when its start lies past the end of the string. An
    // absent log reads as empty and stops the test here with the name of the operation.
    ASSERT_GT(log.size(), 30u) << c.operation;
    EXPECT_EQ(log.substr(30), std::string(c.line) + "\r\n") << c.operation;
    EXPECT_TRUE(g.form->Closed()) << c.operation;
  }
}

TEST(FatalLog, AnOlderLogIsReplacedNotAppendedAndAnErrorFreeRunLeavesItAlone) {
  {
    Game g;
    // The old log is deliberately longer than the new one. The new text takes 30 + 34 = 64 bytes,
    // so writing over 500 bytes without truncating would leave '#' characters behind.
    test::WriteBytes(g.dir.path() / "Debug.txt", std::vector<std::uint8_t>(500, '#'));
    g.platform.InjectFailure("GetPixelFormat", E_FAIL_CODE);
    g.Create();
    const std::string log = ReadFile(g.dir.path() / "Debug.txt");
    EXPECT_EQ(log.find('#'), std::string::npos);
    EXPECT_EQ(log.substr(30), "GetPixelFormat: Generic failure.\r\n");
  }
  {
    Game g;
    test::WriteBytes(g.dir.path() / "Debug.txt", {'o', 'l', 'd'});
    // The time is compared as well as the contents, because rewriting the file with the same three
    // bytes would pass a check of the contents alone.
    const auto before = fs::last_write_time(g.dir.path() / "Debug.txt");
    g.Create();
    EXPECT_TRUE(g.form->InMenu);
    EXPECT_EQ(ReadFile(g.dir.path() / "Debug.txt"), "old");
    EXPECT_EQ(fs::last_write_time(g.dir.path() / "Debug.txt"), before);
  }
}

TEST(FatalLog, DescriptionsOfUnknownCodesAreUnrecognized) {
  EXPECT_STREQ(DescribeResult(ResultFromBits(0x88760078)), "DirectDraw does not support the requested mode.");
  // Having a named constant does not mean having a text: this code gets the same fallback as the
  // arbitrary number below it.
  EXPECT_STREQ(DescribeResult(DIERR_INPUTLOST), "Unrecognized Error");
  EXPECT_STREQ(DescribeResult(ResultFromBits(0x12345678)), "Unrecognized Error");
  EXPECT_STREQ(DescribeResult(E_FAIL_CODE), "Generic failure.");
}

TEST(Activation, DeactivateAndRestoreInTheMenuLeaveTheMenuRunning) {
  Game g;
  g.Create();
  g.form->ApplicationEvents1Deactivate();
  EXPECT_TRUE(g.platform.Minimized());
  EXPECT_TRUE(g.form->InMenu);
  EXPECT_FALSE(g.form->InGame);
  g.form->ApplicationEvents1Restore();
  EXPECT_FALSE(g.platform.Minimized());
  EXPECT_TRUE(g.form->InMenu);
  EXPECT_FALSE(g.form->InGame) << "restoring the menu never starts game frames";
}

TEST(Activation, DeactivatePausesAMatchAndRestoreResumesIt) {
  Game g;
  g.Create();
  g.form->StartMatch();
  ASSERT_TRUE(g.form->InGame);
  g.form->ApplicationEvents1Deactivate();
  // While a match is paused both flags are false, whereas a minimised menu keeps InMenu set.
  // Restoring from this state sets InGame again; restoring with InMenu set must leave InGame
  // false.
  EXPECT_FALSE(g.form->InGame);
  EXPECT_FALSE(g.form->InMenu);
  EXPECT_TRUE(g.platform.Minimized());
  g.platform.sounds.clear();
  g.form->ApplicationEvents1Restore();
  EXPECT_TRUE(g.form->InGame);
  EXPECT_TRUE(g.platform.sounds.empty()) << "pausing stops neither the rotor nor the music";
  // Activation takes the current tick as LastFrameTick, here 5000, so a frame measured from it
  // does not include the time spent away.
  g.platform.SetTick(5000);
  g.form->FormActivate();
  EXPECT_EQ(g.form->LastFrameTick, 5000u);
}

TEST(Shutdown, ClosingReleasesTheSoundObjectsInOrderAndHidesTheWindow) {
  Game g;
  g.Create();
  g.form->StartMatch();
  // Drops what start-up and the match logged, so that the list compared below begins with Close.
  g.platform.sounds.clear();
  g.form->Close();
  const std::vector<std::string> expected = {
      "RotorSound release",   "GunSound release",      "ExplosionSound release", "GunSound2 release",
      "MissileSound release", "MissileSound2 release", "ButtonSound release"};
  // Comparing the whole vector fixes the order of the seven releases and also rules out any other
  // sound entry during the close.
  EXPECT_EQ(g.platform.sounds, expected);
  EXPECT_EQ(g.form->DirectSound, nullptr);
  EXPECT_NE(g.form->DirectDraw, nullptr) << "the display goes with the window object, later";
  EXPECT_TRUE(g.platform.Hidden());
  EXPECT_TRUE(g.platform.WindowClosed());
}

}  // namespace
}  // namespace hk
