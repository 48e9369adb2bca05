// TfrmDD: the game's one window. It owns the runtime objects and the mode
// flags, and every stage of the game is one of its methods; the game state it
// works on is the global state it derives from, which outlives its fields.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/presentation.h"
#include "app/settings.h"
#include "runtime/input/gamepad_keys.h"
#include "runtime/platform.h"
#include "runtime/file_path.h"
#include "runtime/input/input_devices.h"
#include "runtime/result.h"
#include "runtime/sound/music_player.h"
#include "runtime/sound/sound_device.h"
#include "runtime/video/display_device.h"
#include "runtime/video/surface.h"
#include "game/collision_passes.h"
#include "game/game_state.h"
#include "game/replay.h"
#include "app/menu_state.h"
#include "runtime/input/key_codes.h"
#include "app/match_comforts.h"
#include "app/replay_hooks.h"
#include "app/presentation.h"

namespace hk {

struct SpritePictures;
class OnlineSession;

// Thrown by LogFatalError after the window has been closed: nothing of the
// operation in progress may run any more. Not an error to show.
struct FatalExit {};

// An online session's hand in the window (app/online_match.h): it runs the
// idle pass while a match is online, takes the keys such a match must not
// see, and says whether the menu may start a match.
class OnlineHooks {
 public:
  virtual bool Idle() = 0;
  virtual bool KeyDown(std::uint16_t key) = 0;
  virtual bool MayStartMatch() = 0;
  virtual bool InMatch() const = 0;
  // Over an online frame just drawn, before it is shown (the modern
  // presentation's prompts and figures); nothing by default.
  virtual void DrawOverFrame(TSurface& page) { (void)page; }

 protected:
  ~OnlineHooks() = default;
};

class TfrmDD final : public GameState, private MatchEvents {
 public:
  explicit TfrmDD(Platform& platform);
  ~TfrmDD();
  TfrmDD(const TfrmDD&) = delete;
  TfrmDD& operator=(const TfrmDD&) = delete;

  Platform& platform;
  // GameDir as a folder the game's own backslashed paths are appended to.
  std::optional<GameFolderScope> GameFolder;

  // --- fields, in the window's order ---
  std::unique_ptr<TMusicPlayer> MusicPlayer;
  std::shared_ptr<TDisplayDevice> DirectDraw;
  SurfaceRef BackBuffer;
  SurfaceRef PrimarySurface;
  std::shared_ptr<TDirectInput> DirectInput;
  InputDeviceRef MouseDevice;
  InputDeviceRef KeyboardDevice;
  std::shared_ptr<TSoundDevice> DirectSound;
  SoundBufferRef RotorSound;
  SoundBufferRef GunSound;
  SoundBufferRef ExplosionSound;
  SoundBufferRef GunSound2;
  SoundBufferRef MissileSound;
  SoundBufferRef MissileSound2;
  SoundBufferRef ButtonSound;
  bool InGame = false;
  bool InMenu = false;
  std::uint32_t FrameTick = 0;
  std::uint32_t LastFrameTick = 0;
  TPixelFormat DisplayPixelFormat;
  // The keyboard as the controls read it once per player per frame.
  std::array<std::uint8_t, 256> KeyState{};

  // Pages shown so far; the main loop waits when a pass showed none.
  std::uint32_t FlipCount = 0;
  // Both players' keys as the controls read them in the current frame.
  std::array<std::uint8_t, 2> FrameKeys{};

  // How the game presents itself; the program sets it before FormCreate.
  // The window object alone is the classic game.
  Presentation presentation{.modern = false};
  // The player's settings (the classic defaults unless the program loaded
  // some) and where they are saved ("" = nowhere).
  Settings settings;
  std::string settingsFile;
  // The language of our texts (ShownLanguage).
  Language Lang() const { return ShownLanguage(presentation, settings.language); }
  // The menu's comforts: the highlight moved by keys and pads, the settings
  // button and screen.
  ModernMenu modernMenu;

