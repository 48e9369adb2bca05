// Reading the players' keys off the window's keyboard: a lost keyboard is
// acquired again, a second failed read is fatal. (What the keys do is the
// rules', tests/input/player_controls_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game_fixture.h"

namespace hk {
namespace {

using test::Folder;
using test::Match;

TEST(KeyboardRead, ALostKeyboardIsAcquiredAgainUntilItAnswers) {
  Match m(Folder(100, 300, 500, 300));
  m.form().KeyboardDevice->Unacquire();
  m.platform().LoseInput(true, 2);
  m.Hold(DIK_D);
  const int x = m.chopper(1).X;
  m.form().ControlPlayer1();
  EXPECT_EQ(m.chopper(1).X, x + 4);
  EXPECT_FALSE(m.form().FatalErrorLogged());
}

TEST(KeyboardRead, ASecondFailedReadIsFatal) {
  Match m(Folder(100, 300, 500, 300));
  test::ScopedCurrentDir cwd(m.dir().path());
  m.platform().InjectFailure("GetDeviceState.Keyboard", E_FAIL_CODE);
  EXPECT_THROW(m.form().ControlPlayer1(), FatalExit);
  EXPECT_TRUE(m.form().Closed());
  std::ifstream log(m.dir().path() / "Debug.txt", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(line.find("DirectInput: "), std::string::npos) << line;
}

}  // namespace
}  // namespace hk
