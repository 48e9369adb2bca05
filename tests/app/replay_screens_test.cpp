// The replay viewer and browser of the modern presentation: speeds, pause,
// a frame either way and 10 s either way all land on the state a straight
// replay reaches there; the end asks what next; the list reads a folder of
// hostile files without following a link or waiting on a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/replay_list.h"
#include "app/replay_screens.h"
#include "app/tfrmdd.h"
#include "game/replay.h"
#include "platform/headless/headless_platform.h"
#include "script.h"
#include "simulation.h"
#include "replay_support.h"
#include "temp_dir.h"

namespace hk {
namespace {
namespace fs = std::filesystem;

std::string Hash(std::uint64_t h) {
  char text[24];
  std::snprintf(text, sizeof text, "\"0x%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

// A recorded match of a little over 20 s, its straight replay's hashes (one
// per frame), and the window with the viewer on it.
class Viewing : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (dir_.path() / "fight.hkr").string();
    test::RecordReplay(HK_GAME_DIR, "0 start-match\n1 down W D\n90 up D\n200 down Y\n400 up W\n", 700, file_);
    const auto bytes = ReadFileBytes(file_);
    replay_ = std::make_shared<const Replay>(DecodeReplay(bytes->data(), bytes->size()));
    straight_ = test::PlayReplayFile(file_, HK_GAME_DIR, false).hashes;
    ASSERT_EQ(straight_.size(), replay_->frames.size());
    platform_.SetTick(replay_->frames[0].tick);
    platform_.SetCurrentDirectoryOverride(HK_GAME_DIR);
    form_ = std::make_unique<TfrmDD>(platform_);
    form_->presentation.modern = true;
    form_->Replaying = true;
    ASSERT_TRUE(RunHandler(*form_, [&] {
      form_->OpenDevices();
      form_->LoadReplayMatch(*replay_, (dir_.path() / "work").string());
    }));
    screens_ = std::make_unique<ReplayScreens>(*form_, (dir_.path() / "work").string());
    screens_->ViewLoaded(replay_);
  }
  void TearDown() override {
    screens_.reset();
    form_.reset();
  }
  const ReplayViewer& viewer() const { return *screens_->Viewer(); }
  std::size_t Pass(std::uint32_t ms = 31) {
    platform_.AdvanceTick(ms);
    bool done = false;
    RunHandler(*form_, [&] { form_->ApplicationEvents1Idle(done); });
    return viewer().FramesPlayed();
  }
  void Key(std::uint16_t key) {
    RunHandler(*form_, [&] { form_->FormKeyDown(key, TShiftState{}); });
  }
  // The state is the straight replay's after as many frames as were played.
  void ExpectOnTrack() const {
    ASSERT_GT(viewer().FramesPlayed(), 0u);
    EXPECT_EQ(Hash(form_->StateHash()), straight_[viewer().FramesPlayed() - 1]) << viewer().FramesPlayed();
  }

  test::TempDir dir_;
  std::string file_;
  std::shared_ptr<const Replay> replay_;
  std::vector<std::string> straight_;
  HeadlessPlatform platform_;
  std::unique_ptr<TfrmDD> form_;
  std::unique_ptr<ReplayScreens> screens_;
};

TEST_F(Viewing, EachSpeedPlaysItsShareOfFramesAndStaysOnTrack) {
  Pass();
  const struct {
    std::uint16_t key;
    int speed;
    std::size_t framesIn8Passes;
  } steps[] = {{VK_DOWN, 1, 4},  {VK_DOWN, 0, 2}, {VK_DOWN, 0, 2}, {VK_UP, 1, 4},
               {VK_UP, 2, 8},    {VK_UP, 3, 16},  {VK_UP, 4, 32},  {VK_UP, 5, 64}, {VK_UP, 5, 64}};
  for (const auto& s : steps) {
    Key(s.key);
    EXPECT_EQ(viewer().Speed(), s.speed);
    const std::size_t before = viewer().FramesPlayed();
    for (int i = 0; i < 8; ++i) Pass();
    // A frame may fall due on either side of a pass's tick: one either way.
    EXPECT_NEAR(static_cast<double>(viewer().FramesPlayed() - before), static_cast<double>(s.framesIn8Passes), 1.0)
        << "speed " << s.speed;
    ExpectOnTrack();
  }
}

TEST_F(Viewing, PausedItStepsAFrameEitherWayAndSeeksTenSeconds) {
  for (int i = 0; i < 400; ++i) Pass();  // about 12 s in
  Key(VK_SPACE);
  ASSERT_TRUE(viewer().Paused());
  const std::size_t at = viewer().FramesPlayed();
  EXPECT_EQ(Pass(), at) << "paused: no frame";
  // Back 10 s reaches past the first snapshot after the start.
  const struct {
    std::uint16_t key;
    long long by;  // frames; 0: 10 s back (or on)
  } steps[] = {{VK_OEM_PERIOD, 1}, {VK_OEM_PERIOD, 1}, {VK_OEM_COMMA, -1}, {VK_OEM_COMMA, -1}, {VK_OEM_COMMA, -1},
               {VK_LEFT, 0},       {VK_OEM_COMMA, -1}, {VK_RIGHT, 0}};
  for (const auto& s : steps) {
    const std::size_t before = viewer().FramesPlayed();
    const std::uint32_t beforeMs = replay_->frames[before - 1].tick - replay_->frames[0].tick;
    Key(s.key);
    const std::size_t now = viewer().FramesPlayed();
    if (s.by != 0) {
      EXPECT_EQ(static_cast<long long>(now) - static_cast<long long>(before), s.by) << s.key;
    } else {
      const std::uint32_t nowMs = replay_->frames[now - 1].tick - replay_->frames[0].tick;
      const long long moved = static_cast<long long>(nowMs) - static_cast<long long>(beforeMs);
      EXPECT_NEAR(static_cast<double>(moved), s.key == VK_RIGHT ? 10000.0 : -10000.0, 100.0) << s.key;
    }
    ExpectOnTrack();
    EXPECT_EQ(Pass(), now) << "still paused";
  }
  EXPECT_TRUE(viewer().Paused());
  EXPECT_GE(viewer().Snapshots(), 3u) << "kept every few seconds";
  // 10 s on from about 12 s of 21: the end, and its question.
  Key(VK_RIGHT);
  EXPECT_EQ(viewer().FramesPlayed(), replay_->frames.size());
  EXPECT_TRUE(viewer().Ended());
  ExpectOnTrack();
}

TEST_F(Viewing, AtTheEndItAsksAgainOrTheMenu) {
  Key(VK_UP);
  Key(VK_UP);
  Key(VK_UP);  // 8x
  for (int i = 0; i < 200 && !viewer().Ended(); ++i) Pass();
  ASSERT_TRUE(viewer().Ended());
  EXPECT_EQ(viewer().FramesPlayed(), replay_->frames.size());
  EXPECT_EQ(Hash(form_->StateHash()), straight_.back());
  // «Ещё раз»: from the start again, the same frames.
  Key(VK_RETURN);
  EXPECT_FALSE(viewer().Ended());
  EXPECT_EQ(viewer().FramesPlayed(), 0u);
  for (int i = 0; i < 5; ++i) Pass();
  ExpectOnTrack();
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // past the end
  ASSERT_TRUE(viewer().Ended());
  ExpectOnTrack();
  // «В меню».
  Key(VK_RIGHT);
  Key(VK_RETURN);
  EXPECT_TRUE(form_->InMenu);
  EXPECT_FALSE(form_->Replaying);
  EXPECT_EQ(screens_->Viewer(), nullptr);
}

// Losing the focus pauses the replay as it pauses a match: it stays paused
// when the window comes back, until a pause key; the match's own pause
// screen stays out of it, so the pads still reach the viewer.
TEST_F(Viewing, LosingTheFocusPausesUntilAPauseKey) {
  for (int i = 0; i < 20; ++i) Pass();
  const std::size_t at = viewer().FramesPlayed();
  ASSERT_GT(at, 10u);
  RunHandler(*form_, [&] { form_->ApplicationEvents1Deactivate(); });
  EXPECT_TRUE(viewer().Paused());
  EXPECT_EQ(form_->comforts.Showing(), MatchComforts::Screen::None);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pass(), at);
  RunHandler(*form_, [&] { form_->ApplicationEvents1Restore(); });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pass(), at) << "the window back, still paused";
  // The pad's Start stands for the Pause key.
  Key(VK_PAUSE);
  EXPECT_FALSE(viewer().Paused());
  EXPECT_GT(Pass(), at);
  ExpectOnTrack();
  // Paused by the player, the focus loss changes nothing; at the end neither.
  Key('P');
  RunHandler(*form_, [&] { form_->ApplicationEvents1Deactivate(); });
  EXPECT_TRUE(viewer().Paused());
  Key(VK_SPACE);
  EXPECT_FALSE(viewer().Paused());
}

