// The window's life: start-up in its fixed order, the idle pass of the main
// loop, pausing on deactivation, and the orderly shutdown.
#include "app/tfrmdd.h"

#include <exception>

#include "app/application.h"
#include "app/startup_messages.h"
#include "data/map_file.h"
#include "runtime/file_path.h"
#include "runtime/sound/mixer.h"

namespace hk {

namespace {
constexpr const char* kOutputModule = "dsound_output_module_register@xa_dsound_output.dll";
constexpr const char* kOutputWindowVariable = "OUTPUT.DIRECTSOUND.WINDOW";
constexpr const char* kOutputName = "/dev/dsound/0";
constexpr int kMusicPriority = 4;
constexpr std::intptr_t kWindowHandle = 1;
}  // namespace

TfrmDD::TfrmDD(Platform& p) : platform(p) {
  Events = this;
  // The music player component comes with the window.
  if (TMixer* mixer = platform.AudioMixer())
    MusicPlayer = platform.CreateMusicPlayer(*mixer, [this](int state) { MusicPlayerNotifyPlayerState(state); });
  if (MusicPlayer) MusicPlayer->SetPriority(kMusicPriority);
}

TfrmDD::~TfrmDD() {
  // An online session says goodbye while the window it plays in still is.
  onlineSession.reset();
  online = nullptr;
  // The components first, then the references in field order; the runtime
  // gives the devices back as their objects go.
  MusicPlayer.reset();
  DirectDraw.reset();
  BackBuffer.reset();
  PrimarySurface.reset();
  DirectInput.reset();
  MouseDevice.reset();
  KeyboardDevice.reset();
  // Last, the program's globals.
  ClearGlobals();
}

namespace {
HResult AcquireDevice(const InputDeviceRef& device) { return device ? device->Acquire() : E_FAIL_CODE; }
}  // namespace

void TfrmDD::FormCreate() {
  OpenDevices();
  if (PendingReplay) {
    StartReplay();
    return;
  }

  Random.Seed(platform.RandomSeed());

  MapName = "FuelFight";
  // The map chosen before the last restart, while its file is still there.
  if (presentation.modern && PlausibleMapName(settings.map) &&
      !StoredFileName(HostPath(GameDir + "\\Maps\\" + settings.map + ".hmf")).empty())
    MapName = settings.map;
  LeftModelName = "LALW_1";
  RightModelName = "LALW_1";

  // Without its data the game has nothing to show: rather than a black
  // window that answers nothing, say what is missing and where the game
  // looked, and close.
  try {
    EnterMenu();
  } catch (const std::exception& e) {
    startupFailed_ = true;
    platform.ShowStartupFailure(kApplicationTitle, MissingDataMessage(e.what(), GameDir));
    Close();
    return;
  }
  // A map that cannot be read is told now, not first when a match starts.
  if (presentation.modern) {
    if (const std::string fault = MapReadFault(HostPath(MapPath())); !fault.empty())
      platform.ShowErrorBox(kApplicationTitle, UnreadableMapMessage(MapName, fault));
  }
}

void TfrmDD::OpenDevices() {
  GameDir = platform.CurrentDirectory();
  GameFolder.emplace(GameDir);

  HResult r = DirectDrawCreateEx(platform, DirectDraw);
  if (Failed(r)) LogFatalError(r, "DirectDrawCreateEx");
  r = DirectDraw->SetCooperativeLevel(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
  if (Failed(r)) LogFatalError(r, "SetCooperativeLevel");
  r = DirectDraw->SetDisplayMode(kScreenWidth, kScreenHeight, 16, 0, 0);
  if (Failed(r)) LogFatalError(r, "SetDisplayMode");
  r = DirectDraw->CreatePrimarySurface(1, PrimarySurface);
  if (Failed(r)) LogFatalError(r, "Create Primary Surface");
  r = DirectDraw->GetAttachedSurface(PrimarySurface, BackBuffer);
  if (Failed(r)) LogFatalError(r, "GetAttachedSurface");
  DisplayPixelFormat = TPixelFormat{};
  DisplayPixelFormat.Size = 32;
  r = DirectDraw->GetPixelFormat(PrimarySurface, DisplayPixelFormat);
  if (Failed(r)) LogFatalError(r, "GetPixelFormat");

  r = DirectInput8Create(platform, DIRECTINPUT_VERSION_0800, DirectInput);
  if (Failed(r)) LogFatalError(r, "DirectInput");

  DirectInput->CreateDevice(InputDeviceKind::Mouse, MouseDevice);
  if (MouseDevice) {
    MouseDevice->SetDataFormat(kMouseDataFormat);
    MouseDevice->SetCooperativeLevel(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  }
  r = AcquireDevice(MouseDevice);
  if (Failed(r)) LogFatalError(r, "DirectInput");

  DirectInput->CreateDevice(InputDeviceKind::Keyboard, KeyboardDevice);
  if (KeyboardDevice) {
    KeyboardDevice->SetDataFormat(kKeyboardDataFormat);
    KeyboardDevice->SetCooperativeLevel(DISCL_EXCLUSIVE | DISCL_BACKGROUND);
  }
  r = AcquireDevice(KeyboardDevice);
  if (Failed(r)) LogFatalError(r, "DirectInput");

  if (MusicPlayer) {
    MusicPlayer->OutputModuleRegister(kOutputModule);
    MusicPlayer->SetPlayerEnvironmentInteger(kOutputWindowVariable, kWindowHandle);
    MusicPlayer->SetOutputName(kOutputName);
  }

  r = DirectSoundCreate(platform, DirectSound);
  if (Failed(r)) LogFatalError(r, "DirectSoundCreate");
  r = DirectSound->SetCooperativeLevel(DSSCL_EXCLUSIVE);
  if (Failed(r)) LogFatalError(r, "DSSetCooperativeLevel");
  DirectSound->Mixer().SetCleanMix(presentation.modern);
}

void TfrmDD::FormActivate() { LastFrameTick = GetTickCount(); }

void TfrmDD::ApplicationEvents1Idle(bool& done) {
  done = false;
  if (PendingReplay) {
    ReplayIdle();
    return;
  }
  if (online && online->Idle()) return;
  if (presentation.modern && replayScreens && replayScreens->Idle()) return;
  if (presentation.modern && comforts.Idle()) return;
  const PlayerPair<std::uint8_t> winsBefore = Wins;
  if (InGame && Failed(GameFrame())) RestoreSurfaces();
  if (presentation.modern) {
    comforts.AfterGameFrame(winsBefore);
    if (comforts.Showing() == MatchComforts::Screen::Winner) return;
  }
  // Read afresh: a match that ended in this game frame gets its menu frame now.
  if (InMenu && Failed(MenuFrame())) RestoreSurfaces();
  done = false;
}

void TfrmDD::ApplicationEvents1Deactivate() {
  // An online match runs on: the other player does not wait.
  if (online && online->InMatch()) return;
  if (presentation.modern) {
    // The match (or the replay being watched) stands still under the pause
    // screen until a player resumes it.
    if (!(replayScreens && replayScreens->FocusLost())) comforts.FocusLost();
    platform.MinimizeWindow();
    return;
  }
  InGame = false;
  platform.MinimizeWindow();
}

void TfrmDD::ApplicationEvents1Restore() {
  platform.MaximizeWindow();
  // Only a loaded match can resume: after a failed start-up neither mode is
  // set and there is no match to run frames on.
  if (!InMenu && ObjectCount >= 2) InGame = true;
}

bool TfrmDD::WMSetCursor() { return true; }

void TfrmDD::FormClose() {
  EndRecording();
  ReleaseSoundField(RotorSound, "RotorSound");
  ReleaseSoundField(GunSound, "GunSound");
  ReleaseSoundField(ExplosionSound, "ExplosionSound");
  ReleaseSoundField(GunSound2, "GunSound2");
  ReleaseSoundField(MissileSound, "MissileSound");
  ReleaseSoundField(MissileSound2, "MissileSound2");
  ReleaseSoundField(ButtonSound, "ButtonSound");
  DirectSound.reset();
  platform.HideWindow();
}

void TfrmDD::Close() {
  if (closed_) return;
  closed_ = true;
  FormClose();
  platform.CloseWindow();
}

std::string TfrmDD::LeftModelDir() const { return MatchDir() + "\\Models\\PLeft\\" + LeftModelName + "\\"; }
std::string TfrmDD::RightModelDir() const { return MatchDir() + "\\Models\\PRight\\" + RightModelName + "\\"; }
std::string TfrmDD::MapPath() const { return MatchDir() + "\\Maps\\" + MapName + ".hmf"; }

}  // namespace hk
