// The room book on a clock of the test's own: codes, joining, refusals that
// tell nothing, limits per address, the relay's rule, idle rooms and the
// spectators' store.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "server/room_book.h"

namespace hk::rooms {
namespace {

// The three hosts differ in the top byte alone, so adding i << 24 to one of them gives further
// distinct hosts: kAnn + (1 << 24) is kBob, kAnn + (2 << 24) is kEve.
constexpr std::uint32_t kAnn = 0x0100000A, kBob = 0x0200000A, kEve = 0x0300000A;

// A random source the test can replay: a counter through a mixer.
RandomFill Counter() {
  // The count lives inside the lambda and starts at 1 for each call of Counter(), so a new book
  // sees the same bytes on every run. Starting at 0 would make the first byte 0, since the product
  // below would be 0.
  return [n = std::uint64_t{1}](void* data, std::size_t size) mutable {
    auto* p = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      std::uint64_t x = (n++) * 0x9E3779B97F4A7C15ull;
      x ^= x >> 29;
      p[i] = static_cast<std::uint8_t>(x >> 17);
    }
  };
}

// Drives a RoomBook by hand: tests pass in messages and the time, then look at what the book wants
// sent. Outgoing messages pile up in `out` in the order they were taken, until a test clears it.
class Book : public ::testing::Test {
 protected:
  explicit Book(Limits limits = {}) : book(limits, Counter()) {}

  // Searches what Take has already fetched and does not ask the book, so a test must call Take or
  // After first. The result covers everything since `out` was last cleared, which is why some
  // tests clear it before counting again.
  template <class T>
  std::vector<T> Sent(ClientId to) {
    std::vector<T> found;
    for (Outgoing& o : out)
      if (o.to == to)
        if (auto* m = std::get_if<T>(&o.message)) found.push_back(*m);
    return found;
  }
  void Take() {
    for (Outgoing& o : book.TakeOutgoing()) out.push_back(std::move(o));
  }
  // Ids rise by one and are not used again after a disconnect, so messages to a client that left
  // can't be mistaken for a later client's.
  ClientId Connect(std::uint32_t host, std::uint16_t port) {
    const ClientId id = next++;
    EXPECT_TRUE(book.Connect(id, {host, port}, now));
    return id;
  }
  // Opens a room and returns its code and the host's relay token. It expects exactly one Created
  // for this client in `out`, so a second call for the same id needs `out` cleared in between.
  Created HostRoom(ClientId id, bool listed = false) {
    book.Handle(id, Host{1, listed, "FuelFight", "Ann", {0x0100A8C0, 4000}}, now);
    Take();
    const auto created = Sent<Created>(id);
    EXPECT_EQ(created.size(), 1u);
    // The check above does not stop the test, so an empty result must be handled here: back() on
    // an empty vector is undefined.
    return created.empty() ? Created{} : created.back();
  }
  // Moves the clock first, then lets the book act on the new time, then fetches what that
  // produced. Late refusals and the closing of idle rooms show up through this call, not through
  // Take alone.
  void After(Millis ms) {
    now += ms;
    book.Pump(now);
    Take();
  }

  RoomBook book;
  std::vector<Outgoing> out;
  ClientId next = 1;
  // Moved by After alone, so calls with no After between them happen at the same millisecond and
  // no budget grows back between them.
  Millis now = 1'000'000;
};

TEST_F(Book, CodesAreSixLettersOfTheAlphabetAndDistinct) {
  std::set<std::string> codes;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Four hosts with four rooms each: sixteen rooms without passing the four that one address
      // may hold. The port tells apart the connections of one host.
      const ClientId id = Connect(kAnn + static_cast<std::uint32_t>(i << 24), static_cast<std::uint16_t>(j + 1));
      const Created c = HostRoom(id);
      EXPECT_TRUE(ValidCode(c.code)) << CodeText(c.code);
      codes.insert(CodeText(c.code));
    }
  }
  // The set drops repeats, so sixteen entries mean that no two rooms share a code.
  EXPECT_EQ(codes.size(), 16u);
}

