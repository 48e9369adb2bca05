#include "runtime/sound/mp3_music_player.h"

#include <SDL_audio.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <vector>

#include "runtime/file_path.h"
#include "runtime/input_file.h"
#include "runtime/sound/mixer.h"

namespace hk {

namespace {

// While the mixer's buffer is full the thread sleeps until the mixer has
// taken it down to a quarter (it is woken then), or, should the output stop
// taking frames, for as long as the buffered frames last.
constexpr std::size_t kLowWaterDivisor = 4;
// SDL's stream keeps back the last 512 input frames even after a flush
// unless silence follows them.
constexpr std::size_t kTailSilenceFrames = 1024;

// One decoded format converted to stereo S16 at the mixer's rate, giving
// exactly in * outRate / inRate frames (rounded) over the whole run.
class Resampler {
 public:
  ~Resampler() { Reset(); }

  bool Start(int inRate, int inChannels, int outRate) {
    Reset();
    stream_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(inChannels), inRate, AUDIO_S16SYS, TMixer::kChannels,
                                 outRate);
    inRate_ = inRate;
    inChannels_ = inChannels;
    outRate_ = outRate;
    return stream_ != nullptr;
  }

  void Reset() {
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
    inFrames_ = outFrames_ = 0;
  }

  void Put(const std::int16_t* samples, std::size_t frames, std::vector<std::int16_t>& out) {
    if (!stream_ || frames == 0) return;
    SDL_AudioStreamPut(stream_, samples, static_cast<int>(frames * inChannels_ * sizeof(std::int16_t)));
    inFrames_ += frames;
    Drain(out, SIZE_MAX);
  }

  // Gives out the held-back tail and ends the run at its exact length.
  void Finish(std::vector<std::int16_t>& out) {
    if (!stream_) return;
    const std::vector<std::int16_t> silence(kTailSilenceFrames * inChannels_, 0);
    SDL_AudioStreamPut(stream_, silence.data(), static_cast<int>(silence.size() * sizeof(std::int16_t)));
    SDL_AudioStreamFlush(stream_);
    const std::uint64_t exact = (inFrames_ * outRate_ + inRate_ / 2) / inRate_;
    Drain(out, exact > outFrames_ ? exact - outFrames_ : 0);
    SDL_AudioStreamClear(stream_);
    inFrames_ = outFrames_ = 0;
  }

 private:
  void Drain(std::vector<std::int16_t>& out, std::uint64_t limitFrames) {
    const int available = SDL_AudioStreamAvailable(stream_);
    if (available <= 0) return;
    const std::size_t frameBytes = TMixer::kChannels * sizeof(std::int16_t);
    std::size_t frames = static_cast<std::size_t>(available) / frameBytes;
    const std::size_t at = out.size();
    out.resize(at + frames * TMixer::kChannels);
    const int got = SDL_AudioStreamGet(stream_, out.data() + at, static_cast<int>(frames * frameBytes));
    frames = got > 0 ? std::min<std::uint64_t>(static_cast<std::size_t>(got) / frameBytes, limitFrames) : 0;
    out.resize(at + frames * TMixer::kChannels);
    outFrames_ += frames;
  }

  SDL_AudioStream* stream_ = nullptr;
  int inRate_ = 0;
  int inChannels_ = 0;
  int outRate_ = 0;
  std::uint64_t inFrames_ = 0;
  std::uint64_t outFrames_ = 0;
};

void ReportTrack(const std::string& path, const std::string& fault) {
  std::cerr << "Hoverkin: music track " << path << ": " << fault << "; the music stays silent.\n";
}

// The open track as the player thread sees it.
class Track {
 public:
  enum class Step { Progress, Waiting, Ended, Failed };

