// Driving the game pass by pass.
#include "simulation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "app/application.h"
#include "app/event_routing.h"
#include "app/overlay_drawing.h"
#include "app/replay_screens.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "platform/headless/headless_platform.h"
#include "png_writer.h"
#include "trace.h"

namespace hk::sim {

Simulation::Simulation(Options options) : options_(std::move(options)) {
  std::stable_sort(options_.script.begin(), options_.script.end(),
                   [](const Command& a, const Command& b) { return a.pass < b.pass; });
  platform_ = std::make_unique<HeadlessPlatform>();
  platform_->SetSeed(options_.seed);
  platform_->SetTick(1000);
  if (!options_.gameDir.empty()) platform_->SetCurrentDirectoryOverride(options_.gameDir);
  form_ = std::make_unique<TfrmDD>(*platform_);
  if (!options_.recordFile.empty()) {
    form_->MatchRecorded = [this](const Replay& replay) {
      if (recorded_) return;
      recorded_ = true;
      if (!WriteFileAtomically(options_.recordFile, EncodeReplay(replay)))
        std::fprintf(stderr, "hoverkin-sim: cannot write the replay \"%s\"\n", options_.recordFile.c_str());
    };
  }
  form_->presentation.modern = options_.modern;
  if (options_.modern) replayScreens_ = std::make_unique<ReplayScreens>(*form_);
  if (options_.modern && !options_.settingsFile.empty()) {
    // Only read: the window's settings file stays unset, so leaving the
    // settings screen, choosing a map or an address saves nowhere.
    LoadedSettings loaded = ReadSettingsFile(options_.settingsFile);
    form_->settings = std::move(loaded.settings);
    if (!loaded.message.empty()) platform_->errors.push_back(loaded.message);
    form_->ApplySettings();
  }
  computers_ = ai::ComputerSeats(options_.computers, options_.seed);
  // The runner seats its --computer players itself, before each pass; they
  // take the place of the settings' choice until the settings screen
  // changes it. A choice of the settings seats its computer in the window.
  form_->computerSeed = options_.seed;
  if (!options_.computers.empty()) form_->commandLineComputers.emplace();
  form_->outsideComputers = options_.computers;
  BindComputers();
}

// The computer presses the keys the controls read: the settings' keys, which
// the settings screen may change during the run.
void Simulation::BindComputers() {
  for (int player = 1; player <= 2; ++player)
    computers_.Bind(player, BoundKeys(form_->settings.keys[static_cast<std::size_t>(player - 1)]));
}

void Simulation::Finish() { form_->EndRecording(); }

Simulation::~Simulation() {
  replayScreens_.reset();
  form_.reset();
  platform_.reset();
}

bool Simulation::Closed() const { return platform_->WindowClosed(); }

namespace {

// The texts our screens draw while the game runs go to the platform's log.
class OverlayLogScope {
 public:
  explicit OverlayLogScope(HeadlessPlatform& platform) { SetOverlayTextLog(&platform.overlay); }
  ~OverlayLogScope() { SetOverlayTextLog(nullptr); }
  OverlayLogScope(const OverlayLogScope&) = delete;
  OverlayLogScope& operator=(const OverlayLogScope&) = delete;
};

}  // namespace

std::string Simulation::Start() {
  const std::uint32_t flips = form_->FlipCount;
  platform_->overlay.clear();
  const OverlayLogScope log(*platform_);
  RunHandler(*form_, [&] { form_->FormCreate(); });
  if (!Closed()) form_->FormActivate();
  WriteShots(-1);
  const NetTrace net = net_ ? net_() : NetTrace{};
  return TraceLine(-1, form_->FlipCount != flips, *form_, *platform_, net_ ? &net : nullptr);
}

void Simulation::Apply(const Command& c) {
  TfrmDD& f = *form_;
  HeadlessPlatform& p = *platform_;
  EventRouter route(f);
  switch (c.kind) {
    case CommandKind::Down:
    case CommandKind::Up:
      BindComputers();
      for (std::uint8_t code : c.scanCodes) {
        // The computer alone presses its player's keys.
        if (computers_.IsSeatedKey(code)) continue;
        p.SetKey(code, c.kind == CommandKind::Down);
      }
      break;
    case CommandKind::Key:
      route.KeyDown(c.virtualKey, TShiftState{c.shift, c.ctrl, c.alt});
      break;
    case CommandKind::Mouse:
      p.AddMouseMotion(c.dx, c.dy);
      break;
    case CommandKind::ButtonDown:
    case CommandKind::ButtonUp:
      p.SetMouseButton(0, c.kind == CommandKind::ButtonDown);
      break;
    case CommandKind::Deactivate:
      route.FocusLost();
      break;
    case CommandKind::Restore:
      route.Restored();
      break;
    case CommandKind::Activate:
      route.Activated();
      break;
    case CommandKind::Dialog: {
      std::optional<std::string> path = c.path;
      if (path && !path->empty() && (*path)[0] != '/') path = p.CurrentDirectory() + "/" + *path;
      p.QueueMapChoice(std::move(path));
      break;
    }
    case CommandKind::MusicEnd:
      RunHandler(f, [&] { f.MusicPlayerNotifyPlayerState(3); });
      break;
    case CommandKind::LoseSurfaces:
      if (f.DirectDraw) f.DirectDraw->LoseAllSurfaces();
      break;
    case CommandKind::PadConnect:
      p.pads.Connect(c.pad);
      break;
    case CommandKind::PadDisconnect:
      p.pads.Disconnect(c.pad);
      break;
    case CommandKind::PadButton:
      // Start is no player key (the routing makes it the pause), so it
      // holds nothing on the pad.
      if (static_cast<PadButton>(c.padControl) == PadButton::Start) {
        if (c.padValue != 0) route.PadButtonDown(PadButton::Start);
        break;
      }
      p.pads.Button(c.pad, static_cast<PadButton>(c.padControl), c.padValue != 0);
      // A press also comes as an event, as the window's pads give it, if
      // the pad is connected.
      if (c.padValue != 0 && p.pads.PlayerOf(c.pad) != 0) route.PadButtonDown(static_cast<PadButton>(c.padControl));
      break;
    case CommandKind::PadAxis:
      p.pads.Axis(c.pad, static_cast<PadAxis>(c.padControl), c.padValue);
      break;
    case CommandKind::StartMatch:
      RunHandler(f, [&] { f.StartMatch(); });
      break;
    case CommandKind::Desync:
      // Only an online run has a peer to disagree with.
      if (desync_) desync_();
      break;
  }
}

void Simulation::SeatComputers() {
  if (computers_.Empty()) return;
  if (!form_->commandLineComputers) {
    // The player chose on the settings screen: the window seats that choice,
    // and the keys the runner's computer held are let go.
    for (int code = 0; code < 256; ++code)
      if (computers_.IsSeatedKey(static_cast<std::uint8_t>(code))) platform_->SetKey(static_cast<std::uint8_t>(code), false);
    computers_ = ai::ComputerSeats();
    form_->outsideComputers.clear();
    return;
  }
  BindComputers();
  TfrmDD& f = *form_;
  if (!f.InGame) {
    computersInMatch_ = false;
    return;
  }
  if (!computersInMatch_) {
    // A new match: what the computer saw of the last one is of no use.
    computers_.Reset();
    computersInMatch_ = true;
  }
  // Only before a pass that runs a frame, as the frame gate decides.
  const std::uint32_t tick = platform_->GetTickCount();
  if (!FrameDue(tick - f.LastFrameTick)) return;
  std::array<std::uint8_t, 256> keys{};
  computers_.Decide(f, tick, keys);
  for (int code = 0; code < 256; ++code)
    if (computers_.IsSeatedKey(static_cast<std::uint8_t>(code)))
      platform_->SetKey(static_cast<std::uint8_t>(code), keys[static_cast<std::size_t>(code)] != 0);
}

void Simulation::RunPass(int pass) {
  // The pass's own texts only, also when a tool steps without tracing.
  platform_->overlay.clear();
  const OverlayLogScope log(*platform_);
  platform_->AdvanceTick(options_.step);
  while (next_ < options_.script.size() && options_.script[next_].pass < pass) ++next_;
  while (!Closed() && next_ < options_.script.size() && options_.script[next_].pass == pass)
    Apply(options_.script[next_++]);
  if (!Closed()) {
    SeatComputers();
    RunHandler(*form_, [&] {
      bool done = false;
      form_->ApplicationEvents1Idle(done);
    });
  }
}

void Simulation::Step(int pass) { RunPass(pass); }

bool Simulation::TracedPass(int pass) {
  const std::uint32_t flips = form_->FlipCount;
  RunPass(pass);
  WriteShots(pass);
  return form_->FlipCount != flips;
}

std::string Simulation::Pass(int pass) {
  const bool drawn = TracedPass(pass);
  const NetTrace net = net_ ? net_() : NetTrace{};
  return TraceLine(pass, drawn, *form_, *platform_, net_ ? &net : nullptr);
}

void Simulation::WritePass(int pass, std::FILE* trace) {
  const bool drawn = TracedPass(pass);
  const NetTrace net = net_ ? net_() : NetTrace{};
  WriteTraceLine(trace, pass, drawn, *form_, *platform_, net_ ? &net : nullptr);
}

void Simulation::WriteShots(int pass) {
  auto [begin, end] = options_.shots.equal_range(pass);
  for (auto it = begin; it != end; ++it) {
    try {
      WritePng(platform_->LastPresentedPage(), it->second);
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("not enough memory while writing the picture " + it->second);
    }
  }
}

int Run(const Options& options, std::FILE* trace) {
  // Out of memory, the message says where the session was.
  std::string doing = "starting the game";
  try {
    Simulation sim(options);
    auto emit = [&](const std::string& line) {
      std::fputs(line.c_str(), trace);
      std::fputc('\n', trace);
    };
    emit(sim.Start());
    int status = 0;
    for (int pass = 0; pass < options.passes && !sim.Closed(); ++pass) {
      doing = "running pass " + std::to_string(pass);
      sim.WritePass(pass, trace);
    }
    if (sim.Closed()) status = 3;
    doing = options.recordFile.empty() ? "ending the session" : "recording the match to " + options.recordFile;
    sim.Finish();
    return status;
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("not enough memory while " + doing);
  }
}

}  // namespace hk::sim