// The replay browser by the mouse, in the game as the runner runs it: a
// click selects a row, a second click soon after plays it; the wheel
// scrolls; a button acts when let go over it.
class Browsing : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    hadData_ = old != nullptr;
    if (old) oldData_ = old;
    ::setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
    const fs::path folder = dir_.path() / "hoverkin" / "replays";
    fs::create_directories(folder);
    const std::string first = (folder / "2027-01-01_10-00-00_FuelFight.hkr").string();
    test::RecordReplay(HK_GAME_DIR, "0 start-match\n1 down W\n", 90, first);
    // Twelve of it, a minute apart, newest first: more than the rows shown.
    for (int i = 1; i < 12; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "2027-01-01_10-%02d-00_FuelFight.hkr", i);
      fs::copy_file(first, folder / name);
    }
    sim::Options options;
    options.script = sim::ParseScript("1 key UP\n2 key RETURN\n");
    options.gameDir = HK_GAME_DIR;
    options.modern = true;
    sim_ = std::make_unique<sim::Simulation>(options);
    sim_->Start();
    RunTo(4);
    ASSERT_TRUE(Screens().BrowserShown());
    ASSERT_EQ(Browser().Entries().size(), 12u);
  }
  void TearDown() override {
    sim_.reset();
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  void RunTo(int last) {
    while (next_ <= last) sim_->Pass(next_++);
  }
  const ReplayScreens& Screens() { return *static_cast<const ReplayScreens*>(sim_->Form().replayScreens); }
  const ReplayBrowser& Browser() { return Screens().Browser(); }
  // The pointer to a point of the page (it moves twice the mouse's way).
  void PointAt(int x, int y) {
    sim_->Platform().AddMouseMotion(-1000, -1000);
    RunTo(next_);
    sim_->Platform().AddMouseMotion(x / 2, y / 2);
    RunTo(next_);
    ASSERT_EQ(sim_->Form().MenuCursor.X, x / 2 * 2);
    ASSERT_EQ(sim_->Form().MenuCursor.Y, y / 2 * 2);
  }
  void Click() {
    sim_->Platform().SetMouseButton(0, true);
    RunTo(next_);
    sim_->Platform().SetMouseButton(0, false);
    RunTo(next_);
  }
  static int MiddleY(const TRect& r) { return (r.Top + r.Bottom) / 2; }

  test::TempDir dir_;
  bool hadData_ = false;
  std::string oldData_;
  std::unique_ptr<sim::Simulation> sim_;
  int next_ = 0;
};

