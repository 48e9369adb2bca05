// The computer opponent on small maps, played on the match core: its copy of
// the motion rules agrees with the match frame, it lands softly to refuel, gets out of a rocket's way,
// fires only along a clear line, and decides the same keys from the same
// seed and states.
#include <gtest/gtest.h>

#include <array>

#include "ai/computer_player.h"
#include "computer_frame.h"

namespace hk {
namespace {

using ai::ComputerPlayer;
using ai::ControlKeys;
using ai::Level;
using test::Folder;
using test::ComputerFrame;
using test::CoreMatch;
using test::Press;

ControlKeys Keys(bool right, bool down, bool up, bool left) {
  ControlKeys k;
  k.right = right;
  k.down = down;
  k.up = up;
  k.left = left;
  return k;
}

// The look-ahead's chopper step against the match's frame, frame by frame,
// until the chopper blows up or 40 frames have passed.
TEST(FlightModel, FollowsTheGameFrame) {
  struct Case {
    const char* what;
    int x, y;
    ControlKeys keys;
    std::vector<test::MapBlock> blocks;
    bool dies;
  };
  const Case cases[] = {
      {"sinks onto a block and rests", 100, 290, Keys(false, false, false, false), {{1, 90, 320}}, false},
      {"dives into a block", 100, 280, Keys(false, true, false, false), {{1, 90, 320}}, true},
      {"climbs into the ceiling", 100, 80, Keys(false, false, true, false), {}, true},
      {"flies into the right edge", 560, 200, Keys(true, false, false, false), {}, true},
      {"flies into the left edge", 40, 200, Keys(false, false, false, true), {}, true},
      {"holds its height with climb and dive", 100, 200, Keys(false, true, true, false), {}, false},
      {"sinks onto a deadly block", 100, 290, Keys(false, false, false, false), {{8, 96, 320}}, true},
      {"slides off a block's side", 60, 300, Keys(true, false, false, false), {{2, 100, 290}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreMatch m(Folder(c.x, c.y, 500, 100, c.blocks));
    const TSprite& me = m.chopper(1);
    ai::FieldMap map;
    map.Build(m.state(), me.Width, me.Height);
    ai::ChopperPose pose{me.X, me.Y, false, false, true, false};
    Press(m, 1, c.keys);
    bool died = false;
    for (int t = 0; t < 40 && !died; ++t) {
      pose = ai::StepChopper(pose, c.keys, m.state().Speed[1], me.Width, me.Height, map);
      m.Frame();
      died = IsExploding(me);
      ASSERT_EQ(pose.dead, died) << "frame " << t;
      if (died) break;
      ASSERT_EQ(pose.x, me.X) << "frame " << t;
      ASSERT_EQ(pose.y, me.Y) << "frame " << t;
      ASSERT_EQ(pose.landed, m.state().Landed[1]) << "frame " << t;
    }
    EXPECT_EQ(died, c.dies);
  }
}

// Low on fuel far from the pad, every level flies there, lands without a
// crash and fills up.
TEST(ComputerPlayer, LandsSoftlyOnAFuelPadAndRefuels) {
  for (Level level : {Level::Easy, Level::Normal, Level::Hard}) {
    SCOPED_TRACE(ai::LevelName(level));
    CoreMatch m(Folder(120, 120, 560, 420, {{7, 320, 400}, {2, 200, 200}}));
    m.chopper(1).Fuel = 230;
    ComputerPlayer cp(1, level, 5);
    int lowest = 1000, padFrames = 0;
    for (int t = 0; t < 600; ++t) {
      ComputerFrame(m, cp);
      ASSERT_FALSE(IsExploding(m.chopper(1))) << "frame " << t;
      lowest = std::min<int>(lowest, m.chopper(1).Fuel);
      padFrames += m.state().OnFuelPad[1] ? 1 : 0;
    }
    EXPECT_GT(padFrames, 100);
    EXPECT_GT(m.chopper(1).Fuel, lowest + 100);
  }
}

// A rocket coming along its row: left alone the chopper is hit; the hard
// level gets out of the way.
TEST(ComputerPlayer, HardGetsOutOfARocketsWay) {
  for (bool computer : {false, true}) {
    SCOPED_TRACE(computer ? "computer" : "nobody");
    CoreMatch m(Folder(200, 200, 560, 420));
    ComputerPlayer cp(1, Level::Hard, 9);
    for (int t = 0; t < 3; ++t) computer ? ComputerFrame(m, cp) : m.Frame();
    TSprite& rocket = m.state().RocketPool2[4];
    rocket.X = 420;
    rocket.Y = m.chopper(1).Y + 12;
    rocket.Row = 0;
    rocket.Frame = 0;
    bool hit = false;
    for (int t = 0; t < 30 && !hit; ++t) {
      computer ? ComputerFrame(m, cp) : m.Frame();
      hit = IsExploding(m.chopper(1));
    }
    EXPECT_EQ(hit, !computer);
  }
}

// In line with the other chopper and facing it, the gun fires; with a block
// in the line of fire it does not.
TEST(ComputerPlayer, FiresOnlyAlongAClearLine) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "clear");
    std::vector<test::MapBlock> blocks;
    if (blocked) blocks.push_back({2, 250, 290});
    // Shots fly 14 pixels below the top of the 12-high chopper.
    CoreMatch m(Folder(150, 300, 380, 312, blocks));
    ComputerPlayer cp(1, Level::Hard, 3);
    int shots = 0;
    for (int t = 0; t < 4; ++t) {
      const ControlKeys k = cp.Decide(m.state(), m.NextTick());
      shots += k.gun ? 1 : 0;
      // The choppers stay where they are: only the decision is looked at.
      m.chopper(1).Y = 300;
      m.chopper(2).Y = 312;
    }
    EXPECT_EQ(shots > 0, !blocked);
  }
}

TEST(ComputerPlayer, SameSeedAndStatesSameKeys) {
  CoreMatch a(Folder(120, 200, 500, 220, {{7, 110, 420}}));
  CoreMatch b(Folder(120, 200, 500, 220, {{7, 110, 420}}));
  ComputerPlayer ca(1, Level::Normal, 77), cb(1, Level::Normal, 77);
  for (int t = 0; t < 200; ++t) {
    const std::uint32_t tick = a.NextTick();
    const ControlKeys ka = ca.Decide(a.state(), tick), kb = cb.Decide(b.state(), tick);
    ASSERT_EQ(ka, kb) << "frame " << t;
    Press(a, 1, ka);
    Press(b, 1, kb);
    a.Frame();
    b.Frame();
  }
}

TEST(ComputerChoice, ParsesPlayerAndLevel) {
  struct Case {
    const char* text;
    bool ok;
    int player;
    Level level;
  };
  const Case cases[] = {{"2", true, 2, Level::Normal},     {"1:easy", true, 1, Level::Easy},
                        {"2:hard", true, 2, Level::Hard},   {"1:normal", true, 1, Level::Normal},
                        {"3", false, 0, Level::Normal},     {"2:insane", false, 0, Level::Normal},
                        {"", false, 0, Level::Normal},      {"2:", false, 0, Level::Normal},
                        {":hard", false, 0, Level::Normal}, {"12", false, 0, Level::Normal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto choice = ai::ParseComputerChoice(c.text, why);
    ASSERT_EQ(choice.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_NE(why.find("--computer"), std::string::npos);
      continue;
    }
    EXPECT_EQ(choice->player, c.player);
    EXPECT_EQ(choice->level, c.level);
  }
}

}  // namespace
}  // namespace hk
