// Rooms in the game: two games meet through a room server on loopback by
// the online screen's keys alone (the host's «Создать комнату», the code it
// shows typed into the joiner's «Войти по коду»), see their path and their
// spectator (a third game's «Смотреть»), which plays the match the host
// starts, its frames checked against the host's stored hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/command_line.h"
#include "app/online_session.h"
#include "app/overlay_drawing.h"
#include "app/settings.h"
#include "game_fixture.h"
#include "server/room_server.h"

namespace hk {
namespace {

// The room server on its own thread, on a free port of loopback.
class RoomServerThread {
 public:
  explicit RoomServerThread(bool publicRooms = false) {
    rooms::ServerOptions options;
    options.limits.publicRooms = publicRooms;
    options.port = 0;
    options.bindHost = "127.0.0.1";
    options.web = false;
    std::string error;
    EXPECT_TRUE(server_.Start(options, error)) << error;
    thread_ = std::thread([this] {
      while (!stop_) server_.Serve(2);
    });
  }
  ~RoomServerThread() {
    stop_ = true;
    thread_.join();
  }
  std::string Address() { return "127.0.0.1:" + std::to_string(server_.Port()); }

 private:
  rooms::RoomServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void Modern(TfrmDD& form) { form.presentation.modern = true; }

// Both games' passes (and `also`) until `done`, at most `passes` each.
bool RunBoth(test::Game& a, test::Game& b, int passes, const std::function<bool()>& done,
         const std::function<void()>& also = {}) {
  for (int i = 0; i < passes; ++i) {
    a.Pass(31);
    b.Pass(31);
    if (also) also();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The texts the online screen drew in one pass.
std::vector<std::string> ScreenTexts(test::Game& game) {
  std::vector<std::string> texts;
  SetOverlayTextLog(&texts);
  game.Pass(40);
  SetOverlayTextLog(nullptr);
  return texts;
}

bool Shows(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// A click of the left button at (x, y) of the menu's page: down for one
// pass, up for the next.
void Click(test::Game& game, int x, int y) {
  game.PointerAt(x, y);
  game.platform().SetMouseButton(0, true);
  game.Pass(31);
  game.platform().SetMouseButton(0, false);
  game.Pass(31);
}
// On the online screen: the two lists' plates, side by side; and a list's
// rows, one under the other.
constexpr int kLanPlateX = 200, kPublicPlateX = 440, kListPlatesY = 362;
int ListRowY(int row) { return 104 + 34 * row; }

TEST(OnlineRooms, TwoGamesMeetByTheCodeTheHostShowsAndAThirdWatches) {
  RoomServerThread server;
  test::GameFolderSpec folder;
  test::Game host(folder, Modern), join(folder, Modern), watch(folder, Modern);
  host.form().commandLineServer = server.Address();  // --server
  join.form().settings.roomServer = server.Address();  // [online] server
  watch.form().settings.roomServer = server.Address();
  for (test::Game* g : {&host, &join, &watch}) g->form().modernMenu.inOnline = true;
  // Host: down to «Создать комнату», Enter; its code, large on the screen.
  host.Key(VK_DOWN);
  host.Key(VK_DOWN);
  host.Key(VK_RETURN);
  OnlineSession& hosting = host.form().OnlinePlay();
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !hosting.RoomCode().empty(); }));
  const std::string code = hosting.RoomCode();
  ASSERT_TRUE(rooms::ParseCode(code).has_value()) << code;
  EXPECT_TRUE(Shows(ScreenTexts(host), code));
  // Joiner: down to «Войти по коду», the code typed, Enter.
  for (int i = 0; i < 3; ++i) join.Key(VK_DOWN);
  for (char c : code) join.Key(static_cast<std::uint16_t>(c));
  join.Key(VK_RETURN);
  OnlineSession& joining = join.form().OnlinePlay();
  ASSERT_TRUE(RunBoth(host, join, 600, [&] {
    return hosting.State() == OnlineSession::Phase::Connected && joining.State() == OnlineSession::Phase::Connected;
  })) << joining.EndMessage() << " " << joining.EndDetail();
  EXPECT_EQ(hosting.Path(), net::RoomPath::Direct);
  EXPECT_EQ(joining.Path(), net::RoomPath::Direct);
  EXPECT_EQ(joining.RoomCode(), code);
  // Connected, both are back in the menu, which says how they are joined.
  EXPECT_FALSE(join.form().modernMenu.inOnline);
  EXPECT_TRUE(Shows(ScreenTexts(join), "напрямую"));

  // A third game: the code, then «Смотреть». Both players see it counted.
  for (int i = 0; i < 3; ++i) watch.Key(VK_DOWN);
  for (char c : code) watch.Key(static_cast<std::uint16_t>(c));
  watch.Key(VK_DOWN);
  watch.Key(VK_RETURN);
  OnlineSession& watching = watch.form().OnlinePlay();
  ASSERT_TRUE(watching.Watching()) << watch.form().modernMenu.onlineScreen.error;
  auto serveWatcher = [&] { watch.Pass(31); };
  ASSERT_TRUE(RunBoth(host, join, 600, [&] { return hosting.Watchers() == 1 && joining.Watchers() == 1; }, serveWatcher));
  // The host starts the match: the spectator plays it, a second behind,
  // past the host's stored hashes of frames 31 and 63.
  host.StartMatch();
  ASSERT_TRUE(RunBoth(host, join, 3000, [&] { return watching.WatchedFrames() > 64 || !watching.Watching(); },
                      serveWatcher));
  EXPECT_TRUE(watching.Watching()) << watching.EndMessage() << ": " << watching.EndDetail();
  EXPECT_TRUE(watch.form().InGame);
  EXPECT_TRUE(hosting.InMatch());
  EXPECT_TRUE(joining.InMatch());
  // Escape stops watching: the menu is back, the players play on.
  watch.Key(VK_ESCAPE);
  EXPECT_FALSE(watching.Watching());
  EXPECT_TRUE(watch.form().InMenu);
}

// A room's second match is watched as its first: by the spectator who
// watched the first (back in its menu between them) and by one who comes
// during the second, which is what both are shown. Each plays it past the
// host's stored hashes of frames 31 and 63: its states are the players'.
TEST(OnlineRooms, EveryMatchOfTheRoomIsWatched) {
  RoomServerThread server;
  test::GameFolderSpec folder;
  test::Game host(folder, Modern), join(folder, Modern), early(folder, Modern), late(folder, Modern);
  OnlineSession& hosting = host.form().OnlinePlay();
  OnlineSession& joining = join.form().OnlinePlay();
  OnlineSession& first = early.form().OnlinePlay();
  OnlineSession& second = late.form().OnlinePlay();
  std::string error;
  ASSERT_TRUE(hosting.HostRoom(server.Address(), error)) << error;
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !hosting.RoomCode().empty(); }));
  const std::string code = hosting.RoomCode();
  ASSERT_TRUE(joining.JoinRoom(server.Address(), code, error)) << error;
  ASSERT_TRUE(first.WatchRoom(server.Address(), code, error)) << error;
  const auto watchers = [&] {
    early.Pass(31);
    late.Pass(31);
  };
  ASSERT_TRUE(RunBoth(host, join, 600, [&] {
    return hosting.State() == OnlineSession::Phase::Connected && joining.State() == OnlineSession::Phase::Connected &&
           hosting.Watchers() == 1;
  }, watchers));