TEST_F(Book, JoiningTellsBothPlayersEachOthersAddresses) {
  const ClientId ann = Connect(kAnn, 5000), bob = Connect(kBob, 6000);
  const Created room = HostRoom(ann);
  book.Handle(bob, Join{room.code, 1, "Bob", {0x0200A8C0, 4001}}, now);
  Take();
  const auto toAnn = Sent<Peer>(ann), toBob = Sent<Peer>(bob);
  ASSERT_EQ(toAnn.size(), 1u);
  ASSERT_EQ(toBob.size(), 1u);
  // `seen` is the endpoint given to Connect, `local` the one the player wrote in the Host or Join
  // message. Each player gets both for the other one.
  EXPECT_EQ(toAnn[0].seen, (Endpoint{kBob, 6000}));
  EXPECT_EQ(toAnn[0].local, (Endpoint{0x0200A8C0, 4001}));
  EXPECT_EQ(toAnn[0].name, "Bob");
  // Ann's token is the one she already got in Created. Bob's must differ, because the relay tells
  // the two members apart by token.
  EXPECT_EQ(toAnn[0].relayToken, room.relayToken);
  EXPECT_EQ(toBob[0].seen, (Endpoint{kAnn, 5000}));
  EXPECT_EQ(toBob[0].local, (Endpoint{0x0100A8C0, 4000}));
  EXPECT_EQ(toBob[0].side, 1);
  EXPECT_NE(toBob[0].relayToken, room.relayToken);
}

// An unknown code, a full room and a closed one get the same answer, and only
// after the same delay.
TEST_F(Book, RefusalsOfACodeAreAllTheSameAndLate) {
  const ClientId ann = Connect(kAnn, 1), bob = Connect(kBob, 1), carl = Connect(kBob, 2);
  const ClientId dan = Connect(kEve, 1), eve = Connect(kEve, 2);
  const Created room = HostRoom(ann);
  book.Handle(bob, Join{room.code, 1, "Bob", {}}, now);
  book.Handle(carl, Join{room.code, 1, "Carl", {}}, now);  // full
  book.Handle(dan, Join{*ParseCode("ZZZZZZ"), 1, "Dan", {}}, now);  // unknown
  const ClientId host2 = Connect(kAnn, 2);
  const Created closed = HostRoom(host2);
  // The host's disconnect closes the room, so a code that was valid a moment ago is now tried too
  // late.
  book.Disconnect(host2, now);
  book.Handle(eve, Join{closed.code, 1, "Eve", {}}, now);  // closed
  Take();
  for (ClientId id : {carl, dan, eve}) EXPECT_TRUE(Sent<Refused>(id).empty()) << "answered at once: " << id;
  // One millisecond short of the delay. Together with the After(1) below, this pins the refusal to
  // 1000 ms exactly.
  After(999);
  for (ClientId id : {carl, dan, eve}) EXPECT_TRUE(Sent<Refused>(id).empty()) << "answered early: " << id;
  After(1);
  for (ClientId id : {carl, dan, eve}) {
    const auto refused = Sent<Refused>(id);
    ASSERT_EQ(refused.size(), 1u) << id;
    EXPECT_EQ(refused[0].reason, RefusalReason::Unavailable);
  }
}

TEST_F(Book, GuessingCodesRunsOutOfAttemptsEvenForARealOne) {
  const ClientId ann = Connect(kAnn, 1), eve = Connect(kEve, 1);
  const Created room = HostRoom(ann);
  // All at one instant, so nothing grows back: six wrong codes use up the attempts, and the join
  // with the real code is refused as well.
  for (int i = 0; i < 6; ++i) book.Handle(eve, Watch{*ParseCode("QQQQQQ")}, now);
  // Each refused watch leaves the client free to try again.
  book.Handle(eve, Join{room.code, 1, "Eve", {}}, now);
  After(1000);
  // Six watches and one join. The join's refusal looks like the others, so it does not show that
  // the code was real.
  EXPECT_EQ(Sent<Refused>(eve).size(), 7u);
  EXPECT_TRUE(Sent<Peer>(eve).empty());
  // The budget comes back with time: one attempt per two seconds.
  After(2000);
  // Three seconds have passed since the attempts ran out; at one per two seconds that is one and a
  // half, enough for this join.
  book.Handle(eve, Join{room.code, 1, "Eve", {}}, now);
  Take();
  EXPECT_EQ(Sent<Peer>(eve).size(), 1u);
}