TEST_F(Browsing, ClicksSelectAndPlayTheWheelScrollsButtonsAct) {
  EXPECT_EQ(Browser().Selected(), 0);
  // One click on the third row: selected, nothing plays.
  PointAt(300, MiddleY(ReplayBrowser::RowRect(2)));
  Click();
  EXPECT_EQ(Browser().Selected(), 2);
  EXPECT_TRUE(Screens().BrowserShown());
  // Two notches down: the rows shown move on, the highlight with them.
  sim_->Platform().AddMouseWheel(-240);
  RunTo(next_);
  EXPECT_EQ(Browser().Top(), 2);
  EXPECT_EQ(Browser().Selected(), 2);
  sim_->Platform().AddMouseWheel(-120 * 20);
  RunTo(next_);
  EXPECT_EQ(Browser().Top(), 12 - ReplayBrowser::kRows) << "no further than the last row";
  EXPECT_EQ(Browser().Selected(), 12 - ReplayBrowser::kRows);
  sim_->Platform().AddMouseWheel(120);
  RunTo(next_);
  EXPECT_EQ(Browser().Top(), 12 - ReplayBrowser::kRows - 1);
  // «Удалить» pressed and let go beside it does nothing; let go over it, it asks.
  const TRect del = ReplayBrowser::ButtonRect(ReplayBrowser::Button::Delete);
  PointAt(del.Left + 10, MiddleY(del));
  sim_->Platform().SetMouseButton(0, true);
  RunTo(next_);
  sim_->Platform().AddMouseMotion(0, -100);
  sim_->Platform().SetMouseButton(0, false);
  RunTo(next_);
  EXPECT_FALSE(Browser().Asking());
  PointAt(del.Left + 10, MiddleY(del));
  Click();
  ASSERT_TRUE(Browser().Asking());
  // «Отменить» keeps the replay.
  const TRect cancel = ReplayBrowser::ButtonRect(ReplayBrowser::Button::Cancel);
  PointAt(cancel.Left + 10, MiddleY(cancel));
  Click();
  EXPECT_FALSE(Browser().Asking());
  EXPECT_EQ(Browser().Entries().size(), 12u);
  // Two clicks on a row, far apart in time, only select it; close together
  // they play it.
  PointAt(300, MiddleY(ReplayBrowser::RowRect(0)));
  Click();
  for (int i = 0; i < 20; ++i) RunTo(next_);
  Click();
  EXPECT_TRUE(Screens().BrowserShown()) << "two clicks 20 passes apart";
  Click();
  EXPECT_TRUE(Screens().ViewerShown());
  EXPECT_EQ(Browser().Selected(), Browser().Top());
}

