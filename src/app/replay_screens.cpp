/*
 * Runs the replay list and the viewer inside the game's window and switches between them and the
 * menu. The window hands over idle passes, keys and focus changes, and shown_ decides which screen
 * gets them; the list answers with an action, the viewer with its Leaving state. Starting a replay
 * saves the menu's session, loads the replay's match into the same form and builds a viewer on it,
 * which calls back here for frames, page, clock and sound. Leaving undoes this: the viewer goes,
 * the level is released, the session is restored and the menu entered.
 */
#include "app/replay_screens.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "app/screen_parts.h"
#include "runtime/sound/mixer.h"

namespace hk {
namespace fs = std::filesystem;
namespace {

// Why a replay does not play, in the player's language: a refusal in words
// of ours has both; the reader's own words are English.
std::string Why(const ReplayError& e, Language lang) {
  if (lang == Language::English) return e.what();
  return e.Russian().empty() ? Say(lang, Txt::ReplayDamagedBecause, {e.what()}) : e.Russian();
}

}  // namespace

// What a match hands to the next and the menu shows: kept over a replay,
// which loads its own.
struct ReplayScreens::Session {
  std::string map, left, right;
  PlayerPair<std::uint8_t> wins;
  PlayerPair<std::int32_t> bulletIndex;
  PlayerPair<bool> landed, onFuelPad;
  bool cheatMode = false;
};

ReplayScreens::ReplayScreens(TfrmDD& form, std::string workDir) : form_(form), workDir_(std::move(workDir)) {
  form_.replayScreens = this;
}

ReplayScreens::~ReplayScreens() {
  // Another instance may have registered itself since; its hook must stay.
  if (form_.replayScreens == this) form_.replayScreens = nullptr;
  if (ownWorkDir_) {
    std::error_code ec;
    fs::remove_all(workDir_, ec);
  }
}

// mkdtemp turns the pattern into the real name in place. On failure workDir_ stays empty, so empty
// is returned and the next call tries again. ownWorkDir_ marks a folder made here, so the
// destructor does not remove one the caller gave.
std::string ReplayScreens::WorkDir() {
  if (workDir_.empty()) {
    std::string pattern = (fs::temp_directory_path() / "hoverkin-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      workDir_ = pattern;
      ownWorkDir_ = true;
    }
  }
  return workDir_;
}

void ReplayScreens::OpenBrowser() {
  // A replay's match would stand in for the one an open session may start.
  if (form_.online) return;
  form_.ResumeSound(form_.ButtonSound);
  browser_.Open(ReplayFolder(), form_.Lang());
  shown_ = Shown::Browser;
  // A button still held from the click that opened it is no click here.
  leftWasDown_ = rightWasDown_ = true;
  // Drawn at once, not after the menu's frame gate.
  form_.LastFrameTick = FrameDueNow(form_.GetTickCount());
}

bool ReplayScreens::Idle() {
  if (!form_.presentation.modern) return false;
  // A replay given at start waits until the menu is up; moving it out means one attempt, whatever
  // its result.
  if (atStart_ && form_.InMenu) {
    std::shared_ptr<const Replay> replay = std::move(atStart_);
    atStart_.reset();
    if (!Play(replay, atStartName_)) {
      form_.ReplayFailed = true;
      form_.Close();
    }
    return true;
  }
  if (shown_ == Shown::Browser) {
    const std::uint32_t now = form_.GetTickCount();
    // The mouse acts on every pass, as on the menu's other screens.
    int wheel = 0;
    const bool leftWas = leftWasDown_;
    const screen::PointerPass pass = screen::MovePointer(form_, leftWasDown_, rightWasDown_, &wheel);
    const bool released = leftWas && !leftWasDown_;
    if (pass.moved || pass.clicked || released || pass.backClicked || wheel != 0) {
      const ReplayBrowser::Pointer pointer{form_.MenuCursor.X, form_.MenuCursor.Y, pass.clicked,
                                           released,           pass.backClicked,   wheel};
      Act(browser_.PointerDown(pointer, now));
      // The action may have opened the viewer or gone back to the menu, so the list must not be
      // drawn any more.
      if (shown_ != Shown::Browser) return true;
      form_.LastFrameTick = FrameDueNow(now);
    }
    if (!FrameDue(now - form_.LastFrameTick)) return true;
    if (!form_.BackBuffer) return true;
    browser_.Draw(*form_.BackBuffer);
    if (!form_.modernMenu.pointerHidden) {
      form_.MenuCursor.CurrentTick = now;
      (void)form_.DrawSprite(form_.MenuCursor, *form_.BackBuffer);
    }
    form_.FlipPages();
    form_.LastFrameTick = now;
    return true;
  }
  if (shown_ == Shown::Viewer) {
    viewer_->Idle();
    // The main loop waits for the next frame from here.
    form_.LastFrameTick = form_.GetTickCount();
    // LeaveViewer destroys viewer_, which KeepLoopPace reads, so just one of them may run.
    if (viewer_->Leaving()) LeaveViewer();
    else KeepLoopPace();
    return true;
  }
  return false;
}

bool ReplayScreens::FocusLost() {
  if (!form_.presentation.modern || shown_ == Shown::None) return false;
  if (shown_ == Shown::Viewer) {
    viewer_->FocusLost();
    KeepLoopPace();
  }
  return true;
}

void ReplayScreens::KeepLoopPace() {
  // Playing, the main loop runs on the frame gate; paused or at the end it
  // waits for a key, as outside a match.
  form_.InGame = !viewer_->Ended() && !viewer_->Paused();
}

bool ReplayScreens::KeyDown(std::uint16_t key) {
  if (!form_.presentation.modern) return false;
  if (shown_ == Shown::Browser) {
    form_.LastFrameTick = FrameDueNow(form_.GetTickCount());
    Act(browser_.KeyDown(key));
    return true;
  }
  if (shown_ == Shown::Viewer) {
    viewer_->KeyDown(key);
    if (viewer_->Leaving()) {
      LeaveViewer();
    } else {
      // Paused, the loop waits for a key, so the effect of this one is drawn now and not left to
      // an idle pass.
      viewer_->ShowChanges();
      KeepLoopPace();
    }
    return true;
  }
  return false;
}

void ReplayScreens::Act(ReplayBrowser::Action action) {
  switch (action) {
    case ReplayBrowser::Action::Back:
      shown_ = Shown::None;
      form_.ResumeSound(form_.ButtonSound);
      form_.LastFrameTick = FrameDueNow(form_.GetTickCount());
      break;
    case ReplayBrowser::Action::Play: {
      const std::string path = browser_.SelectedPath();
      std::shared_ptr<const Replay> replay;
      try {
        // Read before any of the window's state changes: on a refusal the list stays open and
        // shows the reason.
        replay = ReadReplayToPlay(path);
      } catch (const ReplayError& e) {
        browser_.ShowMessage(Say(form_.Lang(), Txt::ReplayCannotPlayBecause, {Why(e, form_.Lang())}));
        break;
      }
      fromBrowser_ = true;
      StartViewer(replay, fs::path(path).filename().string());
      break;
    }
    case ReplayBrowser::Action::None: break;
  }
}

namespace {

// Must copy the same fields as PutSession: one that a replay's load changes and that is missing
// from either would reach the menu with the replay's value.
ReplayScreens::Session TakeSession(const TfrmDD& f) {
  ReplayScreens::Session s;
  s.map = f.MapName;
  s.left = f.LeftModelName;
  s.right = f.RightModelName;
  s.wins = f.Wins;
  s.bulletIndex = f.BulletIndex;
  s.landed = f.Landed;
  s.onFuelPad = f.OnFuelPad;
  s.cheatMode = f.CheatMode;
  return s;
}

void PutSession(const ReplayScreens::Session& s, TfrmDD& f) {
  f.MapName = s.map;
  f.LeftModelName = s.left;
  f.RightModelName = s.right;
  f.Wins = s.wins;
  f.BulletIndex = s.bulletIndex;
  f.Landed = s.landed;
  f.OnFuelPad = s.onFuelPad;
  f.CheatMode = s.cheatMode;
}

}  // namespace

// The session is taken before the load overwrites it, and the viewer is built after the load,
// since its constructor saves the match as snapshot 0, the one that playing again restores. A
// ReplayError puts the session back, returns to the menu unless the window is closed, and gives
// false; replay_ and viewer_ are then untouched.
bool ReplayScreens::StartViewer(std::shared_ptr<const Replay> replay, const std::string& name) {
  session_ = std::make_unique<Session>(TakeSession(form_));
  form_.EndRecording();
  form_.Replaying = true;
  try {
    const std::vector<std::string> differing = form_.LoadReplayMatch(*replay, WorkDir());
    if (!differing.empty())
      std::fprintf(stderr, "%s: %s: %s\n", kApplicationTitle, name.c_str(), DifferingPictures(differing).c_str());
  } catch (const ReplayError& e) {
    form_.Replaying = false;
    PutSession(*session_, form_);
    session_.reset();
    const Language lang = form_.Lang();
    const std::string why = Why(e, lang);
    std::fprintf(stderr, "%s: %s: %s\n", kApplicationTitle, name.c_str(), e.what());
    // The menu's pictures back, as after a match that did not load.
    if (!form_.Closed()) {
      form_.InGame = false;
      form_.EnterMenu();
    }
    // Told where the replay was chosen: in the reopened list, or in a box when it did not come
    // from there.
    if (fromBrowser_) {
      browser_.Open(ReplayFolder(), form_.Lang());
      leftWasDown_ = rightWasDown_ = true;
      browser_.ShowMessage(Say(lang, Txt::ReplayCannotPlayBecause, {why}));
      shown_ = Shown::Browser;
    } else {
      form_.platform.ShowErrorBox(kApplicationTitle, Say(lang, Txt::ReplayUnplayable, {name, why}));
      shown_ = Shown::None;
    }
    return false;
  }
  replay_ = std::move(replay);
  // The host base is private, so the conversion is made here, inside the class; make_unique could
  // not make it.
  viewer_ = std::make_unique<ReplayViewer>(static_cast<ReplayViewerHost&>(*this), replay_, form_.Lang());
  shown_ = Shown::Viewer;
  form_.PlayRandomTrack();
  return true;
}

bool ReplayScreens::Play(std::shared_ptr<const Replay> replay, const std::string& name) {
  fromBrowser_ = false;
  return StartViewer(std::move(replay), name);
}

// Takes no session, since the match is loaded already; LeaveViewer therefore tests session_ before
// restoring.
void ReplayScreens::ViewLoaded(std::shared_ptr<const Replay> replay) {
  replay_ = std::move(replay);
  viewer_ = std::make_unique<ReplayViewer>(static_cast<ReplayViewerHost&>(*this), replay_, form_.Lang());
  shown_ = Shown::Viewer;
}

void ReplayScreens::StepPass() {
  if (viewer_) viewer_->StepPass();
}

void ReplayScreens::LeaveViewer() {
  // A paused viewer holds the mix; without this it would still be held in the menu.
  HoldSound(false);
  // Read before the viewer is destroyed. Escape leaves it false and leads back to the list; the
  // second choice at the end makes it true and leads to the menu.
  const bool toMenu = viewer_->ChoseMenu();
  viewer_.reset();
  replay_.reset();
  form_.Replaying = false;
  form_.InGame = false;
  form_.ReleaseLevel();
  if (session_) PutSession(*session_, form_);
  session_.reset();
  form_.EnterMenu();
  if (fromBrowser_ && !toMenu) {
    // Back in the list it was chosen from, which may have changed.
    browser_.Open(ReplayFolder(), form_.Lang());
    shown_ = Shown::Browser;
    leftWasDown_ = rightWasDown_ = true;
    form_.modernMenu.focus = MenuEntry::Replays;
  } else {
    shown_ = Shown::None;
    if (fromBrowser_) form_.modernMenu.focus = MenuEntry::Replays;
  }
}

MatchCore& ReplayScreens::Match() { return form_; }

// Unheard frames run with Events null, and the pointer is put back after. The viewer seeks this
// way: with snapshots 96 frames apart, SeekTo(150) from frame 300 restores the one at 96, plays 53
// frames undrawn and unheard, then one drawn but unheard.
void ReplayScreens::PlayFrame(std::size_t index, bool draw, bool heard) {
  MatchEvents* events = form_.Events;
  if (!heard) form_.Events = nullptr;
  form_.PlayReplayFrame(*replay_, index, draw, false);
  form_.Events = events;
}

TSurface* ReplayScreens::Page() { return form_.BackBuffer.get(); }
void ReplayScreens::ShowPage() { form_.FlipPages(); }
std::uint32_t ReplayScreens::Now() { return form_.GetTickCount(); }

void ReplayScreens::HoldSound(bool held) {
  if (TMixer* mixer = form_.platform.AudioMixer()) mixer->SetHeld(held);
}

}  // namespace hk