TEST_F(Book, RoomsPerAddressAndRoomsOfTheServerAreBounded) {
  std::vector<ClientId> ann;
  for (int i = 0; i < 5; ++i) ann.push_back(Connect(kAnn, static_cast<std::uint16_t>(i + 1)));
  for (int i = 0; i < 4; ++i) HostRoom(ann[static_cast<std::size_t>(i)]);
  book.Handle(ann[4], Host{1, false, "M", "Ann", {}}, now);
  Take();
  // This refusal is there without any After: being over a limit is answered at once, unlike a
  // refused code, which waits.
  ASSERT_EQ(Sent<Refused>(ann[4]).size(), 1u);
  EXPECT_EQ(Sent<Refused>(ann[4])[0].reason, RefusalReason::Busy);
  // One room closes, and the address may open another.
  book.Disconnect(ann[0], now);
  out.clear();
  // HostRoom itself expects one Created, so this call is the check that the freed place can be
  // used.
  HostRoom(ann[4]);
}

TEST(BookLimits, ServerRoomLimitAndConnectionsPerAddress) {
  Limits limits;
  limits.maxRooms = 2;
  limits.connectionsPerAddress = 3;
  RoomBook book(limits, Counter());
  // Three connections fill the address's allowance. The fourth fails, while one from another host
  // still gets in.
  for (ClientId id = 1; id <= 3; ++id) ASSERT_TRUE(book.Connect(id, {kAnn, static_cast<std::uint16_t>(id)}, 0));
  EXPECT_FALSE(book.Connect(4, {kAnn, 4}, 0));
  EXPECT_TRUE(book.Connect(5, {kBob, 4}, 0));
  // Client 5 is the first from its address to ask for a room, so its refusal comes from the limit
  // of two rooms for the whole server. The answers are read by position, in the order of the
  // requests.
  for (ClientId id : {1u, 2u, 5u}) book.Handle(id, Host{1, false, "M", "H", {}}, 0);
  const auto out = book.TakeOutgoing();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Created>(out[0].message));
  EXPECT_TRUE(std::holds_alternative<Created>(out[1].message));
  EXPECT_EQ(std::get<Refused>(out[2].message).reason, RefusalReason::Busy);
}

TEST(BookLimits, PacketsOfOneAddressHaveABudgetASecond) {
  Limits limits;
  limits.packetsBurst = 100;
  limits.packetsPerSecond = 50;
  RoomBook book(limits, Counter());
  ASSERT_TRUE(book.Connect(1, {kEve, 1}, 0));
  int passed = 0;
  // A thousand packets at one instant: the full burst of 100 passes and the rest do not.
  for (int i = 0; i < 1000; ++i) passed += book.AllowPacket(kEve, 1000) ? 1 : 0;
  EXPECT_EQ(passed, 100);
  EXPECT_TRUE(book.AllowPacket(kAnn, 1000)) << "another address keeps its own budget";
  passed = 0;
  // One second later the emptied budget has grown by 50, not back to the burst of 100.
  for (int i = 0; i < 1000; ++i) passed += book.AllowPacket(kEve, 2000) ? 1 : 0;
  EXPECT_EQ(passed, 50);
}

// Starts each test with Ann hosting and Bob joined, and keeps both relay tokens: Ann's from
// Created, Bob's from his Peer message.
class Relay : public Book {
 protected:
  void SetUp() override {
    ann = Connect(kAnn, 5000);
    bob = Connect(kBob, 6000);
    room = HostRoom(ann);
    book.Handle(bob, Join{room.code, 1, "Bob", {}}, now);
    Take();
    bobToken = Sent<Peer>(bob).at(0).relayToken;
  }
  ClientId ann = 0, bob = 0;
  Created room;
  std::uint64_t bobToken = 0;
};

TEST_F(Relay, PassesOnlyBetweenTheTwoMembersOnceBothHaveSpoken) {
  // Bob's first datagram has no one to go to: Ann has not shown her relay
  // address yet.
  EXPECT_FALSE(book.Relay(bobToken, {kBob, 6001}, now));
  // Bob's refused datagram was still remembered: Ann's first one already gets his port 6001. The
  // relay uses the ports its datagrams come from, not the 5000 and 6000 of the connections.
  const auto toBob = book.Relay(room.relayToken, {kAnn, 5001}, now);
  ASSERT_TRUE(toBob);
  EXPECT_EQ(*toBob, (Endpoint{kBob, 6001}));
  EXPECT_EQ(book.Relay(bobToken, {kBob, 6001}, now), (Endpoint{kAnn, 5001}));
  // A router that gives a new port: the relay follows the member.
  EXPECT_EQ(book.Relay(bobToken, {kBob, 7777}, now), (Endpoint{kAnn, 5001}));
  // Bob's new port was learned from his last datagram, so Ann's next one goes to 7777.
  EXPECT_EQ(book.Relay(room.relayToken, {kAnn, 5001}, now), (Endpoint{kBob, 7777}));
}