// A replay from the command line plays in the viewer over the menu the
// start-up showed, which Escape goes back to; one that cannot play says why
// and closes the game, as the classic player does.
TEST(ReplayAtStart, PlaysOverTheMenuOrClosesSayingWhy) {
  test::TempDir dir;
  const std::string file = (dir.path() / "start.hkr").string();
  test::RecordReplay(HK_GAME_DIR, "0 start-match\n1 down W\n", 120, file, "Cave");
  const auto bytes = ReadFileBytes(file);
  const auto good = std::make_shared<const Replay>(DecodeReplay(bytes->data(), bytes->size()));
  auto bad = std::make_shared<Replay>(*good);
  bad->pictures.push_back({"\\Data\\Nowhere.bmp", 1});
  for (const bool playable : {true, false}) {
    SCOPED_TRACE(playable);
    HeadlessPlatform platform;
    platform.SetTick(1000);
    platform.SetCurrentDirectoryOverride(HK_GAME_DIR);
    TfrmDD form(platform);
    form.presentation.modern = true;
    ReplayScreens screens(form, (dir.path() / "work").string());
    screens.PlayAtStart(playable ? good : std::shared_ptr<const Replay>(bad), "start.hkr");
    ASSERT_TRUE(RunHandler(form, [&] { form.FormCreate(); }));
    form.FormActivate();
    ASSERT_TRUE(form.InMenu);
    for (int i = 0; i < 3; ++i) {
      platform.AdvanceTick(31);
      bool done = false;
      RunHandler(form, [&] { form.ApplicationEvents1Idle(done); });
    }
    if (playable) {
      ASSERT_TRUE(screens.ViewerShown());
      EXPECT_GT(screens.Viewer()->FramesPlayed(), 0u);
      EXPECT_EQ(form.MapName, "Cave");
      EXPECT_FALSE(form.InMenu);
      RunHandler(form, [&] { form.FormKeyDown(VK_ESCAPE, TShiftState{}); });
      EXPECT_FALSE(screens.ViewerShown());
      EXPECT_TRUE(form.InMenu);
      EXPECT_FALSE(form.Closed());
      EXPECT_EQ(form.MapName, "FuelFight") << "the session's map back";
    } else {
      EXPECT_TRUE(form.ReplayFailed);
      EXPECT_TRUE(form.Closed());
      ASSERT_EQ(platform.errors.size(), 1u);
      EXPECT_NE(platform.errors[0].find("Повтор start.hkr не воспроизводится"), std::string::npos) << platform.errors[0];
      EXPECT_NE(platform.errors[0].find("Nowhere.bmp"), std::string::npos) << platform.errors[0];
    }
  }
}

