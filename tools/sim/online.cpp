// The runner in an online session: the connection comes first (up to 10 s),
// then passes paced by the wall clock. `start-match` on the host sets up the
// match on both (its map and models, sent into the joiner's cache when it lacks them),
// the joiner loads it and answers with its load's state hash, and the host
// starts it. Each match frame time the rollback controller runs the frames,
// the local player's keys read from either key set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/online_match.h"
#include "app/online_seat.h"
#include "app/tfrmdd.h"
#include "net/enet_session.h"
#include "net/lan_discovery.h"
#include "platform/headless/headless_platform.h"
#include "simulation.h"

namespace hk::sim {
namespace {

constexpr std::uint32_t kPeerWaitMs = 10000;
// A room's host waits longer: its code has to reach the other player first.
constexpr std::uint32_t kRoomPeerWaitMs = 30000;

std::uint32_t WallMs() { return WallClockMs(); }

// Where a joiner's seat is kept: under the host's address, or the room's.
std::string SeatAddress(const Options& options) {
  if (options.inRoom) return net::RoomSeatAddress(options.room);
  return options.joinHost + ":" + std::to_string(options.joinPort);
}

// A room on the server: the host's made (its code known), the joiner's
// asked for; null (the reason on standard error) when the server refuses or
// does not answer.
std::unique_ptr<net::RoomLink> OpenRoom(const Options& options) {
  std::string error;
  net::RoomOffer offer;
  offer.hostName = options.host ? "hoverkin-sim host" : "hoverkin-sim";
  // Tests of the relay on one machine, where every direct path works.
  const char* relayOnly = std::getenv("HOVERKIN_ROOM_RELAY_ONLY");
  offer.tryDirect = !(relayOnly && std::string(relayOnly) == "1");
  // A joiner killed mid-session and started again takes its seat back.
  if (!options.host) offer.seat = KeptSeat(SeatFolder(), SeatAddress(options));
  std::unique_ptr<net::RoomLink> room =
      net::RoomLink::Open(options.host ? net::RoomRole::Host : net::RoomRole::Join, options.room, offer, error);
  if (!room) {
    std::fprintf(stderr, "hoverkin-sim: %s\n", error.c_str());
    return nullptr;
  }
  if (options.host) {
    while (room->State() == net::RoomState::Contacting) room->Service(WallMs(), 20);
    if (room->State() == net::RoomState::Failed) {
      std::fprintf(stderr, "hoverkin-sim: %s\n", room->Message().c_str());
      return nullptr;
    }
    std::fprintf(stderr, "room %s\n", room->CodeText().c_str());
    std::fflush(stderr);
  }
  return room;
}

// The room's session, once both have met and the session is up on one
// path or the other.
bool MeetInRoom(const Options& options, net::RoomLink& room, std::uint32_t silenceLimitMs) {
  const std::uint32_t start = WallMs();
  const std::uint32_t limit = options.host ? kRoomPeerWaitMs : kPeerWaitMs + net::kDirectPathMs;
  bool limited = false;
  while (WallMs() - start < limit) {
    room.Service(WallMs(), 20);
    if (room.State() == net::RoomState::Failed) {
      std::fprintf(stderr, "hoverkin-sim: %s\n", room.Message().c_str());
      return false;
    }
    net::EnetSession* session = room.Session();
    if (!session) continue;
    if (!limited) {
      limited = true;
      session->SetSilenceLimit(silenceLimitMs);
    }
    if (session->Status() == net::SessionStatus::Connected && room.State() == net::RoomState::Playing) {
      // How long the meeting took, for those measuring it.
      std::fprintf(stderr, "hoverkin-sim: in the room's session after %u ms (%s)\n", WallMs() - start,
                   net::RoomPathName(room.Path()));
      return true;
    }
    if (session->Status() == net::SessionStatus::Refused || session->Status() == net::SessionStatus::Lost) {
      std::fprintf(stderr, "hoverkin-sim: %s\n", session->Message().c_str());
      return false;
    }
  }
  std::fprintf(stderr, "hoverkin-sim: %s\n",
               options.host ? "nobody came into the room within 30 s" : "the other player could not be reached");
  return false;
}

// The session, once the peer has come and greeted; null after 10 s, or at
// once when the host refuses (another version, a game already taken).
std::unique_ptr<net::EnetSession> Connect(const Options& options, std::uint32_t silenceLimitMs,
                                          net::LanAnnouncer* lan) {
  std::string error;
  const std::uint32_t start = WallMs();
  std::unique_ptr<net::EnetSession> session;
  while (WallMs() - start < kPeerWaitMs) {
    if (!session) {
      // A joiner killed mid-session and started again presents the seat it
      // held there.
      session = options.host ? net::EnetSession::Host(options.hostPort, error)
                             : net::EnetSession::Join(options.joinHost, options.joinPort, error,
                                                      KeptSeat(SeatFolder(), SeatAddress(options)));
      if (!session) {
        std::fprintf(stderr, "hoverkin-sim: %s\n", error.c_str());
        return nullptr;
      }
      session->SetSilenceLimit(silenceLimitMs);
    }
    session->Service(WallMs(), 20);
    if (lan) lan->Poll(WallMs());
    switch (session->Status()) {
      case net::SessionStatus::Connected:
        return session;
      case net::SessionStatus::Refused:
        std::fprintf(stderr, "hoverkin-sim: %s\n", session->Message().c_str());
        return nullptr;
      case net::SessionStatus::Lost:
      case net::SessionStatus::Left:
        // The host was not there yet: ask again.
        session.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
      case net::SessionStatus::Waiting:
        break;
    }
  }
  if (options.host)
    std::fprintf(stderr, "hoverkin-sim: no peer came within %u s\n", kPeerWaitMs / 1000);
  else
    std::fprintf(stderr, "hoverkin-sim: Адрес не отвечает (no host answered within %u s)\n", kPeerWaitMs / 1000);
  return nullptr;
}

// What the trace's `net` says of the room.
void RoomTrace(const net::RoomLink* room, NetTrace& t) {
  if (!room) return;
  t.room = room->CodeText();
  if (const char* path = net::RoomPathName(room->Path())) t.path = path;
  t.watchers = room->Watchers();
}

}  // namespace

std::uint32_t WallClockMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int RunOnline(const Options& options, std::FILE* trace) {
  Simulation sim(options);
  auto emit = [&](const std::string& line) {
    std::fputs(line.c_str(), trace);
    std::fputc('\n', trace);
    std::fflush(trace);
  };
  std::unique_ptr<net::RoomLink> room;
  if (options.inRoom) {
    room = OpenRoom(options);
    if (!room) return 5;
  }
  sim.SetNetTrace([&room] {
    NetTrace t;
    RoomTrace(room.get(), t);
    return t;
  });
  emit(sim.Start());
  // Silent this long, the peer is lost; until then a match waits for it.
  const std::uint32_t silenceLimitMs = static_cast<std::uint32_t>(sim.Form().settings.resumeSeconds) * 1000;
  std::unique_ptr<net::EnetSession> own;
  std::unique_ptr<net::LanAnnouncer> lan;
  net::EnetSession* session = nullptr;
  if (room) {
    if (!MeetInRoom(options, *room, silenceLimitMs)) return 5;
    session = room->Session();
  } else {
    // A host answers the LAN's queries, so games nearby find it unasked
    // (when another game here has the LAN port, that one is found instead).
    if (options.host) {
      std::string ignored;
      lan = net::LanAnnouncer::Open(net::kLanPort, options.hostPort, ignored);
      if (lan) lan->SetGame("hoverkin-sim", sim.Form().MapName);
    }
    own = Connect(options, silenceLimitMs, lan.get());
    if (!own) return 5;
    session = own.get();
  }
  OnlineMatch play(sim.Form(), *session, options.host, WallMs, options.recordFile);
  if (!options.host) {
    play.seatAddress = SeatAddress(options);
    play.seatFolder = SeatFolder();
  }
  sim.Form().online = &play;
  sim.SetNetTrace([&play, &room] {
    const net::RollbackStats s = play.Stats();
    NetTrace t{s.rttMs,    s.inputDelay, s.rollbacks,    s.maxRollback,    s.confirmedFrame,
               s.desyncs,  s.lossToPeer, s.lossFromPeer, play.Waiting(), {}, {}, 0};
    RoomTrace(room.get(), t);
    return t;
  });
  // The host's first match goes to the room's spectators, as it is
  // recorded and, whole, when it ends.
  if (room && options.host) {
    auto recorded = sim.Form().MatchRecorded;
    sim.Form().MatchRecorded = [&room, recorded](const Replay& replay) {
      room->EndMatch(replay);
      if (recorded) recorded(replay);
    };
  }
  // The script's `desync`: the next frame this side runs starts with a win
  // more for the local player, a value the match hashes and no frame of it
  // changes again, so the peers part there for good. Nothing without a match.
  sim.SetDesyncHook([&play, &options] {
    net::RollbackController* c = play.Controller();
    if (!c || !play.InMatch() || c->State() != net::RollbackState::Running) return;
    const int local = options.host ? 1 : 2;
    c->DivergeAt(c->NextFrame(), [local](MatchCore& match) {
      match.Wins[local] = static_cast<std::uint8_t>(match.Wins[local] + 1);
    });
  });
  int status = 0;
  const std::uint32_t start = WallMs();
  for (int pass = 0; pass < options.passes && !sim.Closed(); ++pass) {
    // Pass P at P * step ms of the wall clock; a late pass runs at once.
    const std::uint32_t due = start + static_cast<std::uint32_t>(pass) * options.step;
    const std::int32_t wait = static_cast<std::int32_t>(due - WallMs());
    if (wait > 0) {
      // Waiting, the session is still served (acknowledgements, pings).
      session->Service(WallMs(), static_cast<std::uint32_t>(wait));
      const std::int32_t left = static_cast<std::int32_t>(due - WallMs());
      if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    // Messages before the pass's commands: a match set up or started.
    play.Service();
    if (room) room->FeedMatch(sim.Form().RecordingInProgress(), WallMs());
    if (lan) lan->Poll(WallMs());
    emit(sim.Pass(pass));
    if (play.Status() == 5) break;
    if (play.Status() == 6 && play.DesyncSettled()) break;
  }
  if (play.Status() != 0) std::fprintf(stderr, "hoverkin-sim: %s\n", play.Message().c_str());
  // What the session cost, for those measuring it.
  const double seconds = static_cast<double>(WallMs() - start) / 1000.0;
  if (seconds > 0)
    std::fprintf(stderr,
                 "hoverkin-sim: sent %.0f B/s (%.0f B/s with ENet's and UDP/IP headers), received %.0f B/s, "
                 "%llu datagrams\n",
                 static_cast<double>(session->BytesSent()) / seconds,
                 static_cast<double>(session->EnetBytesSent() + 28 * session->EnetPacketsSent()) / seconds,
                 static_cast<double>(session->BytesReceived()) / seconds,
                 static_cast<unsigned long long>(session->EnetPacketsSent()));
  if (sim.Closed()) status = 3;
  if (play.Status() != 0) status = play.Status();
  sim.Finish();
  sim.Form().online = nullptr;
  sim.SetDesyncHook(nullptr);
  // What the spectators are still owed reaches the server first.
  if (room) room->Settle(WallMs, 2000);
  session->Close();
  return status;
}

}  // namespace hk::sim