TEST_F(Relay, RefusesStrangersStolenTokensAndLeftRooms) {
  book.Relay(room.relayToken, {kAnn, 5001}, now);
  book.Relay(bobToken, {kBob, 6001}, now);
  EXPECT_FALSE(book.Relay(bobToken ^ 1, {kBob, 6001}, now)) << "unknown token";
  // The token is right but the host is not the one Bob connected from. A changed port is followed,
  // as the test above shows; a changed host is refused.
  EXPECT_FALSE(book.Relay(bobToken, {kEve, 6001}, now)) << "Bob's token from Eve's machine";
  EXPECT_EQ(book.Relay(room.relayToken, {kAnn, 5001}, now), (Endpoint{kBob, 6001})) << "Eve did not move Bob";
  book.Disconnect(bob, now);
  // Ann's token still belongs to her, but with Bob gone there is no one to pass her datagram to.
  EXPECT_FALSE(book.Relay(room.relayToken, {kAnn, 5001}, now));
  EXPECT_FALSE(book.Relay(bobToken, {kBob, 6001}, now));
}

TEST_F(Book, AnIdleRoomClosesAfterTenMinutesAndTrafficKeepsItOpen) {
  const ClientId ann = Connect(kAnn, 1), bob = Connect(kBob, 1);
  const Created busy = HostRoom(ann);
  const Created idle = HostRoom(Connect(kAnn, 2));
  book.Handle(bob, Join{busy.code, 1, "Bob", {}}, now);
  Take();
  const std::uint64_t bobToken = Sent<Peer>(bob).at(0).relayToken;
  for (int minute = 0; minute < 10; ++minute) {
    After(60'000);
    // Ann never speaks to the relay here, so these datagrams have nowhere to go, yet they still
    // count as traffic and keep the room open.
    book.Relay(bobToken, {kBob, 9}, now);
  }
  EXPECT_TRUE(book.HasRoom(busy.code));
  EXPECT_TRUE(book.HasRoom(idle.code)) << "exactly ten minutes idle";
  // The idle room is open at 600,000 ms and closed at 600,001. The busy one had its last datagram
  // one millisecond ago.
  After(1);
  EXPECT_FALSE(book.HasRoom(idle.code));
  EXPECT_TRUE(book.HasRoom(busy.code));
}

TEST_F(Book, TheHostLeavingClosesTheRoomAndTheJoinerLeavingFreesTheSeat) {
  const ClientId ann = Connect(kAnn, 1), bob = Connect(kBob, 1), carl = Connect(kEve, 1);
  const Created room = HostRoom(ann);
  book.Handle(bob, Join{room.code, 1, "Bob", {}}, now);
  book.Disconnect(bob, now);
  Take();
  // The joiner's leaving is told to the host, and the room stays open under the same code, so Carl
  // can take the seat.
  EXPECT_EQ(Sent<PeerLeft>(ann).size(), 1u);
  book.Handle(carl, Join{room.code, 1, "Carl", {}}, now);
  Take();
  EXPECT_EQ(Sent<Peer>(carl).size(), 1u);
  book.Disconnect(ann, now);
  Take();
  EXPECT_EQ(Sent<PeerLeft>(carl).size(), 1u);
  EXPECT_FALSE(book.HasRoom(room.code));
}

TEST_F(Book, PublicRoomsAreListedOnlyWhereTheServerAllowsIt) {
  const ClientId ann = Connect(kAnn, 1), eve = Connect(kEve, 1);
  HostRoom(ann, true);
  book.Handle(eve, List{}, now);
  Take();
  // The room was offered as listed, but the default limits have no public rooms, so asking for the
  // list is refused, and at once.
  EXPECT_EQ(Sent<Refused>(eve).size(), 1u);

  Limits limits;
  limits.publicRooms = true;
  RoomBook open(limits, Counter());
  open.Connect(1, {kAnn, 1}, now);
  open.Connect(2, {kAnn, 2}, now);
  open.Connect(3, {kEve, 1}, now);
  open.Handle(1, Host{1, true, "Cave", "Ann", {}}, now);
  open.Handle(2, Host{1, false, "Secret", "Ann", {}}, now);
  // Throws away the two Created answers, so that the next batch holds the list alone.
  open.TakeOutgoing();
  open.Handle(3, List{}, now);
  const auto answer = open.TakeOutgoing();
  ASSERT_EQ(answer.size(), 1u);
  const Listed& listed = std::get<Listed>(answer[0].message);
  ASSERT_EQ(listed.rooms.size(), 1u);
  EXPECT_EQ(listed.rooms[0].mapName, "Cave");
  EXPECT_EQ(listed.rooms[0].hostName, "Ann");
}

// A server with public rooms, its hosts each on an address of its own.
class PublicRooms : public Book {
 protected:
  // Static because it runs to make the base class's argument, before any part of this object
  // exists. The room limit leaves space for the 40 rooms one test opens.
  static Limits Open() {
    Limits limits;
    limits.publicRooms = true;
    limits.maxRooms = 100;
    return limits;
  }
  PublicRooms() : Book(Open()) {}
  // Each n gives another address, so the limit of rooms per address does not come into play. The
  // answer is left in the book and not checked here.
  ClientId ListedHost(int n, const std::string& map, const std::string& name) {
    const ClientId id = Connect(0x0A000000u + static_cast<std::uint32_t>(n), 1);
    book.Handle(id, Host{1, true, map, name, {}}, now);
    return id;
  }
  // One list request from a new address, its answer as it travels.
  DecodedMessage AskList() {
    // `next` is read before Connect raises it, so each request comes from another address with its
    // own budget of attempts.
    const ClientId id = Connect(kEve + (static_cast<std::uint32_t>(next) << 24), 1);
    book.TakeOutgoing();
    book.Handle(id, List{}, now);
    const auto answer = book.TakeOutgoing();
    EXPECT_EQ(answer.size(), 1u);
    if (answer.empty()) return {};
    // Goes through the codec and back, so a list too big or malformed for the wire fails here even
    // if the book was content with it.
    const std::vector<std::uint8_t> bytes = EncodeMessage(answer[0].message);
    return DecodeMessage(bytes.data(), bytes.size());
  }
};

// Names come from anyone: what would disguise a list is shown as '?', a
// name is cut between characters to kMaxRoomName bytes; the codec refuses
// control characters and longer names outright.
TEST_F(PublicRooms, HostileNamesAreListedHarmless) {
  struct Case {
    std::string name, shown;
  };
  // A well-formed character that is not shown becomes one '?', however many bytes it has; bytes
  // that are no UTF-8 become one '?' each. The last case has 31 letters and a two-byte one: 33
  // bytes, so the whole letter goes and 31 remain.
  const Case cases[] = {
      {"Ann", "Ann"},
      {"Аня", "Аня"},
      {"\xC2\x85" "bell", "?bell"},                   // a C1 control
      {"\xE2\x80\xAE" "evil", "?evil"},              // a right-to-left override
      {"\xFF\xFEx", "??x"},                        // no UTF-8 at all
      {"\xC0\xAF", "??"},                          // an overlong '/'
      {"tab\there", "tab?here"},                    // a C0 control
      {std::string(33, 'n'), std::string(32, 'n')},  // one byte too long
      {"n" + std::string(32, '\xD1'), "n" + std::string(31, '?')},  // stray bytes, too many
      {std::string(31, 'n') + "я", std::string(31, 'n')},  // no half a letter
  };
  int n = 0;
  // The names go straight to the book without the codec, so even those the codec would refuse
  // reach the book's own cleaning.
  for (const Case& c : cases) ListedHost(++n, "Cave", c.name);
  const DecodedMessage d = AskList();
  ASSERT_TRUE(d.message) << MessageFaultName(d.fault);
  // Multisets compare the names without relying on the order of the list, and still notice one
  // that is missing or doubled.
  std::multiset<std::string> shown, want;
  for (const ListedRoom& r : std::get<Listed>(*d.message).rooms) shown.insert(r.hostName);
  for (const Case& c : cases) want.insert(c.shown);
  EXPECT_EQ(shown, want);
  for (const std::string bad : {"tab\there", "a\x7F"}) {
    const std::vector<std::uint8_t> bytes = EncodeMessage(Host{1, true, "Cave", bad, {}});
    EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size()).fault, MessageFault::BadValue) << bad;
  }
}

