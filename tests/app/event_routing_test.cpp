// The one routing of the player's events that the window, the page and the
// runner share: a pad's Start is the pause in the modern presentation and
// nothing in the classic one, a held key's repeats are dropped only where
// the modern comforts ask, and a lost focus pauses a modern match.
#include "app/event_routing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace hk {
namespace {

struct Step {
  enum Kind { Key, Repeat, Pad, FocusLost } kind;
  std::uint16_t key = 0;
  PadButton button = PadButton::A;
};

struct RouteCase {
  const char* name;
  bool modern;
  std::vector<Step> steps;
  MatchComforts::Screen shown;
  bool inGame;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, EventsOfAMatchGoWhereThePresentationSays) {
  const RouteCase& c = GetParam();
  test::Game game({}, [&](TfrmDD& f) { f.presentation.modern = c.modern; });
  game.StartMatch();
  game.Frame();
  ASSERT_TRUE(game.form().InGame);
  EventRouter route(game.form());
  for (const Step& s : c.steps) {
    switch (s.kind) {
      case Step::Key: route.KeyDown(s.key, {}); break;
      case Step::Repeat: route.KeyDown(s.key, {}, true); break;
      case Step::Pad: route.PadButtonDown(s.button); break;
      case Step::FocusLost: route.FocusLost(); break;
    }
  }
  EXPECT_EQ(game.form().comforts.Showing(), c.shown);
  EXPECT_EQ(game.form().InGame, c.inGame);
}

using Screen = MatchComforts::Screen;
INSTANTIATE_TEST_SUITE_P(
    BothPresentations, Routing,
    ::testing::Values(
        RouteCase{"modern: Start pauses", true, {{Step::Pad, 0, PadButton::Start}}, Screen::Paused, true},
        RouteCase{"classic: Start does nothing", false, {{Step::Pad, 0, PadButton::Start}}, Screen::None, true},
        RouteCase{"modern: a held Escape does not answer its own question", true,
                  {{Step::Key, VK_ESCAPE}, {Step::Repeat, VK_ESCAPE}, {Step::Repeat, VK_ESCAPE}}, Screen::AskLeave, true},
        RouteCase{"modern: Escape pressed again leaves", true, {{Step::Key, VK_ESCAPE}, {Step::Key, VK_ESCAPE}},
                  Screen::None, false},
        RouteCase{"modern: a held Pause does not resume", true, {{Step::Key, VK_PAUSE}, {Step::Repeat, VK_PAUSE}},
                  Screen::Paused, true},
        RouteCase{"classic: a repeated Escape still leaves", false, {{Step::Repeat, VK_ESCAPE}}, Screen::None, false},
        RouteCase{"modern: a lost focus pauses", true, {{Step::FocusLost}}, Screen::Paused, true}));

}  // namespace
}  // namespace hk
