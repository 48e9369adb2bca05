// The headless back end.
#include "platform/headless/headless_platform.h"

#include <filesystem>

#include "runtime/sound/mixer.h"
#include "runtime/modal_dialog.h"
#include "platform/headless/recording_music_player.h"

namespace hk {

HeadlessPlatform::HeadlessPlatform()
    : mixer_(std::make_unique<TMixer>()), presented_(std::make_shared<const TPixelCanvas>(kScreenWidth, kScreenHeight)) {}

HeadlessPlatform::~HeadlessPlatform() = default;

std::string HeadlessPlatform::CurrentDirectory() {
  if (!currentDir_.empty()) return currentDir_;
  return std::filesystem::current_path().string();
}

HResult HeadlessPlatform::SetDisplayMode(int, int, int) { return DD_OK; }

// The page is shared, not copied, and must not be null, since LastPresentedPage dereferences it.
void HeadlessPlatform::Present(std::shared_ptr<const TPixelCanvas> page) {
  presented_ = std::move(page);
  ++presentCount_;
}

// Motion adds up between readings and is handed out once, while buttons keep their state: two
// motions of 3 read as 6, then as 0.
MouseReading HeadlessPlatform::TakeMouseReading() {
  MouseReading out = mouse_;
  mouse_.dx = mouse_.dy = mouse_.dz = 0;
  return out;
}

// Each call uses up one fault: after LoseInput(true, 2) the keyboard fails twice, then answers
// DD_OK.
HResult HeadlessPlatform::AcquireFault(bool keyboard) {
  int& left = acquireFaults_[keyboard ? 1 : 0];
  if (left <= 0) return DD_OK;
  --left;
  return DIERR_INPUTLOST;
}

// No sound card: the mixer is there for tests to pull sound from.
bool HeadlessPlatform::OpenAudio(TMixer&) { return true; }

// The player writes into this object's music list by reference, so it must not outlive the
// platform. The directory is read now; a later override does not reach it.
std::unique_ptr<TMusicPlayer> HeadlessPlatform::CreateMusicPlayer(TMixer&, std::function<void(int)>) {
  return std::make_unique<RecordingMusicPlayer>(CurrentDirectory(), music);
}

void HeadlessPlatform::ShowErrorBox(const std::string&, const std::string& message) { errors.push_back(message); }

// An empty queue and a queued cancel look the same to the dialog; both count as a run.
void HeadlessPlatform::RunModal(ModalDialog& dialog) {
  ++modalRuns_;
  std::optional<std::string> answer;
  if (!mapChoices_.empty()) {
    answer = std::move(mapChoices_.front());
    mapChoices_.pop_front();
  }
  dialog.AnswerWith(std::move(answer));
}

void HeadlessPlatform::NoteSound(const std::string& field, std::string_view operation) {
  sounds.Note(field, operation);
}

void HeadlessPlatform::InjectFailure(const std::string& operation, HResult code) {
  if (code == DD_OK)
    failures_.erase(operation);
  else
    failures_[operation] = code;
}

// Reading a failure does not use it up, unlike AcquireFault: it repeats until cleared.
HResult HeadlessPlatform::InjectedFailure(std::string_view operation) {
  auto it = failures_.find(operation);
  return it == failures_.end() ? DD_OK : it->second;
}

}  // namespace hk