// However many rooms and however long their names, the list is one message
// the game can read: at most kMaxListed rooms, fewer where names are long.
TEST_F(PublicRooms, TheListFitsOneMessage) {
  struct Case {
    std::size_t nameLength, rooms, listed;
  };
  // Longest names: 16 rooms of 72 bytes after the 4 of the header.
  for (const Case c : {Case{4, 40, kMaxListed}, Case{kMaxRoomName, 40, 16}}) {
    std::vector<ClientId> hosts;
    for (std::size_t i = 0; i < c.rooms; ++i)
      hosts.push_back(ListedHost(static_cast<int>(next), std::string(c.nameLength, 'm'), std::string(c.nameLength, 'h')));
    const DecodedMessage d = AskList();
    ASSERT_TRUE(d.message) << MessageFaultName(d.fault);
    EXPECT_EQ(std::get<Listed>(*d.message).rooms.size(), c.listed) << c.nameLength;
    // Closes this case's rooms, or they would be counted in the next case's list.
    for (ClientId id : hosts) book.Disconnect(id, now);
    ASSERT_EQ(book.Stats().rooms, 0u);
  }
}

// Asking for the list spends the address's budget of requests: past the
// burst, the answer is a late refusal, until the budget has grown again.
TEST_F(PublicRooms, ListRequestsAreRateLimited) {
  ListedHost(1, "Cave", "Ann");
  const ClientId eve = Connect(kEve, 1);
  Take();
  out.clear();
  // The fixture changes only the public rooms and the room limit, so the default values for
  // attempts and delay are the ones in force.
  const Limits limits;
  // Three more than the burst, all at one instant: the burst is answered with lists, the three are
  // refused after the delay.
  for (int i = 0; i < static_cast<int>(limits.attemptsBurst) + 3; ++i) book.Handle(eve, List{}, now);
  Take();
  EXPECT_EQ(Sent<Listed>(eve).size(), static_cast<std::size_t>(limits.attemptsBurst));
  EXPECT_TRUE(Sent<Refused>(eve).empty());  // refusals come late
  After(limits.refusalDelay);
  EXPECT_EQ(Sent<Refused>(eve).size(), 3u);
  // The time one attempt takes to grow back: at half an attempt per second, 1000 / 0.5 = 2000 ms.
  After(static_cast<Millis>(1000 / limits.attemptsPerSecond));
  out.clear();
  book.Handle(eve, List{}, now);
  Take();
  EXPECT_EQ(Sent<Listed>(eve).size(), 1u);
}