  explicit Track(TMusicInput& input) : input_(input) {
    // Since 1.27 this does nothing, but older libraries need it once.
    static const bool initialised = mpg123_init() == MPG123_OK;
    (void)initialised;
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_) {
      // Gapless decoding gives each track its exact length; flags are added
      // to, not replaced, or gapless would be turned off.
      mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
      mpg123_format_none(handle_);
      mpg123_format2(handle_, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
  }
  ~Track() {
    Close();
    if (handle_) mpg123_delete(handle_);
  }

  bool Playable() const { return open_ && !ended_; }

  void Open(const std::string& hostPath) {
    Close();
    path_ = hostPath;
    // Only a regular file: a named pipe would hold this thread forever.
    OpenedFile opened = OpenInputFile(hostPath, std::numeric_limits<std::uint64_t>::max());
    if (!opened) return ReportTrack(path_, opened.missing ? "no such file" : opened.refusal);
    if (!handle_) return ReportTrack(path_, "the MP3 decoder could not be started");
    if (mpg123_open_fd(handle_, fileno(opened.file.get())) != MPG123_OK)
      return ReportTrack(path_, mpg123_strerror(handle_));
    file_ = std::move(opened.file);
    open_ = true;
    if (!StartFormat()) Fail(mpg123_strerror(handle_));
  }

  void Seek(std::uint32_t offset, std::uint32_t range) {
    if (!open_) return;
    off_t target = 0;
    if (range != 0 && offset != 0) {
      const off_t length = std::max<off_t>(mpg123_length(handle_), 0);
      target = offset >= range ? length : static_cast<off_t>(static_cast<double>(length) * offset / range);
    }
    if (mpg123_seek(handle_, target, SEEK_SET) < 0) return Fail(mpg123_strerror(handle_));
    pending_.clear();
    pendingAt_ = 0;
    decodedAll_ = ended_ = false;
    framesOut_ = 0;
    if (!StartFormat()) Fail(mpg123_strerror(handle_));
  }

  // One piece of work: hand decoded frames to the mixer, decode more, or
  // find that the track has been mixed to its end.
  Step Pump() {
    if (pendingAt_ < pending_.size()) {
      const std::size_t frames = (pending_.size() - pendingAt_) / TMixer::kChannels;
      const std::size_t taken = input_.Write(pending_.data() + pendingAt_, frames);
      pendingAt_ += taken * TMixer::kChannels;
      framesOut_ += taken;
      return taken > 0 ? Step::Progress : Step::Waiting;
    }
    pending_.clear();
    pendingAt_ = 0;
    if (!decodedAll_) return Decode();
    if (input_.Buffered() > 0) return Step::Waiting;
    if (framesOut_ == 0) {
      Fail("no sound in it");
      return Step::Failed;
    }
    ended_ = true;
    return Step::Ended;
  }

 private:
  Step Decode() {
    std::size_t bytes = 0;
    const int result = mpg123_read(handle_, decoded_.data(), decoded_.size() * sizeof(std::int16_t), &bytes);
    resampler_.Put(decoded_.data(), bytes / sizeof(std::int16_t) / channels_, pending_);
    switch (result) {
      case MPG123_OK:
        return Step::Progress;
      case MPG123_NEW_FORMAT:
        resampler_.Finish(pending_);
        if (!StartFormat()) break;
        return Step::Progress;
      case MPG123_DONE:
        resampler_.Finish(pending_);
        decodedAll_ = true;
        return Step::Progress;
      default:
        break;
    }
    Fail(mpg123_strerror(handle_));
    return Step::Failed;
  }

  bool StartFormat() {
    long rate = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels_, &encoding) != MPG123_OK || channels_ < 1 || channels_ > 2)
      return false;
    return resampler_.Start(static_cast<int>(rate), channels_, input_.Rate());
  }

  void Fail(const std::string& fault) {
    ReportTrack(path_, fault);
    Close();
  }

  void Close() {
    if (open_) mpg123_close(handle_);
    file_.reset();
    open_ = decodedAll_ = ended_ = false;
    resampler_.Reset();
    pending_.clear();
    pendingAt_ = 0;
    framesOut_ = 0;
  }

  TMusicInput& input_;
  mpg123_handle* handle_ = nullptr;
  FilePtr file_;  // the open track's file, which the decoder reads but does not own
  std::string path_;
  bool open_ = false;
  bool decodedAll_ = false;
  bool ended_ = false;
  int channels_ = 2;
  Resampler resampler_;
  std::vector<std::int16_t> decoded_ = std::vector<std::int16_t>(8192);
  std::vector<std::int16_t> pending_;  // converted, not yet taken by the mixer
  std::size_t pendingAt_ = 0;
  std::uint64_t framesOut_ = 0;  // since the last open or seek
};

}  // namespace

// What the player thread (or, without one, the caller) runs: commands in
// order, then decoding while the track plays and the mixer has room.
class Mp3MusicPlayer::Decoder {
 public:
  explicit Decoder(TMusicInput& input) : track_(input), input_(input) {}

  bool playing = false;
  bool waiting = false;