  host.StartMatch();
  ASSERT_TRUE(RunBoth(host, join, 3000, [&] { return first.WatchedFrames() > 40 || !first.Watching(); }, watchers));
  ASSERT_TRUE(first.Watching()) << first.EndMessage() << ": " << first.EndDetail();
  // The host leaves the first match (asked, then confirmed): both players'
  // menus, and the spectator's once it has played the match to its end.
  host.Key(VK_ESCAPE);
  host.Key(VK_ESCAPE);
  ASSERT_TRUE(RunBoth(host, join, 3000, [&] {
    return !hosting.InMatch() && !joining.InMatch() && !first.InMatch();
  }, watchers));
  EXPECT_TRUE(first.Watching()) << first.EndMessage() << ": " << first.EndDetail();
  EXPECT_TRUE(early.form().InMenu);

  host.StartMatch();
  ASSERT_TRUE(RunBoth(host, join, 3000, [&] {
    return host.form().RecordingInProgress() && host.form().RecordingInProgress()->frames.size() > 100;
  }, watchers));
  ASSERT_TRUE(second.WatchRoom(server.Address(), code, error)) << error;
  ASSERT_TRUE(RunBoth(host, join, 4000, [&] {
    return (first.WatchedFrames() > 64 && second.WatchedFrames() > 64) || !first.Watching() || !second.Watching();
  }, watchers));
  for (OnlineSession* watching : {&first, &second}) {
    ASSERT_TRUE(watching->Watching()) << watching->EndMessage() << ": " << watching->EndDetail();
    // The second match: its first frame's tick is the host's recording's.
    ASSERT_FALSE(watching->WatchedMatch().frames.empty());
    EXPECT_EQ(watching->WatchedMatch().frames[0].tick, host.form().RecordingInProgress()->frames[0].tick);
    EXPECT_TRUE(std::any_of(watching->WatchedMatch().checks.begin(), watching->WatchedMatch().checks.end(),
                            [&](const ReplayCheck& c) { return c.frame == 63; }));
  }
  EXPECT_TRUE(early.form().InGame);
  EXPECT_TRUE(late.form().InGame);
}