class Spectators : public Book {
 protected:
  void SetUp() override {
    ann = Connect(kAnn, 1);
    bob = Connect(kBob, 1);
    room = HostRoom(ann);
    book.Handle(bob, Join{room.code, 1, "Bob", {}}, now);
    Take();
  }
  // Reassembles what one spectator was sent.
  void Collect(ClientId s, std::vector<std::uint8_t>& content, std::vector<std::uint8_t>& frames,
               std::uint32_t& lastFrames) {
    for (const WatchContent& c : Sent<WatchContent>(s)) {
      // Each piece must start where the last one ended, which rules out gaps, repeats and wrong
      // order. For a new match the buffers must be empty and `out` cleared of the old one.
      EXPECT_EQ(c.offset, content.size());
      content.insert(content.end(), c.bytes.begin(), c.bytes.end());
    }
    for (const WatchFrames& f : Sent<WatchFrames>(s)) {
      EXPECT_EQ(f.offset, frames.size());
      frames.insert(frames.end(), f.bytes.begin(), f.bytes.end());
      lastFrames = f.frames;
    }
  }
  ClientId ann = 0, bob = 0;
  Created room;
};

TEST_F(Spectators, ALateSpectatorGetsTheWholeMatchInOrderAndItsEnd) {
  std::vector<std::uint8_t> header(5000);
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(i * 7);
  // Sends the header in pieces of at most kMaxWatchChunk bytes, the last one being whatever is
  // left.
  for (std::size_t at = 0; at < header.size(); at += kMaxWatchChunk) {
    const std::size_t n = std::min(kMaxWatchChunk, header.size() - at);
    book.Handle(ann, WatchContent{5000, static_cast<std::uint32_t>(at), {header.begin() + at, header.begin() + at + n}},
                now);
  }
  std::vector<std::uint8_t> ops;
  for (std::uint32_t piece = 0; piece < 100; ++piece) {
    const std::vector<std::uint8_t> bytes = {0x82, static_cast<std::uint8_t>(piece & 0x7F), 0, 0x07};
    // The offset is the number of bytes sent before this piece; the frame count is a running
    // total: 8 after the first piece, 800 after the hundredth.
    book.Handle(ann, WatchFrames{static_cast<std::uint32_t>(ops.size()), (piece + 1) * 8, bytes}, now);
    ops.insert(ops.end(), bytes.begin(), bytes.end());
  }
  const ClientId watcher = Connect(kEve, 1);
  book.Handle(watcher, Watch{room.code}, now);
  // The end arrives while the watcher still has the whole match to receive, so the book has to
  // hold it back behind the stored bytes.
  book.Handle(ann, WatchEnd{800}, now);
  Take();
  EXPECT_EQ(Sent<Watchers>(ann).back().count, 1);
  EXPECT_EQ(Sent<Watchers>(bob).back().count, 1);
  // 400 ms in twenty steps, since the stored match may take several pumps to go out.
  for (int i = 0; i < 20; ++i) After(20);
  std::vector<std::uint8_t> content, frames;
  std::uint32_t lastFrames = 0;
  Collect(watcher, content, frames, lastFrames);
  EXPECT_EQ(content, header);
  EXPECT_EQ(frames, ops);
  EXPECT_EQ(lastFrames, 800u);
  ASSERT_EQ(Sent<WatchEnd>(watcher).size(), 1u);
  EXPECT_EQ(Sent<WatchEnd>(watcher)[0].frames, 800u);
  // The host leaving later tells it nothing more.
  book.Disconnect(ann, now);
  Take();
  EXPECT_EQ(Sent<WatchEnd>(watcher).size(), 1u);
}

