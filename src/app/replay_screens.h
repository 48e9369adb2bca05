// The replay browser and viewer of the modern presentation, held by whoever
// runs the game (the game's and the page's main, the runner) for as long as
// the window lives, and set as the window's ReplayHooks. It is the window's
// side of both screens' narrow contexts: the list gets a folder and keys, the
// viewer the match, frames played on the page, the clock and the mix.
#pragma once
#include <memory>
#include <string>

#include "app/replay_browser.h"
#include "app/replay_hooks.h"
#include "app/replay_viewer.h"

namespace hk {

class TfrmDD;

class ReplayScreens final : public ReplayHooks, private ReplayViewerHost {
 public:
  // `workDir`: where a replay's map and model files are written to load its
  // match (made when first needed, below the temporary folder, when empty).
  explicit ReplayScreens(TfrmDD& form, std::string workDir = {});
  ~ReplayScreens();
  ReplayScreens(const ReplayScreens&) = delete;
  ReplayScreens& operator=(const ReplayScreens&) = delete;

  // The session's own map, models and carried values, kept while a
  // replay's match stands in for them.
  struct Session;

  bool Idle() override;
  bool KeyDown(std::uint16_t key) override;
  void OpenBrowser() override;
  bool FocusLost() override;

  // The command line's replay, over the menu the start-up showed; false when
  // it cannot be played (said in a box; the caller decides what then).
  bool Play(std::shared_ptr<const Replay> replay, const std::string& name);
  // The same at the first pass after start-up; one that cannot be played
  // closes the window with ReplayFailed, as the classic player does.
  void PlayAtStart(std::shared_ptr<const Replay> replay, const std::string& name) {
    atStart_ = std::move(replay);
    atStartName_ = name;
  }
  // The runner: a replay whose match is loaded already, one frame a pass.
  void ViewLoaded(std::shared_ptr<const Replay> replay);
  void StepPass();

  bool BrowserShown() const { return shown_ == Shown::Browser; }
  bool ViewerShown() const { return shown_ == Shown::Viewer; }
  const ReplayBrowser& Browser() const { return browser_; }
  const ReplayViewer* Viewer() const { return viewer_.get(); }

 private:
  enum class Shown { None, Browser, Viewer };
  bool StartViewer(std::shared_ptr<const Replay> replay, const std::string& name);
  void LeaveViewer();
  std::string WorkDir();
  void KeepLoopPace();
  void Act(ReplayBrowser::Action action);

  MatchCore& Match() override;
  void PlayFrame(std::size_t index, bool draw, bool heard) override;
  TSurface* Page() override;
  void ShowPage() override;
  std::uint32_t Now() override;
  void HoldSound(bool held) override;

  TfrmDD& form_;
  std::string workDir_;
  bool ownWorkDir_ = false;
  Shown shown_ = Shown::None;
  bool fromBrowser_ = false;
  // The mouse's buttons as the last pass found them, for a click.
  bool leftWasDown_ = false, rightWasDown_ = false;
  ReplayBrowser browser_;
  std::shared_ptr<const Replay> replay_;
  std::unique_ptr<ReplayViewer> viewer_;
  std::unique_ptr<Session> session_;
  std::shared_ptr<const Replay> atStart_;
  std::string atStartName_;
};

}  // namespace hk