TEST(ReplayList, HostileFilesAreListedDamagedWithoutFollowingOrWaiting) {
  test::TempDir dir;
  const std::string folder = dir.str();
  test::TempDir outside;
  Replay r;
  r.mapName = "Cave";
  r.players = {ReplayPlayer{ReplaySeat::Computer, 0}, ReplayPlayer{ReplaySeat::OnlineGuest, 0}};
  r.finalWins = {4, 2};
  r.frames = {ReplayFrame{{0, 0}, 100, -1}, ReplayFrame{{0, 0}, 131, -1}};
  r.checks = {{1, 1}};
  const std::vector<std::uint8_t> good = EncodeReplay(r);
  ASSERT_TRUE(WriteFileAtomically(folder + "/2027-01-02_10-00-00_Cave.hkr", good));
  ASSERT_TRUE(WriteFileAtomically(outside.str() + "/2027-01-03_10-00-00_Out.hkr", good));
  fs::create_symlink(outside.str() + "/2027-01-03_10-00-00_Out.hkr", folder + "/2027-01-03_10-00-00_Link.hkr");
  ASSERT_EQ(::mkfifo((folder + "/2027-01-04_10-00-00_Pipe.hkr").c_str(), 0600), 0);
  fs::create_directory(folder + "/2027-01-05_10-00-00_Dir.hkr");
  std::ofstream(folder + "/2027-01-06_10-00-00_Junk.hkr") << "not a replay";
  std::ofstream(folder + "/notes.txt") << "not listed";
  // A file far longer than what is read of it: only its start is read.
  std::vector<std::uint8_t> huge = good;
  huge.resize(40u << 20, 0);
  ASSERT_TRUE(WriteFileAtomically(folder + "/2027-01-01_10-00-00_Huge.hkr", huge));

  const std::vector<ReplayEntry> list = ListReplays(folder);
  ASSERT_EQ(list.size(), 6u);
  const char* order[] = {"Junk", "Dir", "Pipe", "Link", "Cave", "Huge"};  // newest first
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_NE(list[i].name.find(order[i]), std::string::npos);
    const bool whole = i >= 4;
    EXPECT_EQ(list[i].damaged, !whole) << list[i].fault;
  }
  EXPECT_EQ(list[4].summary.mapName, "Cave");
  EXPECT_EQ(list[4].summary.players[1].seat, ReplaySeat::OnlineGuest);
  EXPECT_EQ(list[4].summary.finalWins[0], 4);
  EXPECT_EQ(list[4].summary.lengthMs, 62u);

  std::string why;
  EXPECT_FALSE(RemoveReplay(folder, "../x.hkr", why));
  EXPECT_TRUE(RemoveReplay(folder, "2027-01-03_10-00-00_Link.hkr", why)) << why;
  EXPECT_TRUE(fs::exists(outside.str() + "/2027-01-03_10-00-00_Out.hkr")) << "the link went, not what it named";
  EXPECT_EQ(ListReplays(folder).size(), 5u);
}

}  // namespace
}  // namespace hk