TEST_F(Spectators, TheHostLeavingEarlyStillGivesASpectatorAllItHoldsAndTheEnd) {
  book.Handle(ann, WatchContent{4, 0, {1, 2, 3, 4}}, now);
  book.Handle(ann, WatchFrames{0, 32, {0x1F}}, now);
  const ClientId watcher = Connect(kEve, 1);
  book.Handle(watcher, Watch{room.code}, now);
  book.Handle(ann, WatchFrames{1, 64, {0x1F}}, now);
  // No After comes between the last frames and the leaving, so the disconnect itself must send
  // what the spectator still lacks.
  book.Disconnect(ann, now);
  Take();
  std::vector<std::uint8_t> content, frames;
  std::uint32_t lastFrames = 0;
  Collect(watcher, content, frames, lastFrames);
  EXPECT_EQ(content, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(frames, (std::vector<std::uint8_t>{0x1F, 0x1F}));
  ASSERT_EQ(Sent<WatchEnd>(watcher).size(), 1u);
  // The host sent no WatchEnd; 64 is the frame count of its last piece.
  EXPECT_EQ(Sent<WatchEnd>(watcher)[0].frames, 64u);
}

// The host's header from its start again is the room's next match: a
// spectator of the last is sent the new one from its start, one who comes
// now gets only the new one, and once both have its end the host's leaving
// only tells them no other match follows, closing their connections.
TEST_F(Spectators, TheNextMatchReplacesTheLastForEverySpectator) {
  book.Handle(ann, WatchContent{4, 0, {1, 2, 3, 4}}, now);
  book.Handle(ann, WatchFrames{0, 32, {0x1F}}, now);
  book.Handle(ann, WatchEnd{32}, now);
  const ClientId early = Connect(kEve, 1);
  book.Handle(early, Watch{room.code}, now);
  After(20);
  std::vector<std::uint8_t> content, frames;
  std::uint32_t lastFrames = 0;
  Collect(early, content, frames, lastFrames);
  EXPECT_EQ(content, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(Sent<WatchEnd>(early).size(), 1u);
  // Drops the first match, so that Collect below counts offsets from 0 for the second one.
  out.clear();

  // Offset 0 again, after the first match has ended, starts the next match; frame offsets start
  // over as well.
  book.Handle(ann, WatchContent{3, 0, {5, 6, 7}}, now);
  book.Handle(ann, WatchFrames{0, 16, {0x2F, 0x2F}}, now);
  book.Handle(ann, WatchFrames{2, 40, {0x3F}}, now);
  const ClientId late = Connect(kEve, 2);
  book.Handle(late, Watch{room.code}, now);
  After(20);
  for (const ClientId s : {early, late}) {
    content.clear();
    frames.clear();
    Collect(s, content, frames, lastFrames);
    EXPECT_EQ(content, (std::vector<std::uint8_t>{5, 6, 7})) << s;
    EXPECT_EQ(frames, (std::vector<std::uint8_t>{0x2F, 0x2F, 0x3F})) << s;
    EXPECT_EQ(lastFrames, 40u);
    EXPECT_TRUE(Sent<WatchEnd>(s).empty()) << s;
  }
  book.Handle(ann, WatchEnd{40}, now);
  After(20);
  EXPECT_EQ(Sent<WatchEnd>(early).size(), 1u);
  EXPECT_EQ(Sent<WatchEnd>(late).size(), 1u);
  out.clear();
  book.Disconnect(ann, now);
  // Read straight from the book because Sent returns the message alone, without the `close` flag
  // checked here. Messages to the two players are skipped.
  for (Outgoing& o : book.TakeOutgoing()) {
    if (o.to != early && o.to != late) continue;
    EXPECT_TRUE(std::holds_alternative<PeerLeft>(o.message));
    EXPECT_TRUE(o.close);
  }
  EXPECT_FALSE(book.HasRoom(room.code));
}

TEST_F(Spectators, SixteenWatchAndTheSeventeenthIsRefused) {
  std::vector<ClientId> watchers;
  for (int i = 0; i < 17; ++i) {
    // Each watcher has its own host, so the limit that refuses the seventeenth is the room's and
    // not one of an address.
    watchers.push_back(Connect(kEve + static_cast<std::uint32_t>(i << 24), 1));
    book.Handle(watchers.back(), Watch{room.code}, now);
  }
  After(1000);
  EXPECT_EQ(Sent<Watchers>(ann).back().count, 16);
  ASSERT_EQ(Sent<Refused>(watchers.back()).size(), 1u);
  EXPECT_EQ(Sent<Refused>(watchers.back())[0].reason, RefusalReason::Unavailable);
  book.Disconnect(watchers[0], now);
  Take();
  // Both players are told the new count when a spectator leaves, not just when one comes.
  EXPECT_EQ(Sent<Watchers>(bob).back().count, 15);
}

TEST_F(Spectators, TheStoreIsBoundedAndOnlyTheHostFillsItInOrder) {
  const std::vector<std::uint8_t> piece(kMaxWatchChunk, 1);
  // A piece the book does not take shows up in this counter, so each try compares it before and
  // after.
  const auto dropped = [&] { return book.Stats().dropped; };
  std::uint32_t offset = 0;
  int accepted = 0;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const auto before = dropped();
    // The offset moves on only after a piece was taken, so each try follows on from the stored
    // bytes, and a drop is due to the size and not to a gap.
    book.Handle(ann, WatchFrames{offset, i, piece}, now);
    if (dropped() == before) {
      ++accepted;
      offset += static_cast<std::uint32_t>(piece.size());
    }
  }
  EXPECT_EQ(accepted, 256) << "256 kB of frames at most";
  // Frames, marks and nothing else: within the store's bound.
  EXPECT_LE(book.WatchBytes(room.code), (256u << 10) + 256 * 16);
  struct Bad {
    const char* what;
    ClientId from;
    Message message;
  };
  // Each case breaks one rule. The one over its bound carries a single byte: it is the announced
  // total, one above the limit, that gets it dropped.
  const std::vector<Bad> bad = {
      {"not the host", bob, WatchFrames{0, 1, {1}}},
      {"a gap", ann, WatchContent{100, 50, {1}}},
      {"content over its bound", ann, WatchContent{static_cast<std::uint32_t>(Limits{}.maxWatchContent + 1), 0, {1}}},
      {"a spectator", Connect(kEve, 1), WatchContent{100, 0, {1}}},
  };
  for (const Bad& b : bad) {
    const auto before = dropped();
    book.Handle(b.from, b.message, now);
    EXPECT_EQ(dropped(), before + 1) << b.what;
  }
}

}  // namespace
}  // namespace hk::rooms