// The local network on loopback (no broadcast, the host answers any
// network): one game hosting, the other on its online screen.
class OnlineLan : public testing::Test {
 protected:
  OnlineLan() {
    hosting.lanListenPort = 0;
    hosting.lanLoopbackOnly = true;
    std::string error;
    EXPECT_TRUE(hosting.Host(0, error)) << error;
    joining.lanQueryPort = hosting.LanListenPort();
    joining.lanLoopbackOnly = true;
    join.form().modernMenu.inOnline = true;
  }
  test::GameFolderSpec folder;
  test::Game host{folder, Modern}, join{folder, Modern};
  OnlineSession& hosting = host.form().OnlinePlay();
  OnlineSession& joining = join.form().OnlinePlay();
};

// The game hosting is listed with its map and address, and Enter on it
// joins it.
TEST_F(OnlineLan, AGameHostingIsListedAndEnterJoinsIt) {
  ASSERT_NE(hosting.LanListenPort(), 0);
  for (int i = 0; i < 5; ++i) join.Key(VK_DOWN);
  join.Key(VK_RETURN);
  ASSERT_EQ(join.form().modernMenu.onlineScreen.list, OnlineList::Lan);
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !joining.LanGames().empty(); }));
  const net::LanGame game = joining.LanGames()[0];
  EXPECT_EQ(game.Address(), "127.0.0.1:" + std::to_string(hosting.Port()));
  EXPECT_EQ(game.mapName, host.form().MapName);
  EXPECT_TRUE(Shows(ScreenTexts(join), game.Address()));
  join.Key(VK_RETURN);
  EXPECT_EQ(join.form().modernMenu.onlineScreen.list, OnlineList::None);
  ASSERT_TRUE(RunBoth(host, join, 600, [&] {
    return hosting.State() == OnlineSession::Phase::Connected && joining.State() == OnlineSession::Phase::Connected;
  }));
}

// A host lists its room from «Открытые комнаты» with the keys; another game
// finds it there (its code, map and host name) and joins it with the mouse.
TEST(OnlineRooms, APublicRoomIsListedAndAClickOnItJoins) {
  RoomServerThread server(true);
  test::GameFolderSpec folder;
  test::Game host(folder, Modern), join(folder, Modern);
  for (test::Game* g : {&host, &join}) {
    g->form().settings.roomServer = server.Address();
    g->form().modernMenu.inOnline = true;
  }
  for (int i = 0; i < 5; ++i) host.Key(VK_DOWN);
  host.Key(VK_RIGHT);
  host.Key(VK_RETURN);
  ASSERT_EQ(host.form().modernMenu.onlineScreen.list, OnlineList::PublicRooms);
  host.Key(VK_RETURN);  // «Создать открытую комнату», the first row
  OnlineSession& hosting = host.form().OnlinePlay();
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !hosting.RoomCode().empty(); }));
  const std::string code = hosting.RoomCode();

  Click(join, kPublicPlateX, kListPlatesY);
  ASSERT_EQ(join.form().modernMenu.onlineScreen.list, OnlineList::PublicRooms);
  OnlineSession& joining = join.form().OnlinePlay();
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !joining.PublicRooms().empty(); }))
      << joining.PublicRoomsProblem();
  ASSERT_EQ(joining.PublicRooms().size(), 1u);
  EXPECT_EQ(rooms::CodeText(joining.PublicRooms()[0].code), code);
  EXPECT_EQ(joining.PublicRooms()[0].mapName, host.form().MapName);
  EXPECT_FALSE(joining.PublicRooms()[0].hostName.empty());
  EXPECT_TRUE(Shows(ScreenTexts(join), code));
  Click(join, 320, ListRowY(1));  // the room, under «Создать открытую комнату»
  EXPECT_EQ(join.form().modernMenu.onlineScreen.list, OnlineList::None);
  ASSERT_TRUE(RunBoth(host, join, 600, [&] {
    return hosting.State() == OnlineSession::Phase::Connected && joining.State() == OnlineSession::Phase::Connected;
  })) << joining.EndMessage() << " " << joining.EndDetail();
  EXPECT_EQ(joining.RoomCode(), code);
}