  // Who plays. The command line's --computer names the computer players for
  // the whole run, in place of the settings' choice, until the player
  // changes that choice on the settings screen; without it the settings
  // decide (in the modern presentation). Each match seats them afresh at its
  // start; they press their players' keys as the controls read them.
  std::optional<std::vector<ai::ComputerChoice>> commandLineComputers;
  std::uint64_t computerSeed = 0;
  ai::ComputerSeats computers;
  // The computer players the next match seats.
  std::vector<ai::ComputerChoice> ComputerPlayers() const;
  // Computer players that press keys from outside the window (the runner's
  // own): not seated here, but a replay says they played.
  std::vector<ai::ComputerChoice> outsideComputers;

  // Pause, the question before leaving a match, the winner (modern only).
  MatchComforts comforts{*this};

  // --- application shell ---
  void FormCreate();
  void FormActivate();
  void FormClose();
  void FormKeyDown(std::uint16_t key, TShiftState shift);
  void ApplicationEvents1Idle(bool& done);
  void ApplicationEvents1Deactivate();
  void ApplicationEvents1Restore();
  // Hides the system pointer; true = handled, not passed on.
  bool WMSetCursor();
  // Writes Debug.txt, closes the window and throws FatalExit.
  [[noreturn]] void LogFatalError(HResult code, const std::string& label);
  // Closes the window: FormClose, then the message loop ends.
  void Close();
  bool Closed() const { return closed_; }
  bool FatalErrorLogged() const { return fatalLogged_; }
  // Start-up could not load the game's data: the window closed after saying
  // what is missing and where the game looked.
  bool StartupFailed() const { return startupFailed_; }
  std::uint32_t GetTickCount() { return platform.GetTickCount(); }

