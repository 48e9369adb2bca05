// The runner in an online session: the connection comes first (up to 10 s),
// then passes paced by the wall clock. `start-match` on the host sets up the
// match on both (its map and models: the joiner must have the same files),
// the joiner loads it and answers with its load's state hash, and the host
// starts it. Each match frame time the rollback controller runs the frames,
// the local player's keys read from either key set.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "net/enet_session.h"
#include "net/rollback.h"
#include "platform/headless/headless_platform.h"
#include "runtime/file_path.h"
#include "simulation.h"

namespace hk::sim {
namespace {

constexpr std::uint32_t kPeerWaitMs = 10000;
// After a desync, how long the runner waits for the other peer to hear of it.
constexpr std::uint32_t kDesyncLingerMs = 1000;

std::uint32_t WallMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class OnlinePlay final : public PassHooks, public net::RollbackHost {
 public:
  OnlinePlay(Simulation& sim, net::EnetSession& session, const Options& options)
      : sim_(sim), session_(session), options_(options) {}

  MatchCore& Core() override { return sim_.Form(); }
  FrameResult ShowFrame(const FrameInput& input) override { return sim_.Form().ShowOnlineFrame(input); }
  void FrameConfirmed(std::uint32_t, const FrameInput& input, const FrameResult& result,
                      std::uint64_t hash) override {
    sim_.Form().RecordOnlineFrame(input, result, hash);
  }

  // Before a pass: what the network brought.
  void BeforePass(std::uint32_t now) {
    now_ = now;
    session_.Service(now);
    net::Packet message;
    while (session_.NextMessage(message)) Handle(message);
    switch (session_.Status()) {
      case net::SessionStatus::Lost:
      case net::SessionStatus::Refused:
        Stop(5, session_.Message());
        break;
      case net::SessionStatus::Left:
        // The other player closed the session: a match running ends here.
        if (InMatch()) {
          std::fprintf(stderr, "hoverkin-sim: %s\n", session_.Message().c_str());
          EndMatch();
        }
        break;
      default:
        break;
    }
    UpdateTrace();
  }

  bool TakeCommand(const Command& c) override {
    TfrmDD& f = sim_.Form();
    if (c.kind == CommandKind::StartMatch) {
      if (options_.host && !InMatch()) HostStartsMatch();
      return true;  // the joiner's match is the host's
    }
    if (!InMatch()) return false;
    // Escape leaves the match (on both, at an agreed frame); no other key
    // event reaches a match both peers must play alike (cheats, pause).
    if (c.kind == CommandKind::Key) {
      if (c.virtualKey == VK_ESCAPE && controller_) controller_->Leave();
      return true;
    }
    // The match runs on whatever the window's focus does.
    if (c.kind == CommandKind::Deactivate || c.kind == CommandKind::Restore || c.kind == CommandKind::Activate)
      return true;
    (void)f;
    return false;
  }

  bool TakeIdle() override {
    TfrmDD& f = sim_.Form();
    if (controller_ && !InMatch()) {
      // After the match: for a while the other peer may still lack our last
      // keys, or not have heard of a desync.
      if (now_ - endedAt_ < 3000 && controller_->State() != net::RollbackState::Lost) controller_->Advance(now_, 0);
      if (status_ == 6) desyncHeard_ = controller_->PeerKnowsDesync();
      UpdateTrace();
      return false;
    }
    if (!InMatch()) return false;
    if (controller_ && static_cast<std::int32_t>(now_ - nextFrameAt_) >= 0) {
      // One frame time per kFrameMs of the wall clock, however often passes come.
      nextFrameAt_ += net::kFrameMs;
      if (static_cast<std::int32_t>(now_ - nextFrameAt_) > static_cast<std::int32_t>(4 * net::kFrameMs))
        nextFrameAt_ = now_;
      const std::uint32_t flips = f.FlipCount;
      RunHandler(f, [&] { controller_->Advance(now_, LocalKeys()); });
      if (f.FlipCount != flips) f.LastFrameTick = f.platform.GetTickCount();
      Check();
    } else if (controller_) {
      controller_->Poll(now_);
      Check();
    }
    UpdateTrace();
    return true;
  }

  int Status() const { return status_; }
  bool Finished() const {
    if (status_ == 6) return desyncHeard_ || now_ - desyncAt_ >= kDesyncLingerMs;
    return status_ != 0;
  }
  const NetTrace& Trace() const { return trace_; }

 private:
  bool InMatch() const { return awaitingReady_ || awaitingStart_ || (controller_ && running_); }

  std::uint8_t LocalKeys() {
    TfrmDD& f = sim_.Form();
    std::array<std::uint8_t, 256> state{};
    if (f.KeyboardDevice) f.KeyboardDevice->GetDeviceState(256, state.data());
    std::uint8_t keys = 0;
    for (const KeySet& codes : f.settings.keys)
      for (int bit = 0; bit < 7; ++bit)
        if (state[codes[static_cast<std::size_t>(bit)]] == kKeyDown) keys = static_cast<std::uint8_t>(keys | 1u << bit);
    return keys;
  }

  std::optional<net::ContentId> LocalContent(const std::string& path) {
    const auto bytes = ReadFileBytes(HostPath(path));
    if (!bytes) return std::nullopt;
    return net::ContentId{ContentHash(bytes->data(), bytes->size()), static_cast<std::uint32_t>(bytes->size())};
  }

  std::optional<std::array<net::ContentId, net::kContentKinds>> LocalContents() {
    TfrmDD& f = sim_.Form();
    const auto map = LocalContent(f.MapPath());
    const auto left = LocalContent(f.LeftModelDir() + "Model.mdl");
    const auto right = LocalContent(f.RightModelDir() + "Model.mdl");
    if (!map || !left || !right) return std::nullopt;
    return std::array<net::ContentId, net::kContentKinds>{*map, *left, *right};
  }

  void HostStartsMatch() {
    TfrmDD& f = sim_.Form();
    RunHandler(f, [&] { f.StartMatch(); });
    if (!f.InGame) return;
    const auto contents = LocalContents();
    if (!contents) return Stop(5, "the match's files cannot be read");
    net::Setup setup;
    setup.match = ++match_;
    setup.firstTick = f.platform.GetTickCount() + options_.step;
    setup.mapName = f.MapName;
    setup.leftModel = f.LeftModelName;
    setup.rightModel = f.RightModelName;
    setup.content = *contents;
    if (!net::PlainName(setup.mapName) || !net::PlainName(setup.leftModel) || !net::PlainName(setup.rightModel))
      return Stop(5, "the map or model names cannot be sent");
    setup_ = setup;
    loadHash_ = f.StateHash();
    awaitingReady_ = true;
    session_.SendMessage(setup);
  }

  void Handle(const net::Packet& message) {
    TfrmDD& f = sim_.Form();
    if (const auto* setup = std::get_if<net::Setup>(&message)) {
      if (options_.host || InMatch()) return;
      f.MapName = setup->mapName;
      f.LeftModelName = setup->leftModel;
      f.RightModelName = setup->rightModel;
      const auto contents = LocalContents();
      for (int k = 0; k < net::kContentKinds; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!contents || (*contents)[i].hash != setup->content[i].hash || (*contents)[i].size != setup->content[i].size) {
          const std::string why = "the host's map " + setup->mapName + " or its models differ from the ones here";
          session_.SendMessage(net::Leave{net::LeaveReason::Refused, "map or models differ"});
          return Stop(5, why);
        }
      }
      RunHandler(f, [&] { f.StartMatch(); });
      if (!f.InGame) {
        session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the match did not load"});
        return Stop(5, "the host's match does not load here");
      }
      setup_ = *setup;
      awaitingStart_ = true;
      session_.SendMessage(net::Ready{setup->match, f.StateHash()});
    } else if (const auto* ready = std::get_if<net::Ready>(&message)) {
      if (!options_.host || !awaitingReady_ || ready->match != setup_.match) return;
      if (ready->loadHash != loadHash_) {
        session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the loaded matches differ"});
        return Stop(5, "the loaded matches differ (pictures of other sizes?)");
      }
      session_.SendMessage(net::Start{setup_.match});
      awaitingReady_ = false;
      // Half a round trip later, when the joiner hears of it.
      Begin(1, now_ + session_.RoundTripMs() / 2);
    } else if (const auto* start = std::get_if<net::Start>(&message)) {
      if (options_.host || !awaitingStart_ || start->match != setup_.match) return;
      awaitingStart_ = false;
      Begin(2, now_);
    }
  }