// The public list says why it has no rooms: no server set, a server that
// lists none, or none listed yet.
TEST(OnlineRooms, AnEmptyPublicListSaysWhy) {
  RoomServerThread closed(false), open(true);
  struct Case {
    std::string server, says;
  };
  const Case cases[] = {{"", "[online] server"}, {closed.Address(), "не показывает"}, {open.Address(), "пока нет"}};
  test::GameFolderSpec folder;
  for (const Case& c : cases) {
    test::Game game(folder, Modern);
    game.form().settings.roomServer = c.server;
    game.form().modernMenu.inOnline = true;
    for (int i = 0; i < 6; ++i) game.Key(VK_DOWN);
    game.Key(VK_RETURN);
    ASSERT_EQ(game.form().modernMenu.onlineScreen.list, OnlineList::PublicRooms);
    bool said = false;
    for (int i = 0; i < 300 && !said; ++i) {
      said = Shows(ScreenTexts(game), c.says);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(said) << c.says;
    game.Key(VK_ESCAPE);
    EXPECT_EQ(game.form().modernMenu.onlineScreen.list, OnlineList::None);
  }
}

// The local network's list with the mouse alone: a click on its plate opens
// it, a click on the game joins, the right button leaves a list.
TEST_F(OnlineLan, TheListWorksWithTheMouse) {
  ASSERT_NE(hosting.LanListenPort(), 0);
  OnlineScreenState& st = join.form().modernMenu.onlineScreen;
  join.Pass(31);  // the screen shown, its buttons seen up
  Click(join, kLanPlateX, kListPlatesY);
  ASSERT_EQ(st.list, OnlineList::Lan);
  join.platform().SetMouseButton(1, true);
  join.Pass(31);
  join.platform().SetMouseButton(1, false);
  EXPECT_EQ(st.list, OnlineList::None);
  EXPECT_TRUE(join.form().modernMenu.inOnline);
  Click(join, kLanPlateX, kListPlatesY);
  ASSERT_EQ(st.list, OnlineList::Lan);
  ASSERT_TRUE(RunBoth(host, join, 300, [&] { return !joining.LanGames().empty(); }));
  // The pointer moved onto the game takes the highlight from «Назад», a
  // click joins.
  join.Key(VK_DOWN);
  ASSERT_EQ(st.listRow, 1);
  join.PointerAt(320, ListRowY(0) - 20);
  join.platform().AddMouseMotion(0, 10);
  join.Pass(31);
  EXPECT_EQ(st.listRow, 0);
  Click(join, 320, ListRowY(0));
  EXPECT_EQ(st.list, OnlineList::None);
  ASSERT_TRUE(RunBoth(host, join, 600, [&] {
    return hosting.State() == OnlineSession::Phase::Connected && joining.State() == OnlineSession::Phase::Connected;
  }));
}

// Without a room server the entries say how to set one, and a code that
// cannot be one is refused by name before anything is sent.
TEST(OnlineRooms, WithoutAServerOrWithABadCodeTheScreenSaysWhy) {
  test::GameFolderSpec folder;
  test::Game game(folder, Modern);
  game.form().modernMenu.inOnline = true;
  EXPECT_TRUE(Shows(ScreenTexts(game), "[online] server"));
  std::string error;
  EXPECT_FALSE(game.form().OnlinePlay().HostRoom("", error));
  EXPECT_NE(error.find("--server"), std::string::npos) << error;
  EXPECT_FALSE(game.form().OnlinePlay().JoinRoom("127.0.0.1", "ABC", error));
  EXPECT_NE(error.find("Неверный код"), std::string::npos) << error;
  EXPECT_EQ(game.form().OnlinePlay().State(), OnlineSession::Phase::Closed);
}

// The room server: [online] server in the file, or --server for one run.
TEST(OnlineRooms, TheServerComesFromTheSettingsOrTheCommandLine) {
  Settings s;
  s.roomServer = "rooms.example.org:7700";
  std::string why;
  const std::optional<Settings> back = ParseSettings(FormatSettings(s), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->roomServer, s.roomServer);
  EXPECT_NE(FormatSettings(s).find("server = rooms.example.org:7700\n"), std::string::npos);
  EXPECT_EQ(FormatSettings(Settings{}).find("server ="), std::string::npos);
  const char* args[] = {"hoverkin", "--server", "10.0.0.7"};
  const CommandLine c = ParseCommandLine(3, args);
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.server, "10.0.0.7");
  test::GameFolderSpec folder;
  test::Game game(folder, Modern);
  game.form().settings.roomServer = "from.file";
  EXPECT_EQ(game.form().RoomServer(), "from.file");
  game.form().commandLineServer = c.server;
  EXPECT_EQ(game.form().RoomServer(), "10.0.0.7");
}

TEST(OnlineRooms, TheCodeFieldTakesSixLettersAndDigits) {
  std::string code;
  for (std::uint16_t key : {std::uint16_t{'K'}, std::uint16_t{'7'}, std::uint16_t{VK_NUMPAD0 + 3}})
    EXPECT_TRUE(EditCodeField(code, key));
  EXPECT_FALSE(EditCodeField(code, VK_OEM_PERIOD));
  EXPECT_EQ(code, "K73");
  for (int i = 0; i < 5; ++i) EditCodeField(code, 'Q');
  EXPECT_EQ(code, "K73QQQ");
  EXPECT_TRUE(EditCodeField(code, VK_BACK));
  EXPECT_EQ(code, "K73QQ");
}

}  // namespace
}  // namespace hk
