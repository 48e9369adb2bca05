// The runner in an online session: the connection comes first (up to 10 s),
// then passes paced by the wall clock. `start-match` on the host sets up the
// match on both (its map and models, sent into the joiner's cache when it lacks them),
// the joiner loads it and answers with its load's state hash, and the host
// starts it. Each match frame time the rollback controller runs the frames,
// the local player's keys read from either key set.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/online_match.h"
#include "app/online_seat.h"
#include "app/tfrmdd.h"
#include "net/enet_session.h"
#include "platform/headless/headless_platform.h"
#include "simulation.h"

namespace hk::sim {
namespace {

constexpr std::uint32_t kPeerWaitMs = 10000;

std::string SeatAddress(const Options& options) {
  return options.joinHost + ":" + std::to_string(options.joinPort);
}

std::uint32_t WallMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The session, once the peer has come and greeted; null after 10 s, or at
// once when the host refuses (another version, a game already taken).
std::unique_ptr<net::EnetSession> Connect(const Options& options, std::uint32_t silenceLimitMs) {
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

}  // namespace

int RunOnline(const Options& options, std::FILE* trace) {
  Simulation sim(options);
  auto emit = [&](const std::string& line) {
    std::fputs(line.c_str(), trace);
    std::fputc('\n', trace);
    std::fflush(trace);
  };
  sim.SetNetTrace([] { return NetTrace{}; });
  emit(sim.Start());
  // Silent this long, the peer is lost; until then a match waits for it.
  const std::uint32_t silenceLimitMs = static_cast<std::uint32_t>(sim.Form().settings.resumeSeconds) * 1000;
  std::unique_ptr<net::EnetSession> session = Connect(options, silenceLimitMs);
  if (!session) return 5;
  OnlineMatch play(sim.Form(), *session, options.host, WallMs, options.recordFile);
  if (!options.host) {
    play.seatAddress = SeatAddress(options);
    play.seatFolder = SeatFolder();
  }
  sim.Form().online = &play;
  sim.SetNetTrace([&play] {
    const net::RollbackStats s = play.Stats();
    return NetTrace{s.rttMs,          s.inputDelay,       s.rollbacks,    s.maxRollback, s.confirmedFrame,
                    s.desyncs,        s.lossToPeer,       s.lossFromPeer, play.Waiting()};
  });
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
  session->Close();
  return status;
}

}  // namespace hk::sim