  // --- display ---
  HResult ClearBackBuffer(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  HResult FlipPages();
  HResult RestoreSurfaces();
  // Text on the back page on a black box, in the given colour; false when
  // the page has no device context (nothing is drawn).
  bool TextOutOnBackBuffer(int x, int y, const std::string& text, TColor color);
  // Loads a bitmap into a new surface with a colour key for the sprite. With
  // a load's pictures, every sprite showing the same file (and key) holds the
  // same surface, decoded once and counted against the load's budget.
  void LoadSpriteImage(TSprite& sprite, TDisplayDevice& device, const std::string& fileName, std::int32_t x,
                       std::int32_t y, TColor colorKey, SpritePictures* pictures = nullptr);
  // A picture of ours (`gamePath` below GameDir, "\\Data\\Hud\\Settings.bmp"):
  // the data folder's file when it has one, else the one built into the game.
  void LoadOwnSpriteImage(TSprite& sprite, const char* gamePath, std::int32_t x, std::int32_t y, TColor colorKey);
  // The JPEG path: the picture unscaled into a width x height
  // BackgroundSurface, counted against the load's budget when given one.
  void LoadPictureToBackground(const std::string& fileName, int width, int height, SpritePictures* pictures = nullptr);

  // --- sound fields ---
  void LoadSoundField(SoundBufferRef& field, const char* name, const std::string& path);
  void DuplicateSoundField(SoundBufferRef& field, const char* name, const SoundBufferRef& source);
  void ReleaseSoundField(SoundBufferRef& field, const char* name);
  void RestartSound(const SoundBufferRef& buffer);
  void ResumeSound(const SoundBufferRef& buffer);
  // RestartSound for an effect that comes from a sprite: with the modern
  // presentation it is heard where the sprite is on the screen.
  void RestartSoundAt(const SoundBufferRef& buffer, const TSprite& source);

  // --- match ---
  // The rules themselves (UpdateSprite, SpritesTouch, ApplyHit, Control ...)
  // are the match core's; the window runs its frames on its page and keyboard.
  HResult GameFrame();
  void ControlPlayer1();
  void ControlPlayer2();
  // Devices, pages and sound as FormCreate opens them, without the menu.
  void OpenDevices();
  // DrawSprite with the clock read now (the menu's frames and single draws).
  HResult DrawSprite(TSprite& sprite, TSurface& target);
  // The page a match frame is drawn on, with the HUD's pictures.
  MatchPage Page();
  void LoadLevel(const std::string& leftModelDir, const std::string& rightModelDir, const std::string& mapPath);
  void ReleaseLevel();

  // --- menu ---
  void EnterMenu();
  // The menu's sprites and logo (the middle steps of EnterMenu).
  void LoadMenuScreen();
  HResult MenuFrame();
  // What a click on the game button runs: the match with the current map
  // and models, then its music.
  void StartMatch();
  // The paths a click on the game button loads.
  std::string LeftModelDir() const;
  std::string RightModelDir() const;
  std::string MapPath() const;
  // The folder a match's map, models and the map's pictures come from: the
  // game folder, or for an online match the host sent, that set's folder in
  // the cache (ContentDir, empty otherwise). Sounds and the game's own
  // pictures always come from the game folder.
  std::string ContentDir;
  std::string MatchDir() const { return ContentDir.empty() ? GameDir : ContentDir; }
  // Sets ContentDir (empty: the game folder again), registered with HostPath
  // as a game folder for as long as it is the match's.
  void UseContentDir(const std::string& dir) {
    contentFolder_.reset();
    ContentDir = dir;
    if (!dir.empty()) contentFolder_.emplace(dir);
  }
  // The modern menu: keys and pad buttons move the highlight and press the
  // buttons; the settings screen runs inside the menu's frames.
  void MenuKeyDown(std::uint16_t key);
  // The menu's buttons on the screen, by MenuEntry (empty: not shown here).
  std::vector<TRect> MenuEntryRects() const;
  void MenuPadButton(PadButton button);
  void PressMenuEntry(MenuEntry entry);
  HResult SettingsFrame();
  void SettingsKeyDown(std::uint16_t key);
  // Puts the settings to work: the pads' keys and the window (and the place
  // for the mix to take settings.audio). Called whenever a setting changes.
  void ApplySettings();
  // A pad button pressed (the pads' keys are held through the keyboard
  // state; this is the press as an event, for the menu).
  void PadButtonDown(PadButton button);

  // --- replays ---
  // Set by whoever keeps replays: from then on every match is recorded and
  // handed over when it ends (last life, Escape, another match, the window
  // closing) or when EndRecording is called.
  std::function<void(const Replay&)> MatchRecorded;
  void EndRecording();
  bool Recording() const { return recording_ != nullptr; }
  // The match recorded so far, finished as EndRecording finishes it, while
  // the recording goes on (for a page that may be closed without a word);
  // null when no frame is recorded yet.
  std::unique_ptr<Replay> RecordingSoFar() const;
  // Tells one recorded match from the next (null when none is recorded);
  // the replay MatchRecorded is handed is this one.
  const Replay* RecordingInProgress() const { return recording_.get(); }
  // While a replay plays, the end of its match does not enter the menu.
  bool Replaying = false;
  // A replay's match: the map and model files from the replay, the pictures
  // from the game folder (their files written under workDir). Throws
  // ReplayError when pictures are missing or the map does not load; returns
  // the pictures whose content differs from the recorded ones.
  std::vector<std::string> LoadReplayMatch(const Replay& replay, const std::string& workDir);
  // The set under ReplaySetsRoot that holds every picture of the replay the
  // game folder lacks or holds otherwise (empty: none).
  std::string SetHoldingPictures(const Replay& replay) const;
  // One recorded frame on the window's page, with its cheat keys before it.
  // Without draw the frame is stepped without a page (nothing shown, the
  // same state: a picture cannot change what a frame does).
  // Without show the page is left unshown (the viewer draws its bar first).
  FrameResult PlayReplayFrame(const Replay& replay, std::size_t frame, bool draw = true, bool show = true);
  // The modern presentation's replay browser and viewer (app/replay_screens.h),
  // set by whoever holds them; none: the menu has no «Записи».
  ReplayHooks* replayScreens = nullptr;
  // While set, the picture files loaded are noted here, each once (a huge
  // map's blocks name a few files tens of thousands of times).
  std::set<std::string>* PictureLog = nullptr;

  // --- an online match ---
  // Set while an online session runs.
  OnlineHooks* online = nullptr;
  // The session the game opens from its command line or the menu's online
  // screen (app/online_session.h), made on first use (the page has its rooms only).
  std::shared_ptr<OnlineSession> onlineSession;
  // The command line's --server, over the settings' room server for this run.
  std::string commandLineServer;
  std::string RoomServer() const { return commandLineServer.empty() ? settings.roomServer : commandLineServer; }
  OnlineSession& OnlinePlay();
  // The menu's online screen and the session's lines on the menu.
  HResult OnlineScreenFrame();
  void OnlineScreenKeyDown(std::uint16_t key, TShiftState shift);
  // The online button and, while a session is open or just ended, its lines
  // on the menu; true when they said who plays each chopper.
  bool DrawOnlineStatus();
  // The newest frame of an online match on the window's page: drawn and
  // heard. A drawing that fails never stops it (the other peer's frame did
  // not stop either).
  FrameResult ShowOnlineFrame(const FrameInput& input);
  // A frame of an online match once both players' keys are known, with its
  // state hash, into the recording.
  void RecordOnlineFrame(const FrameInput& input, const FrameResult& frame, std::uint64_t hash);
  // Keeps only the first `frames` frames recorded (the last one's state hash
  // given); with none left, no replay is handed over.
  void CutRecording(std::size_t frames, std::uint64_t lastHash);

  // --- a replay in the window ---
  // Set before start-up: the window plays this replay (named ReplayName, its
  // files written under ReplayWorkDir) instead of showing the menu. Space
  // pauses, Right and Left change the speed (1x, 2x, 4x, 8x), Escape leaves.
  std::shared_ptr<const Replay> PendingReplay;
  std::string ReplayName;
  std::string ReplayWorkDir;
  // A folder whose sub-folders are sets of a map, models and pictures an
  // online host sent (the desktop's cache); a replay of such a match finds
  // there, by their recorded hashes, the pictures the game folder lacks.
  std::string ReplaySetsRoot;
  // The replay could not be played (its message was shown).
  bool ReplayFailed = false;
  int ReplaySpeed() const { return replaySpeed_; }
  bool ReplayPaused() const { return replayPaused_; }
  std::size_t ReplayFramesPlayed() const { return replayFrame_; }

  // --- music ---
  void PlayRandomTrack();
  void MusicPlayerNotifyPlayerState(int state);

 private:
  // A decoded picture into a new keyed surface for the sprite.
  void MakeSpriteSurface(TSprite& sprite, TDisplayDevice& device, const TBitmap& bitmap, TColor colorKey);

  // LoadLevel's steps, file by file.
  void LoadLevelFiles(const std::string& leftModelDir, const std::string& rightModelDir, const std::string& mapPath);

  // What the match core tells the window during a frame.
  void MatchSoundPlayed(MatchSound sound, const TSprite& source) override;
  void MatchOver() override;

  void StartReplay();
  void ReplayIdle();
  void ReplayKey(std::uint16_t key);
  void BeginRecording(const std::set<std::string>& pictures);
  void RecordFrame(const FrameResult& frame);
  void RecordCheatKey(CheatKey key);

  bool closed_ = false;
  bool fatalLogged_ = false;
  std::unique_ptr<Replay> recording_;
  std::uint64_t recordedHash_ = 0;
  std::optional<GameFolderScope> contentFolder_;   // ContentDir's, while set
  std::size_t replayFrame_ = 0;
  int replaySpeed_ = 1;
  bool replayPaused_ = false;
  bool replayEnded_ = false;
  // Replay time in recorded milliseconds since frame 0, and the clock when it
  // last moved on.
  std::uint64_t replayClock_ = 0;
  std::uint32_t replayLast_ = 0;
  bool startupFailed_ = false;
};

}  // namespace hk
