// The online session the game opens from its menu or command line: the
// address field, the remembered address, the tally of wins, the local keys
// (pads included), and sessions opened, ended and opened again over
// loopback ENet in one run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/online_match.h"
#include "app/online_session.h"
#include "app/settings.h"
#include "game_fixture.h"

namespace hk {
namespace {

TEST(OnlineAddress, TypedKeysMakeTheField) {
  struct Step {
    std::uint16_t key;
    bool shift;
    bool taken;
    const char* after;
  };
  const Step steps[] = {
      {'1', false, true, "1"},          {VK_NUMPAD0 + 2, false, true, "12"}, {VK_OEM_PERIOD, false, true, "12."},
      {VK_DECIMAL, false, true, "12.."}, {VK_BACK, false, true, "12."},    {'H', false, true, "12.h"},
      {'H', true, true, "12.hH"},        {VK_OEM_MINUS, false, true, "12.hH-"}, {VK_OEM_1, true, true, "12.hH-:"},
      {VK_OEM_1, false, false, "12.hH-:"}, {'1', true, false, "12.hH-:"},  {VK_SPACE, false, false, "12.hH-:"},
      {VK_UP, false, false, "12.hH-:"},
  };
  std::string field;
  for (const Step& s : steps) {
    EXPECT_EQ(EditAddressField(field, s.key, s.shift), s.taken) << s.after;
    EXPECT_EQ(field, s.after);
  }
  // Backspace on an empty field, and a field that is full.
  std::string empty;
  EXPECT_TRUE(EditAddressField(empty, VK_BACK, false));
  EXPECT_EQ(empty, "");
  std::string full(kMaxAddressLength, '1');
  EXPECT_TRUE(EditAddressField(full, '2', false));
  EXPECT_EQ(full, std::string(kMaxAddressLength, '1'));
}

TEST(OnlineAddress, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1", 7641},   {" 127.0.0.1:9000 ", true, "127.0.0.1", 9000},
      {"game-host.lan:1", true, "game-host.lan", 1}, {"", false, "", 0},
      {"   ", false, "", 0},                    {":7641", false, "", 0},
      {"host:", false, "", 0},                  {"host:0", false, "", 0},
      {"host:65536", false, "", 0},             {"host:12a", false, "", 0},
      {"two words", false, "", 0},              {"host/path", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    std::uint16_t port = 0;
    EXPECT_EQ(ParseJoinAddress(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(OnlineAddress, LoopbackIsListedLast) {
  const std::vector<std::string> addresses = LocalIPv4Addresses();
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.back(), "127.0.0.1");
  for (std::size_t i = 0; i + 1 < addresses.size(); ++i) EXPECT_NE(addresses[i].rfind("127.", 0), 0u) << addresses[i];
}

TEST(OnlineSettings, TheLastAddressIsKeptAndBadOnesForgotten) {
  Settings s;
  s.lastAddress = "192.168.1.20:7700";
  s.audio.musicVolume = 40;
  std::string why;
  const std::optional<Settings> back = ParseSettings(FormatSettings(s), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, s);
  EXPECT_NE(FormatSettings(s).find("[online]\nlast_address = 192.168.1.20:7700\n"), std::string::npos);
  // Someone who never joined has no such section.
  EXPECT_EQ(FormatSettings(Settings{}).find("[online]"), std::string::npos);

  const char* bad[] = {"", "two words", "host/x", "адрес", "a;b", "x\ty"};
  for (const char* value : bad) {
    const std::string text = std::string("[sound]\nmusic_volume = 40\n[online]\nlast_address = ") + value + "\n";
    const std::optional<Settings> read = ParseSettings(text, why);
    ASSERT_TRUE(read) << value << ": " << why;
    EXPECT_EQ(read->lastAddress, "") << value;
    EXPECT_EQ(read->audio.musicVolume, 40) << "the rest of the file stays";
  }
  const std::string tooLong(65, '1');
  EXPECT_EQ(ParseSettings("[online]\nlast_address = " + tooLong + "\n", why)->lastAddress, "");
  EXPECT_EQ(ParseSettings("[online]\nlast_address = " + tooLong.substr(1) + "\n", why)->lastAddress, tooLong.substr(1));
  // Other lines of the section stay beside it.
  const std::optional<Settings> other = ParseSettings("[online]\nlast_address = h:2\nrelay = yes\n", why);
  ASSERT_TRUE(other);
  EXPECT_NE(FormatSettings(*other).find("last_address = h:2\nrelay = yes\n"), std::string::npos);
}

TEST(OnlineTallyTest, EachMatchCountsItsWinnerOnly) {
  OnlineTally t;
  struct Step {
    PlayerPair<std::uint8_t> before, after;
    int winner;
    int wins1, wins2;
  };
  const Step steps[] = {
      {{0, 0}, {0, 1}, 2, 0, 1},  // player 2 won
      {{0, 1}, {1, 1}, 1, 1, 1},
      {{1, 1}, {1, 1}, 0, 1, 1},  // left: nobody
      {{1, 1}, {2, 2}, 0, 1, 1},  // both at once: nobody
      {{7, 3}, {8, 3}, 1, 2, 1},  // local wins before the session do not count
      {{255, 0}, {0, 0}, 1, 3, 1},  // a count that wrapped still changed
  };
  for (const Step& s : steps) {
    EXPECT_EQ(t.MatchEnded(s.before, s.after), s.winner);
    EXPECT_EQ(t.wins[0], s.wins1);
    EXPECT_EQ(t.wins[1], s.wins2);
  }
}

// Either key set and the first pad press the local player's keys.
TEST(OnlineKeys, EitherKeySetAndTheFirstPadPlay) {
  test::Game game({}, [](TfrmDD& form) { form.presentation.modern = true; });
  TfrmDD& form = game.form();
  std::array<std::uint8_t, 256> state{};
  auto keys = [&] {
    form.platform.ReadKeyboard(state);
    return OnlinePlayerKeys(state, form.settings.keys);
  };
  EXPECT_EQ(keys(), 0);
  game.Hold(DIK_W);  // player 1's up: bit 2
  EXPECT_EQ(keys(), 1 << 2);
  game.Hold(DIK_W, false);
  game.Hold(DIK_NUMPAD7);  // player 2's gun: bit 4
  EXPECT_EQ(keys(), 1 << 4);
  game.Hold(DIK_NUMPAD7, false);
  game.platform().pads.Connect(0);
  game.platform().pads.Button(0, PadButton::A, true);
  game.platform().pads.Button(0, PadButton::DpadUp, true);
  const std::uint8_t pad = keys();
  EXPECT_NE(pad & (1 << 2), 0) << "the pad's up";
  EXPECT_NE(pad & ~(1 << 2), 0) << "the pad's A fires";
  game.platform().pads.Button(0, PadButton::A, false);
  game.platform().pads.Button(0, PadButton::DpadUp, false);
  EXPECT_EQ(keys(), 0);
}

// Serves both ends until `done` or about two seconds.
bool ServeUntil(test::Game& game, net::EnetSession* peer, const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    game.Pass(10);
    if (peer) peer->Service(game.platform().GetTickCount(), 0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OnlineSessionTest, HostsClosesAndHostsAgainOnTheSamePort) {
  test::Game game({}, [](TfrmDD& form) { form.presentation.modern = true; });
  OnlineSession& online = game.form().OnlinePlay();
  EXPECT_EQ(online.State(), OnlineSession::Phase::Closed);
  // A port the system picks first, then the same one again.
  std::uint16_t port = 0;
  for (int round = 0; round < 2; ++round) {
    std::string error;
    ASSERT_TRUE(online.Host(port, error)) << error;
    EXPECT_EQ(game.form().online, &online);
    if (round == 0) port = online.Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(online.Port(), port);
    EXPECT_EQ(online.LocalPlayer(), 1);
    EXPECT_EQ(online.State(), OnlineSession::Phase::Waiting);
    // Nobody else may host the port meanwhile.
    std::string busy;
    EXPECT_FALSE(net::EnetSession::Host(port, busy));
    std::unique_ptr<net::EnetSession> peer = net::EnetSession::Join("127.0.0.1", port, error);
    ASSERT_TRUE(peer) << error;
    ASSERT_TRUE(ServeUntil(game, peer.get(), [&] {
      return online.State() == OnlineSession::Phase::Connected && peer->Status() == net::SessionStatus::Connected;
    })) << "round " << round;
    // Our side closes: the other hears a goodbye, the port is free again.
    online.Close();
    EXPECT_EQ(online.State(), OnlineSession::Phase::Closed);
    EXPECT_EQ(game.form().online, nullptr);
    EXPECT_EQ(online.EndMessage(), "");
    EXPECT_TRUE(ServeUntil(game, peer.get(), [&] { return peer->Status() == net::SessionStatus::Left; }));
  }
}

TEST(OnlineSessionTest, ALostConnectionEndsTheSessionAndJoiningAgainWorks) {
  test::Game game({}, [](TfrmDD& form) { form.presentation.modern = true; });
  OnlineSession& online = game.form().OnlinePlay();
  std::string error;
  EXPECT_FALSE(online.Join("no such:1", error));
  EXPECT_NE(error.find("Неверный адрес"), std::string::npos) << error;
  EXPECT_EQ(game.form().online, nullptr);
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<net::EnetSession> host = net::EnetSession::Host(0, error);
    ASSERT_TRUE(host) << error;
    const std::string address = "127.0.0.1:" + std::to_string(host->Port());
    ASSERT_TRUE(online.Join(" " + address, error)) << error;
    EXPECT_EQ(online.Address(), address);
    EXPECT_EQ(online.LocalPlayer(), 2);
    ASSERT_TRUE(ServeUntil(game, host.get(), [&] {
      return online.State() == OnlineSession::Phase::Connected && host->Status() == net::SessionStatus::Connected;
    })) << "round " << round;
    // The other game closes: the session ends by itself, says so, and the
    // window plays on by itself.
    host->Close();
    host.reset();
    ASSERT_TRUE(ServeUntil(game, nullptr, [&] { return online.State() == OnlineSession::Phase::Closed; }));
    EXPECT_EQ(online.EndMessage(), "Соединение потеряно");
    EXPECT_EQ(online.EndDetail(), "Второй игрок закрыл игру");
    EXPECT_EQ(game.form().online, nullptr);
    EXPECT_TRUE(game.form().InMenu);
  }
}

// The match's own reason when the connection goes (the runner prints it,
// the box says it) is the player's language; the classic game's Russian.
TEST(OnlineMatchTest, ALostConnectionIsSaidInThePlayersLanguage) {
  const struct {
    bool modern;
    Language language;
    const char* said;
  } cases[] = {{true, Language::Russian, "Соединение потеряно"},
               {true, Language::English, "Connection lost"},
               {false, Language::English, "Соединение потеряно"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    test::Game game({}, [&](TfrmDD& form) {
      form.presentation.modern = c.modern;
      form.settings.language = c.language;
    });
    std::string error;
    std::unique_ptr<net::EnetSession> host = net::EnetSession::Host(0, error);
    ASSERT_TRUE(host) << error;
    std::unique_ptr<net::EnetSession> join = net::EnetSession::Join("127.0.0.1", host->Port(), error);
    ASSERT_TRUE(join) << error;
    std::uint32_t now = 1000;
    join->SetSilenceLimit(1000);
    OnlineMatch match(game.form(), *join, false, [&] { return now; });
    // Connected (the session's clock moves a millisecond a round, far
    // below the silence limit, however slowly the rounds come).
    bool connected = false;
    for (int i = 0; i < 5000 && !connected; ++i) {
      ++now;
      host->Service(now, 1);
      match.Service();
      connected = join->Status() == net::SessionStatus::Connected && host->Status() == net::SessionStatus::Connected;
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(match.Status(), 0);
    // The host falls silent past the limit.
    now += 2000;
    match.Service();
    EXPECT_EQ(match.Status(), 5);
    EXPECT_TRUE(match.ConnectionLost());
    EXPECT_EQ(match.Message(), c.said);
    ASSERT_EQ(game.platform().errors.size(), 1u);
    EXPECT_EQ(game.platform().errors[0], c.said);
  }
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// Two games in one process, online over loopback: the host's game button
// starts the match on both; each pass serves both.
class TwoGames {
 public:
  explicit TwoGames(const test::GameFolderSpec& folder)
      : host(folder, Modern), join(folder, Modern) {
    std::string error;
    EXPECT_TRUE(host.form().OnlinePlay().Host(0, error)) << error;
    const std::string address = "127.0.0.1:" + std::to_string(host.form().OnlinePlay().Port());
    EXPECT_TRUE(join.form().OnlinePlay().Join(address, error)) << error;
  }
  static void Modern(TfrmDD& form) { form.presentation.modern = true; }
  OnlineSession& Host() { return host.form().OnlinePlay(); }
  OnlineSession& Join() { return join.form().OnlinePlay(); }
  // Both games' passes until `done`, at most `passes` each.
  bool Run(int passes, const std::function<bool()>& done) {
    for (int i = 0; i < passes; ++i) {
      host.Pass(31);
      join.Pass(31);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  test::Game host, join;
};

TEST(OnlineSessionTest, BothSeeTheWinnerAndTheSameTallyAndEscapeAsksFirst) {
  test::GameFolderSpec folder;
  folder.map.y1 = 20;  // player 1 starts above the play field: every life ends at once
  TwoGames games(folder);
  ASSERT_TRUE(games.Run(300, [&] {
    return games.Host().State() == OnlineSession::Phase::Connected &&
           games.Join().State() == OnlineSession::Phase::Connected;
  }));
  EXPECT_EQ(games.Host().LocalPlayer(), 1);
  EXPECT_EQ(games.Join().LocalPlayer(), 2);
  // Only the host's game button starts a match.
  games.join.StartMatch();
  EXPECT_FALSE(games.join.form().InGame);
  games.host.StartMatch();
  ASSERT_TRUE(games.Run(200, [&] { return games.Host().InMatch() && games.Join().InMatch() && games.join.form().InGame; }));
  // Player 1 loses every life: both end on the same frame with player 2's win.
  ASSERT_TRUE(games.Run(2000, [&] { return !games.Host().InMatch() && !games.Join().InMatch(); }));
  for (test::Game* g : {&games.host, &games.join}) {
    EXPECT_TRUE(g->form().InMenu);
    EXPECT_EQ(g->form().comforts.Showing(), MatchComforts::Screen::Winner);
    EXPECT_EQ(g->form().comforts.Winner(), 2);
    EXPECT_EQ(g->form().OnlinePlay().Tally().wins, (std::array<int, 2>{0, 1}));
  }

  // The next match, on a map where nobody falls: Escape on the joiner asks
  // and the match goes on; any other key plays on, Escape then Return leaves
  // on both, counted for nobody.
  for (test::Game* g : {&games.host, &games.join})
    test::WriteMap(g->dir().path() / "Maps" / "Calm.hmf", test::GameFolderSpec{}.map);
  games.host.form().MapName = "Calm";
  games.host.StartMatch();
  // (A second match once failed here: the first one's controller, ended,
  // ended the new match while it was set up.)
  ASSERT_TRUE(games.Run(200, [&] {
    return games.Host().Match()->Stats().confirmedFrame > 3 && games.Join().Match()->Stats().confirmedFrame > 3;
  }));
  EXPECT_NE(games.join.form().comforts.Showing(), MatchComforts::Screen::Winner) << "the new match took it down";
  // F3 shows the figures over the frames, and hides them again; the
  // question is drawn over the running match too.
  const Pixel panel = PixelFromRgb(16, 22, 48), rim = PixelFromRgb(255, 210, 60);
  auto shown = [&](int x, int y) { return games.join.platform().LastPresentedPage().At(x, y); };
  games.join.Key(VK_F3);
  EXPECT_TRUE(games.Join().FiguresShown());
  games.Run(5, [] { return false; });
  EXPECT_EQ(shown(12, 48), panel);
  games.join.Key(VK_F3);
  games.Run(5, [] { return false; });
  EXPECT_NE(shown(12, 48), panel);
  EXPECT_NE(shown(111, 178), rim);
  games.join.Key(VK_ESCAPE);
  EXPECT_TRUE(games.Join().AskingToLeave());
  games.Run(5, [] { return false; });
  EXPECT_EQ(shown(111, 178), rim);
  EXPECT_TRUE(games.Join().InMatch()) << "the match runs on under the question";
  games.join.Key('Q');
  EXPECT_FALSE(games.Join().AskingToLeave());
  EXPECT_TRUE(games.Join().InMatch());
  games.join.Key(VK_ESCAPE);
  games.join.Key(VK_RETURN);
  ASSERT_TRUE(games.Run(300, [&] { return !games.Host().InMatch() && !games.Join().InMatch(); }));
  for (test::Game* g : {&games.host, &games.join}) {
    EXPECT_TRUE(g->form().InMenu);
    EXPECT_EQ(g->form().OnlinePlay().Tally().wins, (std::array<int, 2>{0, 1}));
    EXPECT_EQ(g->form().OnlinePlay().State(), OnlineSession::Phase::Connected) << "the session stays";
  }
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// Types an address into the focused field as the keyboard would.
void Type(test::Game& game, const std::string& text) {
  for (const char c : text) {
    if (c == '.') game.Key(VK_OEM_PERIOD);
    else if (c == ':') game.Key(VK_OEM_1, TShiftState{.Shift = true});
    else game.Key(static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(c))));
  }
}

TEST(OnlineScreen, JoinsByTheTypedAddressRemembersItAndEscapeGivesUpAWait) {
  test::TempDir config;
  const std::string file = (config.path() / "hoverkin" / "settings.ini").string();
  test::Game game({}, [&](TfrmDD& form) {
    form.presentation.modern = true;
    form.settingsFile = file;
  });
  TfrmDD& form = game.form();
  std::string error;
  std::unique_ptr<net::EnetSession> host = net::EnetSession::Host(0, error);
  ASSERT_TRUE(host) << error;
  const std::string address = "127.0.0.1:" + std::to_string(host->Port());

  // Left from the game button: the online button; Return opens the screen.
  game.Key(VK_LEFT);
  EXPECT_EQ(form.modernMenu.focus, MenuEntry::Online);
  game.Key(VK_RETURN);
  ASSERT_TRUE(form.modernMenu.inOnline);
  game.Pass();
  // Typing on the first row does nothing; on the field it types.
  Type(game, "1");
  EXPECT_EQ(form.modernMenu.onlineScreen.address, "");
  game.Key(VK_DOWN);
  Type(game, "9");
  game.Key(VK_BACK);
  Type(game, address);
  EXPECT_EQ(form.modernMenu.onlineScreen.address, address);
  game.Key(VK_RETURN);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Waiting);
  EXPECT_EQ(LoadSettings(file).settings.lastAddress, address) << "remembered as soon as joined";
  // Connected: the menu comes back by itself, the game button highlighted.
  ASSERT_TRUE(ServeUntil(game, host.get(), [&] { return !form.modernMenu.inOnline; }));
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Connected);
  EXPECT_EQ(form.modernMenu.focus, MenuEntry::Game);

  // Escape on the screen while connected keeps the session; "Отключиться"
  // (the first button) ends it.
  form.PressMenuEntry(MenuEntry::Online);
  EXPECT_EQ(form.modernMenu.onlineScreen.address, address) << "the field offers the last address";
  game.Pass();
  game.Key(VK_ESCAPE);
  EXPECT_FALSE(form.modernMenu.inOnline);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Connected);
  form.PressMenuEntry(MenuEntry::Online);
  game.Pass();
  game.Key(VK_UP);
  game.Key(VK_RETURN);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Closed);
  EXPECT_TRUE(ServeUntil(game, host.get(), [&] { return host->Status() == net::SessionStatus::Left; }));

  // A wait given up by Escape (nobody answers on port 1): the session
  // closes and the menu comes back.
  EXPECT_TRUE(form.modernMenu.inOnline);
  game.Key(VK_DOWN);
  EXPECT_EQ(form.modernMenu.onlineScreen.row, 1) << "the choices again, from the first";
  form.modernMenu.onlineScreen.address = "127.0.0.1:1";
  game.Key(VK_RETURN);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Waiting);
  game.Key(VK_ESCAPE);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Closed);
  EXPECT_FALSE(form.modernMenu.inOnline);
  EXPECT_EQ(form.online, nullptr);
  // A bad address says so on the screen and opens nothing.
  form.PressMenuEntry(MenuEntry::Online);
  game.Key(VK_DOWN);
  form.modernMenu.onlineScreen.address = "host:99999";
  game.Key(VK_RETURN);
  EXPECT_EQ(form.OnlinePlay().State(), OnlineSession::Phase::Closed);
  EXPECT_NE(form.modernMenu.onlineScreen.error.find("Неверный адрес"), std::string::npos);
}

}  // namespace
}  // namespace hk