  void Begin(int localPlayer, std::uint32_t at) {
    net::RollbackConfig config;
    config.localPlayer = localPlayer;
    config.match = setup_.match;
    config.firstTick = setup_.firstTick;
    config.inputDelay = net::InputDelayFor(session_.RoundTripMs());
    controller_ = std::make_unique<net::RollbackController>(*this, session_, config, now_);
    running_ = true;
    nextFrameAt_ = at;
  }

  // After a frame time: the match's end, a desync, a lost connection.
  void Check() {
    switch (controller_->State()) {
      case net::RollbackState::Running:
        break;
      case net::RollbackState::Ended:
        EndMatch();
        break;
      case net::RollbackState::Desynced: {
        const net::DesyncInfo d = *controller_->Desync();
        const std::string report = "desync at frame " + std::to_string(d.frame) + ": this peer's state hash " +
                                   HashText(d.localHash) + ", the other peer's " + HashText(d.remoteHash);
        std::fprintf(stderr, "hoverkin-sim: %s\n", report.c_str());
        if (!options_.recordFile.empty()) {
          const std::string text = report + "\n";
          WriteFileAtomically(options_.recordFile + ".desync.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        EndMatch();
        status_ = 6;
        desyncAt_ = now_;
        break;
      }
      case net::RollbackState::Lost:
        EndMatch();
        Stop(5, "connection lost");
        break;
    }
    if (status_ == 6) desyncHeard_ = controller_->PeerKnowsDesync();
  }

  void EndMatch() {
    TfrmDD& f = sim_.Form();
    running_ = false;
    endedAt_ = now_;
    awaitingReady_ = awaitingStart_ = false;
    f.EndRecording();
    if (f.InGame) RunHandler(f, [&] { f.EnterMenu(); });
  }

  void Stop(int status, const std::string& why) {
    if (status_ != 0) return;
    std::fprintf(stderr, "hoverkin-sim: %s\n", why.c_str());
    if (InMatch()) EndMatch();
    status_ = status;
  }

  void UpdateTrace() {
    trace_.rttMs = session_.RoundTripMs();
    if (!controller_) return;
    const net::RollbackStats& s = controller_->Stats();
    trace_.rttMs = s.rttMs;
    trace_.inputDelay = s.inputDelay;
    trace_.rollbacks = s.rollbacks;
    trace_.maxRollback = s.maxRollback;
    trace_.confirmedFrame = s.confirmedFrame;
    trace_.desyncs = s.desyncs;
  }

  Simulation& sim_;
  net::EnetSession& session_;
  const Options& options_;
  std::unique_ptr<net::RollbackController> controller_;
  bool running_ = false, awaitingReady_ = false, awaitingStart_ = false;
  net::Setup setup_;
  std::uint16_t match_ = 0;
  std::uint64_t loadHash_ = 0;
  std::uint32_t now_ = 0, nextFrameAt_ = 0, desyncAt_ = 0, endedAt_ = 0;
  bool desyncHeard_ = false;
  int status_ = 0;
  NetTrace trace_;
};

// The session, once the peer has come and greeted; null after 10 s.
std::unique_ptr<net::EnetSession> Connect(const Options& options) {
  std::string error;
  const std::uint32_t start = WallMs();
  std::unique_ptr<net::EnetSession> session;
  while (WallMs() - start < kPeerWaitMs) {
    if (!session) {
      session = options.host ? net::EnetSession::Host(options.hostPort, error)
                             : net::EnetSession::Join(options.joinHost, options.joinPort, error);
      if (!session) {
        std::fprintf(stderr, "hoverkin-sim: %s\n", error.c_str());
        return nullptr;
      }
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
  std::fprintf(stderr, "hoverkin-sim: no peer came within %u s\n", kPeerWaitMs / 1000);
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
  NetTrace idle;
  sim.SetHooks(nullptr, &idle);
  emit(sim.Start());
  std::unique_ptr<net::EnetSession> session = Connect(options);
  if (!session) return 5;
  OnlinePlay play(sim, *session, options);
  sim.SetHooks(&play, &play.Trace());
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
    play.BeforePass(WallMs());
    emit(sim.Pass(pass));
    if (play.Finished()) break;
  }
  if (sim.Closed()) status = 3;
  if (play.Status() != 0) status = play.Status();
  sim.Finish();
  session->Close();
  return status;
}

}  // namespace hk::sim