  // False for Quit.
  bool Apply(Command& command) {
    switch (command.kind) {
      case Command::Kind::Open:
        input_.Clear();
        playing = false;
        track_.Open(command.path);
        break;
      case Command::Kind::Play:
        playing = track_.Playable();
        break;
      case Command::Kind::Stop:
        playing = false;
        input_.Clear();
        break;
      case Command::Kind::Seek:
        input_.Clear();
        track_.Seek(command.offset, command.range);
        playing = playing && track_.Playable();
        break;
      case Command::Kind::Quit:
        return false;
    }
    return true;
  }

  // One step of decoding; true when the track has just ended.
  bool Pump() {
    waiting = false;
    if (!playing) return false;
    switch (track_.Pump()) {
      case Track::Step::Progress:
        break;
      case Track::Step::Waiting:
        waiting = true;
        break;
      case Track::Step::Ended:
        playing = false;
        return true;
      case Track::Step::Failed:
        playing = false;
        break;
    }
    return false;
  }

 private:
  Track track_;
  TMusicInput& input_;
};

Mp3MusicPlayer::Mp3MusicPlayer(TMixer& mixer, Notify notify, Threading threading)
    : input_(mixer.Music()), notify_(std::move(notify)) {
  if (threading == Threading::Caller) {
    decoder_ = std::make_unique<Decoder>(*input_);
    return;
  }
  thread_ = std::thread([this] { Run(); });
  input_->SetLowWater(input_->Capacity() / kLowWaterDivisor, [this] {
    {
      std::lock_guard guard(lock_);
      drained_ = true;
    }
    wake_.notify_one();
  });
}

Mp3MusicPlayer::~Mp3MusicPlayer() {
  if (decoder_) return;
  input_->SetLowWater(0, nullptr);
  Post({Command::Kind::Quit});
  thread_.join();
}

void Mp3MusicPlayer::Pump() {
  if (!decoder_) return;
  // Until the mixer's buffer is full; a bound keeps a frame short should a
  // track decode to nothing for long.
  for (int step = 0; step < 256 && decoder_->playing && !decoder_->waiting; ++step)
    if (decoder_->Pump() && notify_) notify_(kMusicStateEnded);
  decoder_->waiting = false;
}

void Mp3MusicPlayer::OutputModuleRegister(const std::string& module) {
  std::lock_guard guard(lock_);
  settings_.OutputModule = module;
}

void Mp3MusicPlayer::SetPlayerEnvironmentInteger(const std::string& name, std::intptr_t value) {
  std::lock_guard guard(lock_);
  settings_.Environment[name] = value;
}

void Mp3MusicPlayer::SetOutputName(const std::string& name) {
  std::lock_guard guard(lock_);
  settings_.OutputName = name;
}

void Mp3MusicPlayer::SetPriority(int priority) {
  std::lock_guard guard(lock_);
  settings_.Priority = priority;
}

Mp3PlayerSettings Mp3MusicPlayer::Settings() const {
  std::lock_guard guard(lock_);
  return settings_;
}

void Mp3MusicPlayer::InputOpen(const std::string& path) { Post({Command::Kind::Open, HostPath(path)}); }
void Mp3MusicPlayer::Play() { Post({Command::Kind::Play}); }
void Mp3MusicPlayer::Stop() { Post({Command::Kind::Stop}); }
void Mp3MusicPlayer::InputSeek(std::uint32_t offset, std::uint32_t range) {
  Post({Command::Kind::Seek, {}, offset, range});
}

void Mp3MusicPlayer::Post(Command command) {
  if (decoder_) {
    decoder_->Apply(command);
    return;
  }
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(command));
  }
  wake_.notify_one();
}

void Mp3MusicPlayer::Run() {
  Decoder decoder(*input_);
  for (;;) {
    std::deque<Command> commands;
    // Read before the lock: the mixer calls in under the ring's lock.
    const std::size_t buffered = decoder.waiting ? input_->Buffered() : 0;
    {
      std::unique_lock lock(lock_);
      const auto posted = [this] { return !queue_.empty(); };
      if (!decoder.playing) {
        wake_.wait(lock, posted);
      } else if (decoder.waiting) {
        const auto lasts = std::chrono::microseconds(buffered * 1000000 / std::max(input_->Rate(), 1));
        wake_.wait_for(lock, std::max<std::chrono::microseconds>(lasts, std::chrono::milliseconds(1)),
                       [&] { return drained_ || posted(); });
      }
      drained_ = false;
      commands.swap(queue_);
    }
    for (Command& command : commands)
      if (!decoder.Apply(command)) return;
    if (decoder.Pump() && notify_) notify_(kMusicStateEnded);
  }
}

}  // namespace hk
